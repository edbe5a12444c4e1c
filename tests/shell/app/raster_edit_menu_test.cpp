// The Raster Edit menu's own items on the main window: the Flood tool (its click fills the region of
// the clicked colour inside the view with the drawing colour, as one undo step), the pen width
// items, Solid Fill, Select, UnPick and the S key's colour separation.
#include "mouse_messages.h"
#include "shell_fixture.h"

#include "core/raster/pixel_access.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/dib.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/window.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_edit/raster_text.h"
#include "raster_edit/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/menu_state.h"
#include "shell/app/view_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_text_strings.h"
#include "tests/shell/shell_test_window.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace platform::ui;
using platform::gdi::Point;
using platform::gdi::Rgb;

// The three depths lay this width out differently: a row takes 15 bytes at 1 bit, 120 at 8 bits
// and 360 at 24 bits, before padding to a multiple of four. The helpers therefore step from row to
// row by RasterStride and never by the width.
constexpr int kWidth = 120, kHeight = 90;
// The closed outline the floods are tested against: its inside is 21..59 x 21..49.
constexpr int kLeft = 20, kTop = 20, kRight = 60, kBottom = 50;

// Fixture that drives the real main window by command and mouse messages and then reads the
// outcome from the global state and from the raster's own memory. A test calls Open for a raster
// of the depth it needs, picks a colour with ChooseColour, sends commands and clicks, and compares
// pixels through At, Values or Bytes. Coordinates in the tests are image pixels; ClientOf turns
// them into window points.
class RasterEditMenu : public ShellTest {
  protected:
    // Opens no raster, because the flood test for missing preconditions needs the bare window
    // first; the other tests begin with Open.
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    // A white raster of the depth with the black outline, on the view in raster edit mode.
    void Open(int bits) {
        ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(kWidth, kHeight, bits, (work / "scan.bmp")), 0);
        auto& info = WorkingRaster.BitMapInfo;
        // Entry i becomes the grey (i, i, i), so index 100 and Rgb(100, 100, 100) name the same
        // colour. The table goes both into the header copy and into the DC, which have to agree.
        if (bits == 8) {
            for (int i = 0; i < 256; ++i)
                info.bmiColors[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, 256, info.bmiColors.data());
        }
        // All bits set is white in each depth used here: bit 1, index 255, or three bytes of 255.
        // The fill covers the row padding too.
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(kHeight));
        // Both ends are included, so the four sides meet at the corners and a flood has no gap to
        // leak through. A corner is drawn twice, which does no harm.
        for (int x = kLeft; x <= kRight; ++x)
            Black(x, kTop), Black(x, kBottom);
        for (int y = kTop; y <= kBottom; ++y)
            Black(kLeft, y), Black(kRight, y);
        // The pixels above were written behind the window's back, so the refresh comes last.
        // ZoomToExtents sets the mapping that ClientOf relies on to aim clicks.
        Command(RasterEditModeCommand);
        ViewModes.ShowRaster = 1;
        ZoomToExtents();
        Command(RefreshViewCommand);
    }
    // Sets one pixel directly in memory, with no undo step and no repaint. At 1 bit the leftmost
    // pixel is the high bit: x = 20 clears 0x80 >> 4 = 0x08 in byte 2. The default branch writes
    // three bytes per pixel and so fits 24-bit rasters only.
    static void Black(int x, int y) {
        uint8_t* row = WorkingRaster.RasterBits + int64_t(y) * WorkingRaster.RasterStride;
        switch (WorkingRaster.BitMapInfo.bmiHeader.biBitCount) {
        case 1:
            row[x >> 3] = uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
            break;
        case 8:
            row[x] = 0;
            break;
        default:
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
        }
    }
    // The drawing colour as a pick of the colour bar leaves it.
    static void ChooseColour(int index, platform::gdi::ColorRef colour) {
        // Index and colour are each held in two places, and both copies are set together so that
        // tools reading either one agree. An index of -1 stands for no colour chosen, as the
        // UnPick checks below show.
        Colour.DrawColorIndex = DrawColourFilter.DrawColorIndex = index;
        Colour.CurrentColour = DrawColourFilter.DrawColorCustom = colour;
    }
    // A pixel as a read reports it. The index alone is not enough at 24 bits, where the flood test
    // expects 999 and identifies the fill by its colour.
    struct Value {
        int index;
        platform::gdi::ColorRef colour;
        bool operator==(const Value&) const = default;
    };
    // The index must be read first: the colour is taken from PixelAccess, where the latest read
    // left it, so both belong to the same pixel only in this order.
    static Value At(int x, int y) {
        const int index = GetRasterPixel(x, y, WorkingRaster.RasterBits);
        return {index, PixelAccess.LastReadColor};
    }
    // Row by row from the top of memory, so pixel (x, y) sits at y * kWidth + x; (40, 35) is entry
    // 4240 of 10800.
    static std::vector<Value> Values() {
        std::vector<Value> values;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                values.push_back(At(x, y));
        return values;
    }
    // A copy of the whole buffer, padding included, that stays as it was while the raster changes.
    // Comparing two of them is stricter than comparing Values.
    static std::vector<uint8_t> Bytes() {
        return {WorkingRaster.RasterBits,
                WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * kHeight};
    }
    // Strict comparisons leave the outline itself out, which makes 39 x 29 pixels.
    static bool Inside(int x, int y) { return x > kLeft && x < kRight && y > kTop && y < kBottom; }
    static bool Checked(int id) { return GetMenuState(MainMenu(), unsigned(id), MF_BYCOMMAND) & MF_CHECKED; }
    static bool ButtonDown(int button) { return Toolbar.ToolbarButtonState[size_t(button)] & ButtonChecked; }
    // The client point over the centre of an image pixel.
    static Point ClientOf(int x, int y) {
        // Aiming at the centre keeps the rounding to whole client pixels from slipping onto a
        // neighbour. The tool offset is added because the view subtracts it from the pointer
        // position before mapping back to the image.
        const ViewPoint v = ImageToClient(x + 0.5, y + 0.5);
        const int32_t offset = ToolCursor.ToolPixelOffset;
        return {int32_t(std::lround(v.x)) + offset, int32_t(std::lround(v.y)) + offset};
    }
    void Command(int id) { morvanta::test::SendCommandMessage(window_, id); }
    // The queue is emptied afterwards so that work the click only posted is finished before the
    // test looks at the result.
    void Click(int x, int y) {
        morvanta::test::SendClick(window_, ClientOf(x, y));
        morvanta::test::PumpPostedMessages();
    }
    WindowHandle window_;
};

TEST_F(RasterEditMenu, TheFloodFillsTheClickedRegionWithTheDrawingColourAndUndoGivesItBack) {
    struct Case {
        int bits, index;
        platform::gdi::ColorRef colour;
    };
    // Index 0 is black at 1 bit, 100 is a grey table entry at 8 bits, and at 24 bits the colour
    // itself decides, with 999 as the index.
    for (const Case c :
         {Case{1, 0, Rgb(0, 0, 0)}, Case{8, 100, Rgb(100, 100, 100)}, Case{24, 999, Rgb(200, 30, 40)}}) {
        SCOPED_TRACE(c.bits);
        Open(c.bits);
        ChooseColour(c.index, c.colour);
        const std::vector<Value> before = Values();
        const std::vector<uint8_t> bytes = Bytes();
        Command(FloodCommand);
        ASSERT_EQ(PixelAccess.ProcessViewOnly, 1);
        (void)TakeBeepCount();
        // (40, 35) is the middle of the outlined box. The beep count was taken just before, so the
        // count read next belongs to this click alone.
        Click(40, 35);
        EXPECT_EQ(TakeBeepCount(), 0);
        const Value filled = At(40, 35);
        EXPECT_EQ(filled.index, c.index);
        if (c.bits == 24) {
            EXPECT_EQ(filled.colour, c.colour);
        }
        // Every pixel of the inside and nothing else: the outline holds the fill.
        const std::vector<Value> after = Values();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Value& v = after[size_t(y * kWidth + x)];
                if (Inside(x, y))
                    ASSERT_EQ(v, filled) << x << "," << y;
                else
                    ASSERT_EQ(v, before[size_t(y * kWidth + x)]) << x << "," << y;
            }
        // The flood has to leave the raster marked as not saved.
        EXPECT_EQ(Startup.RasterSaved, 0);
        // A single undo must restore each byte, which proves the fill is one step. It is sent with
        // the tool still on, so the next Flood command switches the tool off and the following
        // case starts clean.
        Command(UndoRasterCommand);
        morvanta::test::PumpPostedMessages();
        EXPECT_EQ(Bytes(), bytes);
        Command(FloodCommand);
        EXPECT_EQ(PixelAccess.ProcessViewOnly, 0);
    }
}

TEST_F(RasterEditMenu, TheFloodStaysInsideTheViewAndAClickOnTheDrawingColourOnlyBeeps) {
    Open(8);
    // A colour has to be chosen before the command, or the tool would not start. Changing it
    // afterwards, with the tool running, shows that the click uses the colour current at that
    // moment.
    ChooseColour(100, Rgb(100, 100, 100));
    Command(FloodCommand);
    // On the outline, which already has the drawing colour's value: a beep and nothing else.
    ChooseColour(0, Rgb(0, 0, 0));
    const std::vector<uint8_t> bytes = Bytes();
    (void)TakeBeepCount();
    // The left side at row 30 is black, index 0, the same as the drawing colour just chosen, so
    // there is nothing to fill.
    Click(kLeft, 30);
    EXPECT_EQ(TakeBeepCount(), 1);
    EXPECT_EQ(Bytes(), bytes);
    // Zoomed in, the white around the outline is flooded only as far as the view reaches.
    ChooseColour(100, Rgb(100, 100, 100));
    // Two steps bring both side edges of the view inside the image. The assertions below insist on
    // it: with no white columns outside the view, the test could not tell a bounded flood from an
    // unbounded one.
    Command(ZoomInCentreCommand);
    Command(ZoomInCentreCommand);
    const platform::gdi::Rect view = ClippedViewRect();
    ASSERT_GT(view.left, 0);
    ASSERT_LT(view.right, kWidth - 1);
    // x = 62 lies in the white just right of the outline's edge at 60; the row is the middle of
    // the view, so the click lands on visible white.
    const int x = kRight + 2, y = (view.top + view.bottom) / 2;
    ASSERT_TRUE(x >= view.left && x <= view.right);
    Click(x, y);
    EXPECT_EQ(TakeBeepCount(), 0);
    EXPECT_EQ(At(x, y).index, 100);
    // Before the click the raster holds only 0 and 255, so index 100 marks flooded pixels and
    // nothing else. They must lie in the view, whose right and bottom edges count as part of it,
    // and the closed box must stay dry.
    int changed = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const int index = At(px, py).index;
            const bool inView = px >= view.left && px <= view.right && py >= view.top && py <= view.bottom;
            if (index == 100) {
                ++changed;
                ASSERT_TRUE(inView) << px << "," << py;
                ASSERT_FALSE(Inside(px, py)) << px << "," << py;
            }
        }
    EXPECT_GT(changed, 0);
    // Opposite corners of the image lie beyond the view, since its left edge is above 0 and its
    // right edge below 119. They are joined to the clicked white, so only the view's limit keeps
    // them at 255.
    EXPECT_EQ(At(0, 0).index, 255);
    EXPECT_EQ(At(kWidth - 1, kHeight - 1).index, 255);
}

TEST_F(RasterEditMenu, FloodNeedsARasterAndAColourAndGivesThePenBackWhenItEnds) {
    // No raster: the refusal, and the tool stays off.
    Command(FloodCommand);
    EXPECT_EQ(PixelAccess.ProcessViewOnly, 0);
    EXPECT_TRUE(morvanta::test::MessageBoxLogged("No Raster File Loaded"));
    Open(1);
    // No drawing colour: only the button comes up again.
    Command(FloodCommand);
    EXPECT_EQ(PixelAccess.ProcessViewOnly, 0);
    EXPECT_FALSE(ButtonDown(57));
    ChooseColour(0, Rgb(0, 0, 0));
    // A width other than 1 is needed here: flooding sets the pen to 1, and only a different
    // earlier width shows that it is given back.
    Command(RasterPenWidth3Command);
    ASSERT_EQ(ApplicationDefaults.RasterPenWidth, 3);
    Command(FloodCommand);
    EXPECT_EQ(PixelAccess.ProcessViewOnly, 1);
    EXPECT_TRUE(Checked(FloodCommand));
    EXPECT_TRUE(ButtonDown(57));
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 1);
    EXPECT_EQ(Status.PromptText, "Flooding active - Untick Flood Fill Color when done.");
    Command(FloodCommand);
    EXPECT_EQ(PixelAccess.ProcessViewOnly, 0);
    EXPECT_FALSE(Checked(FloodCommand));
    EXPECT_FALSE(ButtonDown(57));
    EXPECT_EQ(ToolModes.PointerMode, 1);
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 3);
    EXPECT_TRUE(Checked(RasterPenWidth3Command));
    // U while flooding: the tool ends, the pen comes back and no colour is chosen any more.
    Command(FloodCommand);
    ASSERT_EQ(PixelAccess.ProcessViewOnly, 1);
    // Set by hand so that the -1 expected below can only come from UnPick clearing it.
    PixelAccess.ActiveColorIndex = 0;
    Command(UnpickCommand);
    EXPECT_EQ(PixelAccess.ProcessViewOnly, 0);
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 3);
    EXPECT_EQ(Colour.DrawColorIndex, -1);
    EXPECT_EQ(DrawColourFilter.DrawColorIndex, -1);
    EXPECT_EQ(PixelAccess.ActiveColorIndex, -1);
    // Raster Edit > UnPick ends a colour pick the same way.
    ChooseColour(0, Rgb(0, 0, 0));
    // The pick starts with a colour already chosen, so the final -1 shows that it was cleared and
    // not merely never set.
    Command(RasterPickCommand);
    ASSERT_EQ(ToolModes.PickMode, 1);
    Command(RasterUnpickCommand);
    EXPECT_EQ(ToolModes.PickMode, 0);
    EXPECT_FALSE(Checked(RasterPickCommand));
    EXPECT_FALSE(ButtonDown(56));
    EXPECT_EQ(Colour.DrawColorIndex, -1);
}

TEST_F(RasterEditMenu, ThePenWidthItemsSetThePenThatTheLineToolDrawsWith) {
    Open(8);
    // Ordered by width, so items[i] must set a pen of i + 1.
    const int items[] = {RasterPenWidth1Command, RasterPenWidth2Command, RasterPenWidth3Command,
                         RasterPenWidth4Command, RasterPenWidth5Command};
    for (int i = 0; i < 5; ++i) {
        Command(items[i]);
        EXPECT_EQ(ApplicationDefaults.RasterPenWidth, i + 1);
        // The widths exclude one another: choosing one must clear the check on the other four and
        // on the user-defined width.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(Checked(items[j]), i == j) << i << " " << j;
        EXPECT_FALSE(Checked(RasterPenWidthUserCommand));
    }
    Command(RasterPenWidth3Command);
    Command(RasterPenDrawCommand);
    Command(RasterDrawLineCommand);
    ChooseColour(0, Rgb(0, 0, 0));
    // The stroke runs along row 10 from x = 70 to 110, clear of the outline that ends at x = 60.
    // Column 90 is read later because it is far from both ends of the line.
    morvanta::test::SendDrag(window_, ClientOf(70, 10), ClientOf(110, 10));
    morvanta::test::PumpPostedMessages();
    // A horizontal line three pixels thick, the pen centred on the row.
    for (const int y : {8, 9, 10, 11, 12})
        EXPECT_EQ(At(90, y).index, y >= 9 && y <= 11 ? 0 : 255) << y;
}

TEST_F(RasterEditMenu, SolidFillTogglesTheShapeFillAndChecksTheRasterItem) {
    Open(8);
    Command(RasterPenDrawCommand);
    Command(RasterDrawRectangleCommand);
    ChooseColour(0, Rgb(0, 0, 0));
    // Filling is already on once the rectangle tool is chosen, so the first Solid Fill command
    // below turns it off and the second turns it on again.
    ASSERT_EQ(ToolModes.SolidFillOn, 1);
    Command(RasterSolidFillCommand);
    EXPECT_EQ(ToolModes.SolidFillOn, 0);
    EXPECT_FALSE(Checked(RasterSolidFillCommand));
    morvanta::test::SendDrag(window_, ClientOf(70, 60), ClientOf(100, 80));
    morvanta::test::PumpPostedMessages();
    // The rectangle spans 70..100 by 60..80. (70, 70) is on its left side and (85, 70) in its
    // middle, so the pair tells an outline from a filled shape.
    EXPECT_EQ(At(70, 70).index, 0);
    EXPECT_EQ(At(85, 70).index, 255) << "an outline only";
    Command(RasterSolidFillCommand);
    EXPECT_EQ(ToolModes.SolidFillOn, 1);
    EXPECT_TRUE(Checked(RasterSolidFillCommand));
    // The same corners as before, so the sides are black already and only the middle pixel can
    // show the fill.
    morvanta::test::SendDrag(window_, ClientOf(70, 60), ClientOf(100, 80));
    morvanta::test::PumpPostedMessages();
    EXPECT_EQ(At(85, 70).index, 0) << "filled";
}

TEST_F(RasterEditMenu, RasterSelectTurnsTheSelectToolOnAndOff) {
    Open(1);
    Command(RasterPenDrawCommand);
    Command(RasterSelectCommand);
    morvanta::test::PumpPostedMessages();
    EXPECT_EQ(ToolModes.SelectMode, 1);
    EXPECT_EQ(ToolModes.RasterSelectOn, 1);
    EXPECT_EQ(ToolModes.SelectByCursorOn, 1);
    EXPECT_TRUE(Checked(RasterSelectCommand));
    EXPECT_TRUE(Checked(VectorSelectCommand));
    EXPECT_TRUE(ButtonDown(27));
    // While selecting only the selection's own menu edits the raster.
    const auto barGrey = [](unsigned position) {
        // The menus on the bar are looked up by position, as a popup has no command id of its own.
        return (GetMenuState(MainMenu(), position, MF_BYPOSITION) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(barGrey(RasterEffectsMenuPosition));
    EXPECT_TRUE(Toolbar.ToolbarButtonState[30] & ButtonDisabled);
    EXPECT_TRUE(Toolbar.ToolbarButtonState[36] & ButtonDisabled);
    EXPECT_FALSE(Toolbar.ToolbarButtonState[27] & ButtonDisabled) << "Select itself stays available";
    // A selection window held when Select ends is let go.
    morvanta::test::SendDrag(window_, ClientOf(20, 20), ClientOf(60, 50));
    morvanta::test::PumpPostedMessages();
    ASSERT_EQ(RasterSelection.SelectionPolygonShown, 1);
    // The same command ends the tool. Raster edit mode must survive that, with the menus and
    // buttons available again.
    Command(RasterSelectCommand);
    morvanta::test::PumpPostedMessages();
    EXPECT_EQ(ToolModes.SelectMode, 0);
    EXPECT_EQ(ToolModes.RasterSelectOn, 0);
    EXPECT_EQ(RasterSelection.SelectionPolygonShown, 0);
    EXPECT_FALSE(Checked(RasterSelectCommand));
    EXPECT_FALSE(ButtonDown(27));
    EXPECT_EQ(ToolModes.RasterEditMode, 1);
    EXPECT_FALSE(barGrey(RasterEffectsMenuPosition));
    EXPECT_FALSE(barGrey(RasterEditMenuPosition));
    EXPECT_FALSE(Toolbar.ToolbarButtonState[30] & ButtonDisabled);
}

TEST_F(RasterEditMenu, TheSKeySeparatesColoursOnlyWhileAColourLayerIsChosen) {
    Open(8);
    VectorizeBuffers.ColourSelectOn = 0;
    Command(ToggleColourSelectCommand);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 0) << "no layer chosen";
    // One entry in the table is enough to count as a chosen layer. The command before it left the
    // switch at 0; from here on it toggles.
    RunDriver.ColourLayerTable[5] = -12;
    Command(ToggleColourSelectCommand);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 1);
    Command(ToggleColourSelectCommand);
    EXPECT_EQ(VectorizeBuffers.ColourSelectOn, 0);
}

// The Text tool's lines go into the raster as the drawing's text strings for the moment: the
// text painter draws exactly what the font layer draws for them, in one undo step, and the table
// is as before while the store keeps their bytes.
TEST_F(RasterEditMenu, RasterTextIsDrawnThroughTheTextStringsAndLeavesNoneBehind) {
    // The text store is reached through this path, so it has to lie in a folder that exists; the
    // last test breaks exactly this to make the store fail.
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    RasterText.RasterTextFont.Face = "Liberation Sans";
    struct Case {
        int bits, typedAngle;
    };
    for (const Case c : {Case{8, 0}, Case{24, 0}, Case{8, -30}, Case{1, 90}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.typedAngle);
        Open(c.bits);
        // Wipes out the outline that Open drew, leaving a raster that holds nothing but the text
        // once it is drawn.
        std::memset(WorkingRaster.RasterBits, 0xFF, size_t(WorkingRaster.RasterStride) * size_t(kHeight));
        ChooseColour(0, Rgb(0, 0, 0));
        const std::vector<uint8_t> white = Bytes();
        // The font layer's own drawing of the same line, straight into the raster.
        RasterTextLine line;
        line.Text = "Pen 42";
        // These values must match what is typed into the dialog below: the same text, angle and
        // origin. The height of 27 is not typed, so the dialog path has to arrive at it by itself.
        line.AngleTenths = StoredTextAngle(c.typedAngle);
        line.Height = 27;
        line.OriginX = 30, line.OriginY = 60;
        line.Font = RasterText.RasterTextFont;
        // The reference is the raster text drawn straight, not through the text strings.
        RasterTextHooks.DrawLines = {};
        ASSERT_EQ(RenderTextIntoRaster({line}), 0);
        const std::vector<uint8_t> reference = Bytes();
        // Had the font layer drawn nothing, two blank rasters would agree later and prove nothing.
        ASSERT_NE(reference, white);
        Command(UndoRasterCommand);
        morvanta::test::PumpPostedMessages();
        ASSERT_EQ(Bytes(), white);
        // Puts back the hook cleared above. Without it the dialog's text would also be drawn
        // straight, and the comparison would no longer test the text strings.
        InstallRasterEditShellHooks();
        // Typed into the dialog at the click.
        const int32_t lastBefore = TextStrings.TextStringLast;
        std::error_code error;
        // The store may not exist yet, so the size is asked for without throwing and a failure
        // counts as 0 below. After the drawing the file must be there, and the throwing form is
        // used.
        const auto storeBefore = std::filesystem::file_size(TextStorePath(), error);
        Command(RasterPenDrawCommand);
        Command(RasterDrawTextCommand);
        ChooseColour(0, Rgb(0, 0, 0));
        {
            // Must be in place before the click, because the dialog is answered while Click runs.
            // Its scope ends with the block, after the check that the script ran without trouble.
            platform::headless::ScriptedUser typing;
            typing.OnDialog("RASTERSTRINGIN")
                .Type(1000, "Pen 42")
                .Type(1004, std::to_string(c.typedAngle))
                .Type(1002, "30")
                .Type(1003, "60")
                .Press(IDOK);
            Click(30, 60);
            EXPECT_TRUE(typing.Problems().empty());
        }
        EXPECT_EQ(Bytes(), reference);
        EXPECT_EQ(TextStrings.TextStringLast, lastBefore);
        // The store grows by the six characters of "Pen 42" and one font record. Undo does not
        // shrink it, so each case measures from the size the previous one left.
        EXPECT_EQ(std::filesystem::file_size(TextStorePath()),
                  (error ? 0 : storeBefore) + 6 + kTextFontRecordSize);
        Command(UndoRasterCommand);
        morvanta::test::PumpPostedMessages();
        EXPECT_EQ(Bytes(), white);
    }
}

TEST_F(RasterEditMenu, RasterTextThatTheStoreCannotTakeIsNotDrawn) {
    Open(8);
    ChooseColour(0, Rgb(0, 0, 0));
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "no such folder/OCRTEMP.TXT";
    // Lets go of any store file still open from before, so that the call has to open one at the
    // bad path and fails.
    TextStrings.TextStoreFile.reset();
    const std::vector<uint8_t> before = Bytes();
    const int32_t last = TextStrings.TextStringLast;
    RasterTextLine line;
    line.Text = "lost";
    line.OriginX = 30, line.OriginY = 60;
    EXPECT_EQ(DrawRasterTextThroughStrings({line}, nullptr), -1);
    EXPECT_TRUE(morvanta::test::MessageBoxLogged("has not been opened"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(TextStrings.TextStringLast, last);
    // Open writes its pixels directly and takes no undo copy, so an edit buffer here could only
    // come from the refused text.
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists()) << "no undo step";
}

} // namespace
