// Text strings drawn and picked, turned into glyph outlines, and exported as ASCII.
#include "core/geometry/primitives.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "recognition/ocr/state.h"
#include "recognition/text_drawing/ascii_export.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_drawing/text_outlines.h"
#include "recognition/text_drawing/text_painter.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "vector_edit/modify_vector.h"
#include "vector_edit/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gdi = platform::gdi;
namespace text = platform::text;

namespace {

class TextDrawingTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        Shell.WorkDirectory = dir.Path().string() + "/";
        ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        ApplicationDefaults.ShowTextExtents = 0;
        ApplicationDefaults.ShowGrabLines = 0;
    }
    void TearDown() override {
        if (dc_) gdi::DeleteDc(dc_);
        if (bitmap_) gdi::DeleteObject(bitmap_);
        CleanStateTest::TearDown();
    }
    static bool HaveFonts() { return !text::FindFontFile("Arial", 400, false).empty(); }
    static TextStringRecord& Entry(int i) { return TextStrings.TextStringTable[size_t(i)]; }

    // A white 24-bit surface of image pixels one to one (MM_TEXT: the view at zoom 1).
    void MakeSurface(int w, int h) {
        gdi::BitmapInfoBlock info;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        uint8_t* bits = nullptr;
        bitmap_ = gdi::CreateDibSection(gdi::DcHandle{}, info, &bits);
        std::fill_n(bits, size_t(gdi::GetDibStride(bitmap_)) * size_t(h), uint8_t(0xFF));
        dc_ = gdi::CreateCompatibleDc(gdi::DcHandle{});
        gdi::SelectObject(dc_, bitmap_);
        w_ = w, h_ = h;
    }
    bool Dark(int x, int y) const {
        const gdi::ColorRef c = gdi::GetPixel(dc_, x, y);
        return gdi::GetRValue(c) < 128 && gdi::GetGValue(c) < 128 && gdi::GetBValue(c) < 128;
    }
    // The box of the dark pixels (left, top, right, bottom), or right < left when none.
    std::array<int, 4> DarkBox() const {
        std::array<int, 4> b{1 << 30, 1 << 30, -1, -1};
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (Dark(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        return b;
    }

    morvanta::test::TempDir dir;
    gdi::DcHandle dc_;
    gdi::BitmapHandle bitmap_;
    int w_ = 0, h_ = 0;
};

TEST_F(TextDrawingTest, StringsDrawnAtAnglesArePickedBackInTheirTurnedBoxes) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    MakeSurface(400, 400);
    // Whole degrees clockwise as displayed: 0, a quarter turn up (-90) and 30 degrees down.
    for (const int angle : {0, -90, 30}) {
        SCOPED_TRACE(angle);
        TextStrings.TextStringLast = -1;
        gdi::PatBlt(dc_, 0, 0, 400, 400, gdi::WHITENESS);
        ASSERT_EQ(AddTextString("HELLO", 30, 200, 200, angle), 0);
        ASSERT_EQ(DrawTextStrings(dc_, 0, 0, 399, 399), 0);
        const auto ink = DarkBox();
        ASSERT_GE(ink[2], ink[0]);
        // The ink lies where the turned text box says, and a pick in the middle of the text
        // finds the string; a pick beside it does not.
        const TextStringRecord& t = Entry(0);
        const double w = t.BoxRight - t.BoxLeft, h = t.BoxBottom - t.BoxTop;
        double mx = t.BoxLeft + w / 2, my = t.BoxBottom - h / 2;
        RotatePointAbout(t.BoxLeft, t.BoxBottom, &mx, &my, t.Angle * 0.1);
        EXPECT_TRUE(ink[0] <= mx && mx <= ink[2] && ink[1] <= my && my <= ink[3]);
        VectorEdit.PickFrom = {mx, my};
        double corners[10] = {};
        EXPECT_EQ(IsPickInTextBox(0.5, 0, corners), 1);
        EXPECT_EQ(corners[0], t.BoxLeft);
        EXPECT_EQ(corners[1], t.BoxBottom);
        EXPECT_EQ(corners[8], corners[0]);
        // Every dark pixel lies in the turned box, widened by a pixel for the rounding.
        for (int y = ink[1]; y <= ink[3]; y += 2)
            for (int x = ink[0]; x <= ink[2]; x += 2)
                if (Dark(x, y)) {
                    VectorEdit.PickFrom = {x + 0.5, y + 0.5};
                    ASSERT_EQ(IsPickInTextBox(2.0, 0, corners), 1) << x << "," << y;
                }
        double bx = t.BoxLeft - 10, by = t.BoxBottom - h / 2;
        RotatePointAbout(t.BoxLeft, t.BoxBottom, &bx, &by, t.Angle * 0.1);
        VectorEdit.PickFrom = {bx, by};
        EXPECT_EQ(IsPickInTextBox(2.0, 0, corners), 0);
    }
}

TEST_F(TextDrawingTest, TheVectorEditorsPickFindsATurnedStringOnlyInItsTurnedBox) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    InstallTextDrawing();
    ApplicationDefaults.OcrDisplayMode = 1;
    ApplicationDefaults.GrabSnapDistance = 2.0;
    ASSERT_EQ(AddTextString("HELLO WORLD", 30, 200, 300, 30), 0);
    const TextStringRecord& t = Entry(0);
    const double w = t.BoxRight - t.BoxLeft, h = t.BoxBottom - t.BoxTop;
    ModifyModes query;
    query.EntityPickMode = query.QueryTypeMode = 1;
    // The middle of the text, turned with it, is the string.
    double mx = t.BoxLeft + w / 2, my = t.BoxBottom - h / 2;
    RotatePointAbout(t.BoxLeft, t.BoxBottom, &mx, &my, t.Angle * 0.1);
    VectorEdit.PickFrom = {mx, my};
    EXPECT_EQ(ModifyVector({}, {}, query).entityText, "Entity: TEXT");
    // The far corner of the box around the turned text holds no text: nothing is picked there.
    double cx = t.BoxLeft + w, cy = t.BoxBottom;
    RotatePointAbout(t.BoxLeft, t.BoxBottom, &cx, &cy, t.Angle * 0.1);
    double covered[4];
    MeasureTextStringCovered(covered, {}, 0);
    const double emptyX = cx < t.BoxLeft ? covered[0] + 3 : covered[2] - 3;
    const double emptyY = my < t.BoxBottom ? covered[3] - 3 : covered[1] + 3;
    VectorEdit.PickFrom = {emptyX, emptyY};
    double corners[10];
    ASSERT_EQ(IsPickInTextBox(2.0, 0, corners), 0) << "the probe lies in the turned box";
    EXPECT_TRUE(ModifyVector({}, {}, query).entityText.empty());
}

TEST_F(TextDrawingTest, BoxCornersMeetARectangleOnlyByACorner) {
    ASSERT_EQ(AddTextString("X", 20, 10, 100, 0), 0);
    TextStringRecord& t = Entry(0);
    t.BoxLeft = 10, t.BoxTop = 80, t.BoxRight = 60, t.BoxBottom = 100;
    EXPECT_EQ(GetTextBoxCorners(0, 0, 55, 95, 70, 120), 1);
    EXPECT_EQ(GetTextBoxCorners(0, 0, 20, 85, 40, 95), 0); // inside the box, no corner in it
    EXPECT_EQ(GetTextBoxCorners(5, 0, 65, 105, 80, 120), 1); // widened onto the corner
    // A turned box: the lower edge of the widened box is inside, the upper edge outside.
    t.Angle = 900; // a quarter turn up about (10, 100)
    VectorEdit.PickFrom = {9.0, 70.0};
    double c[10];
    EXPECT_EQ(IsPickInTextBox(1.0, 0, c), 1);
    // (right, top) turned up about (10, 100): the 50 along the base line now points up, the 20 of
    // the height to the left.
    EXPECT_NEAR(c[4], -10.0, 1e-9);
    EXPECT_NEAR(c[5], 50.0, 1e-9);
    VectorEdit.PickFrom = {30.0, 70.0}; // where the unturned box would be
    EXPECT_EQ(IsPickInTextBox(1.0, 0, c), 0);
}

TEST_F(TextDrawingTest, DeletedAndFilteredStringsAreNotDrawn) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    MakeSurface(200, 100);
    EXPECT_EQ(DrawTextStrings(dc_, 0, 0, 199, 99), 0); // empty table
    ASSERT_EQ(AddTextString("HI", 30, 20, 60, 0), 0);
    Entry(0).Length = -Entry(0).Length;
    ASSERT_EQ(DrawTextStrings(dc_, 0, 0, 199, 99), 0);
    EXPECT_LT(DarkBox()[2], 0);
    Entry(0).Length = -Entry(0).Length;
    TextDrawing.RepaintMarkFilter = -1; // only negative marks
    ASSERT_EQ(DrawTextStrings(dc_, 0, 0, 199, 99), 0);
    EXPECT_LT(DarkBox()[2], 0);
    TextDrawing.RepaintMarkFilter = 0;
    ASSERT_EQ(DrawTextStrings(dc_, 0, 0, 199, 99), 0);
    EXPECT_GE(DarkBox()[2], 0);
}

TEST_F(TextDrawingTest, OutlineVectorsFollowTheGlyphOutlinesOfTheFont) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    MakeSurface(400, 200);
    ASSERT_EQ(AddTextString("HEO", 40, 50, 120, 0), 0);
    const TextStringRecord t = Entry(0);
    // The font's own outlines at the string's size, placed as the conversion places them.
    const gdi::FontHandle f = text::CreateFont(-40, 0, 0, 0, 400, 0, 0, 0, 1, 0, text::CLIP_LH_ANGLES, 0, 0, "Arial");
    gdi::SelectObject(dc_, f);
    gdi::Size extent;
    ASSERT_TRUE(text::GetTextExtentPoint32(dc_, "HEO", &extent));
    text::TextMetric tm;
    ASSERT_TRUE(text::GetTextMetrics(dc_, &tm));
    std::vector<PointD> expected;
    double pen = 50;
    double baseline = 0;
    for (const char ch : std::string("HEO")) {
        text::GlyphMetrics gm;
        std::vector<text::OutlineContour> contours;
        ASSERT_TRUE(text::GetGlyphOutline(dc_, uint8_t(ch), &gm, &contours));
        if (ch == 'H') baseline = 120 - extent.cy + gm.gmptGlyphOrigin.y + RoundHalfAway(3.0 / 16 * (tm.tmHeight - tm.tmInternalLeading));
        for (const auto& c : contours) {
            expected.push_back({pen + c.pfxStart.x / 65536.0, baseline - c.pfxStart.y / 65536.0});
            for (const auto& r : c.curves)
                if (r.wType == text::TT_PRIM_LINE)
                    for (const auto& p : r.apfx) expected.push_back({pen + p.x / 65536.0, baseline - p.y / 65536.0});
        }
        pen += gm.gmCellIncX;
    }
    gdi::SelectObject(dc_, gdi::GetStockObject(gdi::SYSTEM_FONT));
    gdi::DeleteObject(f);

    ASSERT_EQ(ConvertTextToVectors(dc_, 0, 0, 0, 0), 0);
    ASSERT_GT(VectorStore.VectorRecordCount, 0);
    std::vector<PointD> got, ends; // LINE ends; LINE and BEZIER ends
    int lines = 0, beziers = 0;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        EXPECT_EQ(r.red, t.Red);
        if (r.type == kVectorLine) ++lines, got.push_back({r.x1, r.y1}), got.push_back({r.x2, r.y2});
        if (r.type == kVectorBezier) ++beziers, ends.push_back(r.part == 1 ? PointD{r.x1, r.y1} : PointD{r.x2, r.y2});
    }
    EXPECT_GT(lines, 10); // H and E are straight lines
    EXPECT_GT(beziers, 4); // O is curves
    // The converted corners are the font's corners: placed within a pixel of where the font puts
    // them (the placement rounds to whole pixels), and in shape within a tenth of a pixel.
    const auto lowest = [](const std::vector<PointD>& set, bool y) {
        double v = 1e9;
        for (const PointD& p : set) v = std::min(v, y ? p.y : p.x);
        return v;
    };
    const double dx = lowest(got, false) - lowest(expected, false), dy = lowest(got, true) - lowest(expected, true);
    EXPECT_LE(std::fabs(dx), 1.0);
    EXPECT_LE(std::fabs(dy), 1.0 + 1.0 / 64); // and the font's own 1/64 pixel grid
    const auto nearest = [](const std::vector<PointD>& set, PointD p) {
        double best = 1e9;
        for (const PointD& q : set) best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
        return best;
    };
    ends.insert(ends.end(), got.begin(), got.end());
    for (const PointD& p : expected) EXPECT_LE(nearest(ends, {p.x + dx, p.y + dy}), 0.1) << p.x << "," << p.y;
    for (const PointD& p : got) EXPECT_LE(nearest(expected, {p.x - dx, p.y - dy}), 0.1) << p.x << "," << p.y;
    EXPECT_EQ(VectorDrawingState.VectorPolyPieces, 0);
}

TEST_F(TextDrawingTest, PolyPolyOutlinesKeepCountersWhiteInOneEntity) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    MakeSurface(200, 200);
    ASSERT_EQ(AddTextString("o", 40, 50, 120, 0), 0);
    Entry(0).Red = 10, Entry(0).Green = 20, Entry(0).Blue = 30;
    ASSERT_EQ(ConvertTextToVectors(dc_, 0, 0, 0, kVectorPolygonSolid), 0);
    int firsts = 0, starts = 0, white = 0;
    for (int64_t i = 0; i < VectorStore.VectorRecordCount; ++i) {
        ASSERT_EQ(ReadVectorRecord(i), 0);
        const VectorRecord& r = VectorStore.VectorRecordBuffer;
        EXPECT_EQ(r.type, kVectorPolygonSolid);
        firsts += r.part == 1;
        starts += r.polyPieces == 1;
        if (r.red == 255 && r.green == 255 && r.blue == 255) {
            ++white;
            EXPECT_EQ(r.windingFill, 2);
        } else {
            EXPECT_EQ(r.red, 10);
            EXPECT_EQ(r.windingFill, 1);
        }
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(starts, 2);
    EXPECT_GT(white, 0);
}

TEST_F(TextDrawingTest, AsciiExportKeepsTheLayoutAndReadsBack) {
    const std::string out = Shell.WorkDirectory + "strings.txt";
    // No store yet: reported, no dialog asked.
    bool asked = false;
    EXPECT_EQ(SaveTextStringsAsAscii([&](std::string*) { return asked = true; }), -1);
    EXPECT_FALSE(asked);
    ASSERT_EQ(AddTextString("ABCDE", 20, 10, 100, 0), 0);
    ASSERT_EQ(AddTextString("XY", 20, 100, 100, 0), 0);
    ASSERT_EQ(AddTextString("NEXT", 20, 10, 150, 0), 0);
    ASSERT_EQ(AddTextString("GONE", 20, 10, 160, 0), 0);
    ASSERT_EQ(AddTextString("LOW", 20, 38, 180, 0), 0);
    Entry(3).Length = -Entry(3).Length;
    // A cancelled dialog writes nothing.
    EXPECT_EQ(SaveTextStringsAsAscii([](std::string*) { return false; }), -1);
    morvanta::test::WriteFileText(out, "old");
    ASSERT_EQ(SaveTextStringsAsAscii([&](std::string* p) { return *p = out, true; }), 0);
    EXPECT_EQ(Ocr.OcrSpaceWidth, 14); // 0.7 x 20 of the leftmost string
    // trunc(91 / 14) - 5 = 1 blank; 50 / 20 gives two line breaks; LOW is 28 / 14 = 2 cells in.
    EXPECT_EQ(morvanta::test::ReadFileText(out), "ABCDE XY\r\n\r\nNEXT\r\n  LOW\r\n\r\n");
    // An empty table with a store gives one empty line.
    TextStrings.TextStringLast = -1;
    ASSERT_EQ(SaveTextStringsAsAscii([&](std::string* p) { return *p = out, true; }), 0);
    EXPECT_EQ(morvanta::test::ReadFileText(out), "\r\n");
    // A folder that cannot hold the file: reported, nothing written.
    EXPECT_EQ(SaveTextStringsAsAscii([&](std::string* p) { return *p = out + "/none/x.txt", true; }), -1);
}

TEST_F(TextDrawingTest, RecognisedCharactersShowInTheirClassColourWithBoxAndConfidence) {
    if (!HaveFonts()) GTEST_SKIP() << "no Arial-compatible font";
    MakeSurface(200, 100);
    TextStrings.RasterObjectLast = 1;
    Ocr.ObjectBox[0] = {20, 20, 50, 60};
    Ocr.Characters[0] = {};
    Ocr.Characters[0].Char = 'H', Ocr.Characters[0].Class = kClassUpper, Ocr.Characters[0].Confidence = 97;
    Ocr.Characters[0].Height = 40, Ocr.Characters[0].BaseLine = 60, Ocr.Characters[0].OrderKey = 1;
    Ocr.ObjectBox[1] = {120, 20, 150, 60};
    Ocr.Characters[1] = {};
    Ocr.Characters[1].Char = 'X', Ocr.Characters[1].Class = kClassNone, Ocr.Characters[1].Height = 40;
    Ocr.Characters[1].BaseLine = 60;
    DrawRecognisedChars(dc_, 0, 0, 199, 99);
    int blue = 0, other = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const gdi::ColorRef c = gdi::GetPixel(dc_, x, y);
            if (c == gdi::Rgb(0, 0, 255)) ++blue;
            else if (c != gdi::Rgb(255, 255, 255) && x > 110) ++other;
        }
    EXPECT_GT(blue, 100); // the H and its figures in the upper-case blue
    EXPECT_GT(other, 0);  // the class-0 object: its dotted box only
    for (int y = 25; y < 56; ++y)
        for (int x = 125; x < 146; ++x) ASSERT_EQ(gdi::GetPixel(dc_, x, y), gdi::Rgb(255, 255, 255));
}

} // namespace
