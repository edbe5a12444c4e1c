// The DXF reader: the file as (group code, value) pairs, the reading context that collects what a
// file adds to the drawing, and the entry points of the main pass and of the text pass.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/geometry/path_steps.h"
#include "core/geometry/spline.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"
#include "platform/system/hook_table.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A read that failed after the reader itself told the user why (the file could not be opened, is
// too large, or the drawing does not fit the stores): the caller adds no message of its own.
inline constexpr int kDxfReadReported = -2;

// Opens the raster of a DXF's image link as the current raster under its own name; 0 when it did.
// Installed by the shell. The linked file belongs to whoever made the DXF: once it is open,
// VectorFile.DxfLinkedRaster names it, and a drawing's save never writes over it.
using DxfRasterLinkLoader =
    std::function<int(const std::string& path, const std::string& title, platform::gdi::DcHandle hdc)>;
void SetDxfRasterLinkLoader(DxfRasterLinkLoader loader);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListDxfReaderHooks(platform::system::HookEntries& entries);

// Reads the file named by VectorFile.VectorFileName into the open drawing. 0 on success; -1 when
// the file is not a DXF the reader accepts, is incomplete or has an empty or unusable drawing box;
// kDxfReadReported after the reader's own message; -3 when the text store cannot be opened.
// Nothing is added on a failure.
[[nodiscard]] int ReadDxfFile(platform::gdi::DcHandle hdc);

// The most vector records one read may add (10 million); a drawing that needs more is refused
// whole. Tests lower it so the refusal can be seen with a small file; 0 restores the default.
void SetDxfRecordLimit(size_t limit);
// Entities read through INSERTs that a drawing may ask for, over the whole file, for the record
// limit: references that multiply into nothing (empty or skipped blocks) are stopped as surely as
// those that multiply into records; a drawing beyond it is refused whole.
[[nodiscard]] uint64_t DxfBlockWorkLimit(size_t recordLimit);
[[nodiscard]] size_t DxfRecordLimit();

// The file held in memory as its pairs of lines: a group code line (an integer) and the value
// line after it. The file is read strictly in pairs, so a value is never taken for a code.
class DxfPairStream {
  public:
    enum class Status { kOk, kUnreadable, kTooLarge, kNotPairs, kNoMemory };

    // kUnreadable when the file cannot be opened or is not a regular file, kTooLarge above
    // maxBytes, kNotPairs when a code line is not an integer or a line is longer than maxLine.
    // The pairs end with the (0, EOF) pair; what follows it is not read.
    [[nodiscard]] Status Load(const std::string& path, uint64_t maxBytes, size_t maxLine);
    [[nodiscard]] Status LoadText(std::string text, size_t maxLine);
    // Gives the memory back once the passes are done.
    void Release();

    size_t Size() const { return pairCount_; }
    int Code(size_t i) const { return pairs_.get()[i].code; }
    // The value line as written, without its line end.
    std::string_view Value(size_t i) const {
        return std::string_view(text_.get() + pairs_.get()[i].start, pairs_.get()[i].length);
    }
    // The value without the blanks around it: names, keywords and numbers.
    std::string_view Name(size_t i) const;
    bool Is(size_t i, int code, std::string_view name) const { return Code(i) == code && Name(i) == name; }
    // The byte offset of the value line, for the progress bar.
    uint64_t Offset(size_t i) const { return pairs_.get()[i].start; }
    uint64_t Bytes() const { return textSize_; }
    // True when the pairs end with (0, EOF): a file cut short has lost it.
    bool Complete() const { return complete_; }

  private:
    Status Split(size_t maxLine);

    struct Pair {
        uint32_t start;
        uint16_t length;
        int16_t code;
    };
    struct FreeDeleter {
        void operator()(void* p) const;
    };
    // Large buffers are taken in whole huge pages: a file of a hundred megabytes would otherwise
    // cost tens of thousands of page faults before the first pair is read.
    static void* Allocate(size_t bytes);
    std::unique_ptr<char, FreeDeleter> text_;
    size_t textSize_ = 0;
    std::unique_ptr<Pair, FreeDeleter> pairs_;
    size_t pairCount_ = 0;
    bool complete_ = false;
};

// A value as a number: leading blanks skipped, conversion stops at the first character that cannot
// belong to it; no number, or one out of range, gives 0.
[[nodiscard]] double DxfNumber(std::string_view value);
[[nodiscard]] int32_t DxfInteger(std::string_view value);

// How a run of records is drawn: pen width, colour, dash pattern and arrow size. Records share it,
// so a large drawing costs little more than its coordinates while it is read.
struct DxfRecordStyle {
    double width = 0;
    double arrowSize = 0;
    int32_t colourIndex = -1;
    uint32_t colour24 = 0;
    int32_t dashCount = 0;
    std::array<int32_t, 8> dashValues = {};
    bool operator==(const DxfRecordStyle&) const = default;
};

// One vector record as it will be appended.
struct DxfPendingRecord {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double z1 = 0, z2 = 0;
    uint32_t style = 0; // index into DxfReadContext::recordStyles
    int16_t type = 0;
    int16_t part = 1;
    // The hatch or solid block the record came from (1, 2, ... in reading order; 0 none): each
    // gets its own group id when the records go in.
    int32_t blockGroup = 0;
    int16_t pieces = 0; // the first record of a ring or of a chain of pieces
};

// Where a block's contents land: the placement of an INSERT in drawing units,
// x' = a x + b y + e, y' = c x + d y + f, with what it does to lengths and angles.
struct DxfPlacement {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double lengthScale = 1.0;
    double rotation = 0.0; // degrees, counter-clockwise in drawing units
    bool mirrored = false;
    bool identity = true;
    PointD Apply(double x, double y) const {
        if (identity) return {x, y};
        return {a * x + b * y + e, c * x + d * y + f};
    }
    // This placement inside `outer`: points go through this one first.
    DxfPlacement Within(const DxfPlacement& outer) const;
};

// The kinds of block the reader tells apart by name.
enum class DxfReadBlockKind { kPlain, kArrowhead, kArrow, kHatch, kSolid };

struct DxfBlock {
    std::string name; // upper-cased
    size_t first = 0; // the (0, name) pair of the first entity inside
    size_t end = 0;   // the (0, ENDBLK) pair, or where the block stops
    double baseX = 0, baseY = 0;
    DxfReadBlockKind kind = DxfReadBlockKind::kPlain;
    int16_t arrowType = 0;
};

struct DxfBlockTable {
    std::vector<DxfBlock> blocks;
    std::unordered_map<std::string, size_t> byName;
};

// The fitting table and the spline record the curve readers borrow, made at the first curve.
struct DxfCurveScratch {
    SplineRecord spline;
    std::vector<PathStepRecord> steps = std::vector<PathStepRecord>(PathStepTableCapacity + 2);
    int stepCount = 0;
};

// One text string as it will be added.
struct DxfPendingText {
    std::string text;
    TextFontRecord font;
    TextStringRecord entry;
    int32_t colourIndex = -1;
    uint32_t colour24 = 0;
};

struct DxfStyleFont {
    bool found = false;
    std::string face;
    int32_t weight = 400;
    uint8_t italic = 0;
};

struct DxfStyleRecord {
    std::string name;
    DxfStyleFont font;
};

// Everything one read works with; what it collects reaches the drawing only when the read succeeds.
struct DxfReadContext {
    DxfPairStream in;
    // The entity being read: its groups are the pairs from `at` up to, not including, `end` (the
    // pair (0, name) of the next entity). No entity reader looks past `end`.
    size_t at = 0;
    size_t end = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double scaleX = 1.0, scaleY = 1.0, offsetX = 0.0, offsetY = 0.0;
    int32_t colourIndex = -1;
    uint32_t colour24 = 0;
    double z1 = 0, z2 = 0;
    // One record past the limit is kept to show that the drawing does not fit; none after it.
    size_t recordLimit = 0;
    std::vector<DxfPendingRecord> records;
    std::vector<DxfRecordStyle> recordStyles;
    std::vector<DxfPendingText> texts;
    std::vector<DxfStyleRecord> styleRecords; // the tables' text styles, read at the first look-up
    bool styleRecordsRead = false;
    std::map<std::string, DxfStyleFont, std::less<>> styles; // look-ups already made, by style name
    // Every text style's font file (group 3) and whether it names a face, by upper-cased name.
    std::map<std::string, std::pair<std::string, bool>> styleFontFiles;
    // The style names met on the drawing's own texts, by the font key the texts were given.
    std::map<std::string, std::set<std::string>> styleNamesByFont;
    // The LAYER table's colour indexes by upper-cased name, read at the first entity that needs one.
    std::map<std::string, int32_t, std::less<>> layerColours;
    bool layerColoursRead = false;
    // The layer names met on the drawing's own entities, by the ACI colour they are written in.
    std::map<int, std::set<std::string>> layerNamesByAci;

    // Blocks: the table, the placement in force, the blocks being read (innermost last), the
    // hatch or solid block whose records are being read, and what the expansion has cost.
    DxfBlockTable blockTable;
    DxfPlacement place;
    std::vector<size_t> openBlocks;
    int32_t blockGroup = 0;
    int32_t blockGroups = 0;
    int16_t pieces = 0;
    uint64_t blockWork = 0;
    // Entities a drawing may have read through its INSERTs (see DxfBlockWorkLimit).
    uint64_t blockWorkLimit = 0;
    size_t insertsRefused = 0;
    size_t textRoom = 0;
    double blockArrowSize = -1.0; // the last arrow block's, -1 when none was read
    int saveType = 2;
    std::unique_ptr<DxfCurveScratch> curves;
    size_t splinesRefused = 0;
    // Entities of kept types whose data gave nothing to draw (a HATCH without a usable boundary,
    // an ELLIPSE without a size), by type in the order first met.
    std::vector<std::pair<std::string, size_t>> unreadable;

    double X(double x) const { return (x - offsetX) * scaleX - minX; }
    double Y(double y) const { return maxY - ((y - offsetY) * scaleY - minY); }
    // A point of the entity being read, placed and converted to pixels.
    PointD Pixel(double x, double y) const {
        const PointD p = place.Apply(x, y);
        return {X(p.x), Y(p.y)};
    }
    // True once the records or texts are more than the stores take: reading can stop.
    bool Full() const {
        return records.size() > recordLimit || texts.size() > textRoom || blockWork > blockWorkLimit;
    }
    // The index of the next group with this code in the entity, from `at`; `end` when none.
    size_t Find(int code) const {
        for (size_t i = at; i < end; ++i)
            if (in.Code(i) == code) return i;
        return end;
    }
};

// Reads the layer and colour groups of an entity into the context and leaves `at` after them; -1
// when the entity has no layer group, which reads like a short layer name (colour index -1).
int ReadDxfEntityColour(DxfReadContext& c);
// Reads one TEXT (mtext false) or MTEXT: the groups from c.at to c.end.
int ReadDxfText(DxfReadContext& c, bool mtext);
// Keeps beside the work file the style names the texts read can be given back (see
// VectorStoreState::TextStyleNames).
void KeepTextStyleNames(DxfReadContext& c);

// Shared by the reader's passes (dxf_reader.cpp).
// The index of the next entity's (0, name) pair at or after i.
[[nodiscard]] size_t DxfEntityEnd(const DxfPairStream& in, size_t i);
// Reads the entity whose (0, name) pair is at i as the ENTITIES section holds it (an INSERT
// through the blocks); the index of the pair after what was read. `kept` is false for a type
// the reader passes over.
size_t ReadDxfEntity(DxfReadContext& c, size_t i, bool& kept);
// Appends one record with the colour and z of the context.
void AppendDxfRecord(DxfReadContext& c, int16_t type, PointD p, PointD q, int16_t part, double width,
                     double arrowSize = 0.0);
// Point groups of the entity from c.at: -1 when either is missing.
int ReadDxfPoint(DxfReadContext& c, int codeX, double& x, int codeY, double& y, int codeZ, double* z);
int ReadDxfPixelPoint(DxfReadContext& c, int codeX, int codeY, int codeZ, PointD& p, double& z);
// The value of the entity's first group `code` from c.at; -1 (value 0) when none.
int PeekDxfValue(const DxfReadContext& c, int code, double& value);
// The SOLID entity's records, all in the context's block group.
void ReadDxfSolid(DxfReadContext& c, double width);

// dxf_read_blocks.cpp: the BLOCKS section indexed, the blocks that no INSERT places read where
// they are defined, and INSERT entities expanded.
void IndexDxfBlocks(DxfReadContext& c);
void ReadDxfBlocksPass(DxfReadContext& c);
// The INSERT whose (0, INSERT) pair is at i; false when it names no block of the file.
bool ExpandDxfInsert(DxfReadContext& c, size_t i);

// dxf_read_image.cpp: the raster image link of a file of release 14 or later.
struct DxfImageLink {
    bool groups = false;   // the IMAGE gave its pixel size and its size in pixels
    bool havePath = false; // its IMAGEDEF named a file
    bool loaded = false;   // the raster loader took it
    double pixelX = 0, pixelY = 0, width = 0, height = 0;
    std::string path, title;
};
// Looks for the link; true when the IMAGE gave a usable scale and box (the caller then reads the
// factors from it). The named raster is handed to the loader only when the file exists and is a
// raster; a raster name that does not open is reported, one of another type is passed over.
bool ReadDxfImageLink(DxfReadContext& c, platform::gdi::DcHandle hdc, DxfImageLink& link);

// dxf_read_curves.cpp: the HATCH and SPLINE entities, groups from c.at to c.end.
void ReadDxfHatch(DxfReadContext& c);
void ReadDxfSpline(DxfReadContext& c);
// An ELLIPSE: a whole one as a closed chain of cubic pieces (POLYBEZIER), an elliptic arc as
// BEZIER entities, a piece for every quarter turn or less.
void ReadDxfEllipse(DxfReadContext& c);
