// The command line as potrace and Inkscape users type it: one line converts a scan, any file name
// works, and a start that cannot be served says so in one line.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;

namespace {

// A name no command file could hold: an apostrophe, a backslash, blanks inside and at its end.
const std::string CliAwkwardName = "it's a \\plan scan.tif ";

std::string CliSample() { return (morvanta::test::SourceDir() / "samples" / "drawing.tif").string(); }

// Runs the program from `start` with folders of its own; standard error and output into *log.
int CliRun(const TempDir& home, const std::string& start, std::vector<std::string> args, std::string* log,
        std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "-u", "DISPLAY",
                                     "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-C", start,
                                     "HOME=" + (home / "home"), "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"), "ASAN_OPTIONS=detect_leaks=1"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(MorvantaProgram());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, log);
}

std::set<std::string> CliNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

size_t CliLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The checks a real reader of each type makes; empty when the tool is missing here.
std::vector<std::string> CliReaderFor(const std::string& file) {
    const std::string ext = fs::path(file).extension().string();
    if (ext == ".svg" || ext == ".svgz")
        return {"rsvg-convert", "-o", file + ".png", file};
    if (ext == ".png" || ext == ".bmp" || ext == ".gif") return {"identify", file};
    if (ext == ".tif") return {"tiffinfo", file};
    if (ext == ".pdf") return {"qpdf", "--check", file};
    if (ext == ".dxf")
        return {"/usr/bin/python3", "-c",
                "import sys\nfrom ezdxf import recover\ndoc, a = recover.readfile(sys.argv[1])\n"
                "assert not a.errors and len(doc.modelspace()) > 50\n",
                file};
    return {};
}

} // namespace

// Every output type from a scan whose name no command file could hold; the type comes from the
// output's extension, and nothing but the output appears beside the input.
TEST(CommandLineConversion, EachOutputTypeFromAnAwkwardlyNamedScan) {
    struct Case {
        const char* output;
        const char* startsWith; // the first bytes of the type
    } cases[] = {
        {"plan.dxf", " 999\r\n"}, {"plan.svg", "<?xml"}, {"plan.svgz", "\x1f\x8b"}, {"plan.pdf", "%PDF-"},
        {"plan.hpgl", "DF"},          {"plan.hpg", "DF"},     {"plan.hgl", "DF"},     {"plan.plt", "DF"},     {"plan.wmf", "\xd7\xcd\xc6\x9a"},
        {"plan.emf", "\x01"},   {"plan.nc", ""},        {"plan.png", "\x89PNG"},
        {"plan.tif", "II*"},          {"plan.bmp", "BM"},     {"plan.gif", "GIF8"},
    };
    const bool haveEzdxf = RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0;
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / CliAwkwardName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::string log;
        ASSERT_EQ(CliRun(home, start, {"-q", "-o", c.output, CliAwkwardName}, &log), 0) << log;
        EXPECT_EQ(log, "");
        const fs::path out = start / c.output;
        ASSERT_TRUE(fs::exists(out));
        const std::string head = morvanta::test::ReadFileText(out).substr(0, 16);
        EXPECT_EQ(head.substr(0, std::string_view(c.startsWith).size()), c.startsWith);
        std::vector<std::string> reader = CliReaderFor(out.string());
        if (!reader.empty() && (reader[0] != "/usr/bin/python3" || haveEzdxf) &&
            (reader[0].front() == '/' || morvanta::test::HaveTool(reader[0]))) {
            EXPECT_EQ(RunTool(reader), 0) << reader[0];
        }
        fs::remove(out.string() + ".png");
        EXPECT_EQ(CliNames(start), (std::set<std::string>{CliAwkwardName, c.output}));
        fs::remove(out);
    }
    EXPECT_TRUE(fs::is_empty(home / "cache/morvanta")); // the run's folder went with it
}

// The preset of the Type menu reaches the vectorization: two presets that treat lines differently
// give different drawings, and either name spelling works.
TEST(CommandLineConversion, PresetByTheTypeMenusName) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "scan.tif");
    std::string log;
    ASSERT_EQ(CliRun(home, start, {"--preset", "Mechanical", "-o", "mech.svg", "scan.tif"}, &log), 0) << log;
    ASSERT_EQ(CliRun(home, start, {"--preset=site plan", "-o", "site.svg", "scan.tif"}, &log), 0) << log;
    ASSERT_EQ(CliRun(home, start, {"--preset", "Outline", "-o", "outline.svg", "scan.tif"}, &log), 0) << log;
    const std::string mech = morvanta::test::ReadFileText(start / "mech.svg");
    EXPECT_NE(mech, morvanta::test::ReadFileText(start / "outline.svg"));
    EXPECT_GT(mech.size(), 1000u);
    EXPECT_GT(morvanta::test::ReadFileText(start / "site.svg").size(), 1000u);
}

// Several inputs go into a folder, each named after its input; an input without an extension is
// read by its first bytes.
TEST(CommandLineConversion, SeveralInputsIntoAFolder) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "first.tif");
    fs::copy_file(CliSample(), start / "second");
    fs::copy_file(CliSample(), start / CliAwkwardName);
    std::string log;
    ASSERT_EQ(CliRun(home, start, {"-o", "out", "--type", "svg", "first.tif", "second", CliAwkwardName}, &log), 0) << log;
    EXPECT_EQ(CliNames(start / "out"), (std::set<std::string>{"first.svg", "second.svg", "it's a \\plan scan.svg"}));
    for (const std::string& name : CliNames(start / "out")) {
        EXPECT_GT(fs::file_size(start / "out" / name), 1000u) << name;
        if (morvanta::test::HaveTool("rsvg-convert")) {
            EXPECT_EQ(RunTool({"rsvg-convert", "-o", home / "check.png", (start / "out" / name).string()}), 0) << name;
        }
    }
    // A scan cut short loads in part and fails its run: it gives no result, the others still do.
    const std::string whole = morvanta::test::ReadFileText(start / "first.tif");
    morvanta::test::WriteFileText(start / "cut.tif", whole.substr(0, whole.size() / 8));
    fs::remove_all(start / "out");
    EXPECT_EQ(CliRun(home, start, {"-q", "-o", "out", "first.tif", "cut.tif", "second"}, &log), 1) << log;
    EXPECT_EQ(CliNames(start / "out"), (std::set<std::string>{"first.dxf", "second.dxf"})) << log;
    EXPECT_NE(log.find("cut.tif: not converted"), std::string::npos) << log;
    EXPECT_EQ(CliRun(home, start, {"-q", "-o", "cut.svg", "cut.tif"}, &log), 1) << log;
    EXPECT_FALSE(fs::exists(start / "cut.svg"));
    // A drawing converts to another drawing type.
    ASSERT_EQ(CliRun(home, start, {"-o", "again.svg", "out/first.svg"}, &log), 1);
    fs::copy_file(CliSample(), start / "third.tif");
    ASSERT_EQ(CliRun(home, start, {"-o", "third.dxf", "third.tif"}, &log), 0) << log;
    ASSERT_EQ(CliRun(home, start, {"-o", "third.hpgl", "third.dxf"}, &log), 0) << log;
    EXPECT_GT(fs::file_size(start / "third.hpgl"), 1000u);
}

// A conversion that cannot be made says why in one line, exits 1 and writes nothing.
TEST(CommandLineConversion, RefusalsAreOneLineAndWriteNothing) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "scan.tif");
    morvanta::test::WriteFileText(start / "noise.bin", std::string("\x01\x02\x1b[2J\x7f\x00\x05", 9) +
                                                           std::string(4000, '\x03'));
    morvanta::test::WriteFileText(start / "plan.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-o", "out.dxf", "missing.tif"}, "missing.tif: No such file or directory"},
        {{"-o", "out.dxf", "noise.bin"}, "noise.bin: not a raster image or a drawing"},
        {{"-o", "out.xyz", "scan.tif"}, "cannot write the type .xyz"},
        {{"-o", "out", "scan.tif"}, "has no extension"},
        {{"-o", "scan.tif", "scan.tif"}, "the output would replace an input"},
        {{"-o", "out.png", "plan.dxf"}, "a drawing cannot be saved as a raster"},
        {{"--preset", "Gothic", "-o", "out.dxf", "scan.tif"}, "unknown preset 'Gothic'"},
        {{"-o", "outdir/", "-t", "xyz", "scan.tif"}, "cannot write the type .xyz"},
    };
    const std::set<std::string> before = CliNames(start);
    const std::string scan = morvanta::test::ReadFileText(start / "scan.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string log;
        EXPECT_EQ(CliRun(home, start, c.args, &log), 1);
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(CliLines(log), 1u) << log;
        fs::remove_all(start / "outdir");
        EXPECT_EQ(CliNames(start), before);
    }
    EXPECT_EQ(morvanta::test::ReadFileText(start / "scan.tif"), scan);
}

// A conversion whose run fails says so in one line that names the input as the user gave it and
// what went wrong, never the run's own command file or the links it reads the input through.
TEST(CommandLineConversion, AFailedRunIsOneLineNamingTheInputAndWhatFailed) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    const std::string whole = morvanta::test::ReadFileText(CliSample());
    struct Case {
        std::string input;
        std::string bytes;
        std::string output;
        std::string says; // what failed, after "INPUT: not converted: "
    } cases[] = {
        {"it's cut short.tif", whole.substr(0, whole.size() / 8), "plan.svg", "Raster File Error: "},
        {"header only.tif", whole.substr(0, 8), "plan.dxf", "TIFF"},
        {"bad.pdf", "%PDF-1.4\ngarbage\n", "plan.dxf", "PDF file error: "},
        {"bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, 'x'), "plan.dxf", "PNG Error: "},
        {"bad.dxf", "0\nSECTION\n2\nFOO\n", "plan.svg", "Vector File Error: "},
        {"scan.tif", whole, "no such folder/plan.dxf", "no such folder/plan.dxf: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        morvanta::test::WriteFileText(start / c.input, c.bytes);
        const std::set<std::string> before = CliNames(start);
        std::string log;
        EXPECT_EQ(CliRun(home, start, {"-o", c.output, c.input}, &log), 1);
        EXPECT_EQ(log.rfind("morvanta: " + c.input + ": not converted: " + c.says, 0), 0u) << log;
        EXPECT_EQ(CliLines(log), 1u) << log;
        for (const char* own : {"Command file", "in1.", "out1.", "/cache/", "convert.cmd"})
            EXPECT_EQ(log.find(own), std::string::npos) << own << " in " << log;
        EXPECT_EQ(CliNames(start), before);
        fs::remove(start / c.input);
    }
    EXPECT_TRUE(fs::is_empty(home / "cache/morvanta"));
}

// The start itself: a bad line is one line and a pointer to --help; a file is what its bytes say.
TEST(CommandLineStart, FilesAreWhatTheirFirstBytesSay) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "scan");                  // a TIFF without an extension
    fs::copy_file(CliSample(), start / "scan.cmd");              // and one with a wrong one
    morvanta::test::WriteFileText(start / "noise", std::string("\x1b[2J\x01\x02", 6) + std::string(3000, '\x04'));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says; // empty: nothing on standard error
    } cases[] = {
        {{"--bogus"}, 2, "morvanta: unknown option --bogus\nTry 'morvanta --help' for more information.\n"},
        {{"--headless", "scan"}, 0, ""},
        {{"--headless", "scan.cmd"}, 0, ""},
        {{"--headless", "noise"}, 1, "morvanta: noise: not a raster image, a drawing or a command file\n"},
        {{"--headless", "gone.tif"}, 1, "morvanta: gone.tif: No such file or directory\n"},
        {{"--preset", "Mechanical", "scan"}, 2,
         "morvanta: --preset needs -o\nTry 'morvanta --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::string log;
        EXPECT_EQ(CliRun(home, start, c.args, &log), c.status);
        EXPECT_EQ(log, c.says);
    }
    std::string help;
    ASSERT_EQ(CliRun(home, start, {"--help"}, &help), 0);
    for (const char* option : {"-o, --output", "--preset", "--type", "--quiet", "command_files.md"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// A $DISPLAY whose server is gone leaves the run without a window, said in one line; the command
// file still runs to its end.
TEST(CommandLineStart, AStaleDisplayFallsBackToRunningWithoutAWindow) {
    TempDir home;
    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "scan.tif");
    morvanta::test::WriteFileText(start / "job.cmd", "LOADRASTER\nscan.tif\nRUNALL\nSAVEVECTORDXF\nEXIT\n");
    int display = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)))
        ++display;
    for (const std::string& name : {":" + std::to_string(display), "unix:" + std::to_string(display) + ".0"}) {
        SCOPED_TRACE(name);
        fs::remove(start / "scan.dxf");
        std::string log;
        EXPECT_EQ(CliRun(home, start, {"job.cmd"}, &log, {"DISPLAY=" + name}), 0) << log;
#ifdef MORVANTA_TEST_HAVE_WINDOW
        EXPECT_EQ(log, "morvanta: the display " + name + " does not answer; running without a window\n");
#else
        EXPECT_EQ(log, ""); // a program without its window never looks for a display
#endif
        EXPECT_TRUE(fs::exists(start / "scan.dxf"));
    }
}

// The installed program: everything it refers to is installed, the desktop files pass their
// validators, it reads its data beside itself, and without that folder it says so rather than
// reading the build tree.
TEST(Installed, AnInstallIsCompleteValidAndNeedsItsOwnDataFolder) {
    const char* build = std::getenv("MORVANTA_BINARY_DIR");
    ASSERT_NE(build, nullptr);
    // A layout given as absolute folders would install outside the test's prefix.
    const fs::path bindir = MORVANTA_TEST_INSTALL_BINDIR, datadir = MORVANTA_TEST_INSTALL_DATADIR;
    if (bindir.is_absolute() || datadir.is_absolute()) GTEST_SKIP() << "absolute install folders";
    TempDir home;
    const fs::path prefix = home / "prefix";
    const fs::path data = prefix / datadir / "morvanta";
    std::string log;
    ASSERT_EQ(RunTool({"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "cmake", "--install", build, "--prefix",
                       prefix.string()},
                      &log),
              0)
        << log;
    for (const fs::path& file :
         {bindir / "morvanta", bindir / "morvanta-convert-folder", datadir / "morvanta/MVTDict.smh",
          datadir / "morvanta/R14.DAT", datadir / "morvanta/help/index.html", fs::path("share/doc/morvanta/command_files.md"),
          fs::path("share/man/man1/morvanta.1"), datadir / "applications/org.morvanta.Morvanta.desktop",
          datadir / "icons/hicolor/scalable/apps/org.morvanta.Morvanta.svg",
          datadir / "metainfo/org.morvanta.Morvanta.metainfo.xml"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    // Both validators are installed by the test set-up; their output (hints included) goes into log.
    EXPECT_EQ(RunTool({"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "desktop-file-validate",
                       (prefix / datadir / "applications/org.morvanta.Morvanta.desktop").string()},
                      &log),
              0);
    EXPECT_EQ(log, "");
    EXPECT_EQ(RunTool({"appstreamcli", "validate", "--no-net",
                       (prefix / datadir / "metainfo/org.morvanta.Morvanta.metainfo.xml").string()},
                      &log),
              0)
        << log;
    const std::string desktop = morvanta::test::ReadFileText(prefix / datadir / "applications/org.morvanta.Morvanta.desktop");
    for (const char* type : {"image/tiff", "image/png", "image/jpeg", "image/bmp", "image/x-pcx", "image/gif",
                             "application/pdf", "image/vnd.dxf", "application/vnd.hp-hpgl"})
        EXPECT_NE(desktop.find(type), std::string::npos) << type;

    const fs::path start = home / "start";
    fs::create_directories(start);
    fs::copy_file(CliSample(), start / "scan.tif");
    const std::string program = (prefix / bindir / "morvanta").string();
    auto runInstalled = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "-u", "MORVANTA_DATA_DIR",
                                         "-u", "DISPLAY", "-C", start.string(), "HOME=" + (home / "home"),
                                         "XDG_CONFIG_HOME=" + (home / "config"), "XDG_CACHE_HOME=" + (home / "cache"),
                                         "ASAN_OPTIONS=detect_leaks=1", program};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, &log);
    };
    ASSERT_EQ(runInstalled({"-o", "plan.dxf", "scan.tif"}), 0) << log;
    EXPECT_GT(fs::file_size(start / "plan.dxf"), 1000u);
    // The folder script runs the program installed beside it.
    EXPECT_EQ(RunTool({"env", "-u", "MORVANTA", "PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + (home / "config"),
                       "ASAN_OPTIONS=detect_leaks=1", (prefix / bindir / "morvanta-convert-folder").string(), "--jobs",
                       "1", start.string(), home / "drawings"}),
              0);
    EXPECT_TRUE(fs::exists(home / "drawings/scan.dxf"));

    fs::remove_all(data);
    fs::remove_all(home / "config");
    fs::remove(start / "plan.dxf");
    EXPECT_EQ(runInstalled({"-o", "plan.dxf", "scan.tif"}), 1);
    EXPECT_EQ(log, "morvanta: the program's data folder " + data.string() +
                       " is missing (it is installed with the program); reinstall it or name the folder in "
                       "MORVANTA_DATA_DIR\n");
    EXPECT_FALSE(fs::exists(start / "plan.dxf"));
    EXPECT_FALSE(fs::exists(home / "config/morvanta/arch.set")); // nothing seeded from elsewhere
}
