// The HPGL plotter model and its command handlers: pens and pen moves, encoded polylines, user
// scaling, circles, arcs, labels and the commands that are only read over.
#include "vector_formats/hpgl_plotter.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/vector_store/vector_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Carries out HPGL commands: a handler reads its own parameters from p.in, changes the plotter
// state and hands lines, records or texts to the pass. BuildHpglMnemonicTable ties two-letter
// names to handlers, and the shared ones look at s.mnemonic to tell their commands apart, so that
// must be set before the call. The pen position s.x, s.y is kept in plotter units and is the start
// of the next move, arc or label. Measuring enters curves and labels into the extents, while the
// output mode turns them into circle and arc records and pending texts. Bad parameters are
// recorded as errors and the handlers still return 0.
void ResetHpglDefaults(HpglPlotterState& s) {
    s.absolute = true;
    s.labelTerminator = 3;
    s.scalingOn = false;
    s.scalingType = 0;
    s.lineType = 127;
    s.symbol = 0;
}

// Goes further than the defaults: pen, position, P1/P2 and character size are reset too. The
// extents, counters and last drawn point are left alone, so an IN in mid-plot does not lose what
// was measured before it.
void ResetHpglPlotter(HpglPlotterState& s) {
    ResetHpglDefaults(s);
    s.pen = 1;
    s.penDown = false;
    s.rotation = 0;
    s.direction = 0;
    s.charWidth = 0.175, s.charHeight = 0.25;
    s.x = s.y = 0;
    s.p1x = s.p1y = 0;
    s.p2x = s.p2y = 2147483;
    s.windowXMin = s.windowYMin = s.windowXMax = s.windowYMax = 0;
    s.factorX = s.factorY = 0;
}

// Unlike the two resets above, this also clears the extents, counters and last drawn point, as a
// new state is assigned first.
void ResetHpglState(HpglPlotterState& s) {
    s = HpglPlotterState{};
    ResetHpglPlotter(s);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// An encoded number of more digits than this cannot be a plotter value (and would lose its exactness).
constexpr int kMostPeDigits = 8;

// Enters the end of the last line again when the pen lifts; before anything has been drawn there
// is no such point and the extents stay untouched.
void EnterLastDrawn(HpglPlotterState& s) {
    if (s.hasLastDrawn) UpdateHpglExtents(s, s.lastDrawnX, s.lastDrawnY);
}

// On failure *value is left as it was, so callers that preset a default keep it when the number is
// missing.
bool ReadInteger(HpglPass& p, double* value) {
    std::string text;
    if (ReadHpglNumberText(p.in, text, false) == 0) return false;
    *value = HpglIntegerValue(text);
    return true;
}

bool ReadReal(HpglPass& p, double* value) {
    std::string text;
    if (ReadHpglNumberText(p.in, text, true) == 0) return false;
    *value = HpglRealValue(text);
    return true;
}

// Reals only while user scaling is on, as coordinates are read.
bool ReadScaledNumber(HpglPass& p, double* value) {
    std::string text;
    if (ReadHpglNumberText(p.in, text, p.state.scalingOn) == 0) return false;
    *value = HpglRealValue(text);
    return true;
}

// Scales lengths only, without the origin shift of ToPlotter. With scaling off it is 1, which lets
// the circle and arc formulas serve both cases.
double FactorX(const HpglPlotterState& s) {
    return s.scalingOn ? s.factorX : 1.0;
}
double FactorY(const HpglPlotterState& s) {
    return s.scalingOn ? s.factorY : 1.0;
}

int HandleHpglIgnoredCounted(HpglPass& p) {
    ++p.state.ignoredCount;
    return 0;
}

// ---- pens and moves ----

int HandleHpglPen(HpglPass& p) {
    HpglPlotterState& s = p.state;
    const char second = s.mnemonic[1];
    // The pen and mode change before the pairs are read, so the pairs of a PD are already drawn.
    // PA and PR leave the pen as it is.
    if (second == 'D') s.penDown = true;
    if (second == 'U') {
        s.penDown = false;
        EnterLastDrawn(s);
    }
    if (second == 'A') s.absolute = true;
    if (second == 'R') s.absolute = false;
    double x, y;
    while (ReadHpglCoordinatePair(p, &x, &y) == 1) {
        // A relative pair builds on the position left by the pair before it: from (100,100),
        // PR10,0,0,10 ends at (110,110).
        if (!s.absolute) x += s.x, y += s.y;
        if (s.penDown) DrawHpglLine(p, x, y);
        s.x = x, s.y = y;
    }
    return 0;
}

// Reads one number, least significant digit first. Codes from 63 up to endStart are digits with
// more to follow; a code from endStart on is the last digit. For 100 in base 64 the codes are 71
// and 194: (71-63) + (194-191)*64 = 200, halved to 100. False on end of input, a code outside the
// range or too many digits; *out is then untouched.
bool DecodeHpglPeNumber(HpglReader& in, int base, int fractionBits, int endStart, double* out) {
    static constexpr double kDivisors[10] = {1,      16,      128,      1024,      16384,
                                             131072, 1048576, 16777216, 134217728, 1073741824};
    int64_t value = 0, multiplier = 1;
    for (int digits = 0;; ++digits) {
        const int c = in.Get();
        if (c < 63) return false;
        if (c < endStart) {
            // Eight digits of base 64 and the last one stay below 2^54, so value cannot overflow
            // and its half is exact in a double.
            if (digits >= kMostPeDigits) return false;
            value += (c - 63) * multiplier;
            multiplier *= base;
            continue;
        }
        // The highest last digit is 95+31 = 126 in base 32 and 191+63 = 254 in base 64.
        if ((base == 32 && c > 126) || c > 254) return false;
        value += (c - endStart) * multiplier;
        break;
    }
    // The lowest bit is the sign and the rest the magnitude: 200 gives 100, 201 becomes -200 and
    // gives -100.
    if (value & 1) value = -(value - 1);
    double result = static_cast<double>(value / 2);
    // The test keeps the index inside the table; a count outside 1 to 9 leaves the number
    // undivided.
    if (fractionBits >= 1 && fractionBits <= 9) result /= kDivisors[fractionBits];
    *out = result;
    return true;
}

// Gives up the rest of the encoded data up to a semicolon or the end of input, since after a bad
// digit the start of the next number is not known. The caller still has to restore s.absolute.
void PeFailure(HpglPass& p) {
    RecordHpglError(p, kHpglBadPeValue);
    for (;;) {
        const int c = p.in.Get();
        if (c < 0 || c == ';') break;
    }
    (void)EndHpglParameters(p.in);
}

// An absolute value is shifted by the window origin and P1, a relative one is only scaled and the
// caller adds the position. With origin 0, factor 10 and P1 at 100, an absolute 5 gives 150 and a
// relative 5 gives 50.
double ToPlotter(const HpglPlotterState& s, double v, bool xAxis) {
    if (!s.scalingOn) return v;
    if (xAxis)
        return s.absolute ? (v - s.windowXMin) * s.factorX + static_cast<double>(s.p1x) : v * s.factorX;
    return s.absolute ? (v - s.windowYMin) * s.factorY + static_cast<double>(s.p1y) : v * s.factorY;
}

int HandleHpglEncodedPolyline(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    int base = 64, endStart = 191, fractionBits = 0;
    const bool keptAbsolute = s.absolute;
    // Pairs are relative and drawn unless a flag says otherwise. The caller's absolute mode is put
    // back on each way out, but the pen stays as the last pair or flag left it.
    s.penDown = true;
    s.absolute = false;
    for (;;) {
        int c = in.Get();
        // The flags and the semicolon have codes below 63, the lowest digit, so a flag cannot be
        // taken for part of a number.
        if (c < 0 || c == ';') break;
        if (c == '<') {
            s.penDown = false;
            EnterLastDrawn(s);
            const int next = in.Get();
            // A pen-up move may also be absolute, so "<=" is taken as one flag; both apply to the
            // next pair.
            if (next == '=') {
                c = '=';
                s.absolute = true;
            } else if (next == ';') {
                // A '<' with no pair after it leaves the pen up once the command ends.
                break;
            } else {
                in.Unget(next);
            }
        } else if (c == '7') {
            // Base 32 holds for the rest of this command; the next PE starts in base 64 again.
            base = 32, endStart = 95;
            continue;
        } else if (c == '=') {
            s.absolute = true;
        } else if (c != ':' && c != '>') {
            // No flag, so this is the first digit of a pair: it goes back to the reader, and c = 0
            // keeps it from matching the pen and fraction tests below.
            in.Unget(c);
            c = 0;
        }
        double first;
        if (!DecodeHpglPeNumber(in, base, fractionBits, endStart, &first)) {
            PeFailure(p);
            s.absolute = keptAbsolute;
            return 0;
        }
        if (c == ':') {
            // Going through int64_t makes the cut to a byte wrap in a defined way: 257 selects pen
            // 1.
            s.pen = static_cast<uint8_t>(static_cast<int64_t>(first));
            continue;
        }
        if (c == '>') {
            // Held to a small range before the cast, as converting a double that does not fit an
            // int is undefined. The new count applies to the numbers after this one.
            fractionBits = static_cast<int>(std::clamp(first, -1.0, 100.0));
            continue;
        }
        double second;
        if (!DecodeHpglPeNumber(in, base, fractionBits, endStart, &second)) {
            PeFailure(p);
            s.absolute = keptAbsolute;
            return 0;
        }
        double x = ToPlotter(s, first, true), y = ToPlotter(s, second, false);
        if (!s.absolute) x += s.x, y += s.y;
        if (s.penDown) DrawHpglLine(p, x, y);
        s.x = x, s.y = y;
        // The '<' and '=' flags last for one pair only, so both settings go back to drawn and
        // relative here.
        s.penDown = true;
        s.absolute = false;
    }
    s.absolute = keptAbsolute;
    (void)EndHpglParameters(in);
    return 0;
}

// Without a number this selects pen 0; a negative number is recorded as an error and also gives
// pen 0.
int HandleHpglSelectPen(HpglPass& p) {
    double value = 0;
    if (HpglNumberFollows(p.in) && !ReadInteger(p, &value)) value = 0;
    (void)EndHpglParameters(p.in);
    if (value < 0) {
        RecordHpglError(p, kHpglBadPen);
        value = 0;
    }
    p.state.pen = static_cast<uint8_t>(static_cast<int64_t>(value));
    return 0;
}

int HandleHpglIgnored(HpglPass& p) {
    SkipHpglParameters(p.in);
    (void)EndHpglParameters(p.in);
    return HandleHpglIgnoredCounted(p);
}

// The optional number is read only to get past it; the reset is the same with or without it.
int HandleHpglInit(HpglPass& p) {
    double ignored;
    if (HpglNumberFollows(p.in)) (void)ReadInteger(p, &ignored);
    (void)EndHpglParameters(p.in);
    ResetHpglPlotter(p.state);
    return 0;
}

// Resets how later commands are read, but not pen, position, rotation or P1/P2, which only the
// fuller reset changes.
int HandleHpglDefaults(HpglPass& p) {
    (void)EndHpglParameters(p.in);
    ResetHpglDefaults(p.state);
    return 0;
}

// ---- scaling ----

void ComputeScaleFactors(HpglPlotterState& s) {
    // Plotter units per user unit, from the P1/P2 box and the window. Neither dx nor dy may be
    // zero: SC refuses such windows, and IP calls this only while a scaling of type 0 or 1 is on.
    const double dx = s.windowXMax - s.windowXMin, dy = s.windowYMax - s.windowYMin;
    const double px = static_cast<double>(s.p2x - s.p1x), py = static_cast<double>(s.p2y - s.p1y);
    if (s.scalingType == 1) {
        // One factor for both axes keeps circles round, and the longer window side decides it. A
        // window of 100 by 200 on a box of 1000 by 1000 gives 1000/200 = 5 for both, so x fills
        // only 500.
        const double f = std::fabs(dy) > std::fabs(dx) ? py / dy : px / dx;
        s.factorX = s.factorY = f;
    } else {
        s.factorX = px / dx;
        s.factorY = py / dy;
    }
}

int HandleHpglScale(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    // SC without numbers turns scaling off; window and factors keep their values but are not
    // applied.
    if (!HpglNumberFollows(in)) {
        s.scalingOn = false;
        (void)EndHpglParameters(in);
        return 0;
    }
    double v[4] = {0, 0, 0, 0};
    double type = 0;
    bool error = false;
    for (int i = 0; i < 4 && !error; ++i) {
        if (i > 0) (void)SkipHpglSeparator(in);
        if (!ReadReal(p, &v[i])) error = true;
    }
    // The fifth number is optional, and without it the type stays 0, separate factors per axis.
    if (!error && SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) {
        if (!ReadInteger(p, &type) || type < 0 || type > 2) error = true;
        // Type 1 may carry two more numbers; they are checked for being readable and do not affect
        // the factors.
        if (!error && type == 1 && SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) {
            double left, bottom;
            if (!ReadReal(p, &left)) error = true;
            (void)SkipHpglSeparator(in);
            if (!error && !ReadReal(p, &bottom)) error = true;
        }
    }
    const double xMin = v[0], xMax = v[1], yMin = v[2], yMax = v[3];
    // For type 2 the second and fourth numbers are the factors themselves and must not be zero;
    // for the other types they are window ends and must differ from the starts, or the division
    // would fail.
    if (!error && type == 2 && (xMax == 0 || yMax == 0)) error = true;
    if (!error && type != 2 && (xMax == xMin || yMax == yMin)) error = true;
    if (error) {
        RecordHpglError(p, kHpglBadScaling);
        return 0;
    }
    // The state is written only after all checks, so a faulty SC leaves the earlier scaling in
    // force.
    s.scalingOn = true;
    s.windowXMin = xMin, s.windowYMin = yMin;
    s.scalingType = static_cast<int>(type);
    if (s.scalingType == 2) {
        // With SC0,40,0,40,2 a coordinate of 10 lies 400 plotter units from P1, whatever P2 is.
        s.factorX = xMax, s.factorY = yMax;
    } else {
        s.windowXMax = xMax, s.windowYMax = yMax;
        ComputeScaleFactors(s);
    }
    (void)EndHpglParameters(in);
    return 0;
}

int HandleHpglInputP1P2(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    double v[4] = {0, 0, 0, 0};
    int given = 0;
    bool error = false;
    if (HpglNumberFollows(in)) {
        if (!ReadInteger(p, &v[0]) || SkipHpglSeparator(in) == 0 || !ReadInteger(p, &v[1])) error = true;
        given = 2;
        if (!error && SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) {
            if (!ReadInteger(p, &v[2]) || SkipHpglSeparator(in) == 0 || !ReadInteger(p, &v[3])) error = true;
            given = 4;
        }
    }
    (void)EndHpglParameters(in);
    if (error) {
        RecordHpglError(p, kHpglMissingParameter);
        return 0;
    }
    const auto p1x = static_cast<int64_t>(v[0]), p1y = static_cast<int64_t>(v[1]);
    if (given == 4) {
        s.p2x = static_cast<int64_t>(v[2]), s.p2y = static_cast<int64_t>(v[3]);
    } else {
        // With only P1 given, P2 moves along so the box keeps its size: P1 (0,0) and P2 (1000,800)
        // with IP100,50 give P2 (1100,850). This needs the old P1, so it comes before P1 is
        // overwritten. Without numbers P1 goes to the origin in the same way.
        s.p2x += p1x - s.p1x;
        s.p2y += p1y - s.p1y;
    }
    s.p1x = p1x, s.p1y = p1y;
    // These factors were derived from the old box; those of type 2 do not depend on it.
    if (s.scalingOn && s.scalingType != 2) ComputeScaleFactors(s);
    return 0;
}

int HandleHpglPlotSize(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    // A number that is missing keeps this value, the same one ResetHpglPlotter gives P2.
    double first = 2147483, second = 2147483;
    if (HpglNumberFollows(in) && ReadInteger(p, &first)) {
        if (SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) (void)ReadInteger(p, &second);
    }
    if (first < 0 || second < 0) {
        RecordHpglError(p, kHpglNegativePlotSize);
    } else if (!s.scalingOn && s.largestX == -2147483647 && s.largestY == -2147483647 &&
               s.smallestX == 2147483647 && s.smallestY == 2147483647) {
        s.p1x = s.p1y = 0;
        s.p2x = static_cast<int64_t>(first), s.p2y = static_cast<int64_t>(second);
        // Entering the origin takes the extents off their starting values, so a second PS is
        // refused by the test above as too late.
        s.smallestX = std::min<int64_t>(s.smallestX, 0);
        s.smallestY = std::min<int64_t>(s.smallestY, 0);
        s.largestX = std::max(s.largestX, static_cast<int64_t>(second));
        s.largestY = std::max(s.largestY, static_cast<int64_t>(first));
    } else {
        RecordHpglError(p, kHpglPlotSizeTooLate);
    }
    (void)EndHpglParameters(in);
    return 0;
}

// ---- settings ----

int HandleHpglLineType(HpglPass& p) {
    // A line type without a number passes silently; with one an error is recorded. Either way the
    // setting ends at 127.
    if (HpglNumberFollows(p.in)) {
        double pattern;
        (void)ReadReal(p, &pattern);
        RecordHpglError(p, kHpglLineType);
    }
    (void)EndHpglParameters(p.in);
    p.state.lineType = 127;
    return 0;
}

int HandleHpglRotate(HpglPass& p) {
    double value = 0;
    if (HpglNumberFollows(p.in) && !ReadInteger(p, &value)) value = 0;
    (void)EndHpglParameters(p.in);
    // Only quarter turns are accepted; another angle is recorded as an error and treated as no
    // rotation.
    if (value != 0 && value != 90 && value != 180 && value != 270) {
        RecordHpglError(p, kHpglBadRotation);
        value = 0;
    }
    p.state.rotation = static_cast<int>(value);
    return 0;
}

// Serves PW and PT: up to two numbers are read to get past them, and the command only counts as
// ignored.
int HandleHpglPenWidth(HpglPass& p) {
    double ignored;
    if (HpglNumberFollows(p.in)) (void)ReadReal(p, &ignored);
    if (SkipHpglSeparator(p.in) == 1 && HpglNumberFollows(p.in)) (void)ReadInteger(p, &ignored);
    (void)EndHpglParameters(p.in);
    return HandleHpglIgnoredCounted(p);
}

int HandleHpglPageAdvance(HpglPass& p) {
    (void)EndHpglParameters(p.in);
    p.stop = true;
    return 0;
}

int HandleHpglCharSize(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    in.skipLineEnds = false;
    double width = 0, height = 0;
    if (HpglNumberFollows(in) && ReadReal(p, &width)) {
        if (SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) (void)ReadReal(p, &height);
    }
    // Written as a negation so that a NaN fails too. Width and height stand or fall together:
    // SI0.3 leaves the height at 0, so both return to 0.175 and 0.25.
    if (!(width > 0 && width <= 1 && height > 0 && height <= 1)) {
        RecordHpglError(p, kHpglBadScaling);
        width = 0.175, height = 0.25;
    }
    s.charWidth = width, s.charHeight = height;
    in.skipLineEnds = true;
    (void)EndHpglParameters(in);
    return 0;
}

int HandleHpglDirection(HpglPass& p) {
    HpglReader& in = p.in;
    double run = 1, rise = 0;
    if (HpglNumberFollows(in) && ReadInteger(p, &run)) {
        if (SkipHpglSeparator(in) == 1 && HpglNumberFollows(in)) (void)ReadInteger(p, &rise);
    }
    int direction = 0;
    // Only the four exact axis directions are known: DI0,1 gives 90, while DI1,1 or DI0,5 falls
    // back to 0.
    if (run == 0 && rise == 1) direction = 90;
    if (run == -1 && rise == 0) direction = 180;
    if (run == 0 && rise == -1) direction = 270;
    p.state.direction = direction;
    (void)EndHpglParameters(in);
    return 0;
}

int HandleHpglLabelTerminator(HpglPass& p) {
    HpglReader& in = p.in;
    // The terminator may be any character, a line end included, so line ends must not be skipped
    // while it is read.
    in.skipLineEnds = false;
    const int c = in.Get();
    if (c == ';') {
        // The semicolon has already ended the command here, so no parameters are left to finish;
        // it brings back the default terminator 3.
        p.state.labelTerminator = 3;
    } else if (c >= 0) {
        p.state.labelTerminator = c;
        SkipHpglParameters(in);
        (void)EndHpglParameters(in);
    }
    in.skipLineEnds = true;
    return 0;
}

// ---- circles and arcs ----

int HandleHpglCircle(HpglPass& p) {
    HpglPlotterState& s = p.state;
    double radius;
    if (!ReadScaledNumber(p, &radius)) {
        RecordHpglError(p, kHpglNoRadius);
        (void)EndHpglParameters(p.in);
        return 0;
    }
    // The chord angle must be readable if given, but has no effect, as the circle is not split by
    // it.
    if (SkipHpglSeparator(p.in) == 1) {
        double chord;
        if (!ReadScaledNumber(p, &chord)) {
            RecordHpglError(p, kHpglNoChordAngle);
            (void)EndHpglParameters(p.in);
            return 0;
        }
    }
    (void)EndHpglParameters(p.in);
    const bool output = p.mode == kHpglOutput;
    if (output) {
        // In output mode the lines below are only captured into curveBox, and one circle record is
        // made from that box. The box starts inside out, so the first point sets all four sides
        // and an untouched box can be recognised afterwards.
        p.mode = kHpglCaptureCircle;
        p.curveBox[0] = p.curveBox[1] = 2147483647.0;
        p.curveBox[2] = p.curveBox[3] = -2147483647.0;
    }
    const bool keptDown = s.penDown;
    const double cx = s.x, cy = s.y;
    // A circle is drawn even with the pen up, so the pen is forced down and its state put back
    // afterwards.
    s.penDown = true;
    const double offset = radius * FactorX(s);
    s.x = cx + offset, s.y = cy;
    // Four chords through the outermost points are enough, because only the bounds matter: radius
    // 100 about (0,0) visits (100,0), (0,100), (-100,0), (0,-100) and returns.
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const double a = quarter * kPi / 2;
        const double px = cx + radius * std::cos(a) * FactorX(s), py = cy + radius * std::sin(a) * FactorY(s);
        DrawHpglLine(p, px, py);
        s.x = px, s.y = py;
    }
    DrawHpglLine(p, cx + offset, cy);
    EnterLastDrawn(s);
    s.penDown = keptDown;
    // The pen goes back to the centre, where the next command starts.
    s.x = cx, s.y = cy;
    if (output) {
        p.mode = kHpglOutput;
        // A circle wholly outside the frame captured nothing and has nothing to show.
        if (p.curveBox[0] > p.curveBox[2] || p.curveBox[1] > p.curveBox[3]) return 0;
        const double x0 = p.curveBox[0] * p.scale, y0 = p.curveBox[1] * p.scale;
        const double x1 = p.curveBox[2] * p.scale, y1 = p.curveBox[3] * p.scale;
        double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        // The radius comes from the width of the box alone; the height only helps to place the
        // centre.
        const double r = (x1 - x0) / 2;
        // The centre is mirrored instead of the corners, so the record's first corner stays the
        // smaller one.
        if (p.mirrorHorizontal) mx = p.pageWidth - mx;
        if (p.mirrorVertical) my = p.pageHeight - my;
        (void)AddHpglRecord(p, kVectorCircle, mx - r, my - r, mx + r, my + r, 1);
    }
    return 0;
}

bool InFrame(double x, double y) {
    return x >= 0 && x <= 65535 && y >= 0 && y <= 65535;
}

// A frame point as a page pixel, mirrored.
PointD PagePoint(const HpglPass& p, double fx, double fy) {
    PointD q{fx * p.scale, fy * p.scale};
    if (p.mirrorHorizontal) q.x = p.pageWidth - q.x;
    if (p.mirrorVertical) q.y = p.pageHeight - q.y;
    return q;
}

// The records of an arc through start S, the middle of the sweep M and end E, all in plotter units.
void OutputHpglArc(HpglPass& p, double cx, double cy, double r, double a0, double sweepRadians, double ex,
                   double ey) {
    // The start is read from s.x, s.y, so the caller must not move the pen before this call.
    HpglPlotterState& s = p.state;
    double sx, sy, ccx, ccy, tx, ty;
    (void)TransformHpglPoint(p, s.x, s.y, &sx, &sy);
    (void)TransformHpglPoint(p, cx, cy, &ccx, &ccy);
    (void)TransformHpglPoint(p, ex, ey, &tx, &ty);
    p.arcStart = {sx, sy}, p.arcCentre = {ccx, ccy}, p.arcEnd = {tx, ty};
    // All or nothing: an arc with its start, centre or end outside the frame is dropped whole,
    // even if part of it would show.
    if (!InFrame(sx, sy) || !InFrame(ccx, ccy) || !InFrame(tx, ty)) return;
    const double sweepDegrees = sweepRadians * 180.0 / kPi;
    // Start and end of such a sweep nearly coincide, so three points would not fix the circle
    // reliably; it is written as a full circle.
    if (std::fabs(sweepDegrees) >= 359) {
        const double radius = std::hypot(sx - ccx, sy - ccy) * p.scale;
        const PointD c = PagePoint(p, ccx, ccy);
        (void)AddHpglRecord(p, kVectorCircle, c.x - radius, c.y - radius, c.x + radius, c.y + radius, 1);
        return;
    }
    // The middle of the sweep is not cut to whole frame units: it only decides the circle's side.
    const double am = a0 + sweepRadians / 2;
    const HpglOutputFrame& f = s.frame;
    const double mx = (cx + r * std::cos(am) * FactorX(s) + static_cast<double>(f.offsetX)) * f.scaleX;
    const double my = (cy + r * std::sin(am) * FactorY(s) + static_cast<double>(f.offsetY)) * f.scaleY;
    PointD S = PagePoint(p, sx, sy), M = PagePoint(p, mx, my), E = PagePoint(p, tx, ty);
    double centreX = 0, centreY = 0, radius = 0;
    int direction = 0;
    if (CircleFromThreePoints(S.x, S.y, M.x, M.y, E.x, E.y, &centreX, &centreY, &radius, &direction) != 0) {
        // Too flat to be told from its chord at this resolution.
        if (S.x != E.x || S.y != E.y) (void)AddHpglRecord(p, kVectorLine, S.x, S.y, E.x, E.y, 1);
        return;
    }
    if (std::fabs(centreX) < 1e-12) centreX = 0;
    if (std::fabs(centreY) < 1e-12) centreY = 0;
    // The work file's arc runs counter-clockwise as displayed from its start to its end: a plotter
    // arc keeps that sense through an even number of flips.
    const int flips = (p.mirrorVertical ? 0 : 1) + (p.mirrorHorizontal ? 1 : 0) + (sweepRadians < 0 ? 1 : 0);
    if (flips % 2 == 1) std::swap(S, E);
    // An arc takes two records, centre and radius, then the end points. If the second cannot be
    // added the first is removed, so no half arc stays behind.
    if (!AddHpglRecord(p, kVectorArc, centreX, centreY, radius, 0, 1)) return;
    if (!AddHpglRecord(p, kVectorArc, S.x, S.y, E.x, E.y, 2)) p.records.pop_back();
}

int HandleHpglArc(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    const bool keptAbsolute = s.absolute;
    const bool about = s.mnemonic[1] == 'A';
    s.absolute = about;
    double cx = 0, cy = 0, sweep = 0;
    bool ok;
    if (about) {
        ok = ReadReal(p, &cx) && SkipHpglSeparator(in) == 1 && ReadReal(p, &cy) &&
             SkipHpglSeparator(in) == 1 && ReadReal(p, &sweep);
    } else {
        ok = ReadHpglCoordinatePair(p, &cx, &cy) == 1 && ReadScaledNumber(p, &sweep);
    }
    if (!ok) {
        RecordHpglError(p, kHpglMissingParameter);
        (void)EndHpglParameters(in);
        s.absolute = keptAbsolute;
        return 0;
    }
    if (sweep == 0) {
        (void)EndHpglParameters(in);
        s.absolute = keptAbsolute;
        return 0;
    }
    (void)EndHpglParameters(in);
    if (!about) cx += s.x, cy += s.y;
    const double fx = FactorX(s), fy = FactorY(s);
    // Dividing by the factors goes back to user units, where the arc is a true circle even if x
    // and y are scaled differently; a zero factor is replaced by 1.
    const double dx = (s.x - cx) / (fx != 0 ? fx : 1.0), dy = (s.y - cy) / (fy != 0 ? fy : 1.0);
    const double r = std::hypot(dx, dy);
    // With the pen on the centre there is no radius and no start angle, so nothing is drawn and
    // the pen stays.
    if (!(r > 0) || !std::isfinite(r)) {
        s.absolute = keptAbsolute;
        return 0;
    }
    double a0 = std::acos(std::clamp(dx / r, -1.0, 1.0));
    // acos covers only the upper half turn; below the centre the angle is mirrored, so straight
    // down becomes 270 degrees instead of 90.
    if (s.y < cy) a0 = 2 * kPi - a0;
    // More than a full turn draws nothing more than the full turn.
    const double sweepRadians = std::clamp(sweep, -360.0, 360.0) * kPi / 180.0;
    const double a1 = a0 + sweepRadians;
    const double ex = cx + r * std::cos(a1) * fx, ey = cy + r * std::sin(a1) * fy;
    if (p.mode == kHpglOutput) {
        if (s.penDown) OutputHpglArc(p, cx, cy, r, a0, sweepRadians, ex, ey);
        s.x = ex, s.y = ey;
        // No line is drawn in this branch, so the last drawn point has to be set by hand for later
        // pen lifts.
        s.hasLastDrawn = true;
        s.lastDrawnX = ex, s.lastDrawnY = ey;
        EnterLastDrawn(s);
        s.absolute = keptAbsolute;
        return 0;
    }
    const double step = (sweepRadians > 0 ? 5.0 : -5.0) * kPi / 180.0;
    // Steps of 5 degrees stop short of the end, which is drawn separately so that rounding cannot
    // miss it: a sweep of 12 has points at 5 and 10, then the end at 12.
    for (double a = a0 + step; sweepRadians > 0 ? a < a1 : a > a1; a += step) {
        const double px = cx + r * std::cos(a) * fx, py = cy + r * std::sin(a) * fy;
        if (s.penDown) DrawHpglLine(p, px, py);
        s.x = px, s.y = py;
    }
    if (s.penDown) DrawHpglLine(p, ex, ey);
    s.x = ex, s.y = ey;
    EnterLastDrawn(s);
    s.absolute = keptAbsolute;
    return 0;
}

// ---- labels and read-over commands ----

int HandleHpglLabel(HpglPass& p) {
    HpglPlotterState& s = p.state;
    HpglReader& in = p.in;
    // Line ends end the text here, so the reader must hand them over instead of skipping them.
    in.skipLineEnds = false;
    std::string text;
    for (;;) {
        const int c = in.Get();
        if (c < 0 || c == s.labelTerminator || c == '\n' || c == '\r' || c == 27 || c == 0) break;
        // Characters past the limit are dropped but still read, so the rest of a long text is not
        // taken for commands.
        if (text.size() < 1021) text += static_cast<char>(c);
    }
    in.skipLineEnds = true;
    // WD and BL share this handler only to get past their text.
    if (s.mnemonic[0] != 'L') return 0;
    const double n = static_cast<double>(text.size());
    if (p.mode == kHpglMeasure) {
        // Enters the corner opposite the pen, taking 0.6 of the height as the width of a
        // character. At height 0.25, u is 87.5, so four characters from (1000,1000) in direction 0
        // reach (1210,1087.5).
        const double u = 350 * s.charHeight;
        double x = s.x, y = s.y;
        switch (s.direction) {
        case 0:
            x += 0.6 * u * n, y += u;
            break;
        case 90:
            x -= u, y += 0.6 * u * n;
            break;
        case 180:
            x -= 0.6 * u * n, y -= u;
            break;
        case 270:
            x += u, y -= 0.6 * u * n;
            break;
        default:
            break;
        }
        UpdateHpglExtents(s, x, y);
        return 0;
    }
    if (text.empty()) return 0;
    HpglPendingText t;
    t.text = text;
    t.colour = HpglPenColour(s.pen);
    t.height = RoundHalfAway(350 * s.charHeight * p.scale);
    // The angle is held in tenths of a degree, so direction 90 becomes 900 and 180 becomes 1800.
    t.angle = s.direction * 10.0;
    double fx, fy;
    (void)TransformHpglPoint(p, s.x, s.y, &fx, &fy);
    const bool level = t.angle == 0 || t.angle == 1800;
    // Mirroring moves the text's place but leaves the letters readable, so level text is moved
    // back by its estimated length: page width 1000, x 200, height 20 and five characters give
    // 1000 - 200 - 60 = 740.
    if (p.mirrorHorizontal)
        t.x = RoundHalfAway(level ? p.pageWidth - fx * p.scale - t.height * 0.6 * n
                                  : p.pageWidth - fx * p.scale + t.height);
    else
        t.x = RoundHalfAway(fx * p.scale);
    if (p.mirrorVertical)
        t.y = RoundHalfAway(p.pageHeight - fy * p.scale - 1);
    else
        t.y = RoundHalfAway(level ? fy * p.scale - t.height : fy * p.scale - t.height * 0.6 * n);
    p.texts.push_back(std::move(t));
    return 0;
}

// A quoted text: from the opening double quote to the closing one; false when none opens.
bool SkipQuoted(HpglReader& in) {
    const int c = in.Get();
    if (c != '"') {
        in.Unget(c);
        return false;
    }
    for (;;) {
        const int d = in.Get();
        // An unclosed text runs to the end of input and still counts as read.
        if (d < 0 || d == '"') return true;
    }
}

int HandleHpglBeginPlot(HpglPass& p) {
    HpglReader& in = p.in;
    while (HpglNumberFollows(in)) {
        double kind;
        if (!ReadInteger(p, &kind)) break;
        if (SkipHpglSeparator(in) == 0) RecordHpglError(p, kHpglSyntax);
        // Parameters come in pairs, and kind 1 is the one followed by a quoted text instead of an
        // integer. A bad pair is recorded and reading goes on while another number follows.
        if (kind == 1) {
            if (!SkipQuoted(in)) RecordHpglError(p, kHpglSyntax);
        } else {
            double value;
            if (!ReadInteger(p, &value)) RecordHpglError(p, kHpglSyntax);
        }
        (void)SkipHpglSeparator(in);
    }
    (void)EndHpglParameters(in);
    return HandleHpglIgnoredCounted(p);
}

int HandleHpglMessage(HpglPass& p) {
    (void)SkipQuoted(p.in);
    (void)EndHpglParameters(p.in);
    return HandleHpglIgnoredCounted(p);
}

int HandleHpglSymbolMode(HpglPass& p) {
    const int c = p.in.Get();
    // These endings already close the command, so only the other branch has parameters left to
    // finish.
    if (c < 0 || c == ';' || c == '\n') {
        p.state.symbol = 0;
    } else {
        p.state.symbol = c;
        (void)EndHpglParameters(p.in);
    }
    return HandleHpglIgnoredCounted(p);
}

} // namespace

int HandleHpglUnsupported(HpglPass& p) {
    // The error is recorded only when hits stands at 1, so hits must be counted before this call;
    // unsupportedCount grows on every call.
    if (p.state.hits == 1) RecordHpglError(p, kHpglUnsupported);
    SkipHpglParameters(p.in);
    (void)EndHpglParameters(p.in);
    ++p.state.unsupportedCount;
    return 0;
}

// Replaces whatever the table held. A name added to a shared handler must suit its letter tests:
// HandleHpglPen acts on a second letter of D, U, A or R, and HandleHpglLabel keeps text only for a
// first letter L.
void BuildHpglMnemonicTable(std::vector<HpglMnemonicEntry>& table) {
    static const struct {
        const char* name;
        HpglHandler handler;
    } kEntries[] = {
        {"PD", HandleHpglPen},
        {"PU", HandleHpglPen},
        {"PA", HandleHpglPen},
        {"PR", HandleHpglPen},
        {"PE", HandleHpglEncodedPolyline},
        {"SP", HandleHpglSelectPen},
        {"VS", HandleHpglIgnored},
        {"IN", HandleHpglInit},
        {"SC", HandleHpglScale},
        {"LT", HandleHpglLineType},
        {"RO", HandleHpglRotate},
        {"PW", HandleHpglPenWidth},
        {"PS", HandleHpglPlotSize},
        {"IP", HandleHpglInputP1P2},
        {"PG", HandleHpglPageAdvance},
        {"SI", HandleHpglCharSize},
        {"DI", HandleHpglDirection},
        {"PT", HandleHpglPenWidth},
        {"CI", HandleHpglCircle},
        {"AA", HandleHpglArc},
        {"AR", HandleHpglArc},
        {"BP", HandleHpglBeginPlot},
        {"DF", HandleHpglDefaults},
        {"DT", HandleHpglLabelTerminator},
        {"LB", HandleHpglLabel},
        {"WD", HandleHpglLabel},
        {"BL", HandleHpglLabel},
        {"MG", HandleHpglMessage},
        {"SM", HandleHpglSymbolMode},
    };
    table.clear();
    // Leaves room for 16 more entries without moving the table.
    table.reserve(std::size(kEntries) + 16);
    for (const auto& e : kEntries) {
        HpglMnemonicEntry entry;
        // Copies the two letters without a closing zero, so each name in the list must have two
        // characters.
        std::memcpy(entry.name, e.name, 2);
        entry.handler = e.handler;
        table.push_back(entry);
    }
}
