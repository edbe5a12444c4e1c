// The toolbar's table, look, hit test and tips.
#include "shell/bars/toolbar.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

using namespace platform::gdi;
namespace ui = platform::ui;

// The one record the toolbar functions share. It owns the loaded strip bitmap and holds the tip
// and help texts, while the button states are not kept here: callers pass them in at each paint.
// ToolCursor borrows the strip handle, so code that deletes or replaces the strip must update
// ToolCursor as well.
ToolbarState Toolbars;

namespace {

// Doubles as the background key: a strip pixel of exactly this colour counts as "no glyph" in
// GlyphMask, and ComposeButton dithers only pixels that still have it. Strips drawn on another
// grey would lose their embossing shape and dither.
constexpr ColorRef FaceColour = Rgb(192, 192, 192);
constexpr ColorRef ShadowColour = Rgb(128, 128, 128);
constexpr ColorRef HighlightColour = Rgb(255, 255, 255);
constexpr const char* UnavailableTail = "\r\nCurrently unavailable.\r\nNo raster image loaded.";

std::array<std::string, ToolbarButtonTotal> TableTexts() {
    std::array<std::string, ToolbarButtonTotal> texts;
    for (int i = 0; i < ToolbarButtonTotal; ++i)
        texts[size_t(i)] = ToolbarButtonTable()[size_t(i)].help;
    return texts;
}

// Also turns away the -1 that HitTestToolbar gives for a miss, so its result can go straight to
// the text functions.
bool ValidIndex(int index) {
    return index >= 0 && index < ToolbarButtonTotal;
}

// A 22 x 20 button face composed in memory before it goes to the window in one copy.
class Face {
  public:
    // Starts as a blank face, so ComposeButton need only write what differs from it.
    Face() : pixels_(size_t(ToolbarFaceWidth * ToolbarFaceHeight), FaceColour) {}
    // Unlike Set, this does no range check; the caller must keep x and y within the face.
    ColorRef Get(int x, int y) const { return pixels_[size_t(y * ToolbarFaceWidth + x)]; }
    // Pixels off the face are dropped, so HLine and VLine may run past an edge without harm.
    void Set(int x, int y, ColorRef c) {
        if (x >= 0 && y >= 0 && x < ToolbarFaceWidth && y < ToolbarFaceHeight)
            pixels_[size_t(y * ToolbarFaceWidth + x)] = c;
    }
    void HLine(int x, int y, int width, ColorRef c) {
        for (int i = 0; i < width; ++i)
            Set(x + i, y, c);
    }
    void VLine(int x, int y, int height, ColorRef c) {
        for (int i = 0; i < height; ++i)
            Set(x, y + i, c);
    }
    void Blit(DcHandle dc, int x, int y) const {
        BitmapInfoBlock info;
        info.bmiHeader.biWidth = ToolbarFaceWidth;
        // The negative height makes the section top-down, so row 0 of the buffer is the top row of
        // the face and the copy loop needs no flip.
        info.bmiHeader.biHeight = -ToolbarFaceHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        uint8_t* bits = nullptr;
        BitmapHandle section = CreateDibSection(DcHandle{}, info, &bits);
        if (!section || !bits) return;
        // Rows of a 24-bit bitmap are padded, so the step between them is the stride and not
        // simply width times 3.
        const uint32_t stride = GetDibStride(section);
        for (int row = 0; row < ToolbarFaceHeight; ++row)
            for (int col = 0; col < ToolbarFaceWidth; ++col) {
                const ColorRef c = Get(col, row);
                uint8_t* p = bits + size_t(row) * stride + size_t(col) * 3;
                // A 24-bit DIB stores blue first, then green, then red.
                p[0] = GetBValue(c);
                p[1] = GetGValue(c);
                p[2] = GetRValue(c);
            }
        DcHandle memory = CreateCompatibleDc(dc);
        BitmapHandle old = SelectObject(memory, section);
        BitBlt(dc, x, y, ToolbarFaceWidth, ToolbarFaceHeight, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // before both are deleted.
        SelectObject(memory, old);
        DeleteDc(memory);
        DeleteObject(section);
    }

  private:
    std::vector<ColorRef> pixels_;
};

// The glyph pixel (gx, gy) of a button from the strip in use; the face colour where there is none.
ColorRef GlyphPixel(int index, int gx, int gy) {
    const uint8_t* bits = GetDibBits(Toolbars.Strip);
    const BitmapInfoBlock* info = GetDibInfo(Toolbars.Strip);
    // Without a usable 24-bit strip each glyph pixel reads as background, so the button still gets
    // its frame but no picture.
    if (!bits || !info || info->bmiHeader.biBitCount != 24) return FaceColour;
    // The button's index is also its cell number in the strip, and the 16 x 16 glyph starts 4
    // pixels right and 3 down inside the cell. For button 2, glyph pixel (0, 0) is at x = 2 *
    // ToolbarCellWidth + 4, y = 3.
    const int x = ToolbarCellWidth * index + 4 + gx, y = 3 + gy;
    // The height may be negative, which marks a top-down bitmap; only its size matters for the
    // range check.
    const int height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    if (x >= info->bmiHeader.biWidth || y >= height) return FaceColour;
    const uint8_t* p = bits + size_t(y) * GetDibStride(Toolbars.Strip) + size_t(x) * 3;
    return Rgb(p[2], p[1], p[0]);
}

// The glyph's mask: true where the glyph draws (pixels of neither the face nor the highlight).
using Mask = std::array<std::array<bool, 16>, 16>;
// With withHighlight set, white pixels count as background along with the face colour; without it
// they belong to the glyph.
Mask GlyphMask(int index, bool withHighlight) {
    Mask mask{};
    for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
            const ColorRef c = GlyphPixel(index, gx, gy);
            mask[size_t(gy)][size_t(gx)] = !(c == FaceColour || (withHighlight && c == HighlightColour));
        }
    return mask;
}

// Layers the states on a blank face in a fixed order: sunken frame, glyph, embossing, dither, hot
// frame. The order matters because the dither looks at the pixels already there.
void ComposeButton(Face& face, int index, uint16_t state, bool hot) {
    const bool checked = state & ToolbarCheckedBit;
    const bool pressed = state & ToolbarPressedBit;
    const bool disabled = state & ToolbarDisabledBit;
    const bool indeterminate = state & ToolbarIndeterminateBit;
    int offset = 2;
    // Shadow on the left and top with highlight on the right and bottom looks sunken, and the
    // glyph moves from offset 2 to 3 to go down with it. At offset 3 the last glyph row is 3 + 15
    // = 18, just inside the bottom line at 19.
    if (checked || pressed) {
        face.VLine(0, 0, ToolbarFaceHeight, ShadowColour);
        face.HLine(0, 0, ToolbarFaceWidth, ShadowColour);
        face.VLine(ToolbarFaceWidth - 1, 0, ToolbarFaceHeight, HighlightColour);
        face.HLine(0, ToolbarFaceHeight - 1, ToolbarFaceWidth, HighlightColour);
        offset = 3;
    }
    // Pressed wins over the remaining states: a button both pressed and disabled shows its normal
    // glyph and returns before the embossing and the dither.
    if (pressed || !disabled) {
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx)
                face.Set(offset + gx, offset + gy, GlyphPixel(index, gx, gy));
        if (pressed) return;
    }
    if (disabled) {
        // Embossed: the glyph's shape in the highlight one pixel down and right, then in the shadow.
        const Mask mask = GlyphMask(index, true);
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx)
                if (mask[size_t(gy)][size_t(gx)]) face.Set(offset + gx + 1, offset + gy + 1, HighlightColour);
        // The shadow pass comes second so that it wins where the two shapes overlap, leaving the
        // highlight visible only where the shifted copy sticks out.
        for (int gy = 0; gy < 16; ++gy)
            for (int gx = 0; gx < 16; ++gx)
                if (mask[size_t(gy)][size_t(gx)]) face.Set(offset + gx, offset + gy, ShadowColour);
    }
    if (checked || indeterminate) {
        // The dither of face and highlight shows around the glyph, never through it.
        const Mask mask = GlyphMask(index, !indeterminate);
        // A checked button has a one-pixel frame to spare, so the dither starts at 1; an
        // indeterminate one alone has no frame and keeps a two-pixel margin.
        const int inset = checked ? 1 : 2;
        for (int y = inset; y < ToolbarFaceHeight - inset; ++y)
            for (int x = inset; x < ToolbarFaceWidth - inset; ++x) {
                const int gx = x - offset, gy = y - offset;
                const bool glyph = gx >= 0 && gy >= 0 && gx < 16 && gy < 16 && mask[size_t(gy)][size_t(gx)];
                // Every other pixel turns white in a checkerboard: (2, 2) has the even sum 4 and
                // is set, (3, 2) has 5 and stays grey.
                if (!glyph && face.Get(x, y) == FaceColour && (x + y) % 2 == 0)
                    face.Set(x, y, HighlightColour);
            }
    }
    // The raised frame is for a button with no other state. The highlight lines stop one pixel
    // short and the shadow lines run the full length, so the shadow takes the top right and bottom
    // left corners.
    if (hot && !checked && !pressed && !indeterminate && !disabled) {
        face.VLine(0, 0, ToolbarFaceHeight - 1, HighlightColour);
        face.HLine(0, 0, ToolbarFaceWidth - 1, HighlightColour);
        face.VLine(ToolbarFaceWidth - 1, 0, ToolbarFaceHeight, ShadowColour);
        face.HLine(0, ToolbarFaceHeight - 1, ToolbarFaceWidth, ShadowColour);
    }
}

// A context in the identity mapping with no clipping, put back as it was at the end.
class PlainMapping {
  public:
    // Toolbar coordinates are client pixels, so any origin or map mode the caller has set must be
    // out of the way while drawing. SaveDC comes first so that the destructor can bring back both
    // the mapping and the clipping.
    explicit PlainMapping(DcHandle dc) : dc_(dc), saved_(dc ? SaveDC(dc) : 0) {
        if (!dc_) return;
        SetMapMode(dc_, MM_TEXT);
        SetWindowOrgEx(dc_, 0, 0, nullptr);
        SetViewportOrgEx(dc_, 0, 0, nullptr);
        SelectClipRgn(dc_, RegionHandle{});
    }
    ~PlainMapping() {
        if (dc_ && saved_) RestoreDC(dc_, saved_);
    }
    // A copy would restore the same saved state a second time.
    PlainMapping(const PlainMapping&) = delete;
    PlainMapping& operator=(const PlainMapping&) = delete;

  private:
    DcHandle dc_;
    int saved_;
};

// LineTo leaves out the end point, so callers pass one past the last pixel wanted: 1 to 727 draws
// x = 1 to 726. The previous pen goes back, which lets the caller delete its own afterwards.
void PenLine(DcHandle dc, PenHandle pen, int x0, int y0, int x1, int y1) {
    const GdiObject old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

} // namespace

// A row's position is the button's index everywhere: the strip cell, the painted states, the fixed
// numbers in UpdateToolbarTooltips and the list in ToolbarButtonIsOneShot. Inserting or moving a
// row means changing all of these together. Neighbours lie 23 pixels apart, or 33 where a group
// ends, as from 72 to 105.
const std::array<ToolbarButtonEntry, ToolbarButtonTotal>& ToolbarButtonTable() {
    static const std::array<ToolbarButtonEntry, ToolbarButtonTotal> table = {{
        {466, 3, 5, "New Raster File"},
        {102, 26, 5, "Load Raster File"},
        {136, 49, 5, "Save Raster File"},
        {100, 72, 5, "Load from Twain Source"},
        {103, 105, 5, "Load Vector File"},
        {154, 128, 5, "Save Vector File"},
        {461, 161, 5, "Print Raster Image"},
        {462, 184, 5, "Print Vector Image"},
        {653, 217, 5, "Window Mode"},
        {105, 240, 5, "View Raster Image"},
        {418, 263, 5, "View Vector Image"},
        {419, 286, 5, "View Both Images"},
        {253, 309, 5, "Zoom In"},
        {284, 332, 5, "Zoom Out"},
        {222, 355, 5, "Zoom Window"},
        {219, 378, 5, "Zoom Extents"},
        {605, 401, 5, "Pan View"},
        {497, 434, 5, "Negate Image"},
        {672, 457, 5, "Rotate Image by Line"},
        {652, 480, 5, "Auto Deskew Image"},
        {650, 503, 5, "Simple Threshold Image"},
        {891, 526, 5, "Adaptive Threshold Image"},
        {452, 549, 5, "Remove Image Speckles"},
        {182, 572, 5, "Remove Image Holes"},
        {498, 595, 5, "Thicken Image Lines"},
        {499, 618, 5, "Thicken Image Pixels"},
        {314, 641, 5, "Smooth Image"},
        {240, 674, 5, "Select"},
        {701, 697, 5, "Paste"},
        {171, 3, 34, "Raster Edit Mode"},
        {172, 26, 34, "Vector Edit Mode"},
        {138, 59, 34, "Draw Mode"},
        {139, 82, 34, "Erase Mode"},
        {163, 105, 34, "UnDo Edit"},
        {140, 128, 34, "Draw or Erase Line"},
        {141, 151, 34, "Draw or Erase Ortho Line"},
        {142, 174, 34, "Draw or Erase Rectangle"},
        {143, 197, 34, "Draw or Erase Circle"},
        {144, 220, 34, "Draw or Erase Arc"},
        {569, 243, 34, "Draw or Erase Bezier"},
        {782, 266, 34, "Draw or Erase Polyline"},
        {145, 289, 34, "Draw or Erase Point"},
        {783, 312, 34, "Draw or Erase Polygon"},
        {570, 335, 34, "Draw or Erase PolyBezier"},
        {196, 358, 34, "Draw, Edit or Erase Text"},
        {197, 391, 34, "Move Vector Grab Point"},
        {216, 414, 34, "Ortho Move Vector Grab Point"},
        {210, 437, 34, "Split Line (Add Grab Point)"},
        {213, 460, 34, "Join Vectors (Remove Grab Point)"},
        {209, 483, 34, "Change Arc to Line Vector"},
        {408, 506, 34, "Change Line to Arc Vector"},
        {564, 529, 34, "Change Bezier to Line Vector"},
        {565, 552, 34, "Change Line to Bezier Vector"},
        {604, 575, 34, "Change Line to Alternative Line Vector"},
        {506, 598, 34, "Change Vector Color to Pick Color"},
        {838, 621, 34, "Query Vector Type"},
        {339, 654, 34, "Pick Color"},
        {348, 677, 34, "Raster Flood Color"},
        {624, 710, 34, "Template Draw"},
        {108, 743, 34, "OCR Viewed Raster Image"},
        {211, 766, 34, "Vectorize Viewed Raster Image"},
        {212, 789, 34, "OCR + Vectorize Viewed Raster Image"},
    }};
    return table;
}

// The strip is deleted and the tip source detached before the record is cleared, since clearing it
// loses both handles. The tool cursor's borrowed handle and cached cell must go too, or they would
// refer to the deleted strip.
void ResetToolbarState() {
    if (Toolbars.Strip) DeleteObject(Toolbars.Strip);
    if (Toolbars.TooltipWindow) ui::SetToolTipSource(Toolbars.TooltipWindow, {});
    Toolbars = {};
    ToolCursor.GlyphStrip = {};
    ToolCursor.GlyphCacheCell = -1;
}

// A DrawColorIndex of -1 selects a plain strip and any other value a coloured one. Any
// VectorEditMode but 1 gives a raster strip, even when no edit mode is on.
const char* ToolbarStripName(const ToolbarModes& modes) {
    const bool coloured = modes.DrawColorIndex != -1;
    if (modes.VectorEditMode == 1) return coloured ? "BUTTONS_VECTOR_COLOURED" : "BUTTONS_VECTOR";
    return coloured ? "BUTTONS_RASTER_COLOURED" : "BUTTONS_RASTER";
}

void LoadToolbarBitmaps(const ToolbarModes& modes) {
    const std::string name = ToolbarStripName(modes);
    // Cheap to call after each mode change, as nothing is loaded while the name stays the same.
    // After a failed load there is no strip, so the next call tries again.
    if (Toolbars.Strip && name == Toolbars.StripName) return;
    if (Toolbars.Strip) DeleteObject(Toolbars.Strip);
    Toolbars.Strip = ui::LoadBitmap(name);
    Toolbars.StripName = Toolbars.Strip ? name : std::string();
    // The tool picture over the view is a cell of this strip: it follows the strip, and its cached
    // pixels are of the strip just deleted.
    ToolCursor.GlyphStrip = Toolbars.Strip;
    ToolCursor.GlyphCacheCell = -1;
}

// Returns the first button in table order whose cell holds the point, edges included, or -1 for
// the gaps and for points outside the buttons.
int HitTestToolbar(Point p) {
    if (p.y >= ToolbarBandHeight) return -1;
    const auto& table = ToolbarButtonTable();
    for (int i = 0; i < ToolbarButtonTotal; ++i) {
        const ToolbarButtonEntry& b = table[size_t(i)];
        if (p.x >= b.x && p.x <= b.x + ToolbarCellWidth - 1 && p.y >= b.y &&
            p.y <= b.y + ToolbarCellHeight - 1)
            return i;
    }
    return -1;
}

void DrawToolbarFrame(DcHandle dc) {
    if (!dc) return;
    const PlainMapping plain(dc);
    Rect client{0, 0, 0, ToolbarBandHeight};
    // If the client width cannot be had, the right edge of the context's clip box stands in for
    // it.
    if (!ui::GetClientRect(Shell.MainWindowHandle, &client)) {
        Rect box;
        if (GetClipBox(dc, &box) != 0) client.right = box.right;
    }
    const PenHandle grey = CreatePen(PS_SOLID, 1, ShadowColour);
    const PenHandle white = CreatePen(PS_SOLID, 1, HighlightColour);
    const PenHandle black = CreatePen(PS_SOLID, 1, Rgb(0, 0, 0));
    const BrushHandle face = CreateSolidBrush(FaceColour);
    const GdiObject oldPen = SelectObject(dc, grey);
    const GdiObject oldBrush = SelectObject(dc, face);
    // Rectangle fills with the brush and outlines with the pen, leaving out the right and bottom
    // coordinates, so the lowest grey row is ToolbarBandHeight - 1. This wipes the whole band, so
    // buttons must be painted after it.
    Rectangle(dc, 0, 0, client.right, ToolbarBandHeight);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    const int bottom = ToolbarBandHeight - 1;
    PenLine(dc, white, 1, 1, 727, 1);
    PenLine(dc, white, 1, 1, 1, bottom - 2);
    PenLine(dc, grey, 0, bottom - 2, client.right, bottom - 2);
    PenLine(dc, black, 0, bottom - 1, client.right, bottom - 1);
    // A grey line with a white one just to its right looks like a groove; low is the last row
    // drawn.
    auto etched = [&](int x, int top, int low) {
        PenLine(dc, grey, x, top, x, low + 1);
        PenLine(dc, white, x + 1, top, x + 1, low + 1);
    };
    // Each divider is 29 pixels right of the x of the last button in its group, such as 72 + 29 =
    // 101. They are not worked out from the table, so moving a button means moving its divider by
    // hand.
    for (int x : {101, 157})
        etched(x, 5, 27);
    for (int x : {213, 430, 670})
        etched(x, 5, 56);
    for (int x : {55, 387, 650, 706, 739})
        etched(x, 34, 56);
    // The closing line of each button row is grey only, 29 pixels past the last button: 789 + 29 =
    // 818 and 697 + 29 = 726.
    PenLine(dc, grey, 818, 34, 818, 57);
    PenLine(dc, grey, 726, 5, 726, 28);
    // None of these is still selected, as the old pen and brush went back above and PenLine
    // restores after itself.
    DeleteObject(grey);
    DeleteObject(white);
    DeleteObject(black);
    DeleteObject(face);
}

void PaintToolbarButton(DcHandle dc, int index, uint16_t state, bool hot) {
    if (!dc || !ValidIndex(index)) return;
    const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(index)];
    Face face;
    ComposeButton(face, index, state, hot);
    const PlainMapping plain(dc);
    // The face sits one pixel inside the cell: button 0 at (3, 5) is copied to (4, 6), while the
    // hit test counts from (3, 5).
    face.Blit(dc, b.x + 1, b.y + 1);
}

// The frame goes first because it fills the band. The dividers at 213, 430 and 670 also cross the
// second row, where the button faces painted later cover most of them. A hotButton of -1 matches
// no button.
void PaintToolbar(DcHandle dc, const std::array<uint16_t, ToolbarButtonTotal>& states, int hotButton) {
    DrawToolbarFrame(dc);
    for (int i = 0; i < ToolbarButtonTotal; ++i)
        PaintToolbarButton(dc, i, states[size_t(i)], i == hotButton);
}

void CreateToolbarTooltips(ui::WindowHandle window, const ToolbarModes& modes) {
    // Moving to another window detaches the tips from the old one first.
    if (Toolbars.TooltipWindow && Toolbars.TooltipWindow != window)
        ui::SetToolTipSource(Toolbars.TooltipWindow, {});
    Toolbars.HelpText = TableTexts();
    Toolbars.TipText = TableTexts();
    Toolbars.TooltipWindow = window;
    // The callback captures nothing and reads Toolbars when a tip is wanted. Over a button it
    // first rebuilds the texts from ModesSource, if set, so the tip fits the modes of that moment;
    // a miss gives an empty text.
    ui::SetToolTipSource(window, [](Point p) {
        const int button = HitTestToolbar(p);
        if (button >= 0 && Toolbars.ModesSource) UpdateToolbarTooltips(Toolbars.ModesSource());
        return ToolbarTipText(button);
    });
    UpdateToolbarTooltips(modes);
}

void UpdateToolbarTooltips(const ToolbarModes& modes) {
    // Text 0 serves as the "already filled" mark. That works because nothing below rewrites it.
    if (Toolbars.HelpText[0].empty()) {
        Toolbars.HelpText = TableTexts();
        Toolbars.TipText = TableTexts();
    }
    // Raster is tested first and wins if both modes are 1.
    const std::string prefix = modes.RasterEditMode == 1   ? "Raster "
                               : modes.VectorEditMode == 1 ? "Vector "
                                                           : "";
    // Tip and help text change together for the pens and drawing tools; the direct TipText writes
    // below leave the help text as the table has it.
    auto setBoth = [](int i, const std::string& text) {
        Toolbars.TipText[size_t(i)] = text;
        Toolbars.HelpText[size_t(i)] = text;
    };
    setBoth(31, prefix + "Draw ");
    setBoth(32, prefix + "Erase ");
    static constexpr const char* baseNames[] = {"Line",    "Ortho Line", "Rectangle", "Circle",
                                                "Arc",     "Bezier",     "Polyline",  "Point",
                                                "Polygon", "PolyBezier", "Text"};
    // With vector editing on, raster editing off and neither pen on, button 44 reads "Vector Draw,
    // Edit or Erase Text"; with the draw pen on it is "Vector Draw, Edit Text". baseNames must
    // keep the table's order, as it is indexed by i - 34.
    for (int i = 34; i <= 44; ++i) {
        const std::string draw = (i == 44 && modes.VectorEditMode == 1) ? "Draw, Edit " : "Draw ";
        std::string pen;
        if (modes.DrawModeOn == 1)
            pen = draw;
        else if (modes.EraseModeOn == 1)
            pen = "Erase ";
        else
            pen = draw + "or" + " " + "Erase ";
        setBoth(i, prefix + pen + baseNames[i - 34]);
    }
    Toolbars.TipText[33] = prefix + "UnDo Edit";
    Toolbars.TipText[27] = prefix + "Select";
    Toolbars.TipText[28] = prefix + "Paste";
    // Built afresh from the table each time, so the tail never piles up and disappears once a
    // raster is open.
    for (int i = 59; i <= 61; ++i) {
        const std::string help = ToolbarButtonTable()[size_t(i)].help;
        Toolbars.TipText[size_t(i)] = modes.RasterOpen == 1 ? help : help + UnavailableTail;
    }
}

// Rewrites the undo tip alone. Its prefix rule must stay the same as in UpdateToolbarTooltips,
// which sets this text too.
void UpdateUndoButtonTip(const ToolbarModes& modes) {
    const char* prefix = modes.RasterEditMode == 1 ? "Raster " : modes.VectorEditMode == 1 ? "Vector " : "";
    Toolbars.TipText[33] = std::string(prefix) + "UnDo Edit";
}

bool ToolbarButtonIsOneShot(int index) {
    // The others are modes whose commands set and clear their checks: Window Mode (8), the view
    // choices (9-11), Zoom Window (14), Pan (16), Rotate by Line (18), Select and Paste (27, 28),
    // the edit modes and pens (29-32) and the tools (34-58).
    static constexpr int oneShot[] = {0,  1,  2,  3,  4,  5,  6,  7,  12, 13, 15, 17,
                                      19, 20, 21, 22, 23, 24, 25, 26, 33, 59, 60, 61};
    // An index outside the table is not found either and gives false.
    return std::find(std::begin(oneShot), std::end(oneShot), index) != std::end(oneShot);
}

// Falls back to the table while no text is stored, so it can be called before the tips are
// created.
std::string ToolbarHelpText(int index) {
    if (!ValidIndex(index)) return {};
    const std::string& stored = Toolbars.HelpText[size_t(index)];
    return stored.empty() ? std::string(ToolbarButtonTable()[size_t(index)].help) : stored;
}

std::string ToolbarTipText(int index) {
    if (!ValidIndex(index)) return {};
    const std::string& stored = Toolbars.TipText[size_t(index)];
    return stored.empty() ? std::string(ToolbarButtonTable()[size_t(index)].help) : stored;
}

// Returns 0 and leaves the tip and its flag alone while tracking tips are off, otherwise 1, even
// when the call hides the tip. The tip is placed 4 right and 4 up: (100, 50) becomes (104, 46).
int ShowTrackingTip(ui::WindowHandle window, const std::string& text, int x, int y, int show) {
    if (Toolbars.TrackingTipsOn == 0) return 0;
    ui::ShowTrackingToolTip(window, Point{x + 4, y - 4}, text, show == 1);
    Toolbars.TrackingTipShown = show == 1 ? 1 : 0;
    return 1;
}

// Only fills the record; nothing is applied to a context here. The size is that of the Windows
// structure in bytes, and the black and white references are the upper ends of their permitted
// ranges.
void InitColourAdjustment() {
    ColorAdjustment& a = Toolbars.StretchColourAdjustment;
    a = {};
    a.caSize = 24;
    a.caReferenceBlack = 4000;
    a.caReferenceWhite = 10000;
}
