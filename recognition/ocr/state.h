// The labelled ink objects of the raster with their recognised characters, and the working lists
// that labelling, recognition, context correction and string building share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int32_t kRasterObjectCapacity = 31999; // indexes 0 to 31998
inline constexpr int32_t kRasterObjectLastMax = kRasterObjectCapacity - 1;
inline constexpr int32_t kObjectPointCapacity = 3998;
inline constexpr int kGridWidth = 12;
inline constexpr int kGridHeight = 16;
inline constexpr int kGridCells = kGridWidth * kGridHeight;

struct ObjectBoxRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // inclusive raster pixels
};

struct ObjectSeedRecord {
    int32_t x = 0, y = 0;
    int16_t ColourIndex = 0;
    uint32_t Colour = 0;
};

// Class values of a CharacterRecord.
enum CharacterClass : uint8_t {
    kClassNone = 0,
    kClassUpper = 1,
    kClassLower = 2,
    kClassDigit = 3,
    kClassOther = 4,
    kClassDiscarded = 255,
};

struct CharacterRecord {
    uint8_t Char = 0;
    uint8_t Confidence = 0;
    uint8_t Class = 0;
    uint8_t WordState = 0; // 0 inside a word, 1 a string break follows, 2 a space follows
    int32_t OrderKey = 0;
    double Angle = 0.0; // 0, 900, 1800 or 2700 tenths of a degree
    double Height = 0.0;
    int32_t SpaceWidth = 0;
    int32_t BaseLine = 0;
    int32_t TextArea = 0;
};

struct ObjectPoint {
    int32_t x = 0, y = 0;
};

// The grid of one character, column after column: cell (c, r) is byte c * 16 + r.
using CharacterGrid = std::array<uint8_t, kGridCells>;

// What a net answers for one grid: the character and the winning activation (0 to 1). False when
// no net is in use.
using GridClassifier = std::function<bool(const CharacterGrid& grid, uint8_t* character, double* activation)>;

struct OcrState {
    // The RasterObjectTable; its last index is TextStrings.RasterObjectLast.
    std::vector<ObjectBoxRecord> ObjectBox = std::vector<ObjectBoxRecord>(kRasterObjectCapacity);
    std::vector<ObjectSeedRecord> ObjectSeed = std::vector<ObjectSeedRecord>(kRasterObjectCapacity);
    std::vector<CharacterRecord> Characters = std::vector<CharacterRecord>(kRasterObjectCapacity);
    // Reading order of the run: positions hold object indexes.
    std::vector<int32_t> Order = std::vector<int32_t>(kRasterObjectCapacity);
    int32_t FirstRunObject = 0;
    // Objects of a letter's size the recognition pass left out of the table that stand a letter's
    // height above or below one it stored.
    std::vector<ObjectBoxRecord> NeighbourBoxes;
    // The points of the object labelled last, while CollectObjectPoints is 1.
    std::vector<ObjectPoint> ObjectPointList = std::vector<ObjectPoint>(kObjectPointCapacity);
    int32_t ObjectPointCount = 0;
    int32_t CollectObjectPoints = 0;
    int32_t LabellingActive = 0;
    int32_t OcrSpaceWidth = 0;
    // The second pixel buffer of a run, laid out as the working raster; null outside a run.
    uint8_t* RasterWorkCopy = nullptr;
    // The recognition nets; the nets install it.
    GridClassifier Classify;
    // OCR > Char Size: the next raster click, or the next rectangle in vector edit mode, measures
    // a character.
    int CharSizeRasterMode = 0;
    int CharSizeVectorMode = 0;
    // Scale that brings characters drawn as vectors to the recognisable size.
    double OcrSizeScale = 1.0;
    // OCR > Unify String Heights: the height last entered, never below 6.
    int UnifiedTextHeight = 24;
    // OCR Run > Vector: the first text string and character its last run made, and the vector undo
    // steps its removal of the recognised vectors took, which UnDo OCR > Vector takes back (-1, 0:
    // nothing to take back).
    int32_t VectorOcrFirstString = -1;
    int32_t VectorOcrFirstCharacter = -1;
    int32_t VectorOcrUndoSteps = 0;
    // Ctrl+Shift+O: while 1 every object labelling stores also gets a POINT record in the drawing.
    int32_t MarkLabelledObjects = 0;
};
extern OcrState Ocr;

// Puts every record of this folder back to its start values.
void ResetOcrState();
