// The view's test set-up: clean records, private work folders, a main window of a known client
// size with its two scroll bars, the view laid out in it, and small documents to show.
#pragma once

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/dib.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"
#include "view/display/view_hooks.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"

#include <filesystem>
#include <string>
#include <vector>

namespace morvanta::test {

// Gives a display test a window surface to draw on and documents to show, all held in global
// records. The usual order is MakeWindow, OpenRaster, a change to ViewRect, UpdateViewRect, the
// drawing call, and then SurfacePixel or SurfaceRgb to read the result. Tests that only need the
// mapping can open a raster without a window. Because the records outlive a single test, SetUp
// points them at a private folder and TearDown closes the documents and the window again.
class ViewTest : public CleanStateTest {
  protected:
    static constexpr const char* ClassName = "MorvantaViewTest";

    void SetUp() override {
        // The base set-up goes first because the lines below write into the records it cleans.
        CleanStateTest::SetUp();
        // The closing slash matters, since file names are joined on directly, as with VECTFILE.DAT
        // below.
        Shell.WorkDirectory = dir_.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.VectorWorkFilePath = Shell.WorkDirectory + "VECTFILE.DAT";
        platform::ui::ClearMessageBoxLog();
        platform::ui::SetMessageBoxEcho(false);
        InstallViewPainterHooks();
    }

    void TearDown() override {
        // The work file lies in the folder owned by dir_, which is destroyed only after TearDown,
        // so it is closed while the folder still exists.
        CloseVectorWorkFile(true);
        ReleaseRasterImageHandle();
        // Tests that never call MakeWindow have no window here. Where there is one, it goes before
        // its class is unregistered.
        if (platform::ui::IsWindow(window_)) platform::ui::DestroyWindow(window_);
        platform::ui::UnregisterClass(ClassName);
        CleanStateTest::TearDown();
    }

    // A main window whose client area is width x height, with the two scroll bars, laid out.
    platform::ui::WindowHandle MakeWindow(int width, int height) {
        platform::ui::RegisterClass(platform::ui::WindowClass{
            ClassName,
            [](platform::ui::WindowHandle w, unsigned m, platform::ui::WPARAM wp, platform::ui::LPARAM lp) {
                if (m == platform::ui::WM_PAINT) {
                    platform::ui::PaintStruct paint;
                    const auto dc = platform::ui::BeginPaint(w, &paint);
                    PaintMainWindow(w, dc);
                    platform::ui::EndPaint(w, &paint);
                    return platform::ui::LRESULT(0);
                }
                (void)w;
                (void)m;
                (void)wp;
                (void)lp;
                // Messages other than paint are answered with 0 and have no effect, so a test sees
                // only the changes it makes itself.
                return platform::ui::LRESULT(0);
            },
            {}});
        platform::ui::CreateWindowParams params;
        params.className = ClassName;
        params.rect = {0, 0, width, height};
        window_ = platform::ui::CreateWindow(params);
        Shell.MainWindowHandle = window_;
        // On failure the invalid handle is already in window_ and in the shell record, and no
        // scroll bars or layout are made.
        if (!platform::ui::IsWindow(window_)) return window_;
        platform::ui::RegisterClass(platform::ui::WindowClass{
            "SCROLLBAR",
            [](platform::ui::WindowHandle w, unsigned m, platform::ui::WPARAM wp, platform::ui::LPARAM lp) {
                (void)w;
                (void)m;
                (void)wp;
                (void)lp;
                return platform::ui::LRESULT(0);
            },
            {}});
        // The handles of the two bars are not kept here. FindViewScrollBars looks them up under
        // window_ at the end, so both must exist by then.
        for (int i = 0; i < 2; ++i) {
            platform::ui::CreateWindowParams bar;
            bar.className = "SCROLLBAR";
            bar.style = platform::ui::WS_CHILD | platform::ui::WS_VISIBLE;
            bar.rect = {0, 0, 1, 1};
            bar.parent = window_;
            platform::ui::CreateWindow(bar);
        }
        CreateViewBuffer();
        platform::gdi::Rect client;
        // The layout uses the client size the window reports, not the arguments.
        platform::ui::GetClientRect(window_, &client);
        ComputeMainLayout(client.Width(), client.Height());
        FindViewScrollBars(window_);
        return window_;
    }

    // A white raster of that size and depth, open as the document, the view on the whole image.
    void OpenRaster(int width, int height, int bits = 1) {
        NewRasterRequest.PaletteKind = PaletteKindDefault;
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(CreateBlankRaster(platform::gdi::DcHandle{}, width, height, uint16_t(bits), 0), 0);
        // Rows are rounded up to whole bytes: 100 pixels take (100 + 7) / 8 = 13 bytes at 1 bit
        // and 300 at 24 bits. The product is formed in 64 bits so that a wide raster cannot
        // overflow it.
        WorkingRaster.RasterRowBytes = int((int64_t(bits) * width + 7) / 8);
        Shell.RasterOpen = 1;
        ViewModes.ShowRaster = 1;
        // This also files an entry in the zoom history, which is why tests that count entries
        // clear the history after opening. UpdateViewRect then derives the mapping from the new
        // ViewRect.
        ZoomToExtents();
        UpdateViewRect({});
    }

    // An empty drawing, open as the document.
    void OpenDrawing() {
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        Shell.VectorOpen = 1;
    }

    // The window surface's pixel (x, y) as 0xRRGGBB.
    uint32_t SurfacePixel(int x, int y) const {
        const auto surface = platform::ui::GetWindowSurface(window_);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const uint32_t stride = platform::gdi::GetDibStride(surface);
        // Rows are stride bytes apart, which can be more than width * 3, and a pixel is stored as
        // blue, green, red. The point must lie on the surface, as there is no range check.
        const uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    // The surface as rows of RGB bytes.
    std::vector<uint8_t> SurfaceRgb(int* width, int* height) const {
        const auto surface = platform::ui::GetWindowSurface(window_);
        // The sign of biHeight only tells the row order, so the row count is its absolute value.
        const auto* info = platform::gdi::GetDibInfo(surface);
        *width = info->bmiHeader.biWidth;
        *height = std::abs(info->bmiHeader.biHeight);
        const uint8_t* bits = platform::gdi::GetDibBits(surface);
        const uint32_t stride = platform::gdi::GetDibStride(surface);
        // The copy is packed without row padding, so two surfaces can be compared as plain
        // vectors.
        std::vector<uint8_t> rgb(size_t(*width) * size_t(*height) * 3);
        for (int y = 0; y < *height; ++y)
            for (int x = 0; x < *width; ++x) {
                const uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
                uint8_t* q = rgb.data() + (size_t(y) * size_t(*width) + size_t(x)) * 3;
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        return rgb;
    }

    TempDir dir_;
    platform::ui::WindowHandle window_;
};

} // namespace morvanta::test
