// The character and string editors of the vector editor's text tool, with their dialogs.
#include "recognition/text_drawing/text_editors.h"

#include "core/geometry/geometry_types.h"
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/pending_undo_store.h"
#include "platform/ui/dialog.h"
#include "raster_edit/raster_text.h"
#include "recognition/ocr/context.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/text_areas.h"
#include "recognition/text_drawing/text_outlines.h"
#include "recognition/text_drawing/text_painter.h"
#include "recognition/text_strings/text_strings.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "vector_edit/move_grab_point.h"
#include "vector_edit/state.h"
#include "view/display/view_repaint.h"
#include "view/painter/state.h"
#include "view/painter/tool_cursor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ui = platform::ui;
namespace gdi = platform::gdi;

// Lets the user edit one recognised character or one text string in a modal dialog and writes the
// result back to the tables. Both editors look up what lies at the picked point, load it into
// TextEditFields and run the dialog, whose procedure keeps those fields in step with the controls;
// the editor then applies the fields. A string's text and font live in the text store file, so a
// changed text is appended there and the table record is pointed at the new entry. Earlier pending
// edits are filed before a string edit is recorded for undo, and FinishString converts, measures
// and snaps the string last.
TextEditorsState TextEditors;

namespace {

constexpr int TextEdit = 1000, HeightEdit = 1001, OriginXEdit = 1002, OriginYEdit = 1003, AngleEdit = 1004;
constexpr int FaceLabel = 1005;
constexpr int NewLineButton = 3, HelpButton = 4, FontButton = 5;
// The radio buttons need consecutive ids, because CheckRadioButton clears the whole range from
// first to last before it checks one.
constexpr int FirstOutputButton = 2568, LastOutputButton = 2571;
constexpr int HelpTopic = 2501;
// WS_GROUP begins a new group. Of the four output buttons just 2568 carries it, so they form one
// radio group, which ends at the Font button.
constexpr uint32_t Group = ui::WS_GROUP | ui::WS_TABSTOP;

// Enter closes "Char Edit" through its hidden OK; it has no Cancel, so Escape does nothing.
const ui::DialogTemplate OcrCharIn{
    "OCRCHARIN",
    "Char Edit",
    ui::DialogUnits(0, 0, 80, 30),
    {
        {TextEdit, ui::ControlKind::Edit, "", ui::DialogUnits(10, 8, 60, 12), ui::WS_TABSTOP},
        {ui::IDOK, ui::ControlKind::DefPushButton, "OK", ui::DialogUnits(10, 8, 40, 12), ui::ControlHidden},
    }};

const ui::DialogTemplate OcrStringIn{
    "OCRSTRINGIN",
    "Vector Text  Edit",
    ui::DialogUnits(0, 0, 230, 134),
    {
        {-1, ui::ControlKind::Static, "Text", ui::DialogUnits(7, 2, 30, 8)},
        {FaceLabel, ui::ControlKind::Static, "", ui::DialogUnits(120, 2, 103, 8)}, // face, right-aligned
        {TextEdit, ui::ControlKind::Edit, "", ui::DialogUnits(7, 12, 216, 12), Group},
        {-1, ui::ControlKind::Static, "Angle", ui::DialogUnits(7, 28, 40, 8)},
        {AngleEdit, ui::ControlKind::Edit, "", ui::DialogUnits(7, 38, 40, 12), Group},
        {-1, ui::ControlKind::Static, "Height", ui::DialogUnits(57, 28, 40, 8)},
        {HeightEdit, ui::ControlKind::Edit, "", ui::DialogUnits(57, 38, 40, 12), Group},
        {-1, ui::ControlKind::Static, "Origin X", ui::DialogUnits(107, 28, 55, 8)},
        {OriginXEdit, ui::ControlKind::Edit, "", ui::DialogUnits(107, 38, 55, 12), Group},
        {-1, ui::ControlKind::Static, "Origin Y", ui::DialogUnits(168, 28, 55, 8)},
        {OriginYEdit, ui::ControlKind::Edit, "", ui::DialogUnits(168, 38, 55, 12), Group},
        {2568, ui::ControlKind::RadioButton, "Text as Text", ui::DialogUnits(7, 58, 100, 10), Group},
        {2569, ui::ControlKind::RadioButton, "Text as Vectors", ui::DialogUnits(7, 70, 100, 10)},
        {2570, ui::ControlKind::RadioButton, "Text as PolyBezier", ui::DialogUnits(115, 58, 108, 10)},
        {2571, ui::ControlKind::RadioButton, "Text as PolyPoly", ui::DialogUnits(115, 70, 108, 10)},
        {FontButton, ui::ControlKind::PushButton, "Font", ui::DialogUnits(7, 112, 38, 14), Group},
        {HelpButton, ui::ControlKind::PushButton, "Help", ui::DialogUnits(50, 112, 38, 14), Group},
        {ui::IDCANCEL, ui::ControlKind::PushButton, "Cancel", ui::DialogUnits(93, 112, 38, 14), Group},
        {NewLineButton, ui::ControlKind::PushButton, "New Line", ui::DialogUnits(136, 112, 40, 14), Group},
        {ui::IDOK, ui::ControlKind::DefPushButton, "OK", ui::DialogUnits(181, 112, 42, 14), Group},
    }};

// The editors open both dialogs by template name, so the templates are registered here during
// static initialisation.
const resources::DialogRegistration registerOcrCharIn{OcrCharIn};
const resources::DialogRegistration registerOcrStringIn{OcrStringIn};

TextEditFieldsRecord& Fields() {
    return TextEditors.TextEditFields;
}

// Faces come padded from AppendToStore, so they have to be trimmed before they are shown or
// compared. A face of nothing but blanks becomes empty.
std::string TrimmedFace(std::string face) {
    while (!face.empty() && (face.back() == ' ' || face.back() == '\0')) face.pop_back();
    return face;
}

// Height is no part of the comparison: it is kept in the string record, so changing it alone
// appends nothing to the store.
bool SameFont(const TextFontRecord& a, const TextFontRecord& b) {
    return TrimmedFace(a.FaceName) == TrimmedFace(b.FaceName) && a.Weight == b.Weight && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.CharSet == b.CharSet;
}

// Turns pixels into the height the dialog shows, about three fifths, rounded to a whole number: 20
// gives 12, and 21 gives 13 (12.6 rounded).
int ShownHeightOf(int height) {
    return int(std::trunc(height * 0.600000240000096 + 0.5));
}

// The way back is not exact: 21 pixels are shown as 13, and 13 gives 22 pixels. ReadEditControl
// therefore converts just a value that differs from the one first shown.
int PixelsOfShownHeight(int shown) {
    return int(std::trunc(shown * 1.666666 + 0.5));
}

int64_t RasterWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}

// A top-down bitmap has a negative biHeight. It is widened to 64 bits before the sign is turned,
// so the lowest 32-bit value does not overflow.
int64_t RasterPixelHeight() {
    const int32_t h = WorkingRaster.BitMapInfo.bmiHeader.biHeight;
    return h < 0 ? -int64_t(h) : int64_t(h);
}

void ShowStoreFailure() {
    ShowMessage(FormatMessage("%s %s", TextStorePath().c_str(), "has not been opened"), "OCR Temp File Error");
}

// Closes the store if it is open, then opens it with its contents kept. A missing file is created
// just when orCreate is set, because "w+b" would empty an existing one. On failure the user is
// told and TextStoreFile stays null.
bool ReopenStore(bool orCreate) {
    TextStrings.TextStoreFile.reset();
    TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "r+b"));
    if (!TextStrings.TextStoreFile && orCreate) TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "w+b"));
    if (TextStrings.TextStoreFile) return true;
    ShowStoreFailure();
    return false;
}

// The text and the font record appended to the store; the string then points at them. False
// (the string as it was, nothing left in the file) when the store cannot take them.
bool AppendToStore(TextStringRecord& s, const std::string& text, TextFontRecord& font) {
    if (!ReopenStore(true)) return false;
    // The padding also changes the caller's font record, which is why SameFont trims both faces.
    font.FaceName = PaddedTextFace(font.FaceName);
    const int64_t offset = AppendTextStoreEntry(TextStrings.TextStoreFile.get(), text, font);
    TextStrings.TextStoreFile.reset();
    if (offset < 0) {
        ShowStoreFailure();
        return false;
    }
    // Set after the append has succeeded, so a failure leaves the string on its old entry. A
    // record copied before this point still holds the old offset and length, which the undo copy
    // relies on.
    s.StoreOffset = int32_t(offset);
    s.Length = int32_t(text.size());
    return true;
}

// The mouse cursor's place and the tool's mark are noted before a dialog and given back after it.
class CursorKeeper {
  public:
    // Hides the tool's mark just when it is drawn and not hidden already. hid_ remembers that this
    // object did it, so End does not clear a flag that someone else had set.
    explicit CursorKeeper(ui::WindowHandle window) : window_(window) {
        noted_ = ui::GetCursorPos(&point_);
        if (ToolCursor.CursorMarkDrawn == 1 && ToolCursor.CursorMarkHiddenByCapture == 0) {
            HideCursorMark(window_);
            ToolCursor.CursorMarkHiddenByCapture = 1;
            hid_ = true;
        }
    }
    // There is no destructor to do this, so each way out after construction has to call End;
    // otherwise the mark would stay flagged as hidden. The mark and the view are drawn again just
    // when something changed, and the mouse goes back last, if its place could be read.
    void End(gdi::DcHandle dc, bool changed) {
        if (changed && hid_) ShowCursorMark(window_);
        if (hid_) ToolCursor.CursorMarkHiddenByCapture = 0;
        if (changed && dc) (void)RepaintView(dc);
        if (noted_) (void)ui::SetCursorPos(point_.x, point_.y);
    }

  private:
    ui::WindowHandle window_;
    gdi::Point point_{};
    bool noted_ = false;
    bool hid_ = false;
};

// Class of a typed character: 1 upper case, 2 lower case, 3 digit, 4 other printable or blank
// characters, 255 remaining control codes. So 'A' gives 1, '7' gives 3 and '?' gives 4. Codes from
// 128 are answered first and do not reach the locale-dependent tests.
uint8_t ClassOfTyped(uint8_t c) {
    if (c >= 128) return 4; // a character of the code page's upper half is still a character
    if (std::isupper(c)) return 1;
    if (std::islower(c)) return 2;
    if (std::isdigit(c)) return 3;
    if ((c >= 9 && c <= 13) || (c >= 32 && c <= 126)) return 4;
    return 255;
}

// Turns the dialog's degrees into stored tenths that count the other way round: 30 gives 3300, -30
// gives 300, 0 gives 0. A positive multiple of 360 gives 3600, not 0. The 64-bit copy lets the
// lowest int be negated.
int StoredAngle(int d) {
    const int64_t a = d;
    if (a > 0) return int(10 * (360 - a % 360));
    return int(10 * ((a < 0 ? -a : a) % 360));
}

// The reverse of StoredAngle in whole degrees, brought into 0 to 359: 3300 gives 30, and both 0
// and 3600 give 0. The second modulo lifts negative remainders: 3650 leaves -5, which becomes 355.
int OpenedAngle(double angleTenths) {
    const int64_t a = int64_t(std::trunc(360.0 - angleTenths * 0.1));
    return int(((a % 360) + 360) % 360);
}

// Used both to fill the dialog and to test for a change, so an untouched height of 20.4, shown
// from 20, is not overwritten by 20.
int RoundedHeight(double h) {
    return int(std::trunc(RoundHalfAway(h)));
}

// The limit counts one place more than the text may have: a limit of 2 keeps one character, 255
// keeps 254. Anything longer is cut here, even if the control let it through.
void ReadTextField(ui::WindowHandle dialog) {
    TextEditFieldsRecord& f = Fields();
    std::string text = ui::GetDlgItemText(dialog, TextEdit);
    const size_t most = size_t(std::max(f.EditedTextLimit - 1, 0));
    if (text.size() > most) text.resize(most);
    f.EditedText = text;
}

// Reads the number at the start of the first 46 characters, so "12.5x" gives 12.5. An empty field,
// text without a number, infinity and NaN give 0.
double ReadReal(ui::WindowHandle dialog, int id) {
    std::string text = ui::GetDlgItemText(dialog, id).substr(0, 46);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() || !std::isfinite(v) ? 0.0 : v;
}

void ReadEditControl(ui::WindowHandle dialog, int id) {
    TextEditFieldsRecord& f = Fields();
    bool ok = false;
    switch (id) {
    case TextEdit:
        ReadTextField(dialog);
        break;
    case HeightEdit: {
        const int v = int(ui::GetDlgItemInt(dialog, HeightEdit, &ok, true));
        // The first shown height also comes through here when the dialog fills the control.
        // Skipping it keeps the exact pixel height, for instance 21 instead of the 22 that 13
        // would convert to.
        if (ok && v != f.ShownHeight) {
            f.EditHeight = PixelsOfShownHeight(v);
            // ChooseFontInDialog takes the height from VectorTextFont afterwards, so a typed
            // height has to be put there as well.
            RasterText.VectorTextFont.Height = f.EditHeight;
        }
        break;
    }
    case OriginXEdit:
        f.EditOriginX = ReadReal(dialog, OriginXEdit);
        break;
    case OriginYEdit:
        f.EditOriginY = ReadReal(dialog, OriginYEdit);
        break;
    case AngleEdit: {
        const int v = int(ui::GetDlgItemInt(dialog, AngleEdit, &ok, true));
        // An empty or half-typed number, such as a lone minus sign, leaves the last good angle in
        // place.
        if (ok) f.EditAngle = v;
        break;
    }
    default:
        break;
    }
}

std::string FixedFive(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5f", v);
    return text;
}

void ChooseFontInDialog(ui::WindowHandle dialog) {
    TextEditFieldsRecord& f = Fields();
    TextFontChoice& v = RasterText.VectorTextFont;
    ChooseVectorTextFont(dialog);
    (void)ui::SetDlgItemText(dialog, FaceLabel, v.Face);
    // The height is taken over just when its shown value differs from the one the dialog opened
    // with.
    const int s = ShownHeightOf(v.Height);
    if (s != f.ShownHeight) {
        f.EditHeight = v.Height;
        (void)ui::SetDlgItemInt(dialog, HeightEdit, unsigned(s), true);
    }
    // EditFont is what SameFont later compares with OpenedFont and what goes into the store, so
    // the choice has to be copied out of VectorTextFont.
    f.EditFont.FaceName = v.Face;
    f.EditFont.Weight = v.Weight;
    f.EditFont.Italic = v.Italic, f.EditFont.Underline = v.Underline, f.EditFont.StrikeOut = v.StrikeOut;
    f.EditFont.CharSet = v.CharSet;
}

// Finishes string i: turned into outlines when asked for, measured, and snapped to the grid.
int FinishString(gdi::DcHandle dc, int32_t i, bool cancelled) {
    TextEditorsState& e = TextEditors;
    TextStringRecord& s = TextStrings.TextStringTable[size_t(i)];
    if (e.TextAsVectors == 1 && !cancelled && !Fields().EditedText.empty()) {
        // This just tests that the store can be opened and reports it if not; the file is closed
        // again before the conversion starts.
        if (!ReopenStore(false)) return -1;
        TextStrings.TextStoreFile.reset();
        // On 0 the outlines replace the string, which is marked deleted by a negative length. On
        // -1 the output is switched back to text, so the string stays and is snapped below.
        const int result = ConvertTextToVectors(dc, i, i, 0, e.TextVectorType);
        if (result == 0)
            s.Length = -std::abs(s.Length);
        else if (result == -1)
            e.TextAsVectors = 0;
    }
    // A string converted just now has a negative length and is still measured; one with length 0
    // has nothing to measure.
    if (s.Length != 0) {
        double box[4];
        MeasureTextStrings(box, dc, i, i, 0);
        s.BoxLeft = box[0], s.BoxTop = box[1], s.BoxRight = box[2], s.BoxBottom = box[3];
    }
    if (e.TextAsVectors == 0 && s.Length > 0) (void)SnapTextToGrid(i);
    return 0;
}

void OfferUndo() {
    EnableVectorUndoCommands();
}

// The list is filed before it can pass its capacity; false when it is still full (the undo file
// could not be written), and the entry is then not kept.
bool MakeRoom(ui::WindowHandle window, const int32_t& count) {
    // count refers to the counter inside PendingUndoStore, so the second test sees what
    // StoreVectorUndo left there. A copy of the number would still look full.
    if (count >= kPendingUndoCapacity) (void)StoreVectorUndo(window);
    return count >= 0 && count < kPendingTextCapacity;
}

} // namespace

// The index is enough, because deleting a string negates its length and leaves the rest of the
// record in the table. When there is no room the call returns without an entry and without
// offering undo.
void RecordPendingTextDeletion(ui::WindowHandle window, int32_t index) {
    PendingUndoStoreState& p = PendingUndoStore;
    if (!MakeRoom(window, p.TextIndexCount)) return;
    p.TextIndexes[size_t(p.TextIndexCount++)] = index;
    p.PendingEditsValid = 1;
    OfferUndo();
}

// The copy has to be the record as it was before the edit. TextEntryIndexes and TextEntries run in
// parallel, so index and copy go to the same position before the count is raised.
void RecordPendingTextCopy(ui::WindowHandle window, int32_t index, const TextStringRecord& copy) {
    PendingUndoStoreState& p = PendingUndoStore;
    if (!MakeRoom(window, p.TextEntryCount)) return;
    p.TextEntryIndexes[size_t(p.TextEntryCount)] = index;
    p.TextEntries[size_t(p.TextEntryCount)] = copy;
    p.TextEntryCount += 1;
    p.PendingEditsValid = 1;
    OfferUndo();
}

// The field is copied to EditedText whenever the control sends a message, so the result is there
// once the dialog has closed. EditCharacterAtPoint takes an empty text as the wish to delete the
// character.
intptr_t CharEditDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        (void)ui::SetDlgItemText(dialog, TextEdit, Fields().EditedText);
        return 1;
    case ui::WM_COMMAND:
        if (ui::LoWord(wParam) == TextEdit) {
            ReadTextField(dialog);
            return 1;
        }
        if (ui::LoWord(wParam) == ui::IDOK) {
            ReadTextField(dialog);
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        return 1;
    default:
        return 0;
    }
}

intptr_t TextEditDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    TextEditorsState& e = TextEditors;
    TextEditFieldsRecord& f = e.TextEditFields;
    TextFontChoice& v = RasterText.VectorTextFont;
    switch (message) {
    case ui::WM_INITDIALOG: {
        // The string's font is loaded into VectorTextFont for the Font button. It stays there
        // after the dialog, and the next new string takes its face from it.
        v.Face = TrimmedFace(f.EditFont.FaceName);
        (void)ui::SetDlgItemText(dialog, FaceLabel, v.Face);
        // Has to be set before the height control is filled, because filling it sends a change
        // message that ReadEditControl compares with this value.
        f.ShownHeight = ShownHeightOf(f.EditHeight);
        (void)ui::SetDlgItemInt(dialog, HeightEdit, unsigned(f.ShownHeight), true);
        v.Height = f.EditHeight;
        v.Weight = f.EditFont.Weight;
        v.Italic = f.EditFont.Italic, v.Underline = f.EditFont.Underline, v.StrikeOut = f.EditFont.StrikeOut;
        v.CharSet = f.EditFont.CharSet;
        (void)ui::LimitDlgItemText(dialog, TextEdit, size_t(std::max(f.EditedTextLimit - 1, 1)));
        (void)ui::SetDlgItemText(dialog, TextEdit, f.EditedText);
        (void)ui::SetDlgItemInt(dialog, AngleEdit, unsigned(f.EditAngle), true);
        (void)ui::SetDlgItemText(dialog, OriginXEdit, FixedFive(f.EditOriginX));
        (void)ui::SetDlgItemText(dialog, OriginYEdit, FixedFive(f.EditOriginY));
        int radio = 0;
        // A pair of settings outside these four leaves all the buttons unchecked.
        if (e.TextAsVectors == 0 && e.TextVectorType == 0) radio = 2568;
        if (e.TextAsVectors == 1 && e.TextVectorType == 0) radio = 2569;
        if (e.TextAsVectors == 1 && e.TextVectorType == 27) radio = 2570;
        if (e.TextAsVectors == 1 && e.TextVectorType == 26) radio = 2571;
        if (radio != 0) (void)ui::CheckRadioButton(dialog, FirstOutputButton, LastOutputButton, radio);
        // EditTextStringAtPoint ignores what DialogBox returns and reads these two flags instead,
        // so a value left by an earlier dialog must be cleared.
        Shell.DialogCancelled = 0;
        f.NewLinePressed = 0;
        return 1;
    }
    case ui::WM_COMMAND: {
        const int id = int(ui::LoWord(wParam));
        switch (id) {
        case TextEdit:
        case HeightEdit:
        case OriginXEdit:
        case OriginYEdit:
        case AngleEdit:
            ReadEditControl(dialog, id);
            return 1;
        // Nothing is read here: the controls' own messages have already brought the fields up to
        // date.
        case ui::IDOK:
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            Shell.DialogCancelled = 1;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case NewLineButton:
            // The dialog closes as with OK; this flag alone tells the editor to go on with another
            // line.
            f.NewLinePressed = 1;
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case HelpButton:
            if (RasterTextHooks.ShowHelp) RasterTextHooks.ShowHelp(dialog, HelpTopic);
            return 1;
        case FontButton:
            ChooseFontInDialog(dialog);
            return 1;
        case 2568:
        case 2569:
        case 2570:
        case 2571:
            // The choice is kept in TextEditors at once, not in the fields, so it also holds for
            // the strings that follow.
            e.TextAsVectors = id == 2568 ? 0 : 1;
            e.TextVectorType = int16_t(id == 2570 ? 27 : id == 2571 ? 26 : 0);
            (void)ui::CheckRadioButton(dialog, FirstOutputButton, LastOutputButton, id);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

int EditCharacterAtPoint(ui::WindowHandle window, gdi::DcHandle dc, double fromX, double fromY, double toX,
                         double toY) {
    TextEditFieldsRecord& f = Fields();
    // Bounded by the size of ObjectBox as well, so an empty vector gives -1 and the search does
    // not run.
    const int32_t last = std::min(TextStrings.RasterObjectLast, int32_t(Ocr.ObjectBox.size()) - 1);
    int32_t hit = -1;
    for (int32_t i = 0; i <= last && hit < 0; ++i) {
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        // The box has to contain the whole picked range, and of several such boxes the one with
        // the lowest index wins.
        if (b.left <= fromX && b.top <= fromY && b.right >= toX && b.bottom >= toY) hit = i;
    }
    if (hit < 0) return 0;
    CharacterRecord& c = Ocr.Characters[size_t(hit)];
    f.EditedText = std::string(1, char(c.Char));
    // Code 0 would otherwise make a text of one NUL character instead of an empty one.
    if (c.Char == 0) f.EditedText.clear();
    f.EditedTextLimit = 2;
    CursorKeeper cursor(window);
    (void)ui::DialogBox("OCRCharIn", Shell.MainWindowHandle ? Shell.MainWindowHandle : window,
                        CharEditDlgProc);
    if (f.EditedText.empty()) {
        const ObjectBoxRecord b = Ocr.ObjectBox[size_t(hit)];
        (void)DeleteCharsInArea(b.left, b.top, b.right, b.bottom, 0);
        // Runs after the deletion and over the whole table, with RasterObjectLast read anew, since
        // the remaining characters now have other neighbours.
        CorrectCharactersByContext(dc, 0, TextStrings.RasterObjectLast);
        cursor.End(dc, true);
        return 1;
    }
    const uint8_t typed = uint8_t(f.EditedText[0]);
    if (typed == c.Char) {
        cursor.End(dc, false);
        return 0;
    }
    c.Char = typed;
    c.Class = ClassOfTyped(typed);
    cursor.End(dc, true);
    return 1;
}

int EditTextStringAtPoint(ui::WindowHandle window, gdi::DcHandle dc, double fromX, double fromY, double,
                          double) {
    TextEditorsState& e = TextEditors;
    TextEditFieldsRecord& f = e.TextEditFields;
    TextStringsState& texts = TextStrings;
    // IsPickInTextBox is given no point, so the pick has to be noted before the search below.
    VectorEdit.PickFrom = PointD{fromX, fromY};
    const int32_t last = std::min(texts.TextStringLast, kTextStringLastMax);
    int32_t edited = -1;
    for (int32_t i = 0; i <= last && edited < 0; ++i) {
        double corners[10];
        if (texts.TextStringTable[size_t(i)].Length >= 1 &&
            IsPickInTextBox(ApplicationDefaults.GrabSnapDistance, i, corners) == 1)
            edited = i;
    }
    std::string opened;
    TextStringRecord openedRecord;
    // Taken from a string (or the table's last) as the dialog shows them.
    auto takeAngleAndHeight = [&f](const TextStringRecord& s) {
        f.EditAngle = OpenedAngle(s.Angle);
        f.EditHeight = RoundedHeight(s.Height);
    };
    if (edited >= 0) {
        const TextStringRecord& s = texts.TextStringTable[size_t(edited)];
        if (!ReopenStore(false)) return -1;
        texts.TextStoreFile.reset();
        TextFontRecord font;
        if (!ReadTextString(edited, &opened, &font)) {
            ShowStoreFailure();
            return -1;
        }
        font.FaceName = TrimmedFace(font.FaceName);
        // Kept beside EditFont, which the dialog changes, so that the two can be compared
        // afterwards.
        f.OpenedFont = font;
        f.EditFont = font;
        f.EditedText = opened;
        // A string longer than the field's usual limit opens whole, so it is never cut unasked.
        f.EditedTextLimit = std::max<int32_t>(255, int32_t(opened.size()) + 1);
        takeAngleAndHeight(s);
        f.EditOriginX = s.BoxLeft;
        f.EditOriginY = s.OriginY;
        f.EditColour[0] = s.Red, f.EditColour[1] = s.Green, f.EditColour[2] = s.Blue;
        f.EditColour[3] = s.ColourIndex;
        // Copied before anything is changed; this is the record that undo gets back.
        openedRecord = s;
    } else {
        f.EditedText.clear();
        f.EditedTextLimit = 255;
        f.EditFont.FaceName = RasterText.VectorTextFont.Face;
        // A new string continues the angle and height of the table's last one; in an empty table
        // it starts level, with the height of the current font choice.
        if (texts.TextStringLast >= 0) {
            takeAngleAndHeight(texts.TextStringTable[size_t(last)]);
        } else {
            f.EditAngle = 0;
            f.EditHeight = RasterText.VectorTextFont.Height;
        }
        f.EditOriginX = fromX, f.EditOriginY = fromY;
        TextStringRecord colour;
        FillTextStringColour(colour);
        f.EditColour[0] = colour.Red, f.EditColour[1] = colour.Green, f.EditColour[2] = colour.Blue;
        f.EditColour[3] = colour.ColourIndex;
    }

    CursorKeeper cursor(window);
    const ui::WindowHandle owner = Shell.MainWindowHandle ? Shell.MainWindowHandle : window;
    bool changed = false, newLineUsed = false, cancelled = false;
    // One pass handles one dialog and one string. New Line starts another pass; OK, Cancel or a
    // full table ends the loop.
    for (;;) {
        (void)ui::DialogBox("OCRStringIn", owner, TextEditDlgProc);
        changed = false;
        if (Shell.DialogCancelled == 1) {
            cancelled = true;
            break;
        }
        const bool isNew = edited < 0;
        // An opened string goes to the store just when its text or font differs, so moving or
        // turning it appends nothing. An emptied one is stored too, which sets its length to 0.
        const bool store = isNew ? !f.EditedText.empty() : (f.EditedText != opened || !SameFont(f.EditFont, f.OpenedFont));
        if (store) {
            if (isNew && texts.TextStringLast >= kTextStringLastMax) {
                // A full table takes no new string; nothing else is overwritten.
                ShowMessage("The text string table is full.", "Vector Text  Edit");
                cancelled = true;
                break;
            }
            // A new string is built outside the table and entered after the store has taken its
            // text, so a failure leaves no half-made entry behind.
            TextStringRecord fresh;
            TextStringRecord& s = isNew ? fresh : texts.TextStringTable[size_t(edited)];
            if (isNew) {
                s.Mark = 1;
                s.BoxLeft = fromX, s.OriginY = fromY;
                s.Red = f.EditColour[0], s.Green = f.EditColour[1], s.Blue = f.EditColour[2];
                s.ColourIndex = f.EditColour[3];
                s.Height = std::max(2, f.EditHeight);
            }
            if (!AppendToStore(s, f.EditedText, f.EditFont)) {
                cursor.End(dc, false);
                return -1;
            }
            if (isNew) {
                edited = ++texts.TextStringLast;
                texts.TextStringTable[size_t(edited)] = s;
                texts.TextInkBoxTable[size_t(edited)] = {};
            }
            changed = true;
        }
        if (!f.EditedText.empty() && edited >= 0) {
            TextStringRecord& s = texts.TextStringTable[size_t(edited)];
            const double angle = StoredAngle(f.EditAngle);
            if (angle != s.Angle) s.Angle = angle, changed = true;
            // A height outside 2 to the raster height less 1 is ignored and the old one stays.
            if (f.EditHeight >= 2 && f.EditHeight <= RasterPixelHeight() - 1 && f.EditHeight != RoundedHeight(s.Height))
                s.Height = f.EditHeight, changed = true;
            // Half the height is kept free at the right and at the top. With height 21 half is 10,
            // so on a raster 1000 wide X may run from 0 to 989, and Y starts at 10. If either
            // coordinate is out of range, neither is taken.
            const double half = std::trunc(s.Height * 0.5);
            if (f.EditOriginX >= 0 && f.EditOriginX <= double(RasterWidth()) - half - 1 && f.EditOriginY >= half &&
                f.EditOriginY <= double(RasterPixelHeight() - 1)) {
                if (s.BoxLeft != f.EditOriginX) s.BoxLeft = f.EditOriginX, changed = true;
                if (s.OriginY != f.EditOriginY) s.OriginY = f.EditOriginY, changed = true;
            }
        } else if (f.EditedText.empty() && edited >= 0 && !isNew) {
            const TextInkBox b = texts.TextInkBoxTable[size_t(edited)];
            (void)DeleteCharsInArea(b.left, b.top, b.right, b.bottom, 0);
        }
        if (edited >= 0) {
            // New text is recorded by its index, an edited string by its old record.
            // StoreVectorUndo goes first in both cases, so earlier pending edits are not mixed
            // with this one.
            const bool asText = e.TextAsVectors == 0;
            if (asText && isNew && !f.EditedText.empty()) {
                (void)StoreVectorUndo(window);
                RecordPendingTextDeletion(window, edited);
            } else if (!isNew && (!asText || (changed && !f.EditedText.empty()))) {
                (void)StoreVectorUndo(window);
                RecordPendingTextCopy(window, edited, openedRecord);
            }
        }
        if (f.NewLinePressed != 1) break;
        newLineUsed = true;
        // This line is finished here, because the code after the loop handles just the string of
        // the last pass.
        if ((changed || e.TextAsVectors == 1) && edited >= 0 && FinishString(dc, edited, false) != 0) {
            cursor.End(dc, true);
            return -1;
        }
        // The next origin lies one height plus 4 below this one, turned about it by the text
        // angle. At angle 0, with origin (100, 200) and height 20, it is (100, 224).
        double x = f.EditOriginX, y = f.EditOriginY + f.EditHeight + 4;
        RotatePointAbout(f.EditOriginX, f.EditOriginY, &x, &y, 360.0 - f.EditAngle);
        f.EditOriginX = x, f.EditOriginY = y;
        // New strings are created at fromX and fromY, so these have to move along with the fields.
        fromX = x, fromY = y;
        f.EditedText.clear();
        f.EditedTextLimit = 255;
        opened.clear();
        edited = -1;
    }
    // After New Line the earlier lines are already in the drawing, so the view is repainted and 1
    // returned even if the last dialog was cancelled.
    if (changed || newLineUsed || e.TextAsVectors == 1) {
        if (edited >= 0 && FinishString(dc, edited, cancelled) != 0) {
            cursor.End(dc, true);
            return -1;
        }
        cursor.End(dc, true);
        return 1;
    }
    cursor.End(dc, false);
    return 0;
}
