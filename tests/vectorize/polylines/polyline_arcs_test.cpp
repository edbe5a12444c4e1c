// Arcs in polylines ("Include Arcs") and the Polyline Options menu items: a chain of lines and arcs
// becomes one polyline whatever the order of its records, Un-Make gives the arcs back, and the
// menu items set what is joined and show it with their check marks.
#include "vectorize/polylines/polylines.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "resources/dialog_template.h"
#include "services/services.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/commands/polyline_commands.h"
#include "tests/shell/shell_test_window.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"
#include "vectorize/driver/state.h"
#include "vectorize/polylines/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Pt {
    double x, y;
};

// Compares with an absolute tolerance, so that rounding in the joining or in the work file does
// not make two meeting ends look apart.
bool Same(Pt a, Pt b) {
    return std::fabs(a.x - b.x) < 1e-7 && std::fabs(a.y - b.y) < 1e-7;
}

// One piece of the test chain: a line, or an arc (centre, radius, start and end in the sense of an
// ARC record).
struct Piece {
    bool arc;
    Pt a, b; // a line's ends, or the arc's start and end
    Pt centre{};
    double r = 0;
};

// L1, a quarter arc, L2, a half arc, L3: end to end.
const std::vector<Piece> kChain = {
    {false, {20, 100}, {60, 100}}, {true, {60, 100}, {100, 60}, {60, 60}, 40},
    {false, {100, 60}, {100, 20}}, {true, {100, 20}, {180, 20}, {140, 20}, 40},
    {false, {180, 20}, {180, 90}},
};

// Gives each test an empty vector work file in its own temporary directory and a raster of 200 x
// 120, which holds the whole chain. The directories are set before ResetVectorWorkFile, so that
// the file is opened with them in place.
class PolylineArcsTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        platform::ui::SetMessageBoxEcho(false);
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 200;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 120;
        ASSERT_EQ(ResetVectorWorkFile(), 0);
    }
    void TearDown() override {
        // The file is closed while dir still exists, since the fixture and its members are
        // destroyed only after TearDown.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }

    // Seeks to the end first, so the record lands behind the existing ones wherever an earlier
    // read left the position. A failed ASSERT here returns from Append alone and does not stop the
    // caller.
    static void Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part) {
        SeekVectorWorkFileEnd();
        ASSERT_EQ(AppendVectorRecord(type, x1, y1, x2, y2, part), 0);
    }
    // A line is one record, an arc two that must stay together: part 1 holds the centre, the
    // radius in x2 and 0 in y2, part 2 the start and the end. The 0 means a free arc; joining puts
    // the walking direction there. Only lines are turned by swapLine, because exchanging the ends
    // of an arc record would describe a different arc.
    static void AddPiece(const Piece& p, bool swapLine) {
        if (p.arc) {
            Append(kVectorArc, p.centre.x, p.centre.y, p.r, 0.0, 1);
            Append(kVectorArc, p.a.x, p.a.y, p.b.x, p.b.y, 2);
        } else if (swapLine) {
            Append(kVectorLine, p.b.x, p.b.y, p.a.x, p.a.y, 1);
        } else {
            Append(kVectorLine, p.a.x, p.a.y, p.b.x, p.b.y, 1);
        }
    }
    // Returns copies of the records whose type is above zero and skips the others. Each read
    // overwrites the one shared VectorRecordBuffer, so a record has to be copied out before the
    // next read.
    static std::vector<VectorRecord> Live() {
        std::vector<VectorRecord> out;
        for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            if (VectorStore.VectorRecordBuffer.type > 0) out.push_back(VectorStore.VectorRecordBuffer);
        }
        return out;
    }
    // Takes the whole file as the run, with the record count read afresh so that records added
    // since the last call are included. The result is not the number of polylines: the test
    // without arcs gets 1 as well, though it ends with three.
    static int Join() {
        RunDriver.RunStartVectorCount = 0;
        RunDriver.RunEndVectorCount = VectorStore.VectorRecordCount;
        return MakePolylines({});
    }

    // The live polylines, each walked piece by piece as the writers walk it: a segment from its
    // first to its second point, an arc piece from its start to its end (+1) or back (-1).
    struct Walked {
        std::vector<Piece> pieces; // in the order walked; an arc with a and b in walking order
        bool connected = true;
    };
    // A part 1 POLYLINE record opens a new entry, and the segments and joined arcs after it are
    // added to that entry until the next one opens. The walk therefore depends on the order of the
    // records in the file.
    static std::vector<Walked> Walk() {
        std::vector<Walked> out;
        const auto live = Live();
        for (size_t i = 0; i < live.size(); ++i) {
            const VectorRecord& r = live[i];
            if (r.type == kVectorPolyline && r.part == 1) out.push_back({});
            // Drops lines and free arcs. The second record of a free arc goes here too, as its
            // part is not 1, while that of a joined arc is consumed together with its first record
            // below.
            if (r.type != kVectorPolyline && !(r.type == kVectorArc && r.part == 1 && r.y2 != 0)) continue;
            EXPECT_FALSE(out.empty()) << "a polyline begins with a part 1 POLYLINE record";
            if (out.empty()) return out;
            Piece p{};
            if (r.type == kVectorArc) {
                EXPECT_LT(i + 1, live.size());
                if (i + 1 >= live.size()) return out;
                const VectorRecord& s = live[++i];
                EXPECT_EQ(s.type, kVectorArc);
                EXPECT_EQ(s.part, 2);
                p = {true, {s.x1, s.y1}, {s.x2, s.y2}, {r.x1, r.y1}, r.x2};
                if (r.y2 < 0) std::swap(p.a, p.b);
            } else {
                if (Same({r.x1, r.y1}, {r.x2, r.y2})) continue; // the mark before a leading arc
                p = {false, {r.x1, r.y1}, {r.x2, r.y2}};
            }
            Walked& w = out.back();
            // Only neighbouring pieces are compared, so an open chain counts as connected; its
            // last end need not meet its first.
            if (!w.pieces.empty() && !Same(w.pieces.back().b, p.a)) w.connected = false;
            w.pieces.push_back(p);
        }
        return out;
    }

    morvanta::test::TempDir dir;
};

// Runs all 120 orders of the five pieces, each with the lines as drawn and turned, 240 joins in
// all. The order starts sorted because next_permutation ends at the last sorted order and would
// miss the earlier ones otherwise. The work file is emptied before each join.
TEST_F(PolylineArcsTest, LinesAndArcsInAnyOrderBecomeOnePolylineWithIncludeArcs) {
    ASSERT_NE(ApplicationDefaults.PolylineIncludeArcs, 0) << "arcs are included from the start";
    std::vector<size_t> order(kChain.size());
    std::iota(order.begin(), order.end(), 0);
    do {
        for (const bool swapLines : {false, true}) {
            std::ostringstream name;
            for (size_t i : order)
                name << i;
            SCOPED_TRACE(name.str() + (swapLines ? " lines turned" : ""));
            ASSERT_EQ(ResetVectorWorkFile(), 0);
            for (size_t i : order)
                AddPiece(kChain[i], swapLines);
            EXPECT_EQ(Join(), 1);
            const auto walked = Walk();
            ASSERT_EQ(walked.size(), 1u);
            EXPECT_TRUE(walked[0].connected);
            ASSERT_EQ(walked[0].pieces.size(), kChain.size());
            // The walk is the chain, forwards or backwards, each arc run the way the walk goes.
            const bool forwards = Same(walked[0].pieces.front().a, kChain.front().a);
            for (size_t k = 0; k < kChain.size(); ++k) {
                // The joining may begin at either end of the chain. Walked backwards, piece 0 is
                // the last line, from (180, 90) to (180, 20), so both the index and the two ends
                // of each piece are reversed.
                const Piece& want = kChain[forwards ? k : kChain.size() - 1 - k];
                const Piece& got = walked[0].pieces[k];
                EXPECT_EQ(got.arc, want.arc) << k;
                EXPECT_TRUE(Same(got.a, forwards ? want.a : want.b)) << k;
                EXPECT_TRUE(Same(got.b, forwards ? want.b : want.a)) << k;
                if (want.arc) {
                    EXPECT_TRUE(Same(got.centre, want.centre)) << k;
                    EXPECT_EQ(got.r, want.r) << k;
                }
            }
            for (const VectorRecord& r : Live()) {
                EXPECT_NE(r.type, kVectorLine) << r.x1 << " " << r.y1;
                if (r.type == kVectorArc && r.part == 1) {
                    EXPECT_NE(r.y2, 0.0) << "no free arc is left";
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Without the arcs no two lines share an end: the first stops at (60, 100) and the second starts
// at (100, 60). Each line becomes a polyline of its own, and both arcs keep the 0 in y2 that marks
// them as free.
TEST_F(PolylineArcsTest, WithoutIncludeArcsTheArcsStayOutOfThePolylines) {
    ApplicationDefaults.PolylineIncludeArcs = 0;
    for (const Piece& p : kChain)
        AddPiece(p, false);
    EXPECT_EQ(Join(), 1);
    const auto walked = Walk();
    ASSERT_EQ(walked.size(), 3u);
    for (const Walked& w : walked) {
        ASSERT_EQ(w.pieces.size(), 1u);
        EXPECT_FALSE(w.pieces[0].arc);
    }
    int freeArcs = 0;
    for (const VectorRecord& r : Live())
        freeArcs += r.type == kVectorArc && r.part == 1 && r.y2 == 0.0;
    EXPECT_EQ(freeArcs, 2);
}

// Un-Make has to set y2 of each arc back to 0, not just restore the lines; otherwise the arcs
// would still read as polyline pieces. The second join shows that the restored records are usable
// as input again.
TEST_F(PolylineArcsTest, UnmakeGivesTheArcsAndLinesBack) {
    for (const Piece& p : kChain)
        AddPiece(p, false);
    ASSERT_EQ(Join(), 1);
    UnmakePolylines({});
    int lines = 0, arcs = 0;
    for (const VectorRecord& r : Live()) {
        if (r.type == kVectorLine && r.x1 < 200) ++lines;
        if (r.type == kVectorArc && r.part == 1) {
            ++arcs;
            EXPECT_EQ(r.y2, 0.0);
        }
        EXPECT_NE(r.type, kVectorPolyline);
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(arcs, 2);
    // Joined again, they make the same one polyline.
    ASSERT_EQ(Join(), 1);
    EXPECT_EQ(Walk().size(), 1u);
}

// Saves the joined chain and lets ezdxf read it back, so the file is judged by a separate reader.
// The lines are added turned, which means that the joining has to reverse them before the bulges
// can follow one direction. The test is skipped where Python cannot import ezdxf.
TEST_F(PolylineArcsTest, ThePolylineWithItsArcsIsOneDxfPolylineWithBulges) {
    const std::string python = "/usr/bin/python3";
    if (morvanta::test::RunTool({python, "-c", "import ezdxf"}) != 0)
        GTEST_SKIP() << "ezdxf is not installed";
    Shell.CommandFileRunning = 1;
    for (const Piece& p : kChain)
        AddPiece(p, true);
    ASSERT_EQ(Join(), 1);
    VectorFile.VectorFileName = dir / "chain.dxf";
    VectorFile.VectorFileTitle = "chain.dxf";
    VectorFile.VectorTypeTag = "dxf";
    VectorFile.VectorSaveType = 2;
    ASSERT_EQ(SaveVectorFile({}, {}), 0);
    const std::string script = dir / "read.py";
    // The temporary stream is destroyed at the end of this statement, so the script is written out
    // and closed before Python runs it.
    std::ofstream(script) << "import sys, ezdxf\n"
                             "doc = ezdxf.readfile(sys.argv[1])\n"
                             "print('ERRORS', len(doc.audit().errors))\n"
                             "for e in doc.modelspace():\n"
                             "    print('ENTITY', e.dxftype())\n"
                             "    if e.dxftype() == 'LWPOLYLINE':\n"
                             "        for v in e.virtual_entities():\n"
                             "            if v.dxftype() == 'ARC':\n"
                             "                print('ARC %.3f %.3f %.3f' % (v.dxf.center.x, v.dxf.center.y, "
                             "v.dxf.radius))\n"
                             "            else:\n"
                             "                print(v.dxftype())\n";
    std::string output;
    ASSERT_EQ(morvanta::test::RunTool({python, script, VectorFile.VectorFileName}, &output), 0) << output;
    std::istringstream in(output);
    std::string word;
    // Starting at -1 makes the test fail if the script printed no ERRORS line at all.
    int errors = -1, entities = 0, lines = 0;
    std::vector<std::pair<double, double>> centres;
    while (in >> word) {
        if (word == "ERRORS") in >> errors;
        if (word == "ENTITY") {
            // The type is read here as part of the entity, so a loose LINE or ARC in the drawing
            // is not counted among the pieces of the polyline.
            ++entities;
            in >> word;
            EXPECT_EQ(word, "LWPOLYLINE");
        }
        if (word == "LINE") ++lines;
        if (word == "ARC") {
            double x = 0, y = 0, r = 0;
            in >> x >> y >> r;
            EXPECT_NEAR(r, 40.0, 1e-3);
            centres.push_back({x, y});
        }
    }
    EXPECT_EQ(errors, 0) << output;
    EXPECT_EQ(entities, 1) << output;
    EXPECT_EQ(lines, 3) << output;
    // The arcs bulge the way the drawing does: their centres are the drawing's, y turned upwards.
    ASSERT_EQ(centres.size(), 2u) << output;
    std::sort(centres.begin(), centres.end());
    // Sorted by x, the quarter arc with its centre at raster (60, 60) comes first. Its y gives the
    // unknown offset, and the second centre, at raster y 20, must then lie at the offset minus 20,
    // which is 40 above the first.
    const double dy = centres[0].second + 60.0; // DXF y = offset - raster y
    // This x tells the side of the bulge. Bent the other way, the quarter arc from (60, 100) to
    // (100, 60) would have its centre at (100, 100). The half arc cannot show it, as its centre
    // lies on the chord either way.
    EXPECT_NEAR(centres[0].first, 60.0, 1e-3) << output;
    EXPECT_NEAR(centres[1].first, 140.0, 1e-3) << output;
    EXPECT_NEAR(centres[1].second, dy - 20.0, 1e-3) << output;
}

// The Polyline Options items on the main menu.
class PolylineOptionsMenuTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        window_ = morvanta::test::CreateShellTestWindow(
            "PolylineOptionsTest",
            [](platform::ui::WindowHandle, unsigned, platform::ui::WPARAM,
               platform::ui::LPARAM) -> platform::ui::LRESULT { return 0; });
        ASSERT_TRUE(platform::ui::SetMenu(window_, platform::ui::LoadMenu(MainMenuName)));
        RegisterPolylineCommands();
    }
    // The result starts at 1, so a handler that leaves it untouched does not pass for one that
    // returned 0.
    int Send(int id) {
        int result = 1;
        EXPECT_TRUE(DispatchCommand(window_, id, &result)) << id;
        return result;
    }
    // Reads the menu of Shell.MainWindowHandle, while Send dispatches to window_; the tests need
    // both to be the same window.
    static bool Checked(int id) {
        return platform::ui::GetMenuState(platform::ui::GetMenu(Shell.MainWindowHandle), unsigned(id),
                                          platform::ui::MF_BYCOMMAND) &
               platform::ui::MF_CHECKED;
    }
    // The three kind flags and the three kind check marks, in the order lines, dash, dash-dot.
    static std::string Kinds() {
        const auto& o = PolylineOptions;
        std::string s;
        // The flags are expected to be 0 or 1. A -1 would come out as '/' and fail the comparison.
        s += char('0' + o.PolylineIncludeLines);
        s += char('0' + o.PolylineIncludeDashLines);
        s += char('0' + o.PolylineIncludeDashDotLines);
        s += ' ';
        for (int id : {int(PolylineIncludeLinesCommand), int(PolylineIncludeDashLinesCommand),
                       int(PolylineIncludeDashDotLinesCommand)})
            s += Checked(id) ? 'x' : '-';
        return s;
    }

    platform::ui::WindowHandle window_;
    morvanta::test::TempDir dir;
};

TEST_F(PolylineOptionsMenuTest, TheKindItemsKeepOneKindAndShowIt) {
    EXPECT_EQ(Kinds(), "100 x--");
    struct Step {
        int id;
        const char* after;
    };
    // The steps run in sequence, each from the state the one before left. Choosing another kind
    // switches to it, choosing dash or dash-dot again falls back to lines, and choosing lines
    // again changes nothing, so one kind stays on throughout.
    const Step steps[] = {
        {PolylineIncludeDashLinesCommand, "010 -x-"},    {PolylineIncludeDashLinesCommand, "100 x--"},
        {PolylineIncludeDashDotLinesCommand, "001 --x"}, {PolylineIncludeDashLinesCommand, "010 -x-"},
        {PolylineIncludeDashDotLinesCommand, "001 --x"}, {PolylineIncludeDashDotLinesCommand, "100 x--"},
        {PolylineIncludeDashLinesCommand, "010 -x-"},    {PolylineIncludeLinesCommand, "100 x--"},
        {PolylineIncludeLinesCommand, "100 x--"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Send(s.id), 0);
        EXPECT_EQ(Kinds(), s.after) << s.id;
    }
}

TEST_F(PolylineOptionsMenuTest, IncludeArcsTogglesAndShowsItsMark) {
    ASSERT_EQ(ApplicationDefaults.PolylineIncludeArcs, 1);
    EXPECT_EQ(Send(PolylineIncludeArcsCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PolylineIncludeArcs, 0);
    EXPECT_FALSE(Checked(PolylineIncludeArcsCommand));
    EXPECT_EQ(Send(PolylineIncludeArcsCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PolylineIncludeArcs, 1);
    EXPECT_TRUE(Checked(PolylineIncludeArcsCommand));
    // The -1 a defaults file may hold counts as on: the item turns it off.
    ApplicationDefaults.PolylineIncludeArcs = -1;
    // A toggle computed as 1 - value would give 2 here and leave the arcs on, so the item has to
    // test for nonzero.
    EXPECT_EQ(Send(PolylineIncludeArcsCommand), 0);
    EXPECT_EQ(ApplicationDefaults.PolylineIncludeArcs, 0);
    EXPECT_FALSE(Checked(PolylineIncludeArcsCommand));
}

// Two dash lines meet at (20, 10) and a plain line lies apart at y 50. With the dash kind chosen,
// only the dash lines may be joined. This fixture opens no work file in SetUp, so the test sets
// the directory and the raster size, opens the file and closes it itself.
TEST_F(PolylineOptionsMenuTest, TheChosenKindIsWhatMakePolylinesJoins) {
    Shell.WorkDirectory = dir.Path().string() + "/";
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 200;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 120;
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    SeekVectorWorkFileEnd();
    ASSERT_EQ(AppendVectorRecord(kVectorDashLine, 10, 10, 20, 10, 1), 0);
    ASSERT_EQ(AppendVectorRecord(kVectorDashLine, 20, 10, 30, 10, 1), 0);
    ASSERT_EQ(AppendVectorRecord(kVectorLine, 10, 50, 20, 50, 1), 0);
    EXPECT_EQ(Send(PolylineIncludeDashLinesCommand), 0);
    EXPECT_EQ(Send(MakePolylinesCommand), 0);
    int dash = 0, lines = 0, polylines = 0;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        // This refers to the shared buffer, so it describes record i only until the next read.
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        dash += r.type == kVectorDashLine;
        lines += r.type == kVectorLine && r.y1 == 50;
        polylines += r.type == kVectorPolyline;
    }
    EXPECT_EQ(dash, 0);
    EXPECT_EQ(lines, 1);
    // These are records, not polylines: the one joined polyline holds a POLYLINE record for each
    // of its two segments.
    EXPECT_EQ(polylines, 2);
    CloseVectorWorkFile(true);
}

} // namespace
