// The Train menu's handlers. They check what is loaded, ask their questions and keep the status
// bar informed; the sets, nets and training themselves belong to recognition.
#include "shell/commands/train_commands.h"

#include "core/settings/program_data.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/training/state.h"
#include "recognition/training/trainer.h"
#include "recognition/training/training_set.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/commands/about_help_commands.h"
#include "shell/dialogs/file_dialogs.h"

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
const resources::DialogRegistration registerTrainNetAccuracy{TrainNetAccuracy};

const ui::DialogTemplate InitNeuralNet{
    "INITNEURALNET",
    "Initialize New Training Net",
    DialogUnits(0, 0, 240, 130),
    {
        {2212, ControlKind::Static, "", DialogUnits(10, 6, 220, 10)},
        {-1, ControlKind::GroupBox, "Initialization Message", DialogUnits(10, 20, 220, 80)},
        {2211, ControlKind::Static, "", DialogUnits(16, 32, 208, 64)},
        {7, ControlKind::PushButton, "Auto", DialogUnits(10, 108, 50, 14), ui::WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(120, 108, 50, 14), ui::WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(180, 108, 50, 14), ui::WS_TABSTOP},
    }};
const resources::DialogRegistration registerInitNeuralNet{InitNeuralNet};

constexpr unsigned kQuestion = ui::MB_YESNO | ui::MB_ICONQUESTION;

int ShapeCount() {
    return CurrentTrainingSet().Count;
}

// A set worth saving: at least one shape with its character.
bool HasNamedShape() {
    const TrainingSetRecords& set = CurrentTrainingSet();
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
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    ui::FileDialogRequest request;
    request.owner = window;
    request.title = title;
    request.filters = ui::ParseFileFilter(filters);
    request.filterIndex = 1;
    request.initialDirectory = UserFilesFolder();
    request.defaultExtension = extension;
    if (save) request.fileName = current;
    const bool ok = save ? ui::GetSaveFileName(request) : ui::GetOpenFileName(request);
    if (!ec) std::filesystem::current_path(folder, ec);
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
    const std::string own = Shell.ProgramDirectory + "Init.shp";
    if (!Shell.ProgramDirectory.empty() && std::filesystem::exists(own, ec)) return own;
    return (std::filesystem::path(InstalledDataDirectory()) / "Init.shp").string();
}

// Whether LoadTrainingSet will take the file (it reports a refusal itself).
bool TrainingSetFileIsSound(const std::string& path) {
    std::vector<uint8_t> bytes;
    constexpr uint64_t limit = 8 + uint64_t(iNumEntries + 1) * (GridCells + 1) * 64;
    if (!platform::system::ReadWholeFile(path, bytes, limit)) return false;
    auto scratch = std::make_unique<TrainingSetRecords>();
    bool overflow = false;
    return DecodeTrainingSet(bytes, *scratch, 0, &overflow);
}

// The loop reads the set and the net at every step: nothing may replace them while it runs.
bool RefusedWhileTraining() {
    if (Training.TrainingActive != 1) return false;
    ShowMessage("Training is active: press the ESC key to end it first.", "Training Error");
    return true;
}

int InitializeTrainingSet(WindowHandle) {
    if (RefusedWhileTraining()) return -1;
    if (ShapeCount() != 0 && !ConfirmInitialisation("A Training Set is currently loaded.")) return -1;
    TrainingSetRecords& set = CurrentTrainingSet();
    Training.TrainingSetTitle.clear();
    set.Count = 0;
    set.Count = LoadTrainingSet(set, InitialShapesPath(), 0);
    NameTrainingSet(platform::system::JoinPath(UserFilesFolder(), "Untitled.shp"));
    ShowMessage("     Training Set Created.", "Initialise New Training Set", ui::MB_OK);
    return 0;
}

int LoadOrMergeTrainingSet(WindowHandle window, bool merge) {
    if (RefusedWhileTraining()) return -1;
    std::string path;
    if (!AskTrainingSetFile(window, false, &path)) return 0;
    ShowStatusMessage(merge ? "Merging Training Set" : "Loading Training Set");
    TrainingSetRecords& set = CurrentTrainingSet();
    // A file that will be refused leaves the set and its name as they were.
    const bool sound = !merge && TrainingSetFileIsSound(path);
    set.Count = LoadTrainingSet(set, path, merge ? set.Count : 0);
    if (sound) NameTrainingSet(path);
    ShowStatusMessage("");
    return 0;
}

int SaveTrainingSetTo(WindowHandle window, bool askName) {
    if (ShapeCount() < 1 || !HasNamedShape()) {
        ShowMessage("No Training Set Shapes Loaded", "Training Set Error");
        return -1;
    }
    std::string path = Training.TrainingSetPath;
    if (askName) {
        if (!AskTrainingSetFile(window, true, &path)) return 0;
    }
    if (path.empty()) path = platform::system::JoinPath(UserFilesFolder(), "Untitled.shp");
    ShowStatusMessage("Saving Training Set");
    const TrainingSetRecords& set = CurrentTrainingSet();
    const int result = SaveTrainingSet(set, path, askName, 1, set.Count);
    if (result != 0) {
        ShowStatusMessage("");
        return -1;
    }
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
    Nets.TrainingNetLoaded = 1;
    NameTrainingNet(path);
    ShowStatusMessage("Training Network Loaded");
    return 0;
}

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

std::string NoCharactersText() {
    return FormatMessage("%s\n%s\n\n %s\n\n%s\n\n%s", "No Training Set Characters found.",
                         "Auto button option NOT available.",
                         "If you wish to use the Auto option then Load or Create a Training Set and try again.", "or",
                         "Use the Advanced button to manually define a new Neural Net.");
}

struct NetCounts {
    int16_t input, hidden, output;
    std::array<uint8_t, MaxNetOutputs + 1> chars;
};

intptr_t InitNeuralNetDlgProc(NetCounts& kept, WindowHandle dialog, unsigned message, ui::WPARAM wParam) {
    NeuralNet& net = TrainingNet();
    if (message == ui::WM_INITDIALOG) {
        ui::SetDlgItemText(dialog, 2211,
                           ShapeCount() > 0 ? FormatMessage("%s\n%s", "Select Auto or Advanced button",
                                                            "to create a new Neural Net.")
                                            : NoCharactersText());
        ui::SetDlgItemText(dialog, 2212, Nets.TrainingNetTitle);
        kept = {net.NumInput, net.NumHidden, net.NumOutput, net.OutputChars};
        net.NumInput = 192;
        net.NumHidden = 8;
        net.NumOutput = 1;
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    switch (ui::LoWord(wParam)) {
    case 7:
        if (!InitialiseNetFromTrainingSet(net, CurrentTrainingSet(), Nets.FixedRandomSeed)) {
            ui::SetDlgItemText(dialog, 2211, NoCharactersText());
            return 1;
        }
        Nets.TrainingNetLoaded = 1;
        ui::SetDlgItemText(dialog, 2211,
                           FormatMessage("%s %d %s %d %s", "A new Neural Net was successfully created with",
                                         net.NumHidden, "hidden nodes and", net.NumOutput, "output nodes."));
        return 1;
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

int InitializeTrainingNet(WindowHandle window) {
    if (RefusedWhileTraining()) return -1;
    if (Nets.TrainingNetLoaded == 1 && !ConfirmInitialisation("A Neural Network is currently loaded.")) return -1;
    NameTrainingNet(platform::system::JoinPath(UserFilesFolder(), "Untitled.net"));
    Nets.TrainingNetLoaded = 0;
    auto kept = std::make_unique<NetCounts>();
    (void)ui::DialogBox("InitNeuralNet", window,
                        [&kept](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM) {
                            return InitNeuralNetDlgProc(*kept, dialog, message, w);
                        });
    return 0;
}

int TrainTrainingNet(WindowHandle window) {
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
    const int target = AskTrainTargetPercent(window);
    if (target < 0) return 0;
    Training.TrainTargetPercent = target;
    Shell.CancelRequested = 0;
    // Both flags: the shell refuses to close while its own is set.
    Training.TrainingActive = 1;
    Startup.TrainingActive = 1;
    TrainingOptions options;
    options.TargetPercent = target;
    (void)TrainNeuralNet(TrainingNet(), CurrentTrainingSet(), options);
    Training.TrainingActive = 0;
    Startup.TrainingActive = 0;
    return 0;
}

int ToggleTrainingCounters(WindowHandle window) {
    Training.ShowShapeCounters = Training.ShowShapeCounters == 1 ? 0 : 1;
    if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    return 0;
}

} // namespace

int AskTrainTargetPercent(WindowHandle window) {
    unsigned value = 95;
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
    return value > 100 ? 100 : int(value);
}

void RegisterTrainCommands() {
    RegisterCommandHandler(InitializeTrainingSetCommand, InitializeTrainingSet);
    RegisterCommandHandler(LoadTrainingSetCommand, [](WindowHandle w) { return LoadOrMergeTrainingSet(w, false); });
    RegisterCommandHandler(MergeTrainingSetCommand, [](WindowHandle w) { return LoadOrMergeTrainingSet(w, true); });
    RegisterCommandHandler(SaveTrainingSetCommand, [](WindowHandle w) { return SaveTrainingSetTo(w, false); });
    RegisterCommandHandler(SaveTrainingSetAsCommand, [](WindowHandle w) { return SaveTrainingSetTo(w, true); });
    RegisterCommandHandler(LoadNeuralNetCommand, LoadTrainingNet);
    RegisterCommandHandler(SaveNeuralNetCommand, [](WindowHandle w) { return SaveTrainingNet(w, false); });
    RegisterCommandHandler(SaveNeuralNetAsCommand, [](WindowHandle w) { return SaveTrainingNet(w, true); });
    RegisterCommandHandler(InspectNeuralNetCommand, InspectTrainingNet);
    RegisterCommandHandler(InitializeNeuralNetCommand, InitializeTrainingNet);
    RegisterCommandHandler(TrainNeuralNetCommand, TrainTrainingNet);
    RegisterCommandHandler(ToggleTrainingCountersCommand, ToggleTrainingCounters);
}
