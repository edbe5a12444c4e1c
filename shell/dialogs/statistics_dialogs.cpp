// The Raster Statistics and Vector Statistics dialogs with their templates.
#include "shell/dialogs/statistics_dialogs.h"

#include "core/raster/state.h"
#include "core/settings/settings_hooks.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_passes.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/command_ids.h"
#include "resources/dialog_template.h"
#include "services/services.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Two dialogs share this code. The raster one copies what it needs from WorkingRaster into Session
// when it opens; each change of DPI, units or resampling then goes through RasterStatsDlgProc and
// redraws the dependent fields from Session and ApplicationDefaults. OK writes the new DPI into
// WorkingRaster and leaves the resample decision and target size in RasterStatistics, while the
// pixels themselves are not touched here. The vector dialog is filled once from VectorStatistics
// and only has to be closed. Both templates are registered during static initialisation.
RasterStatisticsResult RasterStatistics;

namespace {

namespace ui = platform::ui;
using ui::ControlKind;
using ui::DialogUnits;
using ui::WS_GROUP;
using ui::WS_TABSTOP;

constexpr uint32_t Group = WS_GROUP | WS_TABSTOP;
// For edits that only display a computed size: they look like the DPI field beside them but take
// neither typing nor focus.
constexpr uint32_t ReadOnly = uint32_t(ui::ES_READONLY_STYLE) | uint32_t(ui::WS_DISABLED);

enum : int {
    RasterWidthField = 2383,
    RasterHeightField = 2384,
    RasterSizeField = 2385,
    RasterBitCountField = 2386,
    RasterColoursField = 2387,
    RasterXPelsField = 2388,
    RasterYPelsField = 2389,
    CurrentDpiField = 2390,
    CurrentWidthField = 2391,
    CurrentHeightField = 2392,
    PaperSizeField = 2393,
    NewDpiEdit = 2741,
    NewWidthField = 2353,
    NewHeightField = 2354,
    ResampleCheck = 2744,
    InchesRadio = 1041,
    MillimetresRadio = 1045,
    // The ids of the four unit labels must stay consecutive, because loops count up from this one.
    // 2749 already belongs to PaperSizeButton, so a fifth label would collide with it.
    UnitLabelFirst = 2745, // 2745 .. 2748
    CompressionField = 2740,
    // A hidden button used only as a command id: sending its click makes the dialog procedure work
    // out the paper size text again.
    PaperSizeButton = 2749,
    RasterStatsHelpTopic = 61,
    VectorStatsCloseButton = 2895,
};

const ui::DialogTemplate RasterStatsTemplate{
    "RASTERSTATS",
    "Raster Statistics",
    DialogUnits(0, 0, 330, 196),
    {
        {-1, ControlKind::GroupBox, "Image", DialogUnits(7, 7, 128, 112)},
        {-1, ControlKind::Static, "Width (pixels)", DialogUnits(13, 20, 66, 8)},
        {RasterWidthField, ControlKind::Static, "", DialogUnits(82, 20, 48, 8)},
        {-1, ControlKind::Static, "Height (pixels)", DialogUnits(13, 33, 66, 8)},
        {RasterHeightField, ControlKind::Static, "", DialogUnits(82, 33, 48, 8)},
        {-1, ControlKind::Static, "Size (bytes)", DialogUnits(13, 46, 66, 8)},
        {RasterSizeField, ControlKind::Static, "", DialogUnits(82, 46, 48, 8)},
        {-1, ControlKind::Static, "Bit Count", DialogUnits(13, 59, 66, 8)},
        {RasterBitCountField, ControlKind::Static, "", DialogUnits(82, 59, 48, 8)},
        {-1, ControlKind::Static, "Number of Colors", DialogUnits(13, 72, 66, 8)},
        {RasterColoursField, ControlKind::Static, "", DialogUnits(82, 72, 48, 8)},
        {-1, ControlKind::Static, "X Pixels Per Meter", DialogUnits(13, 85, 66, 8)},
        {RasterXPelsField, ControlKind::Static, "", DialogUnits(82, 85, 48, 8)},
        {-1, ControlKind::Static, "Y Pixels Per Meter", DialogUnits(13, 98, 66, 8)},
        {RasterYPelsField, ControlKind::Static, "", DialogUnits(82, 98, 48, 8)},
        {CompressionField, ControlKind::Static, "", DialogUnits(232, 7, 92, 20)},
        {-1, ControlKind::GroupBox, "Current", DialogUnits(142, 30, 182, 64)},
        {-1, ControlKind::Static, "DPI ", DialogUnits(148, 43, 30, 8)},
        {CurrentDpiField, ControlKind::Static, "", DialogUnits(180, 43, 40, 8)},
        {-1, ControlKind::Static, "Width", DialogUnits(148, 56, 30, 8)},
        {CurrentWidthField, ControlKind::Static, "", DialogUnits(180, 56, 40, 8)},
        {UnitLabelFirst, ControlKind::Static, "", DialogUnits(222, 56, 36, 8)},
        {-1, ControlKind::Static, "Height", DialogUnits(148, 69, 30, 8)},
        {CurrentHeightField, ControlKind::Static, "", DialogUnits(180, 69, 40, 8)},
        {UnitLabelFirst + 1, ControlKind::Static, "", DialogUnits(222, 69, 36, 8)},
        {-1, ControlKind::Static, "Paper Size", DialogUnits(148, 82, 40, 8)},
        {PaperSizeField, ControlKind::Static, "", DialogUnits(190, 82, 132, 8)},
        {-1, ControlKind::GroupBox, "Modify", DialogUnits(142, 98, 182, 70)},
        {-1, ControlKind::Static, "DPI", DialogUnits(148, 113, 30, 8)},
        {NewDpiEdit, ControlKind::Edit, "", DialogUnits(180, 111, 40, 12), Group},
        {-1, ControlKind::Static, "Width", DialogUnits(148, 129, 30, 8)},
        {NewWidthField, ControlKind::Edit, "", DialogUnits(180, 127, 40, 12), ReadOnly},
        {UnitLabelFirst + 2, ControlKind::Static, "", DialogUnits(222, 129, 36, 8)},
        {-1, ControlKind::Static, "Height", DialogUnits(148, 145, 30, 8)},
        {NewHeightField, ControlKind::Edit, "", DialogUnits(180, 143, 40, 12), ReadOnly},
        {UnitLabelFirst + 3, ControlKind::Static, "", DialogUnits(222, 145, 36, 8)},
        {ResampleCheck, ControlKind::CheckBox, "Resample", DialogUnits(262, 113, 56, 10), Group},
        {-1, ControlKind::GroupBox, "Units", DialogUnits(7, 124, 128, 44)},
        {InchesRadio, ControlKind::RadioButton, "Inches", DialogUnits(13, 137, 60, 10), Group},
        {MillimetresRadio, ControlKind::RadioButton, "mm", DialogUnits(13, 151, 60, 10)},
        {PaperSizeButton, ControlKind::PushButton, "Dummy", DialogUnits(290, 7, 30, 12), ui::ControlHidden},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(7, 176, 50, 14), Group},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(62, 176, 50, 14), Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(117, 176, 50, 14), Group},
    }};

// Ties a control id to a member of the statistics record, so that the template builder and the
// code filling the dialog run over the same table and cannot drift apart.
struct VectorField {
    int id;
    const char* label;
    double VectorStatisticsRecord::*count;
};
// The count fields in the dialog's order, two columns.
const std::array<VectorField, 22> VectorFields{{
    {117, "Line", &VectorStatisticsRecord::Line},
    {115, "Circle", &VectorStatisticsRecord::Circle},
    {131, "Circle Solid", &VectorStatisticsRecord::CircleSolid},
    {418, "Arc", &VectorStatisticsRecord::Arc},
    {121, "Bezier", &VectorStatisticsRecord::Bezier},
    {119, "Polyline", &VectorStatisticsRecord::Polyline},
    {125, "Polygon", &VectorStatisticsRecord::Polygon},
    {129, "Polygon Solid", &VectorStatisticsRecord::PolygonSolid},
    {130, "PolyPolygon", &VectorStatisticsRecord::PolyPolygonSolid},
    {132, "PolyBezier", &VectorStatisticsRecord::PolyBezier},
    {133, "PolyBezier Solid", &VectorStatisticsRecord::PolyBezierSolid},
    {120, "Point", &VectorStatisticsRecord::Point},
    {118, "Arrow Line", &VectorStatisticsRecord::ArrowLine},
    {126, "Dash Line", &VectorStatisticsRecord::DashLine},
    {127, "DashDot Line", &VectorStatisticsRecord::DashDotLine},
    {134, "Dot Line", &VectorStatisticsRecord::DotLine},
    {128, "Hatch Line", &VectorStatisticsRecord::HatchLine},
    {123, "String", &VectorStatisticsRecord::TextStrings},
    {122, "Char", &VectorStatisticsRecord::RasterObjects},
    {124, "Text Area", &VectorStatisticsRecord::TextAreaBoxes},
    {421, "Total", &VectorStatisticsRecord::Total},
    {422, "Blocks", &VectorStatisticsRecord::Groups},
}};

std::vector<ui::ControlTemplate> VectorStatsControls() {
    std::vector<ui::ControlTemplate> controls{
        {-1, ControlKind::Static, "Time", DialogUnits(10, 10, 50, 8)},
        {114, ControlKind::Static, "", DialogUnits(64, 10, 50, 8)},
        {-1, ControlKind::Static, "SnapShots", DialogUnits(130, 10, 60, 8)},
        {116, ControlKind::Static, "", DialogUnits(194, 10, 40, 8)},
    };
    for (size_t i = 0; i < VectorFields.size(); ++i) {
        // Eleven rows fill a column before the next one starts. Index 13, "Dash Line", gives
        // column 1 and row 2, so x is 130 and y is 52. A 23rd field would land at x 250, outside
        // the 240 units of the dialog's width.
        const int column = int(i) / 11;
        const int row = int(i) % 11;
        const int x = 10 + column * 120;
        const int y = 28 + row * 12;
        controls.push_back({-1, ControlKind::Static, VectorFields[i].label, DialogUnits(x, y, 62, 8)});
        controls.push_back({VectorFields[i].id, ControlKind::Static, "", DialogUnits(x + 64, y, 40, 8)});
    }
    controls.push_back({VectorStatsCloseButton, ControlKind::DefPushButton, "Close",
                        DialogUnits(95, 166, 50, 14), WS_TABSTOP});
    return controls;
}

const ui::DialogTemplate VectorStatsTemplate{"VECTORSTATS", "Vector Statistics", DialogUnits(0, 0, 240, 188),
                                             VectorStatsControls()};

// Must stand below the templates: objects in one source file are constructed in the order they are
// defined, so these would otherwise be handed templates that are not yet built.
const resources::DialogRegistration registerRasterStats{RasterStatsTemplate};
const resources::DialogRegistration registerVectorStats{VectorStatsTemplate};

struct PaperSize {
    const char* name;
    float shortSide, longSide; // inches
};
// MatchPaperSize relies on this order: entry 0 is the answer for no match, 1 to 7 are the ISO
// sizes and 8 to 13 the ANSI sizes. An entry added or moved means changing its index ranges as
// well.
const std::array<PaperSize, 14> PaperSizes{{
    {"Un-Known Size", 0, 0},
    {"ISO A6 105 x 148 mm", 4.13f, 5.84f},
    {"ISO A5 148 x 210 mm", 5.84f, 8.27f},
    {"ISO A4 210 x 297 mm", 8.27f, 11.69f},
    {"ISO A3 297 x 420 mm", 11.69f, 16.55f},
    {"ISO A2 420 x 594 mm", 16.55f, 23.39f},
    {"ISO A1 594 x 840 mm", 23.39f, 33.11f},
    {"ISO A0 840 x 1180 mm", 33.11f, 46.81f},
    {"ANSI A 8.5 x 11", 8.5f, 11.0f},
    {"ANSI B 11 x 17", 11.0f, 17.0f},
    {"ANSI C 17 x 22", 17.0f, 22.0f},
    {"ANSI D 22 x 34", 22.0f, 34.0f},
    {"ANSI E 34 x 44", 34.0f, 44.0f},
    {"ANSI E+ 36 x 46", 36.0f, 46.0f},
}};

std::string Fixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The dialog's own state for one opening.
struct RasterStatsSession {
    // The height is kept without the sign it may have in the bitmap header.
    int pixelWidth = 0, pixelHeight = 0;
    int currentDpi = 0;
    // Follows the edit field but stays within 0 to 2400; 0 means that no usable DPI is entered.
    int newDpi = 0;
    // Held in inches whatever unit is shown, and left at 0 when the raster has no DPI.
    double currentWidth = 0, currentHeight = 0; // inches
};
// Shared by all the handlers, which receive only a window handle, so just one raster statistics
// dialog can be open at a time.
RasterStatsSession Session;

// Sizes are converted only when shown, so changing units back and forth adds up no rounding. A
// setting other than 1 counts as millimetres.
double UnitFactor() {
    return ApplicationDefaults.RasterStatsInches == 1 ? 1.0 : 25.4;
}

bool ResampleChecked(ui::WindowHandle dialog) {
    return ui::IsDlgButtonChecked(dialog, ResampleCheck) == ui::BST_CHECKED;
}

// Resampling keeps the physical size and changes the pixels; without it the pixels stay and the
// size changes. For 3000 pixels at 300 DPI and a new DPI of 600, the width shown is 10.00 inches
// with resampling and 5.00 without. When the DPI needed is below 1 the fields keep their old text,
// so NewDpiChanged clears them itself.
void ShowModifySize(ui::WindowHandle dialog) {
    const double f = UnitFactor();
    if (ResampleChecked(dialog) && Session.currentDpi >= 1) {
        ui::SetDlgItemText(dialog, NewWidthField, Fixed2(Session.currentWidth * f));
        ui::SetDlgItemText(dialog, NewHeightField, Fixed2(Session.currentHeight * f));
    } else if (!ResampleChecked(dialog) && Session.newDpi >= 1) {
        ui::SetDlgItemText(dialog, NewWidthField, Fixed2(double(Session.pixelWidth) / Session.newDpi * f));
        ui::SetDlgItemText(dialog, NewHeightField, Fixed2(double(Session.pixelHeight) / Session.newDpi * f));
    }
}

// The message is sent, not posted: RasterStatsDlgProc has handled it by the time this returns,
// along the same path as a real click.
void SendDialogCommand(ui::WindowHandle dialog, int id) {
    (void)ui::SendMessage(dialog, ui::WM_COMMAND, ui::MakeWParam(unsigned(id), ui::BN_CLICKED), 0);
}

void ChooseUnits(ui::WindowHandle dialog, int inches) {
    // Stored first, because UnitFactor and the paper size command below both read it. The choice
    // takes effect at once and Cancel does not take it back.
    ApplicationDefaults.RasterStatsInches = inches;
    for (int id = UnitLabelFirst; id < UnitLabelFirst + 4; ++id)
        ui::SetDlgItemText(dialog, id, inches == 1 ? "[Inches]" : "[mm]");
    // The unit also selects the paper family, ANSI for inches and ISO for millimetres, so the
    // match has to be made again.
    SendDialogCommand(dialog, PaperSizeButton);
    const double f = UnitFactor();
    ui::SetDlgItemText(dialog, CurrentWidthField, Fixed2(Session.currentWidth * f));
    ui::SetDlgItemText(dialog, CurrentHeightField, Fixed2(Session.currentHeight * f));
    ShowModifySize(dialog);
}

void NewDpiChanged(ui::WindowHandle dialog) {
    bool translated = false;
    // Read as a signed number so that a negative entry is recognised and becomes 0, as does empty
    // or unreadable text. The limits apply to the value used, not to the text in the field: after
    // typing 5000 the field still shows it while 2400 is in force.
    int value = int(ui::GetDlgItemInt(dialog, NewDpiEdit, &translated, true));
    if (!translated || value < 0) value = 0;
    if (value > 2400) value = 2400;
    Session.newDpi = value;
    if (value < 1) {
        // Without a new DPI there is nothing to resample to. Setting the check mark from code
        // raises no click, so the command is sent as well; otherwise RasterStatsResample would
        // keep its old value.
        if (Session.currentDpi < 1 || ResampleChecked(dialog)) {
            ui::CheckDlgButton(dialog, ResampleCheck, ui::BST_UNCHECKED);
            SendDialogCommand(dialog, ResampleCheck);
        }
        ui::EnableDlgItem(dialog, ResampleCheck, false);
        ui::SetDlgItemText(dialog, NewWidthField, "");
        ui::SetDlgItemText(dialog, NewHeightField, "");
        return;
    }
    // Resampling needs the old DPI as its base, so a raster without one never gets the box
    // enabled, whatever is typed.
    if (Session.currentDpi > 0) ui::EnableDlgItem(dialog, ResampleCheck, true);
    ShowModifySize(dialog);
}

void ResampleClicked(ui::WindowHandle dialog) {
    // Remembered on the click itself, so the setting survives Cancel.
    ApplicationDefaults.RasterStatsResample = ResampleChecked(dialog) ? 1 : 0;
    ShowModifySize(dialog);
}

// Session is completed before controls are filled, because the unit command sent further down
// reads it to show the sizes and the paper match.
void InitRasterStats(ui::WindowHandle dialog) {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    Session = {};
    Session.pixelWidth = h.biWidth;
    // A bitmap header may carry a negative height to mark rows stored from the top down; only the
    // count matters here.
    Session.pixelHeight = std::abs(h.biHeight);
    Session.currentDpi = WorkingRaster.RasterDpi[0];
    Session.newDpi = Session.currentDpi;
    // Guards the divisions. With no DPI both sizes stay 0, which MatchPaperSize answers with its
    // unknown entry.
    if (Session.currentDpi >= 1) {
        Session.currentWidth = double(Session.pixelWidth) / Session.currentDpi;
        Session.currentHeight = double(Session.pixelHeight) / Session.currentDpi;
    }
    ui::SetDlgItemInt(dialog, RasterWidthField, unsigned(Session.pixelWidth), true);
    ui::SetDlgItemInt(dialog, RasterHeightField, unsigned(Session.pixelHeight), true);
    ui::SetDlgItemInt(dialog, RasterSizeField, unsigned(h.biSizeImage), false);
    ui::SetDlgItemInt(dialog, RasterBitCountField, h.biBitCount, false);
    ui::SetDlgItemInt(dialog, RasterColoursField, h.biClrUsed, false);
    ui::SetDlgItemInt(dialog, RasterXPelsField, unsigned(h.biXPelsPerMeter), true);
    ui::SetDlgItemInt(dialog, RasterYPelsField, unsigned(h.biYPelsPerMeter), true);
    ui::CheckDlgButton(dialog, ResampleCheck,
                       ApplicationDefaults.RasterStatsResample == 1 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    ui::SetDlgItemInt(dialog, CurrentDpiField, unsigned(Session.currentDpi), true);
    ui::SetDlgItemInt(dialog, NewDpiEdit, unsigned(Session.newDpi), true);
    ui::EnableDlgItem(dialog, ResampleCheck, Session.currentDpi >= 1);
    const int inches = ApplicationDefaults.RasterStatsInches == 1 ? 1 : 0;
    for (int id = UnitLabelFirst; id < UnitLabelFirst + 4; ++id)
        ui::SetDlgItemText(dialog, id, inches == 1 ? "[Inches]" : "[mm]");
    ui::CheckRadioButton(dialog, InchesRadio, MillimetresRadio, inches == 1 ? InchesRadio : MillimetresRadio);
    // Checking a radio button from code raises no click, so the command is sent to fill the paper
    // size and the current sizes. It has to follow the check, since the handler ignores a button
    // that is not checked.
    SendDialogCommand(dialog, inches == 1 ? InchesRadio : MillimetresRadio);
    // Upper case on a copy, so that "tif" and "Tiff" are both found by the search below. For other
    // raster types the compression field stays empty.
    std::string tag = RasterDocumentNames.RasterTypeTag;
    for (char& c : tag)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    ui::SetDlgItemText(dialog, CompressionField,
                       tag.find("TIF") != std::string::npos
                           ? "Tiff Compression:\n" + TiffCompressionName(WorkingRaster.RasterCompression)
                           : std::string());
    // Clears the targets of an earlier opening. The flag is only provisional: OK and Cancel each
    // set it again before the dialog closes.
    RasterStatistics = {};
    RasterStatistics.DialogCancelled = 0;
}

// Keeps the DPI entries and both header densities in step. The cast cuts off the fraction, so 200
// DPI gives 7873, and 0 DPI gives 0.
void SetRasterDpi(int dpi) {
    for (int& d : WorkingRaster.RasterDpi)
        d = dpi;
    // The factor is the single-precision 39.37 of the header's tradition: 300 DPI gives 11810.
    const auto pels = static_cast<int32_t>(double(dpi) * double(39.37f));
    WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter = pels;
    WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter = pels;
}

void AcceptRasterStats(ui::WindowHandle dialog) {
    // Saved before SetRasterDpi overwrites them: they are needed to undo the change if the warning
    // is declined, and oldDpi also to work out the target size.
    const int oldDpi = WorkingRaster.RasterDpi[0];
    const int oldXPels = WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter;
    const int oldYPels = WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter;
    const int newDpi = Session.newDpi;
    SetRasterDpi(newDpi);
    if (ResampleChecked(dialog)) {
        if (newDpi > oldDpi) {
            const std::string text = FormatMessage(
                "%s\n%s\n%s\n\n     %s\n", "Resampling to a higher value DPI will increase file size",
                "without enhancing the detail in the image.", "It may adversely affect vectorization results.",
                "Are you sure you want to continue?");
            if (ui::MessageBox(Shell.MainWindowHandle, text, "Resample Warning", ui::MB_YESNO | ui::MB_ICONWARNING) !=
                ui::IDYES) {
                for (int& d : WorkingRaster.RasterDpi)
                    d = oldDpi;
                WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter = oldXPels;
                WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter = oldYPels;
                // Leaves without EndDialog, so after a No the dialog stays open with the raster's
                // resolution restored and another DPI can be entered.
                return;
            }
        }
        RasterStatistics.DialogCancelled = 0;
        // Without both resolutions and a real size there is no ratio to scale by, so no resampling
        // is asked for. The new DPI stays set all the same.
        if (newDpi < 1 || oldDpi < 1 || !(Session.currentWidth > 0) || !(Session.currentHeight > 0)) {
            RasterStatistics.DialogCancelled = 1;
        } else {
            // The same physical size at the new DPI, with the fraction cut off: 1001 pixels at 300
            // DPI taken to 150 give 500.5, stored as 500.
            RasterStatistics.TargetWidth = int(newDpi * (double(Session.pixelWidth) / oldDpi));
            RasterStatistics.TargetHeight = int(newDpi * (double(Session.pixelHeight) / oldDpi));
            // A change of at most 4 pixels in both directions is not worth a resample. An image of
            // 1000 x 800 going from 300 to 301 DPI would become 1003 x 802, so only its DPI
            // changes. The targets keep their values, so the flag has to be read first.
            if (std::abs(RasterStatistics.TargetWidth - Session.pixelWidth) <= 4 &&
                std::abs(RasterStatistics.TargetHeight - Session.pixelHeight) <= 4)
                RasterStatistics.DialogCancelled = 1;
        }
    } else {
        RasterStatistics.DialogCancelled = 1;
    }
    // With a DPI of 0, pixels can no longer be turned into inches or millimetres, so the main
    // window is sent the pixel ruler command.
    if (WorkingRaster.RasterDpi[0] == 0 && Shell.MainWindowHandle)
        (void)ui::SendMessage(Shell.MainWindowHandle, ui::WM_COMMAND, ui::MakeWParam(RulerPixelsCommand, 0), 0);
    ui::EndDialog(dialog, ui::IDOK);
}

} // namespace

// The sides are sorted first, so orientation affects only the suffix. A paper qualifies if the
// image fits it with 0.2 inch to spare on each side, and the nearest area wins: 8.3 x 11.7 among
// the ISO sizes fits A4 and all larger ones, and A4 is closest.
std::string MatchPaperSize(double width, double height, int inches) {
    // Written as a negated test so that a NaN is caught too. This answer carries no orientation,
    // unlike the unknown size returned when no paper is large enough.
    if (!(width > 0) || !(height > 0)) return PaperSizes[0].name;
    const bool landscape = width > height;
    const double longSide = std::max(width, height);
    const double shortSide = std::min(width, height);
    const size_t first = inches == 1 ? 8 : 1;
    const size_t last = inches == 1 ? 13 : 7;
    // Index 0 doubles as "nothing found yet", which works because neither range includes it. The
    // first paper that fits is therefore taken without looking at bestDifference.
    size_t best = 0;
    double bestDifference = 0;
    for (size_t i = first; i <= last; ++i) {
        const PaperSize& p = PaperSizes[i];
        if (!(shortSide <= double(p.shortSide) + 0.2 && longSide <= double(p.longSide) + 0.2)) continue;
        const double difference = std::fabs(double(p.shortSide) * double(p.longSide) - shortSide * longSide);
        if (best == 0 || difference < bestDifference) {
            best = i;
            bestDifference = difference;
        }
    }
    return std::string(PaperSizes[best].name) + " " + (landscape ? "[Land]" : "[Port]");
}

// The cases are the numbers stored in a TIFF file's compression tag. A number without a case, such
// as 6, gives the default name.
std::string TiffCompressionName(int code) {
    switch (code) {
    case 1: return "NONE";
    case 2: return "CCITTRLE";
    case 3: return "CCITTFAX3";
    case 4: return "CCITTFAX4";
    case 5: return "LZW";
    case 7: return "JPEG";
    case 8: return "ADOBE FLATE";
    case 32771: return "CCITTRLEW";
    case 32773: return "PACKBITS";
    default: return "UNKNOWN";
    }
}

// Negative times count as 0. Hours are not folded into days: 3725 gives "01:02:05" and 360000
// gives "100:00:00".
std::string ElapsedTimeText(int seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

intptr_t RasterStatsDlgProc(ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        InitRasterStats(dialog);
        return 1;
    case ui::WM_COMMAND: {
        const int id = int(ui::LoWord(wParam));
        const unsigned notification = ui::HiWord(wParam);
        switch (id) {
        case InchesRadio:
        case MillimetresRadio:
            // Only the button that is now checked acts, so a notice from the one being left cannot
            // switch the units back.
            if (ui::IsDlgButtonChecked(dialog, id) == ui::BST_CHECKED) ChooseUnits(dialog, id == InchesRadio ? 1 : 0);
            return 1;
        case NewDpiEdit:
            // Other notices from the edit, such as gaining or losing focus, are consumed without
            // recalculating.
            if (notification == ui::EN_CHANGE) NewDpiChanged(dialog);
            return 1;
        case ResampleCheck:
            ResampleClicked(dialog);
            return 1;
        case PaperSizeButton:
            ui::SetDlgItemText(dialog, PaperSizeField,
                               MatchPaperSize(Session.currentWidth, Session.currentHeight,
                                              ApplicationDefaults.RasterStatsInches == 1 ? 1 : 0));
            return 1;
        case ui::IDOK:
            AcceptRasterStats(dialog);
            return 1;
        case ui::IDCANCEL:
            // The dialog ends with IDOK here as well, so a caller can tell Cancel only by this
            // flag, not by the dialog's result. The raster's DPI has not been touched at this
            // point.
            RasterStatistics.DialogCancelled = 1;
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        case 3:
            // The help hook is optional; without one the button does nothing.
            if (SettingsHooks().ShowHelp) SettingsHooks().ShowHelp(dialog, RasterStatsHelpTopic);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// The time and the snapshot count are captured by value and, like the counts, written once when
// the dialog opens; nothing refreshes them while it is shown.
void ShowVectorStatisticsDialog(ui::WindowHandle owner, int lastRunSeconds, int snapshotCount) {
    (void)ui::DialogBox("VECTORSTATS", owner,
                        [lastRunSeconds, snapshotCount](ui::WindowHandle dialog, unsigned message, ui::WPARAM wParam,
                                                        ui::LPARAM) -> intptr_t {
                            if (message == ui::WM_INITDIALOG) {
                                ui::SetDlgItemText(dialog, 114, ElapsedTimeText(lastRunSeconds));
                                ui::SetDlgItemInt(dialog, 116, unsigned(snapshotCount), true);
                                for (const VectorField& field : VectorFields) {
                                    double value = VectorStatistics.*field.count;
                                    // The format below rounds, so the block count is cut to a
                                    // whole number first: 3.75 shows as 3, not 4.
                                    if (field.id == 422) value = std::trunc(value);
                                    char text[64];
                                    std::snprintf(text, sizeof text, "%6.0f", value);
                                    ui::SetDlgItemText(dialog, field.id, text);
                                }
                                return 1;
                            }
                            if (message == ui::WM_COMMAND) {
                                const int id = int(ui::LoWord(wParam));
                                // Besides the Close button, Enter and Esc arrive as IDOK and
                                // IDCANCEL, and all of them close the dialog in the same way.
                                if (id == VectorStatsCloseButton || id == ui::IDCANCEL || id == ui::IDOK) {
                                    ui::EndDialog(dialog, ui::IDOK);
                                    return 1;
                                }
                            }
                            return 0;
                        });
}
