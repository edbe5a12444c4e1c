// The HPGL reader: the scanner and its grammar, the coordinate pipeline from plotter units to
// raster pixels, the parse loop over the mnemonic table, the two passes, the page and the commit of
// what the output pass collected.
#include "vector_formats/hpgl_reader.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_formats/hpgl_plotter.h"
#include "vector_formats/state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// HpglPage carries results between the two passes: the measuring pass stores HpglExtents as
// largest x, largest y, smallest x, smallest y, and the output pass derives the page, the clamps
// and the frame from them.
HpglImportSettingsState HpglImport;
HpglPageState HpglPage;

void ResetHpglState() {
    HpglImport = {};
    HpglPage = {};
}

namespace {

constexpr const char* kCaption = "Vector File Error";
constexpr size_t kDefaultRecordLimit = 10'000'000;
size_t activeRecordLimit = kDefaultRecordLimit;

// Every plotter coordinate that becomes an integer is held inside this range first, so sums of
// an offset and a coordinate never overflow whatever numbers the file holds.
constexpr double kCoordinateLimit = 1152921504606846976.0; // 2^60

// NaN becomes 0 and everything else is clamped before the cast, because casting a double outside
// the int64_t range is undefined behaviour.
int64_t ToInteger(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(RoundHalfAway(v), -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int64_t>(v);
}

bool IsLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
int Upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

} // namespace

void SetHpglRecordLimit(size_t limit) {
    // A limit of 0 restores the default; it does not mean "no records".
    activeRecordLimit = limit == 0 ? kDefaultRecordLimit : limit;
}

// ---- the scanner ----

bool HpglReader::Open(const std::string& path) {
    Close();
    struct stat st {};
    // Directories, devices and missing paths are refused here, before fopen.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    block_.resize(65536);
    at_ = size_ = 0;
    pending_ = -2;
    line = column = previousLineLength = 0;
    current = '\n', previous = 0;
    error = 0;
    skipLineEnds = true;
    return true;
}

void HpglReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

// Serves the pushed-back character first, then the block, refilling it when at_ reaches size_.
// After the end both stay 0, so a further call tries to read again and gets -1 again.
int HpglReader::RawByte() {
    if (pending_ != -2) {
        const int c = pending_;
        pending_ = -2;
        return c;
    }
    if (at_ == size_) {
        if (file_ == nullptr) return -1;
        size_ = std::fread(block_.data(), 1, block_.size(), file_);
        at_ = 0;
        if (size_ == 0) return -1;
    }
    return block_[at_++];
}

int HpglReader::Get() {
    int c = RawByte();
    // A pushed-back character passes through this filter too, so a line end pushed back while
    // skipLineEnds was clear is dropped if the flag is set before the next Get.
    while (c >= 0 && skipLineEnds && (c == '\n' || c == '\r'))
        c = RawByte();
    if (c < 0) {
        error = kHpglUnexpectedEnd;
        return -1;
    }
    previous = current;
    current = c;
    if (previous == '\n') {
        previousLineLength = column;
        column = 0;
        ++line;
    }
    ++column;
    return c;
}

// Takes back the position change of the last Get. If a line ended at column 5 and the next
// character was read, Unget returns to that line and column 5. A negative c is ignored, so callers
// may hand back the end-of-file result unchecked. A second Unget before a Get would overwrite the
// pending character.
void HpglReader::Unget(int c) {
    if (c < 0) return;
    pending_ = c;
    --column;
    current = previous;
    previous = 0;
    if (current == '\n') {
        --line;
        column = previousLineLength;
        previousLineLength = 0;
    }
}

void RecordHpglError(HpglPass& p, int code) {
    // The latest code replaces an earlier one, so a caller's more general code hides the scanner's
    // detailed one.
    p.in.error = code;
}

void SkipHpglSpaces(HpglReader& in) {
    int c;
    while ((c = in.Get()) == ' ') {
    }
    in.Unget(c);
}

// Consumes spaces and at most one comma. A sign counts as a separator by itself and stays unread:
// "10-5" gives 10 and -5. In "10,,5" the second comma is pushed back and the result is still 1. At
// the end of the file the result is 0, even after skipped spaces.
int SkipHpglSeparator(HpglReader& in) {
    bool skipped = false, comma = false;
    for (;;) {
        const int c = in.Get();
        if (c < 0) return 0;
        if (c == ' ') {
            skipped = true;
            continue;
        }
        if (c == ',' && !comma) {
            comma = skipped = true;
            continue;
        }
        in.Unget(c);
        return c == '+' || c == '-' || skipped ? 1 : 0;
    }
}

// Gives 1 at the end of the file or before a letter, which stays unread for the mnemonic search. A
// ';' or line end is consumed and gives 0; any other character is pushed back and also gives 0. A
// result of 0 therefore does not promise that a number follows.
int EndHpglParameters(HpglReader& in) {
    const int c = in.Get();
    if (c < 0) return 1;
    if (c == ';' || c == '\n' || c == '\r') return 0;
    in.Unget(c);
    return IsLetter(c) ? 1 : 0;
}

// Unlike EndHpglParameters, this leaves the terminator unread, so the caller can still see what
// ended the list.
void SkipHpglParameters(HpglReader& in) {
    for (;;) {
        const int c = in.Get();
        if (c < 0) return;
        if (IsLetter(c) || c == ';' || c == '\r' || c == '\n') {
            in.Unget(c);
            return;
        }
    }
}

int HpglNumberFollows(HpglReader& in) {
    const int c = in.Get();
    if (c < 0) return 0;
    in.Unget(c);
    return IsDigit(c) || c == '+' || c == '-' || c == '.' ? 1 : 0;
}

// Collects an optional leading sign, digits and, with realsAllowed, one point; exponents are not
// recognised. The first character that does not fit is pushed back for the next reader. A number
// cut off by the end of the file is still accepted, though the reader's error then holds the
// unexpected-end code.
int ReadHpglNumberText(HpglReader& in, std::string& text, bool realsAllowed) {
    text.clear();
    int64_t read = 0, digits = 0;
    bool sign = false, point = false;
    for (;;) {
        const int c = in.Get();
        if (c < 0) break;
        bool fits = false;
        if ((c == '+' || c == '-') && read == 0) {
            fits = sign = true;
        } else if (IsDigit(c)) {
            fits = true;
            ++digits;
        } else if (c == '.' && !realsAllowed) {
            // With integers only, "12.5" is rejected as a whole and not read as 12; the point
            // stays unread.
            in.Unget(c);
            in.error = kHpglRealForInteger;
            return 0;
        } else if (c == '.' && !point) {
            fits = point = true;
        }
        if (!fits) {
            in.Unget(c);
            break;
        }
        ++read;
        // The stored text is capped so that an endless run of digits cannot grow it. Accepted
        // numbers have fewer than 30 characters, so they are never cut by this cap.
        if (text.size() < 32) text += static_cast<char>(c);
    }
    if (digits > 0) {
        if ((digits <= 10 || realsAllowed) && read < 30) return 1;
        in.error = kHpglNumberTooLong;
        return 0;
    }
    // The code depends on how far the number got: "." reports a missing digit after the point, "+"
    // or "-" a missing number after the sign, and anything else no number at all.
    in.error = point ? kHpglNoDigitAfterPoint : sign ? kHpglNoNumberAfterSign : kHpglNoNumber;
    return 0;
}

double HpglIntegerValue(const std::string& text) {
    // At most ten digits: the value fits 64 bits, and is held to the 32 bits of a plotter integer.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // A ten-digit number can still exceed 32 bits: 9999999999 becomes 2147483647.
    return static_cast<double>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
}

double HpglRealValue(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

namespace {

// Absolute coordinates are measured from the window's minimum and placed at P1; relative ones are
// distances, so just the factor applies. With a minimum of 0, a factor of 10 and p1x of 100, the
// value 5 becomes 150 when absolute and 50 when relative.
double UserToPlotter(const HpglPlotterState& s, double v, bool xAxis) {
    if (xAxis)
        return s.absolute ? (v - s.windowXMin) * s.factorX + static_cast<double>(s.p1x) : v * s.factorX;
    return s.absolute ? (v - s.windowYMin) * s.factorY + static_cast<double>(s.p1y) : v * s.factorY;
}

bool ReadCoordinate(HpglPass& p, bool xAxis, double* out) {
    HpglPlotterState& s = p.state;
    std::string text;
    // Decimal points are accepted while scaling is on; without scaling, coordinates are plain
    // plotter integers.
    if (ReadHpglNumberText(p.in, text, s.scalingOn) == 0) {
        RecordHpglError(p, kHpglNoCoordinate);
        return false;
    }
    *out = s.scalingOn ? UserToPlotter(s, HpglRealValue(text), xAxis) : HpglIntegerValue(text);
    return true;
}

} // namespace

// Returns 1 with both values set, and 0 both when the list has ended and when it is malformed. On
// 0, x may already have been overwritten. The separator after the pair is consumed too, so
// repeated calls walk through "10,20,30,40" pair by pair.
int ReadHpglCoordinatePair(HpglPass& p, double* x, double* y) {
    if (EndHpglParameters(p.in) == 1) return 0;
    if (!ReadCoordinate(p, true, x)) return 0;
    if (SkipHpglSeparator(p.in) == 0) {
        RecordHpglError(p, kHpglNoSeparator);
        return 0;
    }
    if (!ReadCoordinate(p, false, y)) return 0;
    (void)SkipHpglSeparator(p.in);
    return 1;
}

// ---- the coordinate pipeline ----

int16_t HpglPenColour(int pen) {
    // Pens 0 to 7 go through the table, for example pen 2 to colour 1 and pen 4 to colour 2;
    // higher pen numbers are used as colour indexes unchanged.
    static constexpr int16_t kPenColours[8] = {0, 0, 1, 3, 2, 5, 6, 4};
    return pen >= 0 && pen < 8 ? kPenColours[pen] : static_cast<int16_t>(pen);
}

// Compares the unrounded value but stores the rounded one. The extents start inverted, largest
// very low and smallest very high, so an ordinary first point sets all four. NaN fails each
// comparison and changes nothing.
void UpdateHpglExtents(HpglPlotterState& s, double x, double y) {
    const int64_t ix = ToInteger(x), iy = ToInteger(y);
    if (x > static_cast<double>(s.largestX)) s.largestX = ix;
    if (y > static_cast<double>(s.largestY)) s.largestY = iy;
    if (x < static_cast<double>(s.smallestX)) s.smallestX = ix;
    if (y < static_cast<double>(s.smallestY)) s.smallestY = iy;
}

bool TransformHpglPoint(const HpglPass& p, double x, double y, double* outX, double* outY) {
    const HpglOutputFrame& f = p.state.frame;
    // Rounding comes first, then the offset that moves the smallest coordinate to 0, then the
    // scale with truncation. With an offset of 100 and a scale of 0.5, x = 51 becomes 151, then
    // 75.5, then 75.
    double ix = static_cast<double>(ToInteger(x) + f.offsetX);
    double iy = static_cast<double>(ToInteger(y) + f.offsetY);
    // The scaled value is kept whole: a point outside the frame is left out by the emitter rather
    // than wrapped onto another place of the drawing.
    if (f.scaleX != 1.0) ix = std::trunc(ix * f.scaleX);
    if (f.scaleY != 1.0) iy = std::trunc(iy * f.scaleY);
    *outX = ix, *outY = iy;
    return true;
}

bool AddHpglRecord(HpglPass& p, int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
    if (p.records.size() >= p.recordLimit) {
        // Besides refusing the record, the flag makes ParseHpglCommands stop before the next
        // mnemonic and lets the caller discard the whole read.
        p.tooManyRecords = true;
        return false;
    }
    HpglPendingRecord r;
    // The colour is fixed now, because the pen may have changed by the time the records are
    // committed.
    r.type = type, r.part = part, r.colour = HpglPenColour(p.state.pen);
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    p.records.push_back(r);
    return true;
}

namespace {

bool InFrame(double v) {
    return v >= 0 && v <= 65535;
}

// Sends a line in frame units where the pass mode says: into the records, or into the capture
// fields of the circle and arc handlers. A line with either end outside the frame is dropped
// whole, not clipped.
void EmitHpglLine(HpglPass& p, double ax, double ay, double bx, double by) {
    if (!InFrame(ax) || !InFrame(ay) || !InFrame(bx) || !InFrame(by)) return;
    switch (p.mode) {
    case kHpglOutput: {
        double c[4] = {RoundHalfAway(ax * p.scale), RoundHalfAway(ay * p.scale), RoundHalfAway(bx * p.scale),
                       RoundHalfAway(by * p.scale)};
        if (p.mirrorHorizontal) c[0] = p.pageWidth - c[0], c[2] = p.pageWidth - c[2];
        // Mirroring works on scaled page coordinates, so it has to follow the multiplication by
        // p.scale. On a page 1000 high, y = 200 becomes 800.
        if (p.mirrorVertical) c[1] = p.pageHeight - c[1], c[3] = p.pageHeight - c[3];
        // A stroke that stays on one pixel (the pen put down where it stands, as our own writer does
        // before each line) is no entity of the drawing.
        if (c[0] == c[2] && c[1] == c[3]) break;
        (void)AddHpglRecord(p, kVectorLine, c[0], c[1], c[2], c[3], 1);
        break;
    }
    case kHpglCaptureCircle:
        // Just the start point of each stroke widens the box. A fresh pass has curveBox at all
        // zeros, and frame coordinates are not negative, so the two minima must be seeded with
        // large values before a capture or they stay 0.
        p.curveBox[0] = std::min(p.curveBox[0], ax);
        p.curveBox[1] = std::min(p.curveBox[1], ay);
        p.curveBox[2] = std::max(p.curveBox[2], ax);
        p.curveBox[3] = std::max(p.curveBox[3], ay);
        break;
    case kHpglCaptureArcStart:
        // In this mode the stroke is read as running from the arc's start to its centre; in the
        // next mode its far end is the arc's end. Nothing is added to the records.
        p.arcStart = {ax, ay};
        p.arcCentre = {bx, by};
        break;
    case kHpglCaptureArcEnd:
        p.arcEnd = {bx, by};
        break;
    default:
        break;
    }
}

} // namespace

// Used by both passes: frame.output decides whether anything is emitted. The pen position is left
// alone, so the caller must move s.x and s.y afterwards. Extents grow by the start point, while
// the end is kept in lastDrawn for the measuring pass to add at its close.
void DrawHpglLine(HpglPass& p, double x, double y) {
    HpglPlotterState& s = p.state;
    if (s.frame.output) {
        double ax, ay, bx, by;
        if (TransformHpglPoint(p, s.x, s.y, &ax, &ay) && TransformHpglPoint(p, x, y, &bx, &by))
            EmitHpglLine(p, ax, ay, bx, by);
    }
    ++s.lineCount;
    UpdateHpglExtents(s, s.x, s.y);
    s.hasLastDrawn = true;
    s.lastDrawnX = x, s.lastDrawnY = y;
}

// ---- the parse loop and the passes ----

namespace {

// 0 with a mnemonic, -1 at the end of the file.
int ReadHpglMnemonic(HpglReader& in, char out[3]) {
    for (;;) {
        const int first = in.Get();
        if (first < 0) return -1;
        // Passes over whatever a handler left behind, such as ';', digits and commas. A leftover
        // letter, however, is taken as the start of a mnemonic. In "P1PU" the lone P and the 1 are
        // dropped and PU is found.
        if (!IsLetter(first)) continue;
        const int second = in.Get();
        if (second < 0) return -1;
        if (IsLetter(second)) {
            out[0] = static_cast<char>(Upper(first));
            out[1] = static_cast<char>(Upper(second));
            out[2] = 0;
            return 0;
        }
        // A lone letter: it and the character after it are dropped, and the search goes on.
        in.error = kHpglNoError;
    }
}

HpglMnemonicEntry* FindHpglMnemonic(std::vector<HpglMnemonicEntry>& table, const char name[3]) {
    for (HpglMnemonicEntry& e : table)
        if (e.name[0] == name[0] && e.name[1] == name[1]) return &e;
    return nullptr;
}

// Ends when the file does, after PG, or once the output holds more records than a read may add.
void ParseHpglCommands(HpglPass& p, std::vector<HpglMnemonicEntry>& table) {
    char name[3];
    while (!p.tooManyRecords && !p.stop && ReadHpglMnemonic(p.in, name) == 0) {
        HpglMnemonicEntry* e = FindHpglMnemonic(table, name);
        if (e == nullptr) {
            // An unknown mnemonic gets its own entry, so later occurrences are counted on it
            // instead of adding another.
            HpglMnemonicEntry added;
            std::memcpy(added.name, name, 3);
            added.handler = HandleHpglUnsupported;
            table.push_back(added);
            // The pointer is taken after push_back, since growing the vector may move its entries.
            e = &table.back();
        }
        ++e->count;
        // The mnemonic and its running count go into the state before the call, because a handler
        // receives nothing but the pass and one handler can serve many mnemonics.
        std::memcpy(p.state.mnemonic, name, 3);
        p.state.hits = e->count;
        SkipHpglSpaces(p.in);
        // A non-zero result ends the parsing quietly; the pass still counts as successful and
        // keeps what it has gathered.
        if (e->handler(p) != 0) return;
    }
}

void SetupFailureDiagnostic(char axis, int64_t frame) {
    std::fflush(stdout);
    std::fprintf(stderr, "SVF %c-extents of %lld is invalid.  Must be from 0 to 65535.\n", axis,
                 static_cast<long long>(frame));
}

// Maps the drawing into the 0..65535 frame; false when it cannot be.
bool SetupHpglOutputFrame(HpglPlotterState& s) {
    const HpglPageState& g = HpglPage;
    const int64_t smallestX = g.HpglExtents[2], smallestY = g.HpglExtents[3];
    const int64_t largestX = g.HpglExtents[0], largestY = g.HpglExtents[1];
    int64_t a = g.HpglClampWidth, b = g.HpglClampHeight;
    HpglOutputFrame& f = s.frame;
    f.offsetX = -smallestX, f.offsetY = -smallestY;
    const int64_t X = largestX + f.offsetX, Y = largestY + f.offsetY;
    // Without clamps, a drawing larger than the frame is fitted by its longer side. For X = 100000
    // and Y = 50000, a becomes 65535, both scales 0.65535, and the height 32767.
    if (a == 0 && b == 0 && (X > 65535 || Y > 65535)) {
        if (X < Y)
            b = 65535;
        else
            a = 65535;
    }
    f.scaleX = f.scaleY = 1.0;
    // A single clamp sets the factor for both axes and keeps the proportions; two clamps scale
    // each axis by itself.
    if (a != 0) {
        f.width = a;
        f.scaleX = X > 0 ? static_cast<double>(a) / static_cast<double>(X) : 1.0;
        if (b == 0) {
            f.scaleY = f.scaleX;
            f.height = static_cast<int64_t>(static_cast<double>(Y) * f.scaleX);
        }
    }
    if (b != 0) {
        f.height = b;
        f.scaleY = Y > 0 ? static_cast<double>(b) / static_cast<double>(Y) : 1.0;
        if (a == 0) {
            f.scaleX = f.scaleY;
            f.width = static_cast<int64_t>(static_cast<double>(X) * f.scaleY);
        }
    }
    if (a == 0 && b == 0) f.width = X, f.height = Y;
    if (f.width < 0 || f.width > 65535) {
        SetupFailureDiagnostic('X', f.width);
        return false;
    }
    if (f.height < 0 || f.height > 65535) {
        SetupFailureDiagnostic('Y', f.height);
        return false;
    }
    return true;
}

int32_t ToInt32(int64_t v) {
    // The symmetric range keeps the starting values of the extents intact, which NothingDrawn
    // compares against, and lets any result be negated without overflow.
    return static_cast<int32_t>(std::clamp<int64_t>(v, -2147483647, 2147483647));
}

// Sizes the page of a drawing read without a raster; may lower p.scale for this read.
void SizeHpglPage(HpglPass& p, double keptScale) {
    using platform::gdi::BitmapInfoHeader;
    HpglPageState& g = HpglPage;
    BitmapInfoHeader& h = WorkingRaster.BitMapInfo.bmiHeader;
    if (h.biWidth == 0 && h.biHeight == 0 && h.biBitCount == 0) {
        h = {};
        h.biBitCount = 1;
        h.biClrUsed = h.biClrImportant = 2;
    }
    // The page offset is how far the drawing reaches below zero. Extents from -100 to 500 give an
    // offset of 100 and a width of 600.
    g.HpglPageOffsetX = g.HpglExtents[2] < 0 ? ToInt32(-int64_t(g.HpglExtents[2])) : 0;
    g.HpglPageOffsetY = g.HpglExtents[3] < 0 ? ToInt32(-int64_t(g.HpglExtents[3])) : 0;
    const double w = std::fabs(double(g.HpglExtents[0])) + g.HpglPageOffsetX;
    const double hgt = std::fabs(double(g.HpglExtents[1])) + g.HpglPageOffsetY;
    const double m = std::max(w, hgt);
    const double limit = ApplicationDefaults.DrawingExtentLimit;
    for (const double step : {600.0, 300.0, 200.0, 100.0}) {
        // The size is tested before each step, so the first resolution that fits is kept. With a
        // limit of 10000 and 20000 units at scale 1, 600 DPI gives about 11811 and 300 DPI about
        // 5906, where the loop stops. Nothing is tested after 100 DPI; the clamp in side handles a
        // page that is still too large.
        if (!(m * p.scale > limit)) break;
        p.scale = step / 1016.0;
    }
    if (p.scale != keptScale) {
        // Whole dots, without the rounding error of step / 1016 * 1016.
        const int dpi = static_cast<int>(p.scale * 1016.0 + 1e-9);
        (void)ShowMessage(
            FormatMessage("This HPGL image has extents of  X = %d and Y = %d.\nThe current extent "
                          "limit for your O.S. is %d.\nThe loaded image has therefore been "
                          "rescaled from 1016 to %d DPI.",
                          static_cast<int>(std::min(w, 2147483647.0)),
                          static_cast<int>(std::min(hgt, 2147483647.0)),
                          ApplicationDefaults.DrawingExtentLimit, dpi),
            // The drawing loads whole at the lower resolution: a notice, not a failure.
            "HPGL Image Extents", platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] = dpi;
        h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<int32_t>(static_cast<float>(dpi) * 39.37f);
    }
    auto side = [&](double extent, int32_t* clamp, int32_t* headerSide, int32_t* pageSide) {
        double pw = std::trunc(extent * p.scale);
        if (pw > limit) {
            pw = limit;
            *clamp = ApplicationDefaults.DrawingExtentLimit;
        } else {
            *clamp = 0;
        }
        const auto pixels = static_cast<int32_t>(pw);
        // With a vector drawing already open the page may grow but not shrink, so the earlier
        // drawing keeps its room.
        if (Shell.VectorOpen == 0 || *headerSide < pixels) *headerSide = pixels;
        *pageSide = *headerSide;
    };
    side(w, &g.HpglClampWidth, &h.biWidth, &g.HpglPageWidth);
    side(hgt, &g.HpglClampHeight, &h.biHeight, &g.HpglPageHeight);
    // One bit per pixel, rounded up to whole bytes: a width of 1001 needs 126.
    WorkingRaster.RasterRowBytes = (h.biWidth + 7) / 8;
}

bool NothingDrawn(const HpglPageState& g) {
    return g.HpglExtents[0] == -2147483647 && g.HpglExtents[1] == -2147483647 &&
           g.HpglExtents[2] == 2147483647 && g.HpglExtents[3] == 2147483647;
}

// One pass over the file; 0, or 1 when the file cannot be read, nothing was drawn or the drawing
// does not fit the frame.
int HpglMeasureOrOutput(HpglPass& p, const std::string& name) {
    if (!p.in.Open(name)) return 1;
    const double keptScale = HpglImport.HpglScale;
    p.scale = keptScale;
    p.mirrorVertical = HpglImport.HpglMirrorVertical;
    p.mirrorHorizontal = HpglImport.HpglMirrorHorizontal;
    // A drawing read over an open raster leaves the raster's resolution alone.
    if (Shell.RasterOpen == 0)
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = WorkingRaster.RasterDpi[2] =
            static_cast<int32_t>(keptScale * 1016.0);
    HpglPageState& g = HpglPage;
    if (p.mode == kHpglOutput) {
        // The output pass relies on the extents of a measuring pass that ran before it; untouched
        // starting values mean there is nothing to place.
        if (NothingDrawn(g)) return 1;
        if (Shell.RasterOpen == 0) {
            SizeHpglPage(p, keptScale);
        } else {
            g.HpglClampWidth = g.HpglClampHeight = 0;
            // The page is the drawing's largest point plus one, in the pixels the points land on.
            g.HpglPageWidth =
                ToInt32(static_cast<int64_t>(RoundHalfAway((double(g.HpglExtents[0]) + 1) * p.scale)));
            g.HpglPageHeight =
                ToInt32(static_cast<int64_t>(RoundHalfAway((double(g.HpglExtents[1]) + 1) * p.scale)));
        }
        p.pageWidth = g.HpglPageWidth, p.pageHeight = g.HpglPageHeight;
    }
    ResetHpglState(p.state);
    if (p.mode == kHpglOutput) {
        // The clamps read here were set above, by SizeHpglPage or to 0, so the page must be sized
        // first. The frame is filled after the state's reset and before the first command is
        // parsed.
        if (!SetupHpglOutputFrame(p.state)) return 1;
        p.state.frame.output = true;
    }
    std::vector<HpglMnemonicEntry> table;
    BuildHpglMnemonicTable(table);
    ParseHpglCommands(p, table);
    if (p.mode == kHpglMeasure) {
        HpglPlotterState& s = p.state;
        // The end of the last stroke is part of the drawing even when no pen-up follows it.
        if (s.hasLastDrawn) UpdateHpglExtents(s, s.lastDrawnX, s.lastDrawnY);
        g.HpglExtents[0] = ToInt32(s.largestX), g.HpglExtents[1] = ToInt32(s.largestY);
        g.HpglExtents[2] = ToInt32(s.smallestX), g.HpglExtents[3] = ToInt32(s.smallestY);
    }
    p.in.Close();
    return 0;
}

// Appends what the output pass collected; -1 when the work file refused a write (it has said
// so), -3 when the text store did.
int CommitHpgl(HpglPass& p, platform::gdi::DcHandle hdc) {
    if (!p.texts.empty()) {
        // Opening the text store for appending first shows whether it can be written, so a failure
        // returns before any record has been added.
        std::FILE* store = std::fopen(TextStorePath().c_str(), "a+b");
        if (store == nullptr) return -3;
        std::fclose(store);
    }
    VectorDrawingStateRecord& d = VectorDrawingState;
    const VectorDrawingStateRecord keptState = d;
    d.VectorFileLoading = 1;
    d.VectorPenWidth = 0.0;
    d.VectorDashPattern = {};
    d.VectorArrowSize = 0.0;
    SeekVectorWorkFileEnd();
    int result = 0;
    // The added 1 keeps the divisor above zero and limits the loop to three progress steps: 10
    // records give a quarter of 3 and steps at 3, 6 and 9.
    const size_t quarter = p.records.size() / 4 + 1;
    BeginVectorAppendRun();
    for (size_t i = 0; i < p.records.size(); ++i) {
        const HpglPendingRecord& r = p.records[i];
        if (i > 0 && i % quarter == 0) ShowProgressStep(1);
        // The append call has no colour parameter; the colour is set through the active index,
        // which the caller puts back afterwards.
        PixelAccess.ActiveColorIndex = r.colour;
        if (AppendVectorRecord(r.type, r.x1, r.y1, r.x2, r.y2, r.part) != 0) {
            result = -1;
            break;
        }
    }
    // The run is closed even after a failed append, and a failure to close it counts as a failed
    // write.
    if (!FinishVectorAppendRun()) result = -1;
    d = keptState;
    const int32_t firstText = TextStrings.TextStringLast;
    for (size_t i = 0; result == 0 && i < p.texts.size(); ++i) {
        const HpglPendingText& t = p.texts[i];
        PixelAccess.ActiveColorIndex = t.colour;
        if (AddTextString(t.text.c_str(), t.height, t.x, t.y, 0) != 0) {
            result = -3;
            break;
        }
        // The angle is stored on the entry just added, which is the last one in the table.
        TextStrings.TextStringTable[static_cast<size_t>(TextStrings.TextStringLast)].Angle = t.angle;
    }
    // Boxes are measured in a second loop, once the angles are in place, and just for the texts
    // this read added.
    for (int32_t i = firstText + 1; i <= TextStrings.TextStringLast; ++i) {
        TextStringRecord& s = TextStrings.TextStringTable[static_cast<size_t>(i)];
        if (s.Length <= 0) continue;
        double box[4];
        MeasureTextStrings(box, hdc, i, i, 0);
        s.BoxLeft = box[0], s.BoxTop = box[1], s.BoxRight = box[2], s.BoxBottom = box[3];
    }
    return result;
}

} // namespace

namespace {

int ReadHpglFileUnguarded(platform::gdi::DcHandle hdc) {
    const std::string name = VectorFile.VectorFileName;
    const int32_t keptColour = PixelAccess.ActiveColorIndex;
    const platform::gdi::BitmapInfoHeader keptHeader = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t keptRowBytes = WorkingRaster.RasterRowBytes;
    int32_t keptDpi[3];
    std::copy(std::begin(WorkingRaster.RasterDpi), std::end(WorkingRaster.RasterDpi), keptDpi);
    // Puts back the page header, row size, resolution and colour on the failure returns below,
    // since both passes may already have changed them.
    auto restore = [&] {
        WorkingRaster.BitMapInfo.bmiHeader = keptHeader;
        WorkingRaster.RasterRowBytes = keptRowBytes;
        std::copy(std::begin(keptDpi), std::end(keptDpi), WorkingRaster.RasterDpi);
        PixelAccess.ActiveColorIndex = keptColour;
    };
    ShowStatusMessage("Reading Vector File ..  ");
    ShowProgressStep(0);
    ShowProgressStep(1);

    int result;
    {
        // The measuring pass lives in its own block, so its file and buffers are released before
        // the output pass opens the same file.
        HpglPass measure;
        measure.mode = kHpglMeasure;
        result = HpglMeasureOrOutput(measure, name);
    }
    if (result != 0) {
        restore();
        return 1;
    }
    HpglPass output;
    output.mode = kHpglOutput;
    output.recordLimit = activeRecordLimit;
    result = HpglMeasureOrOutput(output, name);
    if (result == 0 && output.tooManyRecords) {
        restore();
        ShowProgressStep(0);
        ShowMessage(FormatMessage("%s\n%s %zu %s", name.c_str(), "The drawing needs more than",
                                  activeRecordLimit, "vector records and has not been loaded"),
                    kCaption);
        return kHpglReadReported;
    }
    // The max guards the conversion: a negative difference cast to size_t would become a huge
    // room. With a highest index of 100 and 97 in use, 3 texts fit.
    const size_t textRoom = static_cast<size_t>(std::max(0, kTextStringLastMax - TextStrings.TextStringLast));
    if (result == 0 && output.texts.size() > textRoom) {
        restore();
        ShowProgressStep(0);
        ShowMessage(FormatMessage("%s\n%s %zu %s", name.c_str(), "The drawing holds more than", textRoom,
                                  "further texts and has not been loaded"),
                    kCaption);
        return kHpglReadReported;
    }
    ShowProgressStep(1);
    if (result == 0) {
        result = CommitHpgl(output, hdc);
        // The work file has already told the user about -1, so it is turned into the "reported"
        // result; -3 goes to the caller as it is.
        if (result == -1) result = kHpglReadReported;
    }
    if (result != 0) {
        // A failed commit leaves the records of the run out; the page goes back with them.
        restore();
        ShowProgressStep(0);
        return result;
    }
    PixelAccess.ActiveColorIndex = keptColour;
    ShowProgressStep(2);
    ShowProgressStep(0);
    // Set after a successful commit alone, since SizeHpglPage treats an open drawing as a page to
    // be kept.
    Shell.VectorOpen = 1;
    return 0;
}

} // namespace

int ReadHpglFile(platform::gdi::DcHandle hdc) {
    // Copies are kept here as well, because the restore step of the inner function is not run when
    // an exception leaves it.
    const platform::gdi::BitmapInfoHeader keptHeader = WorkingRaster.BitMapInfo.bmiHeader;
    const int32_t keptRowBytes = WorkingRaster.RasterRowBytes;
    int32_t keptDpi[3];
    std::copy(std::begin(WorkingRaster.RasterDpi), std::end(WorkingRaster.RasterDpi), keptDpi);
    try {
        return ReadHpglFileUnguarded(hdc);
    } catch (const std::bad_alloc&) {
        // The collected drawing did not fit in memory: nothing of it has been appended.
        WorkingRaster.BitMapInfo.bmiHeader = keptHeader;
        WorkingRaster.RasterRowBytes = keptRowBytes;
        std::copy(std::begin(keptDpi), std::end(keptDpi), WorkingRaster.RasterDpi);
        ShowProgressStep(0);
        (void)ShowMessage("", "ERROR - ERR_MEMORY", platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
        return kHpglReadReported;
    }
}
