// tools/check_unlinked.py on a small tree of its own, built the way the project builds: a product
// library whose functions the program reaches in part, a member of it nothing pulls in, a test
// library the program never links, and the allow list's rules.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;
using morvanta::test::TempDir;

namespace {

void WriteTreeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    morvanta::test::WriteFileText(path, text);
}

// The tree: app/morvanta calls Used() of core/used.cpp; core/used.cpp also holds Unused(), a
// static helper only Unused() calls and an inline template only Unused() instantiates;
// core/alone.cpp holds Alone(), which nothing refers to; tests/ holds a library of its own.
void WriteTree(const fs::path& top) {
    WriteTreeFile(top / "CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.25)
project(Tiny CXX)
add_compile_options(-ffunction-sections -fdata-sections -g)
add_subdirectory(core)
add_subdirectory(platform/qt)
add_subdirectory(tests)
add_subdirectory(app)
)");
    WriteTreeFile(top / "core" / "CMakeLists.txt", "add_library(morvanta_core STATIC used.cpp alone.cpp)\n");
    WriteTreeFile(top / "platform" / "qt" / "CMakeLists.txt", "add_library(morvanta_platform_qt STATIC qt.cpp)\n");
    WriteTreeFile(top / "tests" / "CMakeLists.txt", "add_library(morvanta_test_only STATIC only.cpp)\n");
    WriteTreeFile(top / "app" / "CMakeLists.txt", R"(add_executable(morvanta main.cpp)
target_link_options(morvanta PRIVATE -Wl,--gc-sections)
target_link_libraries(morvanta PRIVATE morvanta_core morvanta_platform_qt)
)");
    WriteTreeFile(top / "app" / "main.cpp", "int Used(int);\nint QtPart();\nint main() { return Used(2) + QtPart() - 5; }\n");
    WriteTreeFile(top / "core" / "used.cpp", R"(template <typename T> inline T Twice(T v) { return v + v; }
static int Helper(int v) { return v * 7; }
int Used(int v) { return v + 1; }
int Unused(int v) { return Helper(v) + Twice(v); }
)");
    WriteTreeFile(top / "core" / "alone.cpp", "int Alone(int v) { return v - 1; }\n");
    WriteTreeFile(top / "platform" / "qt" / "qt.cpp", "int QtPart() { return 2; }\n");
    WriteTreeFile(top / "tests" / "only.cpp", "int OnlyForTests(int v) { return v; }\n");
}

struct Tree {
    TempDir dir;
    fs::path build = dir.Path() / "build";
    bool built = false;
    Tree() {
        WriteTree(dir.Path() / "src");
        built = RunTool({"cmake", "-S", (dir.Path() / "src").string(), "-B", build.string(), "-G", "Ninja"}) == 0 &&
                RunTool({"cmake", "--build", build.string()}) == 0;
    }
    // The check's exit status; its standard output and error into *output.
    int Check(const std::string& allow, std::string* output) const {
        WriteTreeFile(dir.Path() / "allow.txt", allow);
        const std::string script = (SourceDir() / "tools" / "check_unlinked.py").string();
        return RunTool({"sh", "-c", "exec python3 \"$0\" \"$1\" --allow \"$2\" 2>&1", script, build.string(),
                        (dir.Path() / "allow.txt").string()},
                       output);
    }
};

TEST(CheckUnlinked, ListsWhatTheProgramNeverReachesAndHonoursOnlyReasonedEntries) {
    if (!HaveTool("ninja") || !HaveTool("cmake") || !HaveTool("python3")) GTEST_SKIP() << "no build tools";
    const Tree tree;
    ASSERT_TRUE(tree.built);
    std::string output;

    // Both the dropped function of a linked member and the one of a member nothing pulls in are
    // named, with their source; what goes with them (internal helpers, inline instances), what the
    // program calls and the test library's functions are not.
    EXPECT_EQ(tree.Check("", &output), 1) << output;
    EXPECT_NE(output.find("Unused(int)"), std::string::npos) << output;
    EXPECT_NE(output.find("core/used.cpp"), std::string::npos) << output;
    EXPECT_NE(output.find("Alone(int)"), std::string::npos) << output;
    for (const char* kept : {"Helper", "Twice", " Used(int)", "OnlyForTests", "QtPart"})
        EXPECT_EQ(output.find(kept), std::string::npos) << kept << "\n" << output;

    struct Case {
        const char* name;
        std::string allow;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"both named", "Unused  # kept for a reason\nAlone  # kept for another\n", 0, "every product function"},
        {"a pattern", "# a comment line\nAl*  # kept\nUnu*  # kept\n", 0, "every product function"},
        {"one left out", "Unused  # kept\n", 1, "Alone(int)"},
        {"no reason", "Unused\nAlone  # kept\n", 1, "needs its reason"},
        {"an empty reason", "Unused  # \nAlone  # kept\n", 1, "needs its reason"},
        {"a stale entry", "Unused  # kept\nAlone  # kept\nGone  # kept once\n", 1, "Gone"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree.Check(c.allow, &output), c.status) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.name << "\n" << output;
    }
}

TEST(CheckUnlinked, AProductLibraryTheProgramDoesNotLinkFailsTheCheck) {
    if (!HaveTool("ninja") || !HaveTool("cmake") || !HaveTool("python3")) GTEST_SKIP() << "no build tools";
    TempDir dir;
    WriteTree(dir.Path() / "src");
    // A second product library nobody links: all of it would escape the list.
    WriteTreeFile(dir.Path() / "src" / "view" / "view.cpp", "int Painted() { return 1; }\n");
    WriteTreeFile(dir.Path() / "src" / "view" / "CMakeLists.txt", "add_library(morvanta_view STATIC view.cpp)\n");
    WriteTreeFile(dir.Path() / "src" / "CMakeLists.txt",
                  morvanta::test::ReadFileText(dir.Path() / "src" / "CMakeLists.txt") + "add_subdirectory(view)\n");
    const fs::path build = dir.Path() / "build";
    ASSERT_EQ(RunTool({"cmake", "-S", (dir.Path() / "src").string(), "-B", build.string(), "-G", "Ninja"}), 0);
    ASSERT_EQ(RunTool({"cmake", "--build", build.string()}), 0);
    WriteTreeFile(dir.Path() / "allow.txt", "Unused  # kept\nAlone  # kept\n");
    std::string output;
    const std::string script = (SourceDir() / "tools" / "check_unlinked.py").string();
    EXPECT_EQ(RunTool({"sh", "-c", "exec python3 \"$0\" \"$1\" --allow \"$2\" 2>&1", script, build.string(),
                       (dir.Path() / "allow.txt").string()},
                      &output),
              1);
    EXPECT_NE(output.find("view/libmorvanta_view.a"), std::string::npos) << output;
}

} // namespace
