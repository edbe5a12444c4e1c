// The status bar: field truncation drawn into the window surface, the title mirror of a command
// file run, the colour-select swatches and the vectorization type text.
#include "shell/bars/status_bar.h"

#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/ui/window.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;
using platform::gdi::ColorRef;
using platform::gdi::Rect;
using platform::gdi::Rgb;

class StatusBarTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        StatusBarSources() = {}; // start-up wiring: each test installs the bar again
        RegisterClass(
            WindowClass{"BarHost", [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; }, {}});
        CreateWindowParams p;
        p.className = "BarHost";
        p.title = "Morvantav9";
        p.rect = Rect{0, 0, 1200, 400};
        window = CreateWindow(p);
        Shell.MainWindowHandle = window;
        Shell.WindowTitleStem = "Morvantav9";
        CreateStatusFonts();
        InstallStatusBar();
        GetClientRect(window, &client);
    }
    void TearDown() override {
        SetStatusObserver({});
        DeleteStatusFonts();
        CleanStateTest::TearDown();
    }
    ColorRef Pixel(int x, int y) {
        platform::gdi::DcHandle dc = GetDC(window);
        ColorRef c = platform::gdi::GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }
    // The pixels of a field as it shows now.
    std::vector<ColorRef> FieldPixels(StatusField field) {
        Rect r = StatusFieldRect(client, field);
        std::vector<ColorRef> pixels;
        platform::gdi::DcHandle dc = GetDC(window);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(platform::gdi::GetPixel(dc, x, y));
        ReleaseDC(window, dc);
        return pixels;
    }
    WindowHandle window;
    Rect client;
};

TEST_F(StatusBarTest, FieldsSitAlongTheBottom) {
    Rect message = StatusFieldRect(client, StatusField::Message);
    EXPECT_EQ(message, (Rect{10, client.bottom - 21, 300, client.bottom - 5}));
    EXPECT_EQ(StatusFieldRect(client, StatusField::Swatch),
              (Rect{875, client.bottom - 18, 887, client.bottom - 7}));
    EXPECT_EQ(StatusFieldRect(client, StatusField::VectorizeType).right, 1110);
}

TEST_F(StatusBarTest, TextsAreCutAtTheirFieldLimits) {
    // Dots are narrow: even the longest texts fit their fields, so a cut shows in the pixels.
    struct Case {
        void (*show)(const std::string&);
        StatusField field;
        size_t limit;
    } cases[] = {{ShowStatusMessage, StatusField::Message, 56},
                 {ShowStatusPrompt, StatusField::Message, 58},
                 {ShowStatusCounter, StatusField::Counter, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        c.show(std::string(70, '.'));
        const auto longText = FieldPixels(c.field);
        c.show(std::string(c.limit, '.'));
        const auto atLimit = FieldPixels(c.field);
        c.show(std::string(c.limit - 1, '.'));
        const auto belowLimit = FieldPixels(c.field);
        EXPECT_EQ(longText, atLimit);
        EXPECT_NE(atLimit, belowLimit);
    }
    EXPECT_EQ(Status.MessageText.size(), 55u);
}

TEST_F(StatusBarTest, MessageClearsTheButtonTextFlagAndPaintsOpaque) {
    StatusBar.StatusShowsButtonText = 1;
    ShowStatusMessage("Completed");
    EXPECT_EQ(StatusBar.StatusShowsButtonText, 0);
    Rect r = StatusFieldRect(client, StatusField::Message);
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(192, 192, 192));
    ShowStatusPrompt("Click on Raster Reference Point pixel");
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(255, 255, 0));
    StatusBarSources().SelectMode = [] { return 1; };
    ShowStatusPrompt("Cursor draw Rectangle to select image area");
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(255, 36, 58));
}

TEST_F(StatusBarTest, TitleMirrorsTheMessageOnlyWhileAMinimisedCommandFileRuns) {
    int shown = 0;
    StatusBarSources().ScriptWindowShown = [&] { return shown; };
    ShowStatusMessage("Loading");
    EXPECT_EQ(GetWindowText(window), "Morvantav9");
    Shell.CommandFileRunning = 1;
    ShowStatusMessage("Allocating Image Memory ..");
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
    ShowStatusPrompt("a prompt");
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
    shown = 1; // MAXIMIZEWINDOW showed the window
    ShowStatusMessage("Completed");
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
}

TEST_F(StatusBarTest, ColourSelectDrawsThreeSwatchesOfAThirdOfTheField) {
    Rect r = StatusFieldRect(client, StatusField::ColourSelect);
    ASSERT_EQ(r.Width(), 45);
    ShowColourSelectState();
    EXPECT_NE(Pixel(r.left + 5, r.top + 5), Rgb(255, 0, 0)); // "CSOFF"
    StatusBarSources().ColourSelectOn = [] { return 1; };
    ShowColourSelectState();
    const int y = r.top + 6;
    EXPECT_EQ(Pixel(r.left + 1, y), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(r.left + 13, y), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(r.left + 16, y), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(r.right - 17, y), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(r.right - 16, y), Rgb(192, 192, 192)); // the gap between two swatches
    EXPECT_EQ(Pixel(r.right - 14, y), Rgb(0, 0, 255));
    EXPECT_EQ(Pixel(r.right - 2, y), Rgb(0, 0, 255));
}

TEST_F(StatusBarTest, VectorizeTypeTakesTheFirstFlagInOrder) {
    VectorizationType = VectorizationTypeFlags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(VectorizeTypeText(), "");
    VectorizationType.PicturePhoto = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [Picture/Photo]");
    VectorizationType.ScanLine = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [ScanLine]");
    VectorizationType.User = 1; // ScanLine stands before User
    EXPECT_EQ(VectorizeTypeText(), "VEC [ScanLine]");
    VectorizationType.CncProfile = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [CNC Profile]");
    for (const char* t : {"VEC [Architectural]", "VEC [Picture/Photo]"})
        EXPECT_LE(std::string(t).size(), 28u);
}

TEST_F(StatusBarTest, ViewExtentsWriteOnlyWithADocument) {
    Rect r = StatusFieldRect(client, StatusField::ViewExtents);
    platform::gdi::DcHandle dc = GetDC(window);
    platform::gdi::BrushHandle blue = platform::gdi::CreateSolidBrush(Rgb(0, 0, 255));
    platform::gdi::FillRect(dc, r, blue);
    platform::gdi::DeleteObject(blue);
    ReleaseDC(window, dc);
    ShowViewExtents();
    EXPECT_EQ(Pixel(r.right - 2, r.top + 2), Rgb(0, 0, 255)); // left as it was
    Shell.RasterOpen = 1;
    ShowViewExtents();
    EXPECT_EQ(Pixel(r.right - 2, r.top + 2), Rgb(192, 192, 192));
}

TEST_F(StatusBarTest, DrawStatusBarPaintsStripFramesAndOptionFields) {
    ApplicationDefaults.AttachEndPoints = 1;
    platform::gdi::DcHandle dc = GetDC(window);
    DrawStatusBar(dc);
    ReleaseDC(window, dc);
    Rect attach = StatusFieldRect(client, StatusField::Attach);
    EXPECT_EQ(Pixel(attach.left - 1, attach.top - 1), Rgb(128, 128, 128)); // sunken frame: shadow top-left
    EXPECT_EQ(Pixel(attach.right + 1, attach.bottom + 1), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(client.right - 3, client.bottom - 13), Rgb(192, 192, 192)); // the strip
}
