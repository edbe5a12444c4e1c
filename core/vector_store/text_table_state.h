// The drawing's text strings as the vector store sees them: the 88-byte TextStringRecord with its
// encoding, the fixed TextStringTable, the ink boxes and the TextStore file. Recognition builds
// and measures the strings (recognition/text_strings); the store passes, extents and undo read and
// change them here, one floor lower, which is why the record lives in core.
#pragma once

#include "core/vector_store/state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TextStringRecord {
    int16_t Mark = 1; // 1 plain, 255 selected, or a pass's temporary mark
    int32_t StoreOffset = 0;
    int32_t Length = 0; // negative: deleted; 0 or less is skipped by every reader
    double Angle = 0.0; // tenths of degrees, counter-clockwise as displayed
    double Height = 0.0;
    double BoxLeft = 0.0, BoxTop = 0.0, BoxRight = 0.0, BoxBottom = 0.0; // BoxLeft is the origin x
    double OriginY = 0.0;
    double OriginZ = 0.0;
    int16_t Red = 0, Green = 0, Blue = 0;
    int16_t ColourIndex = 0;

    friend bool operator==(const TextStringRecord&, const TextStringRecord&) = default;
};


struct TextInkBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr int32_t kTextStringCapacity = 31998; // indexes 0 to 31997
inline constexpr int32_t kTextStringLastMax = kTextStringCapacity - 1;

// The font record written after a string's characters in the store.
struct TextFontRecord {
    std::string FaceName = "Arial"; // blank-padded to 31 bytes when written
    int32_t Weight = 400;
    uint8_t Italic = 0;
    uint8_t Underline = 0;
    uint8_t StrikeOut = 0;
    uint8_t CharSet = 1;
};
inline constexpr size_t kTextFaceNameBytes = 31;
inline constexpr size_t kTextFontRecordSize = 39;

struct TextStringsState {
    std::vector<TextStringRecord> TextStringTable = std::vector<TextStringRecord>(kTextStringCapacity);
    std::vector<TextInkBox> TextInkBoxTable = std::vector<TextInkBox>(kTextStringCapacity);
    int32_t TextStringLast = -1;
    FilePointer TextStoreFile; // on ApplicationDefaults.OcrTextFilePath, the TextStorePath
    TextFontRecord RecognisedTextFont = {std::string("Arial") + std::string(26, ' ')};
    // Last index of the RasterObjectTable and the range of the last recognition run; kept here so
    // that emptying the work file can clear them without reaching up into recognition.
    int32_t RasterObjectLast = -1;
    int32_t RecognitionFirst = -1;
    int32_t RecognitionLast = -1;
};
extern TextStringsState TextStrings;

// Empties the table and the recognition markers (the store file is kept).
void ClearTextStringTable();

// The one full name of the TextStore file: ApplicationDefaults.OcrTextFilePath, which reading
// "Defaults.ini" sets to the WorkDirectory followed by "OCRTEMP.TXT" (a bare "ocrtemp.txt" before).
[[nodiscard]] const std::string& TextStorePath();
// Ends the TextStore with the drawing or the run: its stream is closed and the file deleted, or
// cut to length 0 when it cannot be deleted. The table is not touched.
void RemoveTextStore();

// The rotated box a string covers on the drawing, measured with its font. Recognition installs the
// measurer (it needs the fonts); without one a string covers its stored extents box.
using TextStringMeasurer = std::function<void(double box[4], platform::gdi::DcHandle dc, int index)>;
void SetTextStringMeasurer(TextStringMeasurer measurer);
void MeasureTextStringCovered(double box[4], platform::gdi::DcHandle dc, int index);

// 1 when (x, y) lies in string index's box turned by its angle and widened by tolerance, corners
// then holding the turned box's five points (ten doubles, from the insertion point back to it);
// else 0. The text drawing installs the test; -1 with none installed, and the caller tests the
// covered box instead.
using TextBoxPicker = std::function<int(double tolerance, int index, double x, double y, double corners[10])>;
void SetTextBoxPicker(TextBoxPicker picker);
int PickTextBoxIfInstalled(double tolerance, int index, double x, double y, double corners[10]);

// Removes the recognised characters inside a copied string's box (recognition installs it).
using CharsInAreaDeleter = std::function<void(double x1, double y1, double x2, double y2, int flag)>;
void SetCharsInAreaDeleter(CharsInAreaDeleter deleter);
void DeleteCharsInAreaIfInstalled(double x1, double y1, double x2, double y2, int flag);
