// The vectorization settings dialog: the frame with its tab control and buttons, and the four
// pages whose controls write into VectorizationSettings as the user edits them.
#include "core/settings/settings_dialog.h"

#include "core/settings/settings_file.h"
#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "core/settings/value_text.h"
#include "services/services.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace platform::ui;
using Record = VectorizationSettingsRecord;

namespace {

// Edits VectorizationSettings in place, so a page can be destroyed and rebuilt without losing what
// was typed. Tables pair control ids with record members; StartPage shows a table's values, and
// the page procedures take changes back on WM_COMMAND unless State.filling is set. The frame
// procedure sets up State, measures the page area before it creates the first page, and rebuilds
// the page after a tab change or the Default button. OK writes the settings file, while Cancel
// puts back the copy taken when the dialog opened.
enum class Kind { WholeNumber, Real, Check };

// Exactly one of the two member pointers is set, and kind tells which. TakeControl and ShowControl
// follow the pointer without a null test, so entries should be built with Whole, Real or Check,
// which keep the pair consistent.
struct PageControl {
    int id;
    Kind kind;
    int Record::*intField;
    double Record::*realField;
};

constexpr PageControl Whole(int id, int Record::*field) {
    return {id, Kind::WholeNumber, field, nullptr};
}
constexpr PageControl Real(int id, double Record::*field) {
    return {id, Kind::Real, nullptr, field};
}
constexpr PageControl Check(int id, int Record::*field) {
    return {id, Kind::Check, field, nullptr};
}

// FindControl needs unique ids within one table only; the order of the entries just sets the order
// in which StartPage fills the controls.
const PageControl GeneralControls[] = {
    Whole(LineWidthEdit, &Record::LineWidth),
    Real(DeviationFactorEdit, &Record::DeviationFactor),
    Whole(CornerSnapEdit, &Record::CornerSnap),
    Whole(PassThroSnapEdit, &Record::PassThroSnap),
    Whole(GapJumpDistanceEdit, &Record::GapJumpDistance),
    Whole(LooseEndsLengthEdit, &Record::LooseEndsLength),
    Check(ConnectThroNodesCheck, &Record::ConnectThroNodes),
    Check(AlignToGridCheck, &Record::AlignToCurrentGrid),
    Check(OcrOnCheck, &Record::OcrOn),
};

// The checks are listed so that StartPage shows them. Their edits are handled in
// AngleSettingsPageProc before the table lookup, which leaves the two tolerance edits to
// TakeControl.
const PageControl AngleControls[] = {
    Check(OrthogonalCheck, &Record::Orthogonal),
    Real(OrthogonalToleranceEdit, &Record::OrthogonalTolerance),
    Check(Angle30Check, &Record::Angle30),
    Check(Angle45Check, &Record::Angle45),
    Check(Angle60Check, &Record::Angle60),
    Check(Angle120Check, &Record::Angle120),
    Check(Angle135Check, &Record::Angle135),
    Check(Angle150Check, &Record::Angle150),
    Real(AngleToleranceEdit, &Record::AngleTolerance),
};

const PageControl EntityControls[] = {
    Check(ArcCheck, &Record::IdentifyArc),           Check(BezierCheck, &Record::IdentifyBezier),
    Check(CircleCheck, &Record::IdentifyCircle),     Check(ArrowLineCheck, &Record::IdentifyArrowLine),
    Check(DashLineCheck, &Record::IdentifyDashLine), Check(PolylineCheck, &Record::IdentifyPolyline),
    Check(Hatch90Check, &Record::Hatch90),           Check(Hatch30Check, &Record::Hatch30),
    Check(Hatch45Check, &Record::Hatch45),           Check(Hatch60Check, &Record::Hatch60),
};

// Several of these ids also belong to other windows of the dialog: 1007 is the frame's Default
// button and 1008 the Orthogonal check of the angle page. That works because a page procedure
// looks an id up in its own table alone.
const PageControl ToleranceControls[] = {
    Real(CornerAngleToleranceEdit, &Record::CornerAngleTolerance),
    Whole(ArcMinRadiusEdit, &Record::ArcMinRadius),
    Whole(CircleMinRadiusEdit, &Record::CircleMinRadius),
    Whole(MaxArrowheadLengthEdit, &Record::MaxArrowheadLength),
    Whole(MaxDashLengthEdit, &Record::MaxDashLength),
    Whole(MaxGapLengthEdit, &Record::MaxGapLength),
    Real(HatchAngleToleranceEdit, &Record::HatchAngleTolerance),
    Whole(NodeAdjustDeviationEdit, &Record::NodeAdjustDeviation),
    Whole(AngleOptimizationDeviationEdit, &Record::AngleOptimizationDeviation),
};

// Runs parallel to AngleChecks: entry i of both must mean the same angle, since one index i is
// used for the record member and for its check box.
const std::array<int Record::*, 6> AngleFlags = {&Record::Angle30,  &Record::Angle45,  &Record::Angle60,
                                                 &Record::Angle120, &Record::Angle135, &Record::Angle150};
const std::array<int, 6> AngleChecks = {Angle30Check,  Angle45Check,  Angle60Check,
                                        Angle120Check, Angle135Check, Angle150Check};

// TabTexts, PageTemplates and the procs array in CreatePage share one index, so a tab moved in one
// must be moved in all three. Index 3, for example, is "Advanced", Tab_Settings_4 and
// ToleranceSettingsPageProc.
const std::array<const char*, 4> TabTexts = {"General", "Angle Optimization", "Object Identification",
                                             "Advanced"};
const std::array<const char*, 4> PageTemplates = {"Tab_Settings_1", "Tab_Settings_2", "Tab_Settings_3",
                                                  "Tab_Settings_4"};

struct DialogState {
    WindowHandle page; // the one page window alive
    WindowHandle frame;
    Rect pageArea;        // where pages are placed, in screen coordinates
    bool filling = false; // the page is showing values, not taking them
};
// One instance serves the frame and its pages, so only one settings dialog can be open at a time.
// The frame resets it in WM_INITDIALOG.
DialogState State;

// Null means the id is not an edited control of this page; callers test for it and ignore the
// command.
template <size_t N> const PageControl* FindControl(const PageControl (&controls)[N], int id) {
    for (const PageControl& control : controls)
        if (control.id == id) return &control;
    return nullptr;
}

// An edit of a real takes its first six characters; text that is no number gives 0.
double RealFromEdit(const std::string& text) {
    // "12.34567" is cut to "12.345" before it is converted.
    std::string head = text.substr(0, 6);
    // strtod takes the leading number and ignores the rest, so "2.2mm" gives 2.2 and "mm" gives 0.
    double value = std::strtod(head.c_str(), nullptr);
    // strtod also accepts words such as "inf" and "nan"; these become 0 so that they cannot reach
    // the record.
    return std::isfinite(value) ? value : 0.0;
}

// Stores one control's present value in the record at once, without range checks. Cancel can still
// undo it through SettingsBackup.
void TakeControl(WindowHandle page, const PageControl& control) {
    Record& s = VectorizationSettings;
    switch (control.kind) {
    case Kind::WholeNumber: {
        bool translated = false;
        unsigned value = GetDlgItemInt(page, control.id, &translated, false);
        // An edit that does not translate, such as one emptied while typing, stores 0 until a
        // number is entered.
        s.*control.intField = translated ? static_cast<int>(value) : 0;
        break;
    }
    case Kind::Real:
        s.*control.realField = RealFromEdit(GetDlgItemText(page, control.id));
        break;
    case Kind::Check:
        // A state other than BST_CHECKED counts as off, so the record gets 0 or 1 and nothing
        // else.
        s.*control.intField = IsDlgButtonChecked(page, control.id) == BST_CHECKED ? 1 : 0;
        break;
    }
}

void ShowControl(WindowHandle page, const PageControl& control) {
    const Record& s = VectorizationSettings;
    switch (control.kind) {
    case Kind::WholeNumber:
        SetDlgItemText(page, control.id,
                       settings_text::Format("%u", static_cast<unsigned>(s.*control.intField)));
        break;
    case Kind::Real:
        SetDlgItemText(page, control.id, settings_text::Format("%.2f", s.*control.realField));
        break;
    case Kind::Check:
        CheckDlgButton(page, control.id, s.*control.intField ? BST_CHECKED : BST_UNCHECKED);
        break;
    }
}

// What every page does when it starts: take the slot, move into the tab's area, show the values.
template <size_t N> void StartPage(WindowHandle page, const PageControl (&controls)[N]) {
    // The page registers itself here, while it is being created; CreatePage only reports whether
    // creation succeeded.
    State.page = page;
    Rect rect;
    // The page keeps the size of its template; only the left and top of pageArea are used to place
    // it.
    if (GetWindowRect(page, &rect))
        MoveWindow(page, State.pageArea.left, State.pageArea.top, rect.Width(), rect.Height(), true);
    // Filling a control can itself send WM_COMMAND. Without this flag the page would take its own
    // display text back, turning 2.256 into 2.26 just by being opened.
    State.filling = true;
    for (const PageControl& control : controls)
        ShowControl(page, control);
    State.filling = false;
}

// Can be called repeatedly: the handle is cleared at the end, and IsWindow covers a page that has
// already destroyed itself on WM_CLOSE. OK, for example, calls it once and WM_DESTROY calls it
// again.
void DestroyCurrentPage() {
    if (State.page && IsWindow(State.page)) DestroyWindow(State.page);
    State.page = {};
}

// Needs State.frame and State.pageArea to be set, because StartPage runs during the creation and
// places the page with them.
bool CreatePage(int index) {
    static const std::array<DialogProc, 4> procs = {GeneralSettingsPageProc, AngleSettingsPageProc,
                                                    EntitySettingsPageProc, ToleranceSettingsPageProc};
    // An index outside 0 to 3, such as -1 for no selected tab, opens the first page instead of
    // reading past the arrays.
    if (index < 0 || index >= 4) index = 0;
    WindowHandle page = CreateDialog(PageTemplates[static_cast<size_t>(index)], State.frame,
                                     procs[static_cast<size_t>(index)]);
    return static_cast<bool>(page);
}

// Also serves as a refresh: the new page reads the record again, which is how values changed
// behind the controls by the Default button become visible.
void RecreateCurrentPage() {
    DestroyCurrentPage();
    CreatePage(GetCurTab(State.frame, SettingsTabControl));
}

// The tab control's display area: below the tab row, inside its border.
void ComputePageArea(WindowHandle frame) {
    Rect tab{};
    WindowHandle control = GetDlgItem(frame, SettingsTabControl);
    GetWindowRect(control, &tab);
    Rect inset{1, 14, 2, 2}; // a quarter and an eighth of the base units: x, y of the corner offset
    // The inset is converted in place from dialog units to pixels, so it follows the dialog's font
    // size.
    MapDialogRect(frame, &inset);
    // With a mapped inset of 2, 28, 4, 4, a tab control at 100, 100, 500, 400 gives a page area of
    // 102, 128, 496, 396.
    State.pageArea =
        Rect{tab.left + inset.left, tab.top + inset.top, tab.right - inset.right, tab.bottom - inset.bottom};
}

void ApplySelectedPresetDefaults() {
    Preset preset;
    // With measuring, ScanLine or picture selected there is no file preset, and the settings stay
    // as they are. The uninitialized preset is read only after the call has set it.
    if (SelectedFilePreset(&preset)) SetPresetDefaults(preset);
}

// Shared message handling of the pages; the table alone makes the difference. The result is 1 for
// a handled message and 0 for the rest.
template <size_t N>
intptr_t SimplePageProc(WindowHandle page, unsigned message, WPARAM wParam,
                        const PageControl (&controls)[N]) {
    switch (message) {
    case WM_INITDIALOG:
        StartPage(page, controls);
        return 1;
    case WM_COMMAND:
        if (!State.filling)
            if (const PageControl* control = FindControl(controls, static_cast<int>(LoWord(wParam))))
                TakeControl(page, *control);
        return 1;
    case WM_CLOSE:
        DestroyWindow(page);
        return 1;
    }
    return 0;
}

} // namespace

intptr_t GeneralSettingsPageProc(WindowHandle page, unsigned message, WPARAM wParam, LPARAM) {
    return SimplePageProc(page, message, wParam, GeneralControls);
}

intptr_t ToleranceSettingsPageProc(WindowHandle page, unsigned message, WPARAM wParam, LPARAM) {
    return SimplePageProc(page, message, wParam, ToleranceControls);
}

// Differs from SimplePageProc in one rule: the six angle flags can be on only while Orthogonal is
// 1, in the record as well as on the page.
intptr_t AngleSettingsPageProc(WindowHandle page, unsigned message, WPARAM wParam, LPARAM) {
    Record& s = VectorizationSettings;
    switch (message) {
    case WM_INITDIALOG:
        StartPage(page, AngleControls);
        // The angles count only with the orthogonal snapping on.
        for (size_t i = 0; i < AngleChecks.size(); ++i)
            CheckDlgButton(page, AngleChecks[i],
                           s.Orthogonal == 1 && s.*AngleFlags[i] ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    case WM_COMMAND: {
        // Commands raised while StartPage fills the controls must not reach the rules below, which
        // would change the record.
        if (State.filling) return 1;
        int id = static_cast<int>(LoWord(wParam));
        if (id == OrthogonalCheck) {
            if (IsDlgButtonChecked(page, OrthogonalCheck) == BST_CHECKED) {
                s.Orthogonal = 1;
            } else {
                s.Orthogonal = 0;
                // Turning Orthogonal off clears all six angles. Turning it on again does not bring
                // them back; only Cancel restores them.
                for (size_t i = 0; i < AngleChecks.size(); ++i) {
                    s.*AngleFlags[i] = 0;
                    CheckDlgButton(page, AngleChecks[i], BST_UNCHECKED);
                }
            }
            return 1;
        }
        for (size_t i = 0; i < AngleChecks.size(); ++i) {
            if (id != AngleChecks[i]) continue;
            // With Orthogonal off a tick is undone at once and the flag stays 0, so page and
            // record agree.
            if (s.Orthogonal != 1) {
                CheckDlgButton(page, id, BST_UNCHECKED);
                s.*AngleFlags[i] = 0;
            } else {
                s.*AngleFlags[i] = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
            }
            return 1;
        }
        // What is left here are the two tolerance edits; ids not in the table are ignored.
        if (const PageControl* control = FindControl(AngleControls, id)) TakeControl(page, *control);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(page);
        return 1;
    }
    return 0;
}

intptr_t EntitySettingsPageProc(WindowHandle page, unsigned message, WPARAM wParam, LPARAM) {
    Record& s = VectorizationSettings;
    // Only the exclusion is settled here. The control that was clicked is stored afterwards by
    // SimplePageProc, which receives the same message.
    if (message == WM_COMMAND && !State.filling) {
        int id = static_cast<int>(LoWord(wParam));
        bool checked = IsDlgButtonChecked(page, id) == BST_CHECKED;
        // Arcs and Bézier curves exclude each other.
        if (id == ArcCheck && checked && s.IdentifyBezier == 1) {
            // Ticking Arc while IdentifyBezier is 1 sets that to 0 here, and SimplePageProc then
            // sets IdentifyArc to 1. Unticking changes nothing else, so both may be off.
            s.IdentifyBezier = 0;
            CheckDlgButton(page, BezierCheck, BST_UNCHECKED);
        } else if (id == BezierCheck && checked && s.IdentifyArc == 1) {
            s.IdentifyArc = 0;
            CheckDlgButton(page, ArcCheck, BST_UNCHECKED);
        }
    }
    return SimplePageProc(page, message, wParam, EntityControls);
}

intptr_t VectorizationSettingsDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Drops whatever a previous run of the dialog left; the frame handle must be set again
        // before CreatePage uses it as the owner.
        State = {};
        State.frame = dialog;
        for (int i = 0; i < 4; ++i) {
            if (InsertTab(dialog, SettingsTabControl, i, TabTexts[static_cast<size_t>(i)]) < 0) {
                EndDialog(dialog, IDOK);
                return 1;
            }
        }
        // Has to precede CreatePage, whose page moves itself into this area while it is being
        // created.
        ComputePageArea(dialog);
        if (!CreatePage(0)) {
            EndDialog(dialog, IDOK);
            return 1;
        }
        SetWindowText(dialog, SettingsFiles.SettingsDialogTitle);
        // The first page is already up, but filling it changed no setting, so this is still the
        // state before the first edit.
        SettingsFiles.SettingsBackup = VectorizationSettings;
        Shell.DialogCancelled = 0;
        return 1;
    }
    case WM_NOTIFY: {
        // The header is tested for null and matched by control id and code, so notifications from
        // other controls cause no rebuild.
        const auto* header = reinterpret_cast<const NotifyHeader*>(lParam);
        if (header && header->idFrom == SettingsTabControl && header->code == TCN_SELCHANGE)
            RecreateCurrentPage();
        return 0; // a tab change is never refused
    }
    case WM_COMMAND:
        switch (static_cast<int>(LoWord(wParam))) {
        case SettingsDefaultButton:
            ApplySelectedPresetDefaults();
            RecreateCurrentPage();
            return 1;
        case IDOK: {
            // A failed write has shown its message; the edits stay in force either way.
            int ignored = WriteSettingsFile();
            (void)ignored;
            // The page is removed before EndDialog, so it is gone when the modal run returns.
            DestroyCurrentPage();
            EndDialog(dialog, IDOK);
            return 1;
        }
        case IDCANCEL:
            DestroyCurrentPage();
            // Undoes the edits of all pages and also the values loaded by the Default button,
            // since both went straight into the record.
            VectorizationSettings = SettingsFiles.SettingsBackup;
            Shell.DialogCancelled = 0;
            EndDialog(dialog, IDOK);
            return 1;
        case SettingsHelpButton:
            // The help hook is optional; without one the button does nothing.
            if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, SettingsHelpContext);
            return 1;
        }
        return 0;
    // Unlike Cancel this leaves the edits in force, and unlike OK it does not write them to the
    // file.
    case WM_CLOSE:
        DestroyCurrentPage();
        EndDialog(dialog, IDOK);
        return 1;
    case WM_DESTROY:
        // The modal runner may destroy the frame without a button; no page outlives it.
        DestroyCurrentPage();
        State.frame = {};
        return 0;
    }
    return 0;
}

intptr_t OpenVectorizationSettingsDialog(WindowHandle owner) {
    return DialogBox("TAB_SETTINGS", owner, VectorizationSettingsDlgProc);
}

WindowHandle CurrentSettingsPage() {
    return State.page;
}
