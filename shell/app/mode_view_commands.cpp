// Edit modes, view switches and the other commands the program sends itself. Each one is sent by
// code that relies on its effect having happened when the send returns, so each has a handler even
// where the view that would paint the result is not part of the program yet.
#include "shell/app/mode_view_commands.h"

#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"

#include <initializer_list>

namespace ui = platform::ui;
using ui::MenuHandle;
using ui::WindowHandle;

namespace {

constexpr int PasteButton = 28;
constexpr int RasterEditButton = 29;
constexpr int VectorEditButton = 30;
constexpr int RasterFloodButton = 57;

MenuHandle MenuFor(WindowHandle window) {
    return ui::IsWindow(window) ? ui::GetMenu(window) : MainMenu();
}

void EnableBars(MenuHandle menu, std::initializer_list<unsigned> positions) {
    for (unsigned p : positions)
        (void)ui::EnableMenuItem(menu, p, ui::MF_BYPOSITION | ui::MF_ENABLED);
}
void SetButtons(int first, int last, uint16_t set, uint16_t clear) {
    SetToolbarButtonBits(first, last, set, clear, false);
}

// Raster undo is possible while the EditBuffer holds a step (older ones are in the ring).
bool RasterUndoHeld() {
    return ImageBuffers.EditBuffer.Exists() || UndoFiles.RasterUndoRing.Slot > 0;
}

// What both edit modes drop on entry: the select tools, every drawing and modify tool, the pen.
void DropTools(MenuHandle menu) {
    ClearSelectModes(menu);
    ClearDrawToolModes(menu);
    SetButtons(34, 58, 0, ButtonChecked); // no drawing button stays down
    ToolModes.DrawModeOn = ToolModes.EraseModeOn = 0;
}

void RedrawAfterModeChange(WindowHandle window) {
    RedrawToolbarButtons(window, RasterEditButton, 44);
    ToolModes.PointerMode = 1;
    if (ui::IsWindow(window)) (void)ui::DrawMenuBar(window);
}

// RasterEditModeCommand: raster editing with no tool and no pen. The view keeps both documents when both were
// shown.
int RasterEditModeHandler(WindowHandle window) {
    MenuHandle menu = MenuFor(window);
    if (Shell.RasterOpen != 1) {
        ClearSelectModes(menu);
        SetButtons(RasterEditButton, RasterEditButton, 0, ButtonChecked);
        RedrawToolbarButtons(window, RasterEditButton, RasterEditButton);
        return 0;
    }
    DropTools(menu);
    SetButtons(28, 55, ButtonDisabled, 0);
    DisableVectorDrawItems(menu);
    DisableVectorModifyItems(menu);
    DisableRasterDrawItems(menu);
    EnableRasterEffectItems(menu);
    SetMenuCheck(menu, RasterSelectAllCommand, false);
    if (EnterRasterEditMode(window) != 0) return -1;
    UpdatePasteItems(menu, ui::IsClipboardFormatAvailable(ui::CF_BITMAP));
    EnableBars(menu,
               {RasterEffectsMenuPosition, RasterEditMenuPosition, PaletteMenuPosition, OcrMenuPosition});
    SetButtons(RasterEditButton, 32, 0, ButtonDisabled);
    SetButtons(RasterEditButton, RasterEditButton, ButtonChecked, 0);
    SetButtons(VectorEditButton, 32, 0, ButtonChecked);
    if (Shell.VectorOpen == 1) {
        SetButtons(11, 11, 0, ButtonDisabled);
        SetMenuEnabled(menu, ViewBothFilesCommand, true);
    }
    SetButtons(9, 9, 0, ButtonDisabled);
    SetMenuEnabled(menu, ViewRasterFileCommand, true);
    const bool undo = RasterUndoHeld();
    SetMenuEnabled(menu, UndoRasterCommand, undo);
    if (undo) SetMenuEnabled(menu, VectorUndoCommand, false);
    SetButtons(UndoButton, UndoButton, undo ? 0 : ButtonDisabled, undo ? ButtonDisabled : 0);
    RedrawAfterModeChange(window);
    return 0;
}

// VectorEditModeCommand: vector editing with no tool and no pen; with only a raster open it starts
// "Untitled.dxf".
int VectorEditModeHandler(WindowHandle window) {
    MenuHandle menu = MenuFor(window);
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) {
        ClearSelectModes(menu);
        SetButtons(VectorEditButton, VectorEditButton, 0, ButtonChecked);
        RedrawToolbarButtons(window, VectorEditButton, VectorEditButton);
        return 0;
    }
    DropTools(menu);
    SetButtons(UndoButton, 44, ButtonDisabled, 0);
    DisableVectorDrawItems(menu);
    DisableRasterDrawItems(menu);
    DisableRasterEffectItems(menu);
    if (EnterVectorEditMode(window) != 0) return -1;
    UpdatePasteItems(menu, false);
    EnableVectorModifyItems(menu);
    EnableBars(menu, {VectorEditMenuPosition, PaletteMenuPosition, TypeMenuPosition, OcrMenuPosition,
                      TrainMenuPosition, RunMenuPosition, BatchMenuPosition});
    SetButtons(VectorEditButton, 32, 0, ButtonDisabled);
    if (Shell.RasterOpen == 1) SetButtons(RasterEditButton, RasterEditButton, 0, ButtonChecked);
    SetButtons(VectorEditButton, VectorEditButton, ButtonChecked, 0);
    SetButtons(31, 32, 0, ButtonChecked);
    if (Shell.RasterOpen != 1) {
        SetButtons(RasterFloodButton, RasterFloodButton, ButtonDisabled, 0);
    } else {
        SetButtons(11, 11, 0, ButtonDisabled);
        SetMenuEnabled(menu, ViewBothFilesCommand, true);
    }
    SetButtons(10, 10, 0, ButtonDisabled);
    SetMenuEnabled(menu, ViewVectorFileCommand, true);
    const bool undo = GetVectorUndoCount() > 0;
    if (undo) {
        SetMenuEnabled(menu, VectorUndoCommand, true);
        SetMenuEnabled(menu, UndoRasterCommand, false);
        SetButtons(UndoButton, UndoButton, 0, ButtonDisabled);
    }
    RedrawAfterModeChange(window);
    return 0;
}

// ViewRasterFileCommand, ViewVectorFileCommand, ViewBothFilesCommand: which documents the view shows. A
// document that is not open cannot be shown: the previous choice comes back, with the view's message unless a
// command file runs.
int ViewSwitch(WindowHandle window, int id) {
    MenuHandle menu = MenuFor(window);
    SaveViewModes(menu);
    const int button = id == ViewRasterFileCommand ? 9 : id == ViewVectorFileCommand ? 10 : 11;
    SetMenuCheck(menu, unsigned(id), true);
    SetButtons(button, button, ButtonChecked, 0);
    ViewModes.ShowRaster = id == ViewVectorFileCommand ? 0 : 1;
    ViewModes.ShowVectors = id == ViewRasterFileCommand ? 0 : 1;
    ViewModes.ShowBoth = id == ViewBothFilesCommand ? 1 : 0;
    RedrawToolbarButtons(window, 8, 11);
    const bool rasterMissing = ViewModes.ShowRaster == 1 && Shell.RasterOpen != 1;
    const bool vectorsMissing = ViewModes.ShowVectors == 1 && Shell.VectorOpen != 1;
    if (rasterMissing || vectorsMissing) {
        if (Shell.CommandFileRunning != 1) {
            if (rasterMissing)
                ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened",
                             "Raster File Error");
            else
                ShowMessage2(VectorFile.VectorFileName, "Vector File has not been opened",
                             "Vector File Error");
        }
        RestoreViewModes(menu);
        RedrawToolbarButtons(window, 8, 11);
        return -1;
    }
    if (Interfaces().RefreshView) Interfaces().RefreshView(window);
    return 0;
}

// RefreshViewCommand: the view painted afresh from the documents.
int RefreshViewHandler(WindowHandle window) {
    if (Interfaces().RefreshView) Interfaces().RefreshView(window);
    return 0;
}

// ClearBuffersCommand: the image buffers go with the raster undo files; the PasteBuffer stays while the
// raster loader keeps it.
int ClearBuffersHandler(WindowHandle window) {
    const bool pasteGoes = RasterPaste.KeepPasteBuffer != 1;
    ClearImageBuffers(window);
    if (pasteGoes) {
        SetButtons(PasteButton, PasteButton, ButtonDisabled, 0);
        RedrawToolbarButtons(window, PasteButton, PasteButton);
    }
    return 0;
}

// CloseAllCommand: the drawing, then the raster, each through its own close (and its question, when one is
// asked).
int CloseAllHandler(WindowHandle window) {
    if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != DocumentOk) return -1;
    if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != DocumentOk) return -1;
    ShowNoDocumentIfNoneOpen(window);
    return 0;
}

} // namespace

void RegisterModeAndViewCommands() {
    RegisterCommandHandler(RasterEditModeCommand, RasterEditModeHandler);
    RegisterCommandHandler(VectorEditModeCommand, VectorEditModeHandler);
    for (int id : {ViewRasterFileCommand, ViewVectorFileCommand, ViewBothFilesCommand})
        RegisterCommandHandler(id, [id](WindowHandle window) { return ViewSwitch(window, id); });
    RegisterCommandHandler(RefreshViewCommand, RefreshViewHandler);
    RegisterCommandHandler(ClearBuffersCommand, ClearBuffersHandler);
    RegisterCommandHandler(CloseAllCommand, CloseAllHandler);
}
