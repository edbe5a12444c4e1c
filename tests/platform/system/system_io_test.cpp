// The safe-writing, bounded-reading and line-splitting mechanisms every reader and writer uses.
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/system/line_reader.h"
#include "platform/system/paths.h"
#include "platform/system/termination.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::system;
using morvanta::test::TempDir;

TEST(AtomicFileWriter, CommitReplacesTargetAndAbandonKeepsIt) {
    TempDir dir;
    std::string target = dir / "drawing.dxf";
    morvanta::test::WriteFileText(target, "old contents");

    {
        AtomicFileWriter w;
        ASSERT_TRUE(w.Open(target));
        w.Write("half written");
        // Destroyed without commit: the old file stays and no temporary is left behind.
    }
    EXPECT_EQ(morvanta::test::ReadFileText(target), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(target));
    EXPECT_TRUE(w.Write("new contents"));
    EXPECT_TRUE(w.Commit());
    EXPECT_EQ(morvanta::test::ReadFileText(target), "new contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(AtomicFileWriter, OpenFailsInMissingFolder) {
    TempDir dir;
    AtomicFileWriter w;
    EXPECT_FALSE(w.Open(dir / "no/such/folder/x.tif"));
    EXPECT_FALSE(w.Commit());
}

// A run stopped half-way through a save leaves the old file and no temporary beside it, and
// exits with 128 + the signal.
TEST(AtomicFileWriter, AStopSignalMidWriteRemovesTheTemporary) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string target = dir / "drawing.dxf";
        morvanta::test::WriteFileText(target, "old contents");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            WatchForTermination({});
            AtomicFileWriter w;
            if (!w.Open(target) || !w.Write("half written")) _exit(90);
            std::fflush(w.Stream());
            if (write(ready[1], "r", 1) != 1) _exit(91);
            for (;;)
                pause();
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "the temporary is there";
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(morvanta::test::ReadFileText(target), "old contents");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

TEST(ByteReader, ReadsBothByteOrdersAndStopsAtTheEnd) {
    std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
    ByteReader r(bytes);
    EXPECT_EQ(r.U16LE(), 0x0201);
    EXPECT_EQ(r.U16BE(), 0x0304);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U32LE(), 0u); // only one byte left
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.U8(), 0); // stays failed
    ByteReader s(bytes);
    EXPECT_FALSE(s.Seek(6));
    ByteReader t(bytes);
    EXPECT_TRUE(t.Seek(5));
    EXPECT_EQ(t.Take(1), nullptr);
}

TEST(CheckedSize, RefusesOverflowAndLimits) {
    uint64_t p = 0;
    EXPECT_TRUE(CheckedSize(65535, 65535 * 3, UINT64_MAX, &p));
    EXPECT_EQ(p, 65535ull * 65535 * 3);
    EXPECT_FALSE(CheckedSize(UINT64_MAX / 2, 3, UINT64_MAX, &p));
    EXPECT_FALSE(CheckedSize(1000, 1000, 999999, &p));
}

TEST(LineReader, TakesEveryLineEndingAndBoundsLength) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {"last line without end", {"last line without end"}},
    };
    for (const Case& c : cases) {
        LineReader r;
        r.OpenBuffer(c.input);
        std::vector<std::string> got;
        std::string line;
        while (r.Next(line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.input;
    }
    LineReader r(4);
    r.OpenBuffer("abcdefgh\nij\n");
    std::string line;
    ASSERT_TRUE(r.Next(line));
    EXPECT_EQ(line, "abcd");
    EXPECT_TRUE(r.LastTruncated());
    ASSERT_TRUE(r.Next(line));
    EXPECT_EQ(line, "ij");
    EXPECT_FALSE(r.LastTruncated());
    EXPECT_EQ(r.LineNumber(), 2u);
}

TEST(Paths, ExtensionsAndWindowsSeparators) {
    EXPECT_EQ(FileExtension("C:\\J2K\\x.bmp"), "bmp");
    EXPECT_EQ(FileExtension("/data/a.b/file"), "");
    EXPECT_EQ(FileExtension("scan.TIFF"), "TIFF");
    EXPECT_EQ(NormalizePath("C:\\work\\in\\a.tif"), "/work/in/a.tif");
    EXPECT_EQ(FileNamePart("dir\\sub\\name.cal"), "name.cal");
    EXPECT_EQ(DirectoryPart("/a/b/c.txt"), "/a/b");
    EXPECT_TRUE(EqualsNoCase("Defaults.INI", "defaults.ini"));
}

// The two extension rules side by side: a dialog's extension counts every dot, a stem (the part a
// new file's name is built from) never ends at the name's first character or inside a folder.
TEST(Paths, StemsEndAtTheLastDotAfterTheNamesFirstCharacter) {
    struct Case {
        const char* path;
        const char* extension;
        const char* stem;
    } cases[] = {
        {"plan.tif", "tif", "plan"},
        {"plan.v2.tif", "tif", "plan.v2"},
        {".tif", "tif", ".tif"},
        {"/scans/.tif", "tif", "/scans/.tif"},
        {"/data/a.b/file", "", "/data/a.b/file"},
        {"C:\\v1.2\\plan", "", "C:\\v1.2\\plan"},
        {"C:.tif", "tif", "C:.tif"},
        {"C:plan.tif", "tif", "C:plan"},
        {"plan.", "", "plan"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileExtension(c.path), c.extension);
        EXPECT_EQ(WithoutExtension(c.path), c.stem);
    }
    EXPECT_EQ(ExtensionDot("a.b/c.d"), 5u);
    EXPECT_EQ(ExtensionDot(".d"), std::string::npos);
}

// Every name the program shows or builds from a path takes its file title from this one place, so
// a path written on Windows gives the same title wherever it comes from: a command file, a recent
// file, a dropped file. A drive prefix is no part of the title, with or without a folder after it.
TEST(Paths, FileTitleOfWindowsAndLocalPaths) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"C:\\scans\\plan.tif", "plan.tif"}, {"C:plan.tif", "plan.tif"},
        {"d:/maps/a.b/c", "c"},               {"\\\\server\\share\\plan.tif", "plan.tif"},
        {"/data/in/plan.tif", "plan.tif"},    {"plan.tif", "plan.tif"},
        {"scans/sheet 1.TIF", "sheet 1.TIF"}, {"dir/sub/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNamePart(c.path), c.title);
    }
}

// A pipe, a device or a folder is no input: every reader refuses it at once instead of waiting for
// a writer (a pipe) or reading for ever (a device). A pipe nobody writes to would hang the test.
TEST(RegularFilesOnly, PipesDevicesAndFoldersAreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string pipe = dir / "scan.tif";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string file = dir / "plan.txt";
    morvanta::test::WriteFileText(file, "one\ntwo\n");
    for (const std::string& path :
         {pipe, std::string("/dev/zero"), std::string("/dev/urandom"), dir.Path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(IsNotRegularFile(path));
        EXPECT_EQ(OpenRegularFileForReading(path), nullptr);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(ReadWholeFile(path, bytes));
        LineReader lines;
        EXPECT_FALSE(lines.Open(path));
    }
    EXPECT_FALSE(IsNotRegularFile(file));
    EXPECT_FALSE(IsNotRegularFile(dir / "missing"));
    std::vector<std::string> read;
    EXPECT_TRUE(ReadAllLines(file, read));
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two"}));
    std::FILE* f = OpenRegularFileForReading(file);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'o'); // an ordinary, blocking stream once open
    std::fclose(f);
}
