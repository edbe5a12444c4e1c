// OCR > Char Size: a click on a raster character and a rectangle round a vector one set the largest
// character size through real mouse messages on the main window; a click on paper or a rectangle
// dragged backwards leaves the pick on, and the raster comes back byte for byte.
#include "shell_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/working_raster.h"
#include "platform/ui/window.h"
#include "platform/headless/scripted_user.h"
#include "recognition/ocr/state.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "shell/app/command_ids.h"
#include "tests/shell/shell_test_window.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;

class OcrCharSizePick : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 1, (work / "scan.bmp")), 0);
        // Paper everywhere: whichever byte reads as no ink.
        FillRows(0x00);
        if (TestRasterPixel(0, 0, WorkingRaster.RasterBits) == 1) FillRows(0xFF);
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
    }
    void FillRows(uint8_t byte) {
        for (int y = 0; y < 300; ++y)
            for (int i = 0; i < WorkingRaster.RasterStride; ++i)
                WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + i] = byte;
        paper_ = byte;
    }
    void Ink(int left, int top, int width, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                uint8_t& b = WorkingRaster.RasterBits[int64_t(y) * WorkingRaster.RasterStride + x / 8];
                b = uint8_t(b ^ (0x80 >> (x % 8)));
            }
    }
    std::vector<uint8_t> Pixels() const {
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * 300};
    }
    void Command(int id) { SendMessage(window_, WM_COMMAND, MakeWParam(unsigned(id), 0), 0); }
    // The client point over the middle of an image pixel, as the tool cursor shows it.
    static Point ClientOf(double x, double y) {
        const ViewPoint c = ClientToImage(0, 0);
        (void)c;
        const ViewPoint p = ImageToClient(x, y);
        const int offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(p.x)) + offset, int32_t(std::lround(p.y)) + offset};
    }
    void Drag(Point from, Point to) {
        SendMessage(window_, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(from.x, from.y));
        if (from.x != to.x || from.y != to.y) {
            SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam((from.x + to.x) / 2, (from.y + to.y) / 2));
            SendMessage(window_, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(to.x, to.y));
        }
        SendMessage(window_, WM_LBUTTONUP, 0, MakeLParam(to.x, to.y));
    }
    WindowHandle window_;
    uint8_t paper_ = 0;
};

TEST_F(OcrCharSizePick, AClickedCharacterSetsTheLargestSizeAndThePickEnds) {
    struct Case {
        int width, height;
        int expectedMax, expectedMin;
    };
    // 20 high and 12 wide: 20 + 20 / 5; 3 by 3 under the minimum of 6: the maximum 3, the minimum 4.
    for (const Case c : {Case{12, 20, 24, 6}, Case{30, 10, 36, 6}, Case{3, 3, 3, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ApplicationDefaults.OcrMinCharSize = 6;
        FillRows(paper_);
        Ink(100, 120, c.width, c.height);
        const std::vector<uint8_t> before = Pixels();
        Command(RasterCharSizeCommand);
        ASSERT_EQ(Ocr.CharSizeRasterMode, 1);
        EXPECT_EQ(ToolModes.PointerMode, 0);
        // The click lands two pixels beside the ink: the nearest ink within five pixels is taken.
        const Point click = ClientOf(100 + c.width + 1.5, 120 + 0.5);
        Drag(click, click);
        EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, c.expectedMax);
        EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize1, c.expectedMax);
        EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize2, c.expectedMax);
        EXPECT_EQ(ApplicationDefaults.OcrMinCharSize, c.expectedMin);
        EXPECT_EQ(Ocr.CharSizeRasterMode, 0);
        EXPECT_EQ(ToolModes.PointerMode, 1);
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(TextStrings.RasterObjectLast, -1); // the measured object is not kept
    }
}

TEST_F(OcrCharSizePick, AClickOnPaperBeepsAndThePickStaysOn) {
    Ink(100, 120, 12, 20);
    const std::vector<uint8_t> before = Pixels();
    Command(RasterCharSizeCommand);
    (void)TakeBeepCount();
    const Point click = ClientOf(300.5, 250.5);
    Drag(click, click);
    EXPECT_EQ(TakeBeepCount(), 1);
    EXPECT_EQ(Ocr.CharSizeRasterMode, 1);
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, ApplicationDefaultsRecord{}.OcrMaxCharSize);
    EXPECT_EQ(Pixels(), before);
    // The command again ends the pick without a size.
    Command(RasterCharSizeCommand);
    EXPECT_EQ(Ocr.CharSizeRasterMode, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

TEST_F(OcrCharSizePick, ARectangleRoundAVectorCharacterSetsTheSizeAndTheScale) {
    Command(VectorCharSizeCommand);
    ASSERT_EQ(Ocr.CharSizeVectorMode, 1);
    ASSERT_EQ(ToolModes.VectorEditMode, 1);
    // Dragged up and to the left: no size, a beep, the pick stays on.
    (void)TakeBeepCount();
    Drag(ClientOf(120, 140), ClientOf(100, 100));
    EXPECT_EQ(TakeBeepCount(), 1);
    EXPECT_EQ(Ocr.CharSizeVectorMode, 1);
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, ApplicationDefaultsRecord{}.OcrMaxCharSize);
    const ViewPoint a = ClientToImage(ClientOf(100, 100).x, ClientOf(100, 100).y);
    const ViewPoint b = ClientToImage(ClientOf(110, 120).x, ClientOf(110, 120).y);
    const int size = int(std::max(std::ceil(b.x - a.x), std::ceil(b.y - a.y)));
    Drag(ClientOf(100, 100), ClientOf(110, 120));
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, size + size / 5);
    EXPECT_EQ(ApplicationDefaults.OcrWorkingMaxCharSize1, size + size / 5);
    EXPECT_DOUBLE_EQ(Ocr.OcrSizeScale, 48.0 / (size + size / 5));
    EXPECT_EQ(Ocr.CharSizeVectorMode, 0);
    EXPECT_EQ(ToolModes.RectangleTool, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

// Train > Pick > Training Set: each clicked character is asked for and added as many times as
// typed; the sizes stay, the raster comes back, and the pick stays on until it is unticked.
// The "Char Edit" dialog's OK button is hidden: Enter sends it.
void PressEnter(WindowHandle dialog) {
    (void)SendMessage(dialog, WM_COMMAND, MakeWParam(IDOK, 0), 0);
}

TEST_F(OcrCharSizePick, TrainingPicksAddTheTypedCharacterAndStayOn) {
    TrainingSetRecords& set = CurrentTrainingSet();
    TrainingShape first;
    first.Char = 'Z';
    first.Cells[1] = 1;
    ASSERT_EQ(AppendTrainingShape(set, first), 1);
    Ink(100, 120, 8, 20); // a bar
    Ink(200, 120, 14, 4); // a dash
    const std::vector<uint8_t> before = Pixels();
    Command(PickTrainingSetCommand);
    ASSERT_EQ(Training.TrainingPickMode, 1);
    ASSERT_EQ(Ocr.CharSizeRasterMode, 1);
    EXPECT_EQ(Status.PromptText, "Picking active - Untick Pick>Training Set when done.");
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRCharIn")
            .Inspect([](WindowHandle dialog) { EXPECT_EQ(GetDlgItemText(dialog, 1000), "?"); })
            .Type(1000, "Ix3")
            .Inspect(PressEnter);
        const Point click = ClientOf(104.5, 130.5);
        Drag(click, click);
        for (const std::string& p : user.Problems()) ADD_FAILURE() << p;
    }
    ASSERT_EQ(set.Count, 4);
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(set.Shapes[size_t(i)].Char, 'I');
        EXPECT_TRUE(set.Shapes[size_t(i)].SameCells(set.Shapes[2]));
    }
    // Eight by twenty is stretched across the grid: all of it is ink.
    EXPECT_EQ(set.Shapes[2].InkCells(), 192);
    {
        // "?" is never a training character: a beep and nothing added.
        platform::headless::ScriptedUser user;
        user.OnDialog("OCRCharIn").Inspect(PressEnter);
        (void)TakeBeepCount();
        const Point click = ClientOf(205.5, 121.5);
        Drag(click, click);
        EXPECT_EQ(TakeBeepCount(), 1);
    }
    EXPECT_EQ(set.Count, 4);
    EXPECT_EQ(ApplicationDefaults.OcrMaxCharSize, ApplicationDefaultsRecord{}.OcrMaxCharSize) << "a training pick sets no size";
    EXPECT_EQ(Ocr.CharSizeRasterMode, 1);
    EXPECT_EQ(Pixels(), before);
    EXPECT_EQ(TextStrings.RasterObjectLast, -1);
    Command(PickTrainingSetCommand);
    EXPECT_EQ(Training.TrainingPickMode, 0);
    EXPECT_EQ(Ocr.CharSizeRasterMode, 0);
    EXPECT_EQ(ToolModes.PointerMode, 1);
}

TEST_F(OcrCharSizePick, TheSelectToolEndsATrainingPick) {
    TrainingShape first;
    first.Char = 'Z';
    first.Cells[1] = 1;
    ASSERT_EQ(AppendTrainingShape(CurrentTrainingSet(), first), 1);
    Command(RasterEditModeCommand);
    Command(PickTrainingSetCommand);
    ASSERT_EQ(Training.TrainingPickMode, 1);
    Command(RasterSelectCommand);
    EXPECT_EQ(Training.TrainingPickMode, 0) << "a click meant for the selection would train a shape";
    EXPECT_EQ(Ocr.CharSizeRasterMode, 0);
    EXPECT_EQ(ToolModes.SelectMode, 1);
}

} // namespace
