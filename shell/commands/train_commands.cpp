// The Train menu's handlers. They check what is loaded, ask their questions and keep the status
// bar informed; the sets, nets and training themselves belong to recognition.
#include "shell/commands/train_commands.h"

#include "core/settings/program_data.h"
#include "core/settings/state.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/state.h"
#include "recognition/training/character_picks.h"
#include "recognition/training/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_dc.h"
#include "vectorize/driver/state.h"
#include "shell/commands/about_help_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "view/display/progress_bar.h"
#include "view/display/state.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;
using ui::ControlKind;
using ui::DialogUnits;
using ui::WindowHandle;

// Field 1000 is read by AskTrainTargetPercent; 1, 2 and 3 are its OK, Cancel and Help. The label
// has id -1 because no code addresses it.
const ui::DialogTemplate TrainNetAccuracy{
    "TRAINNETACCURACY",
    "Train Net Accuracy",
    DialogUnits(0, 0, 180, 62),
    {
        {-1, ControlKind::Static, "Target Percentage", DialogUnits(10, 12, 70, 10)},
        {1000, ControlKind::Edit, "", DialogUnits(90, 10, 40, 12), ui::WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(10, 38, 50, 14), ui::WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(65, 38, 50, 14), ui::WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(120, 38, 50, 14), ui::WS_TABSTOP},
    }};
// Opened below as "TrainNetAccuracy", spelled in other letter case than the template's name, so it
// relies on a lookup that ignores case.
const resources::DialogRegistration registerTrainNetAccuracy{TrainNetAccuracy};

// 2212 shows the net's title and 2211 the message that InitNeuralNetDlgProc rewrites after each
// attempt. There is no Cancel button, yet the procedure still answers id 2.
const ui::DialogTemplate InitNeuralNet{
    "INITNEURALNET",
    "Initialize New Training Net",
    DialogUnits(0, 0, 240, 130),
    {
        {2212, ControlKind::Static, "", DialogUnits(10, 6, 220, 10)},
        {-1, ControlKind::GroupBox, "Initialization Message", DialogUnits(10, 20, 220, 80)},
        {2211, ControlKind::Static, "", DialogUnits(16, 32, 208, 64)},
        {7, ControlKind::PushButton, "Auto", DialogUnits(10, 108, 50, 14), ui::WS_TABSTOP},
        {6, ControlKind::PushButton, "Advanced", DialogUnits(65, 108, 50, 14), ui::WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(120, 108, 50, 14), ui::WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(180, 108, 50, 14), ui::WS_TABSTOP},
    }};
const resources::DialogRegistration registerInitNeuralNet{InitNeuralNet};

// Ids need to be unique within one dialog only: 1000 is also the percentage field of the accuracy
// dialog.
enum : int {
    AdvInputEdit = 1075,
    AdvHiddenEdit = 1054,
    AdvOutputEdit = 1055,
    AdvFromSetButton = 5,
    AdvHiddenTrackbar = 2208,
    AdvNodeEdit = 1000,
    AdvNodeUpDown = 1010,
    AdvCharEdit = 1001,
    AdvCodeEdit = 1004,
    AdvRunEdit = 1002,
    AdvRunButton = 4,
};
// The number style keeps typed input to digits, but an empty or too large value still gets through
// and is dealt with in the dialog procedure.
constexpr uint32_t kNumber = uint32_t(ui::WS_TABSTOP) | uint32_t(ui::ES_NUMBER_STYLE);

// The input and hidden counts are disabled for typing; the hidden count follows the slider. The
// up-down control writes into the node field, whose change notification then loads that node's
// character.
const ui::DialogTemplate InitNeuralNetAdvanced{
    "INITNEURALNETADVANCED",
    "Initialize New Training Net",
    DialogUnits(0, 0, 250, 150),
    {
        {-1, ControlKind::GroupBox, "Number of Nodes", DialogUnits(6, 4, 116, 118)},
        {-1, ControlKind::Static, "Input", DialogUnits(12, 18, 40, 10)},
        {AdvInputEdit, ControlKind::Edit, "", DialogUnits(60, 16, 40, 12), ui::WS_DISABLED},
        {-1, ControlKind::Static, "Hidden", DialogUnits(12, 34, 40, 10)},
        {AdvHiddenEdit, ControlKind::Edit, "", DialogUnits(60, 32, 40, 12), ui::WS_DISABLED},
        {-1, ControlKind::Static, "Output", DialogUnits(12, 50, 40, 10)},
        {AdvOutputEdit, ControlKind::Edit, "", DialogUnits(60, 48, 40, 12), kNumber},
        {AdvFromSetButton, ControlKind::PushButton, "", DialogUnits(104, 48, 12, 12), ui::WS_TABSTOP},
        {-1, ControlKind::Static, "Speed", DialogUnits(12, 68, 40, 10)},
        {-1, ControlKind::Static, "Accuracy", DialogUnits(76, 68, 40, 10)},
        {AdvHiddenTrackbar, ControlKind::Trackbar, "Slider1", DialogUnits(12, 80, 104, 16), ui::WS_TABSTOP},
        {-1, ControlKind::Static, "Fast", DialogUnits(12, 98, 30, 10)},
        {-1, ControlKind::Static, "Slow", DialogUnits(90, 98, 30, 10)},
        {-1, ControlKind::Static, "High", DialogUnits(12, 108, 30, 10)},
        {-1, ControlKind::Static, "Low", DialogUnits(90, 108, 30, 10)},
        {-1, ControlKind::GroupBox, "Output Node Values", DialogUnits(128, 4, 116, 118)},
        {-1, ControlKind::Static, "Output Node", DialogUnits(134, 18, 50, 10)},
        {AdvNodeEdit, ControlKind::Edit, "", DialogUnits(188, 16, 36, 12), kNumber},
        {AdvNodeUpDown, ControlKind::UpDown, "", DialogUnits(224, 16, 10, 12),
         uint32_t(ui::UDS_AUTOBUDDY_STYLE) | uint32_t(ui::UDS_SETBUDDYINT_STYLE)},
        {-1, ControlKind::Static, "ASCII Char", DialogUnits(134, 36, 50, 10)},
        {AdvCharEdit, ControlKind::Edit, "", DialogUnits(188, 34, 36, 12), ui::WS_TABSTOP},
        {-1, ControlKind::Static, "ASCII Value", DialogUnits(134, 54, 50, 10)},
        {AdvCodeEdit, ControlKind::Edit, "", DialogUnits(188, 52, 36, 12), kNumber},
        {-1, ControlKind::Static, "Inclusive", DialogUnits(134, 72, 50, 10)},
        {AdvRunEdit, ControlKind::Edit, "", DialogUnits(188, 70, 36, 12), kNumber},
        {AdvRunButton, ControlKind::PushButton, "", DialogUnits(228, 70, 12, 12), ui::WS_TABSTOP},
        {-1, ControlKind::Static, "Range", DialogUnits(188, 84, 36, 10)},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(36, 130, 50, 14), ui::WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(100, 130, 50, 14), ui::WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(164, 130, 50, 14), ui::WS_TABSTOP},
    }};
const resources::DialogRegistration registerInitNeuralNetAdvanced{InitNeuralNetAdvanced};

constexpr unsigned kQuestion = ui::MB_YESNO | ui::MB_ICONQUESTION;

int ShapeCount() {
    return CurrentTrainingSet().Count;
}

// A set worth saving: at least one shape with its character.
bool HasNamedShape() {
    const TrainingSetRecords& set = CurrentTrainingSet();
    // Shapes are numbered from 1. The second bound keeps the index inside the table should Count
    // ever exceed it.
    for (int i = 1; i <= set.Count && i <= iNumEntries; ++i)
        if (set.Shapes[size_t(i)].Char != 0) return true;
    return false;
}

bool ConfirmInitialisation(const char* what) {
    const std::string text = FormatMessage("%s\n%s", what, "Are you sure you wish to proceed?");
    return AskQuestion(text, "Confirm Initialisation", kQuestion) == ui::IDYES;
}

// A file dialog of this menu; the current folder is put back whatever the user did in it.
bool AskFile(WindowHandle window, bool save, const char* title, const char* filters, const char* extension,
             const std::string& current, std::string* path) {
    // The error code overload doesn't throw if the current folder can't be read; in that case
    // there is nothing to put back after the dialog.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    ui::FileDialogRequest request;
    request.owner = window;
    request.title = title;
    request.filters = ui::ParseFileFilter(filters);
    // Filters are counted from 1, so this selects the first pair, the one with the menu's own
    // extension.
    request.filterIndex = 1;
    request.initialDirectory = UserFilesFolder();
    request.defaultExtension = extension;
    // Only a save is offered the current name; an open dialog starts with an empty one.
    if (save) request.fileName = current;
    const bool ok = save ? ui::GetSaveFileName(request) : ui::GetOpenFileName(request);
    if (!ec) std::filesystem::current_path(folder, ec);
    // On a cancel the caller's path stays as it was, so callers must go by the return value.
    if (!ok || request.fileName.empty()) return false;
    *path = request.fileName;
    return true;
}

bool AskTrainingSetFile(WindowHandle window, bool save, std::string* path) {
    return AskFile(window, save, save ? "Save Training Set" : "Load Training Set", "*.shp|*.shp|*.*|*.*|", "shp",
                   Training.TrainingSetPath, path);
}

bool AskNeuralNetFile(WindowHandle window, bool save, std::string* path) {
    return AskFile(window, save, save ? "Save Neural Net" : "Load Neural Net", "*.net|*.net|*.*|*.*|", "net",
                   Nets.TrainingNetPath, path);
}

// Path and title are set together here, so that the title can't name another file than the one the
// next save writes to.
void NameTrainingSet(const std::string& path) {
    Training.TrainingSetPath = path;
    Training.TrainingSetTitle = platform::system::FileNamePart(path);
}

void NameTrainingNet(const std::string& path) {
    Nets.TrainingNetPath = path;
    Nets.TrainingNetTitle = NetFileTitle(path);
}

// The blank set a new one starts from: the program folder's copy when the user keeps one there,
// else the one installed with the program.
std::string InitialShapesPath() {
    std::error_code ec;
    // Joined without a separator, so ProgramDirectory has to end with one.
    const std::string own = Shell.ProgramDirectory + "Init.shp";
    // With the error code form a folder that can't be examined counts as having no copy, and the
    // installed one is used.
    if (!Shell.ProgramDirectory.empty() && std::filesystem::exists(own, ec)) return own;
    return (std::filesystem::path(InstalledDataDirectory()) / "Init.shp").string();
}

// Whether LoadTrainingSet will take the file (it reports a refusal itself).
bool TrainingSetFileIsSound(const std::string& path) {
    std::vector<uint8_t> bytes;
    // An upper bound for the read, so that a huge file picked by mistake is not taken into memory.
    // The cast comes before the multiplication to have it done in 64 bits.
    constexpr uint64_t limit = 8 + uint64_t(iNumEntries + 1) * (GridCells + 1) * 64;
    if (!platform::system::ReadWholeFile(path, bytes, limit)) return false;
    // Decoded into a scratch set, so the check leaves the loaded one untouched. The overflow
    // answer is not looked at: the return value alone decides.
    auto scratch = std::make_unique<TrainingSetRecords>();
    bool overflow = false;
    return DecodeTrainingSet(bytes, *scratch, 0, &overflow);
}

// The loop reads the set and the net at every step: nothing may replace them while it runs.
bool RefusedWhileTraining() {
    // For commands that would replace or extend the set or the net. It shows the message itself,
    // so callers just return -1.
    if (Training.TrainingActive != 1) return false;
    ShowMessage("Training is active: press the ESC key to end it first.", "Training Error");
    return true;
}

// Replaces the current set with the blank one after a question, which is skipped when there are no
// shapes to lose.
int InitializeTrainingSet(WindowHandle) {
    if (RefusedWhileTraining()) return -1;
    if (ShapeCount() != 0 && !ConfirmInitialisation("A Training Set is currently loaded.")) return -1;
    TrainingSetRecords& set = CurrentTrainingSet();
    Training.TrainingSetTitle.clear();
    // Emptied first, then filled from position 0; the count is whatever the load returns.
    set.Count = 0;
    set.Count = LoadTrainingSet(set, InitialShapesPath(), 0);
    // Named as a new file in the user's folder, so a plain Save doesn't write over the Init.shp it
    // was read from.
    NameTrainingSet(platform::system::JoinPath(UserFilesFolder(), "Untitled.shp"));
    ShowMessage("     Training Set Created.", "Initialise New Training Set", ui::MB_OK);
    return 0;
}

// Load and merge differ in where the new shapes start. A load starts at 0 and replaces the set; a
// merge into a set of 40 passes 40, so the new shapes follow the old ones.
int LoadOrMergeTrainingSet(WindowHandle window, bool merge) {
    if (RefusedWhileTraining()) return -1;
    std::string path;
    if (!AskTrainingSetFile(window, false, &path)) return 0;
    ShowStatusMessage(merge ? "Merging Training Set" : "Loading Training Set");
    TrainingSetRecords& set = CurrentTrainingSet();
    // A file that will be refused leaves the set and its name as they were.
    const bool sound = !merge && TrainingSetFileIsSound(path);
    // The load returns a count and not whether the file was accepted, which is why the file was
    // checked beforehand. A merge skips that check, as the set keeps its own name.
    set.Count = LoadTrainingSet(set, path, merge ? set.Count : 0);
    if (sound) NameTrainingSet(path);
    ShowStatusMessage("");
    return 0;
}

// 308: the set from the CSV character files. Their folder was fixed at "C:\ocr csvs\", which no
// Linux machine has; it is offered first, and the user may choose the folder that holds them.
int ImportTrainingSetCsvFiles(WindowHandle window) {
    if (RefusedWhileTraining()) return -1;
    ui::FolderRequest request;
    request.owner = window;
    request.title = "Import Training Set CSV";
    request.folder = platform::system::NormalizePath("C:\\ocr csvs\\");
    // Closing the folder dialog is not an error and returns 0, while a failed import below gives
    // -1.
    if (!ui::BrowseForFolder(request)) return 0;
    return ImportTrainingSetCsv(CurrentTrainingSet(), request.folder) < 0 ? -1 : 0;
}

// Serves both Save and Save As: askName decides whether the file dialog appears. Cancelling it
// returns 0 and leaves the set's name alone.
int SaveTrainingSetTo(WindowHandle window, bool askName) {
    if (ShapeCount() < 1 || !HasNamedShape()) {
        ShowMessage("No Training Set Shapes Loaded", "Training Set Error");
        return -1;
    }
    std::string path = Training.TrainingSetPath;
    if (askName) {
        if (!AskTrainingSetFile(window, true, &path)) return 0;
    }
    // A set that has no path yet gets a default name in the user's folder instead of failing.
    if (path.empty()) path = platform::system::JoinPath(UserFilesFolder(), "Untitled.shp");
    ShowStatusMessage("Saving Training Set");
    const TrainingSetRecords& set = CurrentTrainingSet();
    // The range covers shapes 1 to Count, both included. Zero means success here, unlike the net
    // functions below, which report success with 1.
    const int result = SaveTrainingSet(set, path, askName, 1, set.Count);
    if (result != 0) {
        ShowStatusMessage("");
        return -1;
    }
    // Renamed only after the file was written, so a failed Save As keeps the old name.
    NameTrainingSet(path);
    ShowStatusMessage("Training Set Saved");
    return 0;
}

int LoadTrainingNet(WindowHandle window) {
    if (RefusedWhileTraining()) return -1;
    std::string path;
    if (!AskNeuralNetFile(window, false, &path)) return 0;
    ShowStatusMessage("Loading Training Network");
    // A refused file leaves the net that was loaded, and its name, in place.
    if (LoadNeuralNet(path, TrainingNet()) != 1) {
        ShowStatusMessage("");
        return -1;
    }
    // Set after the load has succeeded; saving, inspecting, training and testing all refuse while
    // this is not 1.
    Nets.TrainingNetLoaded = 1;
    NameTrainingNet(path);
    ShowStatusMessage("Training Network Loaded");
    return 0;
}

// The counterpart of SaveTrainingSetTo for the net, with the same order: check, ask, write, and
// take over the new name last.
int SaveTrainingNet(WindowHandle window, bool askName) {
    if (Nets.TrainingNetLoaded != 1) {
        ShowMessage("No Training Net Loaded", "Training Net Error");
        return -1;
    }
    std::string path = Nets.TrainingNetPath;
    if (askName) {
        if (!AskNeuralNetFile(window, true, &path)) return 0;
    }
    if (path.empty()) path = platform::system::JoinPath(UserFilesFolder(), "Untitled.net");
    ShowStatusMessage("Saving Training Network");
    // 1 is success here; any other result clears the status line and keeps the net's present name.
    if (SaveNeuralNet(path, TrainingNet()) != 1) {
        ShowStatusMessage("");
        return -1;
    }
    NameTrainingNet(path);
    ShowStatusMessage("Training Network Saved");
    return 0;
}

int InspectTrainingNet(WindowHandle) {
    if (Nets.TrainingNetLoaded != 1) {
        ShowMessage("No Neural Net Loaded", "Net Error");
        return -1;
    }
    ShowNeuralNetDetails();
    return 0;
}

// Used in two places: when the dialog opens without any shapes, and when Auto finds no characters
// to build a net from.
std::string NoCharactersText() {
    return FormatMessage("%s\n%s\n\n %s\n\n%s\n\n%s", "No Training Set Characters found.",
                         "Auto button option NOT available.",
                         "If you wish to use the Auto option then Load or Create a Training Set and try again.", "or",
                         "Use the Advanced button to manually define a new Neural Net.");
}

// A copy of the net's sizes and output characters for undoing a dialog. Weights are not part of
// it. Output nodes count from 1, hence the extra element in the array.
struct NetCounts {
    int16_t input, hidden, output;
    std::array<uint8_t, MaxNetOutputs + 1> chars;
};

void Beep() {
    (void)ui::MessageBeep(ui::MB_ICONEXCLAMATION);
}

// The Advanced dialog's own state: the node shown, the Inclusive run and the counts kept for Cancel.
struct AdvancedInit {
    // Counted from 1, like the nodes themselves, and used as an index into the net's output
    // characters.
    int node = 1;
    // How many nodes the range button fills, the shown one included; 0 makes the button beep.
    int run = 0;
    // Replaced by the net's own counts when the dialog opens, so these defaults are not what
    // Cancel puts back.
    int16_t input = 192, hidden = 8, output = 1;
};

// An empty or unreadable field gives 0, which the callers' range checks treat as too small. The
// cap at 100000 keeps the unsigned value from turning negative as an int.
int EditValue(WindowHandle dialog, int id) {
    bool read = false;
    const unsigned value = ui::GetDlgItemInt(dialog, id, &read, false);
    return read ? int(std::min(value, 100000u)) : 0;
}

// Code 0 means no character and is shown as an empty field. The text is compared first because
// writing it can raise a change notification, whose handler writes back to the code field.
void ShowNodeCharacter(WindowHandle dialog, uint8_t c) {
    (void)ui::SetDlgItemInt(dialog, AdvCodeEdit, c, false);
    const std::string text = c == 0 ? std::string() : std::string(1, char(c));
    if (ui::GetDlgItemText(dialog, AdvCharEdit) != text) (void)ui::SetDlgItemText(dialog, AdvCharEdit, text);
}

// Called when the number of outputs changes, so that the up-down control can't step past the last
// node. The hidden slider is set to the net's present count.
void ShowOutputRange(WindowHandle dialog, const NeuralNet& net) {
    (void)ui::SetControlRange(dialog, AdvNodeUpDown, 1, net.NumOutput);
    (void)ui::SetControlRange(dialog, AdvHiddenTrackbar, 1, MaxNetHidden);
    (void)ui::SetControlPos(dialog, AdvHiddenTrackbar, net.NumHidden);
}

// Edits go straight into the live training net, field by field. Cancel puts the counts back from
// a, and the calling dialog puts back the output characters.
intptr_t InitNeuralNetAdvancedDlgProc(AdvancedInit& a, WindowHandle dialog, unsigned message, ui::WPARAM wParam,
                                      ui::LPARAM lParam) {
    NeuralNet& net = TrainingNet();
    if (message == ui::WM_INITDIALOG) {
        // Taken before the fields are filled, because filling them can raise change notifications
        // that write to the net.
        a = AdvancedInit{1, 0, net.NumInput, net.NumHidden, net.NumOutput};
        (void)ui::SetUpDownBuddy(dialog, AdvNodeUpDown, AdvNodeEdit);
        (void)ui::SetControlRange(dialog, AdvNodeUpDown, 1, std::max<int>(net.NumOutput, 1));
        (void)ui::SetControlRange(dialog, AdvHiddenTrackbar, 1, MaxNetHidden);
        (void)ui::SetControlPos(dialog, AdvHiddenTrackbar, net.NumHidden);
        (void)ui::SetDlgItemInt(dialog, AdvInputEdit, unsigned(net.NumInput), false);
        (void)ui::SetDlgItemInt(dialog, AdvHiddenEdit, unsigned(net.NumHidden), false);
        (void)ui::SetDlgItemInt(dialog, AdvOutputEdit, unsigned(net.NumOutput), false);
        (void)ui::SetDlgItemInt(dialog, AdvNodeEdit, 1, false);
        (void)ui::SetDlgItemInt(dialog, AdvRunEdit, 0, false);
        // Set once more after the filling, since those notifications can also change the node and
        // the run.
        a.node = 1;
        a.run = 0;
        Shell.DialogCancelled = 0;
        return 1;
    }
    if (message == ui::WM_HSCROLL) {
        // The slider starts at 1, but at least 8 is shown: position 3 gives 8. The net isn't
        // written here; it takes the number when the field reports its change.
        if (ui::GetDlgCtrlID(WindowHandle{uint32_t(lParam)}) == AdvHiddenTrackbar)
            (void)ui::SetDlgItemInt(dialog, AdvHiddenEdit,
                                    unsigned(std::max(8, ui::GetControlPos(dialog, AdvHiddenTrackbar))), false);
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    const int id = int(ui::LoWord(wParam));
    const bool changed = ui::HiWord(wParam) == ui::EN_CHANGE;
    switch (id) {
    case AdvInputEdit:
        if (changed) {
            const int v = EditValue(dialog, id);
            if (v >= 1 && v <= MaxNetInputs) {
                net.NumInput = int16_t(v);
            } else {
                // Both 0 and a number that is too large become the maximum. Only the net is
                // corrected, so the field keeps showing what was entered.
                net.NumInput = MaxNetInputs;
                Beep();
            }
        }
        return 1;
    case AdvHiddenEdit:
        if (changed) {
            const int v = EditValue(dialog, id);
            if (v >= 1 && v <= MaxNetHidden) {
                net.NumHidden = int16_t(v);
            } else {
                // Too large a number becomes the maximum, while 0 or an empty field becomes 8, the
                // same floor the slider uses.
                net.NumHidden = int16_t(v > MaxNetHidden ? MaxNetHidden : 8);
                Beep();
            }
        }
        return 1;
    case AdvOutputEdit:
        if (changed) {
            const int v = EditValue(dialog, id);
            if (v >= 1 && v <= MaxNetOutputs) {
                net.NumOutput = int16_t(v);
            } else {
                net.NumOutput = int16_t(v > MaxNetOutputs ? MaxNetOutputs : 1);
                Beep();
            }
            // The order matters: the slider and the up-down range take the new count first, then
            // the node goes back to 1, as the one shown may no longer exist. With node 30 shown
            // and the count cut to 10, node 30 would be out of range.
            ShowOutputRange(dialog, net);
            // Small nets get 8 hidden nodes. Writing the field is enough, because its change
            // handler stores the number in the net.
            if (net.NumOutput <= 8) (void)ui::SetDlgItemInt(dialog, AdvHiddenEdit, 8, false);
            a.node = 1;
            (void)ui::SetDlgItemInt(dialog, AdvNodeEdit, 1, false);
        }
        return 1;
    case AdvNodeEdit:
        if (changed) {
            const int v = EditValue(dialog, id);
            // A valid node becomes the current one and its character is shown. For any other
            // number a.node keeps its last valid value, so later edits still go to that node.
            if (v >= 1 && v <= net.NumOutput) {
                a.node = v;
                ShowNodeCharacter(dialog, net.OutputChars[size_t(v)]);
            } else {
                Beep();
            }
        }
        return 1;
    case AdvCodeEdit:
        // Checked against the size of the array and not the present output count, which is enough
        // to keep the index in range.
        if (changed && a.node >= 1 && a.node <= MaxNetOutputs) {
            // Only the low byte is kept: 321 is stored as 65, the code of "A".
            const uint8_t c = uint8_t(EditValue(dialog, id) & 0xFF);
            net.OutputChars[size_t(a.node)] = c;
            const std::string shown = ui::GetDlgItemText(dialog, AdvCharEdit);
            // Code and character mirror each other. Each side writes to the other only if it
            // differs, which keeps the two change handlers from calling each other without end.
            if ((shown.empty() ? 0 : uint8_t(shown[0])) != c)
                (void)ui::SetDlgItemText(dialog, AdvCharEdit, c == 0 ? std::string() : std::string(1, char(c)));
        }
        return 1;
    case AdvCharEdit:
        if (changed && a.node >= 1 && a.node <= MaxNetOutputs) {
            const std::string text = ui::GetDlgItemText(dialog, AdvCharEdit);
            // The first character counts and the rest is ignored. The cast keeps codes above 127
            // positive, so they match the number in the code field.
            const uint8_t c = text.empty() ? 0 : uint8_t(text[0]);
            net.OutputChars[size_t(a.node)] = c;
            if (EditValue(dialog, AdvCodeEdit) != c) (void)ui::SetDlgItemInt(dialog, AdvCodeEdit, c, false);
        }
        return 1;
    case AdvRunEdit:
        // Held below 256, so 300 is taken as 44.
        if (changed) a.run = EditValue(dialog, id) % 256;
        return 1;
    case AdvRunButton:
        // The run includes the current node. From node 5 with a run of 3 the last node is 7; if
        // node 5 holds 65, nodes 6 and 7 get 66 and 67. A run that would pass the last output is
        // refused whole, not cut short.
        if (a.run >= 1 && a.node + a.run - 1 <= net.NumOutput) {
            const int lastNode = a.node + a.run - 1;
            // Each node takes its predecessor's code plus one, so the order has to be upwards.
            // After 255 the codes go on from 0.
            for (int k = a.node + 1; k <= lastNode; ++k)
                net.OutputChars[size_t(k)] = uint8_t(net.OutputChars[size_t(k - 1)] + 1);
            // Moving to the last filled node lets the user see where the run ended and carry on
            // from there.
            a.node = lastNode;
            (void)ui::SetDlgItemInt(dialog, AdvNodeEdit, unsigned(lastNode), false);
        } else {
            Beep();
        }
        return 1;
    case AdvFromSetButton: {
        // Starts out zeroed, so entries beyond the characters found don't keep codes from the
        // earlier list.
        std::array<uint8_t, MaxNetOutputs + 1> chars{};
        const int count = ShapeCount() > 0 ? TrainingSetCharacters(CurrentTrainingSet(), chars.data()) : 0;
        if (count == 0) {
            ShowMessage("No Training Set Characters found.", "No Chars Error");
            return 1;
        }
        net.OutputChars = chars;
        net.NumOutput = int16_t(count);
        // One hidden node for each distinct character, held between 8 and the maximum: a set with
        // 5 distinct characters still gets 8.
        net.NumHidden = int16_t(std::clamp(DistinctTrainingCharacters(CurrentTrainingSet()), 8, int(MaxNetHidden)));
        ShowOutputRange(dialog, net);
        (void)ui::SetDlgItemInt(dialog, AdvHiddenEdit, unsigned(net.NumHidden), false);
        (void)ui::SetDlgItemInt(dialog, AdvOutputEdit, unsigned(net.NumOutput), false);
        (void)ui::SetDlgItemInt(dialog, AdvNodeEdit, 1, false);
        return 1;
    }
    case 1: {
        // Clamped into locals, since the counts live in the same net object that is about to be
        // rebuilt.
        const int input = std::clamp<int>(net.NumInput, 1, MaxNetInputs);
        const int hidden = std::clamp<int>(net.NumHidden, 1, MaxNetHidden);
        const int output = std::clamp<int>(net.NumOutput, 1, MaxNetOutputs);
        // A seed of 0 or more makes the starting net repeatable; a negative one leaves the choice
        // to CreateNeuralNet.
        if (Nets.FixedRandomSeed >= 0)
            CreateNeuralNetSeeded(net, input, hidden, output, uint32_t(Nets.FixedRandomSeed));
        else
            CreateNeuralNet(net, input, hidden, output);
        Nets.TrainingNetLoaded = 1;
        (void)ui::EndDialog(dialog, 1);
        return 1;
    }
    case 2:
        net.NumInput = a.input;
        net.NumHidden = a.hidden;
        net.NumOutput = a.output;
        // The calling dialog looks at this flag and not at the dialog's result, so it has to be
        // set on this path.
        Shell.DialogCancelled = 1;
        (void)ui::EndDialog(dialog, 2);
        return 1;
    case 3:
        (void)ShowHelpTopic(dialog, 3008);
        return 1;
    default:
        return 0;
    }
}

std::string CreatedNetText(const NeuralNet& net) {
    return FormatMessage("%s %d %s %d %s", "A new Neural Net was successfully created with", net.NumHidden,
                         "hidden nodes and", net.NumOutput, "output nodes.");
}

// Works on the live training net. Auto and Advanced can be used repeatedly before OK, each
// replacing the last result, and the message field tells how it went.
intptr_t InitNeuralNetDlgProc(NetCounts& kept, WindowHandle dialog, unsigned message, ui::WPARAM wParam) {
    NeuralNet& net = TrainingNet();
    if (message == ui::WM_INITDIALOG) {
        ui::SetDlgItemText(dialog, 2211,
                           ShapeCount() > 0 ? FormatMessage("%s\n%s", "Select Auto or Advanced button",
                                                            "to create a new Neural Net.")
                                            : NoCharactersText());
        ui::SetDlgItemText(dialog, 2212, Nets.TrainingNetTitle);
        // The copy must come before the three defaults below, or leaving with id 2 would restore
        // those instead of the net's own counts.
        kept = {net.NumInput, net.NumHidden, net.NumOutput, net.OutputChars};
        net.NumInput = 192;
        net.NumHidden = 8;
        net.NumOutput = 1;
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    switch (ui::LoWord(wParam)) {
    case 7:
        // Failure leaves the dialog open with the explanation, so the user can still go on to
        // Advanced.
        if (!InitialiseNetFromTrainingSet(net, CurrentTrainingSet(), Nets.FixedRandomSeed)) {
            ui::SetDlgItemText(dialog, 2211, NoCharactersText());
            return 1;
        }
        Nets.TrainingNetLoaded = 1;
        ui::SetDlgItemText(dialog, 2211,
                           FormatMessage("%s %d %s %d %s", "A new Neural Net was successfully created with",
                                         net.NumHidden, "hidden nodes and", net.NumOutput, "output nodes."));
        return 1;
    case 6: {
        // A second copy besides kept: Auto or an earlier Advanced may have changed the net since
        // this dialog opened, and cancelling Advanced should go back to that state only.
        const NetCounts before{net.NumInput, net.NumHidden, net.NumOutput, net.OutputChars};
        AdvancedInit advanced;
        // Cleared beforehand, so a 1 left by an earlier dialog isn't taken for a cancel of this
        // one.
        Shell.DialogCancelled = 0;
        (void)ui::DialogBox("InitNeuralNetAdvanced", dialog,
                            [&advanced](WindowHandle d, unsigned m, ui::WPARAM w, ui::LPARAM l) {
                                return InitNeuralNetAdvancedDlgProc(advanced, d, m, w, l);
                            });
        // The advanced dialog has already put its counts back. Repeating that here is harmless,
        // and the output characters are restored nowhere else on this path.
        if (Shell.DialogCancelled == 1) {
            net.NumInput = before.input;
            net.NumHidden = before.hidden;
            net.NumOutput = before.output;
            net.OutputChars = before.chars;
            return 1;
        }
        bool anyCharacter = false;
        // Looks at the nodes in use, 1 to NumOutput. If all of them are 0 the net exists but can't
        // name any character, so the message says so.
        for (int k = 1; k <= net.NumOutput; ++k) anyCharacter = anyCharacter || net.OutputChars[size_t(k)] != 0;
        if (anyCharacter) {
            ui::SetDlgItemText(dialog, 2211, CreatedNetText(net));
        } else {
            ui::SetDlgItemText(dialog, 2211,
                               FormatMessage("%s %d %s %d %s\n\n%s", "A new Neural Net was successfully created with",
                                             net.NumHidden, "hidden nodes and", net.NumOutput, "output nodes.",
                                             "HOWEVER you have NOT YET set any Output Ascii values."));
            Beep();
        }
        return 1;
    }
    case 1:
        ui::EndDialog(dialog, 1);
        return 1;
    case 2:
        // Weights made meanwhile stay; only the counts and characters go back.
        net.NumInput = kept.input;
        net.NumHidden = kept.hidden;
        net.NumOutput = kept.output;
        net.OutputChars = kept.chars;
        ui::EndDialog(dialog, 2);
        return 1;
    case 3:
        (void)ShowHelpTopic(dialog, 180);
        return 1;
    default:
        return 0;
    }
}

// Asks before giving up a loaded net, then hands over to the dialog. The return value is 0 whether
// or not a net was made; TrainingNetLoaded tells the difference.
int InitializeTrainingNet(WindowHandle window) {
    if (RefusedWhileTraining()) return -1;
    if (Nets.TrainingNetLoaded == 1 && !ConfirmInitialisation("A Neural Network is currently loaded.")) return -1;
    // Named before the dialog opens, because the dialog shows this title when it starts.
    NameTrainingNet(platform::system::JoinPath(UserFilesFolder(), "Untitled.net"));
    // Set to 1 again by Auto or by OK in Advanced. Leaving without either means that no net counts
    // as loaded, even if there was one before.
    Nets.TrainingNetLoaded = 0;
    auto kept = std::make_unique<NetCounts>();
    (void)ui::DialogBox("InitNeuralNet", window,
                        [&kept](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM) {
                            return InitNeuralNetDlgProc(*kept, dialog, message, w);
                        });
    return 0;
}

// Declared early because training has to end a pick in progress, while the pick itself is defined
// further down.
void EndTrainingPick(WindowHandle window);

bool IsMinimised(WindowHandle window) {
    const int state = ui::GetShowState(window);
    return state == ui::SW_MINIMIZE || state == ui::SW_SHOWMINIMIZED;
}

// A run is shown while the main window is visible and not minimised; a test without a window
// counts as shown.
bool TrainingWindowShown(WindowHandle window) {
    if (!ui::IsWindow(window)) return true;
    return ui::IsWindowVisible(window) && !IsMinimised(window);
}

// Runs the training within the command and returns when it is over. Having no set, no net or a run
// already going is an error; cancelling the percentage dialog is not.
int TrainTrainingNet(WindowHandle window) {
    // Either flag is enough to refuse: a second run would work on the same set and net.
    if (Training.TrainingActive == 1 || Startup.TrainingActive == 1) {
        ShowMessage("Already Training!", "Training Error");
        return -1;
    }
    if (ShapeCount() < 1) {
        ShowMessage("No Training Set Loaded", "Training Set Error");
        return -1;
    }
    if (Nets.TrainingNetLoaded != 1) {
        ShowMessage("No Neural Net Loaded", "Training Net Error");
        return -1;
    }
    // Picking adds to the set, so it is ended before the run begins to read it.
    EndTrainingPick(window);
    const int target = AskTrainTargetPercent(window);
    if (target < 0) return 0;
    Training.TrainTargetPercent = target;
    // A cancel left from earlier work would otherwise still be pending when the run starts.
    Shell.CancelRequested = 0;
    // Both flags: the shell refuses to close while its own is set.
    Training.TrainingActive = 1;
    Startup.TrainingActive = 1;
    TrainingOptions options;
    options.TargetPercent = target;
    // The accuracy graph takes the progress bar's place while the window shows the run.
    options.WindowShown = [window] { return TrainingWindowShown(window); };
    options.OnGraph = [](int step, int percentage) { DrawTrainingGraphColumn(step, percentage); };
    // The progress bar and the graph height are reset, so nothing of an earlier run shows in the
    // new graph.
    ShowProgressStep(0);
    ProgressBar.TrainingGraphHeight = 0;
    (void)TrainNeuralNet(TrainingNet(), CurrentTrainingSet(), options);
    // A window minimised during the run is brought back, so the result is seen.
    if (ui::IsWindow(window) && IsMinimised(window)) (void)ui::ShowWindow(window, ui::SW_RESTORE);
    // Both flags have to be cleared together. One left at 1 would block the next training run.
    Training.TrainingActive = 0;
    Startup.TrainingActive = 0;
    return 0;
}

int ToggleTrainingCounters(WindowHandle window) {
    Training.ShowShapeCounters = Training.ShowShapeCounters == 1 ? 0 : 1;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

// Runs another command as if chosen from the menu and returns its result, or 0 if the dispatch
// doesn't supply one.
int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

// What OCR > Training Set and Pick > Training Set need: a set to add to and a raster to pick from.
bool HaveSetAndRaster() {
    // The set is checked first, so with both missing the user sees just that message.
    if (ShapeCount() < 1) {
        ShowMessage("No Training Set Loaded", "Training Set Error");
        return false;
    }
    if (Shell.RasterOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return false;
    }
    return true;
}

int AddRecognisedCharacters(WindowHandle window) {
    if (RefusedWhileTraining() || !HaveSetAndRaster()) return -1;
    {
        // In a scope of its own, so the device context is released before the status line is
        // written.
        const ui::WindowDc dc(window);
        (void)AddCharactersToTrainingSet(dc.get(), Ocr.FirstRunObject, TextStrings.RasterObjectLast);
    }
    ShowStatusMessage("OCR added to Training Set");
    return 0;
}

// Enters the edit mode in use again (ending any tool in progress) without moving the view.
void ReenterEditMode(WindowHandle window) {
    // A reference to the shared setting: it is 0 while the mode command runs and gets its old
    // value back afterwards. Without that, entering the mode again could move the view.
    int& setsView = ToolSelection.EditModeSetsView;
    const int saved = setsView;
    setsView = 0;
    // Raster mode is looked at first, and at most one of the commands is sent. With neither mode
    // on, nothing happens.
    if (ToolModes.RasterEditMode == 1) (void)Send(window, RasterEditModeCommand);
    else if (ToolModes.VectorEditMode == 1) (void)Send(window, VectorEditModeCommand);
    setsView = saved;
}

void EnableCharSizeMenu(WindowHandle window, bool enable) {
    const ui::MenuHandle ocr = ui::GetSubMenu(MainMenu(), OcrMenuPosition);
    // The item is addressed by position, counted from 0, so 2 is the third entry. Adding an item
    // above it in that menu means changing this number.
    if (ocr) (void)ui::EnableMenuItem(ocr, 2, ui::MF_BYPOSITION | (enable ? ui::MF_ENABLED : ui::MF_GRAYED));
    if (ui::IsWindow(window)) (void)ui::DrawMenuBar(window);
}

// Switches picking on or off. The set and the raster are required only for switching on, so a pick
// can still be ended after either has gone.
int ToggleTrainingPick(WindowHandle window) {
    if (Training.TrainingPickMode == 0 && !HaveSetAndRaster()) return -1;
    // Done before the flag changes, so a tool in progress ends while the old mode still holds.
    ReenterEditMode(window);
    Training.TrainingPickMode = Training.TrainingPickMode == 1 ? 0 : 1;
    SetMenuCheck(window, PickTrainingSetCommand, Training.TrainingPickMode == 1);
    if (Training.TrainingPickMode == 1) {
        // The raster character pick does the clicking; the size it would set is left alone.
        if (Ocr.CharSizeRasterMode == 0) (void)Send(window, RasterCharSizeCommand);
        // Comes after the character size command, so this prompt is the one left showing. That
        // command's tick is taken off as well, since the menu should show the training pick alone.
        ShowStatusPrompt("Picking active - Untick Pick>Training Set when done.");
        SetMenuCheck(window, RasterCharSizeCommand, false);
        EnableCharSizeMenu(window, false);
    } else {
        ShowStatusMessage("");
        EnableCharSizeMenu(window, true);
        SetMenuCheck(window, RasterCharSizeCommand, false);
        // Switching off clears the borrowed character size mode directly instead of sending its
        // command again, and goes back to the pointer.
        Ocr.CharSizeRasterMode = 0;
        ToolModes.PointerMode = 1;
    }
    return 0;
}

void EndTrainingPick(WindowHandle window) {
    // Sent only while picking is on, because the command is a toggle and would otherwise start a
    // pick.
    if (Training.TrainingPickMode == 1) (void)Send(window, PickTrainingSetCommand);
}

// Runs the normal recognition with the training net in place of the usual sets. Several shared
// settings are changed for the run and put back after it, so the run command must have finished
// when Send returns.
int TestTrainingNetOnRaster(WindowHandle window) {
    if (Nets.TrainingNetLoaded != 1) {
        ShowMessage("No Neural Net Loaded", "Net Error");
        return -1;
    }
    if (Shell.RasterOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    EndTrainingPick(window);
    // Remembered in a local, since the command on the next line changes the type that this is read
    // from.
    const bool picture = VectorizationType.PicturePhoto == 1;
    if (picture) (void)Send(window, ArchitecturalTypeCommand);
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    const int standard = d.OcrStandardSetOn, user = d.OcrUserSetOn;
    // Both sets are switched off for the run, so that the result comes from the net under test.
    d.OcrStandardSetOn = d.OcrUserSetOn = 0;
    Nets.TestTrainingNet = 1;
    RunCommands.OcrOnlyRun = 1;
    const int result = Send(window, RunAllCommand);
    RunCommands.OcrOnlyRun = 0;
    // Clears just the checked and pressed bits of button 59 and keeps its other state, then
    // redraws that one button.
    Toolbar.ToolbarButtonState[59] &= uint16_t(~(ButtonChecked | ButtonPressed));
    RedrawToolbarButtons(window, 59, 59);
    Nets.TestTrainingNet = 0;
    // Restored to the values found, not simply to 1, as the user may have had either set switched
    // off.
    d.OcrStandardSetOn = standard;
    d.OcrUserSetOn = user;
    if (picture) (void)Send(window, PicturePhotoTypeCommand);
    (void)Send(window, VectorEditModeCommand);
    // The result of the run itself; what the commands sent after it return is ignored.
    return result;
}

// Train > Thin Image...: the standard thinning dialog, to thin a sheet as runs do before its
// characters are added to a set.
int ThinImageForTraining(WindowHandle window) {
    return Send(window, ThinStandardCommand);
}

} // namespace

int AskTrainTargetPercent(WindowHandle window) {
    unsigned value = 95;
    // Starts as true and is cleared by OK alone, so closing the dialog any other way, or failing
    // to open it, gives -1.
    bool cancelled = true;
    (void)ui::DialogBox("TrainNetAccuracy", window,
                        [&](WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                value = 95;
                                ui::SetDlgItemInt(dialog, 1000, 95, false);
                                return 1;
                            }
                            if (message != ui::WM_COMMAND) return 0;
                            switch (ui::LoWord(wParam)) {
                            case 1000: {
                                bool read = false;
                                // Read at each notification from the field, so OK needs no reading
                                // of its own. An empty field counts as 0, which is a valid target
                                // and not a cancel.
                                value = ui::GetDlgItemInt(dialog, 1000, &read, false);
                                if (!read) value = 0;
                                return 1;
                            }
                            case 1:
                                cancelled = false;
                                ui::EndDialog(dialog, 1);
                                return 1;
                            case 2:
                                ui::EndDialog(dialog, 2);
                                return 1;
                            case 3:
                                (void)ShowHelpTopic(dialog, 184);
                                return 1;
                            default:
                                return 0;
                            }
                        });
    // A percentage beyond 100 could never be reached before the step limit; 99 already asks for
    // the best the window can show.
    if (cancelled) return -1;
    // Compared while still unsigned, so a very large entry becomes 100 and can't turn into a
    // negative number, which the caller would take for a cancel.
    return value > 100 ? 100 : int(value);
}

// Connects the menu's commands with their handlers. Where two commands share a function, as with
// Load and Merge or Save and Save As, a small lambda supplies the flag that tells them apart.
void RegisterTrainCommands() {
    RegisterCommandHandler(InitializeTrainingSetCommand, InitializeTrainingSet);
    RegisterCommandHandler(LoadTrainingSetCommand, [](WindowHandle w) { return LoadOrMergeTrainingSet(w, false); });
    RegisterCommandHandler(MergeTrainingSetCommand, [](WindowHandle w) { return LoadOrMergeTrainingSet(w, true); });
    RegisterCommandHandler(ImportTrainingSetCsvCommand, ImportTrainingSetCsvFiles);
    RegisterCommandHandler(SaveTrainingSetCommand, [](WindowHandle w) { return SaveTrainingSetTo(w, false); });
    RegisterCommandHandler(SaveTrainingSetAsCommand, [](WindowHandle w) { return SaveTrainingSetTo(w, true); });
    RegisterCommandHandler(LoadNeuralNetCommand, LoadTrainingNet);
    RegisterCommandHandler(SaveNeuralNetCommand, [](WindowHandle w) { return SaveTrainingNet(w, false); });
    RegisterCommandHandler(SaveNeuralNetAsCommand, [](WindowHandle w) { return SaveTrainingNet(w, true); });
    RegisterCommandHandler(InspectNeuralNetCommand, InspectTrainingNet);
    RegisterCommandHandler(InitializeNeuralNetCommand, InitializeTrainingNet);
    RegisterCommandHandler(TrainNeuralNetCommand, TrainTrainingNet);
    RegisterCommandHandler(ToggleTrainingCountersCommand, ToggleTrainingCounters);
    RegisterCommandHandler(ViewEditTrainingSetCommand, ViewTrainingSetHandler);
    RegisterCommandHandler(OcrTrainingSetCommand, AddRecognisedCharacters);
    RegisterCommandHandler(PickTrainingSetCommand, ToggleTrainingPick);
    RegisterCommandHandler(TestNeuralNetCommand, TestTrainingNetOnRaster);
    RegisterCommandHandler(ThinImageCommand, ThinImageForTraining);
}
