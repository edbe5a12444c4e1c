// Rotate by Degrees, Skew and Scale of the raster, and the turn and scale of the floating
// selection by value: Cancel in any of their dialogs changes nothing, the dialogs' values reach
// the transforms, and a floating image turned and then undone gives the raster back byte for byte.
#include "document_fixture.h"

#include "core/raster/view_rect.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_transform.h"
#include "shell/app/command_ids.h"
#include "shell/app/mode_view_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "view/display/view_mapping.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace ui = platform::ui;

// Fixture for the transforms of the whole raster and of a floating selection. ScriptedUser fills
// in the dialogs, so its answers must be lined up before the command is sent; results are read
// from the raster, the paste rectangle and the message box log.
class RasterTransformCommands : public DocumentFixture {
  protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        RegisterModeAndViewCommands();
        RegisterRasterEditCommands();
        // Lets UnpickCommand be dispatched with no effect.
        RegisterCommandHandler(UnpickCommand, [](ui::WindowHandle) { return 0; });
    }
    int Send(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    static int W() { return WorkingRaster.BitMapInfo.bmiHeader.biWidth; }
    static int H() { return int(RasterHeight()); }
    static uint32_t Pixel(int x, int y) {
        return ReadRowPixel(WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride, x,
                            WorkingRaster.BitMapInfo.bmiHeader.biBitCount);
    }
    // Copies whole rows, padding included, so comparing two results is stricter than comparing
    // pixels.
    static std::vector<uint8_t> Bytes() {
        return {WorkingRaster.RasterBits, WorkingRaster.RasterBits + size_t(WorkingRaster.RasterStride) * size_t(H())};
    }
    // A closed outline with inclusive corners: 4 to 13 is 10 columns wide. Both flags are set, as
    // for a selection just drawn.
    static void Select(double l, double t, double r, double b) {
        RasterSelection.DrawnPolygon = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
        RasterSelection.SelectionPolygonShown = RasterSelection.SelectionPolygonNew = 1;
    }
    // Empties the message queue, so a later look at it finds only what came after this call.
    static void DropPostedMessages() {
        ui::Msg msg;
        while (ui::PeekMessage(&msg, {}, ui::PM_REMOVE)) {
        }
    }
    // The rectangle lifted by Move: it floats at its place.
    void Float(double l, double t, double r, double b) {
        // A failed ASSERT here leaves only this helper, not the calling test, which then carries
        // on without a floating image.
        ASSERT_EQ(Send(RasterEditModeCommand), 0);
        Select(l, t, r, b);
        // LiftRasterSelection is called directly and not through MoveCommand, so the mode is set
        // here first.
        RasterSelection.MoveMode = 1;
        ASSERT_EQ(LiftRasterSelection(window_), 0);
        ASSERT_EQ(RasterPaste.PasteMoveActive, 1);
    }
};

TEST_F(RasterTransformCommands, CancelInEveryDialogChangesNothing) {
    struct Case {
        int command;
        const char* dialog;
        int edit; // an edit the user types into before Cancel
        bool floating;
    };
    // Three cases change the whole raster and two a floating selection; the last field decides
    // whether an image is lifted first.
    for (const Case c : {Case{RasterRotateByDegreesCommand, "ROTATE", 1000, false},
                         Case{SkewCommand, "RASTERSKEW", 2891, false}, Case{RasterScaleCommand, "SCALERASTER", 1053, false},
                         Case{RotateSelectionByValueCommand, "ROTATE", 1000, true},
                         Case{ScaleSelectionByValueCommand, "SCALEVECTOR", 2215, true}}) {
        SCOPED_TRACE(c.command);
        OpenPatternRaster(30, 20, 8, "scan.bmp");
        if (c.floating) Float(4, 3, 13, 9);
        const std::vector<uint8_t> before = Bytes();
        // Taken after the lift, so for the floating cases it holds the lifted image that Cancel
        // must leave alone.
        const RasterBuffer paste = ImageBuffers.PasteBuffer;
        const int32_t left = RasterSelection.PasteRect[0], top = RasterSelection.PasteRect[1];
        // Settings other than neutral ones: if Cancel still ran the transform, a scale of 2 would
        // show at once as a width of 60 instead of 30.
        RasterTransform.RasterSkewX = 10, RasterTransform.RasterScaleX = 2;
        ui::ClearMessageBoxLog();
        {
            platform::headless::ScriptedUser user;
            user.OnDialog(c.dialog).Type(c.edit, "45").Press(ui::IDCANCEL);
            EXPECT_EQ(Send(c.command), 0);
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
        }
        EXPECT_TRUE(ui::MessageBoxLog().empty()); // not even the undo question
        EXPECT_EQ(W(), 30);
        EXPECT_EQ(H(), 20);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, paste.pixels);
        EXPECT_EQ(RasterSelection.PasteRect[0], left);
        EXPECT_EQ(RasterSelection.PasteRect[1], top);
        if (!c.floating) {
            EXPECT_EQ(RasterTransform.RotationAngle, 0);
        }
        // The records are global; without this a floating image would carry over into the next
        // case.
        ResetAllRecords();
        // The reset also forgets the work and undo folders: the next case's undo file goes there.
        morvanta::test::UseShellWorkFolder(work_.Path());
    }
}

TEST_F(RasterTransformCommands, RotateByDegreesTurnsTheRasterByTheTypedAngle) {
    // Unequal sides reveal a turn that forgets to swap width and height. At 4 bits, a row of 13
    // pixels ends in the middle of a byte.
    OpenPatternRaster(13, 7, 4, "scan.bmp");
    std::vector<uint32_t> before;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            before.push_back(Pixel(x, y));
    platform::headless::ScriptedUser user;
    user.OnDialog("ROTATE").Type(1000, "90").Press(ui::IDOK);
    // The undo question comes before the raster is changed, and Yes lets the turn go ahead.
    user.AnswerNextQuestion(ui::IDYES);
    EXPECT_EQ(Send(RasterRotateByDegreesCommand), 0);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    ASSERT_EQ(W(), 7);
    ASSERT_EQ(H(), 13);
    // A clockwise quarter turn takes (x, y) to (6 - y, x): the top left (0, 0) goes to the top
    // right (6, 0), and (12, 6) goes to (0, 12).
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(Pixel(6 - y, x), before[size_t(y * 13 + x)]) << x << "," << y;
}

TEST_F(RasterTransformCommands, SkewAndScaleTakeTheDialogsValues) {
    struct Case {
        int command;
        const char* dialog;
        std::vector<std::pair<int, std::string>> typed;
        int comboIndex; // -1 none
        int width, height;
    };
    // Each raster starts at 30 x 20. A skew of 45 degrees doubles the side it acts on, to 60 or
    // 40, and -90 is held to -45. Factors multiply the sides: 30 * 0.5 = 15 and 20 * 1.5 = 30. In
    // the last case -4 counts as 1.0, so the width stays 30 while the height doubles.
    const std::vector<Case> cases = {
        {SkewCommand, "RASTERSKEW", {{2891, "45"}, {2892, "0"}}, -1, 60, 20},
        {SkewCommand, "RASTERSKEW", {{2891, "0"}, {2892, "-90"}}, -1, 30, 40}, // kept within 45
        {RasterScaleCommand, "SCALERASTER", {{1053, "0.5"}, {1054, "1.5"}}, 0, 15, 30},
        {RasterScaleCommand, "SCALERASTER", {{1053, "3"}, {1054, "3"}}, 1, 60, 40}, // Tile 2x2 forces 2
        {RasterScaleCommand, "SCALERASTER", {{1053, "-4"}, {1054, "2"}}, 0, 30, 40}, // not above 0: 1.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog + std::to_string(c.width));
        OpenPatternRaster(30, 20, 1, "scan.tif");
        platform::headless::ScriptedUser user;
        auto& dialog = user.OnDialog(c.dialog);
        // The list entry is chosen before the factors are typed, so the tile case shows that a 3
        // entered afterwards still ends as 2.
        if (c.comboIndex >= 0) dialog.Select(2862, c.comboIndex);
        for (const auto& [id, text] : c.typed)
            dialog.Type(id, text);
        dialog.Press(ui::IDOK);
        user.AnswerNextQuestion(ui::IDYES);
        EXPECT_EQ(Send(c.command), 0);
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
        EXPECT_EQ(W(), c.width);
        EXPECT_EQ(H(), c.height);
        ResetAllRecords();
    }
}

TEST_F(RasterTransformCommands, AKernelScaleOfAnIndexedRasterIsRefusedBeforeTheQuestion) {
    OpenPatternRaster(30, 20, 8, "scan.bmp");
    const std::vector<uint8_t> before = Bytes();
    platform::headless::ScriptedUser user;
    // Entry 3 of the list is a kernel scale. No answer to a question is lined up, since none may
    // be asked.
    user.OnDialog("SCALERASTER").Select(2862, 3).Type(1053, "2").Press(ui::IDOK);
    ui::ClearMessageBoxLog();
    // The refusal returns 0, so only the logged warning and the unchanged bytes tell it from a
    // finished scale.
    EXPECT_EQ(Send(RasterScaleCommand), 0);
    EXPECT_TRUE(Logged("are not available for this 8bit image."));
    EXPECT_TRUE(Logged("Raster File Warning"));
    // Its absence proves the order: the depth is checked before the undo question is put.
    EXPECT_FALSE(Logged("UnDo Warning Message"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(RasterTransformCommands, AFloatingImageTurnedByValueIsExactAndUndoneByteForByte) {
    OpenPatternRaster(40, 30, 8, "scan.bmp");
    const std::vector<uint8_t> original = Bytes();
    std::vector<uint32_t> area; // the selection, 10 x 6 from (10, 8)
    for (int y = 8; y <= 13; ++y)
        for (int x = 10; x <= 19; ++x)
            area.push_back(Pixel(x, y));
    // With these settings the floating pixels replace what lies under them, which the exact
    // comparisons below depend on.
    RasterPaste.PasteCopyOver = 1, RasterPaste.PasteMergeWith = 0;
    Float(10, 8, 19, 13);
    ASSERT_EQ(Bytes(), original); // lifted and drawn back at its place
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("ROTATE").Type(1000, "90").Press(ui::IDOK);
        EXPECT_EQ(Send(RotateSelectionByValueCommand), 0);
        EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    }
    // A quarter turn clockwise about the centre (14.5, 10.5): 6 x 10 from (12, 6).
    const auto& r = RasterSelection.PasteRect;
    // r refers to the live rectangle, so the same name gives the new place after the second turn.
    ASSERT_EQ(r[2] - r[0] + 1, 6);
    ASSERT_EQ(r[3] - r[1] + 1, 10);
    // The lifted box runs from 10 to 19 and from 8 to 13, so its centre is (14.5, 10.5). Columns
    // 12 to 17 and rows 6 to 15 have that same centre.
    EXPECT_NEAR((r[0] + r[2]) / 2.0, 14.5, 0.5);
    EXPECT_NEAR((r[1] + r[3]) / 2.0, 10.5, 0.5);
    // Area pixel (x, y) lands at (5 - y, x) inside the new box, so the area's top left becomes its
    // top right.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(r[0] + 5 - y, r[1] + x), area[size_t(y * 10 + x)]) << x << "," << y;
    // Outside both rectangles nothing changed.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inOld = x >= 10 && x <= 19 && y >= 8 && y <= 13;
            const bool inNew = x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
            // Pixels of the old place that the turned image no longer covers are not compared
            // here.
            if (!inOld && !inNew) {
                // One byte holds one pixel at 8 bits, so the byte at y * stride + x is the pixel
                // value itself.
                ASSERT_EQ(Pixel(x, y), original[size_t(y) * size_t(WorkingRaster.RasterStride) + size_t(x)]);
            }
        }
    // A second turn to 180 starts from the lifted image, not from the turned one.
    {
        platform::headless::ScriptedUser user;
        user.OnDialog("ROTATE").Type(1000, "180").Press(ui::IDOK);
        EXPECT_EQ(Send(RotateSelectionByValueCommand), 0);
    }
    // Had the 180 degrees been added to the earlier 90, the box would be 6 wide instead of 10.
    ASSERT_EQ(r[2] - r[0] + 1, 10);
    // A half turn takes (x, y) to (9 - x, 5 - y): the area's first pixel ends in the bottom right
    // corner.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(r[0] + 9 - x, r[1] + 5 - y), area[size_t(y * 10 + x)]) << x << "," << y;
    // Every step the floating image filed undone: the raster as it was.
    const int steps = RasterSelection.FloatUndoSteps;
    // The number was copied before the loop, because undoing may change the live one. At least one
    // step must exist, or the loop would undo nothing.
    EXPECT_GE(steps, 1);
    for (int i = 0; i < steps; ++i)
        EXPECT_EQ(Send(UndoRasterCommand), 0);
    EXPECT_EQ(Bytes(), original);
}

TEST_F(RasterTransformCommands, AFloatingImageScaledByValueKeepsItsCentre) {
    OpenPatternRaster(40, 30, 8, "scan.bmp");
    RasterPaste.PasteCopyOver = 1, RasterPaste.PasteMergeWith = 0;
    Float(10, 8, 19, 13);
    std::vector<uint32_t> area;
    // The expected pixels come from MoveBuffer, the image as lifted, and not from the raster.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            area.push_back(ReadRowPixel(ImageBuffers.MoveBuffer.RowFromTop(y), x, 8));
    platform::headless::ScriptedUser user;
    user.OnDialog("SCALEVECTOR").Type(2215, "2").Type(2216, "2").Press(ui::IDOK);
    EXPECT_EQ(Send(ScaleSelectionByValueCommand), 0);
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    const auto& r = RasterSelection.PasteRect;
    // Twice the lifted 10 x 6.
    ASSERT_EQ(r[2] - r[0] + 1, 20);
    ASSERT_EQ(r[3] - r[1] + 1, 12);
    // The centre may be off by half a pixel, since the box edges are whole pixels.
    EXPECT_NEAR((r[0] + r[2]) / 2.0, 14.5, 0.5);
    EXPECT_NEAR((r[1] + r[3]) / 2.0, 10.5, 0.5);
    // Each lifted pixel becomes a 2 x 2 block. The divisions drop the remainder: (7, 5) reads row
    // 2, column 3, which is area[23].
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Pixel(r[0] + x, r[1] + y), area[size_t(y / 2 * 10 + x / 2)]) << x << "," << y;
}

TEST_F(RasterTransformCommands, AfterATypedTurnOrScaleThePointerClicksTheOutlinesCentre) {
    struct Case {
        int command;
        const char* dialog;
        int edit;
        const char* value;
    };
    // Scaling fills in just one of its two factors; the centre is what is checked here, not the
    // size.
    for (const Case c : {Case{ScaleSelectionByValueCommand, "SCALEVECTOR", 2215, "2"},
                         Case{RotateSelectionByValueCommand, "ROTATE", 1000, "90"}}) {
        SCOPED_TRACE(c.dialog);
        OpenPatternRaster(40, 30, 8, "scan.bmp");
        RasterPaste.PasteCopyOver = 1, RasterPaste.PasteMergeWith = 0;
        Float(10, 8, 19, 13);
        // Done after the lift, so messages from lifting are not taken for the click.
        DropPostedMessages();
        // Starts the pointer in a corner, so finding it at the centre later means the command
        // moved it.
        ASSERT_TRUE(ui::SetCursorPos(0, 0));
        {
            platform::headless::ScriptedUser user;
            user.OnDialog(c.dialog).Type(c.edit, c.value).Press(ui::IDOK);
            EXPECT_EQ(Send(c.command), 0);
        }
        // The outline's box is centred where the lifted area was: (14.5, 10.5).
        platform::gdi::Point p;
        ASSERT_TRUE(ui::GetCursorPos(&p));
        // GetCursorPos answers in screen coordinates. They are turned into window and then image
        // coordinates before being compared.
        ASSERT_TRUE(ui::ScreenToClient(window_, &p));
        const ViewPoint at = ClientToImage(p.x, p.y);
        // The pointer stands on whole window pixels, so a tolerance of one image pixel is allowed.
        EXPECT_NEAR(at.x, 14.5, 1.0);
        EXPECT_NEAR(at.y, 10.5, 1.0);
        // A press and a release there wait in the queue, as a click on the floating image.
        std::vector<unsigned> posted;
        ui::Msg msg;
        // Every waiting message is removed, but only left button presses and releases are kept.
        while (ui::PeekMessage(&msg, {}, ui::PM_REMOVE))
            if (msg.message == ui::WM_LBUTTONDOWN || msg.message == ui::WM_LBUTTONUP) {
                posted.push_back(msg.message);
                // The click must carry the same window position the pointer has.
                EXPECT_EQ(msg.lParam, ui::MakeLParam(p.x, p.y));
            }
        // Exactly one press and then one release; a second click or the reverse order fails.
        EXPECT_EQ(posted, (std::vector<unsigned>{ui::WM_LBUTTONDOWN, ui::WM_LBUTTONUP}));
    }
}

} // namespace
