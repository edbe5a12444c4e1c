// The HPGL reader's inside: the character scanner with its one pushed-back character, the plotter
// model of one pass, the mnemonic table and the command handlers, shared by hpgl_reader.cpp (the
// passes, the page and the coordinate pipeline) and hpgl_plotter.cpp (the handlers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Diagnostic codes of the reader, kept in the pass's error field.
enum HpglErrorCode : int {
    kHpglNoError = 0,
    kHpglOutOfMemory = 1,
    kHpglUnexpectedEnd = 5,
    kHpglSyntax = 7,
    kHpglUnrecognisedChar = 8,
    kHpglRealForInteger = 9,
    kHpglNumberTooLong = 10,
    kHpglNoNumberAfterSign = 11,
    kHpglNoNumber = 12,
    kHpglNoCoordinate = 13,
    kHpglNoSeparator = 14,
    kHpglLineType = 15,
    kHpglBadRotation = 16,
    kHpglBadScaling = 17,
    kHpglBadPen = 18,
    kHpglUnsupported = 19,
    kHpglNoDigitAfterPoint = 20,
    kHpglSymbolMode = 22,
    kHpglNoRadius = 23,
    kHpglNoChordAngle = 24,
    kHpglMissingParameter = 25,
    kHpglBadPeValue = 26,
    kHpglNegativePlotSize = 27,
    kHpglPlotSizeTooLate = 28,
};

// One pass's input: the file read through a block buffer, character by character, with a single
// character that can be pushed back.
class HpglReader {
  public:
    bool Open(const std::string& path);
    void Close();
    ~HpglReader() { Close(); }

    // The next character 0..255, or -1 at the end (code 5). CR and LF are dropped while
    // skipLineEnds is set.
    int Get();
    // Pushes c back; only one character can be pending.
    void Unget(int c);

    bool skipLineEnds = true;
    int error = 0;
    int64_t line = 0, column = 0;
    int current = '\n', previous = 0;
    int64_t previousLineLength = 0;

  private:
    int RawByte();

    std::FILE* file_ = nullptr;
    std::vector<unsigned char> block_;
    size_t at_ = 0, size_ = 0;
    int pending_ = -2; // -2: nothing pushed back
};

// What a pass produces: nothing while measuring, the LINE, CIRCLE and ARC records and the labels
// while writing the output.
struct HpglPendingRecord {
    int16_t type = 0;
    int16_t part = 1;
    int16_t colour = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct HpglPendingText {
    std::string text;
    double height = 0;
    double x = 0, y = 0;
    double angle = 0; // tenths of degrees
    int16_t colour = 0;
};

// The mapping of plotter units into the 0..65535 frame of the output pass.
struct HpglOutputFrame {
    bool output = false;
    int64_t width = 0, height = 0;
    int64_t offsetX = 0, offsetY = 0;
    double scaleX = 1.0, scaleY = 1.0;
};

struct HpglPointD {
    double x = 0, y = 0;
};

// The plotter model of one pass.
struct HpglPlotterState {
    char mnemonic[3] = {0, 0, 0};
    uint8_t pen = 1;
    bool penDown = false;
    bool absolute = true;
    bool scalingOn = false;
    int scalingType = 0;
    int labelTerminator = 3;
    int symbol = 0;
    int rotation = 0;
    int lineType = 127;
    double x = 0, y = 0;
    int64_t largestX = -2147483647, largestY = -2147483647;
    int64_t smallestX = 2147483647, smallestY = 2147483647;
    int64_t p1x = 0, p1y = 0, p2x = 2147483, p2y = 2147483;
    double windowXMin = 0, windowYMin = 0, windowXMax = 0, windowYMax = 0;
    double factorX = 0, factorY = 0;
    bool hasLastDrawn = false;
    double lastDrawnX = 0, lastDrawnY = 0;
    int64_t lineCount = 0, ignoredCount = 0, unsupportedCount = 0;
    int64_t hits = 0;
    HpglOutputFrame frame;
    double charWidth = 0.175, charHeight = 0.25;
    int direction = 0;
};

void ResetHpglDefaults(HpglPlotterState& s);
void ResetHpglPlotter(HpglPlotterState& s);
void ResetHpglState(HpglPlotterState& s);

// Pass modes: measuring, output, and the capture modes of circles and arcs.
enum HpglPassModeCode : int {
    kHpglMeasure = 0,
    kHpglOutput = 1,
    kHpglCaptureCircle = 3,
    kHpglCaptureArcStart = 5,
    kHpglCaptureArcEnd = 6,
};

// Everything one pass works with.
struct HpglPass {
    HpglReader in;
    HpglPlotterState state;
    int mode = kHpglMeasure;
    // Page and scale of the output pass.
    double scale = 1.0;
    int mirrorVertical = 1, mirrorHorizontal = 0;
    double pageWidth = 0, pageHeight = 0;
    // Captures of the circle and arc handlers, in frame units.
    double curveBox[4] = {0, 0, 0, 0}; // smallest x, smallest y, largest x, largest y
    HpglPointD arcStart, arcCentre, arcEnd;
    // Output of the output pass.
    std::vector<HpglPendingRecord> records;
    std::vector<HpglPendingText> texts;
    size_t recordLimit = 0;
    bool tooManyRecords = false;
    bool stop = false; // PG: the rest of the file is not read
};

// The pen's colour index.
[[nodiscard]] int16_t HpglPenColour(int pen);

// Scanner and grammar.
void SkipHpglSpaces(HpglReader& in);
[[nodiscard]] int SkipHpglSeparator(HpglReader& in);
[[nodiscard]] int EndHpglParameters(HpglReader& in);
void SkipHpglParameters(HpglReader& in);
[[nodiscard]] int HpglNumberFollows(HpglReader& in);
// 1 with the number's text, 0 with a code recorded.
[[nodiscard]] int ReadHpglNumberText(HpglReader& in, std::string& text, bool realsAllowed);
[[nodiscard]] int ReadHpglCoordinatePair(HpglPass& p, double* x, double* y);
// A number's text as a value: integers are bounded to 32 bits, reals to what the pipeline can hold.
[[nodiscard]] double HpglIntegerValue(const std::string& text);
[[nodiscard]] double HpglRealValue(const std::string& text);
// Records code in the reader (the console diagnostics stay off).
void RecordHpglError(HpglPass& p, int code);

// Line pipeline.
void DrawHpglLine(HpglPass& p, double x, double y);
void UpdateHpglExtents(HpglPlotterState& s, double x, double y);
// A plotter point in frame units; false when it cannot be one.
bool TransformHpglPoint(const HpglPass& p, double x, double y, double* outX, double* outY);
// Appends a record of the output pass; false once the pass holds more than it may.
bool AddHpglRecord(HpglPass& p, int16_t type, double x1, double y1, double x2, double y2, int16_t part);

// The handlers: 0 to go on.
using HpglHandler = int (*)(HpglPass&);
struct HpglMnemonicEntry {
    char name[4] = {0, 0, 0, 0};
    HpglHandler handler = nullptr;
    int64_t count = 0;
};
// The 29 handled mnemonics in their order.
void BuildHpglMnemonicTable(std::vector<HpglMnemonicEntry>& table);
int HandleHpglUnsupported(HpglPass& p);
