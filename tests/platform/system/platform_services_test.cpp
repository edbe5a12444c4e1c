// Wildcard listing, the current directory, the test clock, the key store, and programs started by argv.
#include "platform/system/clock.h"
#include "platform/system/directory.h"
#include "platform/system/key_store.h"
#include "platform/system/process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::system;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

TEST(Wildcards, MatchLikeTheFileDialogsWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // "*.*" takes names without a dot, as on Windows, a star may stand for nothing, and "?" needs
    // exactly one character. The long row of stars would take a matcher that tries every split far
    // too long.
    const Case cases[] = {
        {"*.tif", "MAP.TIF", true},
        {"*.tif", "map.tiff", false},
        {"*.*", "README", true},
        {"a?c.dxf", "abc.dxf", true},
        {"a?c.dxf", "ac.dxf", false},
        {"*a*b*", "xaxxbx", true},
        {"*a*b", "xaxxbx", false},
        {"", "", true},
        {"map*", "map", true},
        {"*****************x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Directory, ListsMatchingEntriesSortedAndTakesWindowsPaths) {
    TempDir dir;
    // The mixed case of a.TIF shows that the pattern ignores case while the listing keeps the name
    // as it is on disk.
    for (const char* name : {"b.tif", "a.TIF", "c.dxf", "notes.txt"})
        WriteFileText(dir / name, "x");
    std::filesystem::create_directory(dir.Path() / "sub.tif");
    // ListDirectory includes the folder sub.tif, so there are three entries; FindFiles below gives
    // files only, so there are two.
    auto entries = ListDirectory(dir / "*.tif");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.TIF");
    EXPECT_EQ(entries[1].name, "b.tif");
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_EQ(entries[0].size, 1u);
    // The backslash separates folders here, yet the results come back with the folder in front and
    // in the system's own form.
    auto files = FindFiles(dir.Path().string() + "\\*.tif");
    EXPECT_EQ(files, (std::vector<std::string>{dir / "a.TIF", dir / "b.tif"}));
    EXPECT_TRUE(ListDirectory(dir / "missing/*.tif").empty());

    // The current directory belongs to the whole process, so it is put back before the temporary
    // folder goes. A pattern without a folder gives bare names.
    std::string before = GetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir.Path().string()));
    EXPECT_EQ(FindFiles("*.dxf"), (std::vector<std::string>{"c.dxf"}));
    EXPECT_TRUE(SetCurrentDirectory(before));
    EXPECT_FALSE(SetCurrentDirectory(dir / "missing"));
}

TEST(Clock, TheTestClockMovesOnlyWhenToldOrSlept) {
    UseTestClock(5000);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(250); // returns at once
    EXPECT_EQ(GetTickCount(), 5250u);
    // 5250 plus 2^32 is again 5250 in 32 bits, so the shorter count looks as if no time had
    // passed.
    AdvanceTestClock(uint64_t(1) << 32); // the 32-bit count wraps
    EXPECT_EQ(GetTickCount(), 5250u);
    // The clock is shared by the whole program, so the real one must be restored for later tests.
    UseRealClock();
    uint64_t a = GetTickCount64();
    Sleep(2);
    EXPECT_GE(GetTickCount64(), a + 2);
}

TEST(KeyStore, KeepsValuesAcrossInstancesAndCannotBeForgedByLineBreaks) {
    TempDir dir;
    std::string path = dir / "cfg/keys.ini";
    {
        // This store ends with its block, so the second one can know the values only from the
        // file. Save also has to create the cfg folder, which does not exist yet.
        KeyStore store(path);
        ASSERT_TRUE(store.Load()); // missing file: empty
        store.SetString("Scanner\\Source", "Flatbed");
        store.SetNumber("Window\\Width", -640);
        // Written as it is, this value would put Admin=1 on a line of its own and be read back as
        // a separate key.
        store.SetString("Evil", "x\nAdmin=1");
        ASSERT_TRUE(store.Save());
    }
    KeyStore store(path);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetString("Scanner\\Source").value_or(""), "Flatbed");
    EXPECT_EQ(store.GetNumber("Window\\Width").value_or(0), -640);
    EXPECT_FALSE(store.GetString("Admin").has_value());
    // Text that is not a number gives no value instead of 0.
    EXPECT_FALSE(store.GetNumber("Scanner\\Source").has_value());
    EXPECT_TRUE(store.Remove("Evil"));
    EXPECT_FALSE(store.GetString("missing").has_value());
}

TEST(Process, ArgumentsWithSpacesAndQuotesReachTheProgramUnchanged) {
    TempDir dir;
    // A program whose own name has spaces and quotes, started by path with such arguments.
    std::string program = dir / "my \"odd\" prog's.sh";
    // The script puts each argument in brackets, so one that was split or joined on the way would
    // show in the output.
    WriteFileText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::string output;
    ProcessResult result =
        StartProgram({program, "a b", "it's", "\"quoted\"", "$(touch pwned)", ";ls"}, true, &output);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(output, "[a b][it's][\"quoted\"][$(touch pwned)][;ls]");
    // Had a shell read the arguments, the touch command would have made this file.
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // A program that ran and failed reports its exit code; one that is missing, or an empty
    // argument list, reports that nothing started.
    ProcessResult failed = StartProgram({"/bin/sh", "-c", "exit 3"}, true);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_FALSE(StartProgram({dir / "no such program"}, true).started);
    EXPECT_FALSE(StartProgram({}, true).started);
}

TEST(Process, DocumentsGoToTheInstalledOpener) {
    std::vector<std::string> opened;
    SetDocumentOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    EXPECT_TRUE(OpenDocument("https://example.org/help page.html"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/help page.html"}));
    // The opener holds a reference to the local list, so it must be removed before the test
    // returns.
    SetDocumentOpener({});
}

} // namespace
