// The characters of an area deleted with the reading order kept, one height for the strings of an
// area, and ink boxes grown over the ink that touches them.
#include "recognition/ocr/text_areas.h"

#include "core/undo/state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "recognition/ocr/install.h"
#include "tests/recognition/ocr/ocr_fixture.h"
#include "view/painter/mark_in_rect.h"
#include "view/painter/state.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vectorize_test;

namespace {

class TextAreasTest : public morvanta::test::CleanStateTest {
  protected:
    // A string with its insertion point and ink box; length 0 or less is a deleted one.
    static int AddString(double x, double y, TextInkBox box, int length = 3, double height = 30) {
        const int i = ++TextStrings.TextStringLast;
        TextStringRecord& s = TextStrings.TextStringTable[size_t(i)];
        s = {};
        s.Length = length;
        s.BoxLeft = x;
        s.OriginY = y;
        s.Height = height;
        TextStrings.TextInkBoxTable[size_t(i)] = box;
        return i;
    }
    static double HeightOf(int i) { return TextStrings.TextStringTable[size_t(i)].Height; }
    // Objects of one character each, 10 pixels square at the x given, read in the order given.
    static void AddObjects(const std::string& chars, const std::vector<int>& xs, const std::vector<int>& keys) {
        TextStrings.RasterObjectLast = -1;
        for (size_t i = 0; i < chars.size(); ++i) {
            const int k = ++TextStrings.RasterObjectLast;
            Ocr.ObjectBox[size_t(k)] = {xs[i], 0, xs[i] + 9, 9};
            Ocr.Characters[size_t(k)] = {};
            Ocr.Characters[size_t(k)].Char = uint8_t(chars[i]);
            Ocr.Characters[size_t(k)].Class = kClassUpper;
            Ocr.Characters[size_t(k)].OrderKey = keys[i];
        }
    }
    // The characters in reading order, and in table order.
    static std::string Reading() {
        std::string s;
        for (int i = 0; i <= TextStrings.RasterObjectLast; ++i)
            for (int k = 0; k <= TextStrings.RasterObjectLast; ++k)
                if (Ocr.Characters[size_t(k)].OrderKey == i) s += char(Ocr.Characters[size_t(k)].Char);
        return s;
    }
    static std::string Table() {
        std::string s;
        for (int k = 0; k <= TextStrings.RasterObjectLast; ++k) s += char(Ocr.Characters[size_t(k)].Char);
        return s;
    }
    // A U drawn as the selection polygon over the row of characters (y 0 .. 9): arms x 0 .. 35 and
    // 65 .. 100, the notch between them open from the top down to y 30. Its bounding box is the
    // rectangle 0, -10 .. 100, 50.
    static void DrawU() {
        AreaMark.DrawnPolygon = {{0, -10},  {35, -10}, {35, 30}, {65, 30}, {65, -10},
                                 {100, -10}, {100, 50}, {0, 50},  {0, -10}};
        AreaMark.DrawnPolygonEdges = 8;
        AreaMark.SelectByPolygon = 1;
    }
    // A at 10 lies in the left arm, B at 30 crosses the arm's inner edge, C at 45 sits in the
    // notch, D at 80 in the right arm, E at 120 outside the polygon's box; read in table order.
    static void AddRowUnderU() { AddObjects("ABCDE", {10, 30, 45, 80, 120}, {0, 1, 2, 3, 4}); }
};

TEST_F(TextAreasTest, CharactersWhollyInsideAreDeletedAndTheRestKeepTheirReadingOrder) {
    // Table order A B C D E; reading order E A C B D. The rectangle covers B whole, C only in part.
    AddObjects("ABCDE", {0, 20, 40, 60, 80}, {1, 3, 2, 4, 0});
    EXPECT_EQ(DeleteCharsInArea(15, 0, 45, 9, 0), 1);
    EXPECT_EQ(Table(), "ACDE");
    EXPECT_EQ(Reading(), "EACD"); // order keys 0 .. 3 in the old reading order
    // Nothing inside and no force: nothing changes, not even an object already deleted (C).
    Ocr.Characters[1].Class = kClassDiscarded;
    EXPECT_EQ(DeleteCharsInArea(500, 500, 600, 600, 0), 0);
    EXPECT_EQ(Table(), "ACDE");
    // Forced: the deleted one goes.
    EXPECT_EQ(DeleteCharsInArea(500, 500, 600, 600, 1), 1);
    EXPECT_EQ(Table(), "ADE");
    EXPECT_EQ(Reading(), "EAD");
    // All of them inside: the table is left empty.
    EXPECT_EQ(DeleteCharsInArea(-100, -100, 1000, 1000, 0), 1);
    EXPECT_EQ(TextStrings.RasterObjectLast, -1);
}

TEST_F(TextAreasTest, WithPolygonSelectionTheCharactersWithBothCornersInsideThePolygonAreDeleted) {
    struct Case {
        const char* what;
        int selectByPolygon;
        CharArea area;
        const char* kept;
    };
    const Case cases[] = {
        // The notch and the character across the arm's edge stay although their boxes lie in the
        // rectangle; the rectangle passed does not count.
        {"polygon", 1, CharArea::AsSelected, "BCE"},
        // A string's own box removed during a polygon selection: the rectangle holds.
        {"rectangle asked for", 1, CharArea::Rectangle, "E"},
        // The polygon is only the area while polygon selection is on.
        {"polygon selection off", 0, CharArea::AsSelected, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawU();
        AreaMark.SelectByPolygon = c.selectByPolygon;
        AddRowUnderU();
        EXPECT_EQ(DeleteCharsInArea(0, -10, 100, 50, 0, c.area), 1);
        EXPECT_EQ(Table(), c.kept);
        EXPECT_EQ(Reading(), c.kept);
    }
    // Nothing of the row inside the polygon: no deletion, though the rectangle covers C.
    DrawU();
    AddObjects("C", {45}, {0});
    EXPECT_EQ(DeleteCharsInArea(0, -10, 100, 50, 0), 0);
    EXPECT_EQ(Table(), "C");
}

TEST_F(TextAreasTest, ThePolygonAreaActionOfTheVectorEditorDeletesTheCharactersInsideIt) {
    // The characters go through the store's hook that the recognition installs, from the vector
    // editor's polygon selection in the characters display mode.
    morvanta::test::TempDir dir;
    Shell.WorkDirectory = dir.Path().string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
    std::filesystem::create_directories(Shell.UndoDirectory);
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    InstallTextRecognition();
    AddRowUnderU();
    DrawU();
    AreaMark.OcrDisplayMode = 0;
    AreaMark.RepaintAfterMark = 0;
    VectorAreaTools.Select = 1;
    namespace gdi = platform::gdi;
    const gdi::DcHandle dc = gdi::CreateCompatibleDc({});
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = 120;
    info.bmiHeader.biHeight = -80;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    const gdi::BitmapHandle bitmap = gdi::CreateDibSection(dc, info, &bits);
    const gdi::GdiObject previous = gdi::SelectObject(dc, bitmap);
    MarkVectorsInRect({}, dc, 0, -10, 100, 50);
    gdi::SelectObject(dc, previous);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDc(dc);
    CloseVectorWorkFile(true);
    EXPECT_EQ(Table(), "BCE");
    EXPECT_EQ(Reading(), "BCE");
}

TEST_F(TextAreasTest, StringsWithTheirInkBoxOrInsertionPointInsideTakeTheHeight) {
    TextStrings.TextStringLast = -1;
    const int inkInside = AddString(500, 500, {110, 110, 150, 130});       // point outside, ink inside
    const int pointInside = AddString(190, 120, {170, 100, 260, 130});     // ink partly out, point in
    const int partlyCovered = AddString(250, 120, {170, 100, 260, 130});   // ink partly out, point out
    const int onTheEdges = AddString(100, 200, {100, 100, 200, 200});      // edges count as inside
    const int deleted = AddString(150, 150, {120, 120, 140, 140}, -3);
    // The corners come in any order.
    EXPECT_EQ(UnifyTextHeights(200, 200, 100, 100, 12), 3);
    EXPECT_EQ(HeightOf(inkInside), 12);
    EXPECT_EQ(HeightOf(pointInside), 12);
    EXPECT_EQ(HeightOf(partlyCovered), 30);
    EXPECT_EQ(HeightOf(onTheEdges), 12);
    EXPECT_EQ(HeightOf(deleted), 30);
}

TEST_F(TextAreasTest, InkBoxesGrowEdgeByEdgeOverTouchingInkWithinReachAndView) {
    struct Case {
        const char* what;
        TextInkBox box;
        int inkLeft, inkTop, inkRight, inkBottom; // one block of ink
        TextInkBox expected;
    };
    const Case cases[] = {
        // The ink stops three rows above and two columns right: the box takes exactly that.
        {"grows to the ink", {50, 50, 60, 60}, 50, 47, 62, 60, {50, 47, 62, 60}},
        // A stroke 25 rows long below the box: 20 rows at most.
        {"reach of 20", {50, 50, 60, 60}, 55, 50, 55, 85, {50, 50, 60, 80}},
        // A gap of one white row stops the growth at once.
        {"stops at white", {50, 50, 60, 60}, 50, 62, 60, 70, {50, 50, 60, 60}},
        // Ink running past the view's left edge at column 10: never left of it.
        {"view edge", {20, 50, 30, 60}, 0, 50, 30, 60, {10, 50, 30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRaster(120, 120);
        PixelAccess.ViewRect = {10, 0, 119, 119};
        FillInk(c.inkLeft, c.inkTop, c.inkRight, c.inkBottom);
        TextStrings.TextStringLast = -1;
        const int i = AddString(c.box.left, c.box.bottom, c.box);
        const int deleted = AddString(c.box.left, c.box.bottom, c.box, -2); // deleted strings too
        FitTextBoxesToInk(WorkingRaster.RasterBits);
        for (int k : {i, deleted}) {
            const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(k)];
            EXPECT_EQ(b.left, c.expected.left);
            EXPECT_EQ(b.top, c.expected.top);
            EXPECT_EQ(b.right, c.expected.right);
            EXPECT_EQ(b.bottom, c.expected.bottom);
        }
    }
}

} // namespace
