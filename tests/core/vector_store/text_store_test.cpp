// The TextStore file: one path, and its removal with the drawing or the run.
#include "vector_store_test_support.h"

#include "platform/system/paths.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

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

// An entry goes at the end, text then the 39-byte font record, and its offset comes back; an entry
// the store cannot take leaves the file exactly as it was.
TEST_F(TextStoreTest, AnEntryIsAppendedWholeOrNotAtAll) {
    struct Case {
        const char* name;
        int64_t sizeBefore; // a sparse file of this many bytes
        const char* mode;
        int64_t offset; // -1: refused
    };
    const Case cases[] = {
        {"empty store", 0, "r+b", 0},
        {"after earlier entries", 45, "r+b", 45},
        {"ending just inside 32-bit offsets", INT32_MAX - 3 - 39, "r+b", INT32_MAX - 3 - 39},
        {"ending past 32-bit offsets", INT32_MAX - 3 - 38, "r+b", -1},
        {"stream that cannot write", 45, "rb", -1},
    };
    TextFontRecord font;
    font.FaceName = "Courier New";
    font.Weight = 700;
    font.Italic = 1;
    font.CharSet = 2;
    std::string expected = "ABC" + std::string("Courier New") + std::string(20, ' ');
    expected += std::string("\xbc\x02\x00\x00\x01\x00\x00\x02", 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Shell.WorkDirectory + "store.txt";
        {
            std::FILE* f = std::fopen(path.c_str(), "w+b");
            ASSERT_NE(f, nullptr);
            ASSERT_TRUE(platform::system::TruncateOpenFile(f, c.sizeBefore));
            std::fclose(f);
        }
        std::FILE* f = std::fopen(path.c_str(), c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(AppendTextStoreEntry(f, "ABC", font), c.offset);
        std::fclose(f);
        if (c.offset < 0) {
            EXPECT_EQ(fs::file_size(path), uintmax_t(c.sizeBefore));
            continue;
        }
        ASSERT_EQ(fs::file_size(path), uintmax_t(c.sizeBefore) + expected.size());
        f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string tail(expected.size(), '\0');
        ASSERT_EQ(fseeko(f, off_t(c.sizeBefore), SEEK_SET), 0);
        EXPECT_EQ(std::fread(tail.data(), 1, tail.size(), f), tail.size());
        std::fclose(f);
        EXPECT_EQ(tail, expected);
    }
}

} // namespace
