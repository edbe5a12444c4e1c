// The save and open dispatchers: extension and save-type rules, refusals that create nothing,
// atomic saves that keep the old file on failure, and large drawings in both dialects.
#include "dxf_test_support.h"

#include "platform/headless/scripted_user.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/dxf_writers.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class DispatchTest : public DxfWriterFixture {};

TEST_F(DispatchTest, NamesWithoutExtensionTakeTheSaveType) {
    Append(1, 0, 0, 10, 10);
    EXPECT_EQ(Save("part.", 2), 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "part.dxf"));
    EXPECT_EQ(VectorFile.VectorFileTitle, "part.dxf");
    EXPECT_EQ(VectorFile.VectorSaveType, 2); // the default version after every DXF save
    EXPECT_EQ(Save("plain", 1), 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "plain.dxf"));
    EXPECT_EQ(Save("tmpl", 14), 0);
    EXPECT_TRUE(fs::exists(dir.Path() / "tmpl.txf"));
    // Refused: a type above 15, a dot elsewhere than at the end, a writer that does not exist yet.
    EXPECT_EQ(Save("refused", 16), -1);
    fs::create_directory(dir.Path() / "a.b");
    EXPECT_EQ(Save("a.b/part", 2), -1);
    EXPECT_EQ(Save("part", 13), -1);
    EXPECT_EQ(Save("drawing.pdf", 2), -1);
    EXPECT_EQ(Save("drawing.xyz", 2), -1);
    for (const char* absent : {"refused.dxf", "a.b/part.dxf", "part.pdf", "drawing.pdf", "drawing.xyz"})
        EXPECT_FALSE(fs::exists(dir.Path() / absent)) << absent;
    const auto& log = platform::ui::MessageBoxLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().caption, "Vector File Error");
}

TEST_F(DispatchTest, AFailedSaveKeepsTheOldFileAndReportsTheFailure) {
    Append(1, 0, 0, 10, 10);
    ASSERT_EQ(Save("keep.dxf", 2), 0);
    const std::string before = Text("keep.dxf");
    // The template cannot be found.
    ApplicationDefaults.R14FilePath = dir / "missing.dat";
    // The test run's data folder comes back afterwards: the other tests read the staged data there.
    const char* keptData = std::getenv("MORVANTA_DATA_DIR");
    const std::string keptDataDir = keptData ? keptData : "";
    setenv("MORVANTA_DATA_DIR", (dir / "nothing").c_str(), 1);
    Append(1, 5, 5, 20, 20);
    EXPECT_EQ(Save("keep.dxf", 2), -1);
    setenv("MORVANTA_DATA_DIR", keptDataDir.c_str(), 1);
    EXPECT_EQ(Text("keep.dxf"), before);
    // A template that ends before its markers.
    morvanta::test::WriteFileText(dir.Path() / "short.dat", "  0\r\nSECTION\r\n<INSERT $LIMITS>\r\n");
    ApplicationDefaults.R14FilePath = dir / "short.dat";
    EXPECT_EQ(Save("keep.dxf", 2), -1);
    EXPECT_EQ(Text("keep.dxf"), before);
    // A folder that does not exist.
    EXPECT_EQ(Save("no/such/folder.dxf", 2), -1);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(DispatchTest, OpeningSaysTheReadersAreNotThereYet) {
    VectorFile.VectorFileName = dir / "x.dxf";
    VectorFile.VectorTypeTag = "dxf";
    // A missing file: the reader has said so, and the dispatcher adds nothing.
    EXPECT_EQ(OpenVectorFile({}), kDxfReadReported);
    EXPECT_EQ(platform::ui::MessageBoxLog().size(), 1u);
    EXPECT_EQ(VectorFile.VectorTypeTag, "DXF");
    VectorFile.VectorTypeTag = "svg";
    EXPECT_EQ(OpenVectorFile({}), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, "Invalid Vector File Type");
    EXPECT_EQ(VectorFile.VectorImportActive, 0);
}

TEST_F(DispatchTest, RecentFilesMoveUpAndDropTheOldest) {
    for (const char* p : {"/a/1.dxf", "/a/2.dxf", "/a/3.dxf", "/a/4.dxf", "/a/5.dxf"})
        UpdateRecentVectorFiles(p, p);
    auto& list = ApplicationDefaults.RecentFileList;
    EXPECT_EQ(list[0].FullPath, "/a/5.dxf");
    EXPECT_EQ(list[3].FullPath, "/a/2.dxf");
    UpdateRecentVectorFiles("/A/3.DXF", "3");
    EXPECT_EQ(list[0].FullPath, "/A/3.DXF");
    EXPECT_EQ(list[1].FullPath, "/a/5.dxf");
    EXPECT_EQ(list[2].FullPath, "/a/4.dxf");
    EXPECT_EQ(list[3].FullPath, "/a/2.dxf");
    EXPECT_EQ(list[0].CommandId, 352);
}

// A drawing of 100000 lines in both dialects: every line is there, in order.
class HundredThousandLines : public DxfWriterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(HundredThousandLines, EveryLineIsWrittenInOrder) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        const VectorRecordBytes b =
            EncodeVectorRecord(MakeRecord(1, i % 1000, i / 1000, i % 1000 + 5, i / 1000 + 3));
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::FILE* work = VectorStore.WorkFile.get();
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), work), bytes.size());
    std::fflush(work);
    VectorStore.VectorRecordCount = 100000;
    {
        const int saveType = GetParam();
        const std::string name = "big" + std::to_string(saveType) + ".dxf";
        ASSERT_EQ(Save(name, saveType), 0);
        const std::string text = Text(name);
        int count = 0;
        for (size_t at = text.find("\r\n 0\r\nLINE\r\n"); at != std::string::npos;
             at = text.find("\r\n 0\r\nLINE\r\n", at + 1))
            ++count;
        EXPECT_EQ(count, 100000) << name;
        // The last line, (999, 99) to (1004, 102), flipped about the 800-pixel height.
        EXPECT_NE(text.find(" 10\r\n999\r\n 20\r\n701\r\n"), std::string::npos) << name;
        EXPECT_NE(text.find("1004\r\n 21\r\n698\r\n"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDialects, HundredThousandLines, ::testing::Values(1, 2));

TEST_F(DispatchTest, PreR14SaveAsksBeforeLosingBeziersAndRestoresTheSettings) {
    AppendRecord(MakeRecord(6, 0, 0, 10, 30, 1));
    AppendRecord(MakeRecord(6, 40, 30, 50, 0, 2));
    Shell.CommandFileRunning = 0;
    platform::headless::ScriptedUser user;
    user.AnswerNextQuestion(platform::ui::IDNO);
    EXPECT_EQ(Save("lost.dxf", 1), -1);
    EXPECT_FALSE(fs::exists(dir.Path() / "lost.dxf"));
    ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Lost Bezier Vectors");
    user.AnswerNextQuestion(platform::ui::IDYES);
    EXPECT_EQ(Save("kept.dxf", 1), 0);
    // This write only: the curve went out as a 16-segment polyline, and the options are as before.
    const std::vector<std::string> lines = DxfLines(Text("kept.dxf"));
    int vertices = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == " 0" && lines[i + 1] == "VERTEX") ++vertices;
    EXPECT_EQ(vertices, 17);
    EXPECT_EQ(DxfExportSettings.BezierToSplines, 1);
    EXPECT_EQ(DxfExportSettings.BezierToPolylines, 0);
    EXPECT_EQ(DxfExportSettings.VectorTrueColor, 1);
    EXPECT_THAT(user.Problems(), ::testing::IsEmpty());
}

} // namespace

namespace {

int savedCalls = 0;

TEST_F(DispatchTest, BothDialectsTellTheDocumentItWasSaved) {
    // The pre-R14 writer upper-cases the type tag it works from; the drawing must still count as saved.
    savedCalls = 0;
    SetVectorSavedObserver([] { ++savedCalls; });
    Append(1, 0, 0, 10, 10);
    for (int saveType : {2, 1}) {
        const int before = savedCalls;
        ASSERT_EQ(Save(saveType == 1 ? "old.dxf" : "new.dxf", saveType), 0);
        EXPECT_EQ(savedCalls, before + 1) << "save type " << saveType;
        EXPECT_EQ(VectorFile.VectorSaveType, DxfExportSettings.DefaultDxfDwgVersion) << "save type " << saveType;
    }
    SetVectorSavedObserver(nullptr);
}

} // namespace
