// Raster Effects > Rotate > Auto Deskew, Border and Crop.
#include "shell/commands/raster_effects_commands.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/gdi/blit.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

namespace {

constexpr int AutoDeskewButton = 19;
constexpr int BorderPixelsEdit = 1000;

int Send(WindowHandle window, int id) {
    int result = 0;
    (void)DispatchCommand(window, id, &result);
    return result;
}

bool HaveRaster() {
    return Shell.RasterOpen == 1 && WorkingRaster.RasterBits != nullptr;
}

int RasterWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}

// The type items with their flags, in the order the selected type is looked for.
struct TypeItem {
    int id;
    int VectorizationTypeFlags::*flag;
};
constexpr TypeItem TypeItems[] = {
    {ArchitecturalTypeCommand, &VectorizationTypeFlags::Architectural},
    {ElectricalTypeCommand, &VectorizationTypeFlags::Electrical},
    {MechanicalTypeCommand, &VectorizationTypeFlags::Mechanical},
    {CncProfileTypeCommand, &VectorizationTypeFlags::CncProfile},
    {SitePlanTypeCommand, &VectorizationTypeFlags::SitePlan},
    {ContourMapTypeCommand, &VectorizationTypeFlags::ContourMap},
    {SketchTypeCommand, &VectorizationTypeFlags::Sketch},
    {OutlineTypeCommand, &VectorizationTypeFlags::Outline},
    {ScanLineTypeCommand, &VectorizationTypeFlags::ScanLine},
    {UserTypeCommand, &VectorizationTypeFlags::User},
    {PicturePhotoTypeCommand, &VectorizationTypeFlags::PicturePhoto},
};

// One measuring run over the strip: the correction angle and the length it was measured on.
struct StripMeasure {
    double angle = 0.0;
    double weight = 0.0;
};

StripMeasure MeasureStrip(WindowHandle window, const platform::gdi::Rect& strip, int flag) {
    PixelAccess.ViewRect = strip;
    SkewMeasure.SkewMeasureStrip = flag;
    SkewMeasure.MeasuredSkewAngle = 0.0;
    SkewMeasure.MeasuredSkewLength = 0.0;
    (void)Send(window, RunVectorizationCommand);
    return {SkewMeasure.MeasuredSkewAngle, SkewMeasure.MeasuredSkewLength};
}

// Colour and grey images are not deskewed: any used entry but black and white refuses (entry 0 is
// black by the load's rule and is not looked at).
bool OnlyBlackAndWhite() {
    const auto& info = WorkingRaster.BitMapInfo;
    const int bits = info.bmiHeader.biBitCount;
    if (bits >= 24) return false;
    if (bits == 1) return true;
    const int colours = std::min<int>(int(info.bmiColors.size()), 256);
    std::vector<int> counts(256, 0);
    CountUsedPaletteColors(WorkingRaster.RasterDC, counts.data(), colours);
    for (int i = 1; i < colours; ++i) {
        if (counts[size_t(i)] == 0) continue;
        const auto& c = info.bmiColors[size_t(i)];
        const bool black = c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
        const bool white = c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
        if (!black && !white) return false;
    }
    return true;
}

// How tightly the ink gathers into rows and columns once the page is turned by `degrees` (as a
// shear, which is the turn to first order): the sum of the squared ink counts of every row and
// column. A page is straightest where this is largest.
double InkProfileSharpness(double degrees) {
    const auto& info = WorkingRaster.BitMapInfo;
    const int bits = info.bmiHeader.biBitCount;
    const int64_t width = info.bmiHeader.biWidth, height = RasterHeight();
    if (bits > 8 || width <= 0 || height <= 0 || WorkingRaster.RasterBits == nullptr) return 0.0;
    std::vector<char> black(size_t(1) << bits, 0);
    for (size_t i = 0; i < black.size() && i < info.bmiColors.size(); ++i) {
        const auto& c = info.bmiColors[i];
        black[i] = c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
    }
    const double t = std::tan(degrees * kProgramPi / 180.0);
    const int64_t reachRows = int64_t(std::ceil(std::fabs(t) * double(width))) + 1;
    const int64_t reachColumns = int64_t(std::ceil(std::fabs(t) * double(height))) + 1;
    std::vector<int64_t> rows(size_t(height + 2 * reachRows), 0), columns(size_t(width + 2 * reachColumns), 0);
    // A 1-bit byte with no black pixel is passed over whole.
    const int whiteByte = bits == 1 ? (black[0] ? 0x00 : black[1] ? 0xFF : -1) : -1;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = WorkingRaster.RasterBits + y * int64_t(WorkingRaster.RasterStride);
        for (int64_t x = 0; x < width; ++x) {
            if (whiteByte >= 0 && x % 8 == 0 && row[x / 8] == whiteByte) {
                x += 7;
                continue;
            }
            if (!black[ReadRowPixel(row, int32_t(x), bits)]) continue;
            ++rows[size_t(std::llround(double(y) - double(x) * t) + reachRows)];
            ++columns[size_t(std::llround(double(x) + double(y) * t) + reachColumns)];
        }
    }
    double sum = 0.0;
    for (const int64_t n : rows)
        sum += double(n) * double(n);
    for (const int64_t n : columns)
        sum += double(n) * double(n);
    return sum;
}

// The measure takes the longest line of each margin strip, which on a straight page may be a
// slanted line of the drawing itself. A skew is taken out only when turning by it (one way or the
// other, whichever the sign convention) brings the ink into sharper rows and columns than the page
// has as it stands.
bool TurnStraightensPage(double skew) {
    const double level = InkProfileSharpness(0.0);
    const double turned = std::max(InkProfileSharpness(skew), InkProfileSharpness(-skew));
    return turned > level * 1.005;
}

void UncheckDeskewButton(WindowHandle window) {
    SetToolbarButtonBits(AutoDeskewButton, AutoDeskewButton, 0, ButtonChecked | ButtonPressed);
    RedrawToolbarButtons(window, AutoDeskewButton, AutoDeskewButton);
}

// 652: the measured skew taken out of a black-and-white raster.
int AutoDeskew(WindowHandle window) {
    if (!HaveRaster()) {
        ShowMessage("No Raster File Loaded", "Raster Error");
        UncheckDeskewButton(window);
        return -1;
    }
    if (!OnlyBlackAndWhite()) {
        ShowMessage2("Auto Deskew option currently NOT available", " for Color or Grayscale image types.",
                     "Auto Deskew Problem", ui::MB_OK | ui::MB_ICONWARNING);
        UncheckDeskewButton(window);
        return -1;
    }
    if (!ConfirmRasterUndoLoss(window)) {
        UncheckDeskewButton(window);
        return 0;
    }
    WaitCursorScope wait;
    RasterTransform.RotationAngle = 0;
    RasterTransform.SkewAngle = 0;
    (void)MeasureSkewAngle(window);
    const double skew = RasterTransform.SkewAngle;
    int result = 0;
    // No measured line leaves no number; a skew below a hundredth of a degree is no skew.
    if (std::isfinite(skew) && std::fabs(skew) >= 0.01 && RoundHalfAway(skew) != -180 && TurnStraightensPage(skew)) {
        RasterTransform.RotationAngle = skew;
        result = RotateRasterImage();
        if (result < 0) {
            ShowMessage("", "Raster File Error");
        } else {
            Startup.RasterSaved = 0;
            RepaintResizedRaster(window);
        }
    }
    (void)Send(window, RasterEditModeCommand);
    (void)Send(window, ViewRasterFileCommand);
    UncheckDeskewButton(window);
    return result < 0 ? result : 0;
}

intptr_t BorderDialog(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        ui::SetDlgItemInt(dialog, BorderPixelsEdit, unsigned(std::max(RasterTransform.BorderWidth, 0)), false);
        Shell.DialogCancelled = 0;
        return 1;
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ui::IDOK: {
            bool read = false;
            const int value = int(ui::GetDlgItemInt(dialog, BorderPixelsEdit, &read, true));
            RasterTransform.BorderWidth = read && value > 0 ? value : 0;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            RasterTransform.BorderWidth = 0;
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

// 750: a white border round the raster; the buffers and the raster undo steps go (their
// rectangles no longer fit), and pastes merge afterwards.
int Border(WindowHandle window) {
    if (!HaveRaster()) return 0;
    if (ui::DialogBox("BORDER", window, BorderDialog) != ui::IDOK || Shell.DialogCancelled == 1) return 0;
    if (RasterTransform.BorderWidth <= 0) return 0;
    WaitCursorScope wait;
    // The raster is rebuilt first: when that fails nothing else is given up.
    const int result = AddRasterBorder(RasterTransform.BorderWidth);
    if (result != 0) return result;
    ClearImageBuffers(window);
    (void)DeleteUndoFiles(window, kUndoRaster);
    RasterPaste.PasteRasterOp = platform::gdi::SRCAND;
    Startup.RasterSaved = 0;
    RepaintResizedRaster(window);
    return 0;
}

// 501: the first call waits for the window of the zoom-window tool; the tool's completion sends
// 501 again, and the raster becomes the window it zoomed to.
int Crop(WindowHandle window) {
    if (!HaveRaster()) {
        RasterTransform.CropModeActive = 0;
        ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    if (RasterTransform.CropModeActive != 2) {
        RasterTransform.CropModeActive = 1;
        if (ToolModes.ZoomWindowMode != 1) (void)Send(window, ZoomWindowCommand);
        if (ToolModes.ZoomWindowMode != 1) {
            RasterTransform.CropModeActive = 0;
            return 0;
        }
        ShowStatusPrompt("Use cursor to draw a Window around the area to keep");
        return 0;
    }
    RasterTransform.CropModeActive = 0;
    const platform::gdi::Rect r = ClippedViewRect();
    if (r.right < r.left || r.bottom < r.top) return -1;
    const int result = CropRasterImage(r.left, r.top, r.right, r.bottom);
    if (result == -2) ShowMessage2("Memory management problem.", "Raster Crop not possible.", "Put Edit Buffer Warning");
    if (result != 0) return result;
    RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 0;
    Startup.RasterSaved = 0;
    RepaintResizedRaster(window);
    return 0;
}

} // namespace

int MeasureSkewAngle(WindowHandle window) {
    const int s = WorkingRaster.RasterDpi[0] > 0 ? WorkingRaster.RasterDpi[0] : 300;
    const int width = RasterWidth(), height = int(RasterHeight());
    const VectorizationTypeFlags savedType = VectorizationType;
    const VectorizationSettingsRecord savedSettings = VectorizationSettings;
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    const int vectorWasOpen = Shell.VectorOpen;

    ResetVectorizationSettings();
    const StripMeasure left = MeasureStrip(window, {0, 0, std::min(s, width - 1), height - 1}, 0);
    double n = std::trunc(left.weight);
    const double sum = left.angle * left.weight;
    const StripMeasure top = MeasureStrip(window, {0, 0, width - 1, std::min(s, height - 1)}, 1);
    n = std::trunc(n + top.weight);
    RasterTransform.SkewAngle = n > 0 ? (top.angle * top.weight + sum) / n : std::nan("");

    PixelAccess.ViewRect = savedView;
    SkewMeasure.SkewMeasureStrip = 0;
    if (vectorWasOpen != 1 && Shell.VectorOpen == 1) (void)CloseVectorDocument(window);
    // The selected type comes back with the very settings it had, edited or not.
    VectorizationType = savedType;
    VectorizationSettings = savedSettings;
    for (const TypeItem& item : TypeItems)
        SetMenuCheck(window, unsigned(item.id), VectorizationType.*item.flag == 1);
    return 0;
}

void RegisterRasterEffectsCommands() {
    RegisterCommandHandler(AutoDeskewCommand, AutoDeskew);
    RegisterCommandHandler(BorderCommand, Border);
    RegisterCommandHandler(CropCommand, Crop);
}
