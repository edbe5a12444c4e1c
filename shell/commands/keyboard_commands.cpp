// The Help menu's web pages and the keyboard commands: each switches one option of another part
// of the program or starts one of its passes.
#include "shell/commands/keyboard_commands.h"

#include "core/settings/dealer_file.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "recognition/training/character_data.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "shell/app/pen_tools.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/about_help_commands.h"
#include "recognition/ocr/state.h"
#include "services/services.h"
#include "vector_formats/state.h"

namespace {

namespace ui = platform::ui;
using ui::WindowHandle;

// The maker's site; the paths and the query are the program's own.
constexpr const char* MakerSite = "https://www.morvanta.com";
constexpr const char* HelpMenuQuery = "?utm_source=software&utm_medium=helpmenu&utm_campaign=software";

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

int OpenPage(WindowHandle window, const std::string& address) {
    return OpenDocumentWithShell(window, "open", address, "", "", ui::SW_SHOWNORMAL) == 1 ? 0 : -1;
}

int Toggle(int& flag) {
    flag = flag == 1 ? 0 : 1;
    return 0;
}

// "." and ",": the grab snap factor (twice the chosen snap distance) doubled or halved on the
// menu's steps, held between x 0.03125 and x 32.
int StepGrabSnap(WindowHandle window, bool up) {
    const double factor = 2 * ApplicationDefaults.ChosenSnapDistance;
    if (up) {
        if (factor == 32) return 0;
        SetGrabSnapDistance(ui::GetMenu(window), std::min(2 * factor, 32.0), 1);
    } else {
        if (factor == 0.03125) return 0;
        SetGrabSnapDistance(ui::GetMenu(window), factor / 2 > 0.03125 ? factor / 2 : 0.03125, 1);
    }
    return 0;
}

int ToggleTrackingTips(WindowHandle window) {
    if (Toolbars.TrackingTipsOn != 1) {
        Toolbars.TrackingTipsOn = 1;
        return 0;
    }
    (void)ShowTrackingTip(window, "", 0, 0, 0);
    Toolbars.TrackingTipsOn = 0;
    return 0;
}

// Shift+X: Merge With and Copy Over in turn; the Paste Options checks keep the menu's last choice.
int TogglePasteOption(WindowHandle) {
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    if (RasterPaste.PasteMergeWith != 1) {
        RasterPaste.PasteMergeWith = 1;
        RasterPaste.PasteCopyOver = 0;
        RasterPaste.PasteOption = platform::gdi::SRCAND;
    } else {
        RasterPaste.PasteCopyOver = 1;
        RasterPaste.PasteMergeWith = 0;
        RasterPaste.PasteOption = platform::gdi::SRCCOPY;
    }
    return 0;
}

// Alt+M and Alt+R: the last placed paste is taken back out of the raster and floats again where it
// was, Alt+R then turning it with the cursor.
int FloatPasteAgain(WindowHandle window, bool rotate) {
    if (ToolModes.RasterEditMode != 1 || !ImageBuffers.PasteBuffer.Exists() || RasterPaste.PasteMoveActive != 0)
        return 0;
    (void)Send(window, RasterPenDrawCommand);
    (void)Send(window, UndoRasterCommand);
    RasterSelection.CentrePasteOnPlace = 0;
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    RasterPaste.PasteOption = platform::gdi::SRCAND;
    const int result = Send(window, PasteCommand);
    if (rotate) (void)ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(RasterRotateByCursorCommand, 0), 0);
    return result;
}

int SortTrainingSetKey(WindowHandle) {
    SortTrainingSet();
    return 0;
}

int ReinforceWeakShapesKey(WindowHandle) {
    ReinforceWeakShapes(CurrentTrainingSet());
    return 0;
}

} // namespace

std::string LearningResourcesAddress() {
    return std::string(MakerSite) + "/learn/" + HelpMenuQuery;
}

std::string ContactSupportAddress() {
    // Only a reseller page of a valid dealer file that is a web or mail address is opened.
    const std::string dealer = DealerContactUrl();
    if (!dealer.empty()) return dealer;
    return std::string(MakerSite) + "/contact-us/" + HelpMenuQuery;
}

void RegisterKeyboardCommands() {
    RegisterCommandHandler(LearningResourcesCommand,
                           [](WindowHandle w) { return OpenPage(w, LearningResourcesAddress()); });
    RegisterCommandHandler(ContactSupportCommand, [](WindowHandle w) { return OpenPage(w, ContactSupportAddress()); });
    RegisterCommandHandler(MarkLabelledObjectsCommand,
                           [](WindowHandle) { return Toggle(Ocr.MarkLabelledObjects); });
    // The DXF reader's switches: once on, they stay on until the reader has used them.
    RegisterCommandHandler(DxfUseExportScaleCommand, [](WindowHandle) {
        VectorFile.UseUnitScaleOnRead = 1;
        return 0;
    });
    RegisterCommandHandler(DxfIgnoreOwnHeaderCommand, [](WindowHandle) {
        VectorFile.IgnoreDxfScaleHeader = 1;
        return 0;
    });
    RegisterCommandHandler(DxfShiftToPositiveCommand, [](WindowHandle) {
        VectorFile.DxfShiftToPositive = 1;
        return 0;
    });
    RegisterCommandHandler(PlainPolygonsCommand, [](WindowHandle) { return Toggle(ToolModes.PlainPolygons); });
    RegisterCommandHandler(PlainRectanglesCommand, [](WindowHandle) { return Toggle(ToolModes.PlainRectangles); });
    RegisterCommandHandler(GrabSnapDoubleCommand, [](WindowHandle w) { return StepGrabSnap(w, true); });
    RegisterCommandHandler(GrabSnapHalveCommand, [](WindowHandle w) { return StepGrabSnap(w, false); });
    RegisterCommandHandler(ToggleGridSnapCommand,
                           [](WindowHandle) { return Toggle(VectorDrawingState.GridSnapOn); });
    RegisterCommandHandler(ToggleSharpPointCommand, [](WindowHandle) {
        ToggleSharpPointNext();
        return 0;
    });
    RegisterCommandHandler(ToggleVectorColourSelectModeCommand,
                           [](WindowHandle) { return Toggle(ToolModes.VectorColourSelectMode); });
    RegisterCommandHandler(ToggleTrackingTipsCommand, ToggleTrackingTips);
    RegisterCommandHandler(TogglePasteOptionCommand, TogglePasteOption);
    RegisterCommandHandler(FloatPasteAgainCommand, [](WindowHandle w) { return FloatPasteAgain(w, false); });
    RegisterCommandHandler(FloatPasteAgainRotateCommand, [](WindowHandle w) { return FloatPasteAgain(w, true); });
    RegisterCommandHandler(SortTrainingSetCommand, SortTrainingSetKey);
    RegisterCommandHandler(ReinforceWeakShapesCommand, ReinforceWeakShapesKey);
    RegisterCommandHandler(SaveCharacterDataCommand, [](WindowHandle) { return SaveCharacterData(); });
    RegisterCommandHandler(LoadCharacterDataCommand,
                           [](WindowHandle) { return LoadCharacterData(ApplicationDefaults.OcrDisplayMode); });
}
