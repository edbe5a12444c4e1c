// Raster text: the entry dialog, the placement of its lines and their drawing into the raster.
#include "raster_edit/raster_text.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using gdi::Rect;
using ui::WindowHandle;

// Collects typed lines through a modal dialog and draws them as pixels into the working raster.
// PlaceRasterText runs the dialog in a loop. The dialog procedure hands its results back only
// through RasterText and Shell.DialogCancelled, so those fields must be set before a run and read
// right after it. Each confirmed entry becomes a RasterTextLine, and the whole batch then goes to
// the DrawLines hook or to RenderTextIntoRaster. The latter joins the boxes of the lines, takes
// one undo step over them and draws clipped to that area, so the box has to cover whatever the
// text may ink.
RasterTextState RasterText;
RasterTextHooksState RasterTextHooks;

namespace {

constexpr double kPi = 3.1415926535897;
// Control numbers of the RASTERSTRINGIN dialog; reading and writing fields finds the controls by
// these numbers alone, so they must agree with its template.
constexpr int TextEdit = 1000, HeightEdit = 1001, OriginXEdit = 1002, OriginYEdit = 1003, AngleEdit = 1004;
constexpr int FaceLabel = 1005;
// The buttons start at 3 because 1 and 2 are the standard IDOK and IDCANCEL.
constexpr int NewLineButton = 3, HelpButton = 4, FontButton = 5;
constexpr int HelpTopic = 3009;

// Turns font pixels into the measure of the height field, rounded to the nearest whole number: 27
// gives 16.2 + 0.5, cut to 16. Several heights share one shown value, as 28 and 29 both give 17,
// so the way back is not exact.
int ShownHeight(int fontHeight) {
    return int(std::trunc(fontHeight * 0.60000024 + 0.5));
}

// Reads a signed number; the cast to int brings a negative entry back from the unsigned return
// value. A field that holds no number yields the fallback, which the callers set to the value
// already in force.
int ReadInt(WindowHandle dialog, int id, int fallback) {
    bool ok = false;
    const unsigned v = ui::GetDlgItemInt(dialog, id, &ok, true);
    return ok ? int(v) : fallback;
}

// Fills the controls from RasterText. The origin is cut to whole pixels for display, and since
// ReadFields takes it back from the field, a start of 84.5 computed for a next line becomes 84.
void ShowFields(WindowHandle dialog) {
    const RasterTextState& t = RasterText;
    (void)ui::SetDlgItemText(dialog, TextEdit, t.TextEntryBuffer);
    (void)ui::SetDlgItemText(dialog, FaceLabel, t.RasterTextFont.Face);
    (void)ui::SetDlgItemInt(dialog, AngleEdit, unsigned(t.TextEntryAngle), true);
    (void)ui::SetDlgItemInt(dialog, HeightEdit, unsigned(ShownHeight(t.RasterTextFont.Height)), true);
    (void)ui::SetDlgItemInt(dialog, OriginXEdit, unsigned(int(std::trunc(t.TextEntryOrigin[0]))), true);
    (void)ui::SetDlgItemInt(dialog, OriginYEdit, unsigned(int(std::trunc(t.TextEntryOrigin[1]))), true);
}

void ReadFields(WindowHandle dialog) {
    RasterTextState& t = RasterText;
    std::string text = ui::GetDlgItemText(dialog, TextEdit);
    // One place of the limit belongs to the terminator, so 255 admits 254 bytes. The inner max
    // keeps a limit of 0 from turning into a huge size.
    if (int(text.size()) > t.TextEntryMaxLength - 1) text.resize(size_t(std::max(t.TextEntryMaxLength - 1, 0)));
    t.TextEntryBuffer = text;
    t.TextEntryAngle = ReadInt(dialog, AngleEdit, t.TextEntryAngle);
    // The field shows the height in the dialog's own measure; the font keeps it in pixels.
    const int shown = ShownHeight(t.RasterTextFont.Height);
    const int typed = ReadInt(dialog, HeightEdit, shown);
    // The height changes only when the field was edited. Converting an untouched field back would
    // shrink the font: 29 is shown as 17, and 17 converts to 28.
    if (typed != shown) {
        const int height = int(std::trunc(typed * 1.666666 + 0.5));
        // Both copies are set: this line is drawn with TextEntryHeight, while the font's height is
        // what the next dialog starts from.
        t.TextEntryHeight = height;
        t.RasterTextFont.Height = height;
    }
    t.TextEntryOrigin[0] = ReadInt(dialog, OriginXEdit, int(std::trunc(t.TextEntryOrigin[0])));
    t.TextEntryOrigin[1] = ReadInt(dialog, OriginYEdit, int(std::trunc(t.TextEntryOrigin[1])));
}

// Returns 1 for messages it handled and 0 for the rest. OK and New Line both close with IDOK, so
// the caller tells them apart by TextEntryNewLine and recognises a cancel by
// Shell.DialogCancelled.
intptr_t RasterTextEditDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    RasterTextState& t = RasterText;
    switch (message) {
    case ui::WM_INITDIALOG:
        // ReadFields leaves TextEntryHeight alone when the height field is unchanged, so it must
        // hold the font's height from the start.
        t.TextEntryHeight = t.RasterTextFont.Height;
        // Both flags are cleared on opening, or the outcome of the previous dialog would still be
        // read after this one.
        Shell.DialogCancelled = 0;
        t.TextEntryNewLine = 0;
        ShowFields(dialog);
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK:
            ReadFields(dialog);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case NewLineButton:
            ReadFields(dialog);
            t.TextEntryNewLine = 1;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            // The fields are not read on a cancel, so the text, angle and origin in RasterText
            // stay as they were before the dialog.
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case FontButton:
            // The chosen font goes straight into RasterTextFont and therefore outlives a cancel of
            // this dialog. The height field is rewritten below, replacing a height typed but not
            // yet read.
            ChooseRasterTextFont(dialog);
            (void)ui::SetDlgItemText(dialog, FaceLabel, t.RasterTextFont.Face);
            t.TextEntryHeight = t.RasterTextFont.Height;
            (void)ui::SetDlgItemInt(dialog, HeightEdit, unsigned(ShownHeight(t.RasterTextFont.Height)), true);
            return 1;
        case HelpButton:
            if (RasterTextHooks.ShowHelp) RasterTextHooks.ShowHelp(dialog, HelpTopic);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}

// The colour the lines are drawn in: black without a drawing colour; the custom colour in a raster
// without a colour table (and wherever the drawing colour has no table entry); else its entry.
gdi::ColorRef LineColour() {
    const int index = Colour.DrawColorIndex;
    if (index <= -1) return gdi::Rgb(0, 0, 0);
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const bool plain24 = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1;
    // Negative indexes have returned above, so the cast to size_t is exact and the size test keeps
    // the lookup inside the table.
    if (plain24 || index == 999 || size_t(index) >= table.size()) return Colour.CurrentColour;
    const gdi::RgbQuad& q = table[size_t(index)];
    return gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The colour index the lines' text strings record: 0 without a drawing colour, 6 for a colour
// picked from a raster of more colours than a table holds, else the drawing colour's index.
int LineColourIndex() {
    const int index = Colour.DrawColorIndex;
    if (index <= -1) return 0;
    const bool manyColours = WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1;
    if (PixelAccess.ActiveColorIndex >= 0 && manyColours) return 6;
    return index;
}

// The line's height within the image: at least 6 pixels (as far as the image allows), below its
// height.
int LineHeight(int wanted, int64_t imageHeight) {
    // The lower bound is cut to the upper one because std::clamp needs them in order. In an image
    // 4 pixels high both are 3, so any wanted height becomes 3.
    const int highest = int(std::max<int64_t>(1, std::min<int64_t>(imageHeight - 1, 1 << 20)));
    return std::clamp(wanted, std::min(6, highest), highest);
}

platform::text::FontSpec SpecOf(const TextFontChoice& f, int height, int angleTenths) {
    platform::text::FontSpec s;
    // A negative lfHeight asks GDI for the character height without internal leading. Zero would
    // select a default size, hence at least 1.
    s.lfHeight = -std::max(1, height);
    // GDI's compatible graphics mode expects escapement and orientation to be equal, so both take
    // the line's angle.
    s.lfEscapement = s.lfOrientation = angleTenths;
    s.lfWeight = f.Weight;
    s.lfItalic = f.Italic;
    s.lfUnderline = f.Underline;
    s.lfStrikeOut = f.StrikeOut;
    s.lfCharSet = f.CharSet;
    s.lfClipPrecision = platform::text::CLIP_LH_ANGLES;
    // A LOGFONT face name has 32 places, terminator included.
    s.lfFaceName = f.Face.substr(0, 31);
    return s;
}

// Takes back only what the request carries: StrikeOut and CharSet keep their values, and a height
// of 0 or less leaves the old one.
void ChooseFontFor(TextFontChoice& f, WindowHandle owner) {
    ui::FontRequest request;
    request.owner = owner;
    request.faceName = f.Face;
    request.height = f.Height;
    request.weight = f.Weight;
    request.italic = f.Italic != 0;
    request.underline = f.Underline != 0;
    if (!ui::ChooseFont(request)) return;
    f.Face = request.faceName.substr(0, 31);
    if (request.height > 0) f.Height = request.height;
    f.Weight = request.weight;
    f.Italic = request.italic ? 1 : 0;
    f.Underline = request.underline ? 1 : 0;
}

} // namespace

// Mirrors the typed clockwise angle into GDI's counter-clockwise tenths, whole turns removed
// first: 450 leaves 90 and gives 2700, -450 gives 900.
int StoredTextAngle(int typed) {
    // In 64 bits the smallest int can be negated without overflow.
    const int64_t a = typed;
    if (a > 0) return int((360 - a % 360) * 10);
    return int(((a < 0 ? -a : a) % 360) * 10);
}

// Measures the line unturned, grows that extent, turns its four corners about the origin and takes
// the rectangle around them. A line wholly outside the image comes back with right < left or
// bottom < top, which the caller tests for.
Rect RasterTextBox(const RasterTextLine& line) {
    const int64_t width = ImageWidth(), height = RasterHeight();
    double cx = 0, cy = 0;
    (void)platform::text::MeasureText(SpecOf(line.Font, line.Height, 0),
                                      line.Font.Italic ? line.Text + " " : line.Text, &cx, &cy);
    const double x0 = std::trunc(line.OriginX), y0 = std::trunc(line.OriginY);
    // The measured extent grown by half, so overhangs and descents stay inside.
    const double right = x0 + 1.5 * cx, top = y0 - 1.5 * cy, bottom = y0 + 0.5 * cy;
    const double left = x0 - 0.5 * cy;
    const double a = line.AngleTenths / 10.0 * kPi / 180.0;
    const double ca = std::cos(a), sa = std::sin(a);
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (const PointD& p : {PointD{left, top}, PointD{right, top}, PointD{right, bottom}, PointD{left, bottom}}) {
        // Turned counter-clockwise as displayed about the origin, as the text is.
        const double dx = p.x - x0, dy = p.y - y0;
        // Image y grows downward, which explains the signs: at 90 degrees a corner 10 pixels right
        // of the origin lands 10 pixels above it.
        const double x = x0 + dx * ca + dy * sa, y = y0 - dx * sa + dy * ca;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The limits -1 and hi lie just outside the image, so a box off either side stays inverted
    // after the next two steps instead of shrinking to an edge pixel.
    auto clampTo = [](double v, int64_t hi) { return int32_t(std::clamp<double>(std::floor(v), -1.0, double(hi))); };
    Rect r{clampTo(minX, width), clampTo(minY, height), clampTo(std::ceil(maxX), width), clampTo(std::ceil(maxY), height)};
    r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
    r.right = std::min<int32_t>(r.right, int32_t(width - 1)), r.bottom = std::min<int32_t>(r.bottom, int32_t(height - 1));
    return r;
}

// Works in two passes, since the undo step needs the joined box of all lines before the first one
// is drawn.
int RenderTextIntoRaster(const std::vector<RasterTextLine>& lines, Rect* changed) {
    const int64_t width = ImageWidth(), height = RasterHeight();
    if (!WorkingRaster.RasterBits || !WorkingRaster.RasterDC || width <= 0 || height <= 0) return -2;
    // Starts inverted, so the first line that counts sets all four sides.
    Rect box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), -1, -1};
    bool any = false;
    for (const RasterTextLine& line : lines) {
        if (line.Text.empty()) continue;
        const Rect r = RasterTextBox(line);
        if (r.right < r.left || r.bottom < r.top) continue;
        box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right), box.bottom = std::max(box.bottom, r.bottom);
        any = true;
    }
    if (!any) return -2;
    if (SaveRasterEdit(box.left, box.top, box.right, box.bottom) != 0) return -1;
    const gdi::DcHandle dc = WorkingRaster.RasterDC;
    // The clip, background mode and alignment set below last until RestoreDC. The box is inclusive
    // while a GDI clip leaves out its right and bottom edges, hence the + 1 there.
    const int saved = gdi::SaveDC(dc);
    // Only the saved area is drawn over, so UnDo puts back every pixel the text changed.
    (void)gdi::IntersectClipRect(dc, box.left, box.top, box.right + 1, box.bottom + 1);
    (void)gdi::SetBkMode(dc, gdi::TRANSPARENT);
    (void)platform::text::SetTextAlign(dc, platform::text::TA_LEFT | platform::text::TA_BOTTOM);
    for (const RasterTextLine& line : lines) {
        if (line.Text.empty()) continue;
        const gdi::FontHandle font =
            platform::text::CreateFontIndirect(SpecOf(line.Font, int(RoundHalfAway(line.Height)), line.AngleTenths));
        // The previous font must be selected again before this one is deleted, because GDI does
        // not free a font still selected into a device context.
        const gdi::GdiObject old = gdi::SelectObject(dc, gdi::GdiObject(font));
        (void)gdi::SetTextColor(dc, line.Colour);
        (void)platform::text::TextOut(dc, int32_t(std::trunc(line.OriginX)), int32_t(std::trunc(line.OriginY)),
                                      line.Text);
        (void)gdi::SelectObject(dc, old);
        (void)gdi::DeleteObject(gdi::GdiObject(font));
    }
    (void)gdi::RestoreDC(dc, saved);
    // The returns of -1 and -2 come before this point and leave the flag and changed as they were.
    RasterPaste.PasteApplied = 1;
    if (changed) *changed = box;
    return 0;
}

int PlaceRasterText(WindowHandle window, int x, int y, Rect* changed) {
    RasterTextState& t = RasterText;
    const int64_t width = ImageWidth(), height = RasterHeight();
    if (!WorkingRaster.RasterBits || width <= 0 || height <= 0) return 0;
    // Origin, text and angle start afresh with each placement; the height is missing here because
    // the dialog takes it from the font when it opens.
    t.TextEntryOrigin[0] = x, t.TextEntryOrigin[1] = y;
    t.TextEntryBuffer.clear();
    t.TextEntryMaxLength = 255;
    t.TextEntryAngle = 0;
    const gdi::ColorRef colour = LineColour();
    const int colourIndex = LineColourIndex();
    std::vector<RasterTextLine> lines;
    for (;;) {
        (void)ui::DialogBox("RASTERSTRINGIN", window, RasterTextEditDialog);
        // A cancel discards just the entry on screen; lines confirmed earlier with New Line are
        // still drawn after the loop.
        if (Shell.DialogCancelled == 1) break;
        // An empty entry adds no line, yet with New Line the origin still moves on, which leaves a
        // blank line.
        if (!t.TextEntryBuffer.empty()) {
            RasterTextLine line;
            line.Text = t.TextEntryBuffer;
            line.AngleTenths = StoredTextAngle(t.TextEntryAngle);
            line.Height = LineHeight(t.TextEntryHeight, height);
            line.Colour = colour;
            line.ColourIndex = colourIndex;
            line.Font = t.RasterTextFont;
            // Integer division: a height of 27 gives 13. In a 200 x 100 image the origin must then
            // lie within 0 to 186 across and 13 to 99 down; otherwise both coordinates fall back
            // to the clicked pixel together.
            const double h = line.Height / 2;
            const double ox = t.TextEntryOrigin[0], oy = t.TextEntryOrigin[1];
            const bool fits = ox >= 0 && ox <= double(width - 1) - h && oy >= h && oy <= double(height - 1);
            line.OriginX = fits ? ox : x;
            line.OriginY = fits ? oy : y;
            lines.push_back(line);
        }
        if (t.TextEntryNewLine != 1) break;
        // The next line starts below this one across the text's direction (a positive typed angle
        // turns the text clockwise as displayed).
        const double a = t.TextEntryAngle * kPi / 180.0;
        // At height 27 the step is 31 pixels: straight down for angle 0, and 31 to the left for a
        // typed 90, where the text runs downward.
        const double step = t.TextEntryHeight + 4;
        t.TextEntryOrigin[0] -= step * std::sin(a);
        t.TextEntryOrigin[1] += step * std::cos(a);
        t.TextEntryBuffer.clear();
        t.TextEntryMaxLength = 255;
    }
    if (lines.empty()) return 0;
    if (RasterTextHooks.DrawLines)
        (void)RasterTextHooks.DrawLines(lines, changed);
    else
        (void)RenderTextIntoRaster(lines, changed);
    return 1;
}

void ChooseRasterTextFont(WindowHandle owner) {
    ChooseFontFor(RasterText.RasterTextFont, owner);
}

void ChooseVectorTextFont(WindowHandle owner) {
    ChooseFontFor(RasterText.VectorTextFont, owner);
}

// Both fonts return to their defaults too; the installed hooks are kept.
void ResetRasterTextState() {
    RasterText = {};
}
