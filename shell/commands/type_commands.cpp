// The Type menu handlers: selecting a vectorization preset and opening its settings dialog.
#include "shell/commands/type_commands.h"

#include "core/settings/settings_dialog.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "services/services.h"
#include "vectorize/scanline/scanline_tracking.h"

namespace {

using platform::ui::WindowHandle;

// Binds a menu item's command id to the member of VectorizationType that stands for it, so one
// table drives both the check marks and the flags. The handlers below load a preset if it is not
// already selected, then move the mark to it; the settings handler reads the same flags to decide
// which dialog to open.
struct PresetItem {
    int id;
    int VectorizationTypeFlags::*flag;
};

// Every item of the menu, for the checks that only one may carry.
constexpr PresetItem TypeItems[] = {
    {ArchitecturalTypeCommand, &VectorizationTypeFlags::Architectural},
    {ElectricalTypeCommand, &VectorizationTypeFlags::Electrical},
    {MechanicalTypeCommand, &VectorizationTypeFlags::Mechanical},
    {CncProfileTypeCommand, &VectorizationTypeFlags::CncProfile},
    {SitePlanTypeCommand, &VectorizationTypeFlags::SitePlan},
    {ContourMapTypeCommand, &VectorizationTypeFlags::ContourMap},
    {SketchTypeCommand, &VectorizationTypeFlags::Sketch},
    {OutlineTypeCommand, &VectorizationTypeFlags::Outline},
    {UserTypeCommand, &VectorizationTypeFlags::User},
    {PicturePhotoTypeCommand, &VectorizationTypeFlags::PicturePhoto},
    {ScanLineTypeCommand, &VectorizationTypeFlags::ScanLine},
};

// The file-based presets in the order of Preset, with their items.
constexpr PresetItem FilePresetItems[PresetCount] = {
    TypeItems[0], TypeItems[1], TypeItems[2], TypeItems[3], TypeItems[4],
    TypeItems[5], TypeItems[6], TypeItems[7], TypeItems[8],
};

// Exactly one preset flag and one check remain: the chosen one's.
void MarkSelectedType(const PresetItem& chosen) {
    for (const PresetItem& item : TypeItems)
        SetMenuCheck(Shell.MainWindowHandle, item.id, false);
    // The reset drops the previous choice. Architectural is then zeroed explicitly, so whatever
    // value a fresh record gives it cannot survive beside the chosen flag.
    VectorizationType = {};
    VectorizationType.Architectural = 0;
    VectorizationType.*chosen.flag = 1;
    SetMenuCheck(Shell.MainWindowHandle, chosen.id, true);
}

// The flag test must come before MarkSelectedType, which sets that flag to 1 and would make every
// choice look like a repeat.
int SelectFilePreset(WindowHandle window, Preset preset) {
    const PresetItem& item = FilePresetItems[int(preset)];
    int result = 0;
    // Choosing the selected preset again keeps its (possibly edited) settings.
    if (VectorizationType.*item.flag != 1) result = SelectPreset(window, preset);
    // Runs on a repeated choice too, so the preset's slot follows the settings path now in use.
    ApplicationDefaults.PresetFilePaths[size_t(preset)] = SettingsFiles.CurrentSettingsPath;
    MarkSelectedType(item);
    return result;
}

int SelectPicture(WindowHandle window) {
    // Index 9 is the picture item, just after the nine file presets at 0 to 8; reordering
    // TypeItems would break this.
    const PresetItem& item = TypeItems[9];
    int result = 0;
    if (VectorizationType.PicturePhoto != 1) result = SelectPicturePreset(window);
    MarkSelectedType(item);
    return result;
}

// Unlike the other preset handlers, this one does no marking itself and returns the service's
// result unchanged.
int SelectScanLine(WindowHandle window) {
    return SelectScanLinePreset(window);
}

// Picture is refused with -1. Otherwise the dialog's own result is dropped, so the handler returns
// 0 however the dialog ends.
int TypeSettings(WindowHandle window) {
    if (VectorizationType.PicturePhoto == 1) {
        ShowMessage("Not applicable for Picture", "Picture Settings");
        return -1;
    }
    if (VectorizationType.ScanLine == 1) {
        (void)OpenScanLineSettings(window);
        return 0;
    }
    (void)OpenVectorizationSettingsDialog(window);
    return 0;
}

} // namespace

void RegisterTypeCommands() {
    for (int i = 0; i < PresetCount; ++i) {
        const Preset preset = static_cast<Preset>(i);
        // The preset is captured by value because the handler outlives the loop pass; for i = 2 it
        // keeps the preset paired with the Mechanical item.
        RegisterCommandHandler(FilePresetItems[i].id,
                               [preset](WindowHandle w) { return SelectFilePreset(w, preset); });
    }
    RegisterCommandHandler(PicturePhotoTypeCommand, SelectPicture);
    RegisterCommandHandler(ScanLineTypeCommand, SelectScanLine);
    RegisterCommandHandler(TypeSettingsCommand, TypeSettings);
}
