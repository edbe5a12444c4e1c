// The toolbar through the main window's messages: hit testing, presses and releases that run the
// button's command, greyed buttons, the hover text and tips, and the look of the button states.
#include "tests/shell/app/shell_fixture.h"

#include "platform/gdi/dib.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window_dc.h"
#include "shell/app/menu_state.h"
#include "shell/bars/toolbar.h"

#include <set>
#include <vector>

using namespace platform::ui;
using platform::gdi::ColorRef;
using platform::gdi::Rgb;

namespace {

// The surface pixel (x, y) of a window.
ColorRef SurfacePixel(WindowHandle window, int x, int y) {
    const auto surface = GetWindowSurface(window);
    const uint8_t* bits = platform::gdi::GetDibBits(surface);
    const uint8_t* p = bits + size_t(y) * platform::gdi::GetDibStride(surface) + size_t(x) * 3;
    return Rgb(p[2], p[1], p[0]);
}

// The colours in a button's 22 x 20 face on the surface.
std::set<ColorRef> FaceColours(WindowHandle window, int index) {
    const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(index)];
    std::set<ColorRef> colours;
    for (int y = b.y + 1; y < b.y + 21; ++y)
        for (int x = b.x + 1; x < b.x + 23; ++x)
            colours.insert(SurfacePixel(window, x, y));
    return colours;
}

// The pixels of a button's face on the surface, row by row.
std::vector<ColorRef> FacePixels(WindowHandle window, int index) {
    const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(index)];
    std::vector<ColorRef> pixels;
    for (int y = b.y + 1; y < b.y + 21; ++y)
        for (int x = b.x + 1; x < b.x + 23; ++x)
            pixels.push_back(SurfacePixel(window, x, y));
    return pixels;
}

LPARAM At(int x, int y) {
    return MakeLParam(x, y);
}

} // namespace

TEST(ToolbarHitTest, CellsOverlapByOnePixelAndTheLowerIndexWins) {
    struct Case {
        int x, y, button;
    } cases[] = {
        {3, 5, 0},     {26, 5, 0},    {27, 26, 1},   {27, 27, -1},  {100, 5, -1},  {2, 5, -1},
        {5, 61, -1},   {5, 60, -1},   {3, 34, 29},   {720, 20, 28}, {812, 55, 61}, {813, 34, -1},
        {358, 34, 43}, {359, 34, 44}, {390, 40, -1}, {391, 40, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestToolbar({c.x, c.y}), c.button) << c.x << "," << c.y;
}

TEST(ToolbarHitTest, EveryButtonAnswersAtItsOwnCorner) {
    for (int i = 0; i < ToolbarButtonTotal; ++i) {
        const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(i)];
        EXPECT_EQ(HitTestToolbar({b.x + 12, b.y + 10}), i);
    }
}

TEST_F(ShellTest, AClickOnAButtonRunsItsCommandAndTheButtonFollows) {
    WindowHandle window = StartMainWindow();
    int ran = 0;
    RegisterCommandHandler(653, [&](WindowHandle) { return ++ran, 0; }); // Window Mode, button 8
    ASSERT_EQ(Toolbar.ToolbarButtonState[8] & ButtonDisabled, 0);
    SendMessage(window, WM_LBUTTONDOWN, 0, At(225, 12));
    EXPECT_TRUE(Toolbar.ToolbarButtonState[8] & ButtonPressed);
    EXPECT_EQ(ran, 0);
    SendMessage(window, WM_LBUTTONUP, 0, At(226, 14));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(Toolbar.ToolbarButtonState[8] & ButtonPressed, 0);
    EXPECT_TRUE(Toolbar.ToolbarButtonState[8] & ButtonChecked);
    EXPECT_EQ(Toolbars.LastPressedButton, 8);
    EXPECT_EQ(Mouse.ToolbarPressedButton, -1);
    // A second click takes the check off again.
    SendMessage(window, WM_LBUTTONDOWN, 0, At(225, 12));
    SendMessage(window, WM_LBUTTONUP, 0, At(225, 12));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(Toolbar.ToolbarButtonState[8] & ButtonChecked, 0);
}

TEST_F(ShellTest, AButtonWhoseCommandRunsOnceComesUpAfterItAndAModeButtonStaysDown) {
    WindowHandle window = StartMainWindow();
    struct Case {
        int button;
        bool staysDown;
    } cases[] = {
        {0, false},  // New Raster File
        {6, false},  // Print Raster Image
        {15, false}, // Zoom Extents
        {33, false}, // UnDo Edit
        {60, false}, // Vectorize Viewed Raster Image
        {8, true},   // Window Mode
        {16, true},  // Pan View
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(c.button)];
        // A command that leaves the button as it is, as a command not built yet would.
        int ran = 0;
        RegisterCommandHandler(b.command, [&](WindowHandle) { return ++ran, 0; });
        uint16_t& state = Toolbar.ToolbarButtonState[size_t(c.button)];
        state = 0;
        RedrawToolbarButtons(window, c.button, c.button);
        const std::vector<ColorRef> up = FacePixels(window, c.button);
        SendMessage(window, WM_LBUTTONDOWN, 0, At(b.x + 12, b.y + 10));
        SendMessage(window, WM_LBUTTONUP, 0, At(b.x + 12, b.y + 10));
        EXPECT_EQ(ran, 1);
        EXPECT_EQ((state & ButtonChecked) != 0, c.staysDown);
        EXPECT_EQ(state & ButtonPressed, 0);
        // Drawn as it is: a button that came up shows the face it had before the click, one that
        // stays down the checkerboard of a checked button.
        if (c.staysDown)
            EXPECT_NE(FacePixels(window, c.button), up);
        else
            EXPECT_EQ(FacePixels(window, c.button), up);
    }
}

TEST_F(ShellTest, AGreyedButtonIgnoresItsClick) {
    WindowHandle window = StartMainWindow();
    int ran = 0;
    RegisterCommandHandler(136, [&](WindowHandle) { return ++ran, 0; }); // Save Raster, button 2
    ASSERT_TRUE(Toolbar.ToolbarButtonState[2] & ButtonDisabled);
    const uint16_t before = Toolbar.ToolbarButtonState[2];
    SendMessage(window, WM_LBUTTONDOWN, 0, At(55, 10));
    SendMessage(window, WM_LBUTTONUP, 0, At(55, 10));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[2], before);
}

TEST_F(ShellTest, AReleaseAwayFromThePressedButtonSendsNothing) {
    WindowHandle window = StartMainWindow();
    int ran = 0;
    RegisterCommandHandler(466, [&](WindowHandle) { return ++ran, 0; }); // New Raster, button 0
    SendMessage(window, WM_LBUTTONDOWN, 0, At(10, 10));
    ASSERT_TRUE(Toolbar.ToolbarButtonState[0] & ButtonPressed);
    SendMessage(window, WM_LBUTTONUP, 0, At(40, 10)); // over button 1
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[0] & (ButtonPressed | ButtonChecked), 0);
    EXPECT_EQ(Mouse.ToolbarPressedButton, -1);
}

TEST_F(ShellTest, HoverShowsTheHelpTextAndTheTipSaysWhyAButtonIsUnavailable) {
    WindowHandle window = StartMainWindow();
    SendMessage(window, WM_MOUSEMOVE, 0, At(770, 40)); // button 60, no raster open
    EXPECT_EQ(Status.MessageText, "Vectorize Viewed Raster Image");
    EXPECT_EQ(StatusBar.StatusShowsButtonText, 1);
    EXPECT_EQ(Mouse.ToolbarHoverButton, 60);
    EXPECT_EQ(ToolTipTextAt(window, {770, 40}),
              "Vectorize Viewed Raster Image\r\nCurrently unavailable.\r\nNo raster image loaded.");
    EXPECT_EQ(ToolTipTextAt(window, {100, 5}), ""); // the gap after button 3
    EXPECT_EQ(ToolTipTextAt(window, {100, 300}), "");
    Shell.RasterOpen = 1;
    EXPECT_EQ(ToolTipTextAt(window, {770, 40}), "Vectorize Viewed Raster Image");
    SendMessage(window, WM_MOUSEMOVE, 0, At(770, 300));
    EXPECT_EQ(Status.MessageText, "");
    EXPECT_EQ(Mouse.ToolbarHoverButton, -1);
}

TEST_F(ShellTest, TipsAndHelpTextsFollowTheEditModeAndThePen) {
    WindowHandle window = StartMainWindow();
    struct Case {
        int raster, vector, draw, erase, button;
        const char* tip;
    } cases[] = {
        {0, 1, 1, 0, 44, "Vector Draw, Edit Text"},
        {0, 1, 0, 0, 34, "Vector Draw or Erase Line"},
        {1, 0, 0, 1, 36, "Raster Erase Rectangle"},
        {1, 0, 1, 0, 44, "Raster Draw Text"},
        {0, 0, 0, 0, 43, "Draw or Erase PolyBezier"},
        {1, 0, 0, 0, 33, "Raster UnDo Edit"},
        {0, 1, 0, 0, 31, "Vector Draw "},
        {0, 1, 0, 0, 28, "Vector Paste"},
        {0, 0, 0, 0, 27, "Select"},
    };
    for (const Case& c : cases) {
        ToolModes.RasterEditMode = c.raster;
        ToolModes.VectorEditMode = c.vector;
        ToolModes.DrawModeOn = c.draw;
        ToolModes.EraseModeOn = c.erase;
        const ToolbarButtonEntry& b = ToolbarButtonTable()[size_t(c.button)];
        EXPECT_EQ(ToolTipTextAt(window, {b.x + 5, b.y + 5}), c.tip) << c.button;
    }
    // The help text of the pen tools follows too; the others keep the table's.
    ToolModes.RasterEditMode = 0, ToolModes.VectorEditMode = 1, ToolModes.DrawModeOn = 1;
    SendMessage(window, WM_MOUSEMOVE, 0, At(135, 40)); // button 34
    EXPECT_EQ(Status.MessageText, "Vector Draw Line");
    SendMessage(window, WM_MOUSEMOVE, 0, At(110, 40)); // button 33
    EXPECT_EQ(Status.MessageText, "UnDo Edit");
}

TEST_F(ShellTest, TheStripFollowsTheEditModeAndTheDrawingColour) {
    struct Case {
        int vector, colour;
        const char* strip;
    } cases[] = {{0, -1, "BUTTONS_RASTER"},
                 {0, 3, "BUTTONS_RASTER_COLOURED"},
                 {1, -1, "BUTTONS_VECTOR"},
                 {1, 999, "BUTTONS_VECTOR_COLOURED"}};
    for (const Case& c : cases) {
        ToolbarModes m;
        m.VectorEditMode = c.vector;
        m.DrawColorIndex = c.colour;
        LoadToolbarBitmaps(m);
        EXPECT_EQ(Toolbars.StripName, c.strip);
        EXPECT_TRUE(Toolbars.Strip);
    }
}

TEST_F(ShellTest, ButtonsLookAsTheirStateSays) {
    WindowHandle window = StartMainWindow();
    const ColorRef face = Rgb(192, 192, 192), shadow = Rgb(128, 128, 128), white = Rgb(255, 255, 255);
    const WindowDc windowDc(window);
    ASSERT_TRUE(windowDc.get());
    // Enabled: the glyph's own colours show. Greyed: only face, shadow and highlight remain.
    PaintToolbarButton(windowDc.get(), 1, 0);
    EXPECT_GT(FaceColours(window, 1).size(), 3u);
    PaintToolbarButton(windowDc.get(), 1, ToolbarDisabledBit);
    EXPECT_EQ(FaceColours(window, 1), (std::set<ColorRef>{face, shadow, white}));
    // Checked: sunk (shadow along the top-left edges) with the dither around the glyph.
    const ToolbarButtonEntry& b = ToolbarButtonTable()[1];
    PaintToolbarButton(windowDc.get(), 1, ToolbarCheckedBit);
    EXPECT_EQ(SurfacePixel(window, b.x + 1, b.y + 5), shadow);
    EXPECT_EQ(SurfacePixel(window, b.x + 5, b.y + 1), shadow);
    EXPECT_EQ(SurfacePixel(window, b.x + 22, b.y + 5), white);
    EXPECT_EQ(SurfacePixel(window, b.x + 2, b.y + 2), white); // dither
    EXPECT_EQ(SurfacePixel(window, b.x + 3, b.y + 2), face);
    // Hot: raised, highlight at the top-left and shadow at the bottom-right.
    PaintToolbarButton(windowDc.get(), 1, 0, true);
    EXPECT_EQ(SurfacePixel(window, b.x + 1, b.y + 5), white);
    EXPECT_EQ(SurfacePixel(window, b.x + 22, b.y + 5), shadow);
    EXPECT_EQ(SurfacePixel(window, b.x + 5, b.y + 20), shadow);
    // A greyed button has no hot look: under the pointer it is drawn as it is without it.
    PaintToolbarButton(windowDc.get(), 1, ToolbarDisabledBit);
    const ColorRef plainEdge = SurfacePixel(window, b.x + 22, b.y + 5);
    PaintToolbarButton(windowDc.get(), 1, 0, true);
    PaintToolbarButton(windowDc.get(), 1, ToolbarDisabledBit, true);
    EXPECT_EQ(SurfacePixel(window, b.x + 22, b.y + 5), plainEdge);
}

TEST_F(ShellTest, TheBandIsPaintedWithTheWindow) {
    WindowHandle window = StartMainWindow();
    InvalidateRect(window, nullptr, false);
    UpdateWindow(window);
    // The band's face, its separators and a greyed button's emboss.
    EXPECT_EQ(SurfacePixel(window, 850, 30), Rgb(192, 192, 192));
    EXPECT_EQ(SurfacePixel(window, 213, 20), Rgb(128, 128, 128));
    EXPECT_EQ(SurfacePixel(window, 214, 20), Rgb(255, 255, 255));
    EXPECT_EQ(SurfacePixel(window, 5, 59), Rgb(0, 0, 0));
    EXPECT_EQ(FaceColours(window, 2).size(), 3u);
    EXPECT_GT(FaceColours(window, 1).size(), 3u);
}

TEST_F(ShellTest, TheTrackingTipMovesBesideThePointerUnlessTipsAreOff) {
    WindowHandle window = StartMainWindow();
    EXPECT_EQ(ShowTrackingTip(window, "Line 12.5 long", 100, 200, 1), 1);
    TrackingToolTip tip = TrackingToolTipOf(window);
    EXPECT_TRUE(tip.shown);
    EXPECT_EQ(tip.client.x, 104);
    EXPECT_EQ(tip.client.y, 196);
    EXPECT_EQ(tip.text, "Line 12.5 long");
    EXPECT_EQ(Toolbars.TrackingTipShown, 1);
    Toolbars.TrackingTipsOn = 0;
    EXPECT_EQ(ShowTrackingTip(window, "other", 10, 10, 0), 0);
    EXPECT_TRUE(TrackingToolTipOf(window).shown);
    Toolbars.TrackingTipsOn = 1;
    ShowTrackingTip(window, "", 0, 0, 0);
    EXPECT_FALSE(TrackingToolTipOf(window).shown);
    EXPECT_EQ(Toolbars.TrackingTipShown, 0);
}
