// The program's folders and its defaults file as a user meets them: a quiet first run, relative
// folders, the installed program with its data, runs side by side in one work folder, and the
// export options of the defaults file reaching a command file.
#include "app/options.h"
#include "app/run_folders.h"
#include "core/settings/defaults_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::MorvantaProgram;
using morvanta::test::ReadFileText;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

fs::path BuildDir() {
    if (const char* binary = std::getenv("MORVANTA_BINARY_DIR")) return binary;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
}

std::string Sample() {
    return (morvanta::test::SourceDir() / "samples" / "drawing.tif").string();
}

const char* const Presets[] = {"arch.set",    "elec.set",   "mech.set",    "cnc.set", "siteplan.set",
                               "contour.set", "sketch.set", "outline.set", "user.set"};

struct RunResult {
    int status = -1;
    std::string err;
};

// Runs a program in the folder `start` with a home of its own under `home` and no data folder
// named in the environment (the program finds its own), standard error kept in a file.
RunResult RunIn(const TempDir& home, const std::string& start, const std::string& program,
                const std::vector<std::string>& args) {
    const std::string errFile = home / "stderr.txt";
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "cd \"$1\" && err=\"$2\" && shift 2 && exec \"$@\" 2>\"$err\"",
                                     "sh",
                                     start,
                                     errFile,
                                     "env",
                                     "-u",
                                     "MORVANTA_DATA_DIR",
                                     "-u",
                                     "MORVANTA_PROGRAM_DIR",
                                     "-u",
                                     "MORVANTA_WORK_DIR",
                                     "HOME=" + (home / "home"),
                                     "XDG_CONFIG_HOME=" + (home / "config"),
                                     "XDG_CACHE_HOME=" + (home / "cache"),
                                     "ASAN_OPTIONS=detect_leaks=1",
                                     program};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult run;
    run.status = RunTool(argv);
    run.err = ReadFileText(errFile);
    return run;
}

// The DXF version a file declares, as ezdxf reads it from the header; the header line itself
// where ezdxf is missing.
std::string DxfVersion(const std::string& path) {
    if (RunTool({"/usr/bin/python3", "-c", "import ezdxf"}) == 0) {
        std::string out;
        RunTool({"/usr/bin/python3", "-c",
                 "import sys\n"
                 "from ezdxf.filemanagement import dxf_file_info\n"
                 "from ezdxf import recover\n"
                 "doc, auditor = recover.readfile(sys.argv[1])\n"
                 "print(dxf_file_info(sys.argv[1]).version, len(auditor.errors), len(doc.modelspace()))\n",
                 path},
                &out);
        std::istringstream in(out);
        std::string version;
        int errors = -1, entities = -1;
        in >> version >> errors >> entities;
        EXPECT_EQ(errors, 0) << path;
        EXPECT_GT(entities, 100) << path;
        return version;
    }
    const std::string text = ReadFileText(path);
    const size_t at = text.find("$ACADVER");
    if (at == std::string::npos) return {};
    const size_t ac = text.find("AC", at + 8);
    return ac == std::string::npos ? std::string() : text.substr(ac, 6);
}

std::vector<std::string> DefaultsLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void WriteDefaultsLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    WriteFileText(path, text);
}

// Every file below a folder with its contents, to tell whether anything changed there.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[fs::relative(entry.path(), root).string()] =
            !entry.is_regular_file()         ? std::string("<folder>")
            : entry.file_size() > (1u << 20) ? std::to_string(entry.file_size()) // the program itself
                                             : ReadFileText(entry.path());
    return files;
}

// Loads a raster, vectorizes it and saves the drawing beside it, named after it.
std::string ConvertSteps(const std::string& raster, const std::string& extra = {}) {
    return "LOADRASTER\n" + raster + "\nRUNALL\n" + extra + "SAVEVECTORDXF\n";
}
std::string ConvertScript(const std::string& raster) {
    return ConvertSteps(raster) + "EXIT\n";
}

} // namespace

TEST(FoldersAndDefaults, AFirstRunInAnEmptyProgramFolderIsQuietAndLeavesItsSettingsFiles) {
    for (bool withCommandFile : {false, true}) {
        SCOPED_TRACE(withCommandFile);
        TempDir home;
        fs::create_directories(home / "program");
        std::vector<std::string> args = {"--headless", "--program-dir", home / "program", "--work-dir",
                                         home / "work"};
        if (withCommandFile) {
            fs::copy_file(Sample(), home / "scan.tif");
            WriteFileText(home / "convert.cmd", ConvertScript(home / "scan.tif"));
            args.push_back(home / "convert.cmd");
        }
        const RunResult run = RunIn(home, home.Path().string(), MorvantaProgram(), args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::exists(home / "program/defaults.ini"));
        // The presets are read where they were installed until the user saves one.
        for (const char* preset : Presets)
            EXPECT_FALSE(fs::exists(home.Path() / "program" / preset)) << preset;
        if (withCommandFile) {
            EXPECT_GT(fs::file_size(home / "scan.dxf"), 1000u);
        }
    }
}

TEST(FoldersAndDefaults, AProgramFolderThatLostItsDefaultsFileStillSaysSo) {
    TempDir home;
    fs::create_directories(home / "program");
    WriteFileText(home / "program/arch.set", ReadFileText(morvanta::test::SourceDir() / "data/arch.set"));
    const RunResult run =
        RunIn(home, home.Path().string(), MorvantaProgram(),
              {"--headless", "--program-dir", home / "program", "--work-dir", home / "work"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Defaults.ini file could not be opened"), std::string::npos) << run.err;
}

TEST(FoldersAndDefaults, AnOlderShorterPresetFileIsANoteAndNoFailure) {
    TempDir home;
    fs::create_directories(home / "program");
    fs::copy_file(morvanta::test::SourceDir() / "data/defaults.ini", home.Path() / "program/defaults.ini");
    WriteFileText(home / "program/sketch.set", "14\r\n1.2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    WriteFileText(home / "type.cmd", "TYPESKETCH\nEXIT\n");
    const RunResult run = RunIn(
        home, home.Path().string(), MorvantaProgram(),
        {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / "type.cmd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("An older settings file of 10 lines"), std::string::npos) << run.err;
}

TEST(FoldersAndDefaults, DefaultsChoosingPreR14MakeSaveVectorDxfWriteAc1006) {
    TempDir home;
    fs::create_directories(home / "program");
    std::vector<std::string> lines =
        DefaultsLines((morvanta::test::SourceDir() / "data/defaults.ini").string());
    ASSERT_EQ(lines.size(), size_t(DefaultsLineCount));
    lines[85] = "1"; // "DXF pre R14"
    WriteDefaultsLines(home / "program/defaults.ini", lines);
    fs::copy_file(Sample(), home / "pre.tif");
    fs::copy_file(Sample(), home / "r14.tif");
    WriteFileText(home / "pre.cmd", ConvertScript(home / "pre.tif"));
    // DXFVERSION in the command file still decides over the defaults.
    WriteFileText(home / "r14.cmd", ConvertSteps(home / "r14.tif", "DXFVERSION\n2\n") + "EXIT\n");
    for (const char* script : {"pre.cmd", "r14.cmd"}) {
        const RunResult run = RunIn(
            home, home.Path().string(), MorvantaProgram(),
            {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / script});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(DxfVersion(home / "pre.dxf"), "AC1006");
    EXPECT_EQ(DxfVersion(home / "r14.dxf"), "AC1014");
    // The unattended run wrote no defaults: the user's choice is still in the file.
    EXPECT_EQ(DefaultsLines(home / "program/defaults.ini")[85], "1");
}

TEST(FoldersAndDefaults, RelativeFoldersAreTakenFromTheStartFolder) {
    TempDir home;
    fs::create_directories(home / "start");
    fs::copy_file(Sample(), home / "start/scan.tif");
    WriteFileText(home / "start/convert.cmd", ConvertScript("scan.tif"));
    const RunResult run =
        RunIn(home, home / "start", MorvantaProgram(),
              {"--headless", "--program-dir", "prog", "--work-dir", "./work/", "convert.cmd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(home / "start/prog/defaults.ini"));
    EXPECT_FALSE(fs::exists(home / "start/prog/prog"));
    EXPECT_GT(fs::file_size(home / "start/scan.dxf"), 1000u);
    // The run's own work folder went with it; the named one stays, empty.
    EXPECT_TRUE(fs::is_directory(home / "start/work"));
    EXPECT_TRUE(fs::is_empty(home / "start/work"));
    EXPECT_EQ(AbsoluteFolder("a/../b/."), (fs::current_path() / "b").string());
    EXPECT_EQ(AbsoluteFolder("/x/y/"), "/x/y");
    EXPECT_EQ(AbsoluteFolder(""), "");
}

// A template kept in the named work folder is the user's and is taken before the installed one,
// though the run's work files go into a private folder inside it.
TEST(FoldersAndDefaults, AnR14TemplateInTheNamedWorkFolderIsTaken) {
    TempDir home;
    fs::create_directories(home / "work");
    WriteFileText(home / "work/R14.DAT", "0\r\nSECTION\r\n");
    fs::copy_file(Sample(), home / "scan.tif");
    WriteFileText(home / "r14.cmd", ConvertSteps(home / "scan.tif", "DXFVERSION\n2\n") + "EXIT\n");
    const RunResult run =
        RunIn(home, home.Path().string(), MorvantaProgram(),
              {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / "r14.cmd"});
    EXPECT_NE(run.err.find(std::string(home / "work/R14.DAT") + " is not a complete R14 template"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.status, 0);
}

// The installed program reads its presets, standard defaults and DXF template from the data folder
// of its prefix and writes its settings only into the user's config folder.
TEST(FoldersAndDefaults, TheInstalledProgramUsesItsPrefixAndWritesNothingThere) {
    TempDir home;
    const std::string prefix = home / "prefix";
    std::string out;
    ASSERT_EQ(RunTool({"cmake", "--install", BuildDir().string(), "--prefix", prefix}, &out), 0) << out;
    const fs::path share = fs::path(prefix) / MORVANTA_TEST_INSTALL_DATADIR / "morvanta";
    ASSERT_TRUE(fs::exists(fs::path(prefix) / MORVANTA_TEST_INSTALL_BINDIR / "morvanta"));
    // Both standard nets the shipped defaults name: recognition loads them only together.
    for (const char* name :
         {"defaults.ini", "R14.DAT", "arch.set", "user.set", "Standard.net", "Standard2.net", "Init.shp"})
        EXPECT_TRUE(fs::exists(share / name)) << name;
    // A packager's standard choice of pre-R14 reaches a first run only from this folder.
    std::vector<std::string> lines = DefaultsLines((share / "defaults.ini").string());
    ASSERT_EQ(lines.size(), size_t(DefaultsLineCount));
    lines[85] = "1";
    WriteDefaultsLines((share / "defaults.ini").string(), lines);
    const auto before = Snapshot(prefix);

    fs::copy_file(Sample(), home / "pre.tif");
    fs::copy_file(Sample(), home / "r14.tif");
    WriteFileText(home / "pre.cmd", ConvertScript(home / "pre.tif"));
    // The R14 writer's template comes from the same folder.
    WriteFileText(home / "r14.cmd", ConvertSteps(home / "r14.tif", "DXFVERSION\n2\n") + "EXIT\n");
    for (const char* script : {"pre.cmd", "r14.cmd"}) {
        const RunResult run =
            RunIn(home, home.Path().string(), (fs::path(prefix) / MORVANTA_TEST_INSTALL_BINDIR / "morvanta").string(), {"--headless", home / script});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(DxfVersion(home / "pre.dxf"), "AC1006");
    EXPECT_EQ(DxfVersion(home / "r14.dxf"), "AC1014");
    // Settings went to the user's config folder, even for root; nothing changed under the prefix.
    EXPECT_TRUE(fs::exists(home / "config/morvanta/defaults.ini"));
    EXPECT_FALSE(fs::exists(home / "config/morvanta/arch.set")); // read from the prefix, not copied
    EXPECT_EQ(Snapshot(prefix), before);
}

// A stop's clean-up may run while the main thread makes the work folders a defaults file asks for:
// whatever is made before or during the clean-up goes with it, and nothing is left behind.
TEST(FoldersAndDefaults, FoldersMadeWhileTheCleanUpRunsAreRemovedWithTheRest) {
    TempDir home;
    CommandLineOptions options;
    options.programDir = home / "program";
    options.workDir = home / "work";
    RunFolders folders;
    std::string problem;
    ASSERT_TRUE(PrepareRunFolders(options, &folders, &problem)) << problem;
    constexpr int kParents = 150;
    for (int i = 0; i < kParents; ++i)
        fs::create_directories(home / ("customer" + std::to_string(i)));
    std::atomic<bool> making{true};
    std::thread maker([&] {
        std::string ignored;
        for (int i = 0; i < kParents; ++i)
            (void)RunFolderIn(home / ("customer" + std::to_string(i)), &folders, &ignored);
        making = false;
    });
    while (making)
        RemoveRunFolders(folders);
    maker.join();
    RemoveRunFolders(folders);
    for (int i = 0; i < kParents; ++i)
        EXPECT_TRUE(fs::is_empty(home / ("customer" + std::to_string(i)))) << i;
    EXPECT_FALSE(fs::exists(folders.workDirectory));
}

// The test process takes a work folder in W as a run does and holds it; the program, given the
// same W, must work beside it without touching it, and remove only what it made.
TEST(FoldersAndDefaults, RunsGivenOneWorkFolderNeverShareIt) {
    TempDir home;
    const std::string shared = home / "shared-work";
    CommandLineOptions options;
    options.programDir = home / "mine";
    options.workDir = shared;
    RunFolders mine;
    std::string problem;
    ASSERT_TRUE(PrepareRunFolders(options, &mine, &problem)) << problem;
    ASSERT_EQ(fs::path(mine.workDirectory).parent_path().parent_path().string(), shared);
    WriteFileText(mine.workDirectory + "VECTFILE.DAT", "the first run's vectors");
    // An abandoned folder of a killed run: its lock is held by nobody.
    RunFolders killed;
    ASSERT_TRUE(PrepareRunFolders(options, &killed, &problem)) << problem;
    const std::string abandoned = killed.workDirectory;
    WriteFileText(abandoned + "VECTFILE.DAT", "left behind");
    ::close(killed.lockDescriptor);

    fs::copy_file(Sample(), home / "scan.tif");
    WriteFileText(home / "convert.cmd", ConvertScript(home / "scan.tif"));
    const RunResult run =
        RunIn(home, home.Path().string(), MorvantaProgram(),
              {"--headless", "--program-dir", home / "program", "--work-dir", shared, home / "convert.cmd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(home / "scan.dxf"), 1000u);
    EXPECT_EQ(ReadFileText(mine.workDirectory + "VECTFILE.DAT"), "the first run's vectors");
    EXPECT_FALSE(fs::exists(abandoned));
    // Only the folder still held is left in W.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(shared))
        left.push_back(entry.path().string() + "/");
    EXPECT_EQ(left, std::vector<std::string>{mine.workDirectory});
    RemoveRunFolders(mine);
    EXPECT_TRUE(fs::is_empty(shared));
}

// The auto-save copies exist for the run that is killed: clearing its folder must not take them.
TEST(FoldersAndDefaults, AKilledRunsAutoSaveCopiesAreKeptWhenItsFolderIsCleared) {
    TempDir home;
    const char* keptState = std::getenv("XDG_STATE_HOME");
    const std::string keptStateDir = keptState ? keptState : "";
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    const std::string shared = home / "work";
    CommandLineOptions options;
    options.programDir = home / "mine";
    options.workDir = shared;
    std::string problem;
    std::vector<std::string> folders;
    for (int run = 0; run < 2; ++run) {
        RunFolders killed;
        ASSERT_TRUE(PrepareRunFolders(options, &killed, &problem)) << problem;
        WriteFileText(killed.workDirectory + "VECTFILE.DAT", "work");
        WriteFileText(killed.workDirectory + "Autobak1.dxf", "vectors of run " + std::to_string(run));
        WriteFileText(killed.workDirectory + "Autobak2.tif", "raster of run " + std::to_string(run));
        fs::create_symlink(home / "elsewhere", killed.workDirectory + "Autobak2.dxf");
        ::close(killed.lockDescriptor);
        folders.push_back(fs::path(killed.workDirectory).parent_path().filename().string());
    }
    // The second run's start cleared the first one's folder; the second is left to clear here.
    // The copies go to the user's state folder, not the cache the work folders live in.
    const fs::path recovered = fs::path(home / "state") / "morvanta/recovered";
    std::vector<std::string> kept;
    EXPECT_EQ(RemoveAbandonedWorkFolders(shared, &kept), 1);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{(recovered / (folders[1] + "-Autobak1.dxf")).string(),
                                              (recovered / (folders[1] + "-Autobak2.tif")).string()}));
    RunFolders live;
    ASSERT_TRUE(PrepareRunFolders(options, &live, &problem)) << problem;
    WriteFileText(live.workDirectory + "Autobak1.dxf", "the live run's");
    EXPECT_EQ(RemoveAbandonedWorkFolders(shared, &kept), 0);
    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(fs::exists(fs::path(shared) / folders[run]));
        EXPECT_EQ(ReadFileText(recovered / (folders[run] + "-Autobak1.dxf")), "vectors of run " + std::to_string(run));
        EXPECT_EQ(ReadFileText(recovered / (folders[run] + "-Autobak2.tif")), "raster of run " + std::to_string(run));
        EXPECT_FALSE(fs::exists(fs::symlink_status(recovered / (folders[run] + "-Autobak2.dxf"))));
    }
    EXPECT_EQ(ReadFileText(live.workDirectory + "Autobak1.dxf"), "the live run's");
    RemoveRunFolders(live);
    if (keptState)
        setenv("XDG_STATE_HOME", keptStateDir.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// A customer work folder named in the defaults is shared the same way: each run works in a
// private folder inside it.
TEST(FoldersAndDefaults, RunsGivenOneCustomerWorkFolderNeverShareIt) {
    TempDir home;
    const std::string customer = home / "customer";
    CommandLineOptions options;
    options.programDir = home / "mine";
    options.workDir = home / "work";
    RunFolders mine;
    std::string problem;
    ASSERT_TRUE(PrepareRunFolders(options, &mine, &problem)) << problem;
    const std::string held = RunFolderIn(customer, &mine, &problem);
    ASSERT_FALSE(held.empty()) << problem;
    EXPECT_EQ(RunFolderIn(customer + "/", &mine, &problem), held);
    EXPECT_EQ(RunFolderIn(home / "work", &mine, &problem), mine.workDirectory);
    WriteFileText(held + "VECTFILE.DAT", "the first run's vectors");

    fs::create_directories(home / "program");
    std::vector<std::string> lines =
        DefaultsLines((morvanta::test::SourceDir() / "data/defaults.ini").string());
    ASSERT_EQ(lines.size(), size_t(DefaultsLineCount));
    lines[60] = customer;
    WriteDefaultsLines(home / "program/defaults.ini", lines);
    fs::copy_file(Sample(), home / "scan.tif");
    WriteFileText(home / "convert.cmd", ConvertScript(home / "scan.tif"));
    const RunResult run =
        RunIn(home, home.Path().string(), MorvantaProgram(),
              {"--headless", "--program-dir", home / "program", "--work-dir", home / "work", home / "convert.cmd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(fs::file_size(home / "scan.dxf"), 1000u);
    EXPECT_EQ(ReadFileText(held + "VECTFILE.DAT"), "the first run's vectors");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(customer))
        left.push_back(entry.path().string() + "/");
    EXPECT_EQ(left, std::vector<std::string>{held});
    RemoveRunFolders(mine);
    EXPECT_TRUE(fs::is_empty(customer));
    EXPECT_FALSE(fs::exists(mine.workDirectory));
}

TEST(FoldersAndDefaults, ARunThatCannotMakeItsWorkFolderRefuses) {
    TempDir home;
    WriteFileText(home / "not-a-folder", "x");
    fs::copy_file(Sample(), home / "scan.tif");
    WriteFileText(home / "convert.cmd", ConvertScript(home / "scan.tif"));
    const RunResult run = RunIn(home, home.Path().string(), MorvantaProgram(),
                                {"--headless", "--program-dir", home / "program", "--work-dir",
                                 home / "not-a-folder", home / "convert.cmd"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("morvanta: cannot make the work folder " + (home / "not-a-folder")),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(home / "scan.dxf"));
}
