// Colour-depth changes, palette normalisation after loading, the colour-table snapshot and the swatch.
#include "colour_test_support.h"

#include "raster_edit/colour_reduction.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/palette_normalise.h"

namespace {
// Small rasters of known pixels and colour tables go through depth changes, palette normalisation,
// the colour-table snapshot, the swatch and the white merge, and the result is read back as
// indices, table entries or 24-bit colours. The functions under test work on global state, chiefly
// WorkingRaster, Colour and ColourTableSnapshot, so a test that builds a second, unrelated raster
// first calls ReleaseRasterImageHandle and ResetAll. Where indices may move, a test compares the
// colour a pixel shows and not its index. The empty handle below stands in wherever a device
// context is asked for.
const platform::gdi::DcHandle kNoDc{};
}

TEST_F(ColourTest, DepthChange24To1To24KeepsBlackInkBlack) {
    const int w = 37, h = 9; // an odd width exercises the row padding at every depth
    Make(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ink is a diagonal, which ends at x = 8 because there are nine rows, and the full
            // column 20. Ink at changing bit positions would show a row that was packed with a
            // wrong offset.
            if (x == y || x == 20)
                Put24(x, y, 0, 0, 0); // black ink
            else if (x > 30)
                Put24(x, y, 240, 240, 235); // off-white paper
        }
    ASSERT_EQ(ChangeColourDepth(kNoDc, 1), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 1);
    // 37 pixels need 37 bits, so 5 bytes, which the 4-byte row alignment of a DIB raises to 8.
    EXPECT_EQ(WorkingRaster.RasterStride, 8);
    EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
    EXPECT_TRUE(Same(Entry(1), Quad(255, 255, 255)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(Index(x, y), (x == y || x == 20) ? 0 : 1) << x << "," << y;
    EXPECT_EQ(Shell.MessageBuffer.find("(2)") != std::string::npos, true);

    // Going back up cannot bring back lost colours: the paper of 240, 240, 235 became index 1 in
    // the 1-bit raster and so returns as pure white.
    ASSERT_EQ(ChangeColourDepth(kNoDc, 24), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 24);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(WorkingRaster.ColorTable24, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_TRUE(Same(Get24(x, y), (x == y || x == 20) ? Quad(0, 0, 0) : Quad(255, 255, 255)))
                << x << "," << y;
}

TEST_F(ColourTest, DepthChangeBetweenIndexedDepths) {
    // 1 -> 8: clear bits index 0, set bits index 1, the new entries white; the white entry 1 is
    // then merged into the last entry, so white paper ends on 255.
    Make(10, 2, 1);
    PutIndex(3, 0, 0), PutIndex(4, 1, 0);
    ASSERT_EQ(ChangeColourDepth(kNoDc, 8), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_EQ(Index(3, 0), 0);
    // This pixel was never written, so its bit is still set: it becomes index 1 first and 255
    // after the merge.
    EXPECT_EQ(Index(5, 0), 255);
    EXPECT_EQ(Index(4, 1), 0);
    EXPECT_TRUE(Same(Entry(1), Quad(255, 255, 255)));
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiColors.size(), 256u);
    for (int i = 2; i < 256; ++i)
        EXPECT_TRUE(Same(Entry(i), Quad(255, 255, 255))) << i;
    // 8 -> 24: every pixel takes its entry's colour.
    ASSERT_EQ(ChangeColourDepth(kNoDc, 24), 0);
    EXPECT_TRUE(Same(Get24(3, 0), Quad(0, 0, 0)));
    EXPECT_TRUE(Same(Get24(5, 0), Quad(255, 255, 255)));
    // The same depth again does nothing.
    const uint8_t* before = WorkingRaster.RasterBits;
    ASSERT_EQ(ChangeColourDepth(kNoDc, 24), 0);
    // The pointer is compared, not the pixels: a request that does nothing must not even
    // reallocate the bits. The request for 2 bits below also returns 0 and keeps the same memory.
    EXPECT_EQ(WorkingRaster.RasterBits, before);
    ASSERT_EQ(ChangeColourDepth(kNoDc, 2), 0);
    EXPECT_EQ(WorkingRaster.RasterBits, before);
}

TEST_F(ColourTest, DepthChange24To8UsesTheFirstEqualEntry) {
    Make(6, 1, 24);
    const RgbQuad colours[3] = {Quad(200, 10, 10), Quad(10, 200, 10), Quad(0, 0, 0)};
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 1; ++y)
            Put24(x, y, colours[x % 3].rgbRed, colours[x % 3].rgbGreen, colours[x % 3].rgbBlue);
    // The snapshot is marked valid by hand and an undo file is planted, so that the checks below
    // can tell that the depth change itself dropped both. Either one would describe a raster of
    // the old depth.
    ColourTableSnapshot.Valid = 1;
    const std::string undoFile = undoDir / "~undoraster1.tmp";
    morvanta::test::WriteFileText(undoFile, "step");
    ASSERT_EQ(ChangeColourDepth(kNoDc, 8), 0);
    ASSERT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, 8);
    EXPECT_EQ(ColourTableSnapshot.Valid, 0);
    EXPECT_FALSE(std::filesystem::exists(undoFile)); // a depth change cannot be undone
    // Apart from black at 0 the order of the entries is left open, so each pixel is checked
    // through its entry's colour.
    for (int x = 0; x < 6; ++x)
        EXPECT_TRUE(Same(Entry(Index(x, 0)), colours[x % 3])) << x;
    EXPECT_EQ(Index(2, 0), 0); // black is entry 0
    // No pixel of this picture is white, yet the last used entry has to be.
    const int last = static_cast<int>(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed) - 1;
    EXPECT_TRUE(Same(Entry(last), Quad(255, 255, 255)));
}

TEST_F(ColourTest, NormalisationWithWhiteFirstAndTwoBlacks) {
    // White at 0, black at 1 and 3, a red at 2: after loading black is 0, white last, the second
    // black merged into entry 0 and whitened, and the picture unchanged.
    Make(4, 2, 8, {Quad(255, 255, 255), Quad(0, 0, 0), Quad(200, 0, 0), Quad(0, 0, 0)});
    // Row 0 holds the indices 0, 1, 2, 3 and row 1 the same backwards, so each entry is used
    // twice, at different columns.
    for (int x = 0; x < 4; ++x)
        PutIndex(x, 0, x), PutIndex(x, 1, 3 - x);
    // Colours are recorded and not indices, because normalisation is free to renumber the pixels
    // as long as the picture looks the same.
    std::vector<RgbQuad> pictureBefore;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            pictureBefore.push_back(Entry(Index(x, y)));
    NormaliseLoadedPalette(kNoDc);
    const int n = static_cast<int>(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed);
    // The count stays at four: the slot of the second black is turned white and not removed.
    ASSERT_EQ(n, 4);
    EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
    EXPECT_TRUE(Same(Entry(n - 1), Quad(255, 255, 255)));
    int k = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x, ++k) {
            EXPECT_TRUE(Same(Entry(Index(x, y)), pictureBefore[k])) << x << "," << y;
            // Equal colour is not enough here. A pixel still pointing at a duplicate entry would
            // pass the colour check, so the index is checked as well.
            if (Same(pictureBefore[k], Quad(0, 0, 0))) {
                EXPECT_EQ(Index(x, y), 0);
            }
            // The whitened slot is a second white, so a white pixel must be shown to use the last
            // entry and not that one.
            if (Same(pictureBefore[k], Quad(255, 255, 255))) {
                EXPECT_EQ(Index(x, y), n - 1);
            }
        }
    EXPECT_EQ(Colour.RasterLogicalPaletteValid, 1);
    EXPECT_EQ(Colour.RasterLogicalPalette.size(), 4u);
    RgbQuad section[4];
    // The DIB section has a colour table of its own beside the one in BitMapInfo. The two must
    // agree, or GDI would draw other colours than the header describes.
    ASSERT_EQ(platform::gdi::GetDibColorTable(WorkingRaster.RasterDC, 0, 4, section), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(section[i], Entry(i))) << i;
}

TEST_F(ColourTest, NormalisationInsertsBlackWhenMissing) {
    Make(3, 1, 8, {Quad(255, 255, 255), Quad(200, 0, 0), Quad(0, 200, 0)});
    PutIndex(0, 0, 0), PutIndex(1, 0, 1), PutIndex(2, 0, 2);
    NormaliseLoadedPalette(kNoDc);
    EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
    // The count is read back and not assumed, since adding the missing black may change it. For
    // the same reason the pixels below are checked by colour.
    const int n = static_cast<int>(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed);
    EXPECT_TRUE(Same(Entry(n - 1), Quad(255, 255, 255)));
    EXPECT_TRUE(Same(Entry(Index(1, 0)), Quad(200, 0, 0)));
    EXPECT_TRUE(Same(Entry(Index(2, 0)), Quad(0, 200, 0)));
    EXPECT_TRUE(Same(Entry(Index(0, 0)), Quad(255, 255, 255)));
}

TEST_F(ColourTest, OneBitWhiteBlackTableIsFlippedWithItsBits) {
    Make(9, 2, 1, {Quad(255, 255, 255), Quad(0, 0, 0)});
    // Bit 1 is black ink under this table; the blank raster's bytes are all white (set) bits.
    for (int x = 0; x < 9; ++x)
        PutIndex(x, 0, 0), PutIndex(x, 1, 0);
    // With nine columns, pixel 8 falls into the second byte of its row, so the ink in row 1 tests
    // more than the first byte.
    PutIndex(2, 0, 1), PutIndex(8, 1, 1);
    NormaliseLoadedPalette(kNoDc);
    EXPECT_TRUE(Same(Entry(0), Quad(0, 0, 0)));
    EXPECT_TRUE(Same(Entry(1), Quad(255, 255, 255)));
    // The ink was bit 1 and is now 0, while the paper at column 3 went from 0 to 1. Swapping the
    // table without the bits would have shown the picture as its negative.
    EXPECT_EQ(Index(2, 0), 0);
    EXPECT_EQ(Index(8, 1), 0);
    EXPECT_EQ(Index(3, 0), 1);
}

TEST_F(ColourTest, GreyTablesBecomeTheRamp) {
    // 8 bits: a shuffled grey table; pixels become their grey levels.
    std::vector<RgbQuad> table;
    for (int i = 0; i < 256; ++i) {
        // 37 and 254 have no common factor, so i = 1 to 254 gives each level from 1 to 254 exactly
        // once. With 0 and 255 fixed at the ends, the table is a permutation of the full ramp.
        const uint8_t v = static_cast<uint8_t>(i == 0 ? 0 : i == 255 ? 255 : (i * 37) % 254 + 1);
        table.push_back(Quad(v, v, v));
    }
    Make(5, 1, 8, table);
    // These entries hold the levels 0, 6, 145, 1 and 255; for index 7, 7 * 37 = 259, 259 % 254 =
    // 5, plus 1 is 6. The pixels must end up with those numbers as indices.
    const int indices[5] = {0, 7, 100, 254, 255};
    for (int x = 0; x < 5; ++x)
        PutIndex(x, 0, indices[x]);
    NormaliseLoadedPalette(kNoDc);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Index(x, 0), table[indices[x]].rgbRed) << x;
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(Same(Entry(i), Quad(i, i, i)));
    ReleaseRasterImageHandle();
    ResetAll();

    // 4 bits, the levels 17 k out of order, odd width: pixel value k for level 17 k.
    std::vector<RgbQuad> grey16;
    const int levels[16] = {0, 5, 3, 9, 1, 12, 7, 2, 14, 4, 11, 6, 13, 8, 10, 15};
    for (int i = 0; i < 16; ++i)
        grey16.push_back(Quad(17 * levels[i], 17 * levels[i], 17 * levels[i]));
    Make(5, 1, 4, grey16);
    // The pixels use entries 1 to 5, whose levels are 5, 3, 9, 1 and 12. The fifth pixel shares
    // its byte with no other pixel, which is the case a loop over pixel pairs can miss.
    for (int x = 0; x < 5; ++x)
        PutIndex(x, 0, x + 1);
    NormaliseLoadedPalette(kNoDc);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Index(x, 0), levels[x + 1]) << x;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Same(Entry(i), Quad(17 * i, 17 * i, 17 * i)));
}

TEST_F(ColourTest, SnapshotSaveAndRestore) {
    Make(4, 4, 24);
    SaveColourTable();
    EXPECT_EQ(ColourTableSnapshot.Valid, 0); // a plain 24-bit raster has no table to keep
    ReleaseRasterImageHandle();
    ResetAll();

    Make(4, 4, 8, {Quad(0, 0, 0), Quad(1, 2, 3), Quad(255, 255, 255)});
    SaveColourTable();
    ASSERT_EQ(ColourTableSnapshot.Valid, 1);
    EXPECT_EQ(ColourTableSnapshot.Count, 3);
    // RgbQuad stores blue first, so the snapshot's order differs from that of the table it was
    // taken from.
    EXPECT_EQ(ColourTableSnapshot.Entries[1][0], 1); // red first
    EXPECT_EQ(ColourTableSnapshot.Entries[1][2], 3);
    // The replacement table is shorter as well as different, so the restore has to bring back the
    // count of 3 and not just the colours.
    SetTable({Quad(9, 9, 9), Quad(8, 8, 8)});
    ASSERT_EQ(RestoreColourTable(kNoDc), 0);
    // A restore uses the snapshot up.
    EXPECT_EQ(ColourTableSnapshot.Valid, 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biClrUsed, 3u);
    EXPECT_TRUE(Same(Entry(1), Quad(1, 2, 3)));
    RgbQuad section[3];
    ASSERT_EQ(platform::gdi::GetDibColorTable(WorkingRaster.RasterDC, 0, 3, section), 3);
    EXPECT_TRUE(Same(section[1], Quad(1, 2, 3)));
    ReleaseRasterImageHandle();
    ResetAll();

    // A 24-bit raster with a table gets its table and the "(256)" title back.
    Make(4, 4, 24);
    // The reduction leaves the pixels at 24 bits but gives the raster a colour table, which is
    // what makes it worth a snapshot, unlike the plain raster above.
    ASSERT_EQ(ReduceColours(kNoDc, 16, 1, 1, WorkingRaster.RasterBits), 0);
    SaveColourTable();
    EXPECT_EQ(ColourTableSnapshot.TableFlag, 1);
    // The flag and the title are wiped by hand so that only the restore can have set them again.
    WorkingRaster.ColorTable24 = 0;
    Colour.TitleColourText.clear();
    ASSERT_EQ(RestoreColourTable(kNoDc), 0);
    EXPECT_EQ(WorkingRaster.ColorTable24, 1);
    EXPECT_EQ(Colour.TitleColourText, "(256)");
    EXPECT_NE(Shell.MessageBuffer.find("(16.7M)(256)"), std::string::npos);
}

TEST_F(ColourTest, SwatchShowsTableCustomOrNothing) {
    Make(2, 2, 8, {Quad(0, 0, 0), Quad(10, 20, 30), Quad(255, 255, 255)});
    Colour.DrawColorIndex = 1;
    DrawColourSwatch(kNoDc);
    EXPECT_EQ(Colour.Swatch.Shown, 1);
    EXPECT_EQ(Colour.Swatch.Label, "RGB (10, 20, 30)");
    // The three entries have indices 0 to 2, so 3 is the first one outside.
    Colour.DrawColorIndex = 3; // beyond the colour count
    DrawColourSwatch(kNoDc);
    EXPECT_EQ(Colour.Swatch.Shown, 0);
    // At 999 the label comes from CurrentColour and not from a table entry, although 999 is also
    // beyond the colour count.
    Colour.DrawColorIndex = 999;
    Colour.CurrentColour = platform::gdi::Rgb(1, 2, 3);
    Colour.Swatch.ColourBarShown = 1;
    DrawColourSwatch(kNoDc);
    EXPECT_EQ(Colour.Swatch.Label, "RGB (1, 2, 3)");
    EXPECT_EQ(Colour.Swatch.ColourBarDrawn, 1);
}

TEST_F(ColourTest, FourBitWhiteDuplicatesMerge) {
    Make(5, 1, 4, {Quad(0, 0, 0), Quad(255, 255, 255), Quad(90, 0, 0), Quad(255, 255, 255)});
    // Entries 1 and 3 are both white, and pixels on 1 must move to 3, the last of the four. The
    // pixels 1, 2, 3, 0, 1 therefore become 3, 2, 3, 0, 3.
    PutIndex(0, 0, 1), PutIndex(1, 0, 2), PutIndex(2, 0, 3), PutIndex(3, 0, 0), PutIndex(4, 0, 1);
    MergeWhiteEntries(4);
    EXPECT_EQ(Index(0, 0), 3);
    EXPECT_EQ(Index(1, 0), 2);
    EXPECT_EQ(Index(4, 0), 3); // the last pixel of an odd width too
    EXPECT_EQ(Index(3, 0), 0);
}
