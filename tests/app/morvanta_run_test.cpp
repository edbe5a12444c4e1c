// The morvanta program run as a user would run it: folders, unattended start and exit status.
#include "app/options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// The program of this build: from the build folder CTest names, else beside this test's own folder.
std::string Program() {
    if (const char* binary = std::getenv("MORVANTA_BINARY_DIR"))
        return (fs::path(binary) / "app" / "morvanta").string();
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "app" / "morvanta")
        .string();
}

// Runs the program with a clean environment of its own folders.
int RunMorvanta(const TempDir& home, std::vector<std::string> args) {
    std::vector<std::string> argv = {"env",
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "MORVANTA_DATA_DIR=" + (home / "installed"),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv);
}

} // namespace

TEST(MorvantaRun, HeadlessStartWithNoFileInitialisesClosesAndExitsZero) {
    TempDir home;
    EXPECT_EQ(
        RunMorvanta(home, {"--headless", "--program-dir", home / "program", "--work-dir", home / "work"}), 0);
    // The shut-down wrote the defaults and took the work files away.
    EXPECT_TRUE(fs::exists(home / "program/defaults.ini"));
    EXPECT_FALSE(fs::exists(home / "work/VECTFILE.DAT"));
}

TEST(MorvantaRun, DefaultFoldersAreTheUsersConfigAndAPrivateWorkFolderRemovedAtExit) {
    TempDir home;
    // No installed settings folder to write in: the settings go to the user's config folder.
    EXPECT_EQ(RunMorvanta(home, {"--headless"}), 0);
    EXPECT_TRUE(fs::exists(home / "config/morvanta/defaults.ini"));
    ASSERT_TRUE(fs::exists(home / "cache/morvanta"));
    EXPECT_TRUE(fs::is_empty(home / "cache/morvanta")); // the run's work folder went with it
}

TEST(MorvantaRun, AFreshProgramFolderGetsTheInstalledPresetsAndKeepsItsOwn) {
    TempDir home;
    fs::create_directories(home / "installed");
    WriteFileText(home / "installed/arch.set", "14\n");
    WriteFileText(home / "installed/elec.set", "15\n");
    fs::create_directories(home / "program");
    WriteFileText(home / "program/elec.set", "mine\n");
    EXPECT_EQ(
        RunMorvanta(home, {"--headless", "--program-dir", home / "program", "--work-dir", home / "work"}), 0);
    EXPECT_EQ(morvanta::test::ReadFileText(home / "program/arch.set"), "14\n");
    EXPECT_EQ(morvanta::test::ReadFileText(home / "program/elec.set"), "mine\n");
}

TEST(MorvantaRun, ExitStatusTable) {
    TempDir home;
    const std::string program = home / "program";
    const std::string work = home / "work";
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--bogus"}, 2},
        {{"a", "b"}, 2},
        {{"--work-dir"}, 2},
        // A command file that does not exist is a failed run, not a bad command line.
        {{"--headless", "--program-dir", program, "--work-dir", work, home / "missing.cmd"}, 1},
        // Too long a name is refused with a message, never cut short.
        {{"--headless", "--program-dir", program, "--work-dir", work, std::string(300, 'x')}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunMorvanta(home, c.args), c.status)
            << c.args.front() << " ... " << c.args.back().substr(0, 40);
}
