// Labelling: objects with boxes and seeds, the bounded table and fill, and touching characters.
#include "recognition/ocr/labelling.h"

#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "tests/recognition/ocr/ocr_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vectorize_test;

namespace {

class LabellingTest : public morvanta::test::CleanStateTest {};

int LabelAll(int maxSize = 48, int split = 0) {
    return LabelRasterObjects({}, 0, 0, Width() - 1, Height() - 1, maxSize, maxSize, split, WorkingRaster.RasterBits);
}

TEST_F(LabellingTest, OnePointRectangles) {
    MakeRaster(40, 40);
    FillInk(10, 10, 14, 20);
    FillInk(30, 5, 30, 5);
    // Paper: nothing.
    EXPECT_EQ(LabelRasterObjects({}, 2, 2, 2, 2, 64000, 64000, 0, WorkingRaster.RasterBits), 0);
    EXPECT_EQ(TextStrings.RasterObjectLast, -1);
    // Ink: exactly its object, no status text.
    Status = {};
    EXPECT_EQ(LabelRasterObjects({}, 12, 20, 12, 20, 64000, 64000, 0, WorkingRaster.RasterBits), 1);
    EXPECT_EQ(Status.MessageText, "");
    const ObjectBoxRecord b = Ocr.ObjectBox[0];
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right, 14);
    EXPECT_EQ(b.bottom, 20);
    EXPECT_EQ(CountInk(0, 0, 25, 39), 0); // cleared from the bits passed in
    EXPECT_TRUE(Ink(30, 5));
}

TEST_F(LabellingTest, ObjectsInScanOrderWithSeedsOnTheirInk) {
    MakeRaster(60, 40);
    FillInk(30, 5, 30, 5);             // a single pixel
    FillInk(5, 10, 9, 30);             // a bar
    DrawLine(20, 30, 40, 12, 1);       // a diagonal: 8-connected
    ASSERT_EQ(LabelAll(), 3);
    const ObjectBoxRecord b0 = Ocr.ObjectBox[0];
    EXPECT_EQ(b0.left, 30);
    EXPECT_EQ(b0.right, 30);
    EXPECT_EQ(b0.top, 5);
    EXPECT_EQ(b0.bottom, 5);
    EXPECT_EQ(Ocr.ObjectBox[1].left, 5);
    EXPECT_EQ(Ocr.ObjectBox[2].left, 20);
    EXPECT_EQ(Ocr.ObjectBox[2].right, 39); // the line's last point is not drawn
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ocr.Characters[size_t(i)].Class, 0);
    EXPECT_EQ(Ocr.ObjectSeed[1].x, 5);
    EXPECT_EQ(Ocr.ObjectSeed[1].y, 10);
}

TEST_F(LabellingTest, ObjectsLargerThanTheLimitsAreDropped) {
    MakeRaster(200, 100);
    FillInk(10, 10, 20, 30);   // 11 x 21: kept
    FillInk(40, 10, 150, 12);  // 111 wide: dropped
    FillInk(160, 5, 165, 90);  // 86 high: dropped
    EXPECT_EQ(LabelAll(48), 1);
    EXPECT_EQ(TextStrings.RasterObjectLast, 0);
}

// A page of specks far beyond the table ends the pass with its message, the table full and sound.
TEST_F(LabellingTest, AMillionSpecksEndThePassAtTheTableLimit) {
    struct Row {
        int quiet;
        int expectedResult;
        bool message;
    };
    for (const Row& r : {Row{0, kRasterObjectCapacity, true}, Row{1, 0, false}}) {
        ResetAllState();
        MakeRaster(2000, 2000);
        for (int y = 0; y < 2000; y += 2)
            for (int x = 0; x < 2000; x += 2) PutRasterPixel(x, y, 0, WorkingRaster.RasterBits);
        ApplicationDefaults.OcrQuiet = r.quiet;
        EXPECT_EQ(LabelAll(), r.expectedResult);
        EXPECT_EQ(TextStrings.RasterObjectLast, kRasterObjectLastMax);
        const auto& log = platform::ui::MessageBoxLog();
        EXPECT_EQ(!log.empty(), r.message);
        if (r.message) {
            EXPECT_EQ(log.back().caption, "OCR Message");
            EXPECT_NE(log.back().text.find("The number of Raster objects exceeds 32000"), std::string::npos);
        }
        EXPECT_EQ(Ocr.LabellingActive, 0);
    }
}

// The recognition pass keeps what may be a character (as high as the smallest text in a direction
// it reads) and the small marks within a character's reach of one; specks and dashes apart from
// anything of text height take no place in the table. What is of a letter's size a letter's height
// above or below one (acceptance tells a turned label's letters by it) is noted beside the table.
TEST_F(LabellingTest, TheRecognitionPassStoresWhatMayBeTextAndWhatLiesBesideIt) {
    struct Row {
        int rotation;
        std::vector<int> lefts; // of the objects stored, in scan order
        std::vector<int> besideTops; // of the objects noted beside the table
    };
    for (const Row& r : {Row{0, {110, 100}, {105}}, Row{180, {110, 100}, {105}}, Row{90, {335, 300}, {}},
                         Row{-1, {110, 100, 100, 100, 335, 300}, {}}}) {
        SCOPED_TRACE(r.rotation);
        ResetAllState();
        MakeRaster(500, 300); // no resolution: taken as 300 dpi, text from 23 px
        FillInk(100, 50, 103, 79);   // a bar 30 high: a letter standing up
        FillInk(110, 40, 112, 42);   // a dot beside it
        FillInk(300, 150, 302, 152); // a speck far from both bars
        FillInk(300, 250, 329, 253); // a bar 30 wide: a letter of text reading up or down
        FillInk(335, 240, 336, 241); // a dot beside that one
        FillInk(10, 200, 19, 201);   // a dash out of reach of the first bar
        FillInk(100, 100, 108, 103); // a dash below the first bar, out of reach across
        FillInk(100, 105, 120, 116); // a letter of a turned label as far below it
        std::vector<uint8_t> work = CopyPixels();
        Ocr.RasterWorkCopy = work.data();
        ApplicationDefaults.OcrRotation = r.rotation;
        EXPECT_EQ(LabelAll(80, 1), int(r.lefts.size()));
        std::vector<int> lefts;
        for (int i = 0; i <= TextStrings.RasterObjectLast; ++i) lefts.push_back(Ocr.ObjectBox[size_t(i)].left);
        EXPECT_EQ(lefts, r.lefts);
        std::vector<int> tops;
        for (const ObjectBoxRecord& b : Ocr.NeighbourBoxes) tops.push_back(b.top);
        EXPECT_EQ(tops, r.besideTops);
        EXPECT_TRUE(platform::ui::MessageBoxLog().empty());
        Ocr.RasterWorkCopy = nullptr;
    }
}

// A big blob exceeds the fill stack: it is not stored, and the pass ends without harm.
TEST_F(LabellingTest, AnObjectTooLargeForTheFillIsNotStored) {
    MakeRaster(1200, 1200);
    FillInk(0, 0, 1199, 1199);
    (void)LabelRasterObjects({}, 0, 0, 1199, 1199, 64000, 64000, 0, WorkingRaster.RasterBits);
    for (int i = 0; i <= TextStrings.RasterObjectLast; ++i) {
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        EXPECT_LE(b.right - b.left, 1199);
    }
}

// Two letters joined by a hairline at mid-height are cut at the hairline in the work copy.
TEST_F(LabellingTest, TouchingCharactersAreSplitAtTheirBridge) {
    MakeRaster(120, 60);
    FillInk(10, 10, 31, 40); // two blocks 22 wide and 31 high...
    FillInk(35, 10, 56, 40);
    for (int x = 32; x <= 34; ++x) PutRasterPixel(x, 25, 0, WorkingRaster.RasterBits); // ...and a hairline
    // Hollow the blocks so they are letter-like and not solid areas.
    for (int y = 14; y <= 36; ++y)
        for (int x = 14; x <= 52; ++x)
            if (x <= 27 || x >= 39) ClearRasterPixel(x, y, WorkingRaster.RasterBits);
    std::vector<uint8_t> work = CopyPixels();
    Ocr.RasterWorkCopy = work.data();
    ApplicationDefaults.OcrSplitRatio = 0.66;
    ASSERT_EQ(LabelAll(48, 1), 2);
    EXPECT_EQ(Ocr.ObjectBox[0].left, 10);
    EXPECT_EQ(Ocr.ObjectBox[0].right, 31);
    EXPECT_EQ(Ocr.ObjectBox[1].left, 35);
    EXPECT_EQ(Ocr.ObjectBox[1].right, 56);
    // The hairline is erased in the work copy, the blocks are whole.
    for (int x = 32; x <= 34; ++x) EXPECT_EQ(TestRasterPixel(x, 25, work.data()), 0) << x;
    EXPECT_EQ(TestRasterPixel(31, 25, work.data()), 1);
    EXPECT_EQ(TestRasterPixel(35, 25, work.data()), 1);
    Ocr.RasterWorkCopy = nullptr;
}

// A long flat line is no pair of characters: the split test drops it.
TEST_F(LabellingTest, ALongThinLineIsDroppedBySplitTest) {
    MakeRaster(300, 60);
    FillInk(10, 20, 40, 22);
    std::vector<uint8_t> work = CopyPixels();
    Ocr.RasterWorkCopy = work.data();
    ApplicationDefaults.OcrMinCharSize = 2;
    EXPECT_EQ(LabelAll(48, 1), 0);
    Ocr.RasterWorkCopy = nullptr;
}

// The split test takes an object whose inner box holds two ink pixels in every column for a double
// line and drops it; an object of strokes whose inner pixels merely add up to twice its columns (a
// thinned round w: steep strokes put several pixels in a column, its corners none) is a letter
// and is kept, cut into pieces.
TEST_F(LabellingTest, OnlyADoubleLineIsDroppedForTwoPixelsPerColumn) {
    struct Row {
        const char* what;
        bool doubleLine;
        int stored;
    };
    for (const Row& r : {Row{"double line", true, 0}, Row{"letter of strokes", false, 2}}) {
        SCOPED_TRACE(r.what);
        ResetAllState();
        MakeRaster(80, 60);
        // 36 x 25 at (10, 10): the inner box is columns 13 to 42 and rows 13 to 31.
        FillInk(10, 10, 10, 34);
        FillInk(45, 10, 45, 34);
        if (r.doubleLine) {
            FillInk(10, 18, 45, 18);
            FillInk(10, 26, 45, 26);
        } else {
            FillInk(10, 34, 45, 34);
            for (int x = 13; x <= 41; x += 7) FillInk(x, 20, x, 34); // 5 strokes of 12 inner pixels
        }
        int inner = 0;
        for (int y = 13; y <= 31; ++y)
            for (int x = 13; x <= 42; ++x) inner += Ink(x, y) ? 1 : 0;
        ASSERT_EQ(inner, 2 * 30); // both hold twice as many inner pixels as inner columns
        std::vector<uint8_t> work = CopyPixels();
        Ocr.RasterWorkCopy = work.data();
        ApplicationDefaults.OcrSplitTouching = 1;
        ApplicationDefaults.OcrSplitRatio = 0.66;
        EXPECT_EQ(LabelAll(48, 1), r.stored);
        Ocr.RasterWorkCopy = nullptr;
    }
}

// A table full to its last entry still lets the masking and recognition borrow an entry, keeping it.
TEST_F(LabellingTest, ABorrowedEntryIsGivenBack) {
    Ocr.ObjectBox[5] = {1, 2, 3, 4};
    {
        const ObjectSlot slot(5);
        Ocr.ObjectBox[5] = {9, 9, 9, 9};
    }
    EXPECT_EQ(Ocr.ObjectBox[5].left, 1);
    EXPECT_EQ(Ocr.ObjectBox[5].bottom, 4);
}

} // namespace

namespace {

// Ctrl+Shift+O: every object stored gets one POINT record at the middle of its box, the pieces of a
// split each their own; the collecting again of one object's pixels adds none, and without the key
// or without a drawing the labelling is what it always was.
TEST_F(LabellingTest, MarkedObjectsGetAPointRecordAtTheMiddleOfTheirBox) {
    morvanta::test::TempDir dir;
    ApplicationDefaults.VectorWorkFilePath = (dir.Path() / "VECTFILE.DAT").string();
    std::vector<uint8_t> work;
    const auto draw = [&work] {
        MakeRaster(200, 60);
        FillInk(10, 10, 14, 34); // a bar of text height
        FillInk(40, 30, 40, 30); // a speck beside the letters
        // Two hollow letters joined by a hairline at mid-height: split into two.
        FillInk(60, 10, 81, 40);
        FillInk(85, 10, 106, 40);
        for (int x = 82; x <= 84; ++x) PutRasterPixel(x, 25, 0, WorkingRaster.RasterBits);
        for (int y = 14; y <= 36; ++y)
            for (int x = 64; x <= 102; ++x)
                if (x <= 77 || x >= 89) ClearRasterPixel(x, y, WorkingRaster.RasterBits);
        work = CopyPixels();
        Ocr.RasterWorkCopy = work.data();
    };
    const auto points = [] {
        std::vector<std::pair<double, double>> found;
        for (int i = 0; i < VectorStore.VectorRecordCount; ++i) {
            EXPECT_EQ(ReadVectorRecord(i), 0);
            const VectorRecord& r = VectorStore.VectorRecordBuffer;
            EXPECT_EQ(r.type, kVectorPoint);
            EXPECT_EQ(r.x1, r.x2);
            EXPECT_EQ(r.y1, r.y2);
            found.emplace_back(r.x1, r.y1);
        }
        return found;
    };

    // Without the key nothing is written.
    ASSERT_EQ(ResetVectorWorkFile(), 0);
    draw();
    ApplicationDefaults.OcrSplitTouching = 1;
    ApplicationDefaults.OcrSplitRatio = 0.66;
    ASSERT_EQ(LabelAll(48, 1), 4);
    EXPECT_EQ(VectorStore.VectorRecordCount, 0);

    Ocr.MarkLabelledObjects = 1;
    draw();
    TextStrings.RasterObjectLast = -1;
    const int stored = LabelAll(48, 1);
    ASSERT_EQ(stored, 4);
    EXPECT_EQ(Ocr.ObjectBox[2].left, 85); // the second letter of the pair, before the lower speck
    const auto marked = points();
    ASSERT_EQ(int(marked.size()), stored);
    for (int i = 0; i < stored; ++i) {
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        EXPECT_EQ(marked[size_t(i)].first, (b.left + b.right) / 2.0) << i;
        EXPECT_EQ(marked[size_t(i)].second, (b.top + b.bottom) / 2.0) << i;
    }
    EXPECT_EQ(marked[0], (std::pair<double, double>{12.0, 22.0}));
    EXPECT_EQ(marked[3], (std::pair<double, double>{40.0, 30.0}));

    // One object's pixels collected again for recognition: no second mark.
    draw();
    Ocr.CollectObjectPoints = 1;
    EXPECT_EQ(LabelRasterObjects({}, 12, 12, 12, 12, 64000, 64000, 0, WorkingRaster.RasterBits), 1);
    Ocr.CollectObjectPoints = 0;
    EXPECT_EQ(VectorStore.VectorRecordCount, stored);

    // No drawing open: the objects are labelled all the same.
    CloseVectorWorkFile(true);
    draw();
    TextStrings.RasterObjectLast = -1;
    EXPECT_EQ(LabelAll(48, 1), stored);
    Ocr.RasterWorkCopy = nullptr;
}

} // namespace
