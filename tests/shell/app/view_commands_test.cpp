// The zoom, scroll and view-option commands on the main window, and the view's repaint of a
// document the shell opened.
#include "shell_fixture.h"

#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/text_strings/text_strings.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/view_commands.h"
#include "tests/shell/shell_test_window.h"
#include "vector_formats/state.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"

#include <algorithm>
#include <vector>

using platform::gdi::Rect;

namespace {

class ViewCommands : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        window_ = StartMainWindow();
        morvanta::test::UseShellWorkFolder(work.Path());
    }
    void TearDown() override {
        CloseVectorWorkFile(true);
        ShellTest::TearDown();
    }
    int Run(int id) {
        int result = 0;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    uint32_t Pixel(int x, int y) const {
        const auto surface = platform::ui::GetWindowSurface(window_);
        const uint8_t* p = platform::gdi::GetDibBits(surface) +
                           size_t(y) * platform::gdi::GetDibStride(surface) + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    platform::ui::WindowHandle window_;
};

TEST_F(ViewCommands, ZoomInPreviousAndExtentsMoveTheViewThroughTheHistory) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(800, 600, 8, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    ClearViewHistory();
    ZoomToExtents();
    Run(RefreshViewCommand);
    const Rect whole{0, 0, 799, 599};
    ASSERT_EQ(PixelAccess.ViewRect, whole);
    // The view area shows the raster, not the grey around it.
    const ViewPoint inside = ImageToClient(400, 300);
    EXPECT_NE(Pixel(int(inside.x), int(inside.y)), 0x808080u);

    Run(ZoomInCentreCommand);
    const Rect zoomed = PixelAccess.ViewRect;
    EXPECT_LT(zoomed.right - zoomed.left, 799);
    EXPECT_GE(ZoomHistory.Count, 2);
    EXPECT_EQ(ZoomHistory.Entries[0], zoomed);

    Run(ZoomPreviousCommand);
    EXPECT_EQ(PixelAccess.ViewRect, whole);
    Run(ZoomPreviousCommand); // wraps to the newest
    EXPECT_EQ(PixelAccess.ViewRect, zoomed);

    Run(ZoomExtentsCommand);
    EXPECT_EQ(PixelAccess.ViewRect, whole);
    EXPECT_EQ(ZoomHistory.Entries[0], whole);
}

TEST_F(ViewCommands, PixelsChangedInPlaceShowAtTheSameZoom) {
    // The view keeps its last rendering for repaints at the same zoom; a command that changes the
    // raster's pixels and repaints the window must not be answered from it.
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 8, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    ZoomToExtents();
    Run(RefreshViewCommand);
    platform::ui::UpdateWindow(window_);
    const ViewPoint inside = ImageToClient(200, 150);
    const uint32_t before = Pixel(int(inside.x), int(inside.y));
    for (int pass = 1; pass <= 2; ++pass) {
        Run(NegateCommand);
        platform::ui::UpdateWindow(window_);
        const uint32_t now = Pixel(int(inside.x), int(inside.y));
        if (pass == 1)
            EXPECT_NE(now, before) << "the view still shows the pixels before Negate";
        else
            EXPECT_EQ(now, before) << "a second Negate brings the first picture back";
    }
}

TEST_F(ViewCommands, WheelNotchesKeepTheImagePointUnderThePointer) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(1600, 1200, 8, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    const struct {
        double x, y; // where the pointer rests, as a fraction of the image
    } cases[] = {{0.5, 0.5}, {0.2, 0.25}, {0.8, 0.7}, {0.1, 0.9}};
    for (const auto& c : cases) {
        ZoomToExtents();
        Run(RefreshViewCommand);
        const ViewPoint at = ImageToClient(c.x * 1599, c.y * 1199);
        platform::ui::Point client{int32_t(at.x), int32_t(at.y)};
        platform::ui::Point screen = client;
        platform::ui::ClientToScreen(window_, &screen);
        platform::ui::SetCursorPos(screen.x, screen.y);
        ViewPoint aimed = ClientToImage(client.x, client.y);
        int32_t lastWidth = PixelAccess.ViewRect.right - PixelAccess.ViewRect.left;
        for (int notch = 1; notch <= 3; ++notch) {
            platform::ui::SendMessage(window_, platform::ui::WM_MOUSEWHEEL, platform::ui::MakeWParam(0, 120),
                                      platform::ui::MakeLParam(screen.x, screen.y));
            const int32_t width = PixelAccess.ViewRect.right - PixelAccess.ViewRect.left;
            EXPECT_LT(width, lastWidth) << "notch " << notch << " did not zoom in";
            // About half as wide each notch: one step, not several.
            EXPECT_GT(width, lastWidth / 3) << "notch " << notch;
            lastWidth = width;
            EXPECT_EQ(ZoomHistory.Entries[0], PixelAccess.ViewRect) << "Zoom Previous would not come back here";
            const ViewPoint under = ClientToImage(client.x, client.y);
            // Within a few image pixels, unless the view had to stay inside the image.
            const Rect& v = PixelAccess.ViewRect;
            const bool atEdge = v.left == 0 || v.top == 0 || v.right == 1599 || v.bottom == 1199;
            if (atEdge) {
                aimed = under; // from here on the point now under the pointer is the one kept
            } else {
                EXPECT_NEAR(under.x, aimed.x, 3.0) << c.x << "," << c.y << " notch " << notch;
                EXPECT_NEAR(under.y, aimed.y, 3.0) << c.x << "," << c.y << " notch " << notch;
            }
        }
    }
}

TEST_F(ViewCommands, ZoomAndRulerOpenWithADocumentAndCloseAllLeavesNoDocumentBehind) {
    const platform::ui::MenuHandle bar = platform::ui::GetMenu(window_);
    const platform::ui::MenuHandle view = platform::ui::GetSubMenu(bar, 1);
    auto grey = [&](platform::ui::MenuHandle menu, unsigned item, unsigned how) {
        return (platform::ui::GetMenuState(menu, item, how) & platform::ui::MF_GRAYED) != 0;
    };
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 8, (work / "scan.bmp")), 0);
    Run(RasterEditModeCommand);
    ViewModes.ShowRaster = 1;
    ZoomToExtents();
    Run(RefreshViewCommand);
    platform::ui::UpdateWindow(window_);
    EXPECT_FALSE(grey(view, 6, platform::ui::MF_BYPOSITION)) << "View > Zoom stays grey with a raster open";
    EXPECT_FALSE(grey(view, ViewRulerCommand, platform::ui::MF_BYCOMMAND)) << "View Ruler stays grey";
    const ViewPoint inside = ImageToClient(200, 150);
    const uint32_t shown = Pixel(int(inside.x), int(inside.y));

    Run(CloseAllCommand);
    platform::ui::UpdateWindow(window_);
    EXPECT_EQ(Shell.RasterOpen, 0);
    // With no document the document menus are grey again, as at start-up, and the view no longer
    // shows the closed raster.
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        EXPECT_TRUE(grey(bar, p, platform::ui::MF_BYPOSITION)) << "menu bar position " << p;
    EXPECT_TRUE(grey(view, 6, platform::ui::MF_BYPOSITION));
    EXPECT_TRUE(grey(view, ViewRulerCommand, platform::ui::MF_BYCOMMAND));
    EXPECT_NE(Pixel(int(inside.x), int(inside.y)), shown) << "the closed raster is still painted";
}

TEST_F(ViewCommands, ALoadThatClosesTheOnlyDocumentAndIsCancelledLeavesNoDocumentBehind) {
    // File > Raster > Load closes the raster on show before the file is chosen; the dialog then
    // cancelled (no file dialog answers here), nothing is open and nothing of the old raster shows.
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 8, (work / "scan.bmp")), 0);
    Run(RasterEditModeCommand); // the window's menus follow the open raster
    ViewModes.ShowRaster = 1;
    ZoomToExtents();
    Run(RefreshViewCommand);
    platform::ui::UpdateWindow(window_);
    const ViewPoint a = ImageToClient(0, 0), b = ImageToClient(399, 299);
    // The share of the raster's place that shows the empty view's grey (the About picture may
    // stand in its middle).
    const auto greyShare = [&] {
        int grey = 0, all = 0;
        for (int y = int(a.y) + 1; y < int(b.y); y += 3)
            for (int x = int(a.x) + 1; x < int(b.x); x += 3, ++all)
                grey += Pixel(x, y) == 0x808080u ? 1 : 0;
        return double(grey) / std::max(all, 1);
    };
    ASSERT_LT(greyShare(), 0.1) << "the raster does not show to begin with";
    const platform::ui::MenuHandle bar = platform::ui::GetMenu(window_);
    const platform::ui::MenuHandle view = platform::ui::GetSubMenu(bar, 1);
    const auto grey = [](platform::ui::MenuHandle menu, unsigned item, unsigned how) {
        return (platform::ui::GetMenuState(menu, item, how) & platform::ui::MF_GRAYED) != 0;
    };
    // The menus a raster opens (the others are the drawing's).
    for (unsigned p : {2u, 3u, 5u, 7u})
        ASSERT_FALSE(grey(bar, p, platform::ui::MF_BYPOSITION)) << "open: menu bar position " << p;
    ASSERT_FALSE(grey(view, 6, platform::ui::MF_BYPOSITION)) << "open: View > Zoom";

    EXPECT_NE(Run(LoadRasterCommand), 0);
    platform::ui::UpdateWindow(window_);
    EXPECT_EQ(Shell.RasterOpen, 0);
    EXPECT_GT(greyShare(), 0.8) << "the closed raster is still painted";
    // And the menus of a document are grey, as after Close All.
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        EXPECT_TRUE(grey(bar, p, platform::ui::MF_BYPOSITION)) << "menu bar position " << p;
    EXPECT_TRUE(grey(view, 6, platform::ui::MF_BYPOSITION)) << "View > Zoom";
    EXPECT_TRUE(grey(view, ViewRulerCommand, platform::ui::MF_BYCOMMAND)) << "View Ruler";
}

TEST_F(ViewCommands, ZoomOutOfTheWholeImageAndInOfTheSmallestViewDoNothing) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 300, 1, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    ClearViewHistory();
    ZoomToExtents();
    Run(ZoomOutCentreCommand);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 399, 299}));
    PixelAccess.ViewRect = {100, 100, 108, 108};
    UpdateViewRect({});
    const int pushed = ZoomHistory.Count;
    Run(ZoomInCentreCommand);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{100, 100, 108, 108}));
    EXPECT_EQ(ZoomHistory.Count, pushed);
}

TEST_F(ViewCommands, PageKeysScrollAndFileTheView) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(400, 1200, 1, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    PixelAccess.ViewRect = {0, 0, 399, 499};
    Run(RefreshViewCommand);
    ClearViewHistory();
    Run(PageDownCommand);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 499, 399, 998}));
    EXPECT_EQ(ZoomHistory.Count, 1);
    Run(LineUpCommand);
    EXPECT_EQ(PixelAccess.ViewRect.top, 499 - 499 / 32);
    EXPECT_EQ(ZoomHistory.Count, 1); // lines are not filed
}

TEST_F(ViewCommands, GridAndFadedToggleAndTheirMenuChecks) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(200, 200, 1, (work / "scan.bmp")), 0);
    ViewModes.ShowRaster = 1;
    Run(ViewGridCommand);
    EXPECT_EQ(ViewModes.GridOn, 1);
    Run(ViewGridCommand);
    EXPECT_EQ(ViewModes.GridOn, 0);
    Run(ViewRasterFadedCommand);
    EXPECT_EQ(ViewModes.RasterFaded, 1);
}

TEST_F(ViewCommands, ADrawingWithNoRasterGetsACanvasOfItsExtents) {
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 1;
    ViewModes.ShowVectors = 1;
    ASSERT_EQ(AppendVectorRecord(kVectorLine, -50, -20, 150, 80, 1), 0);
    Run(ZoomVectorExtentsCommand);
    // Extents 200 x 100, grown by 4, plus one; the drawing moved to start at (2, 2).
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 205);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 105);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x1, 2);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.y1, 2);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x2, 202);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 204, 104}));
}

TEST_F(ViewCommands, TheTextsMoveWithTheRecordsWhenTheCanvasIsFitted) {
    // A drawing read from a file whose header gave no usable extents: its lines and its label lie
    // far from the origin, and the fit must keep the label on the lines it names.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 1;
    ViewModes.ShowVectors = 1;
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 100, 100, 1000, 700, 1), 0);
    ASSERT_EQ(AddTextString("HELLO", 40, 300, 400, 0), 0);
    const int32_t last = TextStrings.TextStringLast;
    ASSERT_GE(last, 0);
    const double lineToText = TextStrings.TextStringTable[size_t(last)].BoxLeft - 100;
    Run(ZoomVectorExtentsCommand);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    const double lineX = VectorStore.VectorRecordBuffer.x1;
    EXPECT_DOUBLE_EQ(lineX, 2);
    const TextStringRecord& t = TextStrings.TextStringTable[size_t(last)];
    // The string's box is measured again after the move: within a pixel of where it was moved.
    EXPECT_NEAR(t.BoxLeft - lineX, lineToText, 1.0);
    EXPECT_NEAR(t.OriginY - VectorStore.VectorRecordBuffer.y1, 400 - 100, 1.0);
}

TEST_F(ViewCommands, ADrawingOverAnOpenRasterKeepsTheRasterAndItsPlace) {
    ASSERT_EQ(morvanta::test::OpenPatternRasterDocument(300, 200, 1, (work / "scan.bmp")), 0);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    Shell.VectorOpen = 1;
    ViewModes.ShowBoth = ViewModes.ShowRaster = ViewModes.ShowVectors = 1;
    ASSERT_EQ(AppendVectorRecord(kVectorLine, -50, 10, 500, 80, 1), 0);
    Run(ZoomVectorExtentsCommand);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 300);
    ASSERT_EQ(ReadVectorRecord(0), 0);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x1, -50);
}

} // namespace

namespace {

class ViewOfAnOpenedDrawing : public ViewCommands {
  protected:
    // A drawing of one line corner to corner over 300 x 150 units, named for the next open.
    void NameADrawing() {
        const std::string path = work / "plan.dxf";
        morvanta::test::WriteFileText(
            path, "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$EXTMIN\n 10\n0\n"
                  " 20\n0\n  9\n$EXTMAX\n 10\n300\n 20\n150\n  0\nENDSEC\n  0\nSECTION\n  2\n"
                  "ENTITIES\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n300\n 21\n150\n  0\nENDSEC\n"
                  "  0\nEOF\n");
        VectorFile.VectorFileName = path;
        VectorFile.VectorFileTitle = "plan.dxf";
        VectorFile.VectorTypeTag = "dxf";
        Documents.FileNameGiven = 1;
    }
};

TEST_F(ViewOfAnOpenedDrawing, ADrawingOpenedWithoutARasterIsFittedIntoTheView) {
    NameADrawing();
    ASSERT_EQ(OpenVectorDocument(window_), 0)
        << (platform::ui::MessageBoxLog().empty() ? std::string("no box")
                                                  : platform::ui::MessageBoxLog().back().text);
    ASSERT_EQ(Shell.VectorOpen, 1);
    // The canvas takes the drawing's extents and the view shows all of it. The line reaches the
    // canvas's edges and no further, so nothing is moved to fit: the drawing saves back where it was.
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    EXPECT_EQ(header.biWidth, 300);
    EXPECT_EQ(header.biHeight, 150);
    EXPECT_EQ(PixelAccess.ViewRect, (Rect{0, 0, 299, 149}));
    ASSERT_EQ(ReadVectorRecord(0), 0);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.x1, 0);
    EXPECT_DOUBLE_EQ(VectorStore.VectorRecordBuffer.y1, 150);
}


// File > Vector > Load closes the drawing before the file is chosen, as the raster load does; given
// up there (no file dialog answers here), the window has no document and its menus say so.
TEST_F(ViewOfAnOpenedDrawing, ALoadThatClosesTheOnlyDrawingAndIsCancelledGreysTheDocumentMenus) {
    NameADrawing();
    ASSERT_EQ(OpenVectorDocument(window_), 0);
    Run(VectorEditModeCommand); // the window's menus follow the open drawing
    const platform::ui::MenuHandle bar = platform::ui::GetMenu(window_);
    const auto grey = [&](unsigned position) {
        return (platform::ui::GetMenuState(bar, position, platform::ui::MF_BYPOSITION) & platform::ui::MF_GRAYED) != 0;
    };
    // The document menus Close All greys (position 8 stays as it is with no document).
    std::vector<unsigned> opened;
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        if (!grey(p)) opened.push_back(p);
    ASSERT_FALSE(opened.empty()) << "the drawing enables no menu to begin with";

    Documents.FileNameGiven = 0;
    EXPECT_NE(Run(LoadVectorCommand), 0);
    EXPECT_EQ(Shell.VectorOpen, 0);
    for (unsigned p : opened)
        EXPECT_TRUE(grey(p)) << "menu bar position " << p;
}

} // namespace
