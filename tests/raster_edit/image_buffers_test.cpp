// Image buffers and raster undo: the undo ring through SaveRasterEdit and UnDo, copy/paste/move
// round trips, the widening and clamping of the saved rectangle, and the failures that must leave
// the raster and the undo state as they were.
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/gdi/blit.h"
#include "platform/ui/message_box.h"
#include "raster_edit/image_buffers.h"
#include "tests/raster_edit/colour_test_support.h"

#include <array>
#include <filesystem>
#include <random>

namespace {

using platform::gdi::SRCAND;
using platform::gdi::SRCCOPY;

// Rasters with reproducible contents are edited, pasted into and undone, and their bytes are
// compared with copies taken beforehand. An edit keeps a fixed order: SaveRasterEdit first puts
// the old pixels of a rectangle into the EditBuffer, moving a step already held there to an undo
// file unless undo is restricted, and only then do the pixels change. RasterUndoCommandStep takes
// the steps back, newest first. The buffers, the undo ring, the paste settings and the message box
// log are global, so cases that loop reset them, and the log is cleared before a message is looked
// for.
class ImageBuffersTest : public ColourTest {
  protected:
    // A raster of the depth with a fixed pseudo-random pattern.
    static void MakePatterned(int width, int height, int bits, unsigned seed = 7) {
        Make(width, height, bits);
        std::mt19937 random(seed);
        // The fill covers whole rows with their padding, and the product is taken in 64 bits so
        // that it cannot overflow an int. A given seed yields the same bytes on every platform,
        // because the standard fixes the output of mt19937.
        const int64_t bytes = int64_t(WorkingRaster.RasterStride) * height;
        for (int64_t i = 0; i < bytes; ++i)
            WorkingRaster.RasterBits[i] = static_cast<uint8_t>(random());
    }
    static std::vector<uint8_t> Pixels() {
        // The copy includes the row padding, so comparing two of them demands identical memory and
        // not just identical visible pixels.
        return {WorkingRaster.RasterBits,
                WorkingRaster.RasterBits + int64_t(WorkingRaster.RasterStride) * RasterHeight()};
    }
    static uint32_t At(int x, int y) {
        // The value is raw for the depth: a table index up to 8 bits, the packed colour at 24.
        return ReadRowPixel(Row(y), x, WorkingRaster.BitMapInfo.bmiHeader.biBitCount);
    }
    static void Set(int x, int y, uint32_t v) {
        WriteRowPixel(Row(y), x, WorkingRaster.BitMapInfo.bmiHeader.biBitCount, v);
    }
    // A raster change as a command makes it: the undo step first, then the pixels.
    static void Change(int left, int top, int right, int bottom, uint32_t value) {
        // A failed ASSERT in this helper leaves only the helper, not the test that called it; the
        // pixels then stay unchanged. All four bounds are inclusive.
        ASSERT_EQ(SaveRasterEdit(left, top, right, bottom), 0);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                Set(x, y, value);
    }
    static bool Shown(const std::string& text) {
        // The whole log is searched for a part of the text, so an old message would count too
        // unless the log was cleared first.
        for (const auto& box : platform::ui::MessageBoxLog())
            if (box.text.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ImageBuffersTest, UndoRingKeepsTheNewestStepsAndUndoesThemNewestFirst) {
    ApplicationDefaults.UndoLevels = 3;
    MakePatterned(40, 30, 8);
    // states[0] is the untouched raster and states[k] the raster after change k.
    std::vector<std::vector<uint8_t>> states{Pixels()};
    for (int step = 0; step < 5; ++step) {
        // Each rectangle is 10 by 8 and lies 3 right and 2 down from the one before, so neighbours
        // overlap. Undoing them in a wrong order would leave wrong pixels in the shared area.
        Change(3 * step, 2 * step, 3 * step + 9, 2 * step + 7, static_cast<uint32_t>(10 + step));
        states.push_back(Pixels());
    }
    // Five changes with three levels: the EditBuffer and three files, the first change's copy lost.
    EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, 3);
    EXPECT_FALSE(std::filesystem::exists(UndoFilePath(kUndoRaster, 1)));
    for (int expected = 4; expected >= 1; --expected) {
        // Each undo must refill the EditBuffer from the next file, or the following round would
        // find nothing to take back. The first round undoes change 5 and gives states[4]; the
        // fourth undoes change 2 and gives states[1].
        ASSERT_TRUE(ImageBuffers.EditBuffer.Exists()) << expected;
        EXPECT_EQ(RasterUndoCommandStep({}), 0);
        EXPECT_EQ(Pixels(), states[size_t(expected)]) << "after undoing change " << expected + 1;
    }
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
    platform::ui::ClearMessageBoxLog();
    // An undo with nothing left reports this in a message box and still returns 0. The raster
    // stays at states[1], because the step that led back to states[0] was dropped from the ring.
    EXPECT_EQ(RasterUndoCommandStep({}), 0);
    EXPECT_TRUE(Shown("Undo Buffer is Empty"));
    EXPECT_EQ(Pixels(), states[1]);
}

TEST_F(ImageBuffersTest, CopyPasteMoveAndUndoRoundTripsAreByteIdenticalAtEveryDepth) {
    struct Case {
        int bits;
        int left, top, right, bottom; // source area
        double toX, toY;              // paste position
    };
    // Odd columns put 1- and 4-bit runs off their byte boundaries on both sides.
    for (const Case c : {Case{1, 3, 2, 40, 19, 21.0, 9.0}, Case{1, 0, 0, 15, 7, 5.0, 30.0},
                         Case{4, 1, 1, 22, 12, 30.0, 14.0}, Case{8, 5, 4, 30, 20, 17.0, 3.0},
                         Case{24, 2, 3, 25, 17, 30.0, 20.0}}) {
        SCOPED_TRACE(c.bits);
        // The reset drops what the previous depth left behind, so each case starts with its own
        // raster and undo state.
        ResetAll();
        MakePatterned(64, 40, c.bits, unsigned(c.bits));
        const std::vector<uint8_t> before = Pixels();
        // Both edges belong to the area, hence the 1: columns 3 to 40 are 38 pixels.
        const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
        ASSERT_EQ(FillPasteBuffer({}, c.left, c.top, c.right, c.bottom, 1), 0);
        ASSERT_EQ(FillMoveBuffer({}, c.left, c.top, c.right, c.bottom, 1), 0);
        EXPECT_EQ(ImageBuffers.MoveBuffer.pixels, ImageBuffers.PasteBuffer.pixels);
        const int x0 = int(c.toX), y0 = int(c.toY);
        // The target area is saved and not the source, since the paste overwrites the target. It
        // has to happen before the paste, or the undo would put the pasted pixels back.
        ASSERT_EQ(SaveRasterEdit(x0, y0, x0 + w - 1, y0 + h - 1), 0);
        RasterPaste.PastePositionX = c.toX, RasterPaste.PastePositionY = c.toY;
        RasterPaste.PasteRasterOp = SRCCOPY;
        ASSERT_EQ(PastePasteBuffer({}), 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                // Expected values come from the copy made before the paste, because source and
                // target overlap in some cases. In the first case the target pixel (21, 9) must
                // hold what was at (3, 2).
                const bool inTarget = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                const uint32_t expected = inTarget ? ReadRowPixel(before.data() + int64_t(y - y0 + c.top) *
                                                                                      WorkingRaster.RasterStride,
                                                                  x - x0 + c.left, c.bits)
                                                   : ReadRowPixel(before.data() + int64_t(y) * WorkingRaster.RasterStride,
                                                                  x, c.bits);
                ASSERT_EQ(At(x, y), expected) << x << "," << y;
            }
        ASSERT_EQ(RasterUndoCommandStep({}), 0);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(ImageBuffersTest, SavedRectangleIsWidenedByHalfThePenAndClampedToTheImage) {
    struct Case {
        int pen;
        int left, top, right, bottom;
        int eLeft, eTop, eRight, eBottom;
    };
    // Half the pen is an integer division: 5 widens by 2, so 10 to 20 becomes 8 to 22, and both 1
    // and 0 widen by nothing. With pen 4, the left edge -7 - 2 = -9 is clamped to 0 and the right
    // edge 60 + 2 = 62 to 49, the last column. With pen 3 the single pixel at the corner grows by
    // 1 to the right and downwards only.
    for (const Case c : {Case{5, 10, 10, 20, 20, 8, 8, 22, 22}, Case{1, 10, 10, 20, 20, 10, 10, 20, 20},
                         Case{0, 10, 10, 20, 20, 10, 10, 20, 20}, Case{4, -7, 25, 60, 45, 0, 23, 49, 29},
                         Case{3, 0, 0, 0, 0, 0, 0, 1, 1}}) {
        SCOPED_TRACE(c.pen);
        ResetAll();
        MakePatterned(50, 30, 8);
        ApplicationDefaults.RasterPenWidth = c.pen;
        ASSERT_EQ(SaveRasterEdit(c.left, c.top, c.right, c.bottom), 0);
        const RasterBuffer& e = ImageBuffers.EditBuffer;
        EXPECT_EQ((std::array<int, 4>{e.left, e.top, e.right, e.bottom}),
                  (std::array<int, 4>{c.eLeft, c.eTop, c.eRight, c.eBottom}));
        EXPECT_EQ(e.Width(), c.eRight - c.eLeft + 1);
        EXPECT_EQ(e.Height(), c.eBottom - c.eTop + 1);
        // Memory row 0 is the bottom row of the rectangle.
        EXPECT_EQ(ReadRowPixel(e.pixels.data(), 0, 8), At(c.eLeft, c.eBottom));
    }
}

TEST_F(ImageBuffersTest, AnUndoFileThatCannotBeWrittenStopsTheEditBeforeTheRasterChanges) {
    MakePatterned(32, 16, 4);
    const std::vector<uint8_t> original = Pixels();
    // The first step stays in memory and needs no file. Only the next save has to write it out,
    // and that is the one that fails below.
    Change(2, 2, 9, 9, 3);
    const std::vector<uint8_t> afterFirst = Pixels();
    const std::vector<uint8_t> heldStep = ImageBuffers.EditBuffer.pixels;
    // The undo folder is now a plain file: nothing can be written into it.
    std::filesystem::remove_all(Shell.UndoDirectory);
    morvanta::test::WriteFileText(Shell.UndoDirectory, "x");
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(SaveRasterEdit(0, 0, 31, 15), kUndoFileNotWritten);
    EXPECT_TRUE(Shown("file has not been opened"));
    EXPECT_EQ(ImageBuffers.EditBufferFailed, 1);
    // The failing save must leave the raster alone, and the caller has to stop on its return code
    // before it draws.
    EXPECT_EQ(Pixels(), afterFirst);
    EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, 0);
    // The first change is still the one UnDo takes back.
    ASSERT_EQ(ImageBuffers.EditBuffer.pixels, heldStep);
    // The refused save asked for a rectangle starting at 0, so a left edge of 2 shows that the
    // buffer still describes the first change.
    EXPECT_EQ(ImageBuffers.EditBuffer.left, 2);
    std::filesystem::remove(Shell.UndoDirectory);
    std::filesystem::create_directories(Shell.UndoDirectory);
    ASSERT_EQ(RasterUndoCommandStep({}), 0);
    EXPECT_EQ(Pixels(), original);
}

TEST_F(ImageBuffersTest, PasteAtAFractionalPositionTruncatesAndClips) {
    Make(30, 20, 8);
    // A 4 x 5 buffer of distinct values.
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 3, 4, 0), 0);
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 4; ++i)
            WriteRowPixel(p.RowFromTop(j), i, 8, uint32_t(j * 4 + i + 1));
    // Truncation goes towards zero, so -3.2 gives -3 and -1.9 gives -1, where rounding down would
    // give -4 and -2. At row -3 only the buffer rows 3 and 4 are visible, on raster rows 0 and 1.
    // At column -1 the first buffer column is cut off, and at column 28 just two of the four fit
    // into a width of 30.
    for (const auto& [x, y, col, row] : {std::array<double, 4>{10.7, -3.2, 10, -3}, {-1.9, 17.6, -1, 17},
                                         {28.5, 0.0, 28, 0}}) {
        SCOPED_TRACE(x);
        Make(30, 20, 8);
        const std::vector<uint8_t> before = Pixels();
        RasterPaste.PastePositionX = x, RasterPaste.PastePositionY = y;
        RasterPaste.PasteRasterOp = SRCCOPY;
        ASSERT_EQ(PastePasteBuffer({}), 0);
        for (int iy = 0; iy < 20; ++iy)
            for (int ix = 0; ix < 30; ++ix) {
                // i and j are the pixel's place inside the buffer; outside 0 to 3 and 0 to 4 the
                // raster must be unchanged.
                const int i = ix - int(col), j = iy - int(row);
                const uint32_t expected = i >= 0 && i < 4 && j >= 0 && j < 5
                                              ? uint32_t(j * 4 + i + 1)
                                              : before[size_t(iy * WorkingRaster.RasterStride + ix)];
                ASSERT_EQ(At(ix, iy), expected) << ix << "," << iy;
            }
    }
}

TEST_F(ImageBuffersTest, MergePasteKeepsTheInkOfBothAndASwappedBufferIsSwappedBack) {
    Make(16, 8, 1);
    for (int x = 0; x < 16; x += 2)
        Set(x, 1, 0); // black dots on the raster
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 15, 7, 0), 0);
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    for (int i = 0; i < 16; i += 3)
        WriteRowPixel(p.RowFromTop(1), i, 1, 0); // black dots in the paste
    const std::vector<uint8_t> unswapped = p.pixels;
    // The preview has negated the buffer.
    for (uint8_t& b : p.pixels)
        b = uint8_t(~b);
    // The flag says that the bytes are negated at the moment. The paste has to negate them back
    // before it draws, and clear the flag so that a later paste does not negate them again.
    RasterPaste.PasteSwapped = 1;
    RasterPaste.PasteRasterOp = SRCAND;
    ASSERT_EQ(PastePasteBuffer({}), 0);
    EXPECT_EQ(RasterPaste.PasteSwapped, 0);
    EXPECT_EQ(p.pixels, unswapped);
    // Black is 0 in this raster, so a bitwise AND is white only where both sides are white. Column
    // 3 is white on the raster but black in the paste and turns black; column 5 is white in both
    // and stays white.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(At(x, 1), (x % 2 == 0 || x % 3 == 0) ? 0u : 1u) << x;
    EXPECT_EQ(At(0, 0), 1u);
}

TEST_F(ImageBuffersTest, BufferTablesFollowTheRasterDepth) {
    Make(8, 8, 24);
    WorkingRaster.ColorTable24 = 1;
    (void)WorkingRaster.BitMapInfo.ResizeColors(256);
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 3, 3, 1), 0);
    // Both buffers are filled from the same raster, a 24-bit one with a table. The PasteBuffer
    // carries the 256 entries along, while the EditBuffer has none and a count of 0.
    ASSERT_EQ(SaveEditBuffer({}, 0, 0, 3, 3), 0);
    EXPECT_EQ(ImageBuffers.PasteBuffer.header.bmiColors.size(), 256u);
    EXPECT_EQ(ImageBuffers.PasteBuffer.header.bmiHeader.biClrUsed, 256u);
    EXPECT_TRUE(ImageBuffers.EditBuffer.header.bmiColors.empty());
    EXPECT_EQ(ImageBuffers.EditBuffer.header.bmiHeader.biClrUsed, 0u);
    WorkingRaster.ColorTable24 = 0;
    ASSERT_EQ(SaveEditBuffer({}, 0, 0, 3, 3), 0);
    // Without a table the count is 2 to the power of 24, the number of colours 24 bits can
    // express.
    EXPECT_EQ(ImageBuffers.EditBuffer.header.bmiHeader.biClrUsed, 16777216u);
    ResetAll();
    Make(8, 8, 4);
    ASSERT_EQ(FillMoveBuffer({}, 1, 1, 4, 2, 1), 0);
    EXPECT_EQ(ImageBuffers.MoveBuffer.header.bmiColors.size(), 16u);
    // Four pixels of 4 bits take 2 bytes, padded to 4; the two rows from 1 to 2 then make 8 bytes.
    EXPECT_EQ(ImageBuffers.MoveBuffer.stride, 4);
    EXPECT_EQ(ImageBuffers.MoveBuffer.header.bmiHeader.biSizeImage, 8u);
}

TEST_F(ImageBuffersTest, RestrictedUndoTakesBackOnlyTheMostRecentChange) {
    MakePatterned(20, 20, 8);
    UndoFiles.RasterUndoRestricted = 1;
    Change(0, 0, 4, 4, 1);
    Change(5, 5, 9, 9, 2);
    const std::vector<uint8_t> afterSecond = Pixels();
    Change(10, 10, 14, 14, 3);
    // With restricted undo a held step is replaced by the next one and not written to disk, so the
    // folder stays empty after three changes.
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
    ASSERT_EQ(RasterUndoCommandStep({}), 0);
    EXPECT_EQ(Pixels(), afterSecond);
    EXPECT_FALSE(ImageBuffers.EditBuffer.Exists());
    platform::ui::ClearMessageBoxLog();
    EXPECT_EQ(RasterUndoCommandStep({}), 0);
    EXPECT_TRUE(Shown("Undo Buffer is Empty"));
    EXPECT_EQ(Pixels(), afterSecond);
}

TEST_F(ImageBuffersTest, OversizedOrEmptyRectanglesAreRefusedAndTheOldBufferKept) {
    Make(16, 16, 24);
    ASSERT_EQ(FillPasteBuffer({}, 0, 0, 7, 7, 1), 0);
    const std::vector<uint8_t> held = ImageBuffers.PasteBuffer.pixels;
    // The first two areas are far too large; 70001 by 70001 pixels at 3 bytes is over 14 thousand
    // million bytes. The third has a width of 4 - 5 + 1 = 0. The last is 4294967295 wide, which no
    // longer fits an int, so the size has to be worked out in a wider type.
    for (const auto& r : {std::array<int, 4>{0, 0, 2000000000, 10}, {0, 0, 70000, 70000}, {5, 5, 4, 9},
                          {-2147483647, 0, 2147483647, 0}}) {
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(FillPasteBuffer({}, r[0], r[1], r[2], r[3], 1), kBufferNoMemory) << r[2];
        EXPECT_TRUE(Shown("Could not create PasteBuffer memory"));
        // The old contents survive because a refusal must come before the existing buffer is given
        // up.
        EXPECT_EQ(ImageBuffers.PasteBuffer.pixels, held);
    }
}

TEST_F(ImageBuffersTest, ADeeperPasteTakesTheNearestTableColour) {
    // Grey 4-bit raster; a 24-bit buffer drawn into it.
    Make(8, 4, 4);
    RasterBuffer& p = ImageBuffers.PasteBuffer;
    // The buffer is put together by hand to get a depth other than the raster's. Three pixels of 3
    // bytes are 9 bytes, padded to a stride of 12, so the last three zeros are padding and not a
    // fourth pixel.
    p = RasterBuffer{};
    p.header.bmiHeader.biWidth = 3;
    p.header.bmiHeader.biHeight = 1;
    p.header.bmiHeader.biBitCount = 24;
    p.stride = 12;
    p.pixels = {0, 0, 0, 250, 250, 250, 120, 120, 120, 0, 0, 0};
    RasterPaste.PasteRasterOp = SRCCOPY;
    RasterPaste.PastePositionX = 1, RasterPaste.PastePositionY = 2;
    ASSERT_EQ(PastePasteBuffer({}), 0);
    EXPECT_EQ(At(1, 2), 0u);
    EXPECT_EQ(At(2, 2), 15u);
    // The expected index comes from the same nearest-colour search that the paste should agree
    // with, not from a fixed number.
    EXPECT_EQ(At(3, 2), FindNearestPaletteEntry(120, 120, 120, WorkingRaster.BitMapInfo.bmiColors.data(), 16));
}

} // namespace
