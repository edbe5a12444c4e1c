// The file dialog wrappers: what each asks the platform for (kind, title, filters, index, default
// extension, folder, flags), what OK stores, that Cancel changes nothing, and the centring rule.
#include "shell/dialogs/file_dialogs.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/directory.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/window.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace ui = platform::ui;

namespace {

// Calls the file dialog wrappers with a fake dialog backend and checks both the request they build
// and the state they store. SetUp installs one callback for open and one for save, and both lead
// to Answer, which records the request and plays the user. A test sets choice and chosenIndex,
// calls a wrapper, then reads last for what was asked and the shared document, settings and dialog
// state for what was kept. TearDown removes the backend before the fixture goes away.
class FileDialogsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = "/work/dir/";
        // Differs from the work directory above, so a test can tell which of the two a dialog
        // started in.
        ApplicationDefaults.CustomerWorkDirectory = "/customer";
        ui::CommonDialogBackend backend;
        backend.open = [this](ui::FileDialogRequest& r) { return Answer(false, r); };
        backend.save = [this](ui::FileDialogRequest& r) { return Answer(true, r); };
        ui::SetCommonDialogBackend(backend);
    }
    void TearDown() override {
        // The callbacks hold a pointer to this fixture, so they must not outlive it.
        ui::SetCommonDialogBackend({});
        CleanStateTest::TearDown();
    }

    // Returns true for OK and false for Cancel. The request is copied before the answer is written
    // into it, so last shows what the wrapper asked for and not what was chosen.
    bool Answer(bool save, ui::FileDialogRequest& request) {
        lastSave = save;
        last = request;
        if (!choice) return false;
        request.fileName = *choice;
        // With 0 the request keeps its own index, as when the user leaves the filter list alone.
        if (chosenIndex > 0) request.filterIndex = chosenIndex;
        return true;
    }

    // Empty means Cancel, which is also how each test starts.
    std::optional<std::string> choice;
    // Filter numbers count from 1, as in the dialog request.
    int chosenIndex = 0;
    bool lastSave = false;
    ui::FileDialogRequest last;
};

TEST_F(FileDialogsTest, RasterOpenUsesItsFilterListAndStoresTheChoice) {
    // Differs from the 12 chosen below, so the index asked for and the index stored cannot be
    // confused.
    FileDialogs.RasterOpenFilterIndex = 3;
    const morvanta::test::TempDir dir;
    const std::string path = dir / "scan.TIFF";
    morvanta::test::WriteFileText(path, "II*");
    choice = path;
    chosenIndex = 12;
    EXPECT_EQ(BrowseOpenRasterFile({}), 0);
    EXPECT_FALSE(lastSave);
    EXPECT_EQ(last.title, "Open Raster File");
    ASSERT_EQ(last.filters.size(), 13u);
    // Entry 2 of the list is filter number 3, the one the dialog opens on, and the default
    // extension tif belongs to it.
    EXPECT_EQ(last.filters[2].description, "TIFF (*.tif)");
    EXPECT_EQ(last.filters[11].description, "All Raster Files");
    EXPECT_EQ(last.filterIndex, 3);
    EXPECT_EQ(last.defaultExtension, "tif");
    EXPECT_TRUE(last.flags & ui::OFN_FILEMUSTEXIST);
    EXPECT_TRUE(last.flags & ui::OFN_PATHMUSTEXIST);
    EXPECT_TRUE(last.flags & ui::OFN_HIDEREADONLY);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, path);
    // The title is the file name without its folder, with the case kept.
    EXPECT_EQ(RasterDocumentNames.RasterFileTitle, "scan.TIFF");
    EXPECT_EQ(RasterDocumentNames.RasterTypeTag, "TIFF");
    EXPECT_EQ(FileDialogs.RasterOpenFilterIndex, 12);

    // "All Raster Files" and "*.*" give no default extension.
    EXPECT_EQ(BrowseOpenRasterFile({}), 0);
    EXPECT_EQ(last.defaultExtension, "");
}

TEST_F(FileDialogsTest, RasterSaveOpensOnTheSaveTypeAndKeepsTheChosenFilter) {
    // The save type doubles as the filter number: 6 is entry 5 of the list, the Gp4fax one.
    RasterDocumentNames.RasterSaveType = 6;
    choice = "/out/fax.tif";
    EXPECT_EQ(BrowseSaveRasterFile({}), 0);
    EXPECT_TRUE(lastSave);
    EXPECT_EQ(last.title, "Save As Raster File");
    EXPECT_EQ(last.filters.size(), 18u);
    EXPECT_EQ(last.filters[5].description, "*.tif (Gp4fax)");
    EXPECT_EQ(last.filterIndex, 6);
    EXPECT_EQ(last.defaultExtension, "tif");
    EXPECT_TRUE(last.flags & ui::OFN_OVERWRITEPROMPT);
    EXPECT_EQ(RasterFormats.RasterSaveName, "/out/fax.tif");
    EXPECT_EQ(RasterFormats.RasterSaveTitle, "fax.tif");
    EXPECT_EQ(RasterFormats.RasterSaveExtension, "tif");
    // No other filter was chosen, so the save type stays as it was.
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 6);
    chosenIndex = 16;
    choice = "/out/pic.png";
    EXPECT_EQ(BrowseSaveRasterFile({}), 0);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 16);
    // The second save must open on the filter picked in the first one, and its default extension
    // follows it.
    EXPECT_EQ(BrowseSaveRasterFile({}), 0);
    EXPECT_EQ(last.filterIndex, 16);
    EXPECT_EQ(last.defaultExtension, "png");
}

TEST_F(FileDialogsTest, VectorDialogsTakeTheirTitleAndTheMergeList) {
    // The wrapper goes by this title: merging offers 5 filters and opening offers 7.
    FileDialogs.VectorFileDialogTitle = "Merge Vector File";
    choice = "/d/a.hpgl";
    EXPECT_EQ(BrowseVectorFile({}), 0);
    EXPECT_EQ(last.title, "Merge Vector File");
    EXPECT_EQ(last.filters.size(), 5u);
    EXPECT_EQ(last.defaultExtension, "dxf");
    EXPECT_EQ(VectorFile.VectorFileName, "/d/a.hpgl");
    EXPECT_EQ(VectorFile.VectorTypeTag, "hpgl");
    FileDialogs.VectorFileDialogTitle = "Open Vector File";
    EXPECT_EQ(BrowseVectorFile({}), 0);
    EXPECT_EQ(last.filters.size(), 7u);

    FileDialogs.VectorFileDialogTitle = "Save As Vector File";
    // The dialog opens on 12 and the user picks 8. The default extension svgz is part of the
    // request, so it still belongs to 12.
    FileDialogs.ExportFormatIndex = 12;
    chosenIndex = 8;
    choice = "/d/plot.hpg";
    EXPECT_EQ(BrowseSaveVectorFile({}), 0);
    EXPECT_TRUE(lastSave);
    EXPECT_EQ(last.filters.size(), 16u);
    EXPECT_EQ(last.filterIndex, 12);
    EXPECT_EQ(last.defaultExtension, "svgz");
    EXPECT_EQ(FileDialogs.ExportFormatIndex, 8);
    // The chosen format goes to two places, the dialog's index and the save type of the vector
    // file.
    EXPECT_EQ(VectorFile.VectorSaveType, 8);

    // The raster PDF save offers "<raster title>.pdf".
    FileDialogs.RasterPdfSave = 1;
    // Two dots show where the title is cut: at the first one, so plan.v2.tif is offered as
    // plan.pdf.
    RasterDocumentNames.RasterFileTitle = "plan.v2.tif";
    EXPECT_EQ(BrowseSaveVectorFile({}), 0);
    EXPECT_EQ(last.fileName, "plan.pdf");
}

TEST_F(FileDialogsTest, CancelChangesNothingAnywhere) {
    // These values stand in for what the user already had; a wrapper that stores anything on
    // Cancel would overwrite one of them. No choice is set in this test, so each dialog is
    // cancelled.
    RasterDocumentNames.RasterFileName = "keep.tif";
    RasterFormats.RasterSaveName = "keep.bmp";
    RasterDocumentNames.RasterSaveType = 6;
    VectorFile.VectorFileName = "keep.dxf";
    ApplicationDefaults.DefaultsFilePath = "keep.ini";
    ApplicationDefaults.GoToCadProgramPath = "cad";
    // Wrapped in lambdas with one common signature, because some of the calls need a title and
    // others do not.
    const std::vector<std::function<int()>> all = {
        [] { return BrowseOpenRasterFile({}); },
        [] { return BrowseSaveRasterFile({}); },
        [] { return BrowseVectorFile({}); },
        [] { return BrowseSaveVectorFile({}); },
        [] { return BrowseTextSaveFile({}); },
        [] { return BrowseTxfFile({}, "Open TXF"); },
        [] { return BrowsePaletteFile({}, "Load Palette"); },
        [] { return BrowseControlPointsFile({}, "Save Control Points"); },
        [] { return BrowseProgramFile({}); },
        [] { return BrowseLoadDefaultsFile({}); },
        [] { return BrowseSaveDefaultsFile({}); },
    };
    for (const auto& browse : all)
        EXPECT_EQ(browse(), -1);
    EXPECT_EQ(RasterDocumentNames.RasterFileName, "keep.tif");
    EXPECT_EQ(RasterFormats.RasterSaveName, "keep.bmp");
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 6);
    EXPECT_EQ(VectorFile.VectorFileName, "keep.dxf");
    EXPECT_EQ(ApplicationDefaults.DefaultsFilePath, "keep.ini");
    EXPECT_EQ(ApplicationDefaults.GoToCadProgramPath, "cad");
    EXPECT_TRUE(FileDialogs.PaletteFile.Path.empty());
    // 12 is the index the clean state starts with, and a cancelled open must leave it alone.
    EXPECT_EQ(FileDialogs.RasterOpenFilterIndex, 12);
}

TEST_F(FileDialogsTest, TheTitleDecidesOpenOrSaveAndTheFolder) {
    // The folder /w differs from the customer folder, so the open further down shows which one it
    // starts in.
    choice = "/w/colours.pal";
    // A title with Save in it leads to the save dialog and the customer folder, and Load leads to
    // the open dialog.
    EXPECT_EQ(BrowsePaletteFile({}, "Save Palette"), 0);
    EXPECT_TRUE(lastSave);
    EXPECT_EQ(last.initialDirectory, "/customer");
    EXPECT_EQ(BrowsePaletteFile({}, "Load Palette"), 0);
    EXPECT_FALSE(lastSave);
    // The open names no folder of its own: it starts where the last file was chosen.
    EXPECT_EQ(last.initialDirectory, "/w");

    // Without a customer folder the user's files are offered where the program was started, never
    // in the run's private work folder (removed at exit with whatever was saved into it).
    ApplicationDefaults.CustomerWorkDirectory.clear();
    const std::vector<std::function<int()>> saves = {
        [] { return BrowsePaletteFile({}, "Save As Palette File"); },
        [] { return BrowseTextSaveFile({}); },
        [] { return BrowseTxfFile({}, "Save TXF File"); },
        [] { return BrowseControlPointsFile({}, "Save Control Points"); },
    };
    for (const auto& save : saves) {
        // Cleared each time, so a folder recorded by the wrapper before it cannot make this check
        // pass.
        last = {};
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(last.initialDirectory, platform::system::GetCurrentDirectory());
    }
    ApplicationDefaults.CustomerWorkDirectory = "/customer";

    choice = "/bin/cad.exe";
    EXPECT_EQ(BrowseProgramFile({}), 0);
    // The title really has two spaces, and the comparison is exact.
    EXPECT_EQ(last.title, "Select  Program File");
    EXPECT_EQ(ApplicationDefaults.GoToCadProgramPath, "/bin/cad.exe");
    // The program name is the last part of the path, extension included.
    EXPECT_EQ(ApplicationDefaults.CadProgramName, "cad.exe");

    choice = "/customer/mine.ini";
    EXPECT_EQ(BrowseSaveDefaultsFile({}), 0);
    EXPECT_EQ(last.title, "Save-As User Defaults File");
    // Unlike the raster save, this dialog does not ask for the overwrite prompt.
    EXPECT_FALSE(last.flags & ui::OFN_OVERWRITEPROMPT);
    EXPECT_EQ(last.initialDirectory, "/customer");
    EXPECT_EQ(ApplicationDefaults.DefaultsFilePath, "/customer/mine.ini");
    // The choice is still mine.ini, so the load runs on the same path that was just saved.
    EXPECT_EQ(BrowseLoadDefaultsFile({}), 0);
    EXPECT_EQ(last.title, "Load User Defaults File");

    choice = "/w/notes.txt";
    EXPECT_EQ(BrowseTextSaveFile({}), 0);
    EXPECT_EQ(last.title, "Save Ascii File");
    EXPECT_EQ(last.filters.size(), 3u);
    // The extension is stored without its dot.
    EXPECT_EQ(FileDialogs.TextSaveFile.Extension, "txt");
}

} // namespace
