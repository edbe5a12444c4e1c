// The DXF reader: the file as (group code, value) pairs, the reading context that collects what a
// file adds to the drawing, and the entry points of the main pass and of the text pass.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A read that failed after the reader itself told the user why (the file could not be opened, is
// too large, or the drawing does not fit the stores): the caller adds no message of its own.
inline constexpr int kDxfReadReported = -2;

// Reads the file named by VectorFile.VectorFileName into the open drawing. 0 on success; -1 when
// the file is not a DXF the reader accepts, is incomplete or has an empty or unusable drawing box;
// kDxfReadReported after the reader's own message; -3 when the text store cannot be opened.
// Nothing is added on a failure.
[[nodiscard]] int ReadDxfFile(platform::gdi::DcHandle hdc);

// The most vector records one read may add (10 million); a drawing that needs more is refused
// whole. Tests lower it so the refusal can be seen with a small file; 0 restores the default.
void SetDxfRecordLimit(size_t limit);
[[nodiscard]] size_t DxfRecordLimit();

// The file held in memory as its pairs of lines: a group code line (an integer) and the value
// line after it. The file is read strictly in pairs, so a value is never taken for a code.
class DxfPairStream {
  public:
    enum class Status { kOk, kUnreadable, kTooLarge, kNotPairs };

    // kUnreadable when the file cannot be opened or is not a regular file, kTooLarge above
    // maxBytes, kNotPairs when a code line is not an integer or a line is longer than maxLine.
    // The pairs end with the (0, EOF) pair; what follows it is not read.
    [[nodiscard]] Status Load(const std::string& path, uint64_t maxBytes, size_t maxLine);
    [[nodiscard]] Status LoadText(std::string text, size_t maxLine);
    // Gives the memory back once the passes are done.
    void Release();

    size_t Size() const { return pairs_.size(); }
    int Code(size_t i) const { return pairs_[i].code; }
    // The value line as written, without its line end.
    std::string_view Value(size_t i) const {
        return std::string_view(text_).substr(pairs_[i].start, pairs_[i].length);
    }
    // The value without the blanks around it: names, keywords and numbers.
    std::string_view Name(size_t i) const;
    bool Is(size_t i, int code, std::string_view name) const { return Code(i) == code && Name(i) == name; }
    // The byte offset of the value line, for the progress bar.
    uint64_t Offset(size_t i) const { return pairs_[i].start; }
    uint64_t Bytes() const { return text_.size(); }
    // True when the pairs end with (0, EOF): a file cut short has lost it.
    bool Complete() const { return complete_; }

  private:
    Status Split(size_t maxLine);

    struct Pair {
        uint32_t start;
        uint16_t length;
        int16_t code;
    };
    std::string text_;
    std::vector<Pair> pairs_;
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

    double X(double x) const { return (x - offsetX) * scaleX - minX; }
    double Y(double y) const { return maxY - ((y - offsetY) * scaleY - minY); }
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
