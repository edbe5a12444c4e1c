// Painting text strings and recognised characters, and the text box picks.
#include "recognition/text_drawing/text_painter.h"

#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/pending_vector_edits.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "recognition/ocr/state.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_drawing/text_outlines.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_edit/pick_tests.h"
#include "vector_edit/state.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace gdi = platform::gdi;
namespace text = platform::text;

namespace {

// Shared by selected strings, by boxes of discarded characters and by characters of class 255.
constexpr gdi::ColorRef kLightGrey = gdi::Rgb(208, 208, 208);

// The Rasterize command draws the drawing into the PasteBuffer (its vector pass says so as well).
bool Rasterizing() {
    return TextDrawing.RasterizingDrawing == 1 || VectorPaint.RasterizingVectors == 1;
}

// Both painters return at once while this holds. During a command file, either of the two script
// flags being non-zero lets the drawing through.
bool CommandFileHidesDrawing() {
    return Shell.CommandFileRunning == 1 && VectorPaint.ScriptWindowMaximised == 0 &&
           VectorPaint.ScriptOcrVectorRun == 0;
}

// The context's drawing state, given back on leaving.
class DcStateScope {
  public:
    // Saves the state and at the same time selects a black pen, a hollow brush and bottom
    // alignment. The background colour is read by setting white and keeping the value handed back,
    // so the body has to put the old colour in again.
    explicit DcStateScope(gdi::DcHandle dc)
        : dc_(dc), rop_(gdi::GetROP2(dc)), bkMode_(gdi::GetBkMode(dc)), textColour_(gdi::GetTextColor(dc)),
          bkColour_(gdi::SetBkColor(dc, gdi::Rgb(255, 255, 255))),
          pen_(gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_PEN))),
          brush_(gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH))),
          align_(text::SetTextAlign(dc, text::TA_BOTTOM)), mapping_(view::DeviceMapping::Of(dc)) {
        (void)gdi::SetBkColor(dc, bkColour_);
        // Palette and realisation come before any drawing, so that colours are matched against the
        // raster's own palette.
        if (WorkingRaster.RasterPalette) {
            palette_ = gdi::SelectPalette(dc, WorkingRaster.RasterPalette, false);
            gdi::RealizePalette(dc);
        }
    }
    // Puts back all that the constructor saved, on every way out of a painter, so the painters may
    // change mapping, modes and colours without undoing each one.
    ~DcStateScope() {
        mapping_.Apply(dc_);
        gdi::SetROP2(dc_, rop_);
        gdi::SetBkMode(dc_, bkMode_);
        gdi::SetTextColor(dc_, textColour_);
        gdi::SetBkColor(dc_, bkColour_);
        gdi::SelectObject(dc_, pen_);
        gdi::SelectObject(dc_, brush_);
        (void)text::SetTextAlign(dc_, align_);
        if (palette_) gdi::SelectPalette(dc_, palette_, false);
    }
    // A copy would restore the context a second time, so copying is ruled out.
    DcStateScope(const DcStateScope&) = delete;
    DcStateScope& operator=(const DcStateScope&) = delete;
    // The image mapping in force on entry. Painters convert points with it and apply it again
    // after each spell of device-pixel drawing.
    const view::DeviceMapping& Mapping() const { return mapping_; }

  private:
    gdi::DcHandle dc_;
    int rop_, bkMode_;
    gdi::ColorRef textColour_, bkColour_;
    gdi::GdiObject pen_, brush_;
    uint32_t align_;
    view::DeviceMapping mapping_;
    gdi::PaletteHandle palette_;
};

// The pens the painters outline with, made for one painting pass.
struct TextPens {
    // Width 0 gives lines one device pixel wide under any mapping. Dotted is the usual box
    // outline, light marks selected strings and discarded characters, and grey draws the grab
    // squares.
    gdi::PenHandle dotted = gdi::CreatePen(gdi::PS_DOT, 0, gdi::Rgb(128, 128, 128));
    gdi::PenHandle light = gdi::CreatePen(gdi::PS_SOLID, 0, kLightGrey);
    gdi::PenHandle grey = gdi::CreatePen(gdi::PS_SOLID, 0, gdi::Rgb(128, 128, 128));
    TextPens() = default;
    // The destructor deletes the handles, so a copy would delete them twice.
    TextPens(const TextPens&) = delete;
    TextPens& operator=(const TextPens&) = delete;
    ~TextPens() {
        for (gdi::PenHandle p : {dotted, light, grey})
            gdi::DeleteObject(p);
    }
};

// Outlines an image box one device pixel wide whatever the zoom.
void OutlineBox(gdi::DcHandle dc, const view::DeviceMapping& m, double left, double top, double right,
                double bottom) {
    const int offset = ToolCursor.ToolPixelOffset;
    // The corners are converted with the image mapping m, and only then is the dc switched to
    // device pixels.
    const PointD a = m.ToClient(left, top), b = m.ToClient(right, bottom);
    view::SetDeviceMapping(dc);
    gdi::Rectangle(dc, int32_t(a.x) + offset, int32_t(a.y) + offset, int32_t(b.x) + offset, int32_t(b.y) + offset);
    // Callers go on to place text in image coordinates, so the mapping must be back before this
    // returns.
    m.Apply(dc);
}

// Rounds to a whole coordinate for TextOut; the clamp keeps the cast to int32_t defined for
// far-off values.
int32_t Whole(double v) {
    return int32_t(std::clamp(RoundHalfAway(v), -2.0e9, 2.0e9));
}

// Passes the cursor position packed like a mouse message, x in the low word and y in the high
// word: (10, 20) becomes 1310730. The painters call this before they read
// ToolCursor.ToolPixelOffset, and the image mapping is applied again afterwards.
void ComputePixelCentreOffset(gdi::DcHandle dc, const view::DeviceMapping& m) {
    const gdi::Point p = ToolCursor.CursorPoint;
    DrawToolCursor(dc, uint32_t(uint16_t(p.x)) | uint32_t(uint16_t(p.y)) << 16, kCursorComputeOnly);
    m.Apply(dc);
}

// Filter -1 lets only negative marks through and 1 only marks from 0 up; any other value, such as
// the resting 0, lets every string through.
bool PassesMarkFilter(int16_t mark) {
    const int filter = TextDrawing.RepaintMarkFilter;
    if (filter == -1) return mark < 0;
    if (filter == 1) return mark >= 0;
    return true;
}

bool OpenStoreForReading() {
    // "r+b" neither creates nor empties the file, so a missing store is reported instead of being
    // replaced by an empty one.
    TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "r+b"));
    if (TextStrings.TextStoreFile) return true;
    ShowMessage(FormatMessage("%s %s", TextStorePath().c_str(), "has not been opened"), "OCR Temp File Error");
    return false;
}

// When set is false the caller leaves the text colour of the dc as it stands.
struct ClassColour {
    bool set = false;
    gdi::ColorRef colour = 0;
};

ClassColour ColourOfClass(int cls) {
    switch (cls) {
    case 1: return {true, gdi::Rgb(0, 0, 255)};
    case 2: return {true, gdi::Rgb(255, 0, 255)};
    case 3: return {true, gdi::Rgb(0, 255, 0)};
    case 4:
    case 11:
    case 12: return {true, gdi::Rgb(0, 0, 0)};
    case 5: return {true, gdi::Rgb(0, 255, 255)};
    case 128: return {true, PixelAccess.PaperColor};
    case 255: return {true, kLightGrey};
    default: return {};
    }
}

// Where a character or its confidence figures stand, by the character's reading angle.
bool CharacterOrigin(const CharacterRecord& c, const ObjectBoxRecord& b, int dx, int dyBelow, int32_t* x,
                     int32_t* y) {
    // Angles are tenths of a degree and only the four right angles have a defined origin.
    // Comparing with the truncated value turns away fractions, so 900.5 is not taken for 900. On
    // false, x and y are left alone and the caller draws nothing.
    const int angle = int(c.Angle);
    if (c.Angle != angle) return false;
    switch (angle) {
    // BaseLine is a y value for text at 0 and 1800 and an x value at 900 and 2700. The other
    // coordinate is the box side where reading begins: left, bottom, right or top. With BaseLine
    // 100 and dx 2, a character at 900 stands at x = 102.
    case 0: *x = b.left, *y = c.BaseLine + dyBelow; return true;
    case 900: *x = c.BaseLine + dx, *y = b.bottom; return true;
    case 1800: *x = b.right, *y = c.BaseLine - dx; return true;
    case 2700: *x = c.BaseLine - dx, *y = b.top; return true;
    default: return false;
    }
}

} // namespace

// Chooses the strings once and then paints in layers: extent boxes, grab squares, and the text
// itself on top. Returns 0 when there is nothing to draw or drawing is hidden, and -1 when the
// store does not open. The rectangle limits only the extent boxes; the text of each chosen string
// is painted wherever it lies.
int DrawTextStrings(gdi::DcHandle dc, double x0, double y0, double x1, double y1) {
    TextStringsState& texts = TextStrings;
    if (texts.TextStringLast < 0 || CommandFileHidesDrawing() || !dc) return 0;
    // Comes first because it may change the string table that the rest of the function reads.
    if (VectorPaint.VectorUndoActive == 1) (void)UndoPendingTextEdits();
    // Closes a handle left from earlier before the store is opened again.
    texts.TextStoreFile.reset();
    if (!OpenStoreForReading()) return -1;
    DcStateScope scope(dc);
    const view::DeviceMapping& m = scope.Mapping();
    // The rectangle may be given from any corner, so its sides are sorted here.
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    ComputePixelCentreOffset(dc, m);
    // Filter -1 selects only negative marks, and those are painted as pen outlines below. R2_NOT
    // inverts the pixels under the pen, so painting the same outlines again takes them off the
    // screen.
    gdi::SetROP2(dc, TextDrawing.RepaintMarkFilter == -1 ? gdi::R2_NOT : gdi::R2_COPYPEN);
    TextPens pens;
    gdi::SelectObject(dc, pens.dotted);
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));

    // All three layers walk this list, so they agree on which strings are shown and in what order.
    std::vector<int32_t> picked;
    // Bounded by the table's size as well as by the stored last index.
    const int32_t last = std::min(texts.TextStringLast, kTextStringLastMax);
    for (int32_t i = std::max(0, TextDrawing.FirstDrawnTextString); i <= last; ++i) {
        const TextStringRecord& t = texts.TextStringTable[size_t(i)];
        if (t.Length >= 1 && PassesMarkFilter(t.Mark)) picked.push_back(i);
    }
    if (ApplicationDefaults.ShowTextExtents == 1)
        for (int32_t i : picked) {
            // With tolerance 0, a corner of the string's box must lie inside the rectangle. The
            // test uses the string record's box, while the box drawn is the one from
            // TextInkBoxTable.
            if (GetTextBoxCorners(0.0, i, left, top, right, bottom) != 1) continue;
            const int16_t mark = texts.TextStringTable[size_t(i)].Mark;
            if (mark == 1) gdi::SelectObject(dc, pens.dotted);
            if (mark == kTextMarkSelected) gdi::SelectObject(dc, pens.light);
            const TextInkBox& b = texts.TextInkBoxTable[size_t(i)];
            OutlineBox(dc, m, b.left, b.top, b.right, b.bottom);
        }
    if (ApplicationDefaults.ShowGrabLines == 1) {
        gdi::SelectObject(dc, pens.grey);
        const int bk = gdi::SetBkMode(dc, gdi::TRANSPARENT);
        const int s = ApplicationDefaults.GrabPointSize;
        const int offset = ToolCursor.ToolPixelOffset;
        for (int32_t i : picked) {
            const TextStringRecord& t = texts.TextStringTable[size_t(i)];
            // The square is centred on the string's insertion point and sized in device pixels, so
            // it keeps its size at any zoom. GrabPointSize 3 reaches from x - 3 to x + 3.
            const PointD p = m.ToClient(t.BoxLeft, t.OriginY);
            const int32_t x = int32_t(p.x) + offset, y = int32_t(p.y) + offset;
            view::SetDeviceMapping(dc);
            gdi::Rectangle(dc, x - s, y - s, x + s, y + s);
            m.Apply(dc);
        }
        gdi::SetBkMode(dc, bk);
    }

    std::string chars;
    TextFontRecord font;
    for (int32_t i : picked) {
        const TextStringRecord t = texts.TextStringTable[size_t(i)];
        // Turned text going into a raster has its cell filled with the paper colour; in all other
        // cases the background shows through.
        const bool opaque = Rasterizing() && t.Angle != 0.0;
        gdi::SetBkMode(dc, opaque ? gdi::OPAQUE : gdi::TRANSPARENT);
        if (opaque) gdi::SetBkColor(dc, PixelAccess.PaperColor);
        // Marks of 0 and below are shown as dotted outlines, with mode 1 and just this one string.
        // ConvertTextToVectors gives the mapping back, so the next string can be painted normally.
        // Its result is not used: a string in a font that is not TrueType shows no outline, and
        // the loop goes on.
        if (t.Mark <= 0) {
            (void)ConvertTextToVectors(dc, i, i, 1, 0);
            continue;
        }
        if (t.Mark == 1) {
            // Without type colours a string has its own colour. With them it is magenta, except in
            // a one-bit paste buffer while rasterising, where it is black.
            if (ApplicationDefaults.ShowTypeColours != 1)
                gdi::SetTextColor(dc, gdi::Rgb(uint8_t(t.Red), uint8_t(t.Green), uint8_t(t.Blue)));
            else
                gdi::SetTextColor(dc, Rasterizing() && VectorPaint.PasteBufferOneBit == 1
                                          ? gdi::Rgb(0, 0, 0)
                                          : gdi::Rgb(255, 0, 255));
        } else if (t.Mark == kTextMarkSelected) {
            gdi::SetTextColor(dc, kLightGrey);
        }
        // A string that cannot be read is left out and the rest are still painted.
        if (!ReadTextString(i, &chars, &font)) continue;
        // Same rounding and limits as in ConvertTextToVectors, so painted text and its outlines
        // have the same size.
        const int32_t height = -std::max<int32_t>(1, int32_t(std::clamp(RoundHalfAway(t.Height), 1.0, 1.0e5)));
        // CreateFont takes tenths of a degree, the unit the record holds, so nothing is converted.
        // The angle is passed twice, for the line and for the characters, which makes the letters
        // turn along with the line.
        const int32_t angle = int32_t(std::clamp(std::trunc(t.Angle), -1.0e6, 1.0e6));
        const gdi::FontHandle f = text::CreateFont(height, 0, angle, angle, font.Weight, font.Italic, font.Underline,
                                                   font.StrikeOut, font.CharSet, 0, text::CLIP_LH_ANGLES, 0, 0,
                                                   font.FaceName);
        const gdi::GdiObject oldFont = gdi::SelectObject(dc, f);
        (void)text::SetTextAlign(dc, text::TA_BOTTOM);
        (void)text::TextOut(dc, Whole(t.BoxLeft), Whole(t.OriginY), chars);
        // The font has to be deselected before GDI can delete it.
        gdi::SelectObject(dc, oldFont);
        gdi::DeleteObject(f);
    }
    if (texts.TextStoreFile) std::fflush(texts.TextStoreFile.get());
    // Closes the store, so no open handle outlives the painting pass.
    texts.TextStoreFile.reset();
    return 0;
}

// Paints the boxes first, then the characters, then their confidence figures, so that the figures
// end up over the characters. Drawing is skipped when no objects exist or a command file hides it.
void DrawRecognisedChars(gdi::DcHandle dc, double x0, double y0, double x1, double y1) {
    const int32_t last = std::min(TextStrings.RasterObjectLast, kRasterObjectLastMax);
    if (last < 0 || CommandFileHidesDrawing() || !dc) return;
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    // The drawing order from the order keys; keys that repeat or run past the table keep index order.
    std::vector<int32_t> order(size_t(last) + 1);
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, leaving the tables alone. Keys 2, 0, 2, 1 give the order 1, 3, 0, 2: the two
    // objects with key 2 stay in index order because the sort is stable.
    std::stable_sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
        return Ocr.Characters[size_t(a)].OrderKey < Ocr.Characters[size_t(b)].OrderKey;
    });
    DcStateScope scope(dc);
    const view::DeviceMapping& m = scope.Mapping();
    ComputePixelCentreOffset(dc, m);
    gdi::SelectObject(dc, gdi::GetStockObject(gdi::HOLLOW_BRUSH));
    gdi::SetROP2(dc, gdi::R2_COPYPEN);
    TextPens pens;
    // A box must lie wholly inside the rectangle; one that only overlaps its edge is not drawn.
    const auto meets = [&](const ObjectBoxRecord& b) {
        return b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom;
    };
    for (int32_t i : order) {
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        if (!meets(b)) continue;
        gdi::SelectObject(dc, Ocr.Characters[size_t(i)].Class == kClassDiscarded ? pens.light : pens.dotted);
        OutlineBox(dc, m, b.left, b.top, b.right, b.bottom);
    }
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // Guards the divisions below against a scale of zero or less.
    const double scale = Ocr.OcrSizeScale > 0 ? Ocr.OcrSizeScale : 1.0;
    // Pass 0 writes the characters and pass 1 the confidence figures.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i : order) {
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
            const CharacterRecord& c = Ocr.Characters[size_t(i)];
            // An object of class kClassNone keeps its outlined box but gets neither character nor
            // figure.
            if (!meets(b) || c.Class == kClassNone) continue;
            const ClassColour colour = ColourOfClass(c.Class);
            if (colour.set) gdi::SetTextColor(dc, colour.colour);
            const int32_t angle = int32_t(std::clamp(std::trunc(c.Angle), -1.0e6, 1.0e6));
            int32_t x = 0, y = 0;
            if (pass == 0) {
                // Characters at other than a right angle are skipped here and again in pass 1,
                // leaving just their box.
                if (!CharacterOrigin(c, b, 0, 0, &x, &y)) continue;
                const int32_t h = -int32_t(std::clamp(std::trunc(c.Height), 0.0, 1.0e5));
                const gdi::FontHandle f =
                    text::CreateFont(h, 0, angle, angle, 400, 0, 0, 0, 1, 0, text::CLIP_LH_ANGLES, 0, 0, "Arial");
                const gdi::GdiObject old = gdi::SelectObject(dc, f);
                (void)text::TextOut(dc, x, y, std::string(1, char(c.Char)));
                gdi::SelectObject(dc, old);
                gdi::DeleteObject(f);
            } else {
                // Gap and font size shrink as the scale grows but never fall below 1. At scale 2
                // the gap is 1 and the figures are 3 high; at scale 0.5 they are 4 and 12.
                const int d = std::max(1, int(RoundHalfAway(2.0 / scale)));
                if (!CharacterOrigin(c, b, 2, d, &x, &y)) continue;
                const int32_t h = -std::max(1, int(RoundHalfAway(6.0 / scale)));
                const gdi::FontHandle f =
                    text::CreateFont(h, 0, angle, angle, 100, 0, 0, 0, 1, 0, text::CLIP_LH_ANGLES, 0, 0, "Arial");
                const gdi::GdiObject old = gdi::SelectObject(dc, f);
                (void)text::TextOut(dc, x, y, std::to_string(int(c.Confidence)));
                gdi::SelectObject(dc, old);
                gdi::DeleteObject(f);
            }
        }
}

// Tells whether at least one corner of the string's turned box lies in the rectangle, widened by
// tolerance on each side. A rectangle lying inside a large box without reaching a corner gives 0,
// as does an index outside the table.
int GetTextBoxCorners(double tolerance, int index, double x0, double y0, double x1, double y1) {
    if (index < 0 || index > TextStrings.TextStringLast) return 0;
    const TextStringRecord& t = TextStrings.TextStringTable[size_t(index)];
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    // The corners run bottom left, top left, top right, bottom right. The first is the pivot, so
    // the rotation starts with the second.
    double px[4] = {t.BoxLeft, t.BoxLeft, t.BoxRight, t.BoxRight};
    double py[4] = {t.BoxBottom, t.BoxTop, t.BoxTop, t.BoxBottom};
    if (t.Angle != 0.0)
        for (int k = 1; k < 4; ++k)
            RotatePointAbout(t.BoxLeft, t.BoxBottom, &px[k], &py[k], t.Angle * 0.1);
    for (int k = 0; k < 4; ++k)
        if (left - tolerance <= px[k] && px[k] <= right + tolerance && top - tolerance <= py[k] &&
            py[k] <= bottom + tolerance)
            return 1;
    return 0;
}

// Uses the pick point stored in VectorEdit, so that point must be set before the call.
int IsPickInTextBox(double tolerance, int index, double corners[10]) {
    return PickInTurnedTextBox(tolerance, index, VectorEdit.PickFrom, corners);
}

// Returns 1 when p lies in the string's box, upright or turned, and then fills corners with five
// x, y pairs, the last repeating the first to close the outline. On 0 corners is not written, so
// callers must check the result before using it.
int PickInTurnedTextBox(double tolerance, int index, PointD p, double corners[10]) {
    if (index < 0 || index > TextStrings.TextStringLast) return 0;
    const TextStringRecord& t = TextStrings.TextStringTable[size_t(index)];
    const double l = t.BoxLeft, tp = t.BoxTop, r = t.BoxRight, b = t.BoxBottom;
    if (t.Angle == 0.0) {
        // The min and max let the test work even if a box has its sides stored the other way
        // round.
        if (!(std::min(l, r) - tolerance <= p.x && p.x <= std::max(l, r) + tolerance &&
              std::min(tp, b) - tolerance <= p.y && p.y <= std::max(tp, b) + tolerance))
            return 0;
        const double c[10] = {l, b, l, tp, r, tp, r, b, l, b};
        std::copy(c, c + 10, corners);
        return 1;
    }
    const double a = t.Angle * 0.1;
    double wx[5] = {l - tolerance, l - tolerance, r + tolerance, r + tolerance, 0};
    double wy[5] = {b + tolerance, tp - tolerance, tp - tolerance, b + tolerance, 0};
    for (int k = 1; k < 4; ++k)
        RotatePointAbout(wx[0], wy[0], &wx[k], &wy[k], a);
    // Repeats the first corner so that the loop below can treat the fourth side like the others.
    wx[4] = wx[0], wy[4] = wy[0];
    int crossings = 0;
    for (int k = 0; k < 4; ++k) {
        const double xa = wx[k], ya = wy[k], xb = wx[k + 1], yb = wy[k + 1];
        // Counts the sides that a ray from p towards greater x would cross. The half-open ranges
        // count a corner shared by two sides once, and they leave out level sides, for which yb -
        // ya would be a division by zero. For a side from (10, 0) to (10, 20) and p at (4, 5), the
        // crossing is at x = 10, beyond 4, so it counts.
        if (((ya <= p.y && p.y < yb) || (yb <= p.y && p.y < ya)) && xa + (p.y - ya) / (yb - ya) * (xb - xa) > p.x)
            ++crossings;
    }
    // An even number of crossings means the point is outside.
    if (crossings % 2 == 0) return 0;
    // The outline handed back is that of the box itself; tolerance widens only the test.
    double cx[5] = {l, l, r, r, l}, cy[5] = {b, tp, tp, b, b};
    for (int k = 1; k < 4; ++k)
        RotatePointAbout(l, b, &cx[k], &cy[k], a);
    for (int k = 0; k < 5; ++k)
        corners[2 * k] = cx[k], corners[2 * k + 1] = cy[k];
    return 1;
}

// Connects this code to the picker and painter through function hooks, so it has to run before
// either can reach the text strings.
void InstallTextDrawing() {
    SetTextBoxPicker([](double tolerance, int index, double x, double y, double corners[10]) {
        return PickInTurnedTextBox(tolerance, index, PointD{x, y}, corners);
    });
    PainterHooks.DrawTexts = [](gdi::DcHandle dc, double left, double top, double right, double bottom) {
        // The filter holds only for this repaint. It is set back to 0 at the end, so a later
        // direct call of DrawTextStrings is not limited by mark.
        TextDrawing.RepaintMarkFilter = VectorPaint.VectorFilter;
        // Recognised characters take the place of the strings while OcrDisplayMode is 0 and at
        // least one object exists; otherwise the strings are painted. The two are never painted in
        // the same call.
        if (ApplicationDefaults.OcrDisplayMode == 0 && TextStrings.RasterObjectLast >= 0)
            DrawRecognisedChars(dc, left, top, right, bottom);
        else if (TextStrings.TextStringLast >= 0)
            (void)DrawTextStrings(dc, left, top, right, bottom);
        TextDrawing.RepaintMarkFilter = 0;
    };
}
