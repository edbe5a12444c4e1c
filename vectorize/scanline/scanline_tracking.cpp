// TrackScanLines and the ScanLine Settings dialog.
#include "vectorize/scanline/scanline_tracking.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/settings_hooks.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "vectorize/scanline/state.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// The ids 1, 2 and 3 must match the IDOK, IDCANCEL and help cases of ScanLineSettingsDialogProc.
const platform::ui::DialogTemplate ScanLineSettingsTemplate{
    "SCANLINE_SETTINGS",
    "ScanLine Settings",
    DialogUnits(0, 0, 200, 80),
    {
        {ScanLineCountLabel, ControlKind::Static, "Vector Lines per ScanLine", DialogUnits(10, 10, 110, 10)},
        {ScanLineCountEdit, ControlKind::Edit, "", DialogUnits(125, 8, 30, 12), WS_TABSTOP},
        {ScanLineSolidsCheck, ControlKind::CheckBox, "ScanLines as Solids ", DialogUnits(10, 28, 120, 10),
         WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(10, 56, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(75, 56, 50, 14), WS_TABSTOP},
        {3, ControlKind::PushButton, "Help", DialogUnits(140, 56, 50, 14), WS_TABSTOP},
    }};
// Stands after the template because objects in one file are initialised in order, so the template
// is complete when it is registered.
const resources::DialogRegistration registerScanLineSettings{ScanLineSettingsTemplate};

// The count of lines per row the dialog is editing; kept between 1 and 10.
int DialogLineCount = 1;

// Switches the edit and its label together; the count has no effect while runs become solids,
// since that branch of TrackScanLines leaves before the spacing is used.
void EnableCount(platform::ui::WindowHandle dialog, bool enable) {
    (void)platform::ui::EnableDlgItem(dialog, ScanLineCountEdit, enable);
    (void)platform::ui::EnableDlgItem(dialog, ScanLineCountLabel, enable);
}

} // namespace

// Walks the clipped view row by row and run by run, appending records at the end of the work file.
// The first append that returns non-zero sets stopped, which ends all the loops but still lets the
// pen be restored and the progress display finish.
void TrackScanLines(platform::gdi::DcHandle /*hdc*/) {
    const platform::gdi::Rect v = ClippedViewRect();
    // About a tenth of the rows: top 0 and bottom 99 give 109 / 10 = 10. The lower limit of 1
    // keeps y % step from dividing by zero when the view is empty.
    const int step = std::max(1, int((int64_t(v.bottom) - v.top + 10) / 10));
    PathTracking.RowsPerProgressStep = unsigned(step);
    ShowStatusMessage("Tracking Scanlines in BitMap ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    auto& drawing = VectorDrawingState;
    const double savedWidth = drawing.VectorPenWidth;
    const int32_t savedCap = drawing.VectorPenEndCap;
    drawing.VectorPenEndCap = 0x100; // square ends, so neighbouring rows meet without gaps
    drawing.VectorPenWidth = 1.01;
    SeekVectorWorkFileEnd();
    const uint8_t* bits = WorkingRaster.RasterBits;
    const float spacing = ScanLineOptions.ScanLineSpacing;
    // With no raster the row loop is skipped, but the restoring steps below still run.
    bool stopped = bits == nullptr;
    for (int y = v.top; y <= v.bottom && !stopped; ++y) {
        if (y % step == 0 || y == v.bottom) ShowProgressStep(1);
        int x = v.left;
        while (x <= v.right && !stopped) {
            const int rs = FindNextForegroundPixel(x, y, v.right, bits);
            if (rs < 0) break;
            // The run reaches the region's last column when its ink does, so that a run is one
            // record however it meets the edge.
            int re = rs;
            // The bound is tested first, so no pixel right of the view is read.
            while (re + 1 <= v.right && TestRasterPixel(re + 1, y, bits) == 1)
                ++re;
            // Moved on before the branches below, because both of their continue statements rely
            // on it to reach the next run.
            x = re + 1;
            // The far sides are one past the last pixel: columns 3 to 7 of row 5 give x 3 to 8 and
            // y 5 to 6.
            const double x1 = rs, x2 = double(re) + 1.0, top = y, bottom = double(y) + 1.0;
            if (ScanLineOptions.ScanLinesAsSolids == 1) {
                drawing.VectorPenWidth = 0.0;
                // Four edges go round the rectangle, the first marked 1 and the others 2; || skips
                // the remaining edges once one append fails.
                stopped = AppendVectorRecord(kVectorPolygonSolid, x1, top, x2, top, 1) != 0 ||
                          AppendVectorRecord(kVectorPolygonSolid, x2, top, x2, bottom, 2) != 0 ||
                          AppendVectorRecord(kVectorPolygonSolid, x2, bottom, x1, bottom, 2) != 0 ||
                          AppendVectorRecord(kVectorPolygonSolid, x1, bottom, x1, top, 2) != 0;
                continue;
            }
            const float centre = float(y) + 0.5f;
            stopped = AppendVectorRecord(kVectorLine, x1, centre, x2, centre, 1) != 0;
            // A spacing of 1 leaves just the centre line.
            if (!(spacing > 0.0f && spacing < 1.0f)) continue;
            // This bound is strict while the one below includes 0.5, so the line on the border
            // between two rows is drawn once. Spacing 0.25 in row 0 gives 0.25 here, the centre
            // 0.5, then 0.75 and 1.0: four lines.
            for (float t = -spacing; t > -0.5f && !stopped; t -= spacing) {
                const float ly = t + centre;
                stopped = AppendVectorRecord(kVectorLine, x1, ly, x2, ly, 1) != 0;
            }
            for (float t = spacing; t <= 0.5f && !stopped; t += spacing) {
                const float ly = t + centre;
                stopped = AppendVectorRecord(kVectorLine, x1, ly, x2, ly, 1) != 0;
            }
        }
    }
    drawing.VectorPenWidth = savedWidth;
    drawing.VectorPenEndCap = savedCap;
    ShowProgressStep(2);
    ShowProgressStep(0);
}

// Typed counts gather in DialogLineCount and become a spacing on OK, whereas the solids choice is
// stored at each click.
intptr_t ScanLineSettingsDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                                    platform::ui::LPARAM /*lParam*/) {
    namespace ui = platform::ui;
    auto& o = ScanLineOptions;
    switch (message) {
    case ui::WM_INITDIALOG: {
        const bool solids = o.ScanLinesAsSolids == 1;
        (void)ui::CheckDlgButton(dialog, ScanLineSolidsCheck, solids ? 1 : 0);
        // Rounding recovers the whole count from an inexact reciprocal such as 1/3; a spacing of
        // zero or less counts as one line, avoiding the division.
        const double n = o.ScanLineSpacing > 0.0f ? std::round(1.0 / double(o.ScanLineSpacing)) : 1.0;
        DialogLineCount = int(std::clamp(n, 1.0, 10.0));
        (void)ui::SetDlgItemText(dialog, ScanLineCountEdit, std::to_string(int(n)));
        if (solids) EnableCount(dialog, false);
        return 1;
    }
    case ui::WM_COMMAND:
        switch (ui::LoWord(wParam)) {
        case ScanLineCountEdit:
            if (ui::HiWord(wParam) == ui::EN_CHANGE) {
                // Seven characters keep atoi within int range. Empty or non-numeric text yields 0
                // and becomes 1; 25 becomes 10.
                const std::string text = ui::GetDlgItemText(dialog, ScanLineCountEdit).substr(0, 7);
                DialogLineCount = std::clamp(std::atoi(text.c_str()), 1, 10);
            }
            return 1;
        case ScanLineSolidsCheck: {
            const bool checked = ui::IsDlgButtonChecked(dialog, ScanLineSolidsCheck) == 1;
            o.ScanLinesAsSolids = checked ? 1 : 0;
            EnableCount(dialog, !checked);
            return 1;
        }
        case ui::IDOK:
            // The count is at least 1, so the division is sound; 4 lines give 0.25.
            o.ScanLineSpacing = 1.0f / float(DialogLineCount);
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case ui::IDCANCEL:
            o.ScanLineSpacing = 1.0f;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case 3:
            if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, ScanLineHelpTopic);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Nothing needs passing back, as the procedure writes ScanLineOptions itself and the next
// TrackScanLines call reads it.
intptr_t OpenScanLineSettings(platform::ui::WindowHandle owner) {
    return platform::ui::DialogBox("ScanLine_Settings", owner, ScanLineSettingsDialogProc);
}
