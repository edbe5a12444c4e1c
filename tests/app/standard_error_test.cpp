// What the program says on standard error and standard output as a user sees it: one line per
// problem behind "morvanta: ", nothing about dialogs no user answers, nothing twice, progress only
// on a terminal, and the version.
#include "resources/version_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <vector>

extern char** environ;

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
                                     // A run that waits for ever fails the test instead of hanging it.
                                     "timeout",
                                     "120",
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

// Little-endian header fields of a 1-bit BMP claiming width x height, with a few data bytes.
std::vector<uint8_t> HugeBmp(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = {'B', 'M'};
    auto le = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    le(62, 4), le(0, 4), le(62, 4);
    le(40, 4), le(width, 4), le(height, 4), le(1, 2), le(1, 2), le(0, 4), le(0, 4), le(2835, 4), le(2835, 4);
    le(2, 4), le(2, 4), le(0, 4), le(0x00FFFFFF, 4);
    b.resize(b.size() + 1000, 0);
    return b;
}

// A CALS type 1 header claiming width x height over 100 bytes of data.
std::vector<uint8_t> HugeCals(int width, int height) {
    std::string h(2048, ' ');
    const std::string records[] = {"srcdocid: none", "dstdocid: none", "txtfilid: none", "figid: none",
                                   "srcgph: none", "doccls: none", "rtype: 1", "rorient: 000,270",
                                   "rpelcnt: " + std::to_string(width) + "," + std::to_string(height),
                                   "rdensty: 0300", "notes: none"};
    for (size_t i = 0; i < std::size(records); ++i)
        h.replace(i * 128, records[i].size(), records[i]);
    std::vector<uint8_t> b(h.begin(), h.end());
    b.resize(b.size() + 100, 0);
    return b;
}

// A file the program cannot take is refused with a line naming it and why, never in silence and
// never by waiting: on the command line and in a command file.
TEST(StandardError, FilesThatCannotBeTakenAreRefusedNamingTheFileAndWhy) {
    TempDir home;
    WriteFileBytes(home / "huge.bmp", HugeBmp(65535, 65535));
    WriteFileBytes(home / "huge.cal", HugeCals(65535, 65535));
    std::filesystem::create_directories((home / "palette.pal").c_str());
    ASSERT_EQ(mkfifo((home / "fifo.pal").c_str(), 0600), 0);
    const std::string raster = (morvanta::test::SourceDir() / "samples/drawing.tif").string();
    WriteFileText(home / "bmp.cmd", "LOADRASTER\n" + (home / "huge.bmp") + "\n");
    WriteFileText(home / "folder.cmd", "LOADRASTER\n" + raster + "\nLOADPALETTE\n" + (home / "palette.pal") + "\n");
    WriteFileText(home / "fifo.cmd", "LOADRASTER\n" + raster + "\nLOADPALETTE\n" + (home / "fifo.pal") + "\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file, why;
    };
    const Case cases[] = {
        {"a BMP larger than its file, on the command line",
         {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / "huge.bmp"},
         home / "huge.bmp", "65535 x 65535 pixels"},
        {"a CALS file larger than its data, on the command line",
         {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / "huge.cal"},
         home / "huge.cal", "65535 x 65535 pixels"},
        {"the BMP in a command file", HeadlessArgs(home, home / "bmp.cmd"), home / "huge.bmp", "65535 x 65535 pixels"},
        {"a folder as a palette", HeadlessArgs(home, home / "folder.cmd"), home / "palette.pal",
         "not a regular file"},
        {"a FIFO as a palette", HeadlessArgs(home, home / "fifo.cmd"), home / "fifo.pal", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunReporting(home, c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        bool named = false;
        for (const std::string& line : Lines(run.err))
            named = named || (line.find(c.file) != std::string::npos && line.find(c.why) != std::string::npos);
        EXPECT_TRUE(named) << run.err;
    }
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

// A whole conversion on a terminal: every stage and pass rewrites one line, which is ended once,
// before the failure's line; the failed save itself says so in one line.
TEST(StandardError, OnATerminalAConversionIsOneLineAndAFailedSaveOneMore) {
    if (!HaveTool("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    TempDir home;
    const std::string target = home / "no such folder/plan.dxf";
    WriteFileText(home / "job.cmd", "LOADRASTER\n" +
                                        (morvanta::test::SourceDir() / "samples/drawing.tif").string() +
                                        "\nRUNVECTOR\nSAVEASVECTOR\n" + target + "\nEXIT\n");
    const std::string command = "env HOME=" + (home / "home") + " XDG_CONFIG_HOME=" + (home / "config") +
                                " XDG_CACHE_HOME=" + (home / "cache") + " ASAN_OPTIONS=detect_leaks=1 '" +
                                MorvantaProgram() + "' --headless --program-dir '" + (home / "program") +
                                "' --work-dir '" + (home / "work") + "' '" + (home / "job.cmd") + "'";
    std::string seen;
    const int status = RunTool({"script", "-q", "-e", "-c", command, home / "typescript"}, &seen);
    EXPECT_EQ(status, 1) << seen;
    std::vector<std::string> lines;
    for (size_t start = 0; start < seen.size();) {
        const size_t end = seen.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(seen.substr(start));
            break;
        }
        lines.push_back(seen.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << seen; // the progress and the failure
    EXPECT_EQ(seen.back(), '\n');
    EXPECT_NE(lines[0].find("\rmorvanta: Tracking Paths .. [#"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\rmorvanta: Connect Thro Nodes"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("morvanta: Command file line 5: SAVEASVECTOR: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(target), std::string::npos) << lines[1];
    EXPECT_FALSE(fs::exists(home / "no such folder"));
}

// A conversion whose drawing cannot be delivered: its problem stands on a line of its own after the
// progress, not at the end of it.
TEST(StandardError, OnATerminalAnUndeliveredConversionEndsTheProgressLineFirst) {
    if (!HaveTool("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    TempDir home;
    WriteFileText(home / "file", "a file, not a folder");
    const std::string target = home / "file/plan.dxf";
    const std::string scan = (morvanta::test::SourceDir() / "samples/drawing.tif").string();
    const std::string command = "env HOME=" + (home / "home") + " XDG_CONFIG_HOME=" + (home / "config") +
                                " XDG_CACHE_HOME=" + (home / "cache") + " ASAN_OPTIONS=detect_leaks=1 '" +
                                MorvantaProgram() + "' -o '" + target + "' '" + scan + "'";
    std::string seen;
    const int status = RunTool({"script", "-q", "-e", "-c", command, home / "typescript"}, &seen);
    EXPECT_EQ(status, 1) << seen;
    const size_t problem = seen.find("morvanta: " + scan + ": not converted: " + target);
    ASSERT_NE(problem, std::string::npos) << seen;
    ASSERT_GT(problem, 0u);
    EXPECT_EQ(seen[problem - 1], '\n') << seen;
    // One line of progress, the problem's, and no empty line left by the end of the process.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 2) << seen;
}

// A save that cannot write says why in the one line of its keyword, and the end of the run does
// not report the same unsaved drawing again.
TEST(StandardError, AFailedSaveIsOneLine) {
    TempDir home;
    fs::create_directories((home / "locked").c_str());
    ASSERT_EQ(chmod((home / "locked").c_str(), 0500), 0);
    const bool rootIgnoresModes = access((home / "locked").c_str(), W_OK) == 0;
    const std::string raster = (morvanta::test::SourceDir() / "samples/drawing.tif").string();
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"a folder that does not exist", home / "missing/plan.dxf"},
        {"a folder that cannot be written", home / "locked/plan.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (rootIgnoresModes && c.target.find("locked") != std::string::npos) continue;
        WriteFileText(home / "job.cmd", "LOADRASTER\n" + raster + "\nRUNVECTOR\nSAVEASVECTOR\n" + c.target +
                                            "\nEXIT\n");
        const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
        EXPECT_EQ(run.status, 1) << run.err;
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ(lines[0].rfind("morvanta: Command file line 5: SAVEASVECTOR: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.target), std::string::npos) << lines[0];
        EXPECT_FALSE(fs::exists(c.target));
    }
    (void)chmod((home / "locked").c_str(), 0700);
}

// A TIFF save over a file of several pages keeps one: the run says how many it dropped and counts
// the keyword as failed.
TEST(StandardError, ATiffSaveOverSeveralPagesSaysWhatItDropped) {
    if (!HaveTool("convert") || !HaveTool("identify") || !HaveTool("tiffinfo"))
        GTEST_SKIP() << "ImageMagick or libtiff's tools are not installed";
    TempDir home;
    ASSERT_EQ(RunTool({"convert", "-size", "64x32", "xc:white", "xc:black", "xc:white", "-monochrome", "-compress",
                       "Group4", home / "three.tif"}),
              0);
    auto pages = [&] {
        std::string info;
        (void)RunTool({"tiffinfo", home / "three.tif"}, &info);
        int count = 0;
        for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
             at = info.find("TIFF Directory", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(pages(), 3);
    WriteFileText(home / "job.cmd", "LOADRASTER\n" + (home / "three.tif") + "\nSAVERASTERTIF\n");
    const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find((home / "three.tif") + " held 3 pages; the save kept one page (the raster) and dropped 2"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(pages(), 1);
}

// Told to stop while it waits for a converter, the run ends the converter, removes its work
// folder and exits with 128 + the signal.
TEST(Termination, StopSignalsEndTheRunCleanlyWith128PlusTheSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir home;
        const std::string converter = home / "convert.sh";
        WriteFileText(converter, "#!/bin/sh\necho $$ > \"" + (home / "converter.pid") + "\"\nexec sleep 120\n");
        ASSERT_EQ(chmod(converter.c_str(), 0755), 0);
        // The shipped settings with this converter and no time limit.
        std::vector<std::string> lines =
            Lines(ReadFileText((morvanta::test::SourceDir() / "data/defaults.ini").string()));
        for (std::string& line : lines)
            if (!line.empty() && line.back() == '\r') line.pop_back();
        ASSERT_GE(lines.size(), 149u);
        lines[147] = converter;
        lines[148] = "0";
        std::string defaults;
        for (const std::string& line : lines)
            defaults += line + "\r\n";
        std::filesystem::create_directories((home / "program").c_str());
        WriteFileText(home / "program/defaults.ini", defaults);
        WriteFileText(home / "plan.dwg", "not read");
        WriteFileText(home / "job.cmd", "LOADVECTOR\n" + (home / "plan.dwg") + "\n");

        const std::vector<std::string> argv = {"env",
                                               "HOME=" + (home / "home"),
                                               "XDG_CONFIG_HOME=" + (home / "config"),
                                               "XDG_CACHE_HOME=" + (home / "cache"),
                                               "ASAN_OPTIONS=detect_leaks=1",
                                               MorvantaProgram(),
                                               "--headless",
                                               "--program-dir",
                                               home / "program",
                                               "--work-dir",
                                               home / "work",
                                               home / "job.cmd"};
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "env", nullptr, nullptr, args.data(), environ), 0);
        // Waits for the converter to start (a generous bound, in steps).
        std::string converterPid;
        for (int i = 0; i < 600 && converterPid.empty(); ++i) {
            usleep(50'000);
            converterPid = ReadFileText(home / "converter.pid");
        }
        ASSERT_FALSE(converterPid.empty());
        EXPECT_FALSE(std::filesystem::is_empty((home / "work").c_str())) << "the run's folder is there";
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(std::filesystem::is_empty((home / "work").c_str())) << "the run's folder is left";
        // The converter was killed: reaped by init soon after, it names no live process.
        const int converterId = std::stoi(converterPid);
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            const std::string stat = ReadFileText("/proc/" + std::to_string(converterId) + "/stat");
            gone = stat.empty() || stat.find(") Z") != std::string::npos;
            if (!gone) usleep(20'000);
        }
        EXPECT_TRUE(gone) << "converter " << converterId << " still runs";
        if (!gone) kill(converterId, SIGKILL);
    }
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

namespace {

// Drawings other programs wrote, whole and damaged: PDFs drawn by rsvg-convert (content plain
// through qpdf, and deflated as cairo writes it) cut with the file in the middle of the page's
// content; DXFs written by ezdxf with one HATCH or ELLIPSE broken the way a faulty writer does.
const char* const kMakeDamagedDrawings = R"(
import subprocess, sys, ezdxf
folder = sys.argv[1]
def svg(name, count):
    lines = ''.join('<line x1="10" y1="%d" x2="390" y2="%d" stroke="black"/>' % (5 + 3 * k, 5 + 3 * k)
                    for k in range(count))
    with open(folder + '/' + name, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="%d">%s</svg>' % (3 * count + 10, lines))
def cut_in_content(name, whole):
    data = open(folder + '/' + whole, 'rb').read()
    # The page's content is the stream after the page names it with /Contents.
    start = data.index(b'stream', data.index(b'/Contents'))
    end = data.index(b'endstream', start)
    open(folder + '/' + name, 'wb').write(data[:(start + end) // 2])
svg('few.svg', 40)
subprocess.check_call(['rsvg-convert', '-f', 'pdf', '-o', folder + '/few_cairo.pdf', folder + '/few.svg'])
subprocess.check_call(['qpdf', '--qdf', '--object-streams=disable', folder + '/few_cairo.pdf', folder + '/plain.pdf'])
cut_in_content('plain_cut.pdf', 'plain.pdf')
svg('many.svg', 3000)
subprocess.check_call(['rsvg-convert', '-f', 'pdf', '-o', folder + '/deflated.pdf', folder + '/many.svg'])
subprocess.check_call(['qpdf', '--object-streams=disable', '--compress-streams=y', folder + '/deflated.pdf',
                       folder + '/deflated_plain_xref.pdf'])
cut_in_content('deflated_cut.pdf', 'deflated_plain_xref.pdf')
# The same file whole in length, the second half of its deflated content overwritten.
data = bytearray(open(folder + '/deflated_plain_xref.pdf', 'rb').read())
start = data.index(b'stream', data.index(b'/Contents')) + 7
end = data.index(b'endstream', start)
data[(start + end) // 2:end - 2] = b'\xff' * (end - 2 - (start + end) // 2)
open(folder + '/deflated_broken.pdf', 'wb').write(bytes(data))

doc = ezdxf.new('R2000')
msp = doc.modelspace()
msp.add_line((10, 10), (100, 10))
hatch = msp.add_hatch(color=1)
hatch.paths.add_polyline_path([(20, 20), (60, 20), (60, 60), (20, 60)], is_closed=True)
msp.add_ellipse((150, 150), major_axis=(40, 0), ratio=0.5)
doc.saveas(folder + '/whole.dxf')
text = open(folder + '/whole.dxf').read()
hatch_at, ellipse_at = text.index('\nHATCH\n'), text.index('\nELLIPSE\n')
def damaged(name, at, old, new):
    i = text.index(old, at)
    open(folder + '/' + name, 'w').write(text[:i] + new + text[i + len(old):])
damaged('hatch_paths.dxf', hatch_at, '\n 91\n1\n', '\n 91\n-1\n')
damaged('hatch_vertices.dxf', hatch_at, '\n 93\n4\n 10\n20.0\n 20\n20.0\n 10\n60.0\n 20\n20.0\n 10\n60.0\n 20\n60.0\n'
        ' 10\n20.0\n 20\n60.0\n', '\n 93\n4\n')
damaged('ellipse_ratio.dxf', ellipse_at, '\n 40\n0.5\n', '\n 40\n7.5\n')
damaged('ellipse_axis.dxf', ellipse_at, '\n 11\n40.0\n 21\n0.0\n', '\n 11\n0.0\n 21\n0.0\n')
)";

const char* const kCountEntities = R"(
import sys, ezdxf
print(len(ezdxf.readfile(sys.argv[1]).modelspace()))
)";

int EntitiesIn(const std::string& dxf) {
    std::string out;
    if (RunTool({"/usr/bin/python3", "-c", kCountEntities, dxf}, &out) != 0) return -1;
    return std::atoi(out.c_str());
}

} // namespace

// A damaged drawing loads what it still holds and says, naming the file, what it lost; the
// command file fails. The same drawings whole load in silence.
TEST(StandardError, DamagedDrawingsLoadWhatTheyHoldAndNameTheLoss) {
    if (RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) != 0 || !HaveTool("rsvg-convert") ||
        !HaveTool("qpdf"))
        GTEST_SKIP() << "python3-ezdxf, librsvg2-bin or qpdf is not installed";
    TempDir home;
    std::string made;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakeDamagedDrawings, home.Path().string()}, &made), 0)
        << made;
    struct Case {
        const char* file;
        int wholeEntities; // what the undamaged drawing holds
        bool damaged;
        const char* why;
    };
    const Case cases[] = {
        {"plain.pdf", 40, false, ""},
        {"plain_cut.pdf", 40, true, "cut short"},
        {"deflated_plain_xref.pdf", 3000, false, ""},
        {"deflated_cut.pdf", 3000, true, "cut short"},
        {"deflated_broken.pdf", 3000, true, "compressed data are damaged"},
        {"whole.dxf", 3, false, ""},
        {"hatch_paths.dxf", 3, true, "1 HATCH"},
        {"hatch_vertices.dxf", 3, true, "1 HATCH"},
        {"ellipse_ratio.dxf", 3, true, "1 ELLIPSE"},
        {"ellipse_axis.dxf", 3, true, "1 ELLIPSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = home / c.file, saved = home / (std::string(c.file) + ".out.dxf");
        WriteFileText(home / "job.cmd", "LOADVECTOR\n" + input + "\nSAVEASVECTOR\n" + saved + "\n");
        const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
        const int entities = EntitiesIn(saved);
        if (!c.damaged) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(entities, c.wholeEntities) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        bool named = false;
        for (const std::string& line : Lines(run.err))
            named = named || (line.find(input) != std::string::npos && line.find(c.why) != std::string::npos);
        EXPECT_TRUE(named) << run.err;
        // What the file still holds is kept: some of it, never all of it.
        EXPECT_GT(entities, 0) << run.err;
        EXPECT_LT(entities, c.wholeEntities) << run.err;
    }
}

// A run that fails part way (here the work file cannot grow past 16 KiB, as on a full disk) leaves
// no drawing for a later save to write as the run's result: each save keyword fails and writes
// nothing. Without the limit the same command files save the drawing.
TEST(StandardError, NothingIsSavedFromARunThatFailed) {
    TempDir home;
    const std::string raster = home / "drawing.tif";
    fs::copy_file(morvanta::test::SourceDir() / "samples/drawing.tif", raster);
    struct Case {
        const char* what;
        std::string before, after; // the lines before and after RUNALL
        std::string target;
    };
    const Case cases[] = {
        {"SAVEASVECTOR", "", "SAVEASVECTOR\n" + (home / "plan.hpgl") + "\n", home / "plan.hpgl"},
        {"SAVEVECTORHPGL", "", "SAVEVECTORHPGL\n", home / "drawing.hpgl"},
        {"ONEXITSAVEASVECTOR after the run", "", "ONEXITSAVEASVECTOR\n" + (home / "exit.dxf") + "\nEXIT\n",
         home / "exit.dxf"},
        {"ONEXITSAVEASVECTOR before the run", "ONEXITSAVEASVECTOR\n" + (home / "early.dxf") + "\n", "EXIT\n",
         home / "early.dxf"},
    };
    for (const bool limited : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (limited ? ", the work file limited" : ", no limit"));
            fs::remove(c.target);
            WriteFileText(home / "job.cmd", "LOADRASTER\n" + raster + "\n" + c.before + "RUNALL\n" + c.after);
            const std::string errFile = home / "stderr.txt";
            // SIGXFSZ ignored: a write past the limit fails with EFBIG, as one on a full disk fails.
            std::vector<std::string> argv = {"bash",
                                             "-c",
                                             std::string("trap '' XFSZ; ") +
                                                 (limited ? "ulimit -f 16; " : "") + "exec \"$@\" 2>\"$0\"",
                                             errFile,
                                             "timeout",
                                             "120",
                                             "env",
                                             "HOME=" + (home / "home"),
                                             "XDG_CONFIG_HOME=" + (home / "config"),
                                             "XDG_CACHE_HOME=" + (home / "cache"),
                                             MorvantaProgram()};
            for (const std::string& a : HeadlessArgs(home, home / "job.cmd"))
                argv.push_back(a);
            const int status = RunTool(argv);
            const std::string err = ReadFileText(errFile);
            if (!limited) {
                EXPECT_EQ(status, 0) << err;
                EXPECT_GT(fs::exists(c.target) ? fs::file_size(c.target) : 0, 4000u) << err;
                continue;
            }
            EXPECT_EQ(status, 1) << err;
            // The run's own words say why it failed; the line says what became of its vectors.
            const size_t runLine = err.find("RUNALL: ");
            ASSERT_NE(runLine, std::string::npos) << err;
            EXPECT_NE(err.find("; the vectors of the run were discarded", runLine), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(c.target)) << err;
        }
    }
}

// A filled polygon keeps at most 512 rings in an SVG or PDF file: one of more (a HATCH of 600
// squares written by ezdxf) is saved with the first 512 and a warning that fails the save keyword;
// one of 500 is saved in silence.
TEST(StandardError, RingsAFileCannotHoldAreNamedWhenTheDrawingIsSaved) {
    if (RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    TempDir home;
    const char* const makeRings = R"(
import sys, ezdxf
doc = ezdxf.new('R2000')
hatch = doc.modelspace().add_hatch(color=1)
for k in range(int(sys.argv[2])):
    x, y = (k % 30) * 10, (k // 30) * 10
    hatch.paths.add_polyline_path([(x, y), (x + 5, y), (x + 5, y + 5), (x, y + 5)], is_closed=True)
doc.saveas(sys.argv[1])
)";
    for (const int rings : {500, 600}) {
        const std::string drawing = home / ("rings" + std::to_string(rings) + ".dxf");
        std::string made;
        ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", makeRings, drawing, std::to_string(rings)}, &made), 0)
            << made;
        for (const char* type : {"svg", "pdf"}) {
            SCOPED_TRACE(std::to_string(rings) + " rings, " + type);
            const std::string saved = drawing + "." + type;
            WriteFileText(home / "job.cmd", "LOADVECTOR\n" + drawing + "\nSAVEASVECTOR\n" + saved + "\n");
            const RunResult run = RunReporting(home, HeadlessArgs(home, home / "job.cmd"));
            EXPECT_TRUE(fs::exists(saved)) << run.err;
            const bool warned =
                run.err.find("more than 512 rings; the rings past the 512th were not written") !=
                std::string::npos;
            EXPECT_EQ(warned, rings > 512) << run.err;
            EXPECT_EQ(run.status, rings > 512 ? 1 : 0) << run.err;
        }
    }
}
