// The SmartLF scan dialog (SMARTLFDIALOG) and its custom paper size (SMARTLFCUSTOMSIZE): both edit
// the one scan settings record; "SCAN" identifies the scanner, then scans with the record.
#include "scanning/scanner_dialogs.h"

#include "core/settings/state.h"
#include "platform/net/tcp_socket.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "scanning/scanner_session.h"
#include "scanning/smartlf_scan.h"
#include "services/services.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

// Runs the dialog in which a user picks scanner model, connection, paper, resolution and image
// options, and starts the scan from it. Controls write straight into one shared settings record as
// they change, so the record is always the source and the display helpers only redraw from it. The
// scan button makes two start calls on that record: the first with the model cleared, the second
// with the model it then holds. A second small dialog edits the custom paper size in its own
// working copy and writes the record only on OK. The shared scan state must be given the dialog
// and control ids when the dialog is filled, and loses them when it is destroyed.
const char* const SmartLfModelTable[49] = {
    "4080m",    "4080c",    "4080e",    "Cx(+) 40m", "Cx(+) 40c", "Cx(+) 40e", "Gx 42m",   "Gx 42c",   "Gx 42e",
    "Gx 25m",   "Gx 25c",   "Gx 25e",   "n/a",       "n/a",       "n/a",       "Gx 28m",   "Gx 28c",   "Gx 28e",
    "n/a",      "n/a",      "Ci 40m",   "Ci 40c",    "Ci 40e",    "Gx+ 42m",   "Gx+ 42c",  "Gx+ 42e",  "Gx+ 56m",
    "Gx+ 56c",  "Gx+ 56e",  "Gx+ 28m",  "Gx+ 28c",   "Gx+ 28e",   "Ci 24m",    "Ci 24c",   "Ci 24e",   "Gx+ 38m",
    "Gx+ 38c",  "Gx+ 38e",  "n/a",      "n/a",       "Sc 42m",    "Sc 42c",    "Sc 42e",   "Sc 36m",   "Sc 36c",
    "Sc 36e",   "Sc 25m",   "Sc 25c",   "Sc 25e",
};

// Sizes are in inches, rounded to a tenth: 840 mm / 25.4 = 33.07 gives 33.1 for A0. The position
// in the table is both the list entry and the stored PaperSize, and other code tests for 0
// (custom) and 17 (auto) directly, so inserting or reordering rows changes the meaning of stored
// settings.
const SmartLfPaper SmartLfPaperTable[18] = {
    {"Custom Size", 0.0f, 0.0f},
    {"ISO A0 840 x 1180 mm", 33.1f, 46.5f},
    {"ISO A1 594 x 840 mm", 23.4f, 33.1f},
    {"ISO A2 420 x 594 mm", 16.5f, 23.4f},
    {"ISO A3 297 x 420 mm", 11.7f, 16.5f},
    {"ISO A4 210 x 297 mm", 8.3f, 11.6f},
    {"ANSI A 8.5 x 11", 8.5f, 11.0f},
    {"ANSI B 11 x 17", 11.0f, 17.0f},
    {"ANSI C 17 x 22", 17.0f, 22.0f},
    {"ANSI D 22 x 34", 22.0f, 34.0f},
    {"ANSI E 34 x 44", 34.0f, 44.0f},
    {"ANSI E+ 36 x 46", 36.0f, 46.0f},
    {"ARCH A 9 x 12", 9.0f, 12.0f},
    {"ARCH B 12 x 18", 12.0f, 18.0f},
    {"ARCH C 18 x 24", 18.0f, 24.0f},
    {"ARCH D 24 x 36", 24.0f, 36.0f},
    {"ARCH E 36 x 48", 36.0f, 48.0f},
    {"Auto Size", 5.8f, 8.1f},
};

namespace {

namespace ui = platform::ui;
using scanning::DelayMilliseconds;

// The four scan type buttons must stay consecutive and in this order, because the scan type is
// computed as button id minus ColourButton: AdaptiveButton gives 1006 - 1003 = 3. The two dialogs
// may share a number, since a control id needs to be unique only within its own dialog.
enum : int {
    ColourButton = 1003,
    GreyButton = 1004,
    SimpleButton = 1005,
    AdaptiveButton = 1006,
    ScanButton = 1007,
    DefaultButton = 1008,
    UsbButton = 1009,
    EthernetButton = 1010,
    BrightnessSlider = 2657,
    BrightnessValue = 2663,
    ThresholdSlider = 2659,
    ThresholdValue = 2662,
    WindowSlider = 2211,
    WindowValue = 2660,
    BackgroundSlider = 2209,
    BackgroundValue = 2661,
    PaperList = 2654,
    OrientationList = 2210,
    ResolutionList = 2655,
    HandlingList = 2656,
    RotationList = 2664,
    DeskewBox = 2672,
    ModelList = 2670,
    AddressField = 2819,
    CommandPortField = 2820,
    DataPortField = 2821,
    ProgressBar = 2658,
    StatusText = 2669,
    // Labels of the slider groups and of the connection fields.
    BrightnessLabel = 2680,
    ThresholdLabel = 2681,
    WindowLabel = 2682,
    BackgroundLabel = 2683,
    AddressLabel = 2684,
    CommandPortLabel = 2685,
    DataPortLabel = 2686,
    // SMARTLFCUSTOMSIZE
    CustomWidthField = 2670,
    CustomLengthField = 2671,
    InchesButton = 2673,
    MillimetresButton = 2674,
};

constexpr const char* RewindWarning = "Warning: 'Rewind after scan' option will crop end of image";
constexpr const char* DeskewMessage = "Auto Deskew option currently NOT available\n for Color or Grayscale scan types.";
const char* const Orientations[] = {"Portrait", "Landscape"};
// The list entry indexes this array, so entry 2 stores 300 in the record. The loop in FillDialog
// and the clamp in ListClosed both rely on there being five values.
const int Resolutions[] = {100, 200, 300, 400, 600};
// The position is the stored PaperHandling; RewindStatus tests for 2, the rewind entry.
const char* const Handlings[] = {"Eject after scan", "Retain after scan", "Rewind after scan"};
const char* const Rotations[] = {"None", "90 degrees (clockwise)", "90 degrees (anti-clockwise)", "180 degrees"};

// The handler lives in a function-local static, so it is constructed on first use and can be set
// from another file's static initialiser without depending on initialisation order.
std::function<void(ui::WindowHandle, int)>& HelpHandler() {
    static std::function<void(ui::WindowHandle, int)> handler;
    return handler;
}

SmartLfSettingsRecord& Record() { return ApplicationDefaults.SmartLfSettings; }

// Set while code writes the controls itself. The command handler then ignores list and edit
// notifications, so that filling a field is not taken for user input.
bool Filling = false;

// Model numbers are positions in SmartLfModelTable: 20 is "Ci 40m" and 37 is "Gx+ 38e".
bool EthernetModel(int model) { return model >= 20 && model <= 37; }

// The range test keeps a number such as -1, which Scan stores for a while, from indexing outside
// the 49 names.
const char* ModelName(int model) { return model >= 0 && model <= 48 ? SmartLfModelTable[model] : "n/a"; }

void SetTitle(ui::WindowHandle dialog) {
    (void)ui::SetWindowText(dialog, std::string("Scan using ") + "Colortrac SmartLF " + ModelName(Record().Model) + " Scanner");
}

void ShowValue(ui::WindowHandle dialog, int id, int value) { (void)ui::SetDlgItemText(dialog, id, "(" + std::to_string(value) + ")"); }

// The warning appears only for the first three models, the 4080 ones, combined with the rewind
// entry. In every other case the status line is cleared, so calling this also wipes whatever text
// stood there.
void RewindStatus(ui::WindowHandle dialog) {
    const SmartLfSettingsRecord& r = Record();
    (void)ui::SetDlgItemText(dialog, StatusText, r.Model < 3 && r.PaperHandling == 2 ? RewindWarning : "");
}

void EnableGroup(ui::WindowHandle dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        (void)ui::EnableDlgItem(dialog, id, on);
}

// Brightness belongs to colour and grey (0 and 1), the threshold to the simple type (2), and
// window and background to the adaptive type (3). Call it after each change of ScanType.
void EnableSliders(ui::WindowHandle dialog) {
    const int type = Record().ScanType;
    EnableGroup(dialog, {BrightnessSlider, BrightnessValue, BrightnessLabel}, type == 0 || type == 1);
    EnableGroup(dialog, {ThresholdSlider, ThresholdValue, ThresholdLabel}, type == 2);
    EnableGroup(dialog, {WindowSlider, WindowValue, WindowLabel, BackgroundSlider, BackgroundValue, BackgroundLabel},
                type == 3);
}

// This redraws but may also change the record: a model without Ethernet is forced back to
// connection 0. Going from model 20 to model 3 with Ethernet chosen therefore ends on USB with the
// address fields disabled.
void ShowConnection(ui::WindowHandle dialog) {
    SmartLfSettingsRecord& r = Record();
    if (!EthernetModel(r.Model)) r.Connection = 0;
    (void)ui::EnableDlgItem(dialog, EthernetButton, EthernetModel(r.Model));
    (void)ui::CheckDlgButton(dialog, UsbButton, r.Connection == 1 ? 0 : 1);
    (void)ui::CheckDlgButton(dialog, EthernetButton, r.Connection == 1 ? 1 : 0);
    EnableGroup(dialog, {AddressField, CommandPortField, DataPortField, AddressLabel, CommandPortLabel, DataPortLabel},
                r.Connection == 1);
}

// Writing an edit field raises a change notification; the flag stops the handler from reading the
// three texts back into the record while they are being set.
void ShowConnectionTexts(ui::WindowHandle dialog) {
    const SmartLfSettingsRecord& r = Record();
    Filling = true;
    (void)ui::SetDlgItemText(dialog, AddressField, r.IpAddress);
    (void)ui::SetDlgItemText(dialog, CommandPortField, r.CommandPort);
    (void)ui::SetDlgItemText(dialog, DataPortField, r.DataPort);
    Filling = false;
}

// Width and length of the record from the paper table, or the remembered custom size.
void TakePaperSize() {
    SmartLfSettingsRecord& r = Record();
    // Entry 0 has no size of its own in the table, so the last custom size is used. Entries 1 to
    // 17 copy the table, the auto entry included, and an index outside 0 to 17 leaves the present
    // size alone.
    if (r.PaperSize == 0) {
        r.CustomPaperWidth = ApplicationDefaults.LastCustomPaperWidth;
        r.CustomPaperLength = ApplicationDefaults.LastCustomPaperLength;
    } else if (r.PaperSize > 0 && r.PaperSize < 18) {
        r.CustomPaperWidth = SmartLfPaperTable[r.PaperSize].width;
        r.CustomPaperLength = SmartLfPaperTable[r.PaperSize].length;
    }
}

void SetSlider(ui::WindowHandle dialog, int slider, int value, int lo, int hi, int valueId) {
    (void)ui::SetControlRange(dialog, slider, lo, hi);
    (void)ui::SetControlPos(dialog, slider, value);
    ShowValue(dialog, valueId, value);
}

// Redraws the whole dialog from the record and registers it in the scan state. It runs on opening
// and again after the defaults are restored, which is why each list is emptied before it is
// filled.
void FillDialog(ui::WindowHandle dialog) {
    SmartLfSettingsRecord& r = Record();
    SmartLfScanState& s = SmartLfScan;
    Filling = true;
    SetTitle(dialog);
    for (int id : {AddressField, CommandPortField, DataPortField})
        (void)ui::LimitDlgItemText(dialog, id, 24);
    ShowConnectionTexts(dialog);
    ShowConnection(dialog);
    (void)ui::ResetItems(dialog, PaperList);
    // Names are added in table order so that the list index can be used as PaperSize without
    // translation.
    for (const SmartLfPaper& p : SmartLfPaperTable)
        (void)ui::AddItemString(dialog, PaperList, p.name);
    (void)ui::SetCurSel(dialog, PaperList, r.PaperSize);
    TakePaperSize();
    // Entries are likewise added in array order, which lets the stored number serve directly as
    // the selection.
    const auto fill = [&](int id, const char* const* names, int count, int selected) {
        (void)ui::ResetItems(dialog, id);
        for (int i = 0; i < count; ++i)
            (void)ui::AddItemString(dialog, id, names[i]);
        (void)ui::SetCurSel(dialog, id, selected);
    };
    fill(OrientationList, Orientations, 2, r.Orientation);
    (void)ui::EnableDlgItem(dialog, OrientationList, r.PaperSize != 17);
    fill(ModelList, SmartLfModelTable, 49, r.Model);
    (void)ui::ResetItems(dialog, ResolutionList);
    // A stored resolution that is not among the five shows as the first entry, 100 dpi; the record
    // itself is not changed here.
    int resolutionEntry = 0;
    for (int i = 0; i < 5; ++i) {
        (void)ui::AddItemString(dialog, ResolutionList, std::to_string(Resolutions[i]) + " dpi");
        if (Resolutions[i] == r.Resolution) resolutionEntry = i;
    }
    (void)ui::SetCurSel(dialog, ResolutionList, resolutionEntry);
    fill(HandlingList, Handlings, 3, r.PaperHandling);
    fill(RotationList, Rotations, 4, r.RotateImage);
    SetSlider(dialog, BrightnessSlider, r.Brightness, 1, 20, BrightnessValue);
    SetSlider(dialog, ThresholdSlider, r.Threshold, 1, 255, ThresholdValue);
    SetSlider(dialog, WindowSlider, r.Window, 4, 400, WindowValue);
    SetSlider(dialog, BackgroundSlider, r.Background, 1, 100, BackgroundValue);
    (void)ui::SetProgressRange(dialog, ProgressBar, 0, 20);
    (void)ui::SetProgressPos(dialog, ProgressBar, 0);
    // The scan state holds the dialog handle and the ids of its progress bar and status line.
    // Resetting that state loses them, so this has to follow any such reset.
    s.FeedbackDialog = dialog;
    s.ProgressItem = ProgressBar;
    s.ProgressPosition = 0;
    EnableSliders(dialog);
    // The clamp keeps a scan type outside 0 to 3 from selecting an id beyond the four radio
    // buttons.
    const int typeButton = ColourButton + std::clamp(r.ScanType, 0, 3);
    (void)ui::CheckRadioButton(dialog, ColourButton, AdaptiveButton, typeButton);
    (void)ui::CheckDlgButton(dialog, DeskewBox, r.AutoDeskew == 1 ? 1 : 0);
    RewindStatus(dialog);
    s.StatusItem = StatusText;
    // Cleared on opening and after a successful scan, and set only by the cancel command.
    Shell.DialogCancelled = 0;
    Filling = false;
}

void SetProgress(ui::WindowHandle dialog, int position) {
    SmartLfScan.ProgressPosition = position;
    (void)ui::SetProgressPos(dialog, ProgressBar, position);
}

// The address and ports of the Ethernet channel are used only when they are an address and ports.
bool ConnectionUsable() {
    const SmartLfSettingsRecord& r = Record();
    return platform::net::IsIpv4Address(r.IpAddress) && platform::net::ParsePort(r.CommandPort) &&
           platform::net::ParsePort(r.DataPort);
}

// Checks the connection, identifies the scanner, then scans. The dialog closes only on success;
// each failure returns with it still open, so the user can change a setting and try again.
void Scan(ui::WindowHandle dialog) {
    SmartLfSettingsRecord& r = Record();
    SmartLfScanState& s = SmartLfScan;
    // The address and ports matter only for Ethernet, so a bad address left in the fields does not
    // stop a USB scan.
    if (r.Connection == 1 && !ConnectionUsable()) {
        ShowMessage("The scanner's IP address or ports are not valid.\nPlease enter an address such as "
                    "192.168.1.20 and ports 1 to 65535.",
                    "SmartLF Error Message");
        return;
    }
    (void)ui::SetDlgItemText(dialog, StatusText, "Preparing to scan.... SmartLF calibration may cause a short delay!");
    DelayMilliseconds(500);
    WaitCursorScope wait;
    // The chosen model is kept because the record is set to -1 for the identifying call. If that
    // call fails, the old number goes back, so the record again agrees with the model list and
    // title.
    const int previous = r.Model;
    r.Model = -1;
    if (StartSmartLfScan() != 0) {
        r.Model = previous;
        (void)ui::SetDlgItemText(dialog, StatusText, "");
        return;
    }
    // After the first call the record may hold a different model than the user picked, so title
    // and list are redrawn from it.
    SetTitle(dialog);
    (void)ui::SetCurSel(dialog, ModelList, r.Model);
    s.ThresholdMode = 0;
    // Colour uses 0 on each model. The other three scan types depend on the model now in the
    // record: model 24, "Gx+ 42c", gives 1, while model 7, "Gx 42c", gives 5.
    if (r.ScanType == 0) {
        s.ColourMode = 0;
    } else if (r.Model <= 5 || r.Model >= 20) {
        s.ColourMode = 1;
    } else if (r.Model <= 16) {
        s.ColourMode = 5;
    }
    SetProgress(dialog, 0);
    // Landscape scans the paper across: its length becomes the scan's width, for this scan only.
    const bool across = r.Orientation == 1 && r.PaperSize != 17;
    // ANSI B, 11 x 17, goes to the scan as 17 x 11. Auto size is left out, matching its disabled
    // orientation list.
    if (across) std::swap(r.CustomPaperWidth, r.CustomPaperLength);
    const int result = StartSmartLfScan();
    // Swapping back comes before the result is looked at, so both outcomes restore the record.
    // Otherwise a second try would start from turned sizes, and a custom size would be remembered
    // the wrong way round below.
    if (across) std::swap(r.CustomPaperWidth, r.CustomPaperLength);
    if (result != 0) {
        const int error = s.LastError;
        // The advice to lower the detail is given only above 100 dpi, the lowest entry on offer,
        // and only for colour and grey.
        if (error == ScanOutOfMemory && (r.ScanType == 0 || r.ScanType == 1) && r.Resolution > 100)
            ShowMessage("You could try Scanning with a different Scan Type and/or\nusing a lower Image Detail setting.",
                        "SmartLF Problem - Possible options");
        else if (error == NoScanner)
            ShowMessage("Please ensure the SmartLF Scanner \nis both connected and switched on.",
                        "SmartLF Problem - Possible options");
        RewindStatus(dialog);
        return;
    }
    // 20 is the top of the range that FillDialog gave the bar, so this shows it full.
    SetProgress(dialog, 20);
    DelayMilliseconds(200);
    // Only a custom size is remembered; a table size must not overwrite the one TakePaperSize
    // brings back for entry 0.
    if (r.PaperSize == 0) {
        ApplicationDefaults.LastCustomPaperWidth = r.CustomPaperWidth;
        ApplicationDefaults.LastCustomPaperLength = r.CustomPaperLength;
    }
    Shell.DialogCancelled = 0;
    ui::EndDialog(dialog, ui::IDOK);
}

// Stores the type, then drops automatic deskew if the new type is colour or grey, telling the
// user. Together with the refusal in the deskew box handler, this keeps the option from being on
// with those types while the user works in the dialog.
void ScanTypeButton(ui::WindowHandle dialog, int type) {
    SmartLfSettingsRecord& r = Record();
    r.ScanType = type;
    EnableSliders(dialog);
    if ((type == 0 || type == 1) && r.AutoDeskew == 1) {
        ShowMessage(DeskewMessage, "SmartLF Auto Deskew Problem");
        r.AutoDeskew = 0;
        (void)ui::CheckDlgButton(dialog, DeskewBox, 0);
    }
}

// One choice can arrive twice, as a selection change and as the list closing. Storing the same
// value again does no harm, so both are handled alike except for the custom size question.
void ListClosed(ui::WindowHandle dialog, int id, unsigned code) {
    SmartLfSettingsRecord& r = Record();
    const int i = ui::GetCurSel(dialog, id);
    // A negative index means nothing is selected, and the record keeps its value.
    if (i < 0) return;
    switch (id) {
    case PaperList:
        r.PaperSize = std::min(i, 17);
        TakePaperSize();
        (void)ui::EnableDlgItem(dialog, OrientationList, r.PaperSize != 17);
        // One custom-size question for one choice, whichever of the two notifications comes.
        if (r.PaperSize == 0 && code == ui::CBN_SELCHANGE) {
            (void)ui::DialogBox("SMARTLFCUSTOMSIZE", dialog, SmartLfCustomSizeDlgProc);
            // On cancel the record still holds the size TakePaperSize has just copied from these
            // two values, so writing it back changes nothing.
            ApplicationDefaults.LastCustomPaperWidth = r.CustomPaperWidth;
            ApplicationDefaults.LastCustomPaperLength = r.CustomPaperLength;
        }
        break;
    case OrientationList: r.Orientation = std::min(i, 1); break;
    case HandlingList:
        r.PaperHandling = std::min(i, 2);
        RewindStatus(dialog);
        break;
    case RotationList: r.RotateImage = std::min(i, 3); break;
    case ResolutionList: r.Resolution = Resolutions[std::min(i, 4)]; break;
    case ModelList:
        r.Model = std::min(i, 48);
        SetTitle(dialog);
        ShowConnection(dialog);
        RewindStatus(dialog);
        break;
    default: break;
    }
}

// A scroll message carries the handle of its slider in lParam, and the id is looked up from that
// handle.
int SliderOf(ui::LPARAM lParam) {
    return ui::GetDlgCtrlID(ui::WindowHandle{uint32_t(lParam)});
}

} // namespace

// Puts the record and the scan state back to their defaults but draws nothing. With the dialog
// open, FillDialog has to follow, because the reset also clears the dialog handle and control ids.
void InitSmartLfSettings() {
    Record() = SmartLfSettingsRecord{};
    SmartLfScan = SmartLfScanState{};
}

void SetScannerHelpHandler(std::function<void(ui::WindowHandle, int)> handler) { HelpHandler() = std::move(handler); }

// Does nothing until a handler has been set.
void ShowScannerHelp(ui::WindowHandle dialog, int topic) {
    if (HelpHandler()) HelpHandler()(dialog, topic);
}

intptr_t SmartLfScanDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM lParam) {
    SmartLfSettingsRecord& r = Record();
    switch (message) {
    case ui::WM_INITDIALOG:
        FillDialog(dialog);
        return 1;
    case ui::WM_HSCROLL: {
        const int id = SliderOf(lParam);
        // The position is read from the control itself rather than unpacked from the message, then
        // stored and shown in brackets beside the slider.
        const int pos = ui::GetControlPos(dialog, id);
        if (id == BrightnessSlider) r.Brightness = pos, ShowValue(dialog, BrightnessValue, pos);
        if (id == ThresholdSlider) r.Threshold = pos, ShowValue(dialog, ThresholdValue, pos);
        if (id == WindowSlider) r.Window = pos, ShowValue(dialog, WindowValue, pos);
        if (id == BackgroundSlider) r.Background = pos, ShowValue(dialog, BackgroundValue, pos);
        return 1;
    }
    case ui::WM_COMMAND: {
        const int id = int(ui::LoWord(wParam));
        const unsigned code = ui::HiWord(wParam);
        switch (id) {
        case ColourButton:
        case GreyButton:
        case SimpleButton:
        case AdaptiveButton: ScanTypeButton(dialog, id - ColourButton); return 1;
        case PaperList:
        case OrientationList:
        case HandlingList:
        case RotationList:
        case ResolutionList:
        case ModelList:
            if (!Filling && (code == ui::CBN_CLOSEUP || code == ui::CBN_SELCHANGE)) ListClosed(dialog, id, code);
            return 1;
        case EthernetButton:
            // The click may already have marked the Ethernet button, so for a model without it
            // ShowConnection is called to put the mark back on USB.
            if (!EthernetModel(r.Model)) {
                r.Connection = 0;
                ShowConnection(dialog);
                return 1;
            }
            r.Connection = 1;
            ShowConnection(dialog);
            ShowConnectionTexts(dialog);
            return 1;
        case UsbButton:
            r.Connection = 0;
            ShowConnection(dialog);
            return 1;
        case AddressField:
        case CommandPortField:
        case DataPortField:
            if (!Filling) {
                std::string text = ui::GetDlgItemText(dialog, id);
                // The same 24 characters as the limit set on the fields, applied again before the
                // text enters the record.
                if (text.size() > 24) text.resize(24);
                (id == AddressField ? r.IpAddress : id == CommandPortField ? r.CommandPort : r.DataPort) = text;
            }
            return 1;
        case DeskewBox:
            // Turning deskew off is always possible; turning it on is refused with a message for
            // colour and grey. The box is then set from the record, so a refused click does not
            // leave it ticked.
            if (r.AutoDeskew == 1) {
                r.AutoDeskew = 0;
            } else if (r.ScanType == 0 || r.ScanType == 1) {
                ShowMessage(DeskewMessage, "SmartLF Auto Deskew Problem");
            } else {
                r.AutoDeskew = 1;
            }
            (void)ui::CheckDlgButton(dialog, DeskewBox, r.AutoDeskew == 1 ? 1 : 0);
            return 1;
        case ScanButton: Scan(dialog); return 1;
        case DefaultButton:
            InitSmartLfSettings();
            FillDialog(dialog);
            return 1;
        case ui::IDCANCEL:
            Shell.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3: ShowScannerHelp(dialog, 2519); return 1;
        default: return 0;
        }
    }
    // The handle and status id are cleared here so that the scan state does not keep pointing at a
    // dialog that no longer exists.
    case ui::WM_DESTROY:
        SmartLfScan.FeedbackDialog = {};
        SmartLfScan.StatusItem = 0;
        return 0;
    default: return 0;
    }
}

namespace {

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Negative values are
// mirrored first because floor alone would turn -2.5 + 0.5 into -2.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The working copy of the custom size, held in whichever unit is selected, while the record stays
// in inches. There is one instance, refilled each time the dialog opens.
struct CustomSizeEdit {
    double width = 0;
    double length = 0;
    bool filling = false;
} Custom;

void ShowCustom(ui::WindowHandle dialog) {
    // The fields show rounded text, whole millimetres or two decimals of an inch. Without the flag
    // the change notification would read that text back, and 10.984 inches would become 10.98
    // merely by being displayed.
    Custom.filling = true;
    const bool mm = ApplicationDefaults.CustomSizeUnits == 1;
    const char* format = mm ? "%.0f" : "%.2f";
    (void)ui::SetDlgItemText(dialog, CustomWidthField, FormatMessage(format, Custom.width));
    (void)ui::SetDlgItemText(dialog, CustomLengthField, FormatMessage(format, Custom.length));
    Custom.filling = false;
}

} // namespace

intptr_t SmartLfCustomSizeDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    SmartLfSettingsRecord& r = Record();
    // This is a reference to the saved preference, 1 for millimetres, so a change of unit takes
    // effect at once and remains even if the dialog is cancelled.
    int& unit = ApplicationDefaults.CustomSizeUnits;
    switch (message) {
    case ui::WM_INITDIALOG:
        Custom.width = r.CustomPaperWidth;
        Custom.length = r.CustomPaperLength;
        // The record is in inches, so 11.0 becomes 279.4 and is shown and held as 279 mm.
        if (unit == 1) {
            Custom.width = RoundHalfAway(Custom.width * 25.4);
            Custom.length = RoundHalfAway(Custom.length * 25.4);
        }
        for (int id : {CustomWidthField, CustomLengthField})
            (void)ui::LimitDlgItemText(dialog, id, 6);
        (void)ui::CheckRadioButton(dialog, InchesButton, MillimetresButton, unit == 1 ? MillimetresButton : InchesButton);
        ShowCustom(dialog);
        return 1;
    case ui::WM_COMMAND: {
        const int id = int(ui::LoWord(wParam));
        switch (id) {
        case CustomWidthField:
        case CustomLengthField:
            if (!Custom.filling && ui::HiWord(wParam) == ui::EN_CHANGE) {
                std::string text = ui::GetDlgItemText(dialog, id);
                // Text is cut to the six characters the fields allow. atof reads the leading
                // number and gives 0 for empty or non-numeric text.
                if (text.size() > 6) text.resize(6);
                (id == CustomWidthField ? Custom.width : Custom.length) = std::atof(text.c_str());
            }
            return 1;
        case InchesButton:
            // Converting only when the unit really changes keeps a second click on the same button
            // from scaling the size again. The factor is 1 / 25.4, and the result is not rounded
            // here, only in what is displayed.
            if (unit == 1) {
                Custom.width *= 0.03937007874015748;
                Custom.length *= 0.03937007874015748;
                unit = 0;
                ShowCustom(dialog);
            }
            return 1;
        case MillimetresButton:
            if (unit == 0) {
                Custom.width = RoundHalfAway(Custom.width * 25.4);
                Custom.length = RoundHalfAway(Custom.length * 25.4);
                unit = 1;
                ShowCustom(dialog);
            }
            return 1;
        case ui::IDOK:
            if (unit == 1) {
                // Millimetres are cut down, not rounded, to hundredths of an inch: 279 mm is
                // 10.984 inches, times 100 is 1098.4, truncated to 1098, stored as 10.98. An 11
                // inch size passed through millimetres therefore comes back slightly smaller.
                r.CustomPaperWidth = double(float(std::trunc(Custom.width * 0.03937007874015748 * 100.0)) * 0.01f);
                r.CustomPaperLength = double(float(std::trunc(Custom.length * 0.03937007874015748 * 100.0)) * 0.01f);
            } else {
                // Inches go into the record as held, without the cut to hundredths.
                r.CustomPaperWidth = Custom.width;
                r.CustomPaperLength = Custom.length;
            }
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        // The record has not been touched up to this point, so leaving without OK keeps the
        // previous size.
        case ui::IDCANCEL: ui::EndDialog(dialog, ui::IDCANCEL); return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

// Adds an entry for the help handler, together with whether one is set at the moment of the call.
void ListScannerDialogHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "scanning", "SetScannerHelpHandler", true,
                                   static_cast<bool>(HelpHandler()));
}
