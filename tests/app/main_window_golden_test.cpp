// The main window as it first shows a scan: the toolbar with its greyed and enabled buttons (one
// under the pointer), the view, the colour bar of the scan's colours and the status bar, compared
// with a golden PNG made once from this program and kept in golden/.
//
// Everything but text is integer drawing from fixed art, so the same build gives the same pixels.
// What may move between machines is the status bar's glyphs (FreeType's rasteriser and the
// Liberation font version): 0.3% of the pixels may differ, about the area of the status texts;
// a shifted band, a wrong button look or a missing swatch row differs by far more.
#include "tests/shell/app/shell_fixture.h"

#include "platform/gdi/dib.h"
#include "shell/bars/colour_bar.h"

#include "tests/support/png_files.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace platform::ui;
using morvanta::test::ReadRgbPng;
using morvanta::test::WriteRgbPng;

std::filesystem::path GoldenDir() {
    return morvanta::test::SourceDir() / "tests" / "app" / "golden";
}

std::vector<uint8_t> SurfaceRgb(WindowHandle window, int* width, int* height) {
    const auto surface = GetWindowSurface(window);
    const auto* info = platform::gdi::GetDibInfo(surface);
    *width = info->bmiHeader.biWidth;
    *height = std::abs(info->bmiHeader.biHeight);
    const uint8_t* bits = platform::gdi::GetDibBits(surface);
    const uint32_t stride = platform::gdi::GetDibStride(surface);
    std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3);
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
            uint8_t* q = rgb.data() + (size_t(y) * size_t(*width) + size_t(x)) * 3;
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
    return rgb;
}

// A 240 x 160 8-bit scan with a 24-colour table: bands of each colour and a dark frame.
void WriteScan(const std::filesystem::path& path) {
    const int w = 240, h = 160, colours = 24;
    const uint32_t stride = 240, table = 4 * colours, offset = 14 + 40 + table;
    std::vector<unsigned char> b(offset + stride * h);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1, b[28] = 8;
    put32(34, stride * h);
    put32(46, colours);
    put32(50, colours);
    for (int i = 0; i < colours; ++i) {
        const size_t at = 54 + size_t(i) * 4;
        b[at] = uint8_t((i * 37) % 256), b[at + 1] = uint8_t((i * 71 + 40) % 256),
        b[at + 2] = uint8_t(255 - i * 10);
    }
    // Entry 0 black, entry 1 white: a scan's ink and paper.
    for (int k = 0; k < 3; ++k)
        b[54 + size_t(k)] = 0, b[58 + size_t(k)] = 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            b[offset + size_t(y) * stride + size_t(x)] = uint8_t(frame ? 0 : 1 + (x / 10) % (colours - 1));
        }
    morvanta::test::WriteFileBytes(path, b);
}

class MainWindowGolden : public ShellTest {};

TEST_F(MainWindowGolden, ToolbarViewColourBarAndStatusBarOfAScan) {
    WindowHandle window = StartMainWindow();
    const std::filesystem::path scan = work.Path() / "bands.bmp";
    WriteScan(scan);
    ASSERT_TRUE(Interfaces().OpenRasterDocument);
    ASSERT_EQ(Interfaces().OpenRasterDocument(window, scan.string()), 0);
    ASSERT_EQ(Shell.RasterOpen, 1);
    SetColourBarShown(window, true);
    InvalidateRect(window, nullptr, false);
    UpdateWindow(window);
    SendMessage(window, WM_MOUSEMOVE, 0, MakeLParam(110, 12)); // over Load Vector: raised, its text shown
    UpdateWindow(window);

    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = SurfaceRgb(window, &width, &height);
    const std::filesystem::path golden = GoldenDir() / "main_window.png";
    if (const char* update = std::getenv("MORVANTA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(WriteRgbPng(golden, rgb, width, height));
        return;
    }
    std::vector<uint8_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(ReadRgbPng(golden, &expected, &ew, &eh)) << golden << " (MORVANTA_UPDATE_GOLDEN=1 makes it)";
    ASSERT_EQ(ew, width);
    ASSERT_EQ(eh, height);
    size_t differing = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != expected[i] || rgb[i + 1] != expected[i + 1] || rgb[i + 2] != expected[i + 2])
            ++differing;
    EXPECT_LE(differing, size_t(width) * size_t(height) * 3 / 1000);
    if (differing > 0)
        (void)WriteRgbPng(work.Path().parent_path() / "main_window-actual.png", rgb, width, height);
}

} // namespace
