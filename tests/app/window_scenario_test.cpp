// The program in its window, driven as a person would drive it: real X input through xdotool on a
// virtual display of the test's own (Xvfb), screenshots of what is on screen, the saved drawing
// read back with ezdxf.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;
using morvanta::test::TempDir;

namespace {

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A child process started by argv, its output in a file; killed (by its id) when still running at
// the end of the scope.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::string& logPath, int keepFd = -1) {
        pid_ = fork();
        if (pid_ == 0) {
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            for (int fd = 3; fd < 256; ++fd)
                if (fd != keepFd) close(fd);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            if (!WaitExit(5000)) {
                kill(pid_, SIGKILL);
                WaitExit(5000);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid_ > 0; }
    // True when the process ended within the time; its status is then in ExitStatus().
    bool WaitExit(int ms) {
        if (exited_) return true;
        for (int waited = 0; waited <= ms; waited += 50) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            }
            Pause(50);
        }
        return false;
    }
    int ExitStatus() const { return status_; }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// The virtual display: Xvfb picks a free display number and tells it on a pipe.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::string& logPath) {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = std::make_unique<Child>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1400x1000x24", "-nolisten", "tcp", "-noreset"},
            logPath, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    const std::string& Name() const { return name_; }

  private:
    std::unique_ptr<Child> server_;
    std::string name_;
};

class WindowScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTool("Xvfb") || !HaveTool("xdotool") || !HaveTool("import"))
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is missing (tools/setup.sh installs them)";
        display_ = std::make_unique<VirtualDisplay>(temp_ / "xvfb.log");
        ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
    }

    std::vector<std::string> OnDisplay(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + display_->Name()});
        return argv;
    }
    int Xdo(std::vector<std::string> args, std::string* out = nullptr) const {
        args.insert(args.begin(), "xdotool");
        return RunTool(OnDisplay(args), out);
    }
    void Key(const std::string& key, int pauseMs = 250) const {
        Xdo({"key", "--clearmodifiers", key});
        Pause(pauseMs);
    }
    // Menu keys go to whatever holds the focus when they arrive, and a loaded machine may still be
    // opening the previous menu: the sequence is tried again from closed menus, more slowly, until
    // the window it opens shows. The id of that window, or "" when it never does.
    std::string OpenWithKeys(const std::vector<std::string>& keys, const std::string& pattern) const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            for (const std::string& key : keys)
                Key(key, 250 + attempt * 400);
            const std::string id = WaitWindow(pattern, attempt == 3 ? 20 : 6);
            if (!id.empty()) return id;
            for (int i = 0; i < 3; ++i)
                Key("Escape", 300);
        }
        return {};
    }
    // The id of a visible window whose title matches, waiting for it to appear; "" when it does not.
    std::string WaitWindow(const std::string& pattern, int seconds = 15) const {
        std::string out;
        RunTool(OnDisplay({"timeout", std::to_string(seconds), "xdotool", "search", "--sync", "--onlyvisible",
                           "--name", pattern}),
                &out);
        std::istringstream lines(out);
        std::string first;
        std::getline(lines, first);
        return first;
    }
    bool WindowShown(const std::string& pattern) const {
        std::string out;
        Xdo({"search", "--onlyvisible", "--name", pattern}, &out);
        return !out.empty();
    }
    bool WaitGone(const std::string& pattern, int ms = 10000) const {
        for (int waited = 0; waited < ms; waited += 100) {
            if (!WindowShown(pattern)) return true;
            Pause(100);
        }
        return false;
    }
    // A screenshot of a window (or "root"), kept for a person to look at when asked.
    std::string Shot(const std::string& window, const std::string& name) const {
        const std::string path = temp_ / (name + ".png");
        RunTool(OnDisplay({"import", "-window", window, path}));
        if (const char* keep = std::getenv("MORVANTA_SCREENSHOT_DIR")) {
            std::error_code error;
            fs::create_directories(keep, error);
            fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing,
                          error);
        }
        return path;
    }
    // Pixels that differ by more than the fuzz between the golden image and the shot; -1 when
    // they cannot be compared (another size).
    long DifferingPixels(const fs::path& golden, const std::string& shot) const {
        std::string out;
        RunTool(
            {"sh", "-c", "compare -metric AE -fuzz 8% \"$1\" \"$2\" null: 2>&1", "sh", golden.string(), shot},
            &out);
        try {
            size_t used = 0;
            const double value = std::stod(out, &used);
            return used > 0 ? long(value) : -1;
        } catch (...) {
            return -1;
        }
    }
    void ExpectLike(const std::string& golden, const std::string& shot) const {
        const fs::path path = SourceDir() / "tests/app/golden" / golden;
        if (std::getenv("MORVANTA_UPDATE_GOLDEN")) {
            fs::copy_file(shot, path, fs::copy_options::overwrite_existing);
            return;
        }
        ASSERT_TRUE(fs::exists(path)) << path;
        std::string size;
        RunTool({"identify", "-format", "%w %h", shot}, &size);
        std::istringstream in(size);
        long w = 0, h = 0;
        in >> w >> h;
        const long differing = DifferingPixels(path, shot);
        // The fonts are Liberation Sans from fonts-liberation and the widget style is Qt's own,
        // so a dialog renders the same on every machine with these packages; what may move is
        // antialiasing of glyph edges between FreeType builds: well under 2% of the pixels.
        EXPECT_GE(differing, 0) << golden << ": another size than the golden image";
        EXPECT_LE(differing, w * h / 50) << golden << " differs in " << differing << " pixels";
    }

    // The program on the test's display with folders of the test's own; runtime is the private
    // folder of its instance socket.
    std::unique_ptr<Child> StartProgram(const std::string& runtime, const std::vector<std::string>& args,
                                        const std::string& log) const {
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        std::vector<std::string> argv =
            OnDisplay({"env", "HOME=" + (temp_ / "home"), "XDG_CONFIG_HOME=" + (temp_ / "config"),
                       "XDG_CACHE_HOME=" + (temp_ / "cache"), "XDG_RUNTIME_DIR=" + runtime,
                       "MORVANTA_DATA_DIR=" + (SourceDir() / "data").string(),
                       // Qt's own libraries are not instrumented: their caches at exit are not the
                       // program's leaks.
                       "ASAN_OPTIONS=detect_leaks=0", MorvantaProgram(), "--program-dir", temp_ / "program"});
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Child>(argv, log);
    }

    TempDir temp_;
    std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WindowScenario, ASecondInteractiveStartHandsItsFileToTheFirstAndHeadlessRunsAreNeverRefused) {
    const std::string runtime = temp_ / "runtime";
    const std::string scan = temp_ / "scan.tif";
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", scan);
    auto first = StartProgram(runtime, {"--work-dir", temp_ / "work1"}, temp_ / "first.log");
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "first.log");

    // The second start names a file; the first opens it, as a file dropped on its window.
    auto second = StartProgram(runtime, {"--work-dir", temp_ / "work2", scan}, temp_ / "second.log");
    ASSERT_TRUE(second->WaitExit(20000)) << "the second start did not end";
    EXPECT_EQ(second->ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "second.log");
    EXPECT_FALSE(WaitWindow("scan.tif", 20).empty()) << "the first run did not open the handed file";
    EXPECT_TRUE(fs::exists(runtime + "/morvanta-instance.sock"));

    // A headless run beside it works on its own.
    auto headless =
        StartProgram(runtime, {"--headless", "--work-dir", temp_ / "work3", scan}, temp_ / "headless.log");
    ASSERT_TRUE(headless->WaitExit(60000));
    EXPECT_EQ(headless->ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "headless.log");

    Key("alt+F4");
    for (int i = 0; i < 5 && !first->WaitExit(2000); ++i)
        Key("Return");
    ASSERT_TRUE(first->WaitExit(10000));
    // The socket goes with the run that listened on it.
    EXPECT_FALSE(fs::exists(runtime + "/morvanta-instance.sock"));
}

TEST_F(WindowScenario, LoadVectorizeChangeASettingSaveAndQuitByKeyboardAndMouse) {
    const std::string home = temp_ / "home";
    const std::string runtime = temp_ / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string scan = temp_ / "scan.tif";
    fs::copy_file(SourceDir() / "samples" / "drawing.tif", scan);
    const std::string saved = temp_ / "result.dxf";

    auto started = StartProgram(runtime, {"--work-dir", temp_ / "work"}, temp_ / "program.log");
    Child& program = *started;
    ASSERT_TRUE(program.Started());

    // The window, with its menu bar.
    const std::string main = WaitWindow("^Morvantav9");
    ASSERT_FALSE(main.empty()) << morvanta::test::ReadFileText(temp_ / "program.log");
    Xdo({"windowfocus", "--sync", main});
    Pause(300);
    Shot("root", "1_main_window");

    // File > Raster > Load by keyboard; the file named in the dialog's name field.
    const std::string open = OpenWithKeys({"alt+f", "r", "l"}, "^Open Raster File$");
    ASSERT_FALSE(open.empty()) << "File > Raster > Load did not open its dialog";
    Shot(open, "2_open_dialog");
    Xdo({"type", "--delay", "5", scan});
    Pause(200);
    // The name field's completer may take the first Return.
    for (int i = 0; i < 3 && WindowShown("^Open Raster File$"); ++i) {
        Key("Return", 500);
    }
    ASSERT_FALSE(WaitWindow("scan.tif", 20).empty()) << "the raster did not load";
    Pause(300);
    Shot("root", "3_raster_loaded");
    // TODO(view): zoom with the wheel here (xdotool click 4/5 over the raster) and compare the
    // view's scale once the view answers ZoomAboutCursor.

    // Run > All by its F-key; the results note is a dialog of its own.
    Key("F8", 100);
    const std::string results = WaitWindow("^Vectorization Results$", 60);
    ASSERT_FALSE(results.empty()) << "Run > All did not finish with its note";
    Pause(300);
    ExpectLike("vectorization_results.png", Shot(results, "4_results_dialog"));
    Key("Return");
    ASSERT_TRUE(WaitGone("^Vectorization Results$"));

    // Type > Type Settings... (the last item), then a value changed with the mouse and keys.
    const std::string settings = OpenWithKeys({"alt+t", "Up", "Return"}, "^Vectorization Settings");
    ASSERT_FALSE(settings.empty()) << "the settings dialog did not open";
    Pause(300);
    Shot(settings, "5_settings_dialog");
    // The Line Width field of the General page: a real click into it, its text selected and typed over.
    Xdo({"mousemove", "--window", settings, "151", "55"});
    Xdo({"click", "--repeat", "3", "--delay", "80", "1"});
    Pause(200);
    Xdo({"type", "12"});
    Pause(300);
    Shot(settings, "6_settings_changed");
    Key("Return");
    ASSERT_TRUE(WaitGone("^Vectorization Settings")) << "OK did not close the settings dialog";

    // File > Vector > Save As, the name typed into the save dialog.
    const std::string save = OpenWithKeys({"alt+f", "v", "a"}, "^Save As Vector File$");
    ASSERT_FALSE(save.empty()) << "File > Vector > Save As did not open its dialog";
    Shot(save, "7_save_dialog");
    Xdo({"type", "--delay", "5", saved});
    Pause(200);
    for (int i = 0; i < 3 && WindowShown("^Save As Vector File$"); ++i)
        Key("Return", 500);
    // The question about the scale before a save: a message box, answered No by its key.
    const std::string question = WaitWindow("^Save Vectors - Scale Prompt$");
    ASSERT_FALSE(question.empty()) << "no scale question before the save";
    Pause(300);
    ExpectLike("scale_question.png", Shot(question, "8_message_box"));
    Key("n");
    for (int waited = 0; waited < 15000 && !fs::exists(saved); waited += 100)
        Pause(100);
    if (!fs::exists(saved)) Shot("root", "7_save_failed");
    ASSERT_TRUE(fs::exists(saved)) << morvanta::test::ReadFileText(temp_ / "program.log");

    // Closed by the system's close key; a question on the way out is answered with its default
    // button.
    Key("alt+F4");
    for (int i = 0; i < 5 && !program.WaitExit(2000); ++i) {
        Shot("root", "9_question_" + std::to_string(i));
        Key("Return");
    }
    ASSERT_TRUE(program.WaitExit(10000)) << "the program did not end after File > Exit";
    EXPECT_EQ(program.ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "program.log");

    // The saved drawing, read by ezdxf: lines and arcs of the scan.
    std::string out;
    ASSERT_EQ(
        RunTool(
            {"/usr/bin/python3", "-c",
             "import sys, ezdxf\n"
             "doc = ezdxf.readfile(sys.argv[1])\n"
             "kinds = [e.dxftype() for e in doc.modelspace()]\n"
             "print(len(kinds), kinds.count('LINE') + kinds.count('LWPOLYLINE') + kinds.count('POLYLINE'),"
             " kinds.count('CIRCLE') + kinds.count('ARC'))\n",
             saved},
            &out),
        0)
        << out;
    std::istringstream counts(out);
    int entities = 0, lines = 0, curves = 0;
    counts >> entities >> lines >> curves;
    EXPECT_GT(entities, 10) << out;
    EXPECT_GT(lines, 4) << out;
    EXPECT_GT(curves, 0) << out;
}

} // namespace
