// The status bar's fields, frames and the title mirror of a command file run.
#include "shell/bars/status_bar.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "view/display/progress_bar.h"
#include "view/painter/colour_swatch.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

using namespace platform::gdi;
namespace ui = platform::ui;

StatusBarState StatusBar;

void ResetStatusBarState() {
    StatusBar = {};
}

// A local static is built on the first call, so sources can be installed at any point of start-up.
// ResetStatusBarState does not touch them.
StatusBarSourcesState& StatusBarSources() {
    static StatusBarSourcesState sources;
    return sources;
}

namespace {

constexpr int StripHeight = 26;
constexpr ColorRef FieldBackground = Rgb(192, 192, 192);
constexpr ColorRef PromptBackground = Rgb(255, 255, 0);
constexpr ColorRef SelectPromptBackground = Rgb(255, 36, 58);
// The longest text below has 19 characters, so this limit cuts none of them.
constexpr size_t VectorizeTypeLimit = 28;
// The type texts in the order the flags are read.
constexpr const char* VectorizeTypeTexts[] = {
    "VEC [Architectural]", "VEC [Electrical]",  "VEC [Mechanical]",    "VEC [CNC Profile]",
    "VEC [Site Plan]",     "VEC [Contour Map]", "VEC [Sketch]",        "VEC [Outline]",
    "VEC [ScanLine]",      "VEC [User]",        "VEC [Picture/Photo]",
};

// A source that was never installed reads as 0; calling an empty std::function would throw.
int ReadSource(const std::function<int()>& source) {
    return source ? source() : 0;
}

struct FieldSpan {
    int left;
    int right;
};
// The standard places, from the client's left edge.
FieldSpan StandardSpan(StatusField field) {
    // LayOutFields carries its shift from one enum value to the next, so the enum order has to
    // match the left-to-right order of these places.
    switch (field) {
    case StatusField::Message:
        return {10, 300};
    case StatusField::Progress:
        return {310, 380};
    case StatusField::ViewExtents:
        return {390, 535};
    case StatusField::Attach:
        return {545, 590};
    case StatusField::SnapEnd:
        return {600, 645};
    case StatusField::SnapBetween:
        return {655, 700};
    case StatusField::Counter:
        return {710, 810};
    case StatusField::ColourSelect:
        return {820, 865};
    case StatusField::Swatch:
        return {875, 887};
    case StatusField::SwatchLabel:
        return {889, 995};
    case StatusField::VectorizeType:
        return {1000, 1110};
    }
    return {0, 0};
}

// An empty span means the fields are not laid out, as after DeleteStatusFonts, and the standard
// place is used. Every field position goes through here, so frames and texts agree.
FieldSpan Span(StatusField field) {
    const std::pair<int, int>& laid = StatusBar.FieldSpans[static_cast<size_t>(field)];
    if (laid.second > laid.first) return {laid.first, laid.second};
    return StandardSpan(field);
}

// The text's width in the font plus the indent it is written at and a pixel of air at the right.
int NeededWidth(const platform::text::FontSpec& font, const std::vector<std::string>& texts, int indent) {
    int needed = 0;
    for (const std::string& text : texts) {
        double width = 0, height = 0;
        // A text that cannot be measured adds nothing, and the field then falls back on its
        // standard width. Fractions round up: a width of 40.2 with indent 4 needs 41 + 4 + 1 = 46
        // pixels.
        if (platform::text::MeasureText(font, text, &width, &height))
            needed = std::max(needed, static_cast<int>(std::ceil(width)) + indent + 1);
    }
    return needed;
}

// Left to right, each field at least its standard width and as wide as its texts need, the gaps
// between fields as they are at the standard places.
void LayOutFields(const platform::text::FontSpec& font) {
    // The shift is the extra width of all fields so far. If the view extents need 160 pixels
    // instead of 145, they run from 390 to 550 and the attach field starts at 560 instead of 545,
    // keeping its gap of 10.
    int shift = 0;
    for (int i = 0; i < StatusFieldCount; ++i) {
        const auto field = static_cast<StatusField>(i);
        const FieldSpan standard = StandardSpan(field);
        // These indents must match the ones the texts are written with: ShowViewExtents passes 3,
        // the other fields use WriteField's default of 4.
        const int indent = field == StatusField::ViewExtents ? 3 : 4;
        const int width = std::max(standard.right - standard.left,
                                   NeededWidth(font, StatusFieldLongestTexts(field), indent));
        const int left = standard.left + shift;
        StatusBar.FieldSpans[static_cast<size_t>(i)] = {left, left + width};
        shift += width - (standard.right - standard.left);
    }
}

// A context of the main window in the identity mapping with no clipping; released on scope exit.
// While the window is being painted its surface belongs to the paint's context, and a context of
// its own would draw nowhere; the fields then borrow the paint's, and leave its state as it was.
DcHandle& BorrowedContext() {
    // One slot serves the whole program; null means no paint is lending its context.
    // StatusFieldsOnPaintContext fills and restores it.
    static DcHandle dc;
    return dc;
}

class FieldContext {
  public:
    FieldContext()
        : borrowed_(BorrowedContext()), dc_(borrowed_ ? ui::WindowHandle{} : Shell.MainWindowHandle),
          saved_(borrowed_ ? SaveDC(borrowed_) : 0) {
        const DcHandle dc = this->dc();
        // Without a context the client rectangle is not read either, so users of this class check
        // dc() before they draw.
        if (!dc) return;
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SelectClipRgn(dc, RegionHandle{});
        ui::GetClientRect(Shell.MainWindowHandle, &client_);
    }
    ~FieldContext() {
        // SaveDC gives 0 when it fails, and then there is no saved state to go back to. A context
        // of the window's own needs no restoring here.
        if (borrowed_ && saved_) RestoreDC(borrowed_, saved_);
    }
    // A copy would restore the same saved state a second time.
    FieldContext(const FieldContext&) = delete;
    FieldContext& operator=(const FieldContext&) = delete;
    DcHandle dc() const { return borrowed_ ? borrowed_ : dc_.get(); }
    const Rect& client() const { return client_; }

  private:
    // Members are initialised in the order they are declared, and both dc_ and saved_ are worked
    // out from borrowed_, so it has to stay first.
    DcHandle borrowed_;
    ui::WindowDc dc_;
    int saved_;
    Rect client_;
};

// Writes text opaquely into a field: the field is cleared to the background and the text drawn at
// 4 pixels from its left edge (3 for the view extents) and 1 below its top.
void WriteField(DcHandle dc, const Rect& client, StatusField field, const std::string& text,
                ColorRef background, ColorRef textColour, FontHandle font, int indent = 4) {
    if (!dc) return;
    Rect r = StatusFieldRect(client, field);
    BrushHandle brush = CreateSolidBrush(background);
    FillRect(dc, r, brush);
    // FillRect takes the brush as an argument and never selects it, so it can be deleted at once.
    DeleteObject(brush);
    GdiObject oldFont;
    // Before CreateStatusFonts has run there is no font, and the text is drawn in whatever font
    // the context holds.
    if (font) oldFont = SelectObject(dc, font);
    ColorRef oldBk = SetBkColor(dc, background);
    ColorRef oldText = SetTextColor(dc, textColour);
    int oldMode = SetBkMode(dc, OPAQUE);
    // The clip keeps a text that is too long from running over the frame and the next field.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    platform::text::TextOut(dc, r.left + indent, r.top + 1, text);
    // A null region removes clipping altogether; it does not bring back a region the caller had
    // set. Contexts passed in are therefore expected to be unclipped.
    SelectClipRgn(dc, RegionHandle{});
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBk);
    if (font) SelectObject(dc, oldFont);
}

// The form for single updates: it finds its own context, so it works both inside a paint and
// outside one.
void WriteField(StatusField field, const std::string& text, ColorRef background = FieldBackground,
                ColorRef textColour = Rgb(0, 0, 0)) {
    FieldContext c;
    WriteField(c.dc(), c.client(), field, text, background, textColour, StatusBar.InfoFont);
}

void DrawProgressField() {
    FieldContext c;
    if (c.dc()) PaintProgressBar(c.dc());
}

// While a command file runs with its window minimised, the title is where the user sees progress.
void MirrorTitle(const std::string& text) {
    // An uninstalled ScriptWindowShown reads as 0 and so counts as not shown, which lets the title
    // be written.
    if (Shell.CommandFileRunning != 1 || ReadSource(StatusBarSources().ScriptWindowShown) != 0) return;
    // The text is kept even when there is no window to put it on.
    StatusBar.MirroredTitle = Shell.WindowTitleStem + " - " + text;
    if (ui::IsWindow(Shell.MainWindowHandle))
        ui::SetWindowText(Shell.MainWindowHandle, StatusBar.MirroredTitle);
}

// Runs after a status write and redraws just the field that was written: 1 message, 2 prompt, 3
// counter, 4 progress. Any other value draws nothing.
void OnStatusChanged() {
    switch (Status.LastWrittenField) {
    case 1:
        DrawStatusMessageField(Status.MessageText);
        break;
    case 2:
        DrawStatusPromptField(Status.PromptText);
        break;
    case 3:
        DrawStatusCounterField(Status.CounterText);
        break;
    case 4:
        DrawProgressField();
        break;
    default:
        break;
    }
}

} // namespace

// Fields hang from the client's bottom edge, so they follow a resize. With a bottom of 600 a field
// runs from 579 to 595 and the colour swatch, which is lower, from 582 to 593.
Rect StatusFieldRect(const Rect& client, StatusField field) {
    FieldSpan s = Span(field);
    const int l = client.left;
    const int b = client.bottom;
    if (field == StatusField::Swatch) return Rect{l + s.left, b - 18, l + s.right, b - 7};
    return Rect{l + s.left, b - 21, l + s.right, b - 5};
}

void CreateStatusFonts() {
    // Deleting first lets this be called again without leaking the earlier pair.
    DeleteStatusFonts();
    platform::text::FontSpec spec;
    spec.lfHeight = 14;
    spec.lfWeight = 100; // thin
    spec.lfFaceName = "Arial";
    // Two separate font objects are made from one spec, because DeleteStatusFonts deletes each of
    // them.
    StatusBar.InfoFont = platform::text::CreateFontIndirect(spec);
    StatusBar.CoordinatesFont = platform::text::CreateFontIndirect(spec);
    // Widths are measured from the spec, not from the handles, so this must be the spec the fonts
    // were made from.
    LayOutFields(spec);
}

// Feeds LayOutFields. A field without a list here keeps its standard width and cuts off what does
// not fit, so a new fixed text belongs in its field's list.
std::vector<std::string> StatusFieldLongestTexts(StatusField field) {
    switch (field) {
    case StatusField::ViewExtents:
        // Images up to 99999 pixels a side (an A0 sheet at 600 dpi is 19866 x 28080); digits are
        // all one width.
        return {"99999,99999 .. 99999,99999"};
    case StatusField::Attach:
        return {"ATON", "ATOFF"};
    case StatusField::SnapEnd:
        return {"SEON", "SEOFF"};
    case StatusField::SnapBetween:
        return {"SBON", "SBOFF"};
    case StatusField::ColourSelect:
        // Only the off state is text; the on state is drawn as three colour patches that adapt to
        // the field.
        return {"CSOFF"};
    case StatusField::VectorizeType:
        return {std::begin(VectorizeTypeTexts), std::end(VectorizeTypeTexts)};
    default:
        return {};
    }
}

void DeleteStatusFonts() {
    if (StatusBar.InfoFont) DeleteObject(StatusBar.InfoFont);
    if (StatusBar.CoordinatesFont) DeleteObject(StatusBar.CoordinatesFont);
    // Null handles make a second call harmless, and clearing the spans sends the fields back to
    // their standard places until fonts are made again.
    StatusBar.InfoFont = {};
    StatusBar.CoordinatesFont = {};
    StatusBar.FieldSpans = {};
}

void InstallStatusBar() {
    SetStatusObserver(OnStatusChanged);
}

void DrawStatusMessageField(const std::string& text) {
    const std::string shown = text.substr(0, StatusMessageLimit);
    WriteField(StatusField::Message, shown);
    StatusBar.StatusShowsButtonText = 0;
    // Only messages reach the window title; prompts and counter texts do not.
    MirrorTitle(shown);
}

void DrawStatusPromptField(const std::string& text) {
    // The prompt has no place of its own: it overwrites the message field, and the background
    // colour sets it apart.
    WriteField(StatusField::Message, text.substr(0, StatusPromptLimit),
               ReadSource(StatusBarSources().SelectMode) ? SelectPromptBackground : PromptBackground);
    StatusBar.StatusShowsButtonText = 0;
}

void DrawStatusCounterField(const std::string& text) {
    WriteField(StatusField::Counter, text.substr(0, StatusCounterLimit));
    StatusBar.StatusShowsButtonText = 0;
}

void ShowViewExtents() {
    // With nothing open the field is left as it is, not cleared.
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return;
    const Rect& v = PixelAccess.ViewRect;
    // Four ints of at most 11 characters and 6 separators make 50, so the buffer cannot cut the
    // text.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d .. %d,%d", v.left, v.top, v.right, v.bottom);
    FieldContext c;
    WriteField(c.dc(), c.client(), StatusField::ViewExtents, text, FieldBackground, Rgb(0, 0, 0),
               StatusBar.CoordinatesFont, 3);
}

void ShowAttachState() {
    WriteField(StatusField::Attach, ApplicationDefaults.AttachEndPoints == 1 ? "ATON" : "ATOFF");
}

void ShowSnapEndState() {
    WriteField(StatusField::SnapEnd, ApplicationDefaults.SnapToEnds == 1 ? "SEON" : "SEOFF");
}

// The argument is not used. FieldContext supplies the context, the paint's during DrawStatusBar
// and the window's own otherwise, and the vectorization type is redrawn along with the snap state.
void ShowSnapBetweenState(DcHandle) {
    WriteField(StatusField::SnapBetween, ApplicationDefaults.SnapBetweenEnds == 1 ? "SBON" : "SBOFF");
    FieldContext c;
    ShowVectorizeType(c.dc());
}

void ShowColourSelectState() {
    StatusBar.StatusShowsButtonText = 0;
    const auto& source = StatusBarSources().ColourSelectOn;
    // The source is tested before it is called, so an uninstalled one shows as off.
    if (!(source && source() == 1)) {
        WriteField(StatusField::ColourSelect, "CSOFF");
        return;
    }
    FieldContext c;
    DcHandle dc = c.dc();
    if (!dc) return;
    Rect r = StatusFieldRect(c.client(), StatusField::ColourSelect);
    PenHandle lightPen = CreatePen(PS_SOLID, 1, Rgb(208, 208, 208));
    BrushHandle grey = CreateSolidBrush(FieldBackground);
    GdiObject oldPen = SelectObject(dc, lightPen);
    GdiObject oldBrush = SelectObject(dc, grey);
    Rectangle(dc, r.left + 3, r.top + 3, r.right - 3, r.bottom - 3);
    // The old pen and brush go back first, since objects still selected cannot be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(lightPen);
    DeleteObject(grey);
    // A field 45 wide gives t = 15 and patches at 1 to 14, 16 to 29 and 31 to 44, with 2 pixels
    // between them. The middle one is measured from both edges, so it absorbs the remainder when
    // the width does not divide by 3.
    const int t = static_cast<int>(std::lround(r.Width() / 3.0));
    const Rect swatches[3] = {{r.left + 1, r.top + 2, r.left + t - 1, r.bottom - 1},
                              {r.left + t + 1, r.top + 2, r.right - t - 1, r.bottom - 1},
                              {r.right - t + 1, r.top + 2, r.right - 1, r.bottom - 1}};
    const ColorRef colours[3] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        BrushHandle b = CreateSolidBrush(colours[i]);
        FillRect(dc, swatches[i], b);
        DeleteObject(b);
    }
}

// The first flag equal to 1 wins, in table order, if several are set. With none set the text is
// empty, and ShowVectorizeType then just clears the field.
std::string VectorizeTypeText() {
    const VectorizationTypeFlags& f = VectorizationType;
    const int flags[] = {f.Architectural, f.Electrical, f.Mechanical,  f.CncProfile,
                         f.SitePlan,      f.ContourMap, f.Sketch,      f.Outline,
                         f.ScanLine,      f.User,       f.PicturePhoto};
    // This catches a differing number of entries but not a differing order: a new type must go to
    // the same position in both lists.
    static_assert(std::size(flags) == std::size(VectorizeTypeTexts));
    for (size_t i = 0; i < std::size(flags); ++i)
        if (flags[i] == 1) return VectorizeTypeTexts[i];
    return {};
}

// Draws on the caller's context as it stands, so the caller must already have set client pixels as
// the mapping. A null context still resets the button text flag.
void ShowVectorizeType(DcHandle dc) {
    StatusBar.StatusShowsButtonText = 0;
    if (!dc) return;
    Rect client;
    ui::GetClientRect(Shell.MainWindowHandle, &client);
    WriteField(dc, client, StatusField::VectorizeType, VectorizeTypeText().substr(0, VectorizeTypeLimit),
               FieldBackground, Rgb(255, 0, 0), StatusBar.InfoFont);
}

namespace {
void DrawSwatchFields(DcHandle dc, const Rect& client) {
    // PaintColourSwatch is handed nothing but the context, so the places and the font have to be
    // in SwatchLayout before it is called.
    SwatchLayout.StatusSwatch = StatusFieldRect(client, StatusField::Swatch);
    SwatchLayout.StatusLabel = StatusFieldRect(client, StatusField::SwatchLabel);
    SwatchLayout.LabelFont = StatusBar.InfoFont;
    PaintColourSwatch(dc);
}
} // namespace

// The earlier context is remembered and put back on destruction, so scopes may nest.
StatusFieldsOnPaintContext::StatusFieldsOnPaintContext(DcHandle dc) : previous_(BorrowedContext()) {
    BorrowedContext() = dc;
}
StatusFieldsOnPaintContext::~StatusFieldsOnPaintContext() {
    BorrowedContext() = previous_;
}

void DrawStatusBar(DcHandle dc) {
    if (!dc) return;
    // It needs a name: an unnamed temporary would end with this statement, and the Show functions
    // below would no longer find the paint's context. It also covers the early return.
    const StatusFieldsOnPaintContext onThisContext(dc);
    Rect client;
    if (!ui::GetClientRect(Shell.MainWindowHandle, &client)) return;
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectClipRgn(dc, RegionHandle{});
    const int top = client.bottom - StripHeight;
    // Despite its name this pen takes the paper colour, so the light edges follow that setting.
    PenHandle white = CreatePen(PS_SOLID, 1, PixelAccess.PaperColor);
    PenHandle shadow = CreatePen(PS_SOLID, 1, Rgb(128, 128, 128));
    GdiObject oldPen = SelectObject(dc, white);
    GdiObject oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Rectangle(dc, client.left, top, client.right, client.bottom);
    MoveToEx(dc, client.left, top + 1, nullptr);
    LineTo(dc, client.right, top + 1);
    // The colour swatch and its label are left out and get no frame.
    for (StatusField f : {StatusField::Message, StatusField::Progress, StatusField::ViewExtents,
                          StatusField::Attach, StatusField::SnapEnd, StatusField::SnapBetween,
                          StatusField::Counter, StatusField::ColourSelect, StatusField::VectorizeType}) {
        Rect r = StatusFieldRect(client, f);
        SelectObject(dc, shadow);
        // The path starts at the bottom left and goes up and across in shadow, then down and back
        // in the light pen, for a sunken look. It lies one pixel outside the field, so clearing
        // the field does not wipe it.
        MoveToEx(dc, r.left - 1, r.bottom + 1, nullptr);
        LineTo(dc, r.left - 1, r.top - 1);
        LineTo(dc, r.right + 1, r.top - 1);
        SelectObject(dc, white);
        LineTo(dc, r.right + 1, r.bottom + 1);
        LineTo(dc, r.left - 1, r.bottom + 1);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(white);
    DeleteObject(shadow);
    // The contents come after the strip and frames, because the filled strip would paint over
    // them. Message, progress and counter get a frame here but no contents.
    ShowViewExtents();
    ShowAttachState();
    ShowSnapEndState();
    ShowSnapBetweenState(dc);
    ShowColourSelectState();
    DrawSwatchFields(dc, client);
}
