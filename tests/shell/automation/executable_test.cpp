// The exit status of `morvanta FILE` for command files, from the built executable.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The build's app/morvanta: from MORVANTA_BINARY_DIR, else from where this test executable lies
// (<build>/tests/shell/automation/).
std::filesystem::path Executable() {
    // The variable wins over the location of the test, and its path is returned without a look at
    // the disk; the caller checks that the file exists.
    if (const char* binary = std::getenv("MORVANTA_BINARY_DIR"))
        return std::filesystem::path(binary) / "app" / "morvanta";
    // With an error code the call does not throw when the link cannot be read; the empty path
    // returned then makes the test skip.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // The first step up drops the file name, the next three drop automation, shell and tests,
    // which leaves the build folder. A move of this test to another depth needs another count
    // here.
    return self.parent_path().parent_path().parent_path().parent_path() / "app" / "morvanta";
}

TEST(MorvantaExecutable, ExitStatusOfACommandFileRun) {
    const std::filesystem::path exe = Executable();
    if (exe.empty() || !std::filesystem::exists(exe)) GTEST_SKIP() << "the morvanta executable is not built";
    morvanta::test::TempDir dir;
    const std::string program = dir / "program";
    const std::string work = dir / "work";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(work);
    // Each call starts a new process, but all share the same program and work folders, so what one
    // run leaves there is seen by the next.
    auto run = [&](const std::string& file) {
        return morvanta::test::RunTool(
            {exe.string(), "--headless", "--program-dir", program, "--work-dir", work, file});
    };
    const std::string good = dir / "good.cmd";
    morvanta::test::WriteFileText(good, "REMARK nothing to do\r\nKESTRELMAXCHARS\r\n5\r\nEXIT\r\n");
    EXPECT_EQ(run(good), 0);
    // No EXIT here: reaching the end of the file counts as success too.
    const std::string toEnd = dir / "to_end.txt";
    morvanta::test::WriteFileText(toEnd, "DXFVERSION\n2\n");
    EXPECT_EQ(run(toEnd), 0);
    const std::string bad = dir / "bad.cmd";
    // The closing EXIT does not turn the status back to 0 after an unknown keyword.
    morvanta::test::WriteFileText(bad, "NOSUCHKEYWORD\nEXIT\n");
    EXPECT_EQ(run(bad), 1);
    const std::string noRaster = dir / "no_raster.cmd";
    // The keyword is known, but no raster was loaded that could be saved.
    morvanta::test::WriteFileText(noRaster, "SAVERASTERBMP\n");
    EXPECT_EQ(run(noRaster), 1);
    EXPECT_EQ(run(dir / "missing.cmd"), 1);
}

} // namespace
