// The export option dialogs and the export scale dialog, driven by a scripted user.
#include "dxf_test_support.h"

#include "platform/headless/scripted_user.h"
#include "platform/ui/window.h"
#include "vector_formats/export_dialogs.h"

#include <gmock/gmock.h>

namespace {

using namespace platform::ui;
using ::testing::IsEmpty;

// Opens the DXF/DWG, CNC, PDF and scale dialogs with a scripted user and checks the settings they
// leave behind. The steps for a dialog are queued with OnDialog before the matching Show function
// is called, and its return value tells which button closed it. The settings are global, so within
// a test a second dialog starts from what the first one stored. Each test ends by checking that
// the scripted user has no problems to report.
class ExportDialogsTest : public DxfWriterFixture {
  protected:
    platform::headless::ScriptedUser user;
};

TEST_F(ExportDialogsTest, SegmentsAreKeptWithinTheirRange) {
    // The stored range is 4 to 200: 3 is raised to 4, 250 is cut to 200, 50 passes unchanged, and
    // an empty field ends at the lower limit.
    for (const auto& [typed, stored] :
         std::vector<std::pair<std::string, int>>{{"3", 4}, {"250", 200}, {"", 4}, {"50", 50}}) {
        user.OnDialog("EXPORT_DXF_DWG").Type(2596, typed).Press(IDOK);
        EXPECT_EQ(ShowDxfDwgExportDialog(), IDOK);
        EXPECT_EQ(DxfExportSettings.BezierSegments, stored) << typed;
    }
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(ExportDialogsTest, VersionChoiceSwitchesBezierAndLayerOptions) {
    user.OnDialog("EXPORT_DXF_DWG")
        .Click(2597)
        .Select(2671, 0) // DXF Pre R14 keeps Bezier -> Arcs
        .Inspect([](WindowHandle d) {
            // Runs between the two selections, while the dialog is still open, so it proves that a
            // choice reaches the settings at once and not only on OK.
            EXPECT_EQ(DxfExportSettings.BezierToArcs, 1);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 2594)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 2789)));
            EXPECT_EQ(IsDlgButtonChecked(d, 2635), BST_CHECKED);
        })
        .Select(2671, 4) // DWG R2007-2010
        .Press(IDOK);
    EXPECT_EQ(ShowDxfDwgExportDialog(), IDOK);
    // The second selection has moved the Bezier choice from arcs to splines, so exactly one of the
    // two flags is set.
    EXPECT_EQ(DxfExportSettings.BezierToSplines, 1);
    EXPECT_EQ(DxfExportSettings.BezierToArcs, 0);
    EXPECT_EQ(DxfExportSettings.VectorTrueColor, 1);
    EXPECT_EQ(DxfExportSettings.VectorTypeLayers, 0);
    // Entry 4 of the list is stored as version 5, and the save type must get the same number.
    EXPECT_EQ(DxfExportSettings.DefaultDxfDwgVersion, 5);
    EXPECT_EQ(VectorFile.VectorSaveType, 5);
    // Opening with version 4 and true colour shows the true-colour button; Cancel keeps changes.
    DxfExportSettings.DefaultDxfDwgVersion = 4;
    user.OnDialog("EXPORT_DXF_DWG")
        .Inspect([](WindowHandle d) { EXPECT_EQ(IsDlgButtonChecked(d, 2640), BST_CHECKED); })
        .Click(2636)
        .Click(2639)
        .Press(IDCANCEL);
    EXPECT_EQ(ShowDxfDwgExportDialog(), IDCANCEL);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    EXPECT_EQ(DxfExportSettings.VectorTypeLayers, 1);
    EXPECT_EQ(DxfExportSettings.TextTypeLayers, 1);
    // This was 1 when the dialog opened, so the 0 shows that a click made before Cancel has taken
    // effect.
    EXPECT_EQ(DxfExportSettings.VectorTrueColor, 0);
    EXPECT_EQ(DxfExportSettings.AttachRasterImage, 1);
    EXPECT_EQ(DxfExportSettings.CadColor0ToColor7, 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(ExportDialogsTest, CncRotationTogglesAndPdfColours) {
    // The second click on 2602 undoes the first, which is why the rotation is expected to end at
    // 0.
    user.OnDialog("EXPORT_CNC").Click(2602).Click(2602).Type(2598, "2.5").Click(2597).Press(IDOK);
    EXPECT_EQ(ShowCncExportDialog(), IDOK);
    EXPECT_EQ(CncExportSettings.CncArcRotation, 0);
    EXPECT_EQ(CncExportSettings.ZOffset, 2.5);
    // The Bezier forms exclude each other: choosing arcs must also clear polylines.
    EXPECT_EQ(CncExportSettings.CncBezierToArcs, 1);
    EXPECT_EQ(CncExportSettings.CncBezierToPolylines, 0);
    user.OnDialog("EXPORT_PDF").Click(2786).Press(IDOK);
    EXPECT_EQ(ShowPdfExportDialog(), IDOK);
    EXPECT_EQ(PdfExportSettings.SaveTypeColors, 1);
    EXPECT_THAT(user.Problems(), IsEmpty());
}

TEST_F(ExportDialogsTest, ScaleDialogComputesTheFactorsOnOk) {
    // Inches to feet, exported in millimetres at 300 dpi.
    user.OnDialog("EXPORT_SCALEVECTOR")
        .Click(1056)
        .Select(2639, 1)
        .Select(2640, 2)
        .Select(2641, 5)
        .Type(1049, "300")
        .Press(IDOK);
    EXPECT_EQ(ShowExportScaleDialog(), IDOK);
    // A reference, not a copy, so the checks after the second dialog see its new values through
    // the same name.
    const ExportScaleSettingsState& s = ExportScaleSettings;
    EXPECT_EQ(s.MeasureMeth, 1);
    EXPECT_EQ(s.MeasureType, 6);
    // 0.39370078740157477 * 0.1 is the inches in a millimetre, so 300 dpi is about 11.811 pixels
    // per millimetre, and 12 / 11.811 gives a factor of about 1.016.
    EXPECT_DOUBLE_EQ(s.ScalAdjustX, 12.0 / (300 * 0.39370078740157477 * 0.1));
    // Geo fixes the export unit; typed values are kept whole, a zero scale factor becomes 1.
    user.OnDialog("EXPORT_SCALEVECTOR")
        .Click(1062)
        .Inspect([](WindowHandle d) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 2641)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1063)));
        })
        .Type(1063, "0.5")
        .Type(1064, "0.25")
        .Type(2215, "0")
        .Type(1054, "123456789012.5")
        .Press(IDOK);
    EXPECT_EQ(ShowExportScaleDialog(), IDOK);
    EXPECT_EQ(s.MeasureMeth, 3);
    EXPECT_EQ(s.MeasureType, 10);
    EXPECT_EQ(s.ScalePixelX, 1.0);
    EXPECT_EQ(s.ScalAdjustX, 0.5);
    EXPECT_EQ(s.ScalAdjustY, 0.25);
    // The value has an exact double form, so an exact comparison is right, and a detour through
    // float or a shortened text would show.
    EXPECT_EQ(s.GeoModelTieX, 123456789012.5);
    // Measure with nothing open only says so.
    user.OnDialog("EXPORT_SCALEVECTOR").Click(1057).Click(2217);
    EXPECT_EQ(ShowExportScaleDialog(), IDOK);
    ASSERT_FALSE(MessageBoxLog().empty());
    EXPECT_EQ(MessageBoxLog().back().caption, "Morvanta Information");
    // The message must come instead of the pick: the dialog may not be left waiting for a distance
    // to be measured.
    EXPECT_EQ(ExportScaleDialog.DistancePickArmed, 0);
    EXPECT_THAT(user.Problems(), IsEmpty());
}

} // namespace
