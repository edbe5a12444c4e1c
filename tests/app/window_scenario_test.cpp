// The program in its window, driven as a person would drive it: real X input through xdotool on a
// virtual display of the test's own (Xvfb), screenshots of what is on screen, the saved drawing
// read back with ezdxf.
//
// Screenshots are kept in $MORVANTA_SCREENSHOT_DIR when it is set (to look at them).
#include "tests/app/window_session.h"

#include <poll.h>

namespace fs = std::filesystem;
using morvanta::test::Child;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::Pause;
using morvanta::test::RunTool;
using morvanta::test::SourceDir;
using morvanta::test::TempDir;
using morvanta::test::VirtualDisplay;

namespace {

class WindowScenario : public morvanta::test::WindowSession {
  protected:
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
    long DifferingPixels(const fs::path& golden, const std::string& shot) const {
        return Differing(golden.string(), shot);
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

    // A command file is not handed to the window (which opens only rasters and drawings): the
    // second start runs it itself, to its end.
    const std::string job = temp_ / "job.cmd";
    morvanta::test::WriteFileText(job, "LOADRASTER\n" + scan + "\nRUNALL\nSAVEASVECTOR\n" + (temp_ / "job.dxf") +
                                           "\nEXIT\n");
    auto commands = StartProgram(runtime, {"--work-dir", temp_ / "work4", job}, temp_ / "job.log");
    ASSERT_TRUE(commands->WaitExit(60000));
    EXPECT_EQ(commands->ExitStatus(), 0) << morvanta::test::ReadFileText(temp_ / "job.log");
    EXPECT_TRUE(fs::exists(temp_ / "job.dxf")) << morvanta::test::ReadFileText(temp_ / "job.log");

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
    const std::string loaded = SettledShot("root", "3_raster_loaded");
    const long pixels = 1400L * 1000L;

    // Two wheel notches away from the user over the raster zoom in about the pointer: the view
    // shows another, closer picture.
    Xdo({"mousemove", "--window", main, "450", "400"});
    Pause(200);
    Xdo({"click", "--repeat", "2", "--delay", "300", "4"});
    const std::string zoomed = SettledShot("root", "3a_wheel_zoomed", loaded, pixels / 50);
    EXPECT_GT(DifferingPixels(loaded, zoomed), pixels / 50) << "the wheel did not zoom the view";

    // Zoom Extents on the toolbar, clicked with the pointer: the whole scan shows again, as after
    // loading; only the raised button and its status text under the pointer differ. The surface
    // starts below the menu bar (about 23 pixels), inside the button's 22-pixel cell either way.
    Xdo({"mousemove", "--window", main, "389", "38"});
    Pause(400);
    Xdo({"click", "1"});
    const std::string extents = SettledShot("root", "3b_toolbar_zoom_extents", zoomed, pixels / 50);
    const long back = DifferingPixels(loaded, extents);
    EXPECT_GE(back, 0);
    EXPECT_LT(back, pixels / 200) << "the toolbar's Zoom Extents did not bring the whole scan back";
    Xdo({"mousemove", "--window", main, "450", "400"});
    Pause(200);

    // Run > All by its F-key; the results note is a dialog of its own.
    Key("F8", 100);
    const std::string results = WaitWindow("^Vectorization Results$", 60);
    ASSERT_FALSE(results.empty()) << "Run > All did not finish with its note";
    ExpectLike("vectorization_results.png", SettledShot(results, "4_results_dialog"));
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
    ExpectLike("scale_question.png", SettledShot(question, "8_message_box"));
    Key("n");
    for (int waited = 0; waited < 15000 && !fs::exists(saved); waited += 100)
        Pause(100);
    if (!fs::exists(saved)) Shot("root", "7_save_failed");
    ASSERT_TRUE(fs::exists(saved)) << morvanta::test::ReadFileText(temp_ / "program.log");

    // Closed by the system's close key; a question on the way out is answered with its default
    // button.
    // Each answer is given only once its question shows: on a loaded machine the save that a Yes
    // starts can take longer than a fixed pause, and a Return sent early lands on the wrong window.
    Key("alt+F4");
    int answered = 0;
    for (int waited = 0; waited < 60000 && !program.WaitExit(500); waited += 500) {
        if (!WindowShown("^(Vector File Warning|Raster File Warning|Save Vectors - Scale Prompt|User Defaults)$"))
            continue;
        Shot("root", "9_question_" + std::to_string(answered++));
        Key("Return", 500);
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
