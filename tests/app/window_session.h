// What the window scenarios share: a virtual display of the test's own (Xvfb), the program started
// on it with folders of the test's own, real X input through xdotool, and screenshots compared with
// ImageMagick. Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#pragma once

#include "tests/support/test_support.h"
#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvanta::test {

inline void Pause(int ms) {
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

class WindowSession : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef MORVANTA_TEST_HAVE_WINDOW
        GTEST_SKIP() << "the program is built without its window (MORVANTA_WINDOW=OFF)";
#endif
        if (!HaveTool("Xvfb") || !HaveTool("xdotool") || !HaveTool("import") || !HaveTool("compare") ||
            !HaveTool("convert"))
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (tools/setup.sh installs them)";
        display_ = std::make_unique<VirtualDisplay>("1400x1000x24", temp_ / "xvfb.log");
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
    // The id of a visible window whose title matches, waiting for it to appear; "" when it does not.
    std::string WaitWindow(const std::string& pattern, int seconds = 20) const {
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
        Keep(path, name);
        return path;
    }
    // A screenshot taken once the screen has stopped changing. The program repaints after an input
    // in its own time, which on a loaded machine can be seconds, so a fixed pause before the shot
    // would judge a half-drawn screen. With `from`, it first waits for the screen to differ from that
    // shot in more than `minChange` pixels (the input's effect has begun), then for two shots in a
    // row to agree. On timeout it gives the last shot, which the caller's checks then judge.
    std::string SettledShot(const std::string& window, const std::string& name, const std::string& from = "",
                            long minChange = 1, int timeoutMs = 20000) const {
        const std::string path = temp_ / (name + ".png");
        const std::string spare = temp_ / (name + ".previous.png");
        bool changed = from.empty();
        bool havePrevious = false;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            Pause(150);
            RunTool(OnDisplay({"import", "-window", window, path}));
            const long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start).count();
            if (waited > timeoutMs) break;
            if (!changed) {
                const long moved = Differing(from, path);
                changed = moved < 0 || moved >= minChange;
                if (!changed) continue;
            }
            if (havePrevious && Differing(spare, path) == 0) break;
            std::error_code error;
            std::filesystem::copy_file(path, spare, std::filesystem::copy_options::overwrite_existing, error);
            havePrevious = !error;
        }
        Keep(path, name);
        return path;
    }
    void Keep(const std::string& path, const std::string& name) const {
        if (const char* keep = std::getenv("MORVANTA_SCREENSHOT_DIR")) {
            std::error_code error;
            std::filesystem::create_directories(keep, error);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing, error);
        }
    }
    // Pixels that differ by more than the fuzz between two images; -1 when they cannot be compared
    // (another size).
    static long Differing(const std::string& a, const std::string& b) {
        std::string out;
        RunTool({"sh", "-c", "compare -metric AE -fuzz 8% \"$1\" \"$2\" null: 2>&1", "sh", a, b}, &out);
        try {
            size_t used = 0;
            const double value = std::stod(out, &used);
            return used > 0 ? long(value) : -1;
        } catch (...) {
            return -1;
        }
    }
    // Mean brightness (0 black .. 1 white) of a rectangle of a shot; -1 when it cannot be measured.
    static double Brightness(const std::string& shot, int x, int y, int w, int h) {
        std::string out;
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        RunTool({"convert", shot, "-crop", crop, "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]",
                 "info:"},
                &out);
        try {
            return std::stod(out);
        } catch (...) {
            return -1.0;
        }
    }

    // The grey level's mean and standard deviation (0 .. 1) over a rectangle of a shot: a drawn
    // picture has both, an empty face or a flat colour has no deviation. {-1, -1} when unmeasured.
    struct GreyStats {
        double mean = -1, deviation = -1;
    };
    static GreyStats GreyOf(const std::string& shot, int x, int y, int w, int h) {
        std::string out;
        const std::string crop =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        RunTool({"convert", shot, "-crop", crop, "+repage", "-colorspace", "Gray", "-format",
                 "%[fx:mean] %[fx:standard_deviation]", "info:"},
                &out);
        GreyStats g;
        std::istringstream(out) >> g.mean >> g.deviation;
        return g;
    }

    // File > Raster > Load by keyboard with the scan's name typed into its dialog; true once a window
    // title names `title`. A loaded machine can drop the menu keys, so the menu is tried again from
    // closed menus.
    bool LoadScanByMenu(const std::string& scan, const std::string& title = "scan.tif") const {
        std::string open;
        for (int attempt = 0; attempt < 4 && open.empty(); ++attempt) {
            for (const char* key : {"alt+f", "r", "l"})
                Key(key, 300 + attempt * 300);
            open = WaitWindow("^Open Raster File$", 6);
            if (open.empty()) Key("Escape", 300), Key("Escape", 300);
        }
        if (open.empty()) return false;
        // The name field takes the keys once the dialog has the focus.
        Xdo({"windowfocus", "--sync", open});
        Pause(600);
        Xdo({"type", "--delay", "5", scan});
        Pause(300);
        for (int i = 0; i < 3 && WindowShown("^Open Raster File$"); ++i)
            Key("Return", 700);
        return !WaitWindow(title, 30).empty();
    }

    // The program on the test's display with folders of the test's own; runtime is the private
    // folder of its instance socket.
    std::unique_ptr<Child> StartProgram(const std::string& runtime, const std::vector<std::string>& args,
                                        const std::string& log) const {
        std::filesystem::create_directories(runtime);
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

} // namespace morvanta::test
