// Main window messages: the wheel zoom, the right-button menu choice, dropped files and the TWAIN
// transfer.
#include "shell_fixture.h"

#include "shell/app/command_ids.h"

using namespace platform::ui;
using platform::gdi::Rect;

// Drives the main window with simulated messages and calls its pure decision functions directly
// with hand-filled states. The direct tests feed small tables or one-flag states to the zoom,
// menu, prompt and bitmap checks. The window tests start a main window, replace entries of
// Interfaces() with lambdas that record their arguments, send a message, then read the recorded
// values and shared globals such as ToolModes, Mouse and Shell. Hooks and globals must be set
// before the message goes out, because the handlers read them while it is processed.
TEST(WheelZoom, HalfSizeTable) {
    struct Case {
        // The corners are left, top, right, bottom, so {5, 5, 9, 9} is 4 pixels wide. That row
        // would give 2 x R(4.5) = 10 instead of the floor of 8 if the right edge were mistaken for
        // the width.
        Rect view;
        // The expected half follows the shorter side of the view: 400 x 300 gives R(300 / 2) =
        // 150, doubled to 300 toward the user and halved to 75 away. A half of 0 means the notch
        // does not zoom, which is also the answer to a delta of 0.
        int imageWidth, imageHeight, delta, half;
    } cases[] = {
        {{0, 0, 400, 300}, 2000, 2000, -120, 300}, // toward the user: a 600-pixel view
        {{0, 0, 400, 300}, 2000, 2000, 120, 75},   // away: a 150-pixel view
        {{0, 0, 9, 300}, 2000, 2000, 120, 0},      // too narrow to zoom in further
        {{0, 0, 300, 9}, 2000, 2000, 120, 0},
        {{0, 0, 10, 10}, 2000, 2000, 120, 4},      // R(R(5) / 2) = 3, at least 4
        {{0, 0, 1999, 1999}, 2000, 2000, -120, 0}, // the whole image already shows
        {{5, 5, 9, 9}, 2000, 2000, -120, 8},       // at least 8
        {{0, 0, 401, 301}, 2000, 2000, -120, 302}, // 2 x R(150.5)
        {{0, 0, 401, 301}, 2000, 2000, 120, 76},   // R(R(150.5) / 2) = R(75.5)
        {{0, 0, 400, 300}, 2000, 2000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelZoomHalfSize(c.view, c.imageWidth, c.imageHeight, c.delta), c.half)
            << c.view.right << "x" << c.view.bottom << " delta " << c.delta;
}

TEST(RightButtonMenus, FirstMatchWins) {
    using M = RightButtonMenu;
    // Runs one case: a fresh state, the flags the case sets, then the choice. The state is only
    // default-initialised, so each case counts on the struct's own initialisers to leave every
    // other flag clear.
    auto with = [](auto set) {
        RightButtonState s;
        set(s);
        return ChooseRightButtonMenu(s);
    };
    EXPECT_EQ(with([](RightButtonState&) {}), M::None);
    // Neither edit mode is set here, so these two flags must be enough for the dialog by
    // themselves.
    EXPECT_EQ(with([](RightButtonState& s) { s.lineToAltLineTool = 1, s.figureInProgress = 1; }),
              M::LineTypesDialog);
    EXPECT_EQ(with([](RightButtonState& s) { s.vectorEditMode = 1, s.drawModeOn = 1, s.orthoLineTool = 1; }),
              M::LineTypesDialog);
    // A pending edit or the raster mode makes the line tool's menu the pen type menu.
    EXPECT_EQ(with([](RightButtonState& s) {
                  s.vectorEditMode = 1, s.drawModeOn = 1, s.lineTool = 1, s.editOperationPending = 1;
              }),
              M::PenTypeMenu);
    EXPECT_EQ(with([](RightButtonState& s) { s.rasterEditMode = 1, s.lineTool = 1, s.drawModeOn = 1; }),
              M::PenTypeMenu);
    // The template flag has to be tested before the raster selection: the same two raster flags
    // without it give RasterSelectionMenu in the next case.
    EXPECT_EQ(
        with([](RightButtonState& s) { s.templateDrawOn = 1, s.rasterEditMode = 1, s.rasterSelectTool = 1; }),
        M::DrawingMenu);
    EXPECT_EQ(with([](RightButtonState& s) { s.rasterEditMode = 1, s.rasterSelectTool = 1, s.lineTool = 1; }),
              M::RasterSelectionMenu);
    EXPECT_EQ(with([](RightButtonState& s) {
                  s.vectorEditMode = 1, s.vectorSelectTool = 1, s.markedVectorExists = 1;
              }),
              M::VectorSelectionMenu);
    // The vector selection tool counts only in the vector mode. Under the raster mode it is passed
    // over and the other drawing tool decides the menu.
    EXPECT_EQ(with([](RightButtonState& s) {
                  s.rasterEditMode = 1, s.vectorSelectTool = 1, s.otherDrawingTool = 1;
              }),
              M::PenTypeMenu);
    // A selection offers its clearing menu only in its own mode: a raster area in the raster mode,
    // marked vectors in the vector mode. The last case crosses the two and gets no menu.
    EXPECT_EQ(with([](RightButtonState& s) { s.rasterEditMode = 1, s.rasterAreaSelected = 1; }),
              M::ClearSelectionMenu);
    EXPECT_EQ(with([](RightButtonState& s) { s.vectorEditMode = 1, s.markedVectorExists = 1; }),
              M::ClearSelectionMenu);
    EXPECT_EQ(with([](RightButtonState& s) { s.vectorEditMode = 1, s.rasterAreaSelected = 1; }), M::None);
}

// A thumb dragged on a scan wider than a message's 16 bits: the handler takes the bar's whole track
// position, and a plain position above 32767 is never read as a negative one.
TEST_F(ShellTest, ThumbPositionsBeyondSixteenBitsComeFromTheBarsTrackPosition) {
    WindowHandle window = StartMainWindow();
    WindowHandle bar;
    // The bar's handle goes into the messages' LPARAM, which is how a scroll message names the
    // control it comes from. If several children had this class, the last one found would be used.
    for (WindowHandle child : GetChildren(window))
        if (GetClassName(child) == "SCROLLBAR") bar = child;
    ASSERT_TRUE(IsWindow(bar));
    std::vector<std::pair<int, int>> seen;
    // Records what the handler passes on after decoding, so the final comparison checks the
    // position, the scroll code and the order of the calls together.
    Interfaces().ScrollView = [&](WindowHandle, int, int position, int code) { seen.push_back({position, code}); };
    SetScrollTrackPos(bar, SB_CTL, 70000);
    // The message can carry only the low 16 bits, 70000 - 65536 = 4464. They agree with the low 16
    // bits of the track position, so the full 70000 is expected.
    SendMessage(window, WM_HSCROLL, MakeWParam(SB_THUMBTRACK, 70000 & 0xFFFF), LPARAM(bar.value));
    SendMessage(window, WM_HSCROLL, MakeWParam(SB_THUMBPOSITION, 70000 & 0xFFFF), LPARAM(bar.value));
    // A track position left from another drag is not taken for a message it does not belong to.
    SendMessage(window, WM_HSCROLL, MakeWParam(SB_THUMBPOSITION, 40000), LPARAM(bar.value));
    // A page step carries no thumb position, so 0 is passed, although the bar still holds the
    // track position 70000.
    SendMessage(window, WM_VSCROLL, MakeWParam(SB_PAGEDOWN, 0), LPARAM(bar.value));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {70000, SB_THUMBTRACK}, {70000, SB_THUMBPOSITION}, {40000, SB_THUMBPOSITION}, {0, SB_PAGEDOWN}}));
}

TEST_F(ShellTest, RightButtonReleaseShowsTheChosenMenuAtThePointer) {
    WindowHandle window = StartMainWindow();
    RightButtonMenu shown = RightButtonMenu::None;
    platform::gdi::Point at;
    // Stands in for the real menu, so the test does not wait on a popup, and keeps both the choice
    // and the point.
    Interfaces().ShowRightButtonMenu = [&](WindowHandle, RightButtonMenu m, platform::gdi::Point p) {
        shown = m, at = p;
    };
    // The menu choice is made from these live tool flags, so they are set before the button
    // message. Together they must lead to the same menu as the raster mode with its selection tool
    // in the table above.
    ToolModes.RasterEditMode = 1;
    ToolModes.SelectMode = 1;
    ToolModes.RasterSelectOn = 1;
    // The LPARAM packs x in the low word and y in the high word. The menu must get the same point,
    // 120, 200, without any shift.
    SendMessage(window, WM_RBUTTONUP, 0, MakeLParam(120, 200));
    EXPECT_EQ(shown, RightButtonMenu::RasterSelectionMenu);
    EXPECT_EQ(at, (platform::gdi::Point{120, 200}));
}

TEST_F(ShellTest, WheelZoomsAboutThePointerOnlyWithADocumentAndNoPan) {
    WindowHandle window = StartMainWindow();
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 3000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 3000;
    // Same view size as the first row of the half-size table, so a notch toward the user must give
    // 2 x R(150) = 300.
    PixelAccess.ViewRect = Rect{0, 0, 400, 300};
    // The notch's half size is set only when the notch zooms.
    auto zoomed = [] { return Mouse.ZoomHalfSize != std::array<int, 2>{0, 0}; };
    Mouse.ZoomHalfSize = {0, 0};
    const LPARAM inside = MakeLParam(200, 200);
    // The wheel delta is a signed value in the high word of WPARAM. Casting through int16_t and
    // uint16_t keeps the bit pattern of -120, 0xFF88, and the low word 0 means that no key or
    // button is held.
    const WPARAM toward = MakeWParam(0, uint16_t(int16_t(-120)));
    SendMessage(window, WM_MOUSEWHEEL, toward, inside);
    EXPECT_FALSE(zoomed()); // no document
    // The obstacles are lifted one at a time, so each silent notch has a single cause: first no
    // document, then Pan, then a pointer outside the view. Only the last message meets every
    // condition.
    Shell.RasterOpen = 1;
    ToolModes.PanMode = 1;
    SendMessage(window, WM_MOUSEWHEEL, toward, inside);
    EXPECT_FALSE(zoomed()); // Pan is on
    ToolModes.PanMode = 0;
    SendMessage(window, WM_MOUSEWHEEL, toward, MakeLParam(200, 5)); // over the toolbar
    EXPECT_FALSE(zoomed());
    SendMessage(window, WM_MOUSEWHEEL, toward, inside);
    // Both entries are 300 because the half size comes from the shorter side and is used for both
    // directions.
    EXPECT_EQ(Mouse.ZoomHalfSize, (std::array<int, 2>{300, 300}));
    // The flag was raised by hand without opening a document, so it is lowered by hand too.
    Shell.RasterOpen = 0;
}

// Fixture for dropped files. It replaces the file type checks and both open calls with stubs, so
// no file has to exist on disk and a test sees only which names were passed on for opening.
class DropTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = StartMainWindow();
        // Boxes shown while the window starts must not count, since the tests look at entry 0 of
        // the log.
        ClearMessageBoxLog();
        // The stub matches only lower-case .tif and the next one only .dxf, so a name such as
        // notes.TXT belongs to neither type.
        Interfaces().IsRasterFileName = [](const std::string& n) { return n.ends_with(".tif"); };
        Interfaces().IsVectorFileName = [](const std::string& n) { return n.ends_with(".dxf"); };
        // The comma expression records the name and then returns 0, the result for success. The
        // stub leaves Shell.RasterOpen alone, so after a drop the shell still counts as having no
        // open raster.
        Interfaces().OpenRasterDocument = [this](WindowHandle, const std::string& n) {
            return opened.push_back(n), 0;
        };
        Interfaces().OpenVectorDocument = [this](WindowHandle, const std::string& n) {
            return opened.push_back(n), 0;
        };
    }
    // Delivers the files and empties the message queue, so the handler has finished when the
    // caller checks results. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void Drop(const std::vector<std::string>& files) {
        ASSERT_TRUE(DropFiles(window, files));
        Msg msg;
        while (PendingMessageCount() > 0 && PeekMessage(&msg, {}, PM_REMOVE))
            DispatchMessage(msg);
    }
    WindowHandle window;
    // Names in the order they were opened, raster and vector together. It keeps growing over the
    // drops of one test unless the test clears it.
    std::vector<std::string> opened;
};

TEST_F(DropTest, OneFileAtATimeAndUnknownTypesRefused) {
    // Two files at once still open the first one. The message box only tells that the second was
    // left out.
    Drop({"/d/a.tif", "/d/b.tif"});
    EXPECT_EQ(opened, (std::vector<std::string>{"/d/a.tif"}));
    ASSERT_FALSE(MessageBoxLog().empty());
    EXPECT_EQ(MessageBoxLog()[0].text, "Only one file at a time, please.");
    // The title is the bare file name, without the folder it was dropped from.
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "a.tif");
    ClearMessageBoxLog();
    Drop({"/d/notes.TXT"});
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "Cannot handle this file type");
    // Still the one file from the first drop: the refused type never reached either open stub.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DropTest, ADropClosesTheOpenDocumentFirstAndStopsWhenItStays) {
    // The close asks its save question; its result says whether the document went.
    std::vector<int> closeResults;
    Interfaces().CloseRasterDocument = [&](WindowHandle) {
        // Each close uses up one prepared result. Calling front() on an empty vector is undefined,
        // so the list must hold at least as many results as there are closes.
        int r = closeResults.front();
        closeResults.erase(closeResults.begin());
        // Only a result of 0 marks the raster as closed. After -2 or -1 it stays open, so the next
        // drop has to ask again.
        if (r == 0) Shell.RasterOpen = 0;
        return r;
    };
    Shell.RasterOpen = 1;
    RasterDocumentNames.RasterFileTitle = "old.tif";
    closeResults = {-2, -1, 0};
    Drop({"/d/new.tif"}); // cancelled
    Drop({"/d/new.tif"}); // the save failed
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "old.tif"); // nothing replaced
    // The third result is 0: the old raster goes and the new file opens. From here RasterOpen is 0
    // and the result list is empty, so the vector drops below must not call the raster close.
    Drop({"/d/new.tif"});
    EXPECT_EQ(opened, (std::vector<std::string>{"/d/new.tif"}));
    // Without the document code nothing can be closed, so nothing is replaced.
    opened.clear();
    Shell.VectorOpen = 1;
    // An empty hook must be checked for before the call, since calling an empty function object
    // would throw. The drop then has to stop, because the open drawing could not be closed.
    Interfaces().CloseVectorDocument = {};
    Drop({"/d/plan.dxf"});
    EXPECT_TRUE(opened.empty());
    // With a close that clears VectorOpen and returns 0, the same drop goes through, so the
    // missing hook alone stopped the earlier one.
    Interfaces().CloseVectorDocument = [](WindowHandle) { return Shell.VectorOpen = 0, 0; };
    Drop({"/d/plan.dxf"});
    EXPECT_EQ(opened, (std::vector<std::string>{"/d/plan.dxf"}));
}

namespace {
// A packed bitmap: 40-byte header, colour table, rows of 4-byte multiples.
std::vector<uint8_t> PackedBitmap(int width, int height, int bits, uint32_t clrUsed = 0, size_t cut = 0,
                                  uint32_t headerSize = 40) {
    // Header fields that are not written below stay 0, and the resize further down fills the
    // colour table and rows with 0 as well.
    std::vector<uint8_t> b(40, 0);
    // Writes the value lowest byte first, the order in which a bitmap header stores its numbers,
    // whatever the byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // This value is only what the header claims. The real layout below always uses 40 bytes, so a
    // different headerSize makes a header that contradicts its block.
    put32(0, headerSize);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = uint8_t(bits);
    put32(32, clrUsed);
    // A count of 0 stands for the full table of the depth: 2 entries for 1 bit, 256 for 8 bits.
    // Above 8 bits no table is laid out, whatever clrUsed says.
    const size_t colours = bits <= 8 ? (clrUsed ? clrUsed : (1u << bits)) : 0;
    // Rounds a row up to whole 4-byte units. 8 pixels of 1 bit give (8 + 31) / 32 = 1 unit, 4
    // bytes; 5 pixels of 24 bits give (120 + 31) / 32 = 4 units, 16 bytes.
    const size_t stride = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
    b.resize(40 + 4 * colours + stride * size_t(height), 0);
    // Drops bytes from the end while the header still promises them. The cut must not exceed the
    // block, or the unsigned size would wrap round.
    b.resize(b.size() - cut);
    return b;
}
} // namespace

TEST(TwainTransfer, PackedBitmapHeaderMustMatchItsBlock) {
    struct Case {
        const char* name;
        // The 300-colour block is built at its full length, 40 + 1200 + 16 = 1256 bytes, so only
        // the count, above the 256 that 8 bits can address, can make it fail. The width row is a
        // placeholder, replaced below.
        std::vector<uint8_t> block;
        bool ok;
    } cases[] = {
        {"1-bit", PackedBitmap(8, 2, 1), true},
        {"24-bit", PackedBitmap(5, 3, 24), true},
        {"bits cut short", PackedBitmap(8, 2, 1, 0, 1), false},
        {"header shorter than 40", std::vector<uint8_t>(39, 0), false},
        {"header size beyond the block", PackedBitmap(8, 2, 1, 0, 0, 4000), false},
        {"colour count beyond the depth", PackedBitmap(8, 2, 8, 300), false},
        {"huge width", PackedBitmap(1, 1, 24), true},
    };
    // A width that overflows 32-bit row arithmetic: the block cannot hold it.
    std::vector<uint8_t> huge = PackedBitmap(1, 1, 24);
    // The width becomes 0x7FFFFFFF. In 32 bits, width x 24 would wrap to -24, and adding 31 gives
    // 7, so the row would come out as 0 bytes and the tiny block would seem large enough.
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;
    // The index is the position of the width row, so a row inserted before it means changing the 6
    // here and in the next line.
    cases[6].block = huge;
    cases[6].ok = false;
    for (const Case& c : cases) {
        size_t header = 0, bits = 0;
        int depth = 0;
        EXPECT_EQ(CheckPackedBitmap(c.block, &header, &bits, &depth), c.ok) << c.name;
    }
    size_t header = 0, bits = 0;
    int depth = 0;
    ASSERT_TRUE(CheckPackedBitmap(PackedBitmap(8, 2, 1), &header, &bits, &depth));
    EXPECT_EQ(header, 40u);
    // 40 bytes of header and 2 colours of 4 bytes put the first row at offset 48.
    EXPECT_EQ(bits, 48u);
    EXPECT_EQ(depth, 1);
}

TEST_F(ShellTest, TransferDoneRefusesDamagedAndDeepImagesAndOpensGoodOnes) {
    WindowHandle window = StartMainWindow();
    int opens = 0;
    Interfaces().OpenRasterDocument = [&](WindowHandle, const std::string& name) {
        EXPECT_EQ(name, "Twain Image");
        return ++opens, 0;
    };
    // Sends one block and handles the messages that follow. The log is cleared first, so each
    // check sees only the boxes of its own transfer.
    auto deliver = [&](std::vector<uint8_t> block) {
        ClearMessageBoxLog();
        SendTwainTransfer(window, std::move(block));
        Msg msg;
        // The limit of 50 ends the test even if handling a message keeps queuing new ones. The
        // last turns print what is still pending, to show which message repeats.
        for (int n = 0; n < 50 && PendingMessageCount() > 0 && PeekMessage(&msg, {}, PM_REMOVE); ++n) {
            if (n > 40) std::fprintf(stderr, "msg %x pending %zu\n", msg.message, PendingMessageCount());
            DispatchMessage(msg);
        }
    };
    // A whole block of this kind has 40 + 8 + 8 = 56 bytes. With 3 cut off, its second row is
    // incomplete.
    deliver(PackedBitmap(8, 2, 1, 0, 3));
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].caption, "Twain Error");
    EXPECT_EQ(opens, 0);
    // This block is complete, 40 + 4 x 16 = 104 bytes, so it is refused for its depth alone and
    // with a different text.
    deliver(PackedBitmap(4, 4, 32));
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "Twain Image Color Depth > 24 bits\nTry using Tile From Twain Source "
                                       "to\na 24 bit or less Target Sheet");
    // A refused image must not stay behind in the shared transfer state.
    EXPECT_TRUE(Mouse.TwainTransfer.Block.empty());
    deliver(PackedBitmap(8, 2, 1));
    EXPECT_TRUE(MessageBoxLog().empty());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "TWAIN");
    // A handle nobody transferred cannot be locked.
    ClearMessageBoxLog();
    // A nonzero handle that no transfer stored has to end in a message, without any attempt to
    // read a bitmap.
    SendMessage(window, PM_XFERDONE, 999, 0);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].text, "Could Not Lock Twain Bitmap Memory");
    // Zero: nothing transferred.
    ClearMessageBoxLog();
    SendMessage(window, PM_XFERDONE, 0, 0);
    EXPECT_TRUE(MessageBoxLog().empty());
}

TEST_F(ShellTest, SpaceBarPansWhileHeldAndMiddleButtonPans) {
    WindowHandle window = StartMainWindow();
    std::vector<int> sent;
    // Replaces the real command with a toggle that counts its calls. Since every call flips the
    // mode, one call too many would show as a wrong PanMode.
    RegisterCommandHandler(PanCommand, [&](WindowHandle) {
        sent.push_back(605);
        ToolModes.PanMode = !ToolModes.PanMode;
        return 0;
    });
    SendMessage(window, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(ToolModes.PanMode, 1);
    // A held key keeps sending WM_KEYDOWN. A second Pan command here would switch the pan off
    // while the key is still down.
    SendMessage(window, WM_KEYDOWN, VK_SPACE, 0); // auto-repeat: already panning
    SendMessage(window, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(ToolModes.PanMode, 0);
    // One command for the first press and one for the release; the repeat added none.
    EXPECT_EQ(sent.size(), 2u);
    SendMessage(window, WM_MBUTTONDOWN, 0, MakeLParam(300, 300));
    EXPECT_EQ(ToolModes.PanMode, 1);
    // Besides the mode, the press notes that the middle button began the pan and starts the drag
    // at once, so no left press is needed. The release has to undo both.
    EXPECT_EQ(Mouse.MiddleButtonPan, 1);
    EXPECT_EQ(Mouse.PanDragging, 1);
    SendMessage(window, WM_MBUTTONUP, 0, MakeLParam(310, 300));
    EXPECT_EQ(ToolModes.PanMode, 0);
    EXPECT_EQ(Mouse.PanDragging, 0);
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
}

TEST_F(ShellTest, PressOutsideTheViewIsIgnoredAndNearItsEdgeClamped) {
    WindowHandle window = StartMainWindow();
    Rect client;
    GetClientRect(window, &client);
    // x 54 lies between two toolbar buttons, where a press is not the toolbar's.
    SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(54, 61 - 9)); // 9 pixels above the view
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
    // The view's top is at y 61. A press at 53, 8 pixels above, is accepted and moved onto the
    // edge, while the one at 52 was ignored. The rubber band therefore starts at 54, 61 and not at
    // the pointer.
    SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(54, 61 - 8));
    EXPECT_EQ(ToolModes.ToolDragActive, 1);
    EXPECT_EQ(Mouse.RubberBandStart, (platform::gdi::Point{54, 61}));
    SendMessage(window, WM_LBUTTONUP, 0, MakeLParam(54, 61));
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
}

TEST(ToolPrompts, TheFirstRowAloneThenSelectionRowsThenTheFirstLaterRow) {
    // Works like the helper in the menu test: a fresh state, the case's flags, then the text
    // chosen for them.
    auto prompt = [](auto set) {
        ToolPromptState s;
        set(s);
        return ActiveToolPrompt(s);
    };
    EXPECT_EQ(prompt([](ToolPromptState&) {}), "");
    // The positioning row ends the search, so the zoom window's text is not shown although its
    // flag is set too.
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.selectionPositioning = 1, s.zoomWindow = 1; }),
              "To re-position selection - click and move mouse");
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.vectorSelectPolygon = 1; }),
              "Cursor draw Polygon to select/unselect vectors");
    // The rectangle selection does not stop the search as the positioning row does, so the later
    // zoom row still supplies the text.
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.rasterSelectRectangle = 1, s.zoomWindow = 1; }),
              "Use cursor to draw a Window around required Zoom area");
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.rasterSelectRectangle = 1, s.rotateOrScaleByCursor = 1; }),
              "");
    // The wording depends on what is open: with only vectors there is no raster colour to click,
    // so the text names the palette alone.
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.pickColour = 1, s.onlyVectorsOpen = 1; }),
              "Position cursor on palette color and click left mouse button");
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.pickColour = 1; }),
              "Position cursor on palette or raster color and click left mouse button");
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.vectorColourSelect = 1, s.vectorColourPick = 1; }),
              "Click vectors to select color");
    // With both flags set the raster reference point comes first. The rotation text appears only
    // when its flag stands alone, as in the last case.
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.rotationReference = 1, s.rasterReferencePoint = 1; }),
              "Click on Raster Reference Point pixel");
    EXPECT_EQ(prompt([](ToolPromptState& s) { s.rotationReference = 1; }),
              "Draw reference line for rotation.");
}

TEST_F(ShellTest, LeavingTheToolbarShowsTheActiveToolsPrompt) {
    WindowHandle window = StartMainWindow();
    // Everything above y 61 is a row of 24-pixel buttons, so x 50 falls on 50 / 24 = button 2, the
    // only one given a text. Below the row, -1 means no button.
    Interfaces().HitTestToolbar = [](platform::gdi::Point p) { return p.y < 61 ? p.x / 24 : -1; };
    Interfaces().ToolbarButtonText = [](int b) {
        return b == 2 ? std::string("Save Raster File") : std::string();
    };
    // Set before the pointer moves, so that the prompt is ready to be shown when it leaves the
    // toolbar.
    ToolModes.ZoomWindowMode = 1;
    SendMessage(window, WM_MOUSEMOVE, 0, MakeLParam(50, 10));
    EXPECT_EQ(Status.MessageText, "Save Raster File");
    EXPECT_EQ(StatusBar.StatusShowsButtonText, 1);
    // Leaving the buttons has to clear the button's text and write the tool's prompt, which lives
    // in a separate field.
    SendMessage(window, WM_MOUSEMOVE, 0, MakeLParam(50, 300));
    EXPECT_EQ(Status.MessageText, "");
    EXPECT_EQ(Status.PromptText, "Use cursor to draw a Window around required Zoom area");
    EXPECT_EQ(Status.LastWrittenField, 2);
}

TEST_F(ShellTest, PickColourWithoutARasterBeepsAndEnds) {
    WindowHandle window = StartMainWindow();
    (void)TakeBeepCount();
    ToolModes.PickMode = 1;
    ToolModes.PointerMode = 0;
    // The button starts out checked, so the test can see the press release it. The check below
    // masks the one bit and ignores any other state of the button.
    Toolbar.ToolbarButtonState[56] = ButtonChecked;
    SendMessage(window, WM_LBUTTONDOWN, 0, MakeLParam(300, 300));
    // Earlier beeps were taken off the count at the start, so this one comes from the press. No
    // raster was opened, so there is no pixel to pick from and the tool ends without starting a
    // drag.
    EXPECT_EQ(TakeBeepCount(), 1);
    EXPECT_EQ(ToolModes.PickMode, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[56] & ButtonChecked, 0);
    EXPECT_EQ(ToolModes.ToolDragActive, 0);
}
