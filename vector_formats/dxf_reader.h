// The DXF reader: the word stream over a DXF file, the reading context that collects what a file
// adds to the drawing, and the entry points of the main pass and of the text pass.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Reads the file named by VectorFile.VectorFileName into the open drawing. 0 on success; -1 when
// the file cannot be opened, is not a DXF the reader accepts, is incomplete or has an empty or
// unusable drawing box; -3 when the text store cannot be opened. Nothing is added on a failure.
[[nodiscard]] int ReadDxfFile(platform::gdi::DcHandle hdc);

// The file as lines held in memory, walked as words (runs without white space) or as lines, with
// positions that can be kept and gone back to.
class DxfWordStream {
  public:
    struct Position {
        size_t line = 0;
        size_t column = 0;
    };
    static constexpr size_t kMaxWord = 1023;

    // False when the file cannot be read, is larger than maxBytes or has a line over maxLine.
    [[nodiscard]] bool Load(const std::string& path, uint64_t maxBytes, size_t maxLine);
    void LoadText(const std::string& text);

    void Rewind() { pos_ = {}; }
    Position Tell() const { return pos_; }
    void Seek(Position p) { pos_ = p; }
    bool AtEnd() const;
    // The byte offset of the position (line ends counted as one byte).
    uint64_t Offset() const;
    uint64_t Bytes() const { return bytes_; }
    const std::string& FirstBytes() const { return head_; }

    // The next word, cut to kMaxWord characters; false at the end of the file.
    bool Word(std::string& word);
    // The rest of the current line, or the next line when the current one is used up; at most
    // maxLength characters kept.
    bool Line(std::string& line, size_t maxLength);
    // Reads words until one equals target; false at the end.
    bool SkipTo(const char* target);

  private:
    // Every line followed by one '\n', and where each starts: the file costs its size plus eight
    // bytes a line.
    std::string_view LineAt(size_t index) const {
        return std::string_view(text_).substr(offsets_[index], offsets_[index + 1] - offsets_[index] - 1);
    }
    size_t LineCount() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    void AddLine(const std::string& line);

    std::string text_;
    std::vector<uint64_t> offsets_;
    uint64_t bytes_ = 0;
    std::string head_;
    Position pos_;
};

// A word as a number: leading blanks skipped, conversion stops at the first character that cannot
// belong to it; no number, or one out of range, gives 0.
[[nodiscard]] double DxfNumber(const std::string& word);
[[nodiscard]] int32_t DxfInteger(const std::string& word);

// One vector record as it will be appended, with the drawing state it is appended under.
struct DxfPendingRecord {
    int16_t type = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t part = 1;
    double z1 = 0, z2 = 0;
    double width = 0;
    int32_t colourIndex = -1;
    uint32_t colour24 = 0;
    int32_t dashCount = 0;
    std::array<int32_t, 8> dashValues = {};
    double arrowSize = 0;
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
    DxfWordStream in;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double scaleX = 1.0, scaleY = 1.0, offsetX = 0.0, offsetY = 0.0;
    int32_t colourIndex = -1;
    uint32_t colour24 = 0;
    double z1 = 0, z2 = 0;
    std::vector<DxfPendingRecord> records;
    std::vector<DxfPendingText> texts;
    std::vector<DxfStyleRecord> styleRecords; // the tables' text styles, read at the first look-up
    bool styleRecordsRead = false;
    std::map<std::string, DxfStyleFont> styles; // look-ups already made, by style name

    double X(double x) const { return (x - offsetX) * scaleX - minX; }
    double Y(double y) const { return maxY - ((y - offsetY) * scaleY - minY); }
};

// Reads the layer and colour groups of an entity into the context; -1 at the end of the file.
int ReadDxfEntityColour(DxfReadContext& c);
// Reads one TEXT (mtext false) or MTEXT up to and including the "0" that ends it.
int ReadDxfText(DxfReadContext& c, bool mtext);
