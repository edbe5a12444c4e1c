// The TextStore file: one path, and its removal with the drawing or the run.
#include "vector_store_test_support.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class TextStoreTest : public VectorStoreFixture {
  protected:
    void TearDown() override {
        TextStrings.TextStoreFile.reset();
        VectorStoreFixture::TearDown();
    }
};

TEST_F(TextStoreTest, ThePathIsTheOneTheDefaultsGive) {
    EXPECT_EQ(TextStorePath(), "ocrtemp.txt"); // before Defaults.ini is read
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    EXPECT_EQ(TextStorePath(), Shell.WorkDirectory + "OCRTEMP.TXT");
}

TEST_F(TextStoreTest, RemovingClosesTheStreamAndDeletesOnlyTheStore) {
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    morvanta::test::WriteFileText(TextStorePath(), "AB");
    morvanta::test::WriteFileText(Shell.WorkDirectory + "REDUCEDCOLOURS.BMP", "keep");
    TextStrings.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "a+b"));
    ASSERT_TRUE(TextStrings.TextStoreFile);
    TextStrings.TextStringLast = 3;
    RemoveTextStore();
    EXPECT_FALSE(TextStrings.TextStoreFile);
    EXPECT_FALSE(fs::exists(TextStorePath()));
    EXPECT_TRUE(fs::exists(Shell.WorkDirectory + "REDUCEDCOLOURS.BMP"));
    EXPECT_TRUE(fs::exists(VectorWorkFilePath()));
    EXPECT_EQ(TextStrings.TextStringLast, 3) << "the table is the caller's to empty";
    // A store that is not there, or no path at all, is nothing to do.
    RemoveTextStore();
    ApplicationDefaults.OcrTextFilePath.clear();
    RemoveTextStore();
    EXPECT_TRUE(fs::exists(Shell.WorkDirectory + "REDUCEDCOLOURS.BMP"));
}

TEST_F(TextStoreTest, ABareNameBeforeAnyWorkFolderIsNeverDeleted) {
    // Before the defaults name the work folder the path is a bare name: it would be a file of the
    // folder the user started in, so removal leaves it alone.
    morvanta::test::TempDir start;
    const fs::path previous = fs::current_path();
    fs::current_path(start.Path());
    morvanta::test::WriteFileText(start.Path() / "ocrtemp.txt", "the user's own file");
    ApplicationDefaults.OcrTextFilePath = "ocrtemp.txt";
    RemoveTextStore();
    const bool kept = fs::exists(start.Path() / "ocrtemp.txt");
    fs::current_path(previous);
    EXPECT_TRUE(kept);
}

} // namespace
