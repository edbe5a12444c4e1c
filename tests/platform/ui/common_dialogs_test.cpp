// Common dialogs answered by the script or cancelled, file filters, and the clipboard.
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/headless/scripted_user.h"
#include "platform/ui/bitmap_resources.h"
#include "platform/ui/common_dialogs.h"
#include "resources/dialog_template.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using platform::headless::ScriptedUser;

namespace {

// Answers the file, colour, print and folder dialogs without a screen, then checks the clipboard
// and the loading of bitmap resources. A dialog call takes a request structure and fills in the
// choice, which comes from a ScriptedUser queued beforehand or from a backend the test installs.
// The last chosen folder and the clipboard outlive a single call, so the tests about them reset
// them at the start and at the end. The test bitmaps are registered by namespace-scope objects and
// found by name.
TEST(CommonDialogs, TheScriptChoosesFilesAndUnscriptedRequestsAreCancelled) {
    morvanta::test::TempDir dir;
    std::string chosen = dir / "x.tif";
    // The open request below carries OFN_FILEMUSTEXIST, so the chosen file has to be on disk.
    morvanta::test::WriteFileText(chosen, "II*");
    ScriptedUser user;
    user.ChooseFileInNextOpenDialog(chosen);
    user.ChooseFileInNextSaveDialog(dir / "out", 2);

    FileDialogRequest open;
    // The filter string alternates descriptions and patterns, separated by bars.
    open.filters = ParseFileFilter("TIFF (*.tif)|*.tif;*.tiff|All|*.*|");
    open.flags = OFN_FILEMUSTEXIST;
    ASSERT_TRUE(GetOpenFileName(open));
    EXPECT_EQ(open.fileName, chosen);
    EXPECT_EQ(open.fileNames.size(), 1u);

    FileDialogRequest save;
    save.defaultExtension = "dxf";
    ASSERT_TRUE(GetSaveFileName(save));
    // The script chose "out" without an extension, so the request's default extension is appended
    // to give "out.dxf".
    EXPECT_EQ(save.fileName, dir / "out.dxf");
    EXPECT_EQ(save.filterIndex, 2);

    FileDialogRequest again;
    EXPECT_FALSE(GetOpenFileName(again)); // nothing scripted
    PrintRequest print;
    EXPECT_FALSE(PrintDlg(print));
    // The callback fills in the request itself, and its return value decides whether ChooseColor
    // reports a choice.
    user.AnswerNextColorDialog([](ColorRequest& r) {
        r.color = 0x0000FF;
        return true;
    });
    ColorRequest color;
    ASSERT_TRUE(ChooseColor(color));
    EXPECT_EQ(color.color, 0x0000FFu);
    user.ChooseFolderInNextBrowse("/tmp/scans");
    FolderRequest folder;
    ASSERT_TRUE(BrowseForFolder(folder));
    EXPECT_EQ(folder.folder, "/tmp/scans");
    // The cancelled open and print requests above do not count as problems of the script.
    EXPECT_TRUE(user.Problems().empty());

    // A missing file chosen for an open dialog that requires one is refused.
    user.ChooseFileInNextOpenDialog(dir / "missing.tif");
    // The request is reused and still has OFN_FILEMUSTEXIST set, which is what makes this choice
    // fail.
    EXPECT_FALSE(GetOpenFileName(open));
}

TEST(CommonDialogs, ADialogWithoutAFolderOfItsOwnStartsWhereTheLastChoiceWasMade) {
    // Forgets any folder chosen earlier, so that the first step really starts with none.
    ResetCommonDialogs();
    std::vector<std::string> startedIn;
    std::string answer;
    CommonDialogBackend backend;
    // One function serves both open and save. It notes the folder offered, then answers with the
    // current step's text; an empty answer is a cancel.
    backend.open = backend.save = [&](FileDialogRequest& r) {
        startedIn.push_back(r.initialDirectory);
        r.fileName = answer;
        return !answer.empty();
    };
    SetCommonDialogBackend(backend);
    // The steps build on each other, so their order matters: the last one starts in /kept only
    // because the step before it chose /kept/name.tif.
    const struct {
        bool save;
        std::string initialDirectory, fileName, answer, startsIn;
    } steps[] = {
        {false, "", "", "/scans/a0/sheet1.tif", ""},           // nothing chosen yet: the backend's own
        {true, "", "", "/out/plan.dxf", "/scans/a0"},          // the save starts where the open chose
        {false, "", "", "", "/out"},                           // a cancel ...
        {false, "", "", "/scans/b/x.tif", "/out"},             // ... changes nothing
        {false, "/given", "", "/given/y.tif", "/given"},       // a dialog's own folder wins
        {true, "", "/kept/name.tif", "/kept/name.tif", ""},    // as does a name with its folder
        {true, "", "name.tif", "/kept/name2.tif", "/kept"},
    };
    for (const auto& step : steps) {
        FileDialogRequest request;
        request.initialDirectory = step.initialDirectory;
        request.fileName = step.fileName;
        answer = step.answer;
        if (step.save)
            (void)GetSaveFileName(request);
        else
            (void)GetOpenFileName(request);
        // Keeps back() from being called on an empty vector if the backend was not reached.
        ASSERT_FALSE(startedIn.empty());
        EXPECT_EQ(startedIn.back(), step.startsIn) << step.answer;
    }
    // The backend holds references to this test's local variables, so it must be taken out before
    // they go out of scope.
    SetCommonDialogBackend(CommonDialogBackend{});
    ResetCommonDialogs();
}

TEST(CommonDialogs, FiltersParseIntoDescriptionsAndPatterns) {
    // Here the string has no closing bar, and the last pair must still be found.
    auto filters = ParseFileFilter("Raster|*.tif;*.bmp|Vector|*.dxf");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].patterns, "*.tif;*.bmp");
    EXPECT_EQ(filters[1].description, "Vector");
}

TEST(Clipboard, HoldsACopyOfABitmapOnlyWhileOpenForWriting) {
    using namespace platform::gdi;
    ResetClipboard();
    BitmapInfoBlock info;
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    BitmapHandle bitmap = CreateDibSection(DcHandle{}, info, &bits);
    ASSERT_TRUE(bitmap);
    bits[0] = 0x12;
    EXPECT_FALSE(SetClipboardBitmap(bitmap)); // not open
    ASSERT_TRUE(OpenClipboard({}));
    // A second open is refused while the first has not been closed.
    EXPECT_FALSE(OpenClipboard({}));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardBitmap(bitmap));
    CloseClipboard();
    bits[0] = 0x34; // the clipboard kept its own copy
    DeleteObject(bitmap);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    // The caller gets a bitmap of its own to delete, even though the source is already gone.
    BitmapHandle pasted = GetClipboardBitmap();
    ASSERT_TRUE(pasted);
    // 0x12 was there when the bitmap was set; 0x34 came after and must not show.
    EXPECT_EQ(GetDibBits(pasted)[0], 0x12);
    EXPECT_EQ(GetDibInfo(pasted)->bmiHeader.biWidth, 3);
    DeleteObject(pasted);
    ResetClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
}

} // namespace

namespace {

// One bit per pixel with rows padded to four bytes, so the second row starts at byte 4. 0x80 sets
// the left pixel of the first row, 0x40 the right pixel of the second.
const platform::ui::BitmapResource TestBitmap{
    "Tool_Strip", 2, 2, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}};
const resources::BitmapRegistration registerTestBitmap{TestBitmap};
// 64 by 64 pixels at 8 bits need 4096 bytes, and only three are given.
const platform::ui::BitmapResource ShortBitmap{"Short", 64, 64, 8, {}, {1, 2, 3}};
const resources::BitmapRegistration registerShortBitmap{ShortBitmap};

TEST(BitmapResources, LoadMakesASectionAndRefusesDataShorterThanItsSize) {
    using namespace platform::gdi;
    // The lookup ignores case: the resource was registered as "Tool_Strip".
    BitmapHandle bitmap = LoadBitmap("TOOL_STRIP");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(GetDibInfo(bitmap)->bmiHeader.biWidth, 2);
    EXPECT_EQ(GetDibBits(bitmap)[0], 0x80);
    EXPECT_EQ(GetDibBits(bitmap)[4], 0x40);
    DeleteObject(bitmap);
    EXPECT_FALSE(LoadBitmap("Short"));
    EXPECT_FALSE(LoadBitmap("Nothing"));
}

// A button picture: its corner colour is its background, the 3-D greys are the button colours;
// in 8 bits the colour table changes, in 24 bits the pixels. A button keeps the picture set on it.
const platform::ui::BitmapResource GreyPicture{
    "Grey_Picture", 3, 1, 8,
    {{0, 255, 0, 0}, {192, 192, 192, 0}, {10, 20, 30, 0}}, {0, 1, 2, 0}};
const resources::BitmapRegistration registerGreyPicture{GreyPicture};
// Pixels are stored blue, green, red: 7, 8, 9 reads as Rgb(9, 8, 7) and 50, 60, 70 as Rgb(70, 60,
// 50). Two zero bytes pad the row to eight.
const platform::ui::BitmapResource TruePicture{
    "True_Picture", 2, 1, 24, {}, {7, 8, 9, 50, 60, 70, 0, 0}};
const resources::BitmapRegistration registerTruePicture{TruePicture};

TEST(BitmapResources, TransparentPicturesTakeTheButtonFaceOrTheWindowColourAsBackground) {
    using namespace platform::gdi;
    using namespace platform::ui;
    struct Case {
        const char* name;
        uint32_t options;
        ColorRef corner, second;
    };
    // The green corner stays without options, turns into the white window colour with
    // LR_LOADTRANSPARENT alone, and into the grey button face when LR_LOADMAP3DCOLORS is added. In
    // the 24-bit picture only the pixel of the corner's colour changes.
    for (const Case& c : {Case{"Grey_Picture", 0, Rgb(0, 255, 0), Rgb(192, 192, 192)},
                          Case{"Grey_Picture", LR_LOADTRANSPARENT, Rgb(255, 255, 255), Rgb(192, 192, 192)},
                          Case{"Grey_Picture", LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS, Rgb(192, 192, 192),
                               Rgb(192, 192, 192)},
                          Case{"True_Picture", LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS, Rgb(192, 192, 192),
                               Rgb(70, 60, 50)}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.options));
        BitmapHandle bitmap = LoadBitmapImage(c.name, c.options);
        ASSERT_TRUE(bitmap);
        // The pixels are read through a memory context, which gives final colours whether the
        // picture has a colour table or not.
        const DcHandle dc = CreateCompatibleDc(DcHandle{});
        const BitmapHandle old = SelectObject(dc, bitmap);
        EXPECT_EQ(GetPixel(dc, 0, 0), c.corner);
        EXPECT_EQ(GetPixel(dc, 1, 0), c.second);
        // Neither the corner's colour nor a 3-D grey, so no option may change it; its table entry
        // 10, 20, 30 is blue first.
        if (std::string(c.name) == "Grey_Picture") EXPECT_EQ(GetPixel(dc, 2, 0), Rgb(30, 20, 10));
        // The bitmap has to leave the context before it can be deleted.
        SelectObject(dc, old);
        DeleteDc(dc);
        DeleteObject(bitmap);
    }
    EXPECT_FALSE(LoadBitmapImage("Nothing", LR_LOADTRANSPARENT));
}

} // namespace
