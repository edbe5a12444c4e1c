// The status bar: field truncation drawn into the window surface, the title mirror of a command
// file run, the colour-select swatches and the vectorization type text.
#include "shell/bars/status_bar.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/text/text.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;
using platform::gdi::ColorRef;
using platform::gdi::Rect;
using platform::gdi::Rgb;

// Gives each test a plain host window whose procedure does nothing, so the bar's pixels change
// only when a test calls a drawing function. Tests then read the window's surface back and compare
// colours at known places.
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
        // The shell state has to name the window and its title stem before the bar is used, since
        // the Show functions are given no window and the title is built from the stem.
        Shell.MainWindowHandle = window;
        Shell.WindowTitleStem = "Morvantav9";
        // With the fonts in place the fields are laid out to fit their texts. A test that wants
        // the standard places calls DeleteStatusFonts first.
        CreateStatusFonts();
        InstallStatusBar();
        GetClientRect(window, &client);
    }
    void TearDown() override {
        SetStatusObserver({});
        // Some tests have already deleted the fonts in their body, so this call must also work
        // when there are none left.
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
        // The pixels are listed row by row, with right and bottom excluded. Two captures compare
        // meaningfully only if the layout did not change between them, so the fonts must not be
        // deleted in between.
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
    DeleteStatusFonts(); // the standard places, before the fonts lay the fields out
    Rect message = StatusFieldRect(client, StatusField::Message);
    // The bottom edge is the anchor: the field is 16 pixels high and stops 5 pixels above the end
    // of the client area, whatever the window's height.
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
    // Three lengths pin each limit exactly. For the message, 70 dots must look like 56, so nothing
    // after the 56th is drawn, and 55 must look different, so the 56th still is.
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
    // The last message shown had 56 - 1 = 55 dots. The prompts and counters written after it,
    // among them a prompt of 57 dots, have not replaced the stored message text.
    EXPECT_EQ(Status.MessageText.size(), 55u);
}

TEST_F(StatusBarTest, MessageClearsTheButtonTextFlagAndPaintsOpaque) {
    StatusBar.StatusShowsButtonText = 1;
    ShowStatusMessage("Completed");
    EXPECT_EQ(StatusBar.StatusShowsButtonText, 0);
    Rect r = StatusFieldRect(client, StatusField::Message);
    // This point near the top right corner lies beyond the end of the short text, so it shows the
    // background the field was filled with and not a letter.
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(192, 192, 192));
    ShowStatusPrompt("Click on Raster Reference Point pixel");
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(255, 255, 0));
    // The mode is asked for through the source when a prompt is drawn, so installing it affects
    // the next prompt and not the one already on the bar.
    StatusBarSources().SelectMode = [] { return 1; };
    ShowStatusPrompt("Cursor draw Rectangle to select image area");
    EXPECT_EQ(Pixel(r.right - 2, r.top + 1), Rgb(255, 36, 58));
}

TEST_F(StatusBarTest, TitleMirrorsTheMessageOnlyWhileAMinimisedCommandFileRuns) {
    int shown = 0;
    // The lambda holds a reference to shown, so changing the variable later in the test changes
    // the answer the bar gets.
    StatusBarSources().ScriptWindowShown = [&] { return shown; };
    ShowStatusMessage("Loading");
    EXPECT_EQ(GetWindowText(window), "Morvantav9");
    Shell.CommandFileRunning = 1;
    ShowStatusMessage("Allocating Image Memory ..");
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
    ShowStatusPrompt("a prompt");
    // A prompt does not touch the title, even while a command file runs.
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
    shown = 1; // MAXIMIZEWINDOW showed the window
    ShowStatusMessage("Completed");
    // Once the window is shown, the title is neither updated nor put back to the stem: it keeps
    // the last text mirrored.
    EXPECT_EQ(GetWindowText(window), "Morvantav9 - Allocating Image Memory ..");
}

TEST_F(StatusBarTest, ColourSelectDrawsThreeSwatchesOfAThirdOfTheField) {
    DeleteStatusFonts(); // the field at its standard width
    Rect r = StatusFieldRect(client, StatusField::ColourSelect);
    // The samples below rest on this width. 45 / 3 gives 15 columns a swatch: red starts at 0,
    // green at 15 and blue at 30.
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
    // Column 45 - 16 = 29 is the last of the green third and stays in the background colour. Blue
    // begins after it, and column 31 is sampled for it.
    EXPECT_EQ(Pixel(r.right - 16, y), Rgb(192, 192, 192)); // the gap between two swatches
    EXPECT_EQ(Pixel(r.right - 14, y), Rgb(0, 0, 255));
    EXPECT_EQ(Pixel(r.right - 2, y), Rgb(0, 0, 255));
}

TEST_F(StatusBarTest, VectorizeTypeTakesTheFirstFlagInOrder) {
    VectorizationType = VectorizationTypeFlags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(VectorizeTypeText(), "");
    // The flags are added and never cleared from here on, so each step shows which of the flags
    // set so far wins: CncProfile over ScanLine, and ScanLine over both User and PicturePhoto.
    VectorizationType.PicturePhoto = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [Picture/Photo]");
    VectorizationType.ScanLine = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [ScanLine]");
    VectorizationType.User = 1; // ScanLine stands before User
    EXPECT_EQ(VectorizeTypeText(), "VEC [ScanLine]");
    VectorizationType.CncProfile = 1;
    EXPECT_EQ(VectorizeTypeText(), "VEC [CNC Profile]");
    // Both texts have 19 characters: 4 for "VEC " with its space, 2 brackets and 13 for the name.
    for (const char* t : {"VEC [Architectural]", "VEC [Picture/Photo]"})
        EXPECT_LE(std::string(t).size(), 28u);
}

TEST_F(StatusBarTest, ViewExtentsWriteOnlyWithADocument) {
    Rect r = StatusFieldRect(client, StatusField::ViewExtents);
    platform::gdi::DcHandle dc = GetDC(window);
    platform::gdi::BrushHandle blue = platform::gdi::CreateSolidBrush(Rgb(0, 0, 255));
    // Blue is a marker the bar does not use as this field's background, so the check after the
    // first call can tell an untouched field from one redrawn in grey.
    platform::gdi::FillRect(dc, r, blue);
    platform::gdi::DeleteObject(blue);
    ReleaseDC(window, dc);
    ShowViewExtents();
    EXPECT_EQ(Pixel(r.right - 2, r.top + 2), Rgb(0, 0, 255)); // left as it was
    // An open raster is enough to count as a document here.
    Shell.RasterOpen = 1;
    ShowViewExtents();
    EXPECT_EQ(Pixel(r.right - 2, r.top + 2), Rgb(192, 192, 192));
}

TEST_F(StatusBarTest, AFieldIsWrittenWhileAnotherContextOfTheWindowIsHeld) {
    // A scroll holds a context of the window while it refreshes the view extents.
    Shell.RasterOpen = 1;
    PixelAccess.ViewRect = Rect{0, 0, 99, 99};
    const Rect r = StatusFieldRect(client, StatusField::ViewExtents);
    // The capture is taken before ShowViewExtents has run in this test, so the later comparison
    // shows that something was written at all.
    const std::vector<ColorRef> before = FieldPixels(StatusField::ViewExtents);
    {
        // The held context lives until the end of this block, so ShowViewExtents has to get at the
        // window while it is still in use. It is released before the pixels are read again.
        const WindowDc held(window);
        ASSERT_TRUE(held.get());
        PixelAccess.ViewRect = Rect{100, 200, 1099, 999};
        ShowViewExtents();
    }
    EXPECT_NE(FieldPixels(StatusField::ViewExtents), before);
    EXPECT_EQ(Pixel(r.right - 2, r.top + 2), Rgb(192, 192, 192));
}

TEST_F(StatusBarTest, DrawStatusBarPaintsStripFramesAndOptionFields) {
    ApplicationDefaults.AttachEndPoints = 1;
    platform::gdi::DcHandle dc = GetDC(window);
    // The bar is drawn into the caller's context, which the caller also releases.
    DrawStatusBar(dc);
    ReleaseDC(window, dc);
    Rect attach = StatusFieldRect(client, StatusField::Attach);
    EXPECT_EQ(Pixel(attach.left - 1, attach.top - 1), Rgb(128, 128, 128)); // sunken frame: shadow top-left
    // The right and bottom of a field are excluded from it, so right + 1 is the second pixel
    // beyond the field, whereas left - 1 above is the first one before it.
    EXPECT_EQ(Pixel(attach.right + 1, attach.bottom + 1), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(client.right - 3, client.bottom - 13), Rgb(192, 192, 192)); // the strip
}

namespace {
// Pixels other than the field background in a rectangle of a context.
int InkPixels(platform::gdi::DcHandle dc, const Rect& r) {
    // Every pixel that is not exactly the grey of the field counts, including blended edges of
    // letters. The rectangle must therefore have been filled with that grey, or its whole
    // background would count as ink.
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ink += platform::gdi::GetPixel(dc, x, y) != Rgb(192, 192, 192);
    return ink;
}
} // namespace

TEST_F(StatusBarTest, EachFieldHoldsItsLongestTextsWhole) {
    // Each text written into its field leaves as much ink as the same text written where nothing
    // cuts it: no letter is clipped at the field's right edge.
    platform::gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = 400;
    // A negative height makes the rows run from the top down, so y = 0 is the top row as it is in
    // the window.
    info.bmiHeader.biHeight = -24;
    info.bmiHeader.biBitCount = 24;
    platform::gdi::BitmapHandle scratch = platform::gdi::CreateDibSection({}, info, nullptr);
    platform::gdi::DcHandle free = platform::gdi::CreateSurfaceDc(scratch);
    // The reference needs the same font as the fields, or the two ink counts could not be
    // compared.
    platform::gdi::SelectObject(free, StatusBar.InfoFont);
    // Text drawn opaque fills its cell with the background colour, which has to be the same grey
    // so that the cell is not counted as ink.
    platform::gdi::SetBkColor(free, Rgb(192, 192, 192));
    const auto unclipped = [&](const std::string& text, ColorRef colour) {
        platform::gdi::BrushHandle grey = platform::gdi::CreateSolidBrush(Rgb(192, 192, 192));
        // The scratch bitmap serves all cases in turn, so the ink of the previous text has to be
        // wiped first.
        platform::gdi::FillRect(free, Rect{0, 0, 400, 24}, grey);
        platform::gdi::DeleteObject(grey);
        platform::gdi::SetTextColor(free, colour);
        // The text may start anywhere, since only the number of ink pixels is compared. The 400
        // pixel width leaves room to the right so that nothing is cut.
        platform::text::TextOut(free, 4, 1, text);
        return InkPixels(free, Rect{0, 0, 400, 24});
    };
    struct Case {
        StatusField field;
        std::string text;
        std::function<void()> write;
        ColorRef colour = Rgb(0, 0, 0);
    };
    std::vector<Case> cases = {
        {StatusField::Attach, "ATOFF", [] { ApplicationDefaults.AttachEndPoints = 0, ShowAttachState(); }},
        {StatusField::SnapEnd, "SEOFF", [] { ApplicationDefaults.SnapToEnds = 0, ShowSnapEndState(); }},
        {StatusField::SnapBetween, "SBOFF",
         [] { ApplicationDefaults.SnapBetweenEnds = 0, ShowSnapBetweenState({}); }},
        {StatusField::ColourSelect, "CSOFF", [] { ShowColourSelectState(); }},
    };
    const std::vector<std::string> types = StatusFieldLongestTexts(StatusField::VectorizeType);
    // The index of a text is also used as the index into the array of 11 flag pointers below, so a
    // different count would leave a text without its flag or a flag untested.
    ASSERT_EQ(types.size(), 11u);
    for (size_t i = 0; i < types.size(); ++i)
        cases.push_back({StatusField::VectorizeType, types[i],
                         [i, this] {
                             // All flags are cleared first, because the first one set in order
                             // wins and one left from an earlier case could hide the one under
                             // test.
                             VectorizationType = VectorizationTypeFlags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                             // The pointers have to stand in the same order as the texts of
                             // StatusFieldLongestTexts, as entry i of one is taken to belong to
                             // entry i of the other.
                             int* flags[] = {&VectorizationType.Architectural, &VectorizationType.Electrical,
                                             &VectorizationType.Mechanical,    &VectorizationType.CncProfile,
                                             &VectorizationType.SitePlan,      &VectorizationType.ContourMap,
                                             &VectorizationType.Sketch,        &VectorizationType.Outline,
                                             &VectorizationType.ScanLine,      &VectorizationType.User,
                                             &VectorizationType.PicturePhoto};
                             *flags[i] = 1;
                             platform::gdi::DcHandle dc = GetDC(window);
                             ShowVectorizeType(dc);
                             ReleaseDC(window, dc);
                         },
                         Rgb(255, 0, 0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.write();
        if (c.field == StatusField::VectorizeType) {
            // This catches a flag paired with the wrong text before the ink is compared, where it
            // would look like a clipped letter.
            ASSERT_EQ(VectorizeTypeText(), c.text);
        }
        platform::gdi::DcHandle dc = GetDC(window);
        const int inField = InkPixels(dc, StatusFieldRect(client, c.field));
        ReleaseDC(window, dc);
        // Without this, a field left blank and a reference left blank would agree at zero.
        EXPECT_GT(inField, 0);
        // A letter cut at the field's edge would lose pixels and make the first count smaller than
        // the second.
        EXPECT_EQ(inField, unclipped(c.text, c.colour));
    }
    // The context goes before the bitmap it draws on.
    platform::gdi::DeleteDc(free);
    platform::gdi::DeleteObject(scratch);
}

TEST_F(StatusBarTest, WidenedFieldsKeepTheirOrderAndTheGapsBetweenThem) {
    // Laid out from the fonts: no field narrower than at its standard place, the message and
    // progress fields where they stand, and every later field as far from the one before it.
    std::vector<Rect> laid;
    // These places have to be collected while the fonts exist, since deleting them below brings
    // back the standard layout for the second list.
    for (int i = 0; i < StatusFieldCount; ++i)
        laid.push_back(StatusFieldRect(client, static_cast<StatusField>(i)));
    DeleteStatusFonts();
    std::vector<Rect> standard;
    for (int i = 0; i < StatusFieldCount; ++i)
        standard.push_back(StatusFieldRect(client, static_cast<StatusField>(i)));
    EXPECT_EQ(laid[0], standard[0]);
    EXPECT_EQ(laid[1], standard[1]);
    for (int i = 0; i < StatusFieldCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(laid[size_t(i)].Width(), standard[size_t(i)].Width());
        EXPECT_EQ(laid[size_t(i)].top, standard[size_t(i)].top);
        EXPECT_EQ(laid[size_t(i)].bottom, standard[size_t(i)].bottom);
        // The first field has no neighbour to its left to measure from.
        if (i > 0) {
            // Equal gaps mean that widening moves everything after it: if one field grows by 8
            // pixels, the next starts 8 pixels further right, on top of any earlier shifts.
            EXPECT_EQ(laid[size_t(i)].left - laid[size_t(i) - 1].right,
                      standard[size_t(i)].left - standard[size_t(i) - 1].right);
        }
    }
    // The type field needs more than its standard 110 pixels in these fonts; the whole bar still
    // fits a window 1280 pixels wide.
    EXPECT_GT(laid.back().Width(), standard.back().Width());
    EXPECT_LT(laid.back().right, 1280);
}
