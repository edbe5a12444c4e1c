// Curves found in the paths of a page: open Bézier curves, cut into chords, fitted with arcs (and
// lines where a piece is straight or too short).
#pragma once

#include "core/geometry/geometry_types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pdf {

struct PdfChord {
    PointD a, b;
};

// Appends one record (type, two points, part); false when it could not be written.
using PdfRecordSink = std::function<bool(int16_t type, PointD p1, PointD p2, int16_t part)>;

// Writes the arc from start through middle to end on the circle (centre, radius): an ARC of two
// records, or, when the radius is past 300000 pixels (an almost straight run), a LINE. 0 an arc,
// 1 a line, -1 the sink refused.
int EmitFittedArc(PointD start, PointD middle, PointD end, PointD centre, double radius, const PdfRecordSink& sink);

// Fits the chords, taken in pairs, with arcs: a pair opens an arc, and the next pair extends it
// while both lie on one circle within the tolerance (1 - percent / 100 pixels). Pairs that are
// degenerate or straight become lines. False when the sink refused a record.
bool FitArcsToChords(const std::vector<PdfChord>& chords, double tolerancePercent, const PdfRecordSink& sink);

// Identifies the curves of a chain of connected line segments (points[0] the chain's start, then
// each segment's start and end): the chain is first reduced (segments that stay within a small
// tolerance of one straight line merged), then, with arcs asked for, runs of at least four
// segments that turn evenly one way and lie on one circle become arcs; the rest become lines.
// False when the sink refused a record.
bool IdentifyPathCurves(const std::vector<PointD>& points, bool arcs, const PdfRecordSink& sink);

// The chords of a cubic piece (p[0] .. p[3]) at equal steps of its parameter.
void AddBezierChords(const PointD* p, int steps, std::vector<PdfChord>& chords);

} // namespace pdf
