// The New Raster, New Vector and resolution dialogs played by a scripted user.
#include "core/raster/new_raster_dialogs.h"
#include "core/raster/working_raster.h"

#include "core/raster/state.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/message_box.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <climits>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace platform::ui;
using platform::headless::ScriptedUser;
using ::testing::IsEmpty;

namespace {

// Plays the NEWRASTER, NEWVECTOR and DPI dialogs with scripted clicks and typing and checks the
// shared state they leave behind. A test queues its steps on the fixture's user first, then Run
// shows the dialog under its procedure, and NewRasterRequest, WorkingRaster or Shell is read
// afterwards. Checks that must see the dialog while it is still open go into an Inspect step,
// which runs in its place among the clicks. The values below are the ids by which the scripts find
// their controls.
enum : int {
    A4 = 2347,
    A3 = 2348,
    AnsiED = 2365,
    Custom = 2351,
    Width = 2353,
    Height = 2354,
    Dpi72 = 2374,
    Dpi150 = 2376,
    Dpi300 = 2356,
    Dpi600 = 2373,
    Dpi1016 = 2567,
    Dpi1200 = 2375,
    Portrait = 2358,
    Landscape = 2359,
    AutoCad = 2361,
    GreyScale = 2360,
    Default = 2362,
    Bit1 = 2342,
    Bit4 = 2343,
    Bit24 = 2345,
    TrueColor = 2890,
    DpiEdit = 1000,
    Help = 3,
};

class NewRasterDialogs : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
    }
    // One test installs a help handler that captures its local vector by reference, so the handler
    // has to be dropped before another test opens a dialog.
    void TearDown() override {
        SetDialogHelpHandler({});
        CleanStateTest::TearDown();
    }

    // Runs the dialog and returns the result; every scripted step must have found its control.
    intptr_t Run(const char* name, DialogProc proc) {
        intptr_t result = DialogBox(name, {}, std::move(proc));
        EXPECT_THAT(user.Problems(), IsEmpty());
        return result;
    }

    ScriptedUser user;
};

// The page sizes are landscape pixel counts at 300 dpi. The chosen resolution scales both sides by
// dpi / 300 with truncation, and Portrait exchanges them: AnsiED at 72 is 34 x 22 inches, so 2448
// x 1584, turned to 1584 x 2448.
TEST_F(NewRasterDialogs, PageSizesScaleToTheResolutionAndTurnForPortrait) {
    struct Case {
        std::vector<int> clicks;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {{A3, Dpi150, Landscape}, 2480, 1759}, // 4960 x 0.5, 3519 x 0.5 truncated
        {{A4, Portrait}, 2480, 3519},
        {{}, 3519, 2480}, // the opening choice: A4 landscape at 300
        {{AnsiED, Dpi72, Portrait}, 1584, 2448},
        {{A3, Dpi1016}, 16797, 11917}, // 4960 x 1016 / 300 = 16797.87, 3519 x 1016 / 300 = 11917.68
    };
    // The cases share one NewRasterRequest and run in order, so the case without clicks also shows
    // that opening the dialog resets the Portrait choice left by the case before it.
    for (const Case& c : cases) {
        auto& script = user.OnDialog("NEWRASTER");
        for (int id : c.clicks)
            script.Click(id);
        script.Press(IDOK);
        EXPECT_EQ(Run("NEWRASTER", NewRasterDlgProc), IDOK);
        EXPECT_EQ(NewRasterRequest.Width, c.width);
        EXPECT_EQ(NewRasterRequest.Height, c.height);
        EXPECT_EQ(Shell.DialogCancelled, 0);
    }
}

// Without Custom, 600 dpi would double the sizes and Portrait would exchange them; here 500 x 400
// must come through untouched. The palette click after Bit24 must not alter the depth, unlike in
// NEWVECTOR.
TEST_F(NewRasterDialogs, CustomSizesAreTakenAsPixels) {
    user.OnDialog("NEWRASTER")
        .Click(Custom)
        .Type(Width, "500")
        .Type(Height, "400")
        .Click(Dpi600)
        .Click(Portrait)
        .Click(Bit24)
        .Click(GreyScale)
        .Press(IDOK);
    Run("NEWRASTER", NewRasterDlgProc);
    EXPECT_EQ(NewRasterRequest.Width, 500);
    EXPECT_EQ(NewRasterRequest.Height, 400);
    EXPECT_EQ(NewRasterRequest.Dpi, 600);
    EXPECT_EQ(NewRasterRequest.BitsPerPixel, 24);
    EXPECT_EQ(NewRasterRequest.PaletteKind, PaletteKindGreyScale);
}

// The Inspect step runs before OK, so the replacement by 32 has to happen as the text changes and
// not just when the dialog closes.
TEST_F(NewRasterDialogs, ATypedZeroOrEmptySizeBecomes32) {
    user.OnDialog("NEWRASTER")
        .Type(Width, "0")
        .Type(Height, "")
        .Inspect([](WindowHandle) {
            EXPECT_EQ(NewRasterRequest.Width, 32);
            EXPECT_EQ(NewRasterRequest.Height, 32);
        })
        .Press(IDOK);
    Run("NEWRASTER", NewRasterDlgProc);
    EXPECT_EQ(NewRasterRequest.Width, 32);
    EXPECT_EQ(NewRasterRequest.Height, 32);
}

// Custom is not clicked, so the typed sizes are still scaled from 300 to 1200. The width is past
// INT32_MAX as typed, while the height fits until the factor 4 makes it 3999999996.
TEST_F(NewRasterDialogs, AHugeTypedSizeSaturatesInsteadOfOverflowing) {
    user.OnDialog("NEWRASTER").Type(Width, "4000000000").Type(Height, "999999999").Click(Dpi1200).Press(IDOK);
    Run("NEWRASTER", NewRasterDlgProc);
    EXPECT_EQ(NewRasterRequest.Width, INT32_MAX);
    EXPECT_EQ(NewRasterRequest.Height, INT32_MAX); // 999999999 x 4 does not fit either
}

TEST_F(NewRasterDialogs, OpeningShowsTheDefaults) {
    NewRasterRequest.BitsPerPixel = 24; // left over from an earlier dialog
    user.OnDialog("NEWRASTER")
        .Inspect([](WindowHandle dialog) {
            for (int id : {A4, Bit1, Dpi300, Default, Landscape})
                EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
            EXPECT_EQ(IsDlgButtonChecked(dialog, Custom), BST_UNCHECKED);
            EXPECT_EQ(GetDlgItemText(dialog, Width), "3519");
            EXPECT_EQ(GetDlgItemText(dialog, Height), "2480");
            EXPECT_EQ(NewRasterRequest.PaletteKind, PaletteKindDefault);
            EXPECT_EQ(NewRasterRequest.BitsPerPixel, 1);
        })
        .Press(IDOK);
    Run("NEWRASTER", NewRasterDlgProc);
}

// With Rasterizing set, the dialog opens on the working raster's size instead of the A4 default.
// The 240 dpi round up to the 300 button, the sign of the height is dropped, and 2000 x 3000,
// being taller than wide, shows as Portrait.
TEST_F(NewRasterDialogs, RasterizingStartsFromTheCurrentRaster) {
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 2000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = -3000; // a top-down header
    WorkingRaster.RasterDpi[0] = 240;
    NewPage.Rasterizing = 1;
    user.OnDialog("NEWRASTER")
        .Inspect([](WindowHandle dialog) {
            for (int id : {Dpi300, Custom, Portrait, Bit1, AutoCad})
                EXPECT_EQ(IsDlgButtonChecked(dialog, id), BST_CHECKED) << id;
            EXPECT_EQ(IsDlgButtonChecked(dialog, Landscape), BST_UNCHECKED);
            EXPECT_EQ(GetDlgItemText(dialog, Width), "2000");
            EXPECT_EQ(GetDlgItemText(dialog, Height), "3000");
        })
        .Press(IDOK);
    Run("NEWRASTER", NewRasterDlgProc);
    // Custom: no scaling and no exchange, although Portrait shows.
    EXPECT_EQ(NewRasterRequest.Width, 2000);
    EXPECT_EQ(NewRasterRequest.Height, 3000);
    EXPECT_EQ(NewRasterRequest.Dpi, 300);
    EXPECT_EQ(NewRasterRequest.PaletteKind, PaletteKindAutoCad);
}

// The choice goes to the first button not below the given value, so 72 stays and 73 moves to 100.
// Zero lands on the smallest button and values above 1200 stay on 1200, so out-of-range input
// still gets a button.
TEST_F(NewRasterDialogs, TheRasterResolutionRoundsUpToAButton) {
    struct Case {
        int32_t dpi;
        uint16_t button;
    };
    for (Case c : {Case{0, 72}, Case{72, 72}, Case{73, 100}, Case{300, 300}, Case{1016, 1016},
                   Case{1017, 1200}, Case{5000, 1200}})
        EXPECT_EQ(DpiButtonAtLeast(c.dpi).dpi, c.button) << c.dpi;
}

TEST_F(NewRasterDialogs, CancelReportsThroughDialogCancelled) {
    user.OnDialog("NEWRASTER").Click(A3).Press(IDCANCEL);
    EXPECT_EQ(Run("NEWRASTER", NewRasterDlgProc), IDCANCEL);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    // With no user at all the dialog is cancelled the same way.
    Shell.DialogCancelled = 0;
    SetMessageBoxEcho(false);
    EXPECT_EQ(DialogBox("NEWVECTOR", {}, NewVectorDlgProc), IDCANCEL);
    EXPECT_EQ(Shell.DialogCancelled, 1);
    SetMessageBoxEcho(true);
}

TEST_F(NewRasterDialogs, NewVectorStartsWithEightBitAutoCadAndKeepsTrueColorHidden) {
    std::vector<unsigned> help;
    SetDialogHelpHandler([&](unsigned context) { help.push_back(context); });
    user.OnDialog("NEWVECTOR")
        .Inspect([](WindowHandle dialog) {
            EXPECT_EQ(NewRasterRequest.BitsPerPixel, 8);
            EXPECT_EQ(NewRasterRequest.PaletteKind, PaletteKindAutoCad);
            EXPECT_EQ(IsDlgButtonChecked(dialog, AutoCad), BST_CHECKED);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, TrueColor)));
            // The button is hidden, so its click is sent to the dialog as a message, and the
            // handler still sets 24 bits. The later click on Default must bring the depth back to
            // 8.
            SendMessage(dialog, WM_COMMAND, MakeWParam(TrueColor, BN_CLICKED), 0);
            EXPECT_EQ(NewRasterRequest.BitsPerPixel, 24);
        })
        .Click(Default) // a palette button also sets 8 bits here
        .Click(Help)
        .Click(A3)
        .Click(Dpi150)
        .Press(IDOK);
    Run("NEWVECTOR", NewVectorDlgProc);
    EXPECT_EQ(NewRasterRequest.BitsPerPixel, 8);
    EXPECT_EQ(NewRasterRequest.PaletteKind, PaletteKindDefault);
    EXPECT_EQ(NewRasterRequest.Width, 2480);
    EXPECT_EQ(NewRasterRequest.Height, 1759);
    EXPECT_EQ(help, (std::vector<unsigned>{6014}));
    // The NEWRASTER help topic.
    user.OnDialog("NEWRASTER").Click(Help).Press(IDCANCEL);
    Run("NEWRASTER", NewRasterDlgProc);
    EXPECT_EQ(help, (std::vector<unsigned>{6014, 7}));
}

TEST_F(NewRasterDialogs, DpiOkSetsAllThreeValuesAndTheHeaderCancelClearsThem) {
    WorkingRaster.RasterDpi[0] = 200;
    WorkingRaster.RasterDpi[1] = 200;
    user.OnDialog("DPI")
        .Inspect([](WindowHandle dialog) { EXPECT_EQ(GetDlgItemText(dialog, DpiEdit), "200"); })
        .Type(DpiEdit, "400")
        .Press(IDOK);
    Run("DPI", DpiDlgProc);
    for (int32_t dpi : WorkingRaster.RasterDpi)
        EXPECT_EQ(dpi, 400);
    // The same rule as every other producer of a header: 39.37 held in single precision, the
    // product kept wider before truncation (300 dpi gives 11810, 400 dpi 15747).
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter, DpiToPelsPerMeter(400));
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter, 15747);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter, 15747);
    EXPECT_EQ(Shell.DialogCancelled, 0);

    // This half starts from the 400 stored above, so the zeros show that Cancel overwrites the
    // resolution instead of keeping the old value or taking the typed 600.
    user.OnDialog("DPI").Type(DpiEdit, "600").Press(IDCANCEL);
    Run("DPI", DpiDlgProc);
    for (int32_t dpi : WorkingRaster.RasterDpi)
        EXPECT_EQ(dpi, 0);
    EXPECT_EQ(Shell.DialogCancelled, 1);
}

} // namespace
