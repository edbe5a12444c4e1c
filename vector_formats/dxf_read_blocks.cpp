// The DXF reader's blocks: the BLOCKS section indexed by name; the program's own arrow, hatch and
// solid blocks, and every block that no INSERT places, read where they are defined; INSERT
// entities expanded with their placement, nested to a bounded depth and within a bounded amount
// of work, a block that inserts itself refused.
#include "vector_formats/dxf_reader.h"

#include "core/geometry/primitives.h"
#include "core/vector_store/state.h"
#include "platform/system/paths.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cmath>

namespace {

// Deeper nesting than any drawing needs is a loop in disguise or a hostile file.
constexpr size_t kMaxBlockDepth = 16;
// Entities read through INSERTs, over the whole file: a few nested blocks of many references
// each would otherwise multiply into more work than the records limit ever sees.
constexpr uint64_t kMaxBlockWork = 20'000'000;
// Columns times rows of one INSERT.
constexpr int64_t kMaxInsertCopies = 10'000;
// The writers draw black inside arrow and hatch blocks as this grey.
constexpr uint32_t kBlockBlackGrey = 0x808080;

bool Contains(std::string_view text, const char* what) {
    return text.find(what) != std::string_view::npos;
}

DxfBlockKind KindOf(const std::string& name, int16_t& arrowType) {
    arrowType = 0;
    if (Contains(name, "_CLOSEDBLANK") || Contains(name, "_OPEN30") || Contains(name, "_OPEN90"))
        return DxfBlockKind::kArrowhead;
    if (Contains(name, "*ARROW")) {
        // "*ARROW%d_%d" of the group id and the arrow type.
        const size_t bar = name.find('_');
        if (bar != std::string::npos && bar + 1 < name.size()) {
            const int type = name[bar + 1] - '0';
            if (type >= kVectorArrowLine1 && type <= kVectorArrowLine3) {
                arrowType = static_cast<int16_t>(type);
                return DxfBlockKind::kArrow;
            }
        }
        // Without its type the block is read as the lines it holds.
        return DxfBlockKind::kPlain;
    }
    if (Contains(name, "*HATCH")) return DxfBlockKind::kHatch;
    if (Contains(name, "*SOLID")) return DxfBlockKind::kSolid;
    return DxfBlockKind::kPlain;
}

// The program's own blocks hold their contents in drawing coordinates and are read once, where
// they are defined, whatever references the file has.
bool IsOwnKind(DxfBlockKind kind) {
    return kind == DxfBlockKind::kArrow || kind == DxfBlockKind::kHatch || kind == DxfBlockKind::kSolid;
}

bool EndsBlock(const DxfPairStream& in, size_t i) {
    const std::string_view name = in.Name(i);
    return name == "ENDBLK" || name == "BLOCK" || name == "ENDSEC" || name == "EOF";
}

// Lines of arrow and hatch blocks: black comes back from the grey the writers give it there.
void ReadBlockLineColour(DxfReadContext& c) {
    (void)ReadDxfEntityColour(c);
    if (c.colourIndex == 999 && c.colour24 == kBlockBlackGrey) c.colour24 = 0;
}

double EntityWidth(const DxfReadContext& c) {
    double width = 0;
    return PeekDxfValue(c, 39, width) == 0 ? width : 0.0;
}

// The shaft of an arrow block becomes the arrow; the first head stroke after it gives the size.
// The rest of the block is passed over.
void ReadArrowLine(DxfReadContext& c, size_t i, const DxfBlock& b) {
    const DxfPairStream& in = c.in;
    c.at = i + 1;
    c.end = DxfEntityEnd(in, c.at);
    ReadBlockLineColour(c);
    const double width = EntityWidth(c);
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0 || ReadDxfPixelPoint(c, 11, 21, 31, q, z2) != 0) return;
    const size_t stroke = c.end;
    double size = 0;
    if (stroke < b.end) {
        c.at = stroke + 1;
        c.end = DxfEntityEnd(in, c.at);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (ReadDxfPoint(c, 10, x1, 20, y1, -1, nullptr) == 0 &&
            ReadDxfPoint(c, 11, x2, 21, y2, -1, nullptr) == 0) {
            // The stroke is as long as the head, in drawing units; the record keeps pixels.
            size = std::hypot(x2 - x1, y2 - y1) * c.place.lengthScale * std::min(c.scaleX, c.scaleY);
            if (!std::isfinite(size)) size = 0;
            c.blockArrowSize = size;
        }
    }
    c.z1 = z1, c.z2 = z2;
    AppendDxfRecord(c, b.arrowType, p, q, 1, width, size);
}

void ReadHatchLine(DxfReadContext& c, size_t i) {
    c.at = i + 1;
    c.end = DxfEntityEnd(c.in, c.at);
    ReadBlockLineColour(c);
    const double width = EntityWidth(c);
    PointD p, q;
    double z1 = 0, z2 = 0;
    if (ReadDxfPixelPoint(c, 10, 20, 30, p, z1) != 0 || ReadDxfPixelPoint(c, 11, 21, 31, q, z2) != 0) return;
    c.z1 = z1, c.z2 = z2;
    AppendDxfRecord(c, kVectorHatchLine, p, q, 1, width);
}

// The two-vertex POLYLINE of a dimension arrowhead block (old dialect): an arrow from the point
// ArrowSize beyond the first vertex to the second. The vertices are looked for inside the block.
size_t ReadArrowheadPolyline(DxfReadContext& c, size_t i, const DxfBlock& b) {
    const DxfPairStream& in = c.in;
    PointD v[2] = {{-1, 0}, {-1, 0}};
    double z[2] = {0, 0};
    int found = 0;
    size_t k = DxfEntityEnd(in, i + 1);
    while (k < b.end && found < 2) {
        const std::string_view name = in.Name(k);
        const size_t next = DxfEntityEnd(in, k + 1);
        if (name == "SEQEND") {
            k = next;
            break;
        }
        if (name != "VERTEX") break;
        c.at = k + 1;
        c.end = next;
        if (ReadDxfPixelPoint(c, 10, 20, 30, v[found], z[found]) == 0) ++found;
        k = next;
    }
    if (found == 2 && v[0].x > 0 && v[1].x > 0) {
        double size = VectorFile.ArrowSize;
        if (size < 0 || size > 32.0) size = 0.18;
        const double d = GetPointDistance(&v[0], &v[1]);
        if (d > 0) {
            PointD q;
            InterpolatePoints(&v[1], &v[0], size / d + 1.0, &q);
            c.z1 = c.z2 = z[1];
            AppendDxfRecord(c, kVectorArrowLine1, q, v[1], 1, VectorDrawingState.VectorPenWidth, size);
        }
    }
    return k;
}

void ReadBlock(DxfReadContext& c, size_t index, const DxfPlacement& place);

} // namespace

void IndexDxfBlocks(DxfReadContext& c) {
    const DxfPairStream& in = c.in;
    DxfBlockTable& table = c.blockTable;
    table = {};
    size_t i = 0;
    while (i + 1 < in.Size() && !(in.Is(i, 0, "SECTION") && in.Is(i + 1, 2, "BLOCKS")))
        ++i;
    if (i + 1 >= in.Size()) return;
    i = DxfEntityEnd(in, i + 2);
    while (i < in.Size() && !in.Is(i, 0, "ENDSEC") && !in.Is(i, 0, "EOF")) {
        if (!in.Is(i, 0, "BLOCK")) {
            i = DxfEntityEnd(in, i + 1);
            continue;
        }
        DxfBlock b;
        const size_t headEnd = DxfEntityEnd(in, i + 1);
        bool named = false, haveX = false, haveY = false;
        for (size_t k = i + 1; k < headEnd; ++k) {
            const int code = in.Code(k);
            if (code == 2 && !named) {
                b.name = platform::system::ToUpperAscii(std::string(in.Name(k).substr(0, 255)));
                named = true;
            } else if (code == 10 && !haveX) {
                b.baseX = DxfNumber(in.Value(k)), haveX = true;
            } else if (code == 20 && !haveY) {
                b.baseY = DxfNumber(in.Value(k)), haveY = true;
            }
        }
        b.first = headEnd;
        size_t k = headEnd;
        while (k < in.Size() && !EndsBlock(in, k))
            k = DxfEntityEnd(in, k + 1);
        b.end = k;
        b.kind = KindOf(b.name, b.arrowType);
        if (named && !b.name.empty()) {
            // A name defined twice: references find the first; the second is read where it is.
            table.byName.emplace(b.name, table.blocks.size());
            table.blocks.push_back(std::move(b));
        }
        i = k < in.Size() && in.Is(k, 0, "ENDBLK") ? DxfEntityEnd(in, k + 1) : k;
    }
    if (table.blocks.empty()) return;
    for (size_t k = 0; k < in.Size(); ++k) {
        if (in.Code(k) != 0 || in.Name(k) != "INSERT") continue;
        const size_t end = DxfEntityEnd(in, k + 1);
        for (size_t g = k + 1; g < end; ++g) {
            if (in.Code(g) != 2) continue;
            const auto found =
                table.byName.find(platform::system::ToUpperAscii(std::string(in.Name(g).substr(0, 255))));
            if (found != table.byName.end()) table.blocks[found->second].referenced = true;
            break;
        }
        k = end - 1;
    }
}

void ReadDxfBlocksPass(DxfReadContext& c) {
    const std::vector<DxfBlock>& blocks = c.blockTable.blocks;
    for (size_t k = 0; k < blocks.size() && !c.Full(); ++k)
        if (IsOwnKind(blocks[k].kind) || !blocks[k].referenced) ReadBlock(c, k, DxfPlacement{});
    c.place = {};
    c.blockGroup = 0;
}

bool ExpandDxfInsert(DxfReadContext& c, size_t i) {
    const DxfPairStream& in = c.in;
    const size_t end = DxfEntityEnd(in, i + 1);
    std::string name;
    bool named = false;
    double x = 0, y = 0, sx = 1, sy = 1, rotation = 0, columnStep = 0, rowStep = 0;
    int64_t columns = 1, rows = 1;
    for (size_t k = i + 1; k < end; ++k) {
        const std::string_view v = in.Value(k);
        switch (in.Code(k)) {
        case 2:
            if (!named) name = platform::system::ToUpperAscii(std::string(in.Name(k).substr(0, 255)));
            named = true;
            break;
        case 10:
            x = DxfNumber(v);
            break;
        case 20:
            y = DxfNumber(v);
            break;
        case 41:
            sx = DxfNumber(v);
            break;
        case 42:
            sy = DxfNumber(v);
            break;
        case 50:
            rotation = DxfNumber(v);
            break;
        case 70:
            columns = DxfInteger(v);
            break;
        case 71:
            rows = DxfInteger(v);
            break;
        case 44:
            columnStep = DxfNumber(v);
            break;
        case 45:
            rowStep = DxfNumber(v);
            break;
        default:
            break;
        }
    }
    const auto found = c.blockTable.byName.find(name);
    if (!named || found == c.blockTable.byName.end()) return false;
    const size_t index = found->second;
    const DxfBlock& b = c.blockTable.blocks[index];
    if (IsOwnKind(b.kind)) return true; // read where it is defined
    const bool looping = std::find(c.openBlocks.begin(), c.openBlocks.end(), index) != c.openBlocks.end();
    columns = std::max<int64_t>(columns, 1);
    rows = std::max<int64_t>(rows, 1);
    if (looping || c.openBlocks.size() >= kMaxBlockDepth || columns * rows > kMaxInsertCopies) {
        ++c.insertsRefused;
        return true;
    }
    // A scale the file does not give (or gives as 0) would fold the block into a point.
    if (sx == 0) sx = 1;
    if (sy == 0) sy = 1;
    const double rad = std::fmod(rotation, 360.0) * M_PI / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);
    const double bx = b.baseX, by = b.baseY;
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t column = 0; column < columns; ++column) {
            if (c.Full()) return true;
            if (++c.blockWork > kMaxBlockWork) {
                if (c.blockWork == kMaxBlockWork + 1) ++c.insertsRefused;
                return true;
            }
            DxfPlacement p;
            p.identity = false;
            p.a = cs * sx, p.b = -sn * sy;
            p.c = sn * sx, p.d = cs * sy;
            const double dx = static_cast<double>(column) * columnStep,
                         dy = static_cast<double>(row) * rowStep;
            const double ox = x + cs * dx - sn * dy, oy = y + sn * dx + cs * dy;
            p.e = ox - (p.a * bx + p.b * by);
            p.f = oy - (p.c * bx + p.d * by);
            p.lengthScale = std::sqrt(std::fabs(sx * sy));
            p.rotation = rotation;
            p.mirrored = sx * sy < 0;
            ReadBlock(c, index, p.Within(c.place));
        }
    }
    return true;
}

namespace {

void ReadBlock(DxfReadContext& c, size_t index, const DxfPlacement& place) {
    const DxfPlacement keptPlace = c.place;
    const int32_t keptGroup = c.blockGroup;
    c.place = place;
    c.openBlocks.push_back(index);
    const DxfBlock& b = c.blockTable.blocks[index];
    if (b.kind == DxfBlockKind::kHatch || b.kind == DxfBlockKind::kSolid) c.blockGroup = ++c.blockGroups;
    const DxfPairStream& in = c.in;
    size_t i = b.first;
    while (i < b.end && !c.Full()) {
        if (c.blockWork > kMaxBlockWork) break;
        ++c.blockWork;
        const std::string_view name = in.Name(i);
        size_t next = DxfEntityEnd(in, i + 1);
        bool kept = false;
        switch (b.kind) {
        case DxfBlockKind::kArrow:
            if (name == "LINE") {
                ReadArrowLine(c, i, b);
                next = b.end;
            } else if (name == "SOLID" || name == "TEXT" || name == "MTEXT") {
                next = ReadDxfEntity(c, i, kept);
            }
            break;
        case DxfBlockKind::kHatch:
            if (name == "LINE") {
                ReadHatchLine(c, i);
            } else {
                // Only the hatch lines belong to the hatch's group.
                const int32_t group = c.blockGroup;
                c.blockGroup = 0;
                next = ReadDxfEntity(c, i, kept);
                c.blockGroup = group;
            }
            break;
        case DxfBlockKind::kArrowhead:
            if (name == "POLYLINE") {
                if (c.saveType == 1) next = ReadArrowheadPolyline(c, i, b);
            } else if (name == "SOLID" || name == "TEXT" || name == "MTEXT" || name == "INSERT") {
                next = ReadDxfEntity(c, i, kept);
            }
            break;
        case DxfBlockKind::kSolid:
        case DxfBlockKind::kPlain:
            next = ReadDxfEntity(c, i, kept);
            break;
        }
        i = std::max(next, i + 1);
    }
    c.openBlocks.pop_back();
    c.place = keptPlace;
    c.blockGroup = keptGroup;
}

} // namespace
