// The grid snap, pen width and line type dialogs, with their templates.
#include "vector_edit/value_dialogs.h"

#include "core/settings/state.h"
#include "core/vector_store/vector_record.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "vector_edit/state.h"

#include <chrono>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

// Both value templates give their edit this id, which lets one handler serve the two dialogs.
constexpr int kValueEdit = 1000;
using ui::ControlKind;
using ui::DialogUnits;
// Starts a new keyboard group at the control and makes it a Tab stop.
constexpr uint32_t Group = ui::WS_GROUP | ui::WS_TABSTOP;

// The ids 1 and 2 are the IDOK and IDCANCEL that the handler tests for, and the template's name is
// the one RunGridSnapDialog asks for; each pair has to change together.
const ui::DialogTemplate GridSnapTemplate{
    "GRID_SNAP_SELECT",
    "Grid Snap Distance",
    DialogUnits(0, 0, 149, 60),
    {
        {-1, ControlKind::Static, "Distance", DialogUnits(7, 12, 32, 8)},
        {kValueEdit, ControlKind::Edit, "", DialogUnits(42, 10, 39, 12), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(96, 7, 44, 14), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(96, 26, 44, 14), Group},
    }};
// Has to stay below its template: objects at namespace scope in one source file are initialised in
// the order they are defined.
const resources::DialogRegistration registerGridSnap{GridSnapTemplate};

const ui::DialogTemplate PenWidthTemplate{
    "LINEWIDTH_USERSPECIFIED",
    "Pen Width",
    DialogUnits(0, 0, 149, 60),
    {
        {-1, ControlKind::Static, "Value", DialogUnits(7, 12, 32, 8)},
        {kValueEdit, ControlKind::Edit, "", DialogUnits(42, 10, 39, 12), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(96, 7, 44, 14), Group},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(96, 26, 44, 14), Group},
    }};
const resources::DialogRegistration registerPenWidth{PenWidthTemplate};

struct LineTypeButton {
    int id;
    const char* label;
    const char* picture;
    int16_t type;
};
// The one list of line types: the controls, the pictures, the pressed state and the lookup of a
// click are all made from it. Ids must differ from each other and from OK and Cancel, and no type
// may be 0, which LineTypeOfButton returns for an unknown id.
constexpr LineTypeButton kLineTypeButtons[] = {
    {2580, "Line", "TYPE_LINE", kVectorLine},
    {2581, "Arrow1", "TYPE_ARROW1", kVectorArrowLine1},
    {2582, "Arrow2", "TYPE_ARROW2", kVectorArrowLine2},
    {2583, "Arrow3", "TYPE_ARROW3", kVectorArrowLine3},
    {2575, "Dash", "TYPE_DASH", kVectorDashLine},
    {2358, "DashDot", "TYPE_DASHDOT", kVectorDashDotLine},
    {2359, "Dot", "TYPE_DOT", kVectorDotLine},
};

// Each type's button shows its line's picture and stays pressed while the type is the current one,
// the type's name to its left; one row of 14 units per type. OK and Cancel are there for the
// keyboard (Enter, Esc) and are never shown.
std::vector<ui::ControlTemplate> LineTypeControls() {
    std::vector<ui::ControlTemplate> controls;
    int row = 0;
    for (const LineTypeButton& b : kLineTypeButtons) {
        // Row 0 starts at 4 and row 6 at 88, so the last button ends at 98, above the hidden
        // buttons at 100. An eighth row would need a taller dialog.
        const int top = 4 + 14 * row;
        controls.push_back({-1, ControlKind::Static, b.label, DialogUnits(2, top + 1, 32, 8), ui::SS_RIGHT_STYLE});
        // Only the first button opens a group, which makes the seven buttons one radio group for
        // the keyboard.
        controls.push_back({b.id, ControlKind::RadioButton, "", DialogUnits(37, top, 20, 10),
                            uint32_t(ui::BS_PUSHLIKE_STYLE) | (row == 0 ? Group : 0u)});
        ++row;
    }
    controls.push_back({1, ControlKind::DefPushButton, "OK", DialogUnits(2, 100, 20, 6), Group | ui::ControlHidden});
    controls.push_back({2, ControlKind::PushButton, "Cancel", DialogUnits(30, 100, 20, 6), Group | ui::ControlHidden});
    return controls;
}
const ui::DialogTemplate LineTypesTemplate{"LINETYPES", "", DialogUnits(0, 0, 61, 108), LineTypeControls()};
const resources::DialogRegistration registerLineTypes{LineTypesTemplate};

// At most the first ten characters of the edit, read as the C library reads a number: a text
// without a leading number gives 0.0. A value too large to hold is no value either.
double EditValue(WindowHandle dialog) {
    // Of "1234567.12345" the cut leaves "1234567.12". Text such as "1e999" reads as infinity and
    // so becomes 0.0.
    const std::string text = ui::GetDlgItemText(dialog, kValueEdit).substr(0, 10);
    const double v = std::atof(text.c_str());
    return std::isfinite(v) ? v : 0.0;
}

// The dialog's top-left corner at the mouse cursor, its size kept.
void MoveToCursor(WindowHandle dialog) {
    ui::Point at{};
    ui::Rect r{};
    // If either position cannot be had, the dialog stays where it opened.
    if (!ui::GetCursorPos(&at) || !ui::GetWindowRect(dialog, &r)) return;
    (void)ui::MoveWindow(dialog, at.x, at.y, r.right - r.left, r.bottom - r.top, true);
}

// One value dialog over a global: the value typed is pending until OK.
struct ValueDialog {
    double* global;
    bool negativeIsZero;
    bool atCursor;
    // The instance outlives the dialog, so this still holds the last run's value until
    // WM_INITDIALOG loads it again.
    double pending = 0.0;

    // Returns 1 for a message dealt with here and 0 for one left to the default handling.
    intptr_t Handle(WindowHandle dialog, unsigned message, ui::WPARAM wParam) {
        switch (message) {
        case ui::WM_INITDIALOG: {
            if (atCursor) MoveToCursor(dialog);
            pending = *global;
            char text[64];
            // The edit shows three decimals, and a command from it sets pending to what it shows:
            // a stored 0.12345 is then pending as 0.123.
            std::snprintf(text, sizeof text, "%.3f", pending);
            ui::SetDlgItemText(dialog, kValueEdit, text);
            // Cleared at each opening, so that an earlier Cancel is not taken for this one's.
            Shell.DialogCancelled = 0;
            return 1;
        }
        case ui::WM_COMMAND:
            switch (ui::LoWord(wParam)) {
            // The notification code is not looked at: every command from the edit reads the text
            // again, which keeps pending current by the time OK arrives.
            case kValueEdit:
                pending = EditValue(dialog);
                return 1;
            case ui::IDOK:
                *global = negativeIsZero && pending < 0.0 ? 0.0 : pending;
                ui::EndDialog(dialog, ui::IDOK);
                return 1;
            case ui::IDCANCEL:
                Shell.DialogCancelled = 1;
                ui::EndDialog(dialog, ui::IDCANCEL);
                return 1;
            default:
                return 0;
            }
        default:
            return 0;
        }
    }
};

// The flags are negativeIsZero, then atCursor. With the first set, a typed -2.5 is stored as 0.0.
ValueDialog GridSnapValue{&ApplicationDefaults.GridSnapSpacing, true, false};
ValueDialog PenWidthValue{&VectorDrawingState.VectorPenWidth, true, true};

} // namespace

int16_t LineTypeOfButton(int button) {
    for (const LineTypeButton& b : kLineTypeButtons)
        if (b.id == button) return b.type;
    return 0;
}

intptr_t GridSnapDialogProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    return GridSnapValue.Handle(dialog, message, wParam);
}

intptr_t PenWidthDialogProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    return PenWidthValue.Handle(dialog, message, wParam);
}

// A delay of 0 or one that is not finite does not wait, and a longer one is cut to 2 seconds,
// since the sleeping thread handles no messages.
void CheckLineTypeButtons(WindowHandle dialog, int button, float delay) {
    for (const LineTypeButton& b : kLineTypeButtons)
        (void)ui::CheckDlgButton(dialog, b.id, b.id == button ? 1u : 0u);
    // The pressed button stays in sight a moment before the dialog closes; the thread sleeps
    // rather than spinning on the clock.
    if (delay > 0.0f && std::isfinite(delay))
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(double(delay), 2.0)));
}

intptr_t LineTypesDialogProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG: {
        MoveToCursor(dialog);
        for (const LineTypeButton& b : kLineTypeButtons)
            (void)ui::SetButtonPicture(dialog, b.id, b.picture, 0);
        // Stays 0 when the current type has no button, and then no button is shown pressed.
        int current = 0;
        for (const LineTypeButton& b : kLineTypeButtons)
            if (b.type == VectorEdit.CurrentLineType) current = b.id;
        CheckLineTypeButtons(dialog, current, 0.0f);
        return 1;
    }
    case ui::WM_COMMAND: {
        const int id = int(ui::LoWord(wParam));
        // A click has no pending stage as the value dialogs have: the type is stored at once, the
        // button is shown for a quarter of a second and the dialog closes as if by OK.
        if (const int16_t type = LineTypeOfButton(id); type != 0) {
            VectorEdit.CurrentLineType = type;
            CheckLineTypeButtons(dialog, id, 0.25f);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        // Enter closes with the current type unchanged.
        if (id == ui::IDOK) {
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        if (id == ui::IDCANCEL) {
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// The name has to match the registered template's.
intptr_t RunGridSnapDialog(WindowHandle owner) {
    return ui::DialogBox("GRID_SNAP_SELECT", owner, GridSnapDialogProc);
}
intptr_t RunPenWidthDialog(WindowHandle owner) {
    return ui::DialogBox("LINEWIDTH_USERSPECIFIED", owner, PenWidthDialogProc);
}
intptr_t RunLineTypesDialog(WindowHandle owner) {
    return ui::DialogBox("LINETYPES", owner, LineTypesDialogProc);
}
