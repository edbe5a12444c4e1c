// The DXF/DWG, CNC, PDF and export scale dialogs.
#include "vector_formats/export_dialogs.h"

#include "core/raster/state.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform::ui;

namespace {

// The handler lives in a function-local static, built on first use, and is returned by reference
// so that SetExportDialogHelpHandler can assign it and ShowHelp can call it. It is empty until
// set.
std::function<void(unsigned)>& HelpHandler() {
    static std::function<void(unsigned)> handler;
    return handler;
}
// Without an installed handler the Help button does nothing; calling an empty std::function would
// throw std::bad_function_call.
void ShowHelp(unsigned context) {
    if (HelpHandler()) HelpHandler()(context);
}

void Check(WindowHandle dialog, int id, bool on) {
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}
bool Checked(WindowHandle dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Checks chosen and clears the other buttons of its group.
void CheckOne(WindowHandle dialog, std::initializer_list<int> group, int chosen) {
    for (int button : group)
        Check(dialog, button, button == chosen);
}

// Cancel raises the flag before the dialog ends, and any other id leaves it at the 0 set by
// WM_INITDIALOG. Settings already written by the controls are not put back here.
intptr_t Close(WindowHandle dialog, int id) {
    if (id == IDCANCEL) Shell.DialogCancelled = 1;
    EndDialog(dialog, id);
    return 1;
}

// The number typed into an edit, kept within low .. high; text that is no number is low.
int32_t TypedInt(WindowHandle dialog, int id, bool isSigned, int low, int high) {
    bool translated = false;
    // The cast turns the unsigned result back into a negative number when isSigned is set, so that
    // "-5" falls below low instead of looking huge.
    const int value = static_cast<int>(GetDlgItemInt(dialog, id, &translated, isSigned));
    // For segments (4 .. 200) an empty edit or "3" gives 4 and "250" gives 200. The edit itself is
    // not rewritten, so while "12" is being typed the stored value is 4 after the "1" and 12 after
    // the "2".
    if (!translated || value < low) return low;
    return value >= high ? high : value;
}

// The number typed into a segments edit, kept within 4 .. 200.
int32_t Segments(WindowHandle dialog, int id, bool isSigned) {
    return TypedInt(dialog, id, isSigned, 4, 200);
}

// ----- EXPORT_DXF_DWG -----

enum : int {
    // These ids have to match the controls of the EXPORT_DXF_DWG resource. Numbers recur in the
    // CNC and scale lists with other meanings (2598 is IdZOffset there), so an id makes sense only
    // within its own dialog's procedure.
    IdColor0To7 = 2593,
    IdBezierSplines = 2594,
    IdBezierPolylines = 2595,
    IdSegments = 2596,
    IdBezierArcs = 2597,
    IdCadColorIndex = 2598,
    IdCadColorLabel = 111,
    IdLineWidths = 2599,
    IdColorLayers = 2635,
    IdTypeLayers = 2636,
    IdAttachRaster = 2639,
    IdTrueColor = 2640,
    IdVersion = 2671,
    IdFontDefault = 2788,
    IdFontUser = 2789,
    IdHelp = 3,
};

// What the buttons every export dialog has do: OK and Cancel close it, Help shows its topic.
intptr_t CommonButton(WindowHandle dialog, int id, unsigned helpContext) {
    switch (id) {
    case IDOK:
    case IDCANCEL:
        return Close(dialog, id);
    case IdHelp:
        ShowHelp(helpContext);
        return 1;
    default:
        // Zero reports the command as not handled. The DXF/DWG, CNC and PDF procedures come here
        // from their default branch, after their own ids.
        return 0;
    }
}

// The order is part of the stored setting: the dialog selects entry DefaultDxfDwgVersion - 1 and
// turns a picked index back into a save type by adding it to kVectorSaveDxfPreR14. A new entry
// must keep step with those constants.
constexpr const char* kVersions[] = {"DXF Pre R14",    "DXF R14 and later", "DWG R2000-2002",
                                     "DWG R2004-2006", "DWG R2007-2010",    "DWG R2010-2012",
                                     "DWG R2013-2014"};

// Arcs win over polylines, and splines are shown when neither flag is 1, so one button is checked
// even if the stored flags disagree. The flags themselves are not changed.
void ShowBezier(WindowHandle dialog) {
    const DxfExportSettingsState& s = DxfExportSettings;
    const int id = s.BezierToArcs == 1        ? IdBezierArcs
                   : s.BezierToPolylines == 1 ? IdBezierPolylines
                                              : IdBezierSplines;
    CheckOne(dialog, {IdBezierSplines, IdBezierArcs, IdBezierPolylines}, id);
}

// The three flags are rewritten together from one id, which keeps exactly one of them set for an
// id of this group.
void SetBezier(WindowHandle dialog, int id) {
    DxfExportSettingsState& s = DxfExportSettings;
    s.BezierToSplines = id == IdBezierSplines;
    s.BezierToArcs = id == IdBezierArcs;
    s.BezierToPolylines = id == IdBezierPolylines;
    ShowBezier(dialog);
}

// Three buttons share two kinds of flag: IdTypeLayers sets both type-layer flags and clears true
// colour, IdTrueColor does the reverse, and IdColorLayers is stored as all of them being 0.
void SetLayers(WindowHandle dialog, int id) {
    DxfExportSettingsState& s = DxfExportSettings;
    s.VectorTypeLayers = s.TextTypeLayers = id == IdTypeLayers;
    s.VectorTrueColor = id == IdTrueColor;
    CheckOne(dialog, {IdColorLayers, IdTypeLayers, IdTrueColor}, id);
}

// The IdFontUser button is not in this list, so callers that switch between pre-R14 and later
// versions must enable or disable it themselves.
void EnableR14Controls(WindowHandle dialog, bool enable) {
    for (int id : {IdBezierSplines, IdAttachRaster, IdCadColorIndex, IdCadColorLabel, IdTrueColor})
        EnableDlgItem(dialog, id, enable);
}

void ShowFonts(WindowHandle dialog) {
    Check(dialog, IdFontDefault, DxfExportSettings.DefaultFont == 1);
    Check(dialog, IdFontUser, DxfExportSettings.DefaultFont != 1);
}

// Moves the settings off the choices that are disabled for pre-R14: splines become polylines, the
// raster is detached and the default font is taken. Arcs or polylines stay as chosen. The layer
// choice is left to the caller, although the true-colour button is disabled here.
void UsePreR14(WindowHandle dialog) {
    DxfExportSettingsState& s = DxfExportSettings;
    if (s.BezierToSplines == 1) SetBezier(dialog, IdBezierPolylines);
    s.AttachRasterImage = 0;
    Check(dialog, IdAttachRaster, false);
    EnableR14Controls(dialog, false);
    s.DefaultFont = 1;
    ShowFonts(dialog);
    EnableDlgItem(dialog, IdFontUser, false);
}

// ----- EXPORT_CNC -----

enum : int {
    // These must match the EXPORT_CNC resource. The first four numbers are those of the DXF
    // dialog's Bezier controls, but here they drive CncExportSettings.
    IdCncSplines = 2594,
    IdCncPolylines = 2595,
    IdCncSegments = 2596,
    IdCncArcs = 2597,
    IdZOffset = 2598,
    IdZLimit = 2599,
    IdZRetract = 2600,
    IdZMax = 2601,
    IdClockwise = 2602,
    IdAntiClockwise = 2603,
};

void ShowZ(WindowHandle dialog, int id, double value) {
    char text[64];
    // Five decimals are shown, and snprintf cuts a very large value to fit the buffer instead of
    // running past it.
    std::snprintf(text, sizeof text, "%.5f", value);
    SetDlgItemText(dialog, id, text);
}

// atof takes the leading number and ignores the rest: "2.5mm" gives 2.5, while empty text or "abc"
// gives 0. There is no range check, so negative values pass.
double TypedReal(WindowHandle dialog, int id) {
    return std::atof(GetDlgItemText(dialog, id).c_str());
}

// Same precedence as ShowBezier: arcs, then polylines, then splines when neither flag is 1.
void ShowCncBezier(WindowHandle dialog) {
    const CncExportSettingsState& s = CncExportSettings;
    const int id = s.CncBezierToArcs == 1        ? IdCncArcs
                   : s.CncBezierToPolylines == 1 ? IdCncPolylines
                                                 : IdCncSplines;
    CheckOne(dialog, {IdCncSplines, IdCncArcs, IdCncPolylines}, id);
}

// ----- EXPORT_SCALEVECTOR -----

enum : int {
    // ExportScaleDlgProc reports ids from IdDpi to IdScaleY as handled by a plain range test, so a
    // new edit numbered outside 1049 .. 2216 would need that test changed too.
    IdDpi = 1049,
    IdRasTieX = 1052,
    IdRasTieY = 1053,
    IdVecTieX = 1054,
    IdVecTieY = 1055,
    IdMethodDpi = 1056,
    IdMethodDistance = 1057,
    IdRasDist = 1058,
    IdVecDist = 1059,
    IdOgScale = 1060,
    IdToScale = 1061,
    IdMethodGeo = 1062,
    IdGeoX = 1063,
    IdGeoY = 1064,
    IdSelect = 2214,
    IdScaleX = 2215,
    IdScaleY = 2216,
    IdMeasure = 2217,
    IdOgUnit = 2639,
    IdToUnit = 2640,
    IdExportUnit = 2641,
    IdDistUnit = 2642,
};

constexpr unsigned kScaleHelpTopic = 118;
// The nine kUnits entries take indices 0 .. 8, so the "Geo" item added after them lands on 9.
// Adding or removing a unit means changing this number with it.
constexpr int kGeoUnitIndex = 9;
// The positions are stored in the settings as unit indices, and the working measure type is
// position + 1, so reordering the names would change the meaning of stored values.
constexpr const char* kUnits[] = {
    "Pixels",           "Inches",           "Feet",       "Yards",          "Miles",
    "Millimetres (mm)", "Centimetres (cm)", "Metres (m)", "Kilometres (km)"};

// Set while the dialog fills its own edits, whose change notices must not store the shown text.
bool fillingScaleDialog = false;

void ShowScaleValue(WindowHandle dialog, int id, double value) {
    char text[64];
    // Eight decimals, padded on the right to at least twelve characters: 1.0 is shown as
    // "1.00000000" and two blanks. TypedReal ignores the trailing blanks when it reads the text
    // back.
    std::snprintf(text, sizeof text, "%-12.8f", value);
    SetDlgItemText(dialog, id, text);
}

// Every typed value is kept whole; non-numeric text is 0.
double TypedScale(WindowHandle dialog, int id, bool guardToOne) {
    const double value = TypedReal(dialog, id);
    // With the guard, zero, negative and non-numeric text become 1, so clearing a scale edit
    // stores 1.0 until a positive number is typed. Without it, zero and negatives are kept.
    return guardToOne && value <= 0 ? 1.0 : value;
}

void EnableAll(WindowHandle dialog, std::initializer_list<int> ids, bool enable) {
    for (int id : ids)
        EnableDlgItem(dialog, id, enable);
}

// WorkingMethod becomes 1 for DPI, 2 for distance and 3 for Geo, and reaches the settings through
// TakeWorkingValues. ExportUnits is written to the settings at once. The tie-point edits, IdScaleX
// and IdScaleY are in none of the lists below, so their state does not depend on the method.
void SelectMethod(WindowHandle dialog, int id) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    ExportScaleDialogState& w = ExportScaleDialog;
    CheckOne(dialog, {IdMethodDpi, IdMethodDistance, IdMethodGeo}, id);
    if (id == IdMethodGeo) {
        w.WorkingMethod = 3;
        s.ExportUnits = kGeoUnitIndex;
        SetCurSel(dialog, IdExportUnit, kGeoUnitIndex);
        // This is kGeoUnitIndex + 1, the same index-plus-one rule that ScaleComboChanged uses.
        w.WorkingMeasureType = 10;
        // Geo fixes the export unit, so the list is locked until another method is chosen.
        EnableDlgItem(dialog, IdExportUnit, false);
        EnableAll(
            dialog,
            {IdDpi, IdOgScale, IdToScale, IdOgUnit, IdToUnit, IdRasDist, IdVecDist, IdMeasure, IdDistUnit},
            false);
        EnableAll(dialog, {IdGeoX, IdGeoY}, true);
        return;
    }
    const bool dpi = id == IdMethodDpi;
    w.WorkingMethod = dpi ? 1 : 2;
    // The Geo unit belongs to the Geo method alone, so leaving that method falls back to index 0,
    // "Pixels". Any other unit is kept.
    if (s.ExportUnits == kGeoUnitIndex) {
        s.ExportUnits = 0;
        SetCurSel(dialog, IdExportUnit, 0);
    }
    EnableDlgItem(dialog, IdExportUnit, true);
    EnableDlgItem(dialog, IdDpi, true);
    // Drawing scales and their units serve the DPI method, and measured distances serve the
    // distance method, so one set is enabled exactly when the other is disabled. The DPI edit
    // stays open for both.
    EnableAll(dialog, {IdOgScale, IdToScale, IdOgUnit, IdToUnit}, dpi);
    EnableAll(dialog, {IdRasDist, IdVecDist, IdMeasure, IdDistUnit}, !dpi);
    EnableAll(dialog, {IdGeoX, IdGeoY}, false);
}

// Carries over the three values held back while the dialog is open. OK, Select and Measure call it
// but Cancel does not, so a cancelled change of method, measure type or DPI is dropped.
void TakeWorkingValues() {
    ExportScaleSettingsState& s = ExportScaleSettings;
    s.MeasureMeth = ExportScaleDialog.WorkingMethod;
    s.MeasureType = ExportScaleDialog.WorkingMeasureType;
    WorkingRaster.RasterDpi[0] = ExportScaleDialog.WorkingDpi;
}

void InitScaleDialog(WindowHandle dialog) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    ExportScaleDialogState& w = ExportScaleDialog;
    w.WorkingMethod = s.MeasureMeth;
    w.WorkingMeasureType = s.MeasureType;
    w.WorkingDpi = WorkingRaster.RasterDpi[0];
    // Requests from an earlier run are cleared, so a pick is armed only by a button pressed in
    // this one.
    w.TiePickArmed = w.DistancePickArmed = 0;
    // Without the flag, filling an edit could replace a stored value by its rounded text:
    // 0.123456789 would come back as 0.12345679.
    fillingScaleDialog = true;
    SetDlgItemInt(dialog, IdDpi, static_cast<unsigned>(w.WorkingDpi), false);
    const std::pair<int, double> values[] = {
        {IdOgScale, s.OgDrawScale}, {IdToScale, s.ToDrawScale},  {IdGeoX, s.GeScalePixX},
        {IdGeoY, s.GeScalePixY},    {IdVecTieX, s.GeoModelTieX}, {IdVecTieY, s.GeoModelTieY},
        {IdRasTieX, s.GeRasTiePtX}, {IdRasTieY, s.GeRasTiePtY},  {IdRasDist, s.ScalRasDist},
        {IdVecDist, s.ScalVecDist}, {IdScaleX, s.ScalePixelX},   {IdScaleY, s.ScalePixelY}};
    for (const auto& [id, value] : values)
        ShowScaleValue(dialog, id, value);
    for (int id : {IdOgUnit, IdToUnit, IdDistUnit, IdExportUnit})
        for (const char* unit : kUnits)
            AddItemString(dialog, id, unit);
    // Only the export list gets these two, after the shared units: "Geo" at index 9 and "HPGL
    // Plotunits" at 10. The items must be in place before the stored indices are selected below.
    AddItemString(dialog, IdExportUnit, "Geo");
    AddItemString(dialog, IdExportUnit, "HPGL Plotunits");
    SetCurSel(dialog, IdOgUnit, s.OgDrawUType);
    SetCurSel(dialog, IdToUnit, s.ToDrawUType);
    SetCurSel(dialog, IdDistUnit, s.ScalUnitTyp);
    SetCurSel(dialog, IdExportUnit, s.ExportUnits);
    fillingScaleDialog = false;
    // Runs after the lists are filled because it may select another export unit. A stored method
    // other than 2 or 3 opens as DPI.
    SelectMethod(dialog, w.WorkingMethod == 3   ? IdMethodGeo
                         : w.WorkingMethod == 2 ? IdMethodDistance
                                                : IdMethodDpi);
    Shell.DialogCancelled = 0;
}

// Scales and distances are guarded to stay above zero; tie points and the Geo factors may be zero
// or negative. Apart from the DPI, values go straight into ExportScaleSettings as they are typed.
void ScaleEditChanged(WindowHandle dialog, int id) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    switch (id) {
    case IdDpi:
        // The DPI goes to the working copy, so the open raster keeps its own value until
        // TakeWorkingValues runs.
        ExportScaleDialog.WorkingDpi = static_cast<int32_t>(GetDlgItemInt(dialog, IdDpi, nullptr, false));
        break;
    case IdOgScale:
        s.OgDrawScale = TypedScale(dialog, id, true);
        break;
    case IdToScale:
        s.ToDrawScale = TypedScale(dialog, id, true);
        break;
    case IdRasDist:
        s.ScalRasDist = TypedScale(dialog, id, true);
        break;
    case IdVecDist:
        s.ScalVecDist = TypedScale(dialog, id, true);
        break;
    case IdScaleX:
        s.ScalePixelX = TypedScale(dialog, id, true);
        break;
    case IdScaleY:
        s.ScalePixelY = TypedScale(dialog, id, true);
        break;
    case IdGeoX:
        s.GeScalePixX = TypedScale(dialog, id, false);
        break;
    case IdGeoY:
        s.GeScalePixY = TypedScale(dialog, id, false);
        break;
    case IdVecTieX:
        s.GeoModelTieX = TypedScale(dialog, id, false);
        break;
    case IdVecTieY:
        s.GeoModelTieY = TypedScale(dialog, id, false);
        break;
    case IdRasTieX:
        s.GeRasTiePtX = TypedScale(dialog, id, false);
        break;
    case IdRasTieY:
        s.GeRasTiePtY = TypedScale(dialog, id, false);
        break;
    default:
        break;
    }
}

void ScaleComboChanged(WindowHandle dialog, int id) {
    ExportScaleSettingsState& s = ExportScaleSettings;
    const int index = GetCurSel(dialog, id);
    // A negative index means that nothing is selected, and the stored unit is kept.
    if (index < 0) return;
    switch (id) {
    case IdOgUnit:
        s.OgDrawUType = index;
        // Returns instead of breaking out, so this unit does not change the measure type.
        return;
    case IdToUnit:
        s.ToDrawUType = index;
        break;
    case IdDistUnit:
        s.ScalUnitTyp = index;
        break;
    case IdExportUnit:
        s.ExportUnits = index;
        break;
    default:
        return;
    }
    // The latest change among the other three lists decides the measure type: choosing "Metres
    // (m)", index 7, gives 8.
    ExportScaleDialog.WorkingMeasureType = index + 1;
}

} // namespace

// Replaces any earlier handler for the Help buttons of the dialogs here; an empty function turns
// help off again.
void SetExportDialogHelpHandler(std::function<void(unsigned context)> handler) {
    HelpHandler() = std::move(handler);
}

// Settings are written as the controls change, so OK has nothing left to store and merely closes.
// Returning 1 marks a message as handled.
intptr_t DxfDwgExportDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    DxfExportSettingsState& s = DxfExportSettings;
    if (message == WM_INITDIALOG) {
        const bool preR14 = s.DefaultDxfDwgVersion == 1;
        if (preR14) {
            // The settings are corrected before anything is displayed, so the buttons below never
            // show a choice that is disabled for pre-R14.
            if (s.BezierToSplines == 1) s.BezierToSplines = 0, s.BezierToPolylines = 1;
            s.AttachRasterImage = 0;
            s.VectorTrueColor = 0;
            EnableR14Controls(dialog, false);
        }
        Check(dialog, IdColor0To7, s.CadColor0ToColor7 == 1);
        ShowBezier(dialog);
        SetDlgItemInt(dialog, IdSegments, static_cast<unsigned>(s.BezierSegments), true);
        SetDlgItemInt(dialog, IdCadColorIndex, static_cast<unsigned>(s.CadColorIndex), false);
        Check(dialog, IdLineWidths, s.IncludeLineWidths == 1);
        Check(dialog, IdAttachRaster, s.AttachRasterImage == 1);
        // True colour takes precedence over type layers, and colour layers are what remains when
        // neither flag is set.
        const int layers = s.VectorTrueColor == 1 && !preR14 ? IdTrueColor
                           : s.VectorTypeLayers == 1         ? IdTypeLayers
                                                             : IdColorLayers;
        CheckOne(dialog, {IdColorLayers, IdTypeLayers, IdTrueColor}, layers);
        if (preR14) {
            s.DefaultFont = 1;
            EnableDlgItem(dialog, IdFontUser, false);
        }
        ShowFonts(dialog);
        for (const char* version : kVersions)
            AddItemString(dialog, IdVersion, version);
        // Stored versions count from 1 and list entries from 0, so version 3 selects "DWG
        // R2000-2002". This has to follow the filling of the list.
        SetCurSel(dialog, IdVersion, s.DefaultDxfDwgVersion - 1);
        Shell.DialogCancelled = 0;
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    // WM_COMMAND packs the control id in the low word of wParam and the notification code in the
    // high word.
    const int id = static_cast<int>(LoWord(wParam));
    const unsigned code = HiWord(wParam);
    switch (id) {
    case IdBezierSplines:
    case IdBezierArcs:
    case IdBezierPolylines:
        SetBezier(dialog, id);
        return 1;
    case IdSegments:
        if (code == EN_CHANGE) s.BezierSegments = Segments(dialog, id, true);
        return 1;
    case IdCadColorIndex:
        // Typed values are kept within 0 .. 255: "300" is stored as 255 and an empty edit as 0.
        if (code == EN_CHANGE) s.CadColorIndex = TypedInt(dialog, id, true, 0, 255);
        return 1;
    case IdColor0To7:
        s.CadColor0ToColor7 = Checked(dialog, id);
        return 1;
    case IdLineWidths:
        s.IncludeLineWidths = Checked(dialog, id);
        return 1;
    case IdColorLayers:
    case IdTypeLayers:
    case IdTrueColor:
        SetLayers(dialog, id);
        return 1;
    case IdAttachRaster:
        s.AttachRasterImage = Checked(dialog, id);
        // Switching the raster on clears this colour option and switching it off sets it, whatever
        // was chosen before. The user can still change the box afterwards.
        s.CadColor0ToColor7 = s.AttachRasterImage == 1 ? 0 : 1;
        Check(dialog, IdColor0To7, s.CadColor0ToColor7 == 1);
        return 1;
    case IdFontDefault:
    case IdFontUser:
        s.DefaultFont = id == IdFontDefault;
        ShowFonts(dialog);
        return 1;
    case IdVersion: {
        // One pick may send both notices. The steps below give the same settings when run twice in
        // a row, so the repeat does no harm.
        if (code != CBN_SELCHANGE && code != CBN_CLOSEUP) return 1;
        const int index = GetCurSel(dialog, IdVersion);
        // Rejects "nothing selected" and any index beyond the newest DWG save type before it
        // becomes a stored version.
        if (index < 0 || index > kVectorSaveDwg2013 - kVectorSaveDxfPreR14) return 1;
        // The version list is in save-type order, from pre-R14 DXF to the newest DWG.
        s.DefaultDxfDwgVersion = VectorFile.VectorSaveType = kVectorSaveDxfPreR14 + index;
        if (s.DefaultDxfDwgVersion == kVectorSaveDxfPreR14) {
            UsePreR14(dialog);
            // UsePreR14 has disabled the true-colour button without changing the layer flags, so
            // the choice is moved to colour layers here.
            SetLayers(dialog, IdColorLayers);
        } else {
            // Later versions start from splines and, below, from true colour, replacing what was
            // chosen under the previous version.
            if (s.BezierToSplines != 1) SetBezier(dialog, IdBezierSplines);
            EnableR14Controls(dialog, true);
            EnableDlgItem(dialog, IdFontDefault, true);
            // Undoes the disabling done by UsePreR14. DefaultFont keeps its value, so after
            // pre-R14 the default font stays selected until the user picks the other.
            EnableDlgItem(dialog, IdFontUser, true);
            SetLayers(dialog, IdTrueColor);
            s.CadColor0ToColor7 = 0;
            Check(dialog, IdColor0To7, false);
            ShowFonts(dialog);
        }
        return 1;
    }
    default:
        return CommonButton(dialog, id, 3503);
    }
}

// Works like the DXF/DWG procedure: each control writes CncExportSettings directly, and the shared
// buttons are left to CommonButton.
intptr_t CncExportDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    CncExportSettingsState& s = CncExportSettings;
    if (message == WM_INITDIALOG) {
        ShowCncBezier(dialog);
        SetDlgItemInt(dialog, IdCncSegments, static_cast<unsigned>(s.CncBezierSegments), false);
        ShowZ(dialog, IdZOffset, s.ZOffset);
        ShowZ(dialog, IdZMax, s.ZMaxForPasses);
        ShowZ(dialog, IdZLimit, s.ZLimitPerPass);
        ShowZ(dialog, IdZRetract, s.ZRetractPerPass);
        Check(dialog, IdClockwise, s.CncArcRotation == 1);
        Check(dialog, IdAntiClockwise, s.CncArcRotation == -1);
        Shell.DialogCancelled = 0;
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = static_cast<int>(LoWord(wParam));
    const unsigned code = HiWord(wParam);
    switch (id) {
    case IdCncSplines:
    case IdCncArcs:
    case IdCncPolylines:
        s.CncBezierToSplines = id == IdCncSplines;
        s.CncBezierToArcs = id == IdCncArcs;
        s.CncBezierToPolylines = id == IdCncPolylines;
        ShowCncBezier(dialog);
        return 1;
    case IdCncSegments:
        if (code == EN_CHANGE) s.CncBezierSegments = Segments(dialog, id, false);
        return 1;
    case IdZOffset:
        if (code == EN_CHANGE) s.ZOffset = TypedReal(dialog, id);
        return 1;
    case IdZMax:
        if (code == EN_CHANGE) s.ZMaxForPasses = TypedReal(dialog, id);
        return 1;
    case IdZLimit:
        if (code == EN_CHANGE) s.ZLimitPerPass = TypedReal(dialog, id);
        return 1;
    case IdZRetract:
        if (code == EN_CHANGE) s.ZRetractPerPass = TypedReal(dialog, id);
        return 1;
    case IdClockwise:
    case IdAntiClockwise: {
        const int value = id == IdClockwise ? 1 : -1;
        // The two boxes act as one switch with an off state: pressing the checked direction again
        // gives 0, and pressing the other one swaps the sign. From 1, Clockwise gives 0 and
        // Anti-clockwise gives -1.
        s.CncArcRotation = s.CncArcRotation == value ? 0 : value;
        Check(dialog, IdClockwise, s.CncArcRotation == 1);
        Check(dialog, IdAntiClockwise, s.CncArcRotation == -1);
        return 1;
    }
    default:
        return CommonButton(dialog, id, 6015);
    }
}

intptr_t PdfExportDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    constexpr int IdTypeColors = 2786, IdVectorColors = 2785;
    if (message == WM_INITDIALOG) {
        Check(dialog, IdTypeColors, PdfExportSettings.SaveTypeColors == 1);
        Check(dialog, IdVectorColors, PdfExportSettings.SaveTypeColors != 1);
        Shell.DialogCancelled = 0;
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = static_cast<int>(LoWord(wParam));
    switch (id) {
    case IdTypeColors:
    case IdVectorColors:
        // One flag stands behind both buttons, so choosing vector colours is stored as
        // SaveTypeColors being 0.
        PdfExportSettings.SaveTypeColors = id == IdTypeColors;
        CheckOne(dialog, {IdTypeColors, IdVectorColors}, id);
        return 1;
    default:
        return CommonButton(dialog, id, 3530);
    }
}

// OK, Select and Measure all end the dialog with IDOK, so the return value does not tell them
// apart; TiePickArmed and DistancePickArmed do. Of the three, only OK computes the export scale.
intptr_t ExportScaleDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        InitScaleDialog(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = static_cast<int>(LoWord(wParam));
    const unsigned code = HiWord(wParam);
    switch (id) {
    case IdMethodDpi:
    case IdMethodDistance:
    case IdMethodGeo:
        SelectMethod(dialog, id);
        return 1;
    case IdOgUnit:
    case IdToUnit:
    case IdDistUnit:
    case IdExportUnit:
        // Changes made while InitScaleDialog fills the lists are ignored, as are notices that do
        // not report a selection.
        if (!fillingScaleDialog && (code == CBN_SELCHANGE || code == CBN_CLOSEUP))
            ScaleComboChanged(dialog, id);
        return 1;
    case IDOK:
        // Both factors start again from 1, so factors of an earlier run do not carry over into the
        // new computation. The DXF reader multiplies text heights by ScalAdjustX.
        ExportScaleSettings.ScalAdjustX = ExportScaleSettings.ScalAdjustY = 1.0;
        TakeWorkingValues();
        (void)ComputeExportScale();
        EndDialog(dialog, IDOK);
        return 1;
    case IDCANCEL:
        return Close(dialog, IDCANCEL);
    case IdSelect:
        TakeWorkingValues();
        // Picking a tie point needs an open raster; without one the dialog closes with no pick
        // armed.
        if (Shell.RasterOpen == 1) ExportScaleDialog.TiePickArmed = 1;
        EndDialog(dialog, IDOK);
        return 1;
    case IdMeasure:
        TakeWorkingValues();
        // A distance can be measured on either kind of drawing, so one open file is enough. With
        // neither, the message is shown and the dialog still closes, with no pick armed.
        if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) {
            ShowMessage("This option requires a Raster or Vector File be currently opened.",
                        "Morvanta Information");
        } else {
            ExportScaleDialog.DistancePickArmed = 1;
        }
        EndDialog(dialog, IDOK);
        return 1;
    case IdHelp:
        ShowHelp(kScaleHelpTopic);
        return 1;
    default:
        // The edits have no cases of their own and arrive here. The flag keeps the text written by
        // InitScaleDialog from being stored as if it had been typed.
        if (code == EN_CHANGE && !fillingScaleDialog) ScaleEditChanged(dialog, id);
        return id >= IdDpi && id <= IdScaleY ? 1 : 0;
    }
}

// The dialog is modal and returns the id given to EndDialog, IDOK or IDCANCEL. The name must match
// the dialog resource, as in the three functions below.
intptr_t ShowDxfDwgExportDialog() {
    return DialogBox("EXPORT_DXF_DWG", Shell.MainWindowHandle, DxfDwgExportDlgProc);
}
intptr_t ShowCncExportDialog() {
    return DialogBox("EXPORT_CNC", Shell.MainWindowHandle, CncExportDlgProc);
}
intptr_t ShowPdfExportDialog() {
    return DialogBox("EXPORT_PDF", Shell.MainWindowHandle, PdfExportDlgProc);
}
intptr_t ShowExportScaleDialog() {
    return DialogBox("EXPORT_SCALEVECTOR", Shell.MainWindowHandle, ExportScaleDlgProc);
}

// Adds the help handler to the list of hooks; the last argument tells whether a handler is
// installed at the time of the call.
void ListExportDialogHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "vector_formats", "SetExportDialogHelpHandler", true,
                                   static_cast<bool>(HelpHandler()));
}
