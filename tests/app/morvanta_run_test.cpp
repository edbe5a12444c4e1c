// The morvanta program run as a user would run it: folders, unattended start and exit status.
#include "app/options.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// Runs the program with a clean environment of its own folders.
int RunMorvanta(const TempDir& home, std::vector<std::string> args) {
    std::vector<std::string> argv = {"env",
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "MORVANTA_DATA_DIR=" + (home / "installed"),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     MorvantaProgram()};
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

namespace {

// Runs the program with its working folder at start; standard error (with standard output) into *log.
int RunMorvantaIn(const TempDir& home, const std::string& start, std::vector<std::string> args,
                  std::string* log) {
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$@\" 2>&1",
                                     "sh",
                                     "env",
                                     "-C",
                                     start,
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "MORVANTA_DATA_DIR=" + (morvanta::test::SourceDir() / "data").string(),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     MorvantaProgram(),
                                     "--headless",
                                     "--program-dir",
                                     home / "program",
                                     "--work-dir",
                                     home / "work"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, log);
}

using Bytes = std::vector<unsigned char>;

std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = morvanta::test::ReadFileBytes(entry.path());
    return files;
}

} // namespace

// Nobody answers an unattended run's save questions: they answer No. The run's inputs stay as they
// were, byte for byte, nothing appears in the folder it was started from, and the log names what
// was dropped; only what the run named is written.
TEST(MorvantaRun, UnattendedRunsLeaveTheirInputsAndTheirStartFolderAsTheyWere) {
    TempDir home;
    const fs::path in = home / "in";
    const fs::path out = home / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string scan = (in / "scan.tif").string();
    fs::copy_file(morvanta::test::SourceDir() / "samples" / "drawing.tif", scan);
    const std::string plan = (in / "plan.dxf").string();
    {
        // A drawing of the program's own making (its header carries the time it was written).
        const std::string make = (home / "make.cmd");
        WriteFileText(make, "LOADRASTER\n" + scan + "\nRUNALL\nSAVEASVECTOR\n" + plan + "\nEXIT\n");
        std::string log;
        ASSERT_EQ(RunMorvantaIn(home, home.Path().string(), {make}, &log), 0) << log;
        fs::remove(make);
    }
    const std::string cleaned = (out / "cleaned.tif").string();
    const std::string vectors = (out / "vectors.dxf").string();
    const std::string onExit = (out / "on_exit.dxf").string();
    const std::string load = "LOADRASTER\n" + scan + "\nREMOVESPECKLES\n4\nRUNALL\n";
    WriteFileText(in / "no_exit.cmd", load);
    WriteFileText(in / "with_exit.cmd", load + "EXIT\n");
    WriteFileText(in / "saves.cmd", load + "SAVEASRASTER\n" + cleaned + "\nSAVEASVECTOR\n" + vectors + "\n");
    WriteFileText(in / "on_exit.cmd",
                  "LOADRASTER\n" + scan + "\nRUNALL\nONEXITSAVEASVECTOR\n" + onExit + "\n");
    const std::string rasterNote = "raster changes to " + scan + " were not saved";
    const std::string vectorNote = "vectors of Untitled.dxf were not saved";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> notes; // lines the log must hold
        std::vector<std::string> written;
    } cases[] = {
        {"command file without EXIT", (in / "no_exit.cmd").string(), {rasterNote, vectorNote}, {}},
        {"command file with EXIT", (in / "with_exit.cmd").string(), {rasterNote, vectorNote}, {}},
        {"explicit saves", (in / "saves.cmd").string(), {}, {cleaned, vectors}},
        {"ONEXITSAVEASVECTOR", (in / "on_exit.cmd").string(), {}, {onExit}},
        {"a drawing on the command line", plan, {}, {}},
        {"a scan on the command line", scan, {}, {}},
    };
    const std::map<std::string, Bytes> inputs = Contents(in);
    ASSERT_EQ(inputs.size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir start;
        std::string log;
        EXPECT_EQ(RunMorvantaIn(home, start.Path().string(), {c.file}, &log), 0) << log;
        EXPECT_TRUE(Contents(in) == inputs) << "an input file changed";
        EXPECT_TRUE(fs::is_empty(start.Path())) << fs::directory_iterator(start.Path())->path();
        for (const std::string& note : c.notes)
            EXPECT_NE(log.find("morvanta: " + note), std::string::npos) << log;
        if (c.notes.empty()) {
            EXPECT_EQ(log.find("were not saved"), std::string::npos) << log;
        }
        for (const std::string& file : c.written)
            EXPECT_GT(fs::file_size(file), 100u) << file;
    }
}

// A pipe would wait for a writer for ever and a device never ends: neither is taken as a command
// file or a raster, and the run fails with a message instead of hanging or running out of memory.
TEST(MorvantaRun, InputsThatAreNotFilesAreRefused) {
    TempDir home;
    const std::string pipe = home / "jobs";
    const std::string pipeScan = home / "scan.tif";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(pipeScan.c_str(), 0600), 0);
    const std::string loadsPipe = home / "loads_pipe.cmd";
    WriteFileText(loadsPipe, "LOADRASTER\n" + pipeScan + "\nEXIT\n");
    for (const std::string& file :
         {pipe, pipeScan, loadsPipe, std::string("/dev/zero"), std::string("/dev/urandom")}) {
        SCOPED_TRACE(file);
        std::string log;
        EXPECT_EQ(RunMorvantaIn(home, home.Path().string(), {file}, &log), 1) << log;
        EXPECT_NE(log.find("It is not a regular file (a folder, pipe or device)."), std::string::npos) << log;
    }
}

namespace {

// A one-page PDF of one stroked line, with a true cross-reference table.
std::string OneLinePdf() {
    const std::string content = "0 0 m 150 80 l S";
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string s = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    s += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t o : at) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        s += line;
    }
    return s + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

} // namespace

// A repeat over a folder of drawings takes a PDF as LOADVECTOR takes it, as its page's drawing,
// and writes into its target folder, the source folder left as it was.
TEST(MorvantaRun, ARepeatOverDrawingsReadsAPdfAsLoadVectorDoes) {
    TempDir home;
    fs::create_directories(home / "in");
    fs::create_directories(home / "out");
    fs::create_directories(home / "single");
    WriteFileText(home / "in/plan.pdf", OneLinePdf());
    struct Case {
        const char* what;
        std::string commands, drawing;
    };
    const Case cases[] = {
        {"LOADVECTOR",
         "LOADVECTOR\n" + (home / "in/plan.pdf") + "\nSAVEASVECTOR\n" + (home / "single/plan.dxf") + "\n",
         home / "single/plan.dxf"},
        {"REPEATFORVECTORSINDIRECTORY",
         "REPEATFORVECTORSINDIRECTORY\n" + (home / "in") + "\n" + (home / "out") + "\nSAVEVECTORDXF\nREPEATEND\n",
         home / "out/plan[page1 of 1].dxf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileText(home / "job.cmd", c.commands);
        // The installed data of the build (the writers' tables), not an empty stand-in.
        EXPECT_EQ(RunTool({"env", "HOME=" + (home / "home"), "XDG_CONFIG_HOME=" + (home / "config"),
                           "XDG_CACHE_HOME=" + (home / "cache"), "ASAN_OPTIONS=detect_leaks=1", MorvantaProgram(),
                           "--headless", "--program-dir", home / "program", "--work-dir", home / "work",
                           home / "job.cmd"}),
                  0);
        ASSERT_TRUE(fs::exists(c.drawing));
        EXPECT_NE(morvanta::test::ReadFileText(c.drawing).find("LINE"), std::string::npos);
        EXPECT_EQ(std::distance(fs::directory_iterator(home / "in"), {}), 1) << "something was written beside the input";
    }
}
