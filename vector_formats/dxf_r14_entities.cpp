// The R14 DXF writer's blocks and entities: arrow and hatch blocks, the IMAGE and the inserts, one
// entity per drawing entity of the work file and one TEXT per text string.
#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "services/services.h"
#include "vector_formats/dxf_arrowheads.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/dxf_r14_internal.h"
#include "vector_formats/state.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Points past this count are dropped from a ring of a POLYGON-SOLID; the ring still closes, from
// the last point kept back to the first.
constexpr size_t kRingPointLimit = 15998;

// Coordinates here are those of the work file: ctx.tf is applied when a point is written, so a
// point must not be transformed before it is stored.
struct ChainPoint {
    double x, y, z;
};

// Left-aligns the number and pads it with blanks to 15 characters, so 42 becomes "42" and 13
// blanks. A longer number is not cut, and the buffer holds the longest 64-bit value.
std::string Count15(int64_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%-15lld", static_cast<long long>(n));
    return text;
}

std::string VectorLayer(const R14WriterContext& ctx, const VectorRecord& r, const char* typeLayer) {
    return VectorLayerName(ctx.typeLayers, r, typeLayer);
}

// The base point is the origin and WriteInserts places the block at the origin too, so the lines
// inside keep their drawing coordinates. Entities written after this belong to the block until
// BlockEnd.
void BlockHead(DxfOutput& out, const std::string& name) {
    out.Pair(" 0", "BLOCK");
    out.Pair(" 5", NextDxfHandle());
    out.Pair("100", "AcDbEntity");
    out.Pair(" 8", "0");
    out.Pair("100", "AcDbBlockBegin");
    out.Pair(" 2", name);
    out.Pair(" 70", " 1");
    out.Pair(" 10", " 0.0");
    out.Pair(" 20", " 0.0");
    out.Pair(" 30", " 0.0");
    out.Pair(" 3", name);
    out.Pair(" 1", "");
}

void BlockEnd(DxfOutput& out) {
    out.Pair(" 0", "ENDBLK");
    out.Pair(" 5", NextDxfHandle());
    out.Pair("100", "AcDbEntity");
    out.Pair("  8", "0");
    out.Pair("100", "AcDbBlockEnd");
}

// A line of an arrow or hatch, inside its block (layer 0, black drawn grey) or on its own.
void WriteLineOf(const R14WriterContext& ctx, const VectorRecord& r, const std::string& layer, bool inBlock) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "LINE");
    out.Pair(" 5", NextDxfHandle());
    out.Pair("100", "AcDbEntity");
    out.Pair(" 8", layer);
    if (DxfExportSettings.VectorTrueColor == 1) {
        const int32_t rgb = RecordRgb(r);
        // Without true colour no colour group is written here and the line takes the colour of its
        // layer.
        out.IntPair(" 62", RecordAci(r));
        // Index 7 goes out without an RGB value. Plain black becomes 8421504 (128, 128, 128)
        // inside a block and whatever SubstituteBlack gives outside one.
        if (!IsAciSeven(r)) out.IntPair(" 420", rgb == 0 ? (inBlock ? 8421504 : SubstituteBlack(0)) : rgb);
    }
    out.Pair("100", "AcDbLine");
    out.RealPair(" 10", ctx.tf.X(r.x1));
    out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 30", r.z1);
    out.RealPair(" 11", ctx.tf.X(r.x2));
    out.RealPair(" 21", ctx.tf.Y(r.y2));
    out.RealPair(" 31", r.z2);
    WriteR14Width(out, ExportWidthOf(r), ctx.largestWidth);
}

void WriteArrowOrHatch(const R14WriterContext& ctx, const VectorRecord& r, bool inBlock) {
    const bool arrow = r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3;
    // Lines on layer 0 of a block take on the layer of its INSERT, so the type layer is chosen
    // there; a line on its own needs its real layer here.
    const std::string layer = inBlock ? std::string("0") : VectorLayer(ctx, r, arrow ? "Arrow" : "Hatch");
    WriteLineOf(ctx, r, layer, inBlock);
    // The end points are passed already transformed, while arrowSize goes in as the record holds
    // it.
    if (arrow)
        WriteDxfR14Arrowheads(*ctx.out, r, ctx.tf.X(r.x1), ctx.tf.Y(r.y1), ctx.tf.X(r.x2), ctx.tf.Y(r.y2),
                              r.type, DxfExportSettings.VectorTypeLayers, ctx.largestWidth, r.arrowSize);
}

void WriteBlocks(const R14WriterContext& ctx, RecordCursor& cursor) {
    ProgressSteps steps(static_cast<int64_t>(ctx.plan.blocks.size()));
    int64_t i = 0;
    VectorRecord r;
    for (const DxfPlannedBlock& block : ctx.plan.blocks) {
        steps.Record(i++);
        BlockHead(*ctx.out, block.name);
        // The plan holds positions in the work file, so each record is sought by itself. One that
        // cannot be read is skipped, and the block is still closed.
        for (int64_t index : block.records) {
            cursor.Seek(index);
            if (cursor.Next(r)) WriteArrowOrHatch(ctx, r, true);
        }
        BlockEnd(*ctx.out);
    }
}

void WriteImage(R14WriterContext& ctx) {
    DxfOutput& out = *ctx.out;
    // The three handles are drawn before anything is written because the entity refers to its
    // definition and reactor by handle. They stay in ctx so that those objects can be written
    // later under the same handles.
    ctx.imageHandle = NextDxfHandle();
    ctx.imageDefHandle = NextDxfHandle();
    ctx.reactorHandle = NextDxfHandle();
    const double w = RasterWidthPixels(), h = RasterHeightPixels();
    out.Pair(" 0", "IMAGE"), out.Pair(" 5", ctx.imageHandle), out.Pair("100", "AcDbEntity");
    out.Pair(" 8", "Raster"), out.Pair("100", "AcDbRasterImage"), out.Pair(" 90", "  0");
    out.Pair(" 10", "0.0"), out.Pair(" 20", "0.0"), out.Pair(" 30", "0.0");
    // Groups 11 and 12 are the steps of one pixel across and up, so the image scales with the same
    // factors as the export; groups 13 and 23 give its size in pixels.
    out.Line(" 11"), out.G(ExportScaleSettings.ScalAdjustX);
    out.Pair(" 21", "0.0"), out.Pair(" 31", "0.0"), out.Pair(" 12", "0.0");
    out.Line(" 22"), out.G(ExportScaleSettings.ScalAdjustY);
    out.Pair(" 32", "0.0");
    out.Line(" 13"), out.G(w);
    out.Line(" 23"), out.G(h);
    out.Pair(" 340", ctx.imageDefHandle), out.Pair(" 70", "  3"), out.Pair(" 280", "  0");
    out.Pair(" 281", "  50"), out.Pair(" 282", "  50"), out.Pair(" 283", "  0");
    out.Pair(" 360", ctx.reactorHandle), out.Pair(" 71", "  1"), out.Pair(" 91", "  2");
    // The clip rectangle is given by two corners in pixel coordinates, where whole numbers are
    // pixel centres. A raster 1000 pixels wide therefore runs from -0.5 to 999.5.
    out.Pair(" 14", " -0.5"), out.Pair(" 24", " -0.5");
    out.Line(" 14"), out.G(w - 0.5);
    out.Line(" 24"), out.G(h - 0.5);
}

void WriteInserts(const R14WriterContext& ctx, RecordCursor& cursor) {
    VectorRecord r;
    // Two passes over the plan put the arrow inserts ahead of the hatch inserts, whatever order
    // the blocks were planned in.
    for (DxfBlockKind kind : {DxfBlockKind::Arrow, DxfBlockKind::Hatch}) {
        for (const DxfPlannedBlock& block : ctx.plan.blocks) {
            if (block.kind != kind) continue;
            // The first record stands for the whole block and decides the layer and colour of the
            // insert. A planned block must therefore hold at least one record, as front() needs a
            // list that is not empty.
            cursor.Seek(block.records.front());
            if (!cursor.Next(r)) continue;
            WriteR14Head(*ctx.out, "INSERT",
                         VectorLayer(ctx, r, kind == DxfBlockKind::Arrow ? "Arrow" : "Hatch"));
            WriteR14RecordColour(*ctx.out, r);
            ctx.out->Pair("100", "AcDbBlockReference");
            // This must be the very name WriteBlocks gave the definition, since a reader finds the
            // block by name.
            ctx.out->Pair(" 2", block.name);
            ctx.out->Pair(" 10", " 0.0");
            ctx.out->Pair(" 20", " 0.0");
            ctx.out->Pair(" 30", " 0.0");
        }
    }
}

void WriteLine(const R14WriterContext& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    WriteR14Head(out, "LINE", VectorLayer(ctx, r, "Line"));
    WriteR14RecordColour(out, r);
    out.Pair("100", "AcDbLine");
    WriteR14Width(out, ExportWidthOf(r), ctx.largestWidth);
    out.RealPair(" 10", ctx.tf.X(r.x1));
    out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 30", r.z1);
    out.RealPair(" 11", ctx.tf.X(r.x2));
    out.RealPair(" 21", ctx.tf.Y(r.y2));
    out.RealPair(" 31", r.z2);
}

// The centre is the middle of the box. With ascending corners the radius is the larger half side:
// (0,0) to (10,6) gives centre (5,3) and radius 5. Descending corners give a negative radius,
// which callers have to cope with.
void CircleOfBox(double x1, double y1, double x2, double y2, double* cx, double* cy, double* radius) {
    *cx = x1 + (x2 - x1) * 0.5;
    *cy = y1 + (y2 - y1) * 0.5;
    *radius = x2 - *cx <= y2 - *cy ? y2 - *cy : x2 - *cx;
}

void WriteCircle(const R14WriterContext& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    double cx, cy, radius;
    // The corners are transformed first, so centre and radius come out in export units and the
    // entity stays a true circle even when the two axes are scaled differently.
    CircleOfBox(ctx.tf.X(r.x1), ctx.tf.Y(r.y1), ctx.tf.X(r.x2), ctx.tf.Y(r.y2), &cx, &cy, &radius);
    WriteR14Head(out, "CIRCLE", VectorLayer(ctx, r, "Circle"));
    WriteR14RecordColour(out, r);
    out.Pair("100", "AcDbCircle");
    WriteR14Width(out, ExportWidthOf(r), ctx.largestWidth);
    out.RealPair(" 10", cx);
    out.RealPair(" 20", cy);
    out.RealPair(" 30", r.z1);
    // The box's corners may come in either order; a radius is never negative.
    out.RealPair(" 40", std::fabs(radius));
}

void WriteArc(const R14WriterContext& ctx, const VectorRecord& first, const VectorRecord& second) {
    DxfArc arc;
    // Tested before the head is written, so an arc that cannot be worked out leaves no
    // half-written entity behind.
    if (!ArcOfRecords(ctx.tf, first, second, &arc)) return;
    DxfOutput& out = *ctx.out;
    WriteR14Head(out, "ARC", VectorLayer(ctx, first, "Arc"));
    WriteR14RecordColour(out, first);
    out.Pair("100", "AcDbCircle");
    WriteR14Width(out, ExportWidthOf(first), ctx.largestWidth);
    out.RealPair(" 10", arc.centreX);
    out.RealPair(" 20", arc.centreY);
    // The height comes from the second record, while layer, colour and width come from the first.
    out.RealPair(" 30", second.z1);
    out.RealPair(" 40", arc.radius);
    // An ARC is a circle with two angles added: centre and radius belong to the AcDbCircle part,
    // so the angles must follow this second marker.
    out.Pair("100", "AcDbArc");
    out.RealPair(" 50", arc.startAngle);
    out.RealPair(" 51", arc.endAngle);
}

// Writes a solid HATCH up to the point where the number of boundary paths is due. The caller must
// go on with group 91, exactly that many paths, and then HatchTail; DXF readers depend on this
// order.
void HatchHead(const R14WriterContext& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    const int32_t rgb = RecordTrueColour(r);
    WriteR14Head(out, "HATCH", VectorLayer(ctx, r, "Poly"));
    WriteR14Colour(out, RgbAci(rgb), rgb);
    out.Pair("100", "AcDbHatch");
    out.Pair(" 10", " 0.0"), out.Pair(" 20", " 0.0"), out.Pair(" 30", " 0.0");
    out.Pair(" 210", " 0.0"), out.Pair(" 220", " 0.0"), out.Pair(" 230", " 1.0");
    out.Pair(" 2", "SOLID");
    out.Pair(" 70", " 1");
    // Not associative: the boundary objects of an associative hatch do not exist in the file.
    out.Pair(" 71", " 0");
}

// Closes what HatchHead began, after the last boundary path: hatch style, pattern type and one
// seed point at the origin.
void HatchTail(DxfOutput& out) {
    out.Pair(" 75", " 0"), out.Pair(" 76", " 1"), out.Pair(" 98", " 1");
    out.Pair(" 10", " 0.0"), out.Pair(" 20", " 0.0");
}

// A closed boundary path of line edges through the points.
void WriteRing(const R14WriterContext& ctx, const std::vector<ChainPoint>& ring) {
    DxfOutput& out = *ctx.out;
    // Path type 0 announces single edges rather than a polyline, so group 93 has to match the
    // number of edges below. There are as many edges as points.
    out.Pair(" 92", " 0");
    out.IntPair(" 93", static_cast<int64_t>(ring.size()));
    for (size_t i = 0; i < ring.size(); ++i) {
        const ChainPoint& a = ring[i];
        // The modulo joins the last point to the first: with four points, edge 3 runs from point 3
        // to point 0. The ring need not repeat its first point.
        const ChainPoint& b = ring[(i + 1) % ring.size()];
        out.Pair(" 72", " 1");
        out.RealPair(" 10", ctx.tf.X(a.x));
        out.RealPair(" 20", ctx.tf.Y(a.y));
        out.RealPair(" 30", a.z);
        out.RealPair(" 11", ctx.tf.X(b.x));
        out.RealPair(" 21", ctx.tf.Y(b.y));
        // Both ends of an edge get the height of its start point.
        out.RealPair(" 31", a.z);
    }
    out.Pair(" 97", " 0");
}

// The circle is approximated by 100 points, 3.6 degrees apart, in work-file coordinates. WriteRing
// transforms them afterwards, so unequal axis scales give an ellipse here, unlike in WriteCircle.
// A negative radius just starts the ring on the opposite side.
void WriteCircleSolid(const R14WriterContext& ctx, const VectorRecord& r) {
    double cx, cy, radius;
    CircleOfBox(r.x1, r.y1, r.x2, r.y2, &cx, &cy, &radius);
    std::vector<ChainPoint> ring;
    for (double a = 0; a <= 360; a += 360.0 / 100) {
        // The angle is a running sum, so rounding could let a point near 360 degrees through and
        // repeat the first one. Stopping at 100 points makes 356.4 degrees the last.
        if (ring.size() == 100) break;
        const double rad = a * M_PI / 180.0;
        ring.push_back({cx + radius * std::cos(rad), cy + radius * std::sin(rad), r.z1});
    }
    HatchHead(ctx, r);
    ctx.out->Pair(" 91", " 1");
    // The hundred points are closed by the edge back to the first, so the boundary is closed.
    WriteRing(ctx, ring);
    HatchTail(*ctx.out);
}

// The rings of a POLYGON-SOLID starting at first; the cursor is left on the record after it.
void WritePolygonSolid(const R14WriterContext& ctx, RecordCursor& cursor, const VectorRecord& first) {
    // A first record with polyPieces 1 means that the chain may hold several rings, each opened by
    // a further record with polyPieces 1. Otherwise the chain is one ring, and a nonzero
    // polyPieces ends it.
    const bool multi = first.polyPieces == 1;
    std::vector<std::vector<ChainPoint>> rings(1);
    auto add = [&](const VectorRecord& r, bool startsRing) {
        // Done before the type test, so a record with a negative type can still open a ring though
        // it adds no point. An empty last ring is reused, which keeps empty rings from piling up.
        if (startsRing && !rings.back().empty()) rings.emplace_back();
        if (r.type < 0) return;
        std::vector<ChainPoint>& ring = rings.back();
        if (ring.size() >= kRingPointLimit) return;
        // Repeated neighbouring points are dropped by exact comparison of x and y; height is
        // ignored. Just the start point of a record is used, as the next record or the closing
        // edge supplies the end.
        if (!ring.empty() && ring.back().x == r.x1 && ring.back().y == r.y1) return;
        ring.push_back({r.x1, r.y1, r.z1});
    };
    add(first, true);
    VectorRecord r;
    // Peeking first leaves a foreign record unread for the loop in WriteEntities. The absolute
    // value lets records with a negated type be consumed along with the chain instead of ending
    // it.
    while (cursor.Peek(r) && std::abs(r.type) == kVectorPolygonSolid && r.part == 2) {
        if (!multi && r.polyPieces != 0) break;
        cursor.Next(r);
        add(r, multi && r.polyPieces == 1);
    }
    // The pointers stay valid because rings does not grow from here on. The path count is taken
    // from this list, so it matches the rings really written.
    std::vector<const std::vector<ChainPoint>*> written;
    for (const auto& ring : rings)
        if (ring.size() >= 3) written.push_back(&ring);
    if (written.empty()) return; // no fillable ring: nothing to fill
    HatchHead(ctx, first);
    if (multi)
        ctx.out->Pair(" 91", Count15(static_cast<int64_t>(written.size())));
    else
        ctx.out->IntPair(" 91", 1);
    for (const auto* ring : written)
        WriteRing(ctx, *ring);
    HatchTail(*ctx.out);
}

// Gathers the first record and the part 2 or arc records after it into one polyline. Each piece
// adds its start as a vertex, already transformed, and the end of the last piece is written as an
// extra vertex. The first record that does not belong is left unread.
void WriteLwPolyline(const R14WriterContext& ctx, RecordCursor& cursor, const VectorRecord& first) {
    struct Vertex {
        double x, y, z, bulge;
        bool arc;
    };
    std::vector<Vertex> vertices;
    double endX = 0, endY = 0, zStart = first.z1, zEnd = first.z2;
    bool anySegment = false;
    VectorRecord current = first;
    bool skipFirst = false;
    VectorRecord next;
    // A zero-length opening record followed by an arc would put a needless vertex before the arc,
    // which brings its own start point.
    if (first.type == kVectorPolyline && SamePoints(first) && cursor.Peek(next) && IsArcPiece(next))
        skipFirst = true;
    bool isFirst = true;
    while (true) {
        // Records with a negative type add no vertex, but the chain carries on past them.
        bool gives = current.type > 0;
        if (isFirst && skipFirst) gives = false;
        // Later zero-length lines are dropped, whereas a zero-length first record is kept unless
        // an arc follows it, so a polyline made of a single spot still comes out.
        if (!isFirst && current.part == 2 && SamePoints(current) && !IsArcPiece(current)) gives = false;
        if (IsArcPiece(current) && current.type > 0) {
            VectorRecord second;
            // An arc piece takes two records. If the second is missing the chain ends here, and
            // the vertices gathered so far are still written.
            if (!cursor.Next(second)) break;
            const double bulge = ComputeArcBulge(current.x1, current.y1, current.x2, current.y2, second.x1,
                                                 second.y1, second.x2, second.y2);
            double sx = ctx.tf.X(second.x1), sy = ctx.tf.Y(second.y1);
            double ex = ctx.tf.X(second.x2), ey = ctx.tf.Y(second.y2);
            // A y2 of exactly -1 in the first arc record means the piece is run from its second
            // end to its first, so the ends trade places. The bulge was computed before this, from
            // the stored coordinates and that same y2.
            if (current.y2 == -1) std::swap(sx, ex), std::swap(sy, ey);
            // Straight pieces do not touch these heights: their vertices carry the height of the
            // first record or of the latest arc before them.
            zStart = current.z1, zEnd = current.z2;
            vertices.push_back({sx, sy, zStart, bulge, true});
            endX = ex, endY = ey;
            anySegment = true;
        } else if (gives) {
            vertices.push_back({ctx.tf.X(current.x1), ctx.tf.Y(current.y1), zStart, 0, false});
            endX = ctx.tf.X(current.x2), endY = ctx.tf.Y(current.y2);
            anySegment = true;
        }
        isFirst = false;
        if (!cursor.Peek(next) || !(next.part == 2 || IsArcPiece(next))) break;
        cursor.Next(current);
    }
    if (!anySegment) return;
    DxfOutput& out = *ctx.out;
    WriteR14Head(out, "LWPOLYLINE", VectorLayer(ctx, first, "Poly"));
    WriteR14RecordColour(out, first);
    out.Pair("100", "AcDbPolyline");
    WriteR14Width(out, ExportWidthOf(first), ctx.largestWidth);
    // One more than the pieces, for the closing end point written after the loop: three pieces
    // give four vertices.
    out.Pair(" 90", Count15(static_cast<int64_t>(vertices.size()) + 1));
    // An open polyline gets 0; a polygon or template outline gets 1, which tells the reader to
    // close it.
    out.Pair(" 70", first.type == kVectorPolyline ? " 0" : " 1");
    out.Pair(" 43", "0.0");
    for (const Vertex& v : vertices) {
        out.RealPair(" 10", v.x);
        out.RealPair(" 20", v.y);
        out.RealPair(" 30", v.z);
        // Straight vertices leave the bulge out, which a reader takes as 0.
        if (v.arc) out.RealPair(" 42", v.bulge);
    }
    out.RealPair(" 10", endX);
    out.RealPair(" 20", endY);
    out.RealPair(" 30", zEnd);
}

// A POLYBEZIER as one SPLINE, a POLYBEZIER-SOLID as a HATCH with one spline edge. -1 when the
// control points cannot be held.
int WritePolyBezier(const R14WriterContext& ctx, RecordCursor& cursor, const VectorRecord& first,
                    std::vector<ChainPoint>& points) {
    // The buffer belongs to WriteEntities and is reused from curve to curve, so its earlier points
    // have to go first.
    points.clear();
    VectorRecord second, next;
    double z = first.z1;
    VectorRecord pieceFirst = first;
    while (true) {
        // A piece is two records, each holding two of its four control points. If the next record
        // opens a new piece instead, it stays unread and the curve ends with the complete pieces.
        if (!cursor.Peek(second) || second.part == 1) break;
        cursor.Next(second);
        try {
            points.push_back({pieceFirst.x1, pieceFirst.y1, pieceFirst.z1});
            points.push_back({pieceFirst.x2, pieceFirst.y2, pieceFirst.z1});
            points.push_back({second.x1, second.y1, pieceFirst.z1});
            points.push_back({second.x2, second.y2, pieceFirst.z1});
        } catch (const std::bad_alloc&) {
            ShowMessage("Unable to allocate Image memory", "Allocate Error");
            return -1;
        }
        z = pieceFirst.z1;
        // The curve goes on just while the next record is of the same type, a first half, and has
        // polyPieces 0. A value of 1 starts a new curve, which WriteEntities picks up.
        if (!cursor.Peek(next) || next.type != first.type || next.part != 1 || next.polyPieces != 0) break;
        cursor.Next(pieceFirst);
    }
    // No complete piece is not an error: nothing is written and the export continues.
    if (points.empty()) return 0;
    const int64_t n = static_cast<int64_t>(points.size());
    DxfOutput& out = *ctx.out;
    const int32_t rgb = RecordTrueColour(first);
    if (first.type == kVectorPolyBezier) {
        WriteR14Head(out, "SPLINE", VectorLayer(ctx, first, "Poly"));
        WriteR14Colour(out, RgbAci(rgb), rgb);
        out.Pair("100", "AcDbSpline");
        WriteR14Width(out, ExportWidthOf(first), ctx.largestWidth);
        out.Pair(" 210", "0.0"), out.Pair(" 220", "0.0"), out.Pair(" 230", "0.1");
        // A curve that ends where it starts is a shape's contour: flagged closed as well as planar,
        // so a reader can fill or cut it without testing its ends.
        const bool closed = n >= 8 && points.front().x == points.back().x && points.front().y == points.back().y;
        // 8 means planar and 9 planar and closed. Closing needs at least two pieces whose outer
        // ends match exactly, so a single piece looping back on itself stays at 8. The knot count
        // is the control points plus degree plus one, hence n + 4.
        out.IntPair(" 70", closed ? 9 : 8), out.IntPair(" 71", 3), out.IntPair(" 72", n + 4), out.IntPair(" 73", n);
        out.IntPair(" 74", 0);
        out.Pair(" 42", "0.0000000001"), out.Pair(" 43", "0.0000000001"), out.Pair(" 44", "0.0000000001");
        // Each knot value appears four times, which makes every group of four control points a
        // cubic Bezier of its own. Two pieces give n = 8 and the knots 0 0 0 0 1 1 1 1 2 2 2 2.
        for (int64_t i = 0; i < n + 4; ++i)
            out.IntPair(" 40", i / 4);
        for (const ChainPoint& p : points) {
            out.RealPair(" 10", ctx.tf.X(p.x));
            out.RealPair(" 20", ctx.tf.Y(p.y));
            // All control points share the height of the last piece.
            out.RealPair(" 30", z);
        }
        return 0;
    }
    HatchHead(ctx, first);
    // One path with one edge of type 4, a spline; degree, knot count and control point count
    // follow, and the knots are built as for the SPLINE above.
    out.Pair(" 91", " 1"), out.Pair(" 92", " 1"), out.Pair(" 93", " 1"), out.Pair(" 72", " 4");
    out.Pair(" 94", " 3"), out.Pair(" 73", " 0"), out.Pair(" 74", " 0");
    out.IntPair(" 95", n + 4), out.IntPair(" 96", n);
    for (int64_t i = 0; i < n + 4; ++i)
        out.IntPair(" 40", i / 4);
    // Control points of a boundary edge are two-dimensional.
    for (const ChainPoint& p : points) {
        out.RealPair(" 10", ctx.tf.X(p.x));
        out.RealPair(" 20", ctx.tf.Y(p.y));
    }
    out.Pair(" 97", " 0");
    HatchTail(out);
    return 0;
}

void WritePoint(const R14WriterContext& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    WriteR14Head(out, "POINT", VectorLayer(ctx, r, "Line"));
    WriteR14RecordColour(out, r);
    out.Pair("100", "AcDbPoint");
    WriteR14Width(out, ExportWidthOf(r), ctx.largestWidth);
    out.RealPair(" 10", ctx.tf.X(r.x1));
    out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 30", r.z1);
}

void WriteDashLine(const R14WriterContext& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    const bool own = HasOwnDashPattern(r);
    if (own) {
        // The index forms both names, so index 3 gives layer UserDef3 and line type USERDEF3. The
        // line type table has to define that same name.
        WriteR14Head(out, "LINE", "UserDef" + std::to_string(r.lineTypeIndex));
        // On a UserDef layer the line is off the layer VectorLayer would choose, so with true
        // colour off its colour index is put on the entity itself.
        if (DxfExportSettings.VectorTrueColor == 0) out.IntPair(" 62", RecordAci(r));
    } else {
        WriteR14Head(out, "LINE", VectorLayer(ctx, r, DashTypeLayer(r)));
    }
    WriteR14RecordColour(out, r);
    if (own)
        out.Pair("  6", "USERDEF" + std::to_string(r.lineTypeIndex));
    else
        out.Pair(" 6", DashLineType(r));
    out.Pair("100", "AcDbLine");
    WriteR14Width(out, ExportWidthOf(r), ctx.largestWidth);
    out.RealPair(" 10", ctx.tf.X(r.x1));
    out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 30", r.z1);
    out.RealPair(" 11", ctx.tf.X(r.x2));
    out.RealPair(" 21", ctx.tf.Y(r.y2));
    out.RealPair(" 31", r.z2);
}

// Goes once through the work file, one entity per turn. The writers that take the cursor read the
// rest of their chain themselves and must stop before the first record that is not theirs, or the
// next entity is lost. Returns -1 when memory runs out.
int WriteEntities(R14WriterContext& ctx, RecordCursor& cursor) {
    BezierWriteContext bezier =
        DxfBezierContext(ctx.out, ctx.tf, kDxfDialectR14, ctx.typeLayers, ctx.largestWidth);
    std::vector<ChainPoint> points;
    try {
        // Reserved once so that most curves need no new memory; a longer one still makes the
        // vector grow inside WritePolyBezier, which has its own handler.
        points.reserve(32000);
    } catch (const std::bad_alloc&) {
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }
    ProgressSteps steps(cursor.Count());
    // WriteBlocks and WriteInserts have moved this same cursor, so it has to go back to the start.
    cursor.Seek(0);
    VectorRecord r, next;
    while (NextDxfEntity(cursor, steps, bezier, r)) {
        // A template file gets just the outlines, each begun by its part 1 record; everything else
        // is passed over.
        if (ctx.txf) {
            if (r.type == kVectorPolygonTemplate && r.part == 1) WriteLwPolyline(ctx, cursor, r);
            continue;
        }
        switch (r.type) {
        case kVectorLine:
            if (!SamePoints(r)) WriteLine(ctx, r);
            break;
        case kVectorCircle:
            WriteCircle(ctx, r);
            break;
        case kVectorArc:
            if (TakeArcSecond(cursor, r, next)) WriteArc(ctx, r, next);
            break;
        case kVectorPolyline:
        case kVectorPolygon:
            WriteLwPolyline(ctx, cursor, r);
            break;
        case kVectorPoint:
            WritePoint(ctx, r);
            break;
        case kVectorBezier:
            // A first record without its second is left out.
            if (TakePairSecond(cursor, r, next)) {
                VectorRecord after;
                // The Bezier writer is told whether another Bezier record follows directly, which
                // it cannot see from the pair it receives.
                const bool more = cursor.Peek(after) && after.type == kVectorBezier;
                WriteDxfBezier(bezier, r, next, more);
            }
            break;
        case kVectorArrowLine1:
        case kVectorArrowLine2:
        case kVectorArrowLine3:
        case kVectorHatchLine:
            // The cursor already stands after r, so the record's own position is one less: read
            // from 7, Index() gives 8. Records drawn through a block are left out here, or they
            // would appear twice.
            if (ctx.plan.directRecords.count(cursor.Index() - 1) > 0) WriteArrowOrHatch(ctx, r, false);
            break;
        case kVectorDashLine:
        case kVectorDashDotLine:
        case kVectorDotLine:
            if (!SamePoints(r)) WriteDashLine(ctx, r);
            break;
        case kVectorCircleSolid:
            WriteCircleSolid(ctx, r);
            break;
        case kVectorPolygonSolid:
            // A part 2 record met here has no first record before it and is skipped.
            if (r.part == 1) WritePolygonSolid(ctx, cursor, r);
            break;
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            if (r.part == 1 && r.polyPieces == 1 && WritePolyBezier(ctx, cursor, r, points) != 0) return -1;
            break;
        default:
            break;
        }
    }
    // The Bezier context may still hold an arc after the last record; without this call it would
    // be missing from the file.
    FlushPendingBezierArc(bezier);
    return 0;
}

int WriteTexts(const R14WriterContext& ctx) {
    if (ctx.txf || TextStrings.TextStringLast < 0) return 0;
    DxfOutput& out = *ctx.out;
    return ForEachDxfText(
        [&](const TextStringRecord& t, const std::string& text, const TextFontRecord& font) {
            // A style kept from the loaded drawing is written as STANDARD is, under its own name.
            const VectorStoreState::KeptTextStyle* kept = KeptTextStyleOf(font);
            // A kept style is treated like STANDARD, so both get the reduced height and narrower
            // width: height 10 at scale 1 is written as 8 with width factor 0.61.
            const bool standard = kept || DxfExportSettings.DefaultFont == 1;
            const int aci = TextStringAci(t);
            const int32_t rgb = TextTrueColour(t);
            WriteR14Head(out, "TEXT", TextLayerName(aci));
            WriteR14Colour(out, aci, rgb);
            out.Pair("100", "AcDbText");
            out.RealPair(" 40", t.Height * ExportScaleSettings.ScalAdjustY * (standard ? 0.8 : 1.0));
            out.Pair(" 41", standard ? "0.61000" : "0.70000");
            out.Pair(" 72", "0");
            // The angle is stored in tenths of a degree and DXF wants degrees: 900 becomes 90.
            out.RealPair(" 50", t.Angle / 10);
            out.Pair("  1", DxfTextOf(text));
            out.Pair("  7", kept       ? kept->name
                            : standard ? std::string("STANDARD")
                                       : TextStyleFor(font.FaceName, font.Weight, font.Italic).styleName);
            const double x = ctx.tf.X(t.BoxLeft), y = ctx.tf.Y(t.OriginY);
            out.RealPair(" 10", x), out.RealPair(" 20", y), out.RealPair(" 30", t.OriginZ);
            // The alignment point repeats the insertion point because the vertical alignment set
            // in group 73 makes readers place the text by groups 11 and 21.
            out.RealPair(" 11", x), out.RealPair(" 21", y), out.RealPair(" 31", t.OriginZ);
            // The marker is repeated on purpose: DXF keeps the vertical alignment of a TEXT in a
            // second AcDbText part.
            out.Pair("100", "AcDbText");
            out.Pair(" 73", "  1");
        });
}

} // namespace

// The caller must have opened the BLOCKS section, which is closed here after the definitions and
// before any insert uses them. The image comes ahead of the vectors so that they lie over it.
// ENTITIES is left open for whatever the caller writes next to close.
int WriteR14BlocksAndEntities(R14WriterContext& ctx) {
    RecordCursor cursor;
    if (!ctx.txf) WriteBlocks(ctx, cursor);
    ctx.out->Pair(" 0", "ENDSEC");
    ctx.out->Pair(" 0", "SECTION");
    ctx.out->Pair(" 2", "ENTITIES");
    if (ctx.attachRaster) WriteImage(ctx);
    if (!ctx.txf) WriteInserts(ctx, cursor);
    if (WriteEntities(ctx, cursor) != 0) return -1;
    return WriteTexts(ctx);
}
