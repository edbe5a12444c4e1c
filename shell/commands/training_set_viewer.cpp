// Train > View/Edit Training Set...: steps through the shapes of the training set on a 12 x 16
// grid, toggles cells with the mouse, sets a shape's character, adds, clears, copies, pastes and
// sorts shapes. Every edit acts on the set at once; Cancel only puts back the cells of the shape
// on show.
#include "shell/commands/train_commands.h"

#include "core/raster/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/blit.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/state.h"
#include "shell/commands/about_help_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;
using ui::ControlKind;
using ui::DialogUnits;
using ui::WindowHandle;

// Except for ViewerHelpContext, which goes to ShowHelpTopic, these are control ids. ViewerProc
// switches on them, and the dialog template below must use the same ones. Help has no name here:
// it is the plain 3 in both places.
enum : int {
    PositionEdit = 1000,
    CharEdit = 1001,
    CodeEdit = 1004,
    PositionUpDown = 1005,
    AddButton = 4,
    ClearButton = 5,
    CopyButton = 6,
    PasteButton = 7,
    SortButton = 8,
    CountText = 2205,
    TitleText = 2206,
    CallsText = 2207,
    CorrectText = 2208,
    ViewerHelpContext = 209,
};

// The grid picture's place and its cells, in client pixels of the dialog.
constexpr int GridBitmapX = 28, GridBitmapY = 36;
// One-pixel rules run from 8 to 128 across the picture and from 8 to 168 down it, which leaves a
// margin on each side.
constexpr int GridBitmapWidth = 136, GridBitmapHeight = 176;
constexpr uint32_t kNumberStyle = uint32_t(ui::WS_TABSTOP) | uint32_t(ui::ES_NUMBER_STYLE);
// With these up-down styles the arrows write the new position into the edit field, so a click on
// them arrives as a change of PositionEdit and takes the same path as typing.
constexpr uint32_t kUpDownStyle = uint32_t(ui::UDS_AUTOBUDDY_STYLE) | uint32_t(ui::UDS_SETBUDDYINT_STYLE);
// The pitch is one more than the size, and the spare pixel is the black rule. The first cell
// covers x 37 to 45, the rule is at 46 and the next cell starts at 47. Clicked has the matching
// limits written out as plain numbers, so a change here must be made there too.
constexpr int CellX0 = 37, CellY0 = 45, CellPitch = 10, CellSize = 9;

const ui::DialogTemplate ViewTrainingSet{
    "VIEWTRAININGSET",
    "View/Edit Training Set Shapes",
    DialogUnits(0, 0, 250, 150),
    {
        {TitleText, ControlKind::Static, "", DialogUnits(6, 4, 120, 10)},
        // The grid is drawn by the dialog itself over this area (pixels 27..165 x 35..214).
        {-1, ControlKind::Static, "", DialogUnits(18, 22, 92, 110), ui::SS_DRAWN_AREA_STYLE},
        {-1, ControlKind::Static, "Set Position", DialogUnits(122, 20, 50, 10)},
        {PositionEdit, ControlKind::Edit, "", DialogUnits(176, 18, 40, 12), kNumberStyle},
        {PositionUpDown, ControlKind::UpDown, "", DialogUnits(216, 18, 10, 12),
         kUpDownStyle},
        {-1, ControlKind::Static, "ASCII Char", DialogUnits(122, 36, 50, 10)},
        {CharEdit, ControlKind::Edit, "", DialogUnits(176, 34, 40, 12), ui::WS_TABSTOP},
        {-1, ControlKind::Static, "ASCII Value", DialogUnits(122, 52, 50, 10)},
        {CodeEdit, ControlKind::Edit, "", DialogUnits(176, 50, 40, 12), kNumberStyle},
        {CountText, ControlKind::Static, "", DialogUnits(122, 68, 120, 10)},
        {CallsText, ControlKind::Static, "", DialogUnits(122, 80, 60, 10)},
        {CorrectText, ControlKind::Static, "", DialogUnits(184, 80, 60, 10)},
        {AddButton, ControlKind::PushButton, "Add Shape", DialogUnits(122, 96, 56, 14), ui::WS_TABSTOP},
        {CopyButton, ControlKind::PushButton, "Copy Shape", DialogUnits(184, 96, 56, 14), ui::WS_TABSTOP},
        {ClearButton, ControlKind::PushButton, "Clear Shape", DialogUnits(122, 114, 56, 14), ui::WS_TABSTOP},
        {PasteButton, ControlKind::PushButton, "Paste Shape", DialogUnits(184, 114, 56, 14), ui::WS_TABSTOP},
        {SortButton, ControlKind::PushButton, "Sort Shapes", DialogUnits(6, 134, 56, 14), ui::WS_TABSTOP},
        {ui::IDOK, ControlKind::DefPushButton, "OK", DialogUnits(80, 134, 50, 14), ui::WS_TABSTOP},
        {ui::IDCANCEL, ControlKind::PushButton, "Cancel", DialogUnits(136, 134, 50, 14), ui::WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(192, 134, 50, 14), ui::WS_TABSTOP},
    }};
const resources::DialogRegistration registerViewTrainingSet{ViewTrainingSet};

// The empty grid: white cells in black rules, one pixel between cells.
ui::BitmapResource MatrixBitmap() {
    // One bit per pixel: a set bit picks colour 1, white, and a cleared bit colour 0, black. The
    // bitmap starts all white and the rules are cut into it bit by bit.
    ui::BitmapResource b;
    b.name = "OCR_MATRIX_12x16";
    b.width = GridBitmapWidth;
    b.height = GridBitmapHeight;
    b.bitCount = 1;
    b.colors = {gdi::RgbQuad{0, 0, 0, 0}, gdi::RgbQuad{255, 255, 255, 0}};
    // Rows are padded to whole 32-bit words: 136 pixels give (136 + 31) / 32 = 5 words, or 20
    // bytes.
    const int stride = (GridBitmapWidth + 31) / 32 * 4;
    b.pixels.assign(size_t(stride) * GridBitmapHeight, 0xFF);
    // The first rule lies one pixel before the first cell: 37 - 28 - 1 = 8 across and 45 - 36 - 1
    // = 8 down.
    const int x0 = CellX0 - GridBitmapX - 1, y0 = CellY0 - GridBitmapY - 1;
    const int x1 = x0 + GridWidth * CellPitch, y1 = y0 + GridHeight * CellPitch;
    // Both ends are included, so the grid also gets its closing rules at x1 and y1. The leftmost
    // pixel of a byte is its top bit: x = 8 clears 0x80 in byte 1.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if ((x - x0) % CellPitch == 0 || (y - y0) % CellPitch == 0)
                b.pixels[size_t(y) * size_t(stride) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    return b;
}
// Must stay above its registration: objects in one source file are initialised from top to bottom,
// so the picture is built before it is registered.
const ui::BitmapResource MatrixPicture = MatrixBitmap();
const resources::BitmapRegistration registerMatrixPicture{MatrixPicture};

// State of one run of the dialog. It holds a position rather than a pointer, so each helper looks
// the shape up afresh through CurrentShape.
struct Viewer {
    WindowHandle dialog;
    int current = 0;   // 1 .. count, 0 while the set is empty
    // Lets PositionChanged ignore a field change that names the position already shown. SortShapes
    // sets it to -1, which matches no valid position, to force a redraw.
    int lastShown = 0; // the position last shown
    // Cells are numbered from 1, hence the extra element; index 0 is not drawn or toggled here.
    std::array<uint8_t, GridCells + 1> backup{};
    // Filling an edit field from code raises the same change notification as typing. Without this
    // flag CodeChanged and CharChanged would set each other off and write to the shape while it is
    // only being displayed.
    bool settingText = false; // the dialog itself is filling the character fields
};

TrainingSetRecords& Set() {
    return CurrentTrainingSet();
}

// Null when the set is empty or the position is out of range, so callers must test it. The
// position is also held to iNumEntries, whatever Count says. Slot 0 is never returned, as it holds
// the copied shape.
TrainingShape* CurrentShape(const Viewer& v) {
    if (v.current < 1 || v.current > std::min(Set().Count, iNumEntries)) return nullptr;
    return &Set().Shapes[size_t(v.current)];
}

// Cells run row by row from 1. Cell 14 gives r = 1 and c = 1, so its corner is at 47, 55. FillRect
// leaves out the right and bottom edges, so nine pixels are painted and the rules survive.
void FillCell(gdi::DcHandle dc, int n, bool ink) {
    const int r = (n - 1) / GridWidth, c = (n - 1) % GridWidth;
    const int x = CellX0 + CellPitch * c, y = CellY0 + CellPitch * r;
    const gdi::BrushHandle brush = gdi::CreateSolidBrush(ink ? gdi::Rgb(0, 0, 0) : PixelAccess.PaperColor);
    (void)gdi::FillRect(dc, gdi::Rect{x, y, x + CellSize, y + CellSize}, brush);
    (void)gdi::DeleteObject(brush);
}

// The empty grid, then the set cells of the shape on show.
void DrawGrid(const Viewer& v) {
    const gdi::DcHandle dc = ui::GetDC(v.dialog);
    if (!dc) return;
    if (const gdi::BitmapHandle picture = ui::LoadBitmap("OCR_MATRIX_12x16")) {
        if (const gdi::DcHandle memory = gdi::CreateCompatibleDc(dc)) {
            // The old bitmap is selected back before the clean-up, because a bitmap still selected
            // into a device context cannot be deleted.
            const gdi::BitmapHandle old = gdi::SelectObject(memory, picture);
            (void)gdi::BitBlt(dc, GridBitmapX, GridBitmapY, GridBitmapWidth, GridBitmapHeight, memory, 0, 0,
                              gdi::SRCCOPY);
            (void)gdi::SelectObject(memory, old);
            (void)gdi::DeleteDc(memory);
        }
        (void)gdi::DeleteObject(picture);
    }
    // Only ink cells need painting, since the fresh picture has just blanked the others.
    if (const TrainingShape* shape = CurrentShape(v))
        for (int n = 1; n <= GridCells; ++n)
            if (shape->Cells[size_t(n)]) FillCell(dc, n, true);
    (void)ui::ReleaseDC(v.dialog, dc);
}

// Code 0 means no character: the code field shows 0 and the character field stays empty.
void ShowCharacterFields(Viewer& v, uint8_t c) {
    v.settingText = true;
    (void)ui::SetDlgItemInt(v.dialog, CodeEdit, c, false);
    (void)ui::SetDlgItemText(v.dialog, CharEdit, c == 0 ? std::string() : std::string(1, char(c)));
    v.settingText = false;
}

void ShowCounts(const Viewer& v) {
    (void)ui::SetDlgItemText(v.dialog, CountText, FormatMessage("%s = %d", "Number of Shapes", Set().Count));
    const TrainingShape* shape = CurrentShape(v);
    // The two counters are blanked, not left standing, when they are switched off or there is no
    // shape.
    const bool counters = Training.ShowShapeCounters == 1 && shape;
    (void)ui::SetDlgItemText(v.dialog, CallsText, counters ? FormatMessage("Calls   %d", shape->Tries) : "");
    (void)ui::SetDlgItemText(v.dialog, CorrectText, counters ? FormatMessage("Correct %d", shape->Correct) : "");
}

// The shape at the current position on show, with the backup Cancel restores.
void ShowShape(Viewer& v) {
    const TrainingShape* shape = CurrentShape(v);
    ShowCharacterFields(v, shape ? shape->Char : 0);
    ShowCounts(v);
    // Every call renews the backup, including those after Clear and Paste, so Cancel goes back to
    // the cells as they were last shown here.
    if (shape) v.backup = shape->Cells;
    DrawGrid(v);
}

// An empty set gets the range 0 to 0, otherwise it is 1 to the count.
void SetRange(const Viewer& v) {
    const int count = std::min(Set().Count, iNumEntries);
    (void)ui::SetControlRange(v.dialog, PositionUpDown, count > 0 ? 1 : 0, count);
}

// Writing the edit field raises its change notification, which leads to PositionChanged. AddShape
// relies on that to move to the new shape and show it.
void ShowPosition(Viewer& v, int position) {
    (void)ui::SetControlPos(v.dialog, PositionUpDown, position);
    (void)ui::SetDlgItemInt(v.dialog, PositionEdit, unsigned(position), false);
}

void PositionChanged(Viewer& v) {
    bool read = false;
    const unsigned value = ui::GetDlgItemInt(v.dialog, PositionEdit, &read, false);
    // Unreadable or out-of-range input leaves the present shape on show. With 20 shapes, typing 25
    // into an empty field first shows shape 2, then stays there because 25 is past the end.
    if (!read || int(value) == v.lastShown || value < 1 || int(value) > std::min(Set().Count, iNumEntries)) return;
    v.current = v.lastShown = int(value);
    ShowShape(v);
}

// The characters a shape may not carry: they never reach a net.
uint8_t Accepted(uint8_t c, uint8_t shown) {
    // The character the shape already carries passes even if it is untrainable, and so does 0. Any
    // other untrainable one beeps and becomes 0, so a refused entry clears the shape's character
    // instead of keeping the old one.
    if (c != shown && IsUntrainableCharacter(c) && c != 0) {
        (void)ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        return 0;
    }
    return c;
}

void CodeChanged(Viewer& v) {
    TrainingShape* shape = CurrentShape(v);
    if (!shape || v.settingText) return;
    bool read = false;
    const unsigned value = ui::GetDlgItemInt(v.dialog, CodeEdit, &read, false);
    // Only the low byte counts: 321 is stored as 65. A field that cannot be read, such as an empty
    // one, gives 0.
    const uint8_t c = Accepted(read ? uint8_t(value & 0xFF) : 0, shape->Char);
    shape->Char = c;
    v.settingText = true;
    const std::string text = c == 0 ? std::string() : std::string(1, char(c));
    // Each field is rewritten only if it must differ, so that ordinary typing in the code field is
    // not disturbed.
    if (ui::GetDlgItemText(v.dialog, CharEdit) != text) (void)ui::SetDlgItemText(v.dialog, CharEdit, text);
    if (!read || c != (value & 0xFF)) (void)ui::SetDlgItemInt(v.dialog, CodeEdit, c, false);
    v.settingText = false;
}

void CharChanged(Viewer& v) {
    TrainingShape* shape = CurrentShape(v);
    if (!shape || v.settingText) return;
    const std::string text = ui::GetDlgItemText(v.dialog, CharEdit);
    // Only the first character is used. The cast keeps codes above 127 positive.
    const uint8_t typed = text.empty() ? 0 : uint8_t(text[0]);
    const uint8_t c = Accepted(typed, shape->Char);
    shape->Char = c;
    v.settingText = true;
    if (c != typed) (void)ui::SetDlgItemText(v.dialog, CharEdit, "");
    (void)ui::SetDlgItemInt(v.dialog, CodeEdit, c, false);
    v.settingText = false;
}

void Clicked(Viewer& v, int x, int y) {
    TrainingShape* shape = CurrentShape(v);
    // Accepts x 36 to 155 and y 44 to 203, that is 12 by 16 cells of ten pixels. The rule to the
    // left of and above a cell counts as part of it.
    if (!shape || !(x > 35 && x < 156 && y > 43 && y < 204)) return;
    const int column = (x - 36) / 10, row = (y - 44) / 10;
    if (column < 0 || column >= GridWidth || row < 0 || row >= GridHeight) return;
    // A click at 60, 71 gives column 2 and row 2, so cell 1 + 2 * 12 + 2 = 27.
    const int n = 1 + row * GridWidth + column;
    shape->Cells[size_t(n)] = shape->Cells[size_t(n)] ? 0 : 1;
    if (const gdi::DcHandle dc = ui::GetDC(v.dialog)) {
        FillCell(dc, n, shape->Cells[size_t(n)] != 0);
        (void)ui::ReleaseDC(v.dialog, dc);
    }
}

void AddShape(Viewer& v) {
    TrainingSetRecords& set = Set();
    if (set.Count >= iNumEntries) return;
    // The order matters: the count grows first, then the range, then the position. PositionChanged
    // checks the new position against the count and would reject it otherwise.
    set.Count += 1;
    set.Shapes[size_t(set.Count)] = TrainingShape{};
    SetRange(v);
    ShowPosition(v, set.Count);
}

void SortShapes(Viewer& v) {
    if (Set().Count < 1) return;
    // The training loop reads the shapes in place: they may not move under it.
    if (Training.TrainingActive == 1) {
        ShowMessage("Training is active: press the ESC key to end it first.", "Training Error");
        return;
    }
    ShowStatusMessage("Sorting Training Set");
    // Unlike Alt+T this keeps duplicates; shapes without a character go.
    SortTrainingShapes(Set(), false);
    // Back to the first shape, since sorting may have moved or removed the one on show.
    v.current = Set().Count > 0 ? 1 : 0;
    v.lastShown = -1; // the shape at the position has changed: show it again
    SetRange(v);
    ShowPosition(v, v.current);
    // PositionChanged turns down position 0, so when the sort has left nothing the empty view has
    // to be drawn directly.
    if (v.current == 0) {
        v.lastShown = 0;
        ShowShape(v);
    }
    ShowStatusMessage("Training Set Sorted");
}

void Open(Viewer& v) {
    // Set before the position field is filled, so that the change notification finds nothing new
    // and the ShowShape call below does the drawing.
    v.current = v.lastShown = Set().Count > 0 ? 1 : 0;
    SetRange(v);
    (void)ui::SetUpDownBuddy(v.dialog, PositionUpDown, PositionEdit);
    (void)ui::SetDlgItemText(v.dialog, TitleText, Training.TrainingSetTitle);
    ShowPosition(v, v.current);
    ShowShape(v);
    Shell.DialogCancelled = 0;
}

intptr_t ViewerProc(Viewer& v, WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Stored on every message, as the helpers reach the controls through it, beginning with Open.
    v.dialog = dialog;
    switch (message) {
    case ui::WM_INITDIALOG:
        Open(v);
        return 1;
    case ui::WM_PAINT: {
        ui::PaintStruct ps;
        (void)ui::BeginPaint(dialog, &ps);
        (void)ui::EndPaint(dialog, &ps);
        // BeginPaint and EndPaint only mark the window as painted, without which WM_PAINT would
        // keep coming. The grid is then drawn through a device context of its own, over the whole
        // area.
        DrawGrid(v);
        return 1;
    }
    case ui::WM_LBUTTONDOWN:
        Clicked(v, ui::GetXLParam(lParam), ui::GetYLParam(lParam));
        return 1;
    case ui::WM_COMMAND:
        break;
    default:
        return 0;
    }
    const int id = int(ui::LoWord(wParam));
    // Edit fields also send other notifications, such as gaining focus; only a change of text
    // matters here.
    const bool changed = ui::HiWord(wParam) == ui::EN_CHANGE;
    switch (id) {
    case PositionEdit:
        if (changed) PositionChanged(v);
        return 1;
    case CodeEdit:
        if (changed) CodeChanged(v);
        return 1;
    case CharEdit:
        if (changed) CharChanged(v);
        return 1;
    case AddButton:
        AddShape(v);
        return 1;
    case ClearButton:
        // The shape keeps its place and the count stays the same. Without a character it is
        // dropped by the next sort.
        if (TrainingShape* shape = CurrentShape(v)) {
            shape->Cells.fill(0);
            shape->Char = 0;
            ShowShape(v);
        }
        return 1;
    case CopyButton:
        if (const TrainingShape* shape = CurrentShape(v)) {
            // Slot 0 of the set serves as the clipboard, so a copy does not end with the Viewer.
            // Tries and Correct are left out.
            Set().Shapes[0].Cells = shape->Cells;
            Set().Shapes[0].Char = shape->Char;
        }
        return 1;
    case PasteButton:
        if (TrainingShape* shape = CurrentShape(v)) {
            shape->Cells = Set().Shapes[0].Cells;
            shape->Char = Set().Shapes[0].Char;
            ShowShape(v);
        }
        return 1;
    case SortButton:
        SortShapes(v);
        return 1;
    case ui::IDOK:
        (void)ui::EndDialog(dialog, ui::IDOK);
        return 1;
    case ui::IDCANCEL:
        // Must run before the dialog closes. Only the cells return; a changed character stays.
        if (TrainingShape* shape = CurrentShape(v)) shape->Cells = v.backup;
        Shell.DialogCancelled = 1;
        (void)ui::EndDialog(dialog, ui::IDCANCEL);
        return 1;
    case 3:
        (void)ShowHelpTopic(dialog, ViewerHelpContext);
        return 1;
    default:
        return 0;
    }
}

} // namespace

int ViewTrainingSetHandler(WindowHandle window) {
    // Captured by reference below, which works because DialogBox is modal and returns only once
    // the dialog has ended. How it ended is left in Shell.DialogCancelled, not in the return
    // value.
    Viewer v;
    (void)ui::DialogBox("ViewTrainingSet", window,
                        [&v](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
                            return ViewerProc(v, dialog, message, w, l);
                        });
    return 0;
}
