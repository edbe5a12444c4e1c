// What the program says on standard error and standard output as a user sees it: one line per
// problem behind "morvanta: ", nothing about dialogs no user answers, nothing twice, progress only
// on a terminal, and the version.
#include "resources/version_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileText;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;
using morvanta::test::WriteFileText;

namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in its own folders with standard error in a file (so never a terminal).
RunResult RunReporting(const TempDir& home, const std::vector<std::string>& args) {
    const std::string errFile = home / "stderr.txt";
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "exec \"$@\" 2>\"$0\"",
                                     errFile,
                                     "env",
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     MorvantaProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult run;
    run.status = RunTool(argv, &run.out);
    run.err = ReadFileText(errFile);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A TIFF header whose first directory lies past the end of the file: libtiff reports it.
void WriteDamagedTiff(const std::string& path) {
    WriteFileBytes(path, {'I', 'I', 42, 0, 0x00, 0x10, 0x00, 0x00});
}

std::vector<std::string> HeadlessArgs(const TempDir& home, const std::string& commandFile) {
    return {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", commandFile};
}

} // namespace

TEST(StandardError, EveryLineIsOneProblemBehindThePrefixAndNothingIsSaidTwice) {
    TempDir home;
    WriteDamagedTiff(home / "damaged.tif");
    WriteFileText(home / "job.cmd", "LOADRASTER\n" + (home / "damaged.tif") + "\nBOGUSWORD\n");
    const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("morvanta: ", 0), 0u) << line;
        EXPECT_EQ(line.find("(no user)"), std::string::npos) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
    // libtiff's words reach the user, once.
    EXPECT_NE(run.err.find("TIFFReadDirectory"), std::string::npos) << run.err;
    // A message box keeps its "Caption: text" form, its line break shown as " / ".
    EXPECT_NE(run.err.find("morvanta: Morvanta Command File Error: Unrecognised Command:- / BOGUSWORD\n"),
              std::string::npos)
        << run.err;
}

TEST(StandardError, TheSameDamageInTwoLoadsIsReportedForEach) {
    TempDir home;
    WriteDamagedTiff(home / "damaged.tif");
    WriteFileText(home / "job.cmd",
                  "LOADRASTER\n" + (home / "damaged.tif") + "\nLOADRASTER\n" + (home / "damaged.tif") + "\n");
    const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
    EXPECT_EQ(run.status, 1);
    int reports = 0;
    for (const std::string& line : Lines(run.err))
        if (line.find("TIFFReadDirectory") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 2) << run.err;
}

TEST(StandardError, NoProgressWhenStandardErrorIsNoTerminal) {
    TempDir home;
    WriteFileText(home / "job.cmd", "LOADRASTER\n" +
                                        (morvanta::test::SourceDir() / "samples/drawing.tif").string() +
                                        "\nEXIT\n");
    const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("[#"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
}

TEST(StandardError, OnATerminalLongWorkShowsItsTenStepsOnALineOfItsOwn) {
    if (!HaveTool("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    TempDir home;
    WriteFileText(home / "job.cmd", "LOADRASTER\n" +
                                        (morvanta::test::SourceDir() / "samples/drawing.tif").string() +
                                        "\nEXIT\n");
    // script gives the program a terminal; the typescript is what the user would have seen.
    const std::string command = "env HOME=" + (home / "home") + " XDG_CONFIG_HOME=" + (home / "config") +
                                " XDG_CACHE_HOME=" + (home / "cache") + " ASAN_OPTIONS=detect_leaks=1 '" +
                                MorvantaProgram() + "' --headless --program-dir '" + (home / "program") +
                                "' --work-dir '" + (home / "work") + "' '" + (home / "job.cmd") + "'";
    std::string seen;
    const int status = RunTool({"script", "-q", "-e", "-c", command, home / "typescript"}, &seen);
    EXPECT_EQ(status, 0) << seen;
    EXPECT_NE(seen.find("\rmorvanta: Reading Raster File .. [#---------]"), std::string::npos) << seen;
    // The last state stays, and the line is ended before the program exits.
    const size_t full = seen.find("\rmorvanta: Reading Raster File .. [##########]");
    ASSERT_NE(full, std::string::npos) << seen;
    const std::string after = seen.substr(full + 1);
    EXPECT_NE(after.find('\n'), std::string::npos);
}

TEST(Version, PrintsTheAboutVersionLineAndExitsZero) {
    TempDir home;
    const RunResult run = RunReporting(home, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("Morvanta ") + resources::AboutVersionText + "\n");
    EXPECT_EQ(run.out, "Morvanta Version 9.0i\n");
    EXPECT_EQ(run.err, "");
    // Nothing was set up for a run that only tells its version.
    EXPECT_FALSE(fs::exists(home / "config"));
    EXPECT_FALSE(fs::exists(home / "cache"));
}

TEST(Version, TheAboutScreenTextEndsInTWithTheStandardDefaults) {
    EXPECT_EQ(resources::AboutVersionLine(false), "Version 9.0i");
    EXPECT_EQ(resources::AboutVersionLine(true), "Version 9.0t");
}
