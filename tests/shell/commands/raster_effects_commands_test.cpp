// Raster Effects: Auto Deskew finds a known skew and straightens the drawing, refuses colour and
// leaves a lineless raster alone; Border and Crop give the sizes and pixels asked for, and a crop
// is undone to the very image it started from.
#include "document_fixture.h"

#include "core/geometry/geometry_types.h"
#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "core/settings/settings_file.h"
#include "core/undo/state.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/objects.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "shell/app/command_ids.h"
#include "shell/app/mode_view_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_effects_commands.h"
#include "shell/commands/run_commands.h"
#include "tests/support/test_support.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks deskewing, bordering and cropping on rasters whose right answer is known beforehand,
// because the test drew, turned or copied them itself. The first fixture sends commands inside the
// test process and reads the result from the global raster, with dialogs and questions answered by
// a scripted user. Drawn sheets are skewed with the raster's own rotation, and the deskew must
// then find that angle again. The second fixture runs the built program on a command file and has
// ImageMagick draw the sheets and measure what comes out.
class RasterEffectsCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterModeAndViewCommands();
        RegisterRunCommands();
        RegisterRasterEditCommands();
        RegisterCommandHandler(UnpickCommand, [](platform::ui::WindowHandle) { return 0; });
        // The zoom-window tool as far as Crop needs it: a switch.
        RegisterCommandHandler(ZoomWindowCommand, [](platform::ui::WindowHandle) {
            ToolModes.ZoomWindowMode = ToolModes.ZoomWindowMode == 1 ? 0 : 1;
            return 0;
        });
        VectorizationSettings = BuiltInSettings(Preset::Architectural);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static int Width() { return WorkingRaster.BitMapInfo.bmiHeader.biWidth; }
    static int Height() { return int(RasterHeight()); }
    // No bounds check: callers keep x and y inside Width() and Height().
    static uint32_t Pixel(int x, int y) {
        return ReadRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x,
                            WorkingRaster.BitMapInfo.bmiHeader.biBitCount);
    }
    static std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> values;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                values.push_back(Pixel(x, y));
        return values;
    }
    static void Line(int x1, int y1, int x2, int y2, int width) {
        using namespace platform::gdi;
        const PenHandle pen = CreatePen(0, width, Rgb(0, 0, 0));
        const GdiObject old = SelectObject(WorkingRaster.RasterDC, pen);
        MoveToEx(WorkingRaster.RasterDC, x1, y1, nullptr);
        LineTo(WorkingRaster.RasterDC, x2, y2);
        // The former pen goes back into the device context first, because GDI objects must not be
        // deleted while selected.
        SelectObject(WorkingRaster.RasterDC, old);
        DeleteObject(pen);
    }
    // A drawing sheet at 150 dpi (a frame, a title block and a few lines), then turned
    // anticlockwise by the skew as a scanner that took it in askew would have it.
    void OpenSkewedDrawing(double skew) {
        OpenPatternRaster(1650, 1150, 1, "scan.tif");
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(Height()));
        WorkingRaster.RasterDpi[0] = WorkingRaster.RasterDpi[1] = 150;
        Line(60, 60, 1590, 60, 4);
        Line(1590, 60, 1590, 1090, 4);
        Line(1590, 1090, 60, 1090, 4);
        Line(60, 1090, 60, 60, 4);
        Line(1100, 900, 1590, 900, 2);
        Line(1100, 900, 1100, 1090, 2);
        Line(200, 300, 900, 300, 2);
        Line(400, 200, 400, 800, 2);
        Line(250, 700, 800, 450, 2);
        if (skew != 0.0) {
            RasterTransform.RotationAngle = -skew;
            // This ASSERT leaves only the helper. The calling test carries on after a failed
            // rotation, with the view rectangle below not set.
            ASSERT_EQ(RotateRasterImage(), 0);
        }
        // Set after the turn, since turning changes the size. The corners are inclusive, hence the
        // minus one.
        PixelAccess.ViewRect = {0, 0, Width() - 1, Height() - 1};
    }
};

TEST_F(RasterEffectsCommands, AutoDeskewFindsTheSkewAndStraightensTheSheet) {
    Shell.CommandFileRunning = 1; // no undo question
    for (const double skew : {1.7, 0.3, 1.0, 3.0, -2.2}) {
        SCOPED_TRACE(skew);
        OpenSkewedDrawing(skew);
        const int64_t w = Width(), h = Height();
        // Type and settings are copied before the command, because its measuring runs work with
        // these same globals and have to put them back.
        const VectorizationTypeFlags type = VectorizationType;
        const VectorizationSettingsRecord settings = VectorizationSettings;
        ASSERT_EQ(Send(AutoDeskewCommand), 0);
        EXPECT_NEAR(RasterTransform.SkewAngle, skew, 0.1);
        EXPECT_EQ(RasterTransform.RotationAngle, RasterTransform.SkewAngle);
        // The expected size comes from the angle that was found and not from the nominal skew. The
        // two may differ by up to 0.1 degree, enough to change the size by some pixels.
        const RotatedSize size = RotatedImageSize(w, h, RasterTransform.SkewAngle);
        EXPECT_EQ(Width(), size.width);
        EXPECT_EQ(Height(), size.height);
        // The measuring runs leave the type, its settings and the drawing as they were.
        EXPECT_EQ(VectorizationType, type);
        EXPECT_EQ(VectorizationSettings.LineWidth, settings.LineWidth);
        EXPECT_EQ(VectorizationSettings.DeviationFactor, settings.DeviationFactor);
        EXPECT_EQ(Shell.VectorOpen, 0);
        EXPECT_EQ(ToolModes.RasterEditMode, 1);
        EXPECT_EQ(Startup.RasterSaved, 0);
    }
}

// Straight sheets whose longest line in a margin strip is slanted: the page as a whole is level,
// and it comes back pixel for pixel.
TEST_F(RasterEffectsCommands, AutoDeskewLeavesAStraightSheetAsItIs) {
    Shell.CommandFileRunning = 1;
    struct Slant {
        const char* name;
        std::vector<std::array<int, 4>> lines;
    };
    // The frame stays level while the added lines lean: 40 across in 1110 down is about 2.1
    // degrees, 50 down in 1610 across about 1.8, and the steep one, 110 in 960, about 6.5. The
    // first two are longer than the frame side they run beside, so a measure that trusted the
    // longest line in a margin would turn the sheet.
    const Slant cases[] = {
        {"frame only", {}},
        {"a slanted line down the left margin", {{{80, 20, 120, 1130}}}},
        {"a slanted line along the top margin", {{{20, 80, 1630, 130}}}},
        {"both margins", {{{80, 20, 120, 1130}}, {{20, 80, 1630, 130}}}},
        {"a steep line down the left margin", {{{30, 140, 140, 1100}}}},
    };
    for (const Slant& k : cases) {
        SCOPED_TRACE(k.name);
        OpenSkewedDrawing(0.0);
        for (const auto& l : k.lines)
            Line(l[0], l[1], l[2], l[3], 3);
        const int w = Width(), h = Height();
        const std::vector<uint32_t> before = Pixels();
        ASSERT_EQ(Send(AutoDeskewCommand), 0);
        EXPECT_EQ(Width(), w);
        EXPECT_EQ(Height(), h);
        EXPECT_TRUE(Pixels() == before);
    }
}

TEST_F(RasterEffectsCommands, AutoDeskewOfATwiceSkewedSheetComesBackLevel) {
    // After the deskew the frame's top edge runs along rows: its ink at both ends lies within the
    // same few rows, where the skew would have put 1.7 degrees (45 rows over 1500 pixels) between them.
    Shell.CommandFileRunning = 1;
    OpenSkewedDrawing(1.7);
    ASSERT_EQ(Send(AutoDeskewCommand), 0);
    auto topInk = [](int x) {
        for (int y = 0; y < Height(); ++y)
            if (Pixel(x, y) == 0) return y;
        return -1;
    };
    // The two columns lie 1200 pixels apart, within the frame's width of 1530, so both meet its
    // top edge. At 1.7 degrees the edge would differ by about 36 rows between them; the 3 allowed
    // below are about 0.14 degree.
    const int cx = Width() / 2;
    const int left = topInk(cx - 600), right = topInk(cx + 600);
    // topInk gives -1 for a column without ink. Two such columns would differ by 0 and pass the
    // last check, so they are ruled out first.
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_LE(std::abs(left - right), 3);
}

TEST_F(RasterEffectsCommands, AutoDeskewRefusesColourAndKeepsTheRaster) {
    struct Case {
        int bits;
        bool greyUsed;
        bool refused;
    };
    // An 8-bit black-and-white image whose table holds greys that no pixel uses is deskewed.
    for (const Case c : {Case{24, false, true}, Case{8, true, true}, Case{8, false, false}, Case{4, true, true}}) {
        SCOPED_TRACE(c.bits * 10 + c.greyUsed);
        // The log would otherwise still hold the refusal from an earlier case, and the 8-bit case
        // that must not be refused would seem to be.
        platform::ui::ClearMessageBoxLog();
        OpenPatternRaster(120, 80, c.bits, "scan.bmp");
        auto& table = WorkingRaster.BitMapInfo.bmiColors;
        if (c.bits < 24) {
            for (size_t i = 0; i < table.size(); ++i) {
                // The first entry is black, the last is forced to white and those between are
                // greys. The cast keeps the low byte, so entry 37 gets 259 - 256 = 3.
                const uint8_t v = i + 1 == table.size() ? 255 : uint8_t(i * 7);
                table[i] = {v, v, v, 0};
            }
            // Every pixel black or white, and one grey unless the case has none.
            const uint32_t white = uint32_t(table.size() - 1);
            for (int y = 0; y < Height(); ++y)
                for (int x = 0; x < Width(); ++x)
                    WriteRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x, c.bits,
                                  x % 6 == 0 && y % 6 == 0 ? 0 : white);
            // A single pixel is enough for a refusal: (3, 0), white until now, takes entry 2,
            // which is the grey 14. Without it the greys are in the table but not in the image.
            if (c.greyUsed) WriteRowPixel(WorkingRaster.RasterBits, 3, c.bits, 2);
        }
        Shell.CommandFileRunning = 1;
        const std::vector<uint32_t> before = Pixels();
        const int w = Width();
        const int result = Send(AutoDeskewCommand);
        EXPECT_EQ(Logged("Auto Deskew option currently NOT available\n for Color or Grayscale image types."),
                  c.refused);
        if (c.refused) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(Pixels(), before);
            EXPECT_EQ(Width(), w);
        } else {
            // Nothing but dots: no line to measure, nothing turned.
            EXPECT_EQ(result, 0);
            // With no line to measure the angle is NaN and not 0, which keeps "nothing found"
            // apart from "found level". NaN never equals itself, so only isnan can test for it.
            EXPECT_TRUE(std::isnan(RasterTransform.SkewAngle));
            EXPECT_EQ(Pixels(), before);
        }
    }
}

TEST_F(RasterEffectsCommands, AutoDeskewAsksFirstAndNoKeepsEverything) {
    OpenSkewedDrawing(1.0);
    const std::vector<uint32_t> before = Pixels();
    platform::headless::ScriptedUser user;
    // CommandFileRunning is not set in this test, so the command does ask. No returns 0 like a
    // success; the untouched pixels and the angle still at 0 show that it stopped before
    // measuring.
    user.AnswerNextQuestion(platform::ui::IDNO);
    EXPECT_EQ(Send(AutoDeskewCommand), 0);
    EXPECT_TRUE(Logged("Any current Raster UnDo's will be lost after this option."));
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(RasterTransform.SkewAngle, 0.0);
}

TEST_F(RasterEffectsCommands, BorderAddsWhiteRoundTheImageAtEveryDepth) {
    struct Case {
        int bits, width, height, border;
    };
    // Widths such as 37 at 1 bit do not fill whole bytes, and a border of 3 shifts the image by
    // part of a byte, so mistakes in bit offsets or row padding would show.
    for (const Case c : {Case{1, 100, 50, 10}, Case{1, 37, 9, 3}, Case{4, 21, 13, 5}, Case{8, 30, 20, 7},
                         Case{24, 17, 11, 2}}) {
        SCOPED_TRACE(c.bits);
        OpenPatternRaster(c.width, c.height, c.bits, "scan.bmp");
        const std::vector<uint32_t> before = Pixels();
        const auto table = WorkingRaster.BitMapInfo.bmiColors;
        // A step is filed so that its removal can be seen at the end, and the raster operation is
        // set to something other than SRCAND for the same reason.
        ASSERT_EQ(SaveWholeRasterForUndo("x"), true);
        RasterPaste.PasteRasterOp = platform::gdi::SRCCOPY;
        platform::headless::ScriptedUser user;
        user.OnDialog("BORDER").Type(1000, std::to_string(c.border)).Press(platform::ui::IDOK);
        ASSERT_EQ(Send(BorderCommand), 0);
        EXPECT_TRUE(user.Problems().empty());
        ASSERT_EQ(Width(), c.width + 2 * c.border);
        ASSERT_EQ(Height(), c.height + 2 * c.border);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
        // White is the highest value the depth can hold: 1, 15 or 255 for the palette depths.
        const uint32_t white = c.bits == 24 ? 0xFFFFFFu : (1u << c.bits) - 1;
        bool sameInside = true, whiteOutside = true;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x) {
                // Position in the former image; outside it lies border. With a 100 x 50 image and
                // a border of 10, (10, 10) maps to index 0 and (109, 59) to 49 * 100 + 99 = 4999,
                // the last pixel.
                const int ix = x - c.border, iy = y - c.border;
                if (ix >= 0 && iy >= 0 && ix < c.width && iy < c.height)
                    sameInside = sameInside && Pixel(x, y) == before[size_t(iy * c.width + ix)];
                else
                    whiteOutside = whiteOutside && Pixel(x, y) == white;
            }
        EXPECT_TRUE(sameInside);
        EXPECT_TRUE(whiteOutside);
        EXPECT_EQ(RasterPaste.PasteRasterOp, platform::gdi::SRCAND);
        // The undo step was made for the former size and is gone.
        EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    }
}

TEST_F(RasterEffectsCommands, BorderCancelledOrZeroChangesNothing) {
    for (const bool cancel : {true, false}) {
        OpenPatternRaster(40, 30, 8, "scan.bmp");
        const std::vector<uint32_t> before = Pixels();
        // A width left from before must not be used: cancelling and typing 0 both have to bring it
        // to 0.
        RasterTransform.BorderWidth = 6;
        platform::headless::ScriptedUser user;
        if (cancel)
            user.OnDialog("BORDER").Press(platform::ui::IDCANCEL);
        else
            user.OnDialog("BORDER").Type(1000, "0").Press(platform::ui::IDOK);
        EXPECT_EQ(Send(BorderCommand), 0);
        EXPECT_EQ(RasterTransform.BorderWidth, 0);
        EXPECT_EQ(Width(), 40);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(RasterEffectsCommands, CropKeepsTheZoomedWindowAndUndoBringsTheWholeImageBack) {
    struct Case {
        int bits;
        platform::gdi::Rect window;
    };
    // The windows are inclusive: 3..20 by 2..9 keeps 18 x 8 pixels, and 12..12 by 1..1 a single
    // one. The last reaches past the 45 x 30 image and is cut to 30..44 by 20..29, which leaves 15
    // x 10.
    for (const Case c : {Case{1, {3, 2, 20, 9}}, Case{4, {0, 0, 10, 10}}, Case{8, {5, 7, 44, 29}},
                         Case{24, {12, 1, 12, 1}}, Case{8, {30, 20, 400, 300}}}) {
        SCOPED_TRACE(c.bits);
        OpenPatternRaster(45, 30, c.bits, "scan.bmp");
        ASSERT_EQ(Send(RasterEditModeCommand), 0);
        const std::vector<uint32_t> before = Pixels();
        const auto table = WorkingRaster.BitMapInfo.bmiColors;
        // Crop takes two calls. The first only arms it, setting CropModeActive to 1 and switching
        // the zoom-window tool on; the second, with the flag at 2, cuts to the view rectangle.
        ASSERT_EQ(Send(CropCommand), 0);
        EXPECT_EQ(RasterTransform.CropModeActive, 1);
        EXPECT_EQ(ToolModes.ZoomWindowMode, 1);
        // The tool's completion: the window zoomed to, Crop again.
        ToolModes.ZoomWindowMode = 0;
        PixelAccess.ViewRect = c.window;
        RasterTransform.CropModeActive = 2;
        ASSERT_EQ(Send(CropCommand), 0);
        const int right = std::min(c.window.right, 44), bottom = std::min(c.window.bottom, 29);
        ASSERT_EQ(Width(), right - c.window.left + 1);
        ASSERT_EQ(Height(), bottom - c.window.top + 1);
        bool same = true;
        // Each kept pixel is looked up at its old place, so for the window starting at (5, 7) the
        // new corner must equal index 7 * 45 + 5 = 320.
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                same = same && Pixel(x, y) == before[size_t((y + c.window.top) * 45 + x + c.window.left)];
        EXPECT_TRUE(same);
        EXPECT_EQ(RasterTransform.CropModeActive, 0);
        EXPECT_EQ(Send(UndoRasterCommand), 0);
        ASSERT_EQ(Width(), 45);
        ASSERT_EQ(Height(), 30);
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors, table);
    }
}

TEST_F(RasterEffectsCommands, CropAfterAnEarlierEditUndoesStepByStep) {
    OpenPatternRaster(40, 24, 8, "scan.bmp");
    ASSERT_EQ(Send(RasterEditModeCommand), 0);
    const std::vector<uint32_t> original = Pixels();
    ASSERT_EQ(Send(MirrorVerticallyCommand), 0);
    const std::vector<uint32_t> mirrored = Pixels();
    // The view and the flag are set directly, going straight to the second call. Columns 4..19 and
    // rows 4..11 leave 16 x 8.
    PixelAccess.ViewRect = {4, 4, 19, 11};
    RasterTransform.CropModeActive = 2;
    ASSERT_EQ(Send(CropCommand), 0);
    ASSERT_EQ(Width(), 16);
    // An edit after the crop files the crop's step; UnDo walks back through all three.
    ASSERT_EQ(Send(MirrorHorizontallyCommand), 0);
    // Steps come back newest first: the mirror of the cropped image, which keeps the width at 16,
    // then the crop, which restores 40, then the first mirror. Each step has to carry its own
    // image size for this to work.
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Width(), 16);
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    ASSERT_EQ(Width(), 40);
    EXPECT_EQ(Pixels(), mirrored);
    EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Pixels(), original);
}

// ---- the program with a command file, on sheets ImageMagick draws and measures -----------------

class DeskewProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(morvanta::test::MorvantaProgram())) GTEST_SKIP() << "the program is not built";
        // identify too: a "convert" alone may be a stand-in that only shows pictures.
        if (!morvanta::test::HaveTool("convert") || !morvanta::test::HaveTool("identify"))
            GTEST_SKIP() << "ImageMagick is not installed";
    }
    // A 2400 x 1700 sheet at 300 dpi: a frame and the given lines, then turned by `turn` degrees.
    std::string Sheet(const std::string& name, const std::vector<std::string>& lines, double turn) {
        const std::string path = dir_ / name;
        // ImageMagick applies settings to the operators that follow them, so antialiasing is
        // switched off before anything is drawn, and the stroke is 4 for the frame but 3 for the
        // lines.
        std::vector<std::string> argv = {"convert", "-size", "2400x1700", "xc:white", "+antialias", "-fill", "none",
                                         "-stroke", "black", "-strokewidth", "4", "-draw", "rectangle 60,60 2340,1640",
                                         "-strokewidth", "3"};
        for (const std::string& l : lines)
            argv.insert(argv.end(), {"-draw", "line " + l});
        // The turn comes after the drawing so that frame and lines turn together. The white
        // background fills the corners it opens, and +repage drops the canvas offset it leaves.
        if (turn != 0.0) argv.insert(argv.end(), {"-background", "white", "-rotate", std::to_string(turn), "+repage"});
        // Turning blends edge pixels into greys. The threshold brings them back to black and
        // white, which Group 4 compression requires.
        argv.insert(argv.end(), {"-threshold", "50%", "-type", "bilevel", "-density", "300", "-units", "PixelsPerInch",
                                 "-compress", "Group4", path});
        EXPECT_EQ(morvanta::test::RunTool(argv), 0);
        return path;
    }
    // ImageMagick's own skew measure, in degrees.
    double MeasuredSkew(const std::string& path) {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"convert", path, "-deskew", "40%", "-format", "%[deskew:angle]", "info:"}, &out),
                  0);
        // atof gives 0 for text that is no number, which would read as a level sheet; the check on
        // the tool's exit status above catches a failed run.
        return std::atof(out.c_str());
    }
    std::string Size(const std::string& path) {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"identify", "-format", "%wx%h", path}, &out), 0);
        return out;
    }
    std::string Signature(const std::string& path) {
        std::string out;
        EXPECT_EQ(morvanta::test::RunTool({"identify", "-format", "%#", path}, &out), 0);
        return out;
    }
    int Deskew(const std::string& in, const std::string& out) {
        const std::string file = dir_ / "deskew.cmd";
        // The command file gives each command and each file name a line of its own, and EXIT at
        // the end closes the program so that the run can return.
        morvanta::test::WriteFileText(file, "LOADRASTER\n" + in + "\nAUTODESKEW\nSAVEASRASTER\n" + out +
                                                "\nSAVERASTERTIFCCITT4\nEXIT\n");
        // The home, configuration and cache folders point into the temporary directory, so the
        // user's own settings neither affect the run nor get changed by it.
        return morvanta::test::RunTool({"env", "HOME=" + (dir_ / "home"), "XDG_CONFIG_HOME=" + (dir_ / "config"),
                                        "XDG_CACHE_HOME=" + (dir_ / "cache"), morvanta::test::MorvantaProgram(),
                                        "--headless", "--program-dir", dir_ / "program", "--work-dir", dir_ / "work",
                                        file});
    }
    morvanta::test::TempDir dir_;
};

TEST_F(DeskewProgram, StraightSheetsStayPixelForPixelAndSkewedOnesComeBackLevel) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        double turn;
    };
    const Case cases[] = {
        {"plain", {"300,400 1900,400", "700,300 1200,1400"}, 0},
        {"slant down the left margin", {"90,30 140,1660", "300,400 1900,400"}, 0},
        {"slant along the top margin", {"30,90 2370,150", "1200,300 1200,1500"}, 0},
        {"slants in both margins", {"90,30 150,1660", "30,140 2370,80", "500,500 1800,1200"}, 0},
        {"turned 1.5 degrees", {"300,400 1900,400", "700,300 1200,1400"}, 1.5},
        {"turned -2.2 degrees", {"300,400 1900,400", "1500,300 1500,1400"}, -2.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string in = Sheet("in.tif", k.lines, k.turn), out = dir_ / "out.tif";
        // Checks the input first: ImageMagick reports a turned sheet with the opposite sign, so
        // 1.5 degrees reads as about -1.5. Sheets with slanted margin lines must still read as
        // level, or the test would expect the wrong thing.
        ASSERT_NEAR(MeasuredSkew(in), -k.turn, 0.2);
        ASSERT_EQ(Deskew(in, out), 0);
        EXPECT_NEAR(MeasuredSkew(out), 0.0, 0.2);
        // Only unturned sheets can be held to the same size and pixels; a turned one has been
        // resampled.
        if (k.turn == 0) {
            EXPECT_EQ(Size(out), Size(in));
            EXPECT_EQ(Signature(out), Signature(in)); // of the pixels alone
        }
    }
}

} // namespace
