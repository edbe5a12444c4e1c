// The pre-R14 ("AC1006") DXF writer: header, tables, arrow, hatch and solid blocks, the entities,
// the outlines of refused filled polygons and the texts; the TXF template files.
#include "vector_formats/dxf_writers.h"

#include "core/geometry/primitives.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/paths.h"
#include "raster_edit/aci_colour_marks.h"
#include "services/services.h"
#include "vector_formats/dxf_arrowheads.h"
#include "vector_formats/dxf_bezier.h"
#include "vector_formats/dxf_blocks.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/solid_polygons.h"
#include "vector_formats/state.h"

#include <cmath>
#include <ctime>
#include <memory>
#include <utility>

namespace {

// Writes the drawing's vector records and text strings as an AC1006 DXF, with WriteDxfPreR14 as
// the entry that fills this context and then runs the sections in file order. Block planning comes
// first, because the BLOCKS section, the INSERTs and the choice of arrow and hatch lines written
// directly all follow the same plan. The block pass also notes the filled polygons that could not
// become SOLIDs, and the entity pass outlines them at its end, so the two cannot change places. In
// TXF mode there is no plan, and only polygon templates reach the entities.
struct PreR14Context {
    DxfOutput* out = nullptr;
    ExportTransform tf;
    bool vectorTypeLayers = false;
    bool textTypeLayers = false;
    bool txf = false;
    double largestWidth = 0.0;
    DxfBlockPlan plan;
    std::vector<int64_t> refusedPolygons; // first records of POLYGON-SOLIDs written as outlines
    // Both counters come from the result of WriteDxfSolidPolygon, negative for simple and positive
    // for complex. A polygon refused for its size, or because no ring came out, is outlined
    // without being counted.
    int simpleRefusals = 0;
    int complexRefusals = 0;
};

std::string Layer(const PreR14Context& ctx, const VectorRecord& r, const char* typeLayer) {
    return VectorLayerName(ctx.vectorTypeLayers, r, typeLayer);
}

struct LogCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The undo directory is preferred and the work directory is the fallback. A slash is added only
// where one is missing; with both empty the bare name is left, which is relative to the current
// directory.
std::string SolidLogPath() {
    std::string dir = Shell.UndoDirectory.empty() ? Shell.WorkDirectory : Shell.UndoDirectory;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir + "CDTinfo.log";
}

// Takes two boxes already in export units: ex/ey for the drawing's extents and lx/ly for its
// limits. They are equal unless the caller took the extents from the vectors.
void WriteHeaderSection(DxfOutput& out, double ex0, double ey0, double ex1, double ey1, double lx0,
                        double ly0, double lx1, double ly1) {
    out.Pair(" 0", "SECTION"), out.Pair(" 2", "HEADER");
    out.Pair(" 9", "$ACADVER"), out.Pair(" 1", "AC1006");
    out.Pair(" 9", "$INSBASE"), out.Pair(" 10", "0"), out.Pair(" 20", "0");
    out.Pair(" 9", "$EXTMIN"), out.RealPair(" 10", ex0), out.RealPair(" 20", ey0);
    out.Pair(" 9", "$EXTMAX"), out.RealPair(" 10", ex1), out.RealPair(" 20", ey1);
    out.Pair(" 9", "$LIMMIN"), out.RealPair(" 10", lx0), out.RealPair(" 20", ly0);
    out.Pair(" 9", "$LIMMAX"), out.RealPair(" 10", lx1), out.RealPair(" 20", ly1);
    out.Pair(" 0", "ENDSEC");
}

void WriteTables(const PreR14Context& ctx, const int counts[257], double ex0, double ey0, double ex1,
                 double ey1) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "SECTION"), out.Pair(" 2", "TABLES");
    out.Pair(" 0", "TABLE"), out.Pair(" 2 ", "LTYPE"),
        out.IntPair(" 70", DashPatternTable.DashPatternCount + 4);
    out.Pair(" 0", "LTYPE"), out.Pair(" 2", "CONTINUOUS"), out.Pair(" 70", " 64"),
        out.Pair(" 3", "Continuous");
    out.Pair(" 72", " 65"), out.Pair(" 73", " 0"), out.Pair(" 40", " 0.0");
    out.Pair(" 0", "LTYPE"), out.Pair(" 2", "DASH"), out.Pair(" 70", " 64"), out.Pair(" 3", "Dash");
    // Group 73 is the number of elements and group 40 the length of one repeat. In group 49 a
    // positive value is a dash, a negative one a gap and zero a dot, so 24 and -24 make up 48.
    out.Pair(" 72", " 65"), out.Pair(" 73", " 2"), out.Pair(" 40", " 48.0"), out.Pair(" 49", " 24.0");
    out.Pair(" 49", " -24.0");
    out.Pair(" 0", "LTYPE"), out.Pair(" 2", "DASHDOT"), out.Pair(" 70", " 64"), out.Pair(" 3", "DashDot");
    out.Pair(" 72", " 65"), out.Pair(" 73", " 4"), out.Pair(" 40", " 48.0"), out.Pair(" 49", " 24.0");
    out.Pair(" 49", " -12.0"), out.Pair(" 49", " 0"), out.Pair(" 49", " -12.0");
    out.Pair(" 0", "LTYPE"), out.Pair(" 2", "DOT"), out.Pair(" 70", " 64"), out.Pair(" 3", "Dot");
    out.Pair(" 72", " 65"), out.Pair(" 73", " 4"), out.Pair(" 40", " 24.0"), out.Pair(" 49", " 0.0");
    out.Pair(" 49", " -12.0"), out.Pair(" 49", " 0"), out.Pair(" 49", " -12.0");
    // The loop index becomes part of the name, and WriteDashLine builds the same name from a
    // record's lineTypeIndex. The numbering must therefore stay that of DashPatternTable.
    for (int i = 0; i < DashPatternTable.DashPatternCount; ++i) {
        const DashPatternEntry& e = DashPatternTable.Entries[static_cast<size_t>(i)];
        out.Pair("  0", "LTYPE"), out.Pair("  2", "USERDEF" + std::to_string(i)), out.Pair(" 70", " 64");
        out.Pair("  3", "UserDef" + std::to_string(i)), out.Pair(" 72", " 65"), out.IntPair(" 73", e.count);
        int64_t sum = 0;
        for (int k = 0; k < e.count; ++k)
            sum += e.values[static_cast<size_t>(k)];
        out.IntPair(" 40", sum);
        for (int k = 0; k < e.count; ++k) {
            const int32_t v = e.values[static_cast<size_t>(k)];
            // The table holds lengths without sign, dashes at even places and gaps at odd ones:
            // values 5, 3 give a repeat of 8 and elements 5 and -3. The value is widened before
            // the minus, so no 32-bit value can overflow.
            out.IntPair(" 49", k % 2 == 0 ? v : -static_cast<int64_t>(v));
        }
    }
    out.Pair(" 0", "ENDTAB");
    out.Pair(" 0", "TABLE"), out.Pair(" 2 ", "LAYER"), out.Pair(" 70", " 4");
    auto layer = [&](const std::string& name, const std::string& colour, const char* ltype) {
        out.Pair(" 0", "LAYER"), out.Pair(" 2", name), out.Pair(" 70", " 64"), out.Pair(" 62", colour);
        out.Pair(" 6", ltype);
    };
    if (ctx.vectorTypeLayers && ctx.textTypeLayers) {
        static const std::pair<const char*, const char*> kLayers[] = {
            {"Line", " 1"}, {"Circle", " 5"}, {"Arc", " 6"},   {"Poly", " 3"},
            {"Text", " 6"}, {"Bezier", " 4"}, {"Arrow", " 8"}, {"Hatch", " 33"}};
        for (const auto& [name, colour] : kLayers)
            layer(name, colour, "CONTINUOUS");
        layer("Dash", " 8", "DASH");
        layer("DashDot", " 8", "DASHDOT");
        // DOT LINE entities use this layer too; it is defined like the other two.
        layer("Dot", " 8", "DOT");
    } else {
        // Without type layers for both vectors and texts, a layer is written per colour index in
        // use, in that index's own colour. Index 0 is the exception: while it is mapped to colour
        // 7 its layer is written in colour 7 even if nothing uses it.
        for (int i = 0; i < 256; ++i) {
            if (i == 0 && DxfExportSettings.CadColor0ToColor7 == 1)
                layer(ColourLayerName(0), " 7", "CONTINUOUS");
            else if (counts[i] > 0)
                // append, not " " + ...: GCC 12 warns falsely (-Wrestrict) on that
                layer(ColourLayerName(i), std::string(" ").append(std::to_string(i)), "CONTINUOUS");
        }
    }
    // These layers are needed in either layer mode, since a dash line with its own pattern goes on
    // them whatever the other entities do. Their colour is fixed at 7, so such a line brings its
    // own colour.
    for (int i = 0; i < DashPatternTable.DashPatternCount; ++i)
        layer("UserDef" + std::to_string(i), " 7", "CONTINUOUS");
    out.Pair(" 0", "ENDTAB");
    // Texts given back under the loaded drawing's style names need those styles in the table.
    if (!VectorStore.TextStyleNames.empty()) {
        // One more than the kept styles, for the STANDARD style written ahead of them.
        out.Pair(" 0", "TABLE"), out.Pair(" 2", "STYLE"), out.Pair(" 70", " " + std::to_string(VectorStore.TextStyleNames.size() + 1));
        auto style = [&](const std::string& name, const std::string& file) {
            // A height of 0.0 leaves the style without a fixed height, so the height in each TEXT
            // applies.
            out.Pair(" 0", "STYLE"), out.Pair(" 2", name), out.Pair(" 70", " 0"), out.Pair(" 40", " 0.0");
            out.Pair(" 41", " 1.0"), out.Pair(" 50", " 0.0"), out.Pair(" 71", " 0"), out.Pair(" 42", " 8.0");
            out.Pair(" 3", file.empty() ? std::string("txt") : file), out.Pair(" 4", "");
        };
        style("STANDARD", "txt");
        for (const auto& [key, kept] : VectorStore.TextStyleNames) style(kept.name, kept.fontFile);
        out.Pair(" 0", "ENDTAB");
    }
    // WriteDxfViewport takes the maxima before the minima, so the extents are passed in the
    // reverse of this function's own order.
    out.Pair("  0", "TABLE"), out.Pair("  2", "VPORT"), out.Pair(" 70", "     2"), out.Pair("  0", "VPORT");
    (void)WriteDxfViewport(out, ex1, ey1, ex0, ey0);
    out.Pair("  0", "ENDTAB");
    out.Pair(" 0", "ENDSEC");
}

// The base point is the origin, and WriteEntities inserts each block at the origin with scale 1
// and no rotation. The contents can thus be written in final drawing coordinates.
void BlockHead(DxfOutput& out, const std::string& name) {
    out.Pair(" 0", "BLOCK"), out.Pair(" 2", name), out.Pair(" 8", "0"), out.Pair(" 70", " 1");
    out.Pair(" 10", " 0.0"), out.Pair(" 20", " 0.0");
}

void BlockEnd(DxfOutput& out) {
    out.Pair(" 0", "ENDBLK"), out.Pair(" 8", "0");
}

// The pen width travels in group 39, the thickness group of DXF. The other entity writers here do
// the same.
void WritePlainLine(const PreR14Context& ctx, const VectorRecord& r, const std::string& layer) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "LINE"), out.Pair(" 8", layer);
    out.RealPair(" 10", ctx.tf.X(r.x1)), out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 11", ctx.tf.X(r.x2)), out.RealPair(" 21", ctx.tf.Y(r.y2));
    out.RealPair(" 39", ExportWidthOf(r));
}

// Serves lines inside a block and lines written directly among the entities. The range test needs
// the three arrow types to be consecutive numbers; whatever falls outside it is treated as a hatch
// line.
void WriteArrowOrHatch(const PreR14Context& ctx, const VectorRecord& r) {
    const bool arrow = r.type >= kVectorArrowLine1 && r.type <= kVectorArrowLine3;
    WritePlainLine(ctx, r, Layer(ctx, r, arrow ? "Arrow" : "Hatch"));
    if (arrow)
        WriteDxfArrowheads(*ctx.out, r, ctx.tf.X(r.x1), ctx.tf.Y(r.y1), ctx.tf.X(r.x2), ctx.tf.Y(r.y2),
                           r.type, ctx.vectorTypeLayers ? 1 : 0, r.arrowSize);
}

// Unlike the names passed to Pair, this text carries its own line end, the form DxfOutput::Raw is
// meant for.
std::string SolidLayerText(const PreR14Context& ctx, const VectorRecord& r) {
    return Layer(ctx, r, "Poly") + "\r\n";
}

// The SOLIDs of a filled shape; a POLYGON-SOLID that cannot be filled is remembered for its outline.
void WriteFilledShape(PreR14Context& ctx, RecordCursor& cursor, int64_t index) {
    VectorRecord first;
    cursor.Seek(index);
    if (!cursor.Next(first)) return;
    const std::string layerText = SolidLayerText(ctx, first);
    if (first.type == kVectorCircleSolid) {
        // The two points are opposite corners of the circle's box, and the larger half side is the
        // radius: corners 10,20 and 30,40 give centre 20,30 and radius 10.
        const double cx = first.x1 + (first.x2 - first.x1) * 0.5, cy = first.y1 + (first.y2 - first.y1) * 0.5;
        const double r = first.x2 - cx > first.y2 - cy ? first.x2 - cx : first.y2 - cy;
        SolidPolygons.PolygonX.clear(), SolidPolygons.PolygonY.clear();
        // The circle becomes a polygon of 100 points, 3.6 degrees apart. The size test ends the
        // loop after the point at 356.4, so the start is not repeated at 360 degrees, however the
        // sum of the steps is rounded.
        for (double a = 0; a <= 360 && SolidPolygons.PolygonX.size() < 100; a += 3.6) {
            SolidPolygons.PolygonX.push_back(cx + r * std::cos(a * M_PI / 180));
            SolidPolygons.PolygonY.push_back(cy + r * std::sin(a * M_PI / 180));
        }
        int n = static_cast<int>(SolidPolygons.PolygonX.size());
        (void)WriteDxfSolidPolygon(*ctx.out, ctx.tf, &n, layerText);
        return;
    }
    // Limits of the group, counted before anything is triangulated.
    int records = 1, ringStarts = 1;
    VectorRecord r;
    // The absolute type keeps deleted records in the group, since they still stand between its
    // first and last record. A part other than 2 begins another entity.
    while (cursor.Peek(r) && std::abs(r.type) == kVectorPolygonSolid && r.part == 2) {
        cursor.Next(r);
        ++records;
        if (r.polyPieces >= 1) ++ringStarts;
    }
    auto refuse = [&] { ctx.refusedPolygons.push_back(index); };
    // Each ring lowers the permitted number of records by two, so a group of three rings may have
    // six fewer than kSolidVertexLimit. Fewer than three records cannot enclose an area.
    if (records < 3 || records > kSolidVertexLimit - 2 * ringStarts || ringStarts > kSolidRingLimit)
        return refuse();
    // Counting moved the cursor to the end of the group. CombinePolyPolygon is given the first
    // record separately and must go on from the second.
    cursor.Seek(index + 1);
    // With SolidPolygonsAsSolids off the ring count is 0, so every polygon that reaches this point
    // is refused and drawn as an outline instead.
    const int rings = DxfExportSettings.SolidPolygonsAsSolids == 1 ? CombinePolyPolygon(cursor, first) : 0;
    if (rings == 0) return refuse();
    auto count = [&](int result) {
        if (result < 0)
            ++ctx.simpleRefusals;
        else if (result > 0)
            ++ctx.complexRefusals;
    };
    // A single ring is already in PolygonX and PolygonY, so it goes straight to the solid writer.
    if (rings == 1) {
        int n = static_cast<int>(SolidPolygons.PolygonX.size());
        const int result = WriteDxfSolidPolygon(*ctx.out, ctx.tf, &n, layerText);
        if (result != 0) count(result), refuse();
        return;
    }
    // Every ring passes through the shared PolygonX and PolygonY in turn. The loop runs over a
    // copy, so changes to SolidPolygons meanwhile cannot disturb it.
    const std::vector<std::vector<PointD>> separate = SolidPolygons.SeparateRings;
    for (const std::vector<PointD>& ring : separate) {
        SolidPolygons.PolygonX.clear(), SolidPolygons.PolygonY.clear();
        for (const PointD& p : ring)
            SolidPolygons.PolygonX.push_back(p.x), SolidPolygons.PolygonY.push_back(p.y);
        int n = static_cast<int>(ring.size());
        const int result = WriteDxfSolidPolygon(*ctx.out, ctx.tf, &n, layerText);
        // The first ring that fails refuses the whole group. Returning at once keeps its index
        // from being noted, and its outline from being drawn, more than once.
        if (result != 0) {
            count(result);
            refuse();
            return;
        }
    }
}

// Must run before WriteEntities, as it fills refusedPolygons on the way. A TXF file gets the
// section too, but empty.
void WriteBlocks(PreR14Context& ctx) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "SECTION"), out.Pair(" 2", "BLOCKS");
    if (!ctx.txf) {
        RecordCursor cursor;
        ProgressSteps steps(static_cast<int64_t>(ctx.plan.blocks.size()));
        int64_t i = 0;
        VectorRecord r;
        for (const DxfPlannedBlock& block : ctx.plan.blocks) {
            steps.Record(i++);
            BlockHead(out, block.name);
            if (block.kind == DxfBlockKind::Solid) {
                // For a filled shape the first record is enough, because WriteFilledShape walks
                // the rest of the group itself. Arrow and hatch blocks list each of their records.
                WriteFilledShape(ctx, cursor, block.records.front());
            } else {
                for (int64_t index : block.records) {
                    cursor.Seek(index);
                    if (cursor.Next(r)) WriteArrowOrHatch(ctx, r);
                }
            }
            BlockEnd(out);
        }
    }
    out.Pair(" 0", "ENDSEC");
}

void WriteArc(const PreR14Context& ctx, const VectorRecord& first, const VectorRecord& second) {
    DxfArc arc;
    // Leaves before anything is written, so an arc whose points give no circle does not produce
    // half an entity.
    if (!ArcOfRecords(ctx.tf, first, second, &arc)) return;
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "ARC"), out.Pair(" 8", Layer(ctx, first, "Arc")),
        out.RealPair(" 39", ExportWidthOf(first));
    out.RealPair(" 10", arc.centreX), out.RealPair(" 20", arc.centreY), out.RealPair(" 40", arc.radius);
    out.RealPair(" 50", arc.startAngle);
    out.RealPair(" 51", arc.endAngle);
}

// Gathers the vertices first and writes afterwards, so a polyline left with no usable piece
// produces no output. The cursor stands just behind first on entry and on the first record of the
// next entity on a normal return.
void WritePolyline(const PreR14Context& ctx, RecordCursor& cursor, const VectorRecord& first) {
    DxfOutput& out = *ctx.out;
    const std::string layer = Layer(ctx, first, "Poly");
    VectorRecord next;
    // An open polyline that begins with an arc may have a first record of zero length ahead of it.
    // That record would add a doubled vertex, so it is passed over.
    bool skipFirst =
        first.type == kVectorPolyline && SamePoints(first) && cursor.Peek(next) && IsArcPiece(next);
    std::vector<std::pair<double, double>> starts;
    std::vector<double> bulges;
    std::vector<bool> hasBulge;
    double endX = 0, endY = 0;
    VectorRecord current = first;
    bool isFirst = true;
    while (true) {
        const bool deleted = current.type < 0;
        const bool zeroContinuation = !isFirst && current.part == 2 && SamePoints(current);
        // Deleted pieces and continuations of zero length add no vertex, but the walk goes on past
        // them to the rest of the polyline.
        if (!(isFirst && skipFirst) && !deleted && !zeroContinuation) {
            double bulge = 0;
            bool arc = false;
            VectorRecord piece = current;
            if (IsArcPiece(current)) {
                // An arc piece takes two records, and the second supplies the end points used
                // below. If it is missing, the polyline ends with what has been gathered.
                if (!cursor.Next(piece)) break;
                bulge = ComputeArcBulge(current.x1, current.y1, current.x2, current.y2, piece.x1, piece.y1,
                                        piece.x2, piece.y2);
                arc = true;
            }
            double x1 = ctx.tf.X(piece.x1), y1 = ctx.tf.Y(piece.y1), x2 = ctx.tf.X(piece.x2),
                   y2 = ctx.tf.Y(piece.y2);
            // A y2 of -1 in the arc's first record means the ends are exchanged: the vertex is
            // then the second point of the piece and the first point is where it ends.
            if (arc && current.y2 == -1) std::swap(x1, x2), std::swap(y1, y2);
            // Only the start of each piece is kept, on the understanding that it is also the end
            // of the piece before. Pieces A-B, B-C and C-D store A, B and C, and endX, endY
            // finally hold D.
            starts.push_back({x1, y1});
            bulges.push_back(bulge);
            hasBulge.push_back(arc);
            endX = x2, endY = y2;
        }
        isFirst = false;
        // Peeking leaves a record that does not belong here for the caller's next read. An arc
        // piece continues the polyline whatever its part says.
        if (!cursor.Peek(next) || !(next.part == 2 || IsArcPiece(next))) break;
        cursor.Next(current);
    }
    if (starts.empty()) return;
    out.Pair(" 0", "POLYLINE"), out.Pair(" 8", layer), out.RealPair(" 39", ExportWidthOf(first));
    // Group 70 is 0 for an open polyline and 1 for a closed one; group 66 announces that VERTEX
    // entities follow.
    out.Pair(" 70", first.type == kVectorPolyline ? " 0" : " 1"), out.Pair(" 66", " 1");
    for (size_t i = 0; i < starts.size(); ++i) {
        out.Pair(" 0", "VERTEX"), out.Pair(" 8", layer);
        out.RealPair(" 10", starts[i].first), out.RealPair(" 20", starts[i].second);
        // In DXF a bulge shapes the segment that starts at its vertex, which is why it is stored
        // with the start of the piece.
        if (hasBulge[i]) out.RealPair(" 42", bulges[i]);
    }
    out.Pair(" 0", "VERTEX"), out.Pair(" 8", layer), out.RealPair(" 10", endX), out.RealPair(" 20", endY);
    out.Pair(" 0", "SEQEND"), out.Pair(" 8", layer);
}

void WriteDashLine(const PreR14Context& ctx, const VectorRecord& r) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "LINE");
    if (HasOwnDashPattern(r)) {
        out.Pair(" 8", "UserDef" + std::to_string(r.lineTypeIndex));
        // The colour is given on the entity because the UserDef layers are all defined in colour
        // 7. The lines of the other branch carry none and take that of their layer.
        out.IntPair(" 62", RecordAci(r));
        out.Pair("  6", "USERDEF" + std::to_string(r.lineTypeIndex));
    } else {
        out.Pair(" 8", Layer(ctx, r, DashTypeLayer(r)));
        out.Pair(" 6", DashLineType(r));
    }
    out.RealPair(" 39", ExportWidthOf(r));
    out.RealPair(" 10", ctx.tf.X(r.x1)), out.RealPair(" 20", ctx.tf.Y(r.y1));
    out.RealPair(" 11", ctx.tf.X(r.x2)), out.RealPair(" 21", ctx.tf.Y(r.y2));
}

// One closed POLYLINE per ring of a refused POLYGON-SOLID, from its records' edges.
void WriteRefusedOutline(const PreR14Context& ctx, RecordCursor& cursor, int64_t index) {
    DxfOutput& out = *ctx.out;
    VectorRecord first, r;
    cursor.Seek(index);
    if (!cursor.Next(first)) return;
    const std::string layer = Layer(ctx, first, "Poly");
    // The first record always opens a ring; a later one with polyPieces of 1 or more opens another
    // and is itself the first edge in it.
    std::vector<std::vector<VectorRecord>> rings(1);
    rings.back().push_back(first);
    while (cursor.Peek(r) && std::abs(r.type) == kVectorPolygonSolid && r.part == 2) {
        cursor.Next(r);
        if (r.polyPieces >= 1) rings.emplace_back();
        rings.back().push_back(r);
    }
    for (const auto& ring : rings) {
        // Deleted edges are left out, so their neighbours are joined by a straight segment. A ring
        // with no live edge is skipped entirely.
        std::vector<const VectorRecord*> live;
        for (const VectorRecord& e : ring)
            if (e.type > 0) live.push_back(&e);
        if (live.empty()) continue;
        out.Pair(" 0", "POLYLINE"), out.Pair(" 8", layer), out.Pair(" 39", "0"), out.Pair(" 70", " 1");
        out.Pair(" 66", " 1");
        for (const VectorRecord* e : live) {
            out.Pair(" 0", "VERTEX"), out.Pair(" 8", layer);
            out.RealPair(" 10", ctx.tf.X(e->x1)), out.RealPair(" 20", ctx.tf.Y(e->y1));
        }
        // The loop wrote the start of each edge, and this adds the end of the last: a square of
        // four edges gets five vertices.
        out.Pair(" 0", "VERTEX"), out.Pair(" 8", layer);
        out.RealPair(" 10", ctx.tf.X(live.back()->x2)), out.RealPair(" 20", ctx.tf.Y(live.back()->y2));
        out.Pair(" 0", "SEQEND"), out.Pair(" 8", layer);
    }
}

// Opens the ENTITIES section but does not close it, since the texts belong to it as well;
// WriteDxfPreR14 writes the ENDSEC after them.
void WriteEntities(PreR14Context& ctx) {
    DxfOutput& out = *ctx.out;
    out.Pair(" 0", "SECTION"), out.Pair(" 2", "ENTITIES");
    // One round per kind puts the arrow INSERTs first, then hatches, then solids, while blocks of
    // one kind keep the order of the plan.
    for (DxfBlockKind kind : {DxfBlockKind::Arrow, DxfBlockKind::Hatch, DxfBlockKind::Solid}) {
        for (const DxfPlannedBlock& block : ctx.plan.blocks) {
            if (block.kind != kind) continue;
            out.Pair(" 0", "INSERT"), out.Pair(" 2", block.name), out.Pair(" 8", "0");
            out.Pair(" 10", " 0.0"), out.Pair(" 20", " 0.0"), out.Pair(" 41", " 1.0"),
                out.Pair(" 42", " 1.0");
            out.Pair(" 50", " 0.0");
        }
    }
    // One context serves the whole pass, because a Bezier arc may be held back in it until the
    // following record shows whether the curve goes on.
    BezierWriteContext bezier =
        DxfBezierContext(ctx.out, ctx.tf, kDxfDialectPreR14, ctx.vectorTypeLayers, ctx.largestWidth);
    RecordCursor cursor;
    ProgressSteps steps(cursor.Count());
    VectorRecord r, next;
    while (NextDxfEntity(cursor, steps, bezier, r)) {
        // Only the first record of a template starts a polyline; WritePolyline then takes the
        // records that continue it.
        if (ctx.txf) {
            if (r.type == kVectorPolygonTemplate && r.part == 1) WritePolyline(ctx, cursor, r);
            continue;
        }
        switch (r.type) {
        case kVectorLine:
            if (!SamePoints(r)) {
                out.Pair(" 0", "LINE"), out.Pair(" 8", Layer(ctx, r, "Line")),
                    out.RealPair(" 39", ExportWidthOf(r));
                out.RealPair(" 10", ctx.tf.X(r.x1)), out.RealPair(" 20", ctx.tf.Y(r.y1));
                out.RealPair(" 11", ctx.tf.X(r.x2)), out.RealPair(" 21", ctx.tf.Y(r.y2));
            }
            break;
        case kVectorCircle: {
            const double x1 = ctx.tf.X(r.x1), y1 = ctx.tf.Y(r.y1), x2 = ctx.tf.X(r.x2), y2 = ctx.tf.Y(r.y2);
            const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
            // The larger half side is the radius. The corners may come in either order, so the
            // value can be negative: corners 30,40 and 10,20 give -10, and the absolute value 10
            // is written.
            const double radius = x2 - cx > y2 - cy ? x2 - cx : y2 - cy;
            out.Pair(" 0", "CIRCLE"), out.Pair(" 8", Layer(ctx, r, "Circle")),
                out.RealPair(" 39", ExportWidthOf(r));
            out.RealPair(" 10", cx), out.RealPair(" 20", cy), out.RealPair(" 40", std::fabs(radius));
            break;
        }
        case kVectorArc:
            if (TakeArcSecond(cursor, r, next)) WriteArc(ctx, r, next);
            break;
        case kVectorPolyline:
        case kVectorPolygon:
            WritePolyline(ctx, cursor, r);
            break;
        case kVectorPoint:
            out.Pair(" 0", "POINT"), out.Pair(" 8", Layer(ctx, r, "Line")),
                out.RealPair(" 39", ExportWidthOf(r));
            out.RealPair(" 10", ctx.tf.X(r.x1)), out.RealPair(" 20", ctx.tf.Y(r.y1));
            break;
        case kVectorBezier:
        case kVectorPolyBezier:
        case kVectorPolyBezierSolid:
            // A first record without its second is left out.
            if (TakePairSecond(cursor, r, next)) {
                VectorRecord after;
                // Tells the writer whether another BEZIER follows directly, without taking that
                // record. The two other Bezier types never announce a successor.
                const bool more =
                    r.type == kVectorBezier && cursor.Peek(after) && after.type == kVectorBezier;
                WriteDxfBezier(bezier, r, next, more);
            }
            break;
        case kVectorArrowLine1:
        case kVectorArrowLine2:
        case kVectorArrowLine3:
        case kVectorHatchLine:
            // The cursor already stands behind r, so r has the index before it. Arrow and hatch
            // lines that the plan put in a block are skipped here, as their INSERT draws them.
            if (ctx.plan.directRecords.count(cursor.Index() - 1) > 0) WriteArrowOrHatch(ctx, r);
            break;
        case kVectorDashLine:
        case kVectorDashDotLine:
        case kVectorDotLine:
            if (!SamePoints(r)) WriteDashLine(ctx, r);
            break;
        // Filled polygons and circles have no case of their own: their SOLIDs come in through the
        // INSERTs, and refused polygons follow as outlines below.
        default:
            break;
        }
    }
    // A held-back arc is otherwise written when a later record arrives. After the last one nothing
    // would do so, and the end of the curve would be lost.
    FlushPendingBezierArc(bezier);
    for (int64_t index : ctx.refusedPolygons)
        WriteRefusedOutline(ctx, cursor, index);
}

int WriteTexts(const PreR14Context& ctx) {
    if (ctx.txf || TextStrings.TextStringLast < 0) return 0;
    DxfOutput& out = *ctx.out;
    return ForEachDxfText([&](const TextStringRecord& t, const std::string& text, const TextFontRecord& font) {
        out.Pair(" 0", "TEXT");
        out.Pair(" 8", TextLayerName(TextStringAci(t)));
        // The name matches a STYLE entry made by WriteTables. Without a kept style the group is
        // left out, and a reader falls back to STANDARD.
        if (const VectorStoreState::KeptTextStyle* kept = KeptTextStyleOf(font)) out.Pair("  7", kept->name);
        // The stored height is scaled like the drawing's Y axis and cut to 0.8: height 50 at a
        // ScalAdjustY of 0.1 gives 4.
        out.RealPair(" 40", 0.8 * ExportScaleSettings.ScalAdjustY * t.Height);
        out.Pair(" 41", "0.61000"), out.Pair(" 72", "0");
        // Angles are stored in tenths of a degree, so 900 is written as 90.
        out.RealPair(" 50", t.Angle / 10);
        out.Pair("  1", DxfTextOf(text));
        const double x = ctx.tf.X(t.BoxLeft), y = ctx.tf.Y(t.OriginY);
        out.RealPair(" 10", x), out.RealPair(" 20", y), out.RealPair(" 11", x), out.RealPair(" 21", y);
    });
}

void WriteLogHeader(std::FILE* log) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[16], date[16];
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::fprintf(log, "Morvanta CDT Information\n Run Time : %s\n Run Date : %s\n\n", time, date);
}

void WriteSummary(const PreR14Context& ctx, std::FILE* log) {
    // With nothing counted, neither the log nor the user gets a summary.
    if (ctx.simpleRefusals < 1 && ctx.complexRefusals < 1) return;
    std::string text =
        "It was not possible to convert the following Solid Polygons\n to AutoCAD pre-release R14 2D "
        "Solid entities:-\n\n";
    char line[160];
    if (ctx.simpleRefusals >= 1) {
        std::snprintf(line, sizeof line, "%d Simple Solid Polygons (2 or less edges)\n\n",
                      ctx.simpleRefusals);
        text += line;
    }
    if (ctx.complexRefusals >= 1) {
        std::snprintf(line, sizeof line, "%d Complex Solid Polygons (1 or more edges intersecting)\n\n",
                      ctx.complexRefusals);
        text += line;
    }
    text += "These Solid Polygons will have been output as Non-Solid Polygons.\n\n";
    std::fputs(text.c_str(), log);
    // The text is already in the log by now. The message is held back during command files and
    // batch runs, which it would otherwise interrupt.
    if (Shell.CommandFileRunning != 1 && VectorFile.BatchRunActive != 1)
        ShowMessage(text, "Excluded Solid Polygons");
}

// Fills counts for WriteTables, which asks only whether an entry is above zero. The vector marks
// are added before the texts are marked, because both passes report through the same
// AciColourMarks table.
void CountColours(int counts[257]) {
    std::fill(counts, counts + 257, 0);
    (void)MarkVectorAciColours(0);
    for (int i = 0; i < 256; ++i)
        counts[i] += AciColourMarks.AciColourUsed[i];
    if (TextStrings.TextStringLast >= 0) {
        (void)MarkTextAciColours();
        for (int i = 0; i < 256; ++i)
            counts[i] += AciColourMarks.AciColourUsed[i];
    }
}

} // namespace

// Returns 0 when written or when no vector work file is open, and -1 on failure. All checks and
// the block plan come before the first byte of output, so a failure there leaves the stream as it
// was.
int WriteDxfPreR14(platform::gdi::DcHandle) {
    if (!VectorWorkFileOpen()) return 0;
    if (VectorStream.VectorFileStream == nullptr) return -1;
    const std::string logPath = SolidLogPath();
    std::unique_ptr<std::FILE, LogCloser> log(std::fopen(logPath.c_str(), "w"));
    if (!log) {
        ShowMessage2(logPath, "File has not been opened", "File Error");
        return -1;
    }
    SolidPolygons.SolidLog = log.get();
    struct LogDetach {
        // Locals are destroyed in reverse order, so on every return this clears the shared pointer
        // before the log it points to is closed.
        ~LogDetach() { SolidPolygons.SolidLog = nullptr; }
    } detach;

    PreR14Context ctx;
    std::string tag = platform::system::ToUpperAscii(VectorFile.VectorTypeTag);
    VectorFile.VectorTypeTag = tag;
    // The tag was upper-cased and stored back just above, so TXF is found in whatever case it was
    // given.
    ctx.txf = tag.find("TXF") != std::string::npos;
    ctx.vectorTypeLayers = DxfExportSettings.VectorTypeLayers == 1;
    ctx.textTypeLayers = DxfExportSettings.TextTypeLayers == 1;
    // Collecting writes pattern numbers back into the records, so it has to come before the passes
    // that read lineTypeIndex.
    DashPatternTable.DashPatternCount = 0;
    (void)CollectDashPatterns();
    ctx.largestWidth = GetLargestLineWidth();
    int counts[257];
    CountColours(counts);
    ctx.tf = ExportTransform::Current();
    try {
        if (!ctx.txf) ctx.plan = PlanDxfBlocks(true);
    } catch (const std::bad_alloc&) {
        ShowMessage("Unable to allocate Image memory", "Allocate Error");
        return -1;
    }

    const ExportScaleSettingsState& s = ExportScaleSettings;
    const double w = ExportWidth(), h = ExportHeight();
    // The limits are the raster's area moved by the tile offset and scaled: a width of 1000, an
    // offset of 50 and a scale of 0.1 give 5 to 105.
    const double lx0 = s.TileXOffset * s.ScalAdjustX, ly0 = s.TileYOffset * s.ScalAdjustY;
    const double lx1 = (w + s.TileXOffset) * s.ScalAdjustX, ly1 = (h + s.TileYOffset) * s.ScalAdjustY;
    double ex0 = lx0, ey0 = ly0, ex1 = lx1, ey1 = ly1;
    // Without a raster the limits are an empty box, which no reader takes: the drawing's own
    // extents are all there is.
    if (VectorFile.DxfExtentsFromVectors == 1 || w <= 0 || h <= 0) {
        ExtentsBox box;
        GetVectorExtents(&box, {}, 0, 0, 1, 1, 0);
        // When the drawing has no extents either, the box of the limits set above stays in use.
        if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY) == 0) {
            // Records count Y downwards from the top of the raster, so the largest Y gives the
            // lower edge: with height 1000, no offset and scale 1, a box from 200 to 900 becomes
            // 100 to 800.
            const double rh = RasterHeightPixels();
            ex0 = (box.minX + s.TileXOffset) * s.ScalAdjustX,
            ey0 = (rh - box.maxY + s.TileYOffset) * s.ScalAdjustY;
            ex1 = (box.maxX + s.TileXOffset) * s.ScalAdjustX,
            ey1 = (rh - box.minY + s.TileYOffset) * s.ScalAdjustY;
        }
    }
    ShowStatusMessage("Writing Vector File ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    WriteLogHeader(log.get());
    DxfOutput out(VectorStream.VectorFileStream);
    ctx.out = &out;
    WriteDxfScaleHeader(out);
    WriteHeaderSection(out, ex0, ey0, ex1, ey1, lx0, ly0, lx1, ly1);
    WriteTables(ctx, counts, ex0, ey0, ex1, ey1);
    WriteBlocks(ctx);
    WriteEntities(ctx);
    // On this early return the destructor of out still flushes, so the text written so far reaches
    // the file, without its closing lines.
    if (WriteTexts(ctx) != 0) return -1;
    out.Pair(" 0", "ENDSEC");
    out.Pair(" 0", "EOF");
    // The result covers every write since out was made, because a failure once noted is kept.
    const bool written = out.Flush();
    ShowProgressStep(2);
    ShowProgressStep(0);
    WriteSummary(ctx, log.get());
    SeekVectorWorkFileEnd();
    return written ? 0 : -1;
}
