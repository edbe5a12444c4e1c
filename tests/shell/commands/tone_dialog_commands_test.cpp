// Raster Effects > Brightness... and Contrast...: the tone of a component at the edge positions,
// a 24-bit image taken to black, an indexed image's table merged on OK, Cancel leaving the raster
// byte for byte as it was, and the refusals.
#include "document_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "shell/app/command_ids.h"
#include "shell/automation/command_file.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/tone_dialog_commands.h"

#include <vector>

namespace {

using platform::headless::ScriptedUser;
namespace ui = platform::ui;

// Tests send the menu commands, move the dialog's trackbar through a ScriptedUser and compare the
// working raster and its colour table with copies taken beforehand.
class ToneDialogCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterFilterDialogCommands();
        RegisterRasterEditCommands();
    }
    static std::vector<uint8_t> Pixels() {
        // The whole buffer is copied, stride times height, so bytes that pad a row are compared as
        // well. The factors are widened first, so the product is not formed in int.
        const size_t bytes = size_t(WorkingRaster.RasterStride) * size_t(RasterHeight());
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes};
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // A 24-bit scan of three greys side by side.
    void OpenGreys() {
        // Columns 0 to 9 become 50, 10 to 19 become 128 and 20 to 29 become 200. All three bytes
        // of a pixel are equal, so the order of the colour channels does not matter here.
        OpenPatternRaster(30, 10, 24, "greys.tif");
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x) {
                // Rows are found by the stride and not by 3 * width, since a row may be longer
                // than its pixels.
                uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
                p[0] = p[1] = p[2] = uint8_t(x < 10 ? 50 : x < 20 ? 128 : 200);
            }
        // Right and bottom are the last column and row, not one past them: 29 and 9 for a raster
        // of 30 by 10.
        PixelAccess.ViewRect = {0, 0, 29, 9};
    }
};

TEST_F(ToneDialogCommands, EachPositionGivesItsTone) {
    struct Case {
        bool brightness;
        int component, position, tone;
    };
    // Brightness 127 on 100 gives 100 - 128/255 * 100 = 49.8, cut to 49; 383 gives 100 + 128/255 *
    // 155 = 177.8, cut to 177. Contrast 100 doubles the distance from 128, so 200 would reach 272
    // and is held at 255, and 50 would fall to -28 and is held at 0. Contrast -100 removes the
    // distance and leaves 128.
    const Case cases[] = {
        {true, 100, 246, 100},  {true, 100, 264, 100}, {true, 100, 255, 100}, // the dead zone
        {true, 200, 0, 0},      {true, 17, 510, 255},                         // the ends
        {true, 100, 127, 49},   {true, 100, 383, 177},                        // half way each side
        {false, 200, 100, 255}, {false, 50, 100, 0},                          // limited
        {false, 77, -100, 128}, {false, 77, 0, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.brightness ? BrightnessOf(c.component, c.position) : ContrastOf(c.component, c.position),
                  c.tone)
            << c.brightness << " " << c.component << " at " << c.position;
}

TEST_F(ToneDialogCommands, BrightnessZeroMakesATrueColourImageBlackAndUndoGivesItBack) {
    OpenGreys();
    const auto before = Pixels();
    ScriptedUser user;
    // Position 0 is the dark end of the scale, where a component c becomes c - 255/255 * c = 0.
    user.OnDialog("BRIGHTNESS").MoveTrackbar(ToneSliderId, 0).Press(ui::IDOK);
    EXPECT_EQ(Send(BrightnessCommand), 0);
    EXPECT_TRUE(user.Problems().empty());
    // Looks at one byte of each pixel in the first stored row; the comparison after UnDo covers
    // the complete buffer.
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(WorkingRaster.RasterBits[3 * x], 0) << x;
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ToneDialogCommands, CancelLeavesTheRasterAndItsTableByteForByte) {
    // The two depths preview differently: a 24-bit image has its pixels changed, an 8-bit one its
    // colour table. Cancel has to put back both kinds.
    for (const int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        if (bits == 24)
            OpenGreys();
        else
            OpenPatternRaster(30, 10, 8, "grey.tif");
        const auto before = Pixels();
        const auto table = WorkingRaster.BitMapInfo.bmiColors;
        ScriptedUser user;
        // Without this flag a dialog that ignored the trackbar would pass too, since nothing would
        // need restoring.
        bool previewChanged = false;
        user.OnDialog("CONTRAST")
            .MoveTrackbar(ToneSliderId, -60)
            .Inspect([&](ui::WindowHandle) {
                previewChanged = Pixels() != before || WorkingRaster.BitMapInfo.bmiColors != table;
            })
            .Press(ui::IDCANCEL);
        EXPECT_EQ(Send(ContrastCommand), 0);
        EXPECT_TRUE(previewChanged);
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        // The command returns 0 on Cancel as well, so this flag is what tells a cancelled dialog
        // from an accepted one.
        EXPECT_EQ(Shell.DialogCancelled, 1);
    }
}

TEST_F(ToneDialogCommands, ContrastOnAnIndexedImageMergesTheColoursThatBecameEqual) {
    OpenPatternRaster(30, 10, 8, "grey.tif");
    // Column x gets index 100 + x, so the image uses 30 different table entries, 100 to 129.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 10; ++y)
            WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t(100 + x);
    const auto before = Pixels();
    const auto table = WorkingRaster.BitMapInfo.bmiColors;
    ScriptedUser user;
    // At -100 the contrast factor is 0, so each entry becomes 128 whatever it was. That is the
    // extreme case for merging equal colours.
    user.OnDialog("CONTRAST").MoveTrackbar(ToneSliderId, -100).Press(ui::IDOK);
    EXPECT_EQ(Send(ContrastCommand), 0);
    // Every colour is (128, 128, 128) now: the pixels share one entry.
    const uint8_t first = WorkingRaster.RasterBits[0];
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(WorkingRaster.RasterBits[x], first) << x;
    const auto& q = WorkingRaster.BitMapInfo.bmiColors[first];
    EXPECT_EQ(q.rgbRed, 128);
    EXPECT_EQ(q.rgbGreen, 128);
    // One UnDo gives the pixels and the table back.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), before);
    // Only the entries the pixels refer to, 100 to 129, are compared.
    for (int i = 100; i < 130; ++i)
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors[size_t(i)].rgbRed, table[size_t(i)].rgbRed) << i;
}

TEST_F(ToneDialogCommands, MonoImagesAndNoRasterAreRefused) {
    // The two refusals differ in their result: no raster is an error, -1, while a mono image gets
    // an information box and 0.
    EXPECT_EQ(Send(BrightnessCommand), -1);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "No Raster File Loaded");
    OpenPatternRaster(16, 8, 1, "mono.tif");
    const auto before = Pixels();
    ScriptedUser user;
    EXPECT_EQ(Send(BrightnessCommand), 0);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "Brightness is not applicable to a Mono Image");
    EXPECT_EQ(ui::MessageBoxLog().back().caption, "Brightness Information");
    EXPECT_EQ(Send(ContrastCommand), 0);
    EXPECT_EQ(ui::MessageBoxLog().back().text, "Contrast is not applicable to a Mono Image");
    // The depth is checked before the dialog is created, so nothing was there for the user to
    // answer.
    EXPECT_TRUE(user.OpenedDialogs().empty());
    EXPECT_EQ(Pixels(), before);
}

// Worked values: each case through the dialog on a 24-bit image (its pixels) and on an 8-bit one
// (its colour table), with the tone computed here from the rule, not by the program's function.
TEST_F(ToneDialogCommands, TheDialogGivesTheWorkedTonesOnTrueColourPixelsAndOnATable) {
    // From 246 to 264 the component is kept. Below, it moves towards 0 and above, towards 255:
    // position 100 takes 200 to 200 - 155/255 * 200 = 78.4, so 78, and position 400 takes 50 to 50
    // + 145/255 * 205 = 166.6, so 166.
    const auto brightness = [](int c, int e) {
        if (e >= 246 && e <= 264) return c;
        if (e < 255) return int(c - (255 - e) / 255.0 * c);
        return int(c + (e - 255) / 255.0 * (255 - c));
    };
    const auto contrast = [](int c, int v) {
        // The factor is 1 at position 0, and the extra 0.5 makes the cut to int a rounding. At 60
        // the factor is 1.6, so 200 gives 1.6 * 72 + 128.5 = 243.7 and 243; at -45 it is 0.55, so
        // 50 gives 85.6 and 85.
        const double r = double(float((v + 100) * 0.01)) * (c - 128) + 128.5;
        return r < 0 ? 0 : r >= 256 ? 255 : int(r);
    };
    struct Case {
        const char* dialog;
        int command, position;
    };
    const Case cases[] = {{"BRIGHTNESS", BrightnessCommand, 100}, {"BRIGHTNESS", BrightnessCommand, 400},
                          {"BRIGHTNESS", BrightnessCommand, 250}, {"CONTRAST", ContrastCommand, 60},
                          {"CONTRAST", ContrastCommand, -45}};
    const int components[3] = {50, 128, 200};
    for (const Case& c : cases)
        for (const int bits : {24, 8}) {
            SCOPED_TRACE(::testing::Message() << c.dialog << " " << c.position << ", " << bits << " bits");
            const bool bright = c.command == BrightnessCommand;
            const auto tone = [&](int v) { return bright ? brightness(v, c.position) : contrast(v, c.position); };
            if (bits == 24) {
                OpenGreys();
            } else {
                OpenPatternRaster(30, 10, 8, "grey.tif");
                auto& table = WorkingRaster.BitMapInfo.bmiColors;
                // The three components are rotated from entry to entry: (50, 128, 200), (128, 200,
                // 50), (200, 50, 128) in blue, green, red order. A tone applied to the wrong
                // channel would therefore show.
                for (int i = 0; i < 3; ++i)
                    table[size_t(1 + i)] = platform::gdi::RgbQuad{uint8_t(components[i]), uint8_t(components[(i + 1) % 3]),
                                                                  uint8_t(components[(i + 2) % 3]), 0};
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 30; ++x)
                        WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x] = uint8_t(1 + x / 10);
            }
            const auto before = Pixels();
            const auto table = WorkingRaster.BitMapInfo.bmiColors;
            ScriptedUser user;
            // The tones are checked while the dialog is still open, because Cancel then takes the
            // preview back and the checks below expect the original raster.
            user.OnDialog(c.dialog)
                .MoveTrackbar(ToneSliderId, c.position)
                .Inspect([&](ui::WindowHandle) {
                    for (int i = 0; i < 3; ++i) {
                        if (bits == 24) {
                            // Columns 4, 14 and 24 of the first stored row, one inside each band
                            // of grey.
                            const uint8_t* p = WorkingRaster.RasterBits + 3 * (10 * i + 4);
                            EXPECT_EQ(p[0], tone(components[i])) << i;
                            EXPECT_EQ(p[2], tone(components[i])) << i;
                        } else {
                            // The pixels use entries 1 to 3, so component i is looked up at 1 + i.
                            const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(1 + i)];
                            EXPECT_EQ(q.rgbBlue, tone(components[i])) << i;
                            EXPECT_EQ(q.rgbGreen, tone(components[(i + 1) % 3])) << i;
                            EXPECT_EQ(q.rgbRed, tone(components[(i + 2) % 3])) << i;
                        }
                    }
                })
                .Press(ui::IDCANCEL);
            EXPECT_EQ(Send(c.command), 0);
            EXPECT_TRUE(user.Problems().empty());
            EXPECT_EQ(Pixels(), before);
            EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        }
}

TEST_F(ToneDialogCommands, ThresholdSimpleInACommandFileCutsTheWholeImageAtItsLevel) {
    OpenGreys();
    const std::string path = work_ / "cut.cmd";
    // The command stands on one line and its level on the next. No dialog is scripted, so the
    // level has to come from the file.
    morvanta::test::WriteFileText(path, "THRESHOLDSIMPLE\n129\n");
    EXPECT_EQ(RunCommandFile(path), 0);
    // The level from the file is also kept as the program's default.
    EXPECT_EQ(ApplicationDefaults.SimpleThresholdLevel, 129);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint8_t* p = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride + 3 * x;
            const int expected = x < 20 ? 0 : 255; // greys 50 and 128 lie below 129
            EXPECT_EQ(p[0], expected) << x << "," << y;
            EXPECT_EQ(p[1], expected) << x << "," << y;
            EXPECT_EQ(p[2], expected) << x << "," << y;
        }
}

} // namespace
