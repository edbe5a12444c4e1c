// Raster Edit commands: UnDo, the undo restriction and the paste options, with the window work
// around the image buffers (menus, toolbar button 33, repaint).
#include "shell/commands/raster_edit_commands.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/undo/raster_undo.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "platform/system/paths.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_pen.h"
#include "raster_edit/raster_transform.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/bars/toolbar.h"
#include "shell/commands/raster_effects_commands.h"
#include "shell/commands/raster_selection_commands.h"
#include "shell/commands/raster_text_strings.h"
#include "shell/commands/raster_transform_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_edit/raster_attributes.h"
#include "vectorize/optimiser/arrow_lines.h"
#include "view/display/main_layout.h"
#include "view/display/scrolling.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

void SetUndoButton(bool enabled) {
    SetToolbarButtonBits(UndoButton, UndoButton, enabled ? 0 : ButtonDisabled,
                         enabled ? ButtonDisabled : ButtonChecked);
    if (!enabled) UpdateUndoButtonTip(CurrentToolbarModes());
}

void Repaint(WindowHandle window, bool resized, int left, int top, int right, int bottom) {
    const ui::WindowDc windowDc(window);
    const platform::gdi::DcHandle dc = windowDc.get();
    if (!dc) return;
    ResetViewCache(dc);
    if (resized) {
        ZoomToExtents();
        UpdateViewRect(dc);
        RedrawView(dc, 1);
        (void)RepaintView(dc);
        SetScrollRangesFromImage();
    } else {
        RepaintRasterRect(dc, left, top, right, bottom);
    }
}

// 799: raster undo restricted to the most recent change, or not.
int ToggleUndoRestriction(WindowHandle) {
    UndoFiles.RasterUndoRestricted = UndoFiles.RasterUndoRestricted == 1 ? 0 : 1;
    if (UndoFiles.RasterUndoRestricted == 1) UndoFiles.RasterUndoRing.Slot = 0;
    if (!ImageBuffers.EditBuffer.Exists())
        ShowStatusMessage("");
    else
        ShowStatusMessage(UndoFiles.RasterUndoRestricted == 1 ? "Undo restricted to most recent change" : "");
    return 0;
}

int MergeWith(WindowHandle window) {
    RasterPaste.PasteMergeWith = 1;
    RasterPaste.PasteCopyOver = 0;
    SetMenuCheck(window, PasteMergeWithCommand, true);
    SetMenuCheck(window, PasteCopyOverCommand, false);
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    RasterPaste.PasteOption = platform::gdi::SRCAND;
    return 0;
}

int CopyOver(WindowHandle window) {
    RasterPaste.PasteMergeWith = 0;
    RasterPaste.PasteCopyOver = 1;
    SetMenuCheck(window, PasteCopyOverCommand, true);
    SetMenuCheck(window, PasteMergeWithCommand, false);
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    RasterPaste.PasteOption = platform::gdi::SRCCOPY;
    return 0;
}

int ToggleOutline(WindowHandle window) {
    RasterPaste.PasteOutlineMode = RasterPaste.PasteOutlineMode == 1 ? 0 : 1;
    SetMenuCheck(window, PasteUsingOutlineCommand, RasterPaste.PasteOutlineMode == 1);
    return 0;
}

int ToggleNegate(WindowHandle window) {
    RasterPaste.PasteNegate = RasterPaste.PasteNegate == 1 ? 0 : 1;
    SetMenuCheck(window, PasteNegateCommand, RasterPaste.PasteNegate == 1);
    for (uint8_t& b : ImageBuffers.PasteBuffer.pixels)
        b = uint8_t(255 - b);
    return 0;
}

ui::MenuHandle MenuOf(WindowHandle window) {
    return ui::IsWindow(window) ? ui::GetMenu(window) : MainMenu();
}

// Raster Edit > Solid Fill is the Vector Edit item's toggle, which checks the item of the edit mode
// in use.
int ToggleSolidFill(WindowHandle window) {
    int result = 0;
    (void)DispatchCommand(window, VectorSolidFillCommand, &result);
    return result;
}

void RepaintPasteRect(WindowHandle window) {
    const auto& r = RasterSelection.PasteRect;
    Repaint(window, false, r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1);
}

// 481: the floating image drawn into the raster where it stands; it keeps floating.
int PlacePaste(WindowHandle window) {
    if (!ImageBuffers.PasteBuffer.Exists() || RasterSelection.PastePlacing != 1) return 0;
    const int result = PlaceFloatingPaste(window);
    if (result == 0) {
        Startup.RasterSaved = 0;
        RepaintPasteRect(window);
    }
    return result;
}

// 485: the clipboard's bitmap floats at the middle of the view and is placed there; UnDo takes it
// back out.
int PasteFromClipboardHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        return -1;
    }
    (void)DispatchCommand(window, RasterEditModeCommand);
    if (PasteFromClipboard(window) != 0) {
        ShowMessage("No ClipBoard Image available.", "ClipBoard Message");
        return -2;
    }
    // The clipboard's image has no outline of its own: it floats as a rectangle, like a paste.
    RasterSelection.SavedSelectionValid = 0;
    RasterSelection.CentrePasteOnPlace = 1;
    if (StartRasterPaste(window) != 0) return -1;
    Startup.RasterSaved = 0;
    RepaintPasteRect(window);
    SetUndoButton(true);
    return 0;
}

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

// What a raster load resets and a tile load must not change: the names and save choices of the
// image that stays open, its resolution, the drawing colour and the export scale.
struct KeptRasterSettings {
    RasterDocumentNamesState names = RasterDocumentNames;
    RasterFormatsState formats = RasterFormats;
    ExportScaleSettingsState scale = ExportScaleSettings;
    int drawColour = Colour.DrawColorIndex;
    std::string titleColour = Colour.TitleColourText;
    int colorTable24 = WorkingRaster.ColorTable24;
    int dpi[3] = {WorkingRaster.RasterDpi[0], WorkingRaster.RasterDpi[1], WorkingRaster.RasterDpi[2]};
    void Restore() const {
        RasterDocumentNames = names;
        const int tileLoad = RasterFormats.TileLoadActive;
        RasterFormats = formats;
        RasterFormats.TileLoadActive = tileLoad;
        ExportScaleSettings = scale;
        Colour.DrawColorIndex = drawColour;
        Colour.TitleColourText = titleColour;
        WorkingRaster.ColorTable24 = colorTable24;
        std::copy(dpi, dpi + 3, WorkingRaster.RasterDpi);
    }
};

// The undo state as it was before the tile: the whole-image copy let go and the step it filed
// read back (a button for UnDo when there is one).
void GiveBackUndoStep(WindowHandle window) {
    ReleaseEditBuffer();
    if (RestoreRasterUndo(window) == 0) {
        SetUndoButton(true);
        RedrawToolbarButtons(window, UndoButton, UndoButton);
    }
}

bool SameImageAsEditBuffer() {
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    return WorkingRaster.RasterBits != nullptr && e.Exists() && e.Bits() == h.biBitCount && e.Width() == h.biWidth &&
           e.Height() == RasterHeight() && e.left == 0 && e.top == 0;
}

// The image that was open rebuilt blank at its size, depth and resolution, its colour table and
// pixels drawn back from the whole-image copy in the EditBuffer. False after the message.
bool RebuildFormerImage(WindowHandle window, platform::gdi::DcHandle dc) {
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    NewRasterRequest.Width = e.Width();
    NewRasterRequest.Height = e.Height();
    NewRasterRequest.BitsPerPixel = uint16_t(e.Bits());
    RasterDocumentNames.RasterTypeTag = "NEW";
    if (LoadRasterFile(dc) != 0 || WorkingRaster.BitMapInfo.bmiHeader.biBitCount != e.Bits()) {
        ShowMessage("Problem with Image Buffer\nDestination Image corrupted", "Image Buffer");
        return false;
    }
    auto& info = WorkingRaster.BitMapInfo;
    if (e.Bits() < 24) {
        const size_t n = size_t(1) << e.Bits();
        info.bmiColors = e.header.bmiColors;
        info.bmiColors.resize(n);
        info.bmiHeader.biClrUsed = e.header.bmiHeader.biClrUsed;
        info.bmiHeader.biClrImportant = e.header.bmiHeader.biClrImportant;
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(n), info.bmiColors.data());
    }
    if (RestoreEditBuffer(window) != 0) {
        ShowMessage("Problem with Edit Buffer\nDestination Image corrupted", "Edit Buffer");
        return false;
    }
    return true;
}

} // namespace

int AddTileFromFile(WindowHandle window) {
    if (!HaveRaster()) return -2;
    const KeptRasterSettings kept;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const int width = h.biWidth, height = int(RasterHeight()), bits = h.biBitCount;
    // The whole image is the undo step's copy, and the source the image is rebuilt from.
    if (SaveRasterEdit(0, 0, width - 1, height - 1) != 0) return -2;
    NewRasterRequest.Width = width;
    NewRasterRequest.Height = height;
    NewRasterRequest.BitsPerPixel = uint16_t(bits);
    NewRasterRequest.Dpi = uint16_t(std::clamp(WorkingRaster.RasterDpi[0], 1, 65535));
    NewRasterRequest.PaletteKind = 1;

    const ui::WindowDc windowDc(window);
    const platform::gdi::DcHandle dc = windowDc.get();
    Shell.RasterOpen = 0;
    const bool chosen = BrowseOpenRasterFile(window) == 0;
    const int loaded = chosen ? LoadRasterFile(dc) : -1;
    if (!chosen || loaded != 0) {
        if (chosen && platform::system::ToUpperAscii(RasterDocumentNames.RasterTypeTag).find("PDF") != std::string::npos)
            ShowMessage("Sorry - Tiling not allowed from a PDF file.", "Raster File Error");
        // A refused file leaves the image in place; should a reader have left anything else, the
        // image is rebuilt from its copy.
        if (!SameImageAsEditBuffer()) (void)RebuildFormerImage(window, dc);
        Shell.RasterOpen = 1;
        kept.Restore();
        GiveBackUndoStep(window);
        return -2;
    }
    Shell.RasterOpen = 1;
    ShowStatusMessage("Moving Image to Paste Buffer");
    // The loaded image, as its rows stand, before the former image comes back in its place.
    const auto& t = WorkingRaster.BitMapInfo;
    const int32_t tileWidth = t.bmiHeader.biWidth, tileHeight = int32_t(RasterHeight());
    const int tileBits = t.bmiHeader.biBitCount;
    const int64_t tileStride = WorkingRaster.RasterStride;
    const std::vector<platform::gdi::RgbQuad> tileColours = t.bmiColors;
    std::vector<uint8_t> tileRows;
    if (!platform::system::TryAllocate([&] {
            tileRows.assign(WorkingRaster.RasterBits,
                            WorkingRaster.RasterBits + tileStride * int64_t(tileHeight));
        })) {
        tileRows.clear();
    }
    Shell.RasterOpen = 0;
    const bool rebuilt = RebuildFormerImage(window, dc);
    Shell.RasterOpen = 1;
    kept.Restore();
    if (!rebuilt) return -2;
    UpdateWindowTitle();
    // The PasteBuffer at the former image's depth and colours, the tile's colours matched to them
    // (halftoned for a black-and-white image).
    if (tileRows.empty() ||
        PixelsIntoPasteBuffer(window, tileRows.data(), tileStride, tileWidth, tileHeight, tileBits, tileColours) != 0) {
        GiveBackUndoStep(window);
        return -2;
    }
    GiveBackUndoStep(window);
    ShowStatusMessage("Pasting Image");
    return 0;
}

namespace {

// 486: a raster file floats as a tile at the middle of the view and is placed there; the image
// that was open keeps its size, and UnDo takes the tile back out.
int PasteFromFileHandler(WindowHandle window) {
    if (!HaveRaster()) {
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        return -1;
    }
    (void)DispatchCommand(window, RasterEditModeCommand);
    RasterFormats.TileLoadActive = 1;
    const int result = AddTileFromFile(window);
    RasterFormats.TileLoadActive = 0;
    if (result != 0) {
        Repaint(window, false, 0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1, int(RasterHeight()) - 1);
        return result;
    }
    RasterSelection.SavedSelectionValid = 0;
    RasterSelection.CentrePasteOnPlace = 1;
    if (StartRasterPaste(window) != 0) return -1;
    Startup.RasterSaved = 0;
    Repaint(window, false, 0, 0, WorkingRaster.BitMapInfo.bmiHeader.biWidth - 1, int(RasterHeight()) - 1);
    SetUndoButton(true);
    return 0;
}

} // namespace

// Whole-image commands that change the size keep no undo step: they ask first (unless a command
// file runs) and then forget the steps of both kinds.
bool ConfirmRasterUndoLoss(WindowHandle window) {
    if (Shell.CommandFileRunning != 1) {
        FormatMessage("%s\n               %s", "Any current Raster UnDo's will be lost after this option.",
                      "Do you wish to proceed?.");
        if (AskQuestion(Shell.MessageBuffer, "UnDo Warning Message", ui::MB_YESNO | ui::MB_ICONQUESTION) !=
            ui::IDYES)
            return false;
    }
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    return true;
}

void RepaintResizedRaster(WindowHandle window) {
    Repaint(window, true, 0, 0, 0, 0);
}

int RotateRasterAndRepaint(WindowHandle window, double angle) {
    RasterTransform.RotationAngle = angle;
    const int result = RotateRasterImage();
    if (result < 0) {
        ShowMessage("", "Raster File Error");
        return result;
    }
    Startup.RasterSaved = 0;
    Repaint(window, true, 0, 0, 0, 0);
    return 0;
}

namespace {

// 800 / 801: a quarter turn anticlockwise or clockwise.
int RotateQuarter(WindowHandle window, double angle) {
    if (!HaveRaster()) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    if (!ConfirmRasterUndoLoss(window)) return 0;
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
    return RotateRasterAndRepaint(window, angle);
}

// 472 / 473: undoable like any same-size change.
int Mirror(WindowHandle window, bool vertical) {
    if (!HaveRaster()) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (!SaveWholeRasterForUndo("Raster Mirror not possible.")) return -1;
    const int result = vertical ? MirrorRasterVertically() : MirrorRasterHorizontally();
    if (result != 0) return result;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    Repaint(window, false, 0, 0, h.biWidth - 1, static_cast<int>(RasterHeight()) - 1);
    return 0;
}

} // namespace

int RotateRasterKeyword(WindowHandle window, double angle) {
    if (!HaveRaster() || angle == 0) return 0;
    WaitCursorScope wait;
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    return RotateRasterAndRepaint(window, angle);
}

int ScaleRasterKeyword(WindowHandle window, double sx, double sy, int method) {
    if (!HaveRaster()) return 0;
    RasterTransform.RasterScaleX = sx;
    RasterTransform.RasterScaleY = sy;
    WaitCursorScope wait;
    (void)DeleteUndoFiles(window, kUndoRaster);
    (void)DeleteUndoFiles(window, kUndoVector);
    const int result = ScaleRasterImage(sx, sy, method);
    if (result < 0) return result;
    Startup.RasterSaved = 0;
    Repaint(window, true, 0, 0, 0, 0);
    return 0;
}

void InstallRasterEditShellHooks() {
    InstallImageBufferHooks();
    UndoHooks.UndoButtonChanged = [](bool enabled) {
        SetUndoButton(enabled);
        RedrawToolbarButtons(Shell.MainWindowHandle, UndoButton, UndoButton);
    };
    ImageBufferHooks.RasterChanged = [] { Startup.RasterSaved = 0; };
    ImageBufferHooks.UndoTipChanged = [] { UpdateUndoButtonTip(CurrentToolbarModes()); };
    RasterPenSamplers.VotePixelColor = VotePixelColor;
    RasterPenSamplers.MeasureLineWidthAt = MeasureLineWidthAt;
    RasterPenSamplers.ProbeArrowheads = ProbeArrowheads;
    RasterTextHooks.DrawLines = DrawRasterTextThroughStrings;
}

bool SaveWholeRasterForUndo(const char* refusal) {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    return SaveRasterAreaForUndo(0, 0, h.biWidth - 1, static_cast<int>(RasterHeight()) - 1, refusal);
}

bool SaveRasterAreaForUndo(int left, int top, int right, int bottom, const char* refusal) {
    const int result = SaveRasterEdit(left, top, right, bottom);
    if (result == 0) return true;
    if (result != kUndoFileNotWritten) ShowMessage2("Memory management problem.", refusal, "Put Edit Buffer Warning");
    return false;
}

int RasterUndoHandler(WindowHandle window) {
    if (ToolModes.RasterEditMode != 1) return 0;
    WaitCursorScope wait;
    const bool resized = UndoFiles.RasterUndoKind == 3 && ImageBuffers.EditBuffer.Exists();
    const RasterBuffer& e = ImageBuffers.EditBuffer;
    const int left = e.left, top = e.top, right = e.right, bottom = e.bottom;
    const bool had = e.Exists();
    const int result = RasterUndoCommandStep(window);
    if (result == 0 && had) {
        Startup.RasterSaved = 0;
        Repaint(window, resized, left, top, right, bottom);
    }
    if (ImageBuffers.EditBuffer.Exists() && UndoFiles.RasterUndoKind == 2) {
        // The second half of a two-step change goes with the first.
        UndoFiles.RasterUndoKind = 1;
        if (ui::IsWindow(window)) (void)ui::PostMessage(window, ui::WM_COMMAND, ui::MakeWParam(UndoRasterCommand, 0), 0);
    }
    if (WorkingRaster.BitMapInfo.bmiHeader.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) UpdateWindowTitle();
    return result;
}

void RegisterRasterEditCommands() {
    InstallRasterEditShellHooks();
    RegisterCommandHandler(UndoRasterCommand, RasterUndoHandler);
    RegisterCommandHandler(ToggleRasterUndoRestrictionCommand, ToggleUndoRestriction);
    RegisterCommandHandler(PasteMergeWithCommand, MergeWith);
    RegisterCommandHandler(PasteCopyOverCommand, CopyOver);
    RegisterCommandHandler(PasteOutlineKeyCommand, ToggleOutline);
    RegisterCommandHandler(PasteUsingOutlineCommand, ToggleOutline);
    RegisterCommandHandler(PasteNegateKeyCommand, ToggleNegate);
    RegisterCommandHandler(PasteNegateCommand, ToggleNegate);
    RegisterCommandHandler(PlacePasteCommand, PlacePaste);
    for (int width = 1; width <= 5; ++width)
        RegisterCommandHandler(RasterPenWidth1Command + width - 1, [width](WindowHandle w) {
            CheckRasterPenWidthItem(MenuOf(w), width);
            return 0;
        });
    RegisterCommandHandler(RasterSolidFillCommand, ToggleSolidFill);
    RegisterCommandHandler(PasteFromClipboardCommand, PasteFromClipboardHandler);
    RegisterCommandHandler(PasteFromFileCommand, PasteFromFileHandler);
    RegisterCommandHandler(RasterRotateAntiClockwiseCommand, [](WindowHandle w) { return RotateQuarter(w, -90); });
    RegisterCommandHandler(RasterRotateClockwiseCommand, [](WindowHandle w) { return RotateQuarter(w, 90); });
    RegisterCommandHandler(MirrorVerticallyCommand, [](WindowHandle w) { return Mirror(w, true); });
    RegisterCommandHandler(MirrorHorizontallyCommand, [](WindowHandle w) { return Mirror(w, false); });
    RegisterRasterEffectsCommands();
    RegisterRasterSelectionCommands();
    RegisterRasterTransformCommands();
}
