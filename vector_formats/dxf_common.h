// What both DXF dialects share: the walk over the work file, handles, lineweights, dash patterns,
// the largest width, the viewport body, layer names and colours, arcs, and the text strings.
#pragma once

#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "vector_formats/dxf_bezier.h"
#include "vector_formats/export_scale.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DxfOutput;

// Reads the work file forward in large blocks, so a writer pass over a million records costs a
// few hundred reads; read-aheads seek back by index. Records past VectorRecordCount or the end of
// the file are not read.
class RecordCursor {
  public:
    RecordCursor();
    void Seek(int64_t index);
    [[nodiscard]] int64_t Index() const { return next_; }
    [[nodiscard]] int64_t Count() const { return count_; }
    // The record at Index(), then Index() + 1; false at the end.
    bool Next(VectorRecord& record);
    // The record at Index() without moving; false at the end.
    bool Peek(VectorRecord& record);
    // Records were rewritten in the work file: the block read is dropped.
    void Invalidate() { blockCount_ = 0; }

  private:
    bool Load(int64_t index);

    int64_t count_ = 0;
    int64_t next_ = 0;
    int64_t blockFirst_ = 0;
    int64_t blockCount_ = 0;
    std::vector<uint8_t> block_;
};

// A writer's pass shows ten progress steps over the records.
class ProgressSteps {
  public:
    explicit ProgressSteps(int64_t recordCount);
    void Record(int64_t index); // before the record of this index

  private:
    int64_t step_;
    int64_t shown_ = 0;
};

// The Bezier writer's context of an entity pass.
[[nodiscard]] BezierWriteContext DxfBezierContext(DxfOutput* out, const ExportTransform& tf, int dialect,
                                                  bool typeLayers, double largestWidth);
// The next live record of the entity pass, counting progress; a pending Bezier arc is written
// first unless the record is a BEZIER that may go on with it. False at the end.
bool NextDxfEntity(RecordCursor& cursor, ProgressSteps& steps, BezierWriteContext& bezier,
                   VectorRecord& record);
// Takes the second record of the ARC whose first is first; false (nothing taken) when it has none.
bool TakeArcSecond(RecordCursor& cursor, const VectorRecord& first, VectorRecord& second);
// Takes the second record of the two-record entity whose first is first; false when it has none,
// and the record after first is then an entity of its own.
bool TakePairSecond(RecordCursor& cursor, const VectorRecord& first, VectorRecord& second);

[[nodiscard]] bool SamePoints(const VectorRecord& record);
// The first record of an arc inside a polyline (its second record follows).
[[nodiscard]] bool IsArcPiece(const VectorRecord& record);

// An ARC in export units through the start, the middle of the sweep and the end of its records.
struct DxfArc {
    double startX = 0, startY = 0, endX = 0, endY = 0;
    double centreX = 0, centreY = 0, radius = 0;
    double startAngle = 0, endAngle = 0; // degrees
};
// False when the three points give no circle: the arc has nothing to draw.
[[nodiscard]] bool ArcOfRecords(const ExportTransform& tf, const VectorRecord& first,
                                const VectorRecord& second, DxfArc* arc);
// The next handle of DxfWriter.DxfHandleCounter as text.
std::string NextDxfHandle();

// Lineweight (group 370) of width against the drawing's largest width.
[[nodiscard]] int GetDxfLineweight(double largest, double width);

// Fills DashPatternTable from the dash records and writes each record's pattern number back. 0.
int CollectDashPatterns();
// The largest pen width of the live records, 0.0 when none.
[[nodiscard]] double GetLargestLineWidth();

// The body of the active viewport record, the same in both dialects. 0.
int WriteDxfViewport(DxfOutput& out, double maxX, double maxY, double minX, double minY);

// The nearest ACI index of a record's colour, its components read as unsigned 16-bit numbers.
[[nodiscard]] int RecordAci(const VectorRecord& record);
[[nodiscard]] int ColourAci(int red, int green, int blue);
// The true colour of a record: low bytes of R, G, B as R * 65536 + G * 256 + B.
[[nodiscard]] int32_t RecordRgb(const VectorRecord& record);
// The paper colour in the same packing.
[[nodiscard]] int32_t PaperRgb();
// Black becomes the paper colour while colour 0 is mapped to colour 7.
[[nodiscard]] int32_t SubstituteBlack(int32_t rgb);
// The ACI index of a true colour; 7 for kNoTrueColour.
[[nodiscard]] int RgbAci(int32_t rgb);

// A record or text of CAD's colour 7 (index 7 in the paper's contrast colour) is written as ACI 7
// alone: a true colour beside it would fix it to black or white, whatever the reader's paper.
[[nodiscard]] bool IsAciSeven(const VectorRecord& record);
// Stands for "no true colour" where a true colour is passed.
inline constexpr int32_t kNoTrueColour = -1;
// The true colour a record is written with (SubstituteBlack applied), kNoTrueColour for colour 7.
[[nodiscard]] int32_t RecordTrueColour(const VectorRecord& record);

// "Layer%d" of an index, or the loaded drawing's layer name of that colour where it had one.
[[nodiscard]] std::string ColourLayerName(int aci);
// A vector record's layer: typeLayer while vectors go on type layers, else its colour's layer.
[[nodiscard]] std::string VectorLayerName(bool typeLayers, const VectorRecord& record, const char* typeLayer);

// A dash line with a pattern of its own is written on its "UserDef" layer with its "USERDEF" type;
// a pattern number the table does not hold gets the plain type.
[[nodiscard]] bool HasOwnDashPattern(const VectorRecord& record);
// The type layer and the line type of a plain dash line.
[[nodiscard]] const char* DashTypeLayer(const VectorRecord& record);
[[nodiscard]] const char* DashLineType(const VectorRecord& record);

// The pen width a record is written with (0 while widths are not included).
[[nodiscard]] double ExportWidthOf(const VectorRecord& record);

// Finds the font file of a face; the face is upper-cased in place. The index of the font among the
// fonts met so far and the file name, or -1 when no font file serves the face.
int FindFontFile(std::string& face, std::string* fileOut);
// Forgets the fonts met (each writer call starts afresh).
void ResetFontFileCache();

// A text string's style as both the STYLE table and the TEXT entities need it.
struct TextStyleInfo {
    std::string styleName; // upper-cased face, blanks as "_", with the weight and italic suffix
    std::string faceName;  // trimmed face as stored
    std::string fontFile;  // empty when the face has no font file
    int fontIndex = -1;
    int kind = 0; // 1 regular, 2 bold, 3 bold italic, 4 italic, 0 none
    int32_t fontFlags = 34;
};
[[nodiscard]] TextStyleInfo TextStyleFor(const std::string& faceName, int32_t weight, uint8_t italic);

// A string's text as written: control characters as "?", a final "^" followed by a blank.
[[nodiscard]] std::string DxfTextOf(const std::string& text);

// The nearest ACI index of a text string's colour, and the layer of its TEXT.
[[nodiscard]] int TextStringAci(const TextStringRecord& string);
// A text string's true colour as RecordTrueColour gives a record's.
[[nodiscard]] int32_t TextTrueColour(const TextStringRecord& string);
[[nodiscard]] std::string TextLayerName(int aci);
// What tells one text font from another: the face without its padding, the weight, the slant.
[[nodiscard]] std::string TextFontKey(const TextFontRecord& font);
// The loaded drawing's style kept for texts of this font, or nullptr.
[[nodiscard]] const VectorStoreState::KeptTextStyle* KeptTextStyleOf(const TextFontRecord& font);
// Calls write for each text string that has text, in table order. 0, or -1 after the message when
// the text store cannot be read (the texts before it are written).
[[nodiscard]] int ForEachDxfText(const std::function<void(const TextStringRecord&, const std::string& text,
                                                          const TextFontRecord&)>& write);

// R14 entity pieces: the head (name, handle, subclass, layer), the colour pair written while true
// colour is on, and the width with its lineweight.
void WriteR14Head(DxfOutput& out, const char* name, const std::string& layer);
void WriteR14Colour(DxfOutput& out, int aci, int32_t rgb);
void WriteR14Width(DxfOutput& out, double width, double largestWidth);
// The colour pair of a record by the common rule (black substituted).
void WriteR14RecordColour(DxfOutput& out, const VectorRecord& record);
