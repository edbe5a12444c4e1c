// The real program's start-up, headless and with the Qt window on Qt's offscreen platform, leaves
// no call of its hook tables empty: a feature whose hook nothing fills in is never reached.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

struct StartCase {
    const char* name;
    std::vector<std::string> environment; // beside the run's own folders
    bool headless;
};

} // namespace

TEST(StartupWiring, EveryRequiredHookIsFilledInHeadlessAndInTheWindow) {
    const StartCase cases[] = {
        {"headless", {}, true},
        // A display name is what makes the program choose its window; offscreen needs no server.
        {"Qt offscreen",
         {"DISPLAY=:wiring", "QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"},
         false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const std::string commands = home / "end.txt";
        WriteFileText(commands, "EXIT\n");
        std::vector<std::string> argv = {"timeout",
                                         "120",
                                         "env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "HOME=" + (home / "home"),
                                         "XDG_CONFIG_HOME=" + (home / "config"),
                                         "XDG_CACHE_HOME=" + (home / "cache"),
                                         "XDG_RUNTIME_DIR=" + (home / "runtime")};
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.insert(argv.end(),
                    {MorvantaProgram(), "--program-dir", home / "program", "--work-dir", home / "work"});
        if (c.headless) argv.push_back("--headless");
        argv.push_back(commands);
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        // Standard error is where the check names what is empty.
        std::vector<std::string> shell = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
        shell.insert(shell.end(), argv.begin(), argv.end());
        std::string output;
        const int status = RunTool(shell, &output);
        EXPECT_EQ(output.find("required hooks empty"), std::string::npos) << output;
        EXPECT_EQ(status, 0) << output;
    }
}
