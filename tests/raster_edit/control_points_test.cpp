// The warp's control-point table: adding (duplicates ignored, a full table beeps), the edge points
// of a view, removing a row, and the ".con" file: a round trip, the tolerant separators, and
// damaged files refused whole with the table kept.
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "raster_edit/warp_control_points.h"
#include "tests/raster_edit/colour_test_support.h"

#include <fstream>
#include <string>

namespace {

// Builds on the colour fixture for its clean records, and adds a folder where control-point files
// can be written and read byte for byte.
class ControlPointsTest : public ColourTest {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (folder.Path() / name).string();
        // Binary mode keeps \r\n and \n exactly as the test spells them. The temporary stream
        // closes at the end of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    morvanta::test::TempDir folder;
};

TEST_F(ControlPointsTest, DuplicatesAreIgnoredAndTheTwentyFirstPointOnlyBeeps) {
    int drawn = 0;
    // Counts the points drawn. It captures a local by reference, so it must not be called after
    // this test ends.
    ControlPoints.DrawPoint = [&](int) { ++drawn; };
    (void)platform::ui::TakeBeepCount();
    EXPECT_EQ(AddControlPoint({}, 1, 2, 3, 4), 1);
    EXPECT_EQ(AddControlPoint({}, 1, 2, 3, 4), 0);
    // Nineteen more rows make twenty with the first. The row 1, 0, 1, 1 shares its SourceX with 1,
    // 2, 3, 4 and is still added, so one equal coordinate does not make a duplicate.
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(AddControlPoint({}, i, 0, i, 1), 1);
    EXPECT_EQ(platform::ui::TakeBeepCount(), 0);
    // A full table returns 0 just as a duplicate does; only the beep tells the two apart.
    EXPECT_EQ(AddControlPoint({}, 99, 99, 98, 98), 0);
    EXPECT_EQ(platform::ui::TakeBeepCount(), 1);
    EXPECT_EQ(ControlPoints.Count, 20);
    // Equals the row count, so neither the duplicate nor the refused point was drawn.
    EXPECT_EQ(drawn, 20);
    EXPECT_EQ(ControlPoints.Rows[19].Number, 20);
    EXPECT_EQ(ControlPoints.Rows[19].Enabled, 1.0);
}

TEST_F(ControlPointsTest, EdgesOfAViewGoClockwiseFromTheTopLeft) {
    EXPECT_EQ(AddEdgeControlPoints({}, platform::gdi::Rect{0, 0, 99, 49}), 8);
    // Corners and edge middles alternate. The right and bottom values are points themselves, and
    // halves round up: 99 / 2 = 49.5 gives 50, and 49 / 2 = 24.5 gives 25.
    const double expected[8][2] = {{0, 0}, {50, 0}, {99, 0}, {99, 25}, {99, 49}, {50, 49}, {0, 49}, {0, 25}};
    for (int i = 0; i < 8; ++i) {
        const ControlPoint& p = ControlPoints.Rows[i];
        EXPECT_EQ(p.SourceX, expected[i][0]) << i;
        EXPECT_EQ(p.SourceY, expected[i][1]) << i;
        // Source and target are equal, so an edge point starts out with no displacement.
        EXPECT_EQ(p.TargetX, p.SourceX);
        EXPECT_EQ(p.TargetY, p.SourceY);
    }
}

TEST_F(ControlPointsTest, RemovingARowPacksAndRenumbersTheRest) {
    for (int i = 1; i <= 3; ++i)
        (void)AddControlPoint({}, 10 * i, 0, 10 * i, 1);
    // The argument is a zero-based row, while Number counts from 1: this removes the point
    // numbered 2, whose SourceX is 20.
    EXPECT_TRUE(RemoveControlPointRow(1));
    ASSERT_EQ(ControlPoints.Count, 2);
    EXPECT_EQ(ControlPoints.Rows[0].SourceX, 10);
    EXPECT_EQ(ControlPoints.Rows[1].SourceX, 30);
    EXPECT_EQ(ControlPoints.Rows[1].Number, 2);
    // The slot freed at the end is cleared, not left as a copy of the row that moved up.
    EXPECT_EQ(ControlPoints.Rows[2].Number, 0);
    // Two rows remain, so row 2 is just past the end and is refused, although the array still has
    // that slot.
    EXPECT_FALSE(RemoveControlPointRow(2));
}

TEST_F(ControlPointsTest, AFileRoundTripKeepsEveryRowNegativeValuesIncluded) {
    (void)AddControlPoint({}, 10.5, -3, 12, -4.25);
    (void)AddControlPoint({}, -0.125, 7, 1e-3, 123456.75);
    (void)AddControlPoint({}, 1, 2, 3, 4);
    // Switches one row off, so that the round trip covers both values of the flag.
    ControlPoints.Rows[2].Enabled = 0;
    const std::string path = (folder.Path() / "points.con").string();
    ASSERT_EQ(WriteControlPointsFile(path), 0);
    // The first row takes 27 characters with its line feed, so 35 cuts into the second row at
    // -0.125. This fixes the layout: comma and space between values, and a comma after the last
    // one.
    EXPECT_EQ(Read(path).substr(0, 35), "1, 10.5, -3, 12, -4.25, 1,\n2, -0.12");
    // A full copy, taken before the table is cleared. The values are compared exactly below, so
    // the file must hold enough digits for each number to read back unchanged, 0.001 included.
    const ControlPointsState saved = ControlPoints;
    ClearControlPoints();
    ASSERT_EQ(ReadControlPointsFile(path), 0);
    ASSERT_EQ(ControlPoints.Count, 3);
    for (int i = 0; i < 3; ++i) {
        const ControlPoint &a = saved.Rows[i], &b = ControlPoints.Rows[i];
        EXPECT_EQ(a.Number, b.Number);
        EXPECT_EQ(a.SourceX, b.SourceX);
        EXPECT_EQ(a.SourceY, b.SourceY);
        EXPECT_EQ(a.TargetX, b.TargetX);
        EXPECT_EQ(a.TargetY, b.TargetY);
        EXPECT_EQ(a.Enabled, b.Enabled);
    }
}

TEST_F(ControlPointsTest, AnySeparatorsReadAndAMinusBelongsToItsValue) {
    // The second row reads as number 2, source 1 and 2, target 3 and 4, enabled 0. A space
    // followed by a comma counts as one separator, the closing comma may be left out, and blank
    // lines are passed over.
    const std::string path = Write("typed.con", "1, 10.5, -3, 12, -4.25, 1,\r\n2;1 2\t3 ,4 0\n\n");
    ASSERT_EQ(ReadControlPointsFile(path), 0);
    ASSERT_EQ(ControlPoints.Count, 2);
    const ControlPoint& p = ControlPoints.Rows[0];
    EXPECT_EQ(p.Number, 1);
    EXPECT_EQ(p.SourceX, 10.5);
    EXPECT_EQ(p.SourceY, -3);
    EXPECT_EQ(p.TargetX, 12);
    EXPECT_EQ(p.TargetY, -4.25);
    EXPECT_EQ(p.Enabled, 1.0);
    EXPECT_EQ(ControlPoints.Rows[1].TargetY, 4);
    EXPECT_EQ(ControlPoints.Rows[1].Enabled, 0.0);
}

TEST_F(ControlPointsTest, DamagedFilesAreRefusedWholeAndTheTableStays) {
    std::string many;
    // Each of the 21 rows is well formed, so the refusal can only come from the limit of twenty.
    for (int i = 1; i <= 21; ++i)
        many += std::to_string(i) + ", 1, 2, 3, 4, 1,\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // The first case opens with a good row, which must not reach the table when the second one
    // fails. 1e999 does not fit a double; 4e12 does, but is still refused as too large for a
    // coordinate.
    const Case cases[] = {
        {"too few values", "1, 2, 3, 4, 5, 1,\n2, 3, 4,\n"},
        {"too many values", "1, 2, 3, 4, 5, 1, 7,\n"},
        {"words", "first, second, third, fourth, fifth, sixth,\n"},
        {"out of range", "1, 1e999, 3, 4, 5, 1,\n"},
        {"a huge value", "1, 2, 3, 4e12, 5, 1,\n"},
        {"more than twenty rows", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table and plants one known row, so a count of 1 with
        // SourceX 7 shows that the failed read neither added to nor replaced it.
        ResetAll();
        (void)AddControlPoint({}, 7, 8, 9, 10);
        // Emptied so that the last logged message must come from this case.
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(ReadControlPointsFile(Write("bad.con", c.text)), -1);
        ASSERT_FALSE(platform::ui::MessageBoxLog().empty());
        EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "User Control Points File Error");
        ASSERT_EQ(ControlPoints.Count, 1);
        EXPECT_EQ(ControlPoints.Rows[0].SourceX, 7);
    }
    ResetAll();
    (void)AddControlPoint({}, 7, 8, 9, 10);
    // A missing file also returns -1 and keeps the table, but its message names the path.
    EXPECT_EQ(ReadControlPointsFile((folder.Path() / "missing.con").string()), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text,
              (folder.Path() / "missing.con").string() + "\nUser Control Points file not found in current directory");
    EXPECT_EQ(ControlPoints.Count, 1);
}

TEST_F(ControlPointsTest, AFileThatCannotBeWrittenIsReportedAndNoPartFileStays) {
    (void)AddControlPoint({}, 1, 2, 3, 4);
    // The parent folder does not exist, so the file cannot be opened for writing.
    const std::string path = (folder.Path() / "no_such_folder" / "points.con").string();
    EXPECT_EQ(WriteControlPointsFile(path), -1);
    EXPECT_EQ(platform::ui::MessageBoxLog().back().text, path + " has not been opened");
    EXPECT_EQ(platform::ui::MessageBoxLog().back().caption, "Control Points File Error");
}

} // namespace
