// tools/convert_folder.sh as a user runs it on the built program: many sheets side by side through GNU
// parallel, one private run each, with outputs that must not depend on what else is running.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileText;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

std::string Script() {
    return (SourceDir() / "tools" / "convert_folder.sh").string();
}

// Runs the script with the program of this build and folders of the test's own: settings, caches and
// every run's private folder stay under `home`.
int Convert(const TempDir& home, std::vector<std::string> args, std::string* output = nullptr) {
    fs::create_directories(home / "runs");
    std::vector<std::string> argv = {"env",
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     Script(),
                                     "--program",
                                     MorvantaProgram(),
                                     "--work-root",
                                     home / "runs"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, output);
}

// A drawing's text without its date comment, the one line that differs from day to day.
std::string WithoutDate(const fs::path& dxf) {
    std::istringstream in(ReadFileText(dxf));
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind("MORVANTA Date : ", 0) != 0) kept += line + "\n";
    return kept;
}

void CopySample(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", to, fs::copy_options::overwrite_existing);
}

} // namespace

TEST(ConvertFolder, EightSheetsThroughParallelMatchTheirSoloRuns) {
    if (!HaveTool("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
    TempDir home;
    // Eight different scans: siblings of the bundled sheet with the parts moved and other specks.
    fs::create_directories(home / "sheets");
    ASSERT_EQ(RunTool({"parallel", "-q", "/usr/bin/python3",
                       (SourceDir() / "tools" / "make_sample.py").string(), "--variant", "{}",
                       home / "sheets/sheet{}.tif", ":::", "1", "2", "3", "4", "5", "6", "7", "8"}),
              0);
    // Each alone, one after the other.
    for (int v = 1; v <= 8; ++v)
        ASSERT_EQ(Convert(home, {"--program-dir", home / "solo-program", "--sheet",
                                 home / ("sheets/sheet" + std::to_string(v) + ".tif"), home / "solo"}),
                  0)
            << v;
    // All eight at once, sharing one settings folder that none of them has seeded yet.
    std::string said;
    ASSERT_EQ(
        Convert(home,
                {"--program-dir", home / "shared-program", "--jobs", "8", home / "sheets", home / "side"},
                &said),
        0);
    EXPECT_NE(said.find("8 sheets, 8 converted, 0 failed"), std::string::npos) << said;
    std::set<std::string> distinct;
    for (int v = 1; v <= 8; ++v) {
        const std::string name = "sheet" + std::to_string(v) + ".dxf";
        ASSERT_TRUE(fs::exists(home / ("side/" + name))) << name;
        const std::string side = WithoutDate(home / ("side/" + name));
        EXPECT_GT(side.size(), 10000u) << name;
        EXPECT_TRUE(side == WithoutDate(home / ("solo/" + name))) << name << " differs from its solo run";
        distinct.insert(side);
    }
    EXPECT_EQ(distinct.size(), 8u); // the sheets really were different
    // Every run took its private folder away with it; the target holds the drawings and nothing else.
    EXPECT_TRUE(fs::is_empty(home / "runs"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "side"), fs::directory_iterator()), 8);
}

TEST(ConvertFolder, AFailedSheetFailsTheRunAndLeavesItsOlderDrawingAlone) {
    if (!HaveTool("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
    TempDir home;
    CopySample(home / "sheets/good one.tif");
    CopySample(home / "sheets/good$two;.tif");
    WriteFileText(home / "sheets/broken.tif", "II* not a TIFF at all");
    WriteFileText(home / "sheets/notes.txt", "not a sheet"); // not a raster: not taken
    fs::create_directories(home / "out");
    WriteFileText(home / "out/broken.dxf", "yesterday's drawing");
    std::string said;
    EXPECT_EQ(Convert(home, {"--program-dir", home / "program", home / "sheets", home / "out"}, &said), 1);
    EXPECT_NE(said.find("3 sheets, 2 converted, 1 failed"), std::string::npos) << said;
    EXPECT_GT(fs::file_size(home / "out/good one.dxf"), 10000u);
    EXPECT_GT(fs::file_size(home / "out/good$two;.dxf"), 10000u);
    EXPECT_EQ(ReadFileText(home / "out/broken.dxf"), "yesterday's drawing");
    EXPECT_FALSE(fs::exists(home / "out/notes.dxf"));
    EXPECT_TRUE(fs::is_empty(home / "runs"));
}

TEST(ConvertFolder, RefusalsTable) {
    TempDir home;
    CopySample(home / "sheets/it's.tif");
    CopySample(home / "dup/a.tif");
    CopySample(home / "dup/a.png");
    WriteFileText(home / "list.txt", home / "dup/a.tif" + "\n");
    fs::create_directories(home / "it's-root");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output; // a drawing that must not appear
    } cases[] = {
        // A command file cannot carry an apostrophe in a path: the sheet fails, nothing is written.
        {{"--sheet", home / "sheets/it's.tif", home / "out"}, 1, "out/it's.dxf"},
        {{"--sheet", home / "missing.tif", home / "out"}, 1, "out/missing.dxf"},
        // Two sheets that would write one drawing, and tasks beyond the list, are refused before any run.
        {{home / "dup", home / "out"}, 2, "out/a.dxf"},
        {{"--list", home / "list.txt", "--task", "2", home / "out"}, 2, "out/a.dxf"},
        {{"--list", home / "list.txt", "--task", "0", home / "out"}, 2, "out/a.dxf"},
        {{"--task", "1", home / "dup", home / "out"}, 2, "out/a.dxf"},
        {{"--jobs", "many", home / "dup", home / "out"}, 2, "out/a.dxf"},
        {{"--bogus", home / "dup", home / "out"}, 2, "out/a.dxf"},
        {{home / "missing", home / "out"}, 2, "out/missing.dxf"},
        // Every run's output is named inside the work root, so it must be nameable too.
        {{"--work-root", home / "it's-root", "--sheet", home / "dup/a.tif", home / "out"}, 2, "out/a.dxf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(home, c.args), c.status) << c.args.front() << " ... " << c.args.back();
        EXPECT_FALSE(fs::exists(home / c.output)) << c.output;
    }
    EXPECT_TRUE(fs::is_empty(home / "runs"));
}

TEST(ConvertFolder, ASlurmArrayTaskConvertsTheLineOfItsNumber) {
    TempDir home;
    CopySample(home / "sheets/first.tif");
    CopySample(home / "sheets/second.tif");
    CopySample(home / "sheets/third.tif");
    // Blank lines do not count; Windows line ends work.
    WriteFileText(home / "sheets.txt", home / "sheets/first.tif" + "\r\n\r\n" + home / "sheets/second.tif" +
                                           "\r\n" + home / "sheets/third.tif");
    EXPECT_EQ(Convert(home, {"--program-dir", home / "program", "--list", home / "sheets.txt", "--task", "2",
                             home / "out"}),
              0);
    EXPECT_TRUE(fs::exists(home / "out/second.dxf"));
    EXPECT_FALSE(fs::exists(home / "out/first.dxf"));
    EXPECT_FALSE(fs::exists(home / "out/third.dxf"));
    EXPECT_TRUE(fs::is_empty(home / "runs"));
}

TEST(ConvertFolder, StepsRunAfterTheLoadAndLeaveTheSheetAsItWas) {
    TempDir home;
    CopySample(home / "sheets/plan.tif");
    const std::vector<unsigned char> before = morvanta::test::ReadFileBytes(home / "sheets/plan.tif");
    // Speck removal changes the raster; the run saves only its drawing.
    WriteFileText(home / "clean.cmd", "REMOVESPECKLES\r\n4");
    ASSERT_EQ(Convert(home, {"--program-dir", home / "program", "--sheet", home / "sheets/plan.tif",
                             home / "as-is"}),
              0);
    ASSERT_EQ(Convert(home, {"--program-dir", home / "program", "--steps", home / "clean.cmd", "--sheet",
                             home / "sheets/plan.tif", home / "cleaned"}),
              0);
    // The specks gave lines of their own.
    EXPECT_LT(fs::file_size(home / "cleaned/plan.dxf"), fs::file_size(home / "as-is/plan.dxf"));
    EXPECT_EQ(morvanta::test::ReadFileBytes(home / "sheets/plan.tif"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "sheets"), fs::directory_iterator()), 1);
}
