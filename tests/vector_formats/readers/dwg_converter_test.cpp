// DWG through the user's converter program: the operations passed as its arguments, the DXF read
// or written beside it, and every failure leaving the drawing's DXF where the user finds it.
#include "tests/vector_formats/readers/dxf_reader_fixture.h"

#include "vector_formats/dwg_converter.h"

#include <csignal>
#include <chrono>
#include <sys/stat.h>

namespace {

using namespace dxf_reader_test;

class DwgConverterTest : public DxfReaderTest {
  protected:
    // A converter that logs its arguments and copies source to target, or fails as told.
    std::string MakeConverter(const std::string& name, const std::string& action) {
        const std::string path = (dir.Path() / name).string();
        morvanta::test::WriteFileText(path, "#!/bin/sh\nprintf '%s|' \"$@\" >> \"" + (dir / "args.log") +
                                                "\"\nprintf '\\n' >> \"" + (dir / "args.log") + "\"\n" +
                                                action + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string CopyingConverter() { return MakeConverter("convert.sh", "cp \"$6\" \"$8\""); }
    std::string Arguments() { return morvanta::test::ReadFileText(dir / "args.log"); }
    bool Exists(const std::string& name) { return std::filesystem::exists(dir.Path() / name); }
};

TEST_F(DwgConverterTest, ASaveAndAnOpenRunTheConverterWithTheOperations) {
    ApplicationDefaults.DwgConverterPath = CopyingConverter();
    Append(kVectorLine, 10, 20, 110, 70);
    ASSERT_EQ(Save("plan.dwg", kVectorSaveDwg2007), 0) << LogText();
    EXPECT_EQ(Arguments(), "--mode|2|--version|9|--source|" + TempDwgDxfPath() + "|--target|" +
                               (dir / "plan.dwg") + "|\n");
    EXPECT_TRUE(Exists("plan.dwg"));
    EXPECT_FALSE(std::filesystem::exists(TempDwgDxfPath()));
    EXPECT_EQ(VectorFile.VectorFileName, dir / "plan.dxf");

    std::filesystem::remove(dir.Path() / "args.log");
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load("plan.dwg"), 0) << LogText();
    EXPECT_TRUE(platform::ui::MessageBoxLog().empty()) << LogText();
    EXPECT_EQ(Arguments(), "--mode|1|--version|9|--source|" + (dir / "plan.dwg") + "|--target|" +
                               TempDwgDxfPath() + "|\n");
    const std::vector<VectorRecord> r = Records();
    ASSERT_EQ(r.size(), 1u);
    ExpectNear(r[0], kVectorLine, 10, 20, 110, 70, 1);
    EXPECT_FALSE(std::filesystem::exists(TempDwgDxfPath()));
    EXPECT_EQ(VectorFile.VectorFileName, dir / "plan.dxf");
    EXPECT_EQ(VectorFile.VectorTypeTag, "DXF");
    EXPECT_EQ(VectorFile.VectorSaveType, kVectorSaveDxfR14);
}

// Without a converter that works, the drawing is saved as the DXF beside the DWG; a DXF of that
// name already there is kept and the next free name taken.
TEST_F(DwgConverterTest, AFailedSaveKeepsTheDxfWhereTheUserFindsIt) {
    struct Case {
        const char* what;
        std::string converter;
    };
    const std::vector<Case> cases = {
        {"none set", ""},
        {"one that is not there", (dir / "gone.sh")},
        {"one that fails", MakeConverter("fail.sh", "exit 3")},
        {"one that writes nothing", MakeConverter("lie.sh", "exit 0")},
    };
    morvanta::test::WriteFileText(dir.Path() / "taken.dxf", "the user's own file");
    Append(kVectorLine, 10, 20, 110, 70);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationDefaults.DwgConverterPath = c.converter;
        std::filesystem::remove(dir.Path() / "plan.dxf");
        std::filesystem::remove(dir.Path() / "taken_1.dxf");
        for (const char* name : {"plan.dwg", "taken.dwg"}) {
            SCOPED_TRACE(name);
            platform::ui::ClearMessageBoxLog();
            ASSERT_EQ(Save(name, kVectorSaveDwg2000), 0);
            const std::string kept = std::string(name) == "plan.dwg" ? "plan.dxf" : "taken_1.dxf";
            ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
            EXPECT_EQ(platform::ui::MessageBoxLog()[0].text,
                      "Problem saving file as a DWG type\nFile saved as a DXF type\n" + (dir / kept));
            EXPECT_EQ(VectorFile.VectorFileName, dir / kept);
            EXPECT_FALSE(Exists(name));
            EXPECT_FALSE(std::filesystem::exists(TempDwgDxfPath()));
            EXPECT_NE(morvanta::test::ReadFileText(dir / kept).find("ENTITIES"), std::string::npos);
        }
        EXPECT_EQ(morvanta::test::ReadFileText(dir / "taken.dxf"), "the user's own file");
    }
}

TEST_F(DwgConverterTest, AFailedOpenSaysWhichConverterIsMissingAndReadsNothing) {
    morvanta::test::WriteFileText(dir.Path() / "plan.dwg", "AC1032 binary");
    // A temporary DXF of an earlier run must never pass for the drawing.
    morvanta::test::WriteFileText(TempDwgDxfPath(),
                                  MinimalDxf("  0\nLINE\n  8\n0\n 10\n1\n 20\n2\n 11\n3\n 21\n4\n"));
    struct Case {
        const char* what;
        std::string converter, message;
    };
    const std::string gone = dir / "gone.sh";
    const std::vector<Case> cases = {
        {"none set", "",
         "Problem loading file as a DWG type.\nNo DWG converter program is set (Defaults.ini, DWG "
         "converter)"},
        {"not there", gone,
         "Problem loading file as a DWG type.\nThe DWG converter program " + gone +
             " was not found or cannot be run"},
        {"a bare name", "convert",
         "Problem loading file as a DWG type.\nThe DWG converter program convert was not found or cannot be "
         "run"},
        {"one that fails", MakeConverter("fail.sh", "exit 3"), "Problem loading file as a DWG type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationDefaults.DwgConverterPath = c.converter;
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Load("plan.dwg"), -1);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u) << LogText();
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, c.message);
        EXPECT_TRUE(Records().empty());
        EXPECT_EQ(Shell.VectorOpen, 0);
        EXPECT_FALSE(std::filesystem::exists(TempDwgDxfPath()));
    }
}

// A converter that never ends is stopped at the settings' time limit, or at Esc, and the open
// fails with a message; nothing of it outlives the call and no half-written DXF is read.
TEST_F(DwgConverterTest, AConverterThatNeverEndsIsStoppedAtTheLimitOrAtEsc) {
    morvanta::test::WriteFileText(dir / "plan.dwg", "not read");
    // It writes part of the target, then hangs, ignoring SIGTERM: only SIGKILL ends it.
    const std::string hung =
        MakeConverter("hung.sh", "trap '' TERM\necho $$ > \"" + (dir / "pid") + "\"\nprintf '  0\\nSECTION' > \"$8\"\n"
                                 "while :; do sleep 1; done");
    struct Case {
        const char* what;
        int limit;
        bool esc;
        std::string message;
    };
    const Case cases[] = {
        {"past the time limit", 1, false, "did not finish within 1 seconds"},
        {"Esc pressed", 0, true, "stopped by Esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationDefaults.DwgConverterPath = hung;
        ApplicationDefaults.DwgConverterTimeLimit = c.limit;
        int polls = 0;
        // Esc arrives once the converter has had time to start.
        SetEscapeKeyPoller([&] {
            if (!c.esc || ++polls < 25) return false;
            Shell.CancelRequested = 1;
            return true;
        });
        std::filesystem::remove(dir.Path() / "pid");
        platform::ui::ClearMessageBoxLog();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Load("plan.dwg"), -1);
        SetEscapeKeyPoller({});
        Shell.CancelRequested = 0;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_NE(LogText().find(c.message), std::string::npos) << LogText();
        EXPECT_NE(LogText().find("Problem loading file as a DWG type."), std::string::npos) << LogText();
        EXPECT_TRUE(Records().empty());
        EXPECT_EQ(Shell.VectorOpen, 0);
        EXPECT_FALSE(std::filesystem::exists(TempDwgDxfPath()));
        // The converter is gone: its process id names no process any more.
        const std::string pid = morvanta::test::ReadFileText(dir / "pid");
        ASSERT_FALSE(pid.empty());
        EXPECT_NE(kill(std::stoi(pid), 0), 0) << "converter " << pid << " still runs";
    }
    ApplicationDefaults.DwgConverterTimeLimit = ApplicationDefaultsRecord{}.DwgConverterTimeLimit;
}

} // namespace
