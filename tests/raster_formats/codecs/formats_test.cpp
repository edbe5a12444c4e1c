// BMP, CALS and CIT files written and read back with their headers checked byte by byte, the
// save and load dispatchers' rules, the tiled load, and broken files refused cleanly.
#include "raster_test_support.h"

#include "raster_formats/group4_files.h"
#include "raster_formats/tiff_codec.h"
#include "resources/command_ids.h"

#include <cstring>
#include <tiffio.h>

using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

// Builds the value lowest byte first, whatever the byte order of the host. Each byte is widened
// before its shift, because a byte of 0x80 or more moved up 24 places would overflow an int. The
// index is not checked, so a caller has to know the buffer reaches at + 4.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<unsigned char>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// Overwrites four bytes in place, lowest first, and does not grow the vector, so the field must
// already lie inside it. A negative number passes as its two's complement bits.
void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<unsigned char>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The parameter is the bit count per pixel.
class BmpRoundTrip : public RasterFormatsTest, public ::testing::WithParamInterface<int> {};

TEST_P(BmpRoundTrip, OddWidthsComeBackPixelForPixel) {
    const int bits = GetParam();
    TempDir dir;
    const std::string path = dir / "pic.bmp";
    // A width of 33 leaves padding at the end of the row at each tested depth: 5 bytes pad to 8 at
    // 1 bit, 17 to 20 at 4 bits, 33 to 36 at 8 bits and 99 to 100 at 24 bits.
    MakePatternRaster(33, 7, bits);
    const auto before = Colours();
    ASSERT_EQ(Save(path, kRasterSaveBmp), 0);
    const auto bytes = ReadFileBytes(path);
    // Four bytes for each of the 2^bits entries: 8 bytes at 1 bit, 64 at 4 bits, 1024 at 8 bits. A
    // 24-bit file has no table.
    const uint32_t table = bits == 24 ? 0 : 4u << bits;
    const uint32_t stride = ((33u * uint32_t(bits) + 31) / 32) * 4;
    // Checked with ASSERT because the header reads below index the bytes directly. At 1 bit the
    // sum is 54 + 8 + 8 * 7 = 118.
    ASSERT_EQ(bytes.size(), 54 + table + stride * 7);
    // 19778 is 0x4D42, the letters "BM" read as a little-endian word.
    EXPECT_EQ(Le16(bytes, 0), 19778);
    EXPECT_EQ(Le32(bytes, 10), 54 + table);
    EXPECT_EQ(Le32(bytes, 14), 40u);
    EXPECT_EQ(Le32(bytes, 18), 33u);
    // A positive height means the rows are stored bottom row first.
    EXPECT_EQ(Le32(bytes, 22), 7u);
    if (bits == 24) {
        EXPECT_EQ(Le32(bytes, 46), 0u);
    }
    // The raster is dropped before the load, so the comparison with the colours taken earlier can
    // only succeed on pixels that came from the file.
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(path, "BMP"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biBitCount, bits);
    EXPECT_EQ(Colours(), before);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 1);
    // A second opinion from a reader that shares no code with ours; the check is passed over where
    // the tool is not installed.
    if (HaveTool("identify")) {
        std::string out;
        EXPECT_EQ(RunTool({"identify", "-format", "%w %h", path}, &out), 0);
        EXPECT_EQ(out, "33 7");
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::Values(1, 4, 8, 24));

TEST_F(RasterFormatsTest, TopDownBmpAndWhiteFirstMonochromeLoadTheRightWay) {
    TempDir dir;
    // 8 x 2, 1 bit, table white then black, stored top row first.
    std::vector<unsigned char> b(62 + 8, 0);
    // The pixels start at 62 = 14 + 40 + 2 * 4, after both headers and a two-entry table. Eight
    // 1-bit pixels take one byte, padded to four, so the rows begin at 62 and 66.
    Put16(b, 0, 19778);
    Put32(b, 10, 62);
    Put32(b, 14, 40);
    Put32(b, 18, 8);
    // A negative height marks the rows as stored top row first; a loader that ignored the sign
    // would swap the two rows.
    Put32(b, 22, uint32_t(-2));
    Put16(b, 26, 1);
    Put16(b, 28, 1);
    b[54] = b[55] = b[56] = 255; // entry 0 white, entry 1 black
    // 0xF0 is 11110000, so the four leftmost pixels use entry 1, black, and the other four entry
    // 0, white.
    b[62] = 0xF0;                // top row: four black pixels then four white
    b[66] = 0x00;                // bottom row all white
    WriteFileBytes(dir / "td.bmp", b);
    ASSERT_EQ(Load(dir / "td.bmp", "BMP"), 0);
    EXPECT_EQ(PixelColour(0, 0), 0u);
    EXPECT_EQ(PixelColour(7, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelColour(7, 1), 0xFFFFFFu);
    // Entry 0 was white in the file and is black after the load. The colours above still hold, so
    // the pixel bits must have been turned over together with the table.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiColors[0].rgbRed, 0);
}

TEST_F(RasterFormatsTest, CalsHeaderRecordsAndRoundTrip) {
    TempDir dir;
    const std::string path = dir / "d.cal";
    // 1001 is deliberately not a multiple of 8: the file holds whole bytes per row, so its width
    // becomes 126 * 8 = 1008.
    MakePatternRaster(1001, 30, 1);
    const auto before = Colours();
    ASSERT_EQ(Save(path, 8), 0);
    const auto bytes = ReadFileBytes(path);
    // The header is 16 records of 128 bytes, 2048 in all, and the image data follows it.
    ASSERT_GT(bytes.size(), 2048u);
    auto record = [&](int n) { return std::string(bytes.begin() + 128 * n, bytes.begin() + 128 * (n + 1)); };
    // The text must not exceed 128 characters, or the unsigned subtraction wraps to a huge length.
    auto padded = [](const std::string& s) { return s + std::string(128 - s.size(), ' '); };
    EXPECT_EQ(record(0), padded("srcdocid: NONE"));
    EXPECT_EQ(record(5), padded("doccls: UNCLASS"));
    EXPECT_EQ(record(6), padded("rtype: 1"));
    EXPECT_EQ(record(7), padded("rorient: 000,270"));
    EXPECT_EQ(record(8), padded("rpelcnt: 001008,000030"));
    EXPECT_EQ(record(9), padded("rdensty: 0300"));
    EXPECT_EQ(record(10), padded("notes: CALS raster file written by Morvanta"));
    for (int n = 11; n < 16; ++n)
        EXPECT_EQ(record(n), std::string(128, ' '));
    // The width is rounded up for the file alone; saving must leave the raster in memory at its
    // own width.
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1001);

    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(path, "CAL"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 1008);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 8);
    // The reloaded raster is 1008 wide but the saved colours were taken at 1001, so the index uses
    // 1001 and the seven padding columns are not compared.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 1001; ++x)
            ASSERT_EQ(PixelColour(x, y), before[size_t(y * 1001 + x)]) << x << "," << y;
}

TEST_F(RasterFormatsTest, CalsTypeTwoAndZeroDensity) {
    TempDir dir;
    MakePatternRaster(64, 4, 1);
    WorkingRaster.RasterDpi[0] = 0;
    ASSERT_EQ(Save(dir / "z.gp4", 9), 0);
    auto bytes = ReadFileBytes(dir / "z.gp4");
    EXPECT_EQ(std::string(bytes.begin() + 9 * 128, bytes.begin() + 9 * 128 + 13), "rdensty: 0000");
    // Replaces exactly the eight characters of "rtype: 1" without a terminating zero, so the
    // record keeps its length and the ones after it stay in place.
    std::memcpy(bytes.data() + 6 * 128, "rtype: 2", 8);
    WriteFileBytes(dir / "t2.cal", bytes);
    EXPECT_EQ(Load(dir / "t2.cal", "CAL"), -1);
    EXPECT_TRUE(Logged("This file is CALS Type 2."));
}

TEST_F(RasterFormatsTest, CitHeaderAndResolutionRules) {
    TempDir dir;
    const std::string path = dir / "d.cit";
    MakePatternRaster(77, 12, 1);
    const auto before = Colours();
    ASSERT_EQ(Save(path, 17), 0);
    auto bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 1024u);
    EXPECT_EQ(Le16(bytes, 0), 2312);
    // This word counts the 16-bit words that follow the first four bytes, so the data starts at 4
    // + 2 * 510 = 1024.
    EXPECT_EQ(Le16(bytes, 2), 510);
    EXPECT_EQ(Le16(bytes, 4), 24);
    // 77 pixels need ten bytes, so the header carries 80.
    EXPECT_EQ(Le32(bytes, 184), 80u);
    EXPECT_EQ(Le32(bytes, 188), 12u);
    // The sign picks the unit: a negative value is dots per inch, a positive one a pixel size in
    // micrometres, as tried further down.
    EXPECT_EQ(int16_t(Le16(bytes, 192)), -300);
    EXPECT_EQ(bytes[194], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 412)),
              "CIT raster file written by Morvanta");
    for (size_t i = 512; i < 1024; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    ReleaseRasterImageHandle();
    WorkingRaster = {};
    ASSERT_EQ(Load(path, "CIT"), 0);
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 300);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 77; ++x)
            ASSERT_EQ(PixelColour(x, y), before[size_t(y * 77 + x)]);

    Put16(bytes, 192, 85); // a pixel size in micrometres
    WriteFileBytes(dir / "um.cit", bytes);
    ASSERT_EQ(Load(dir / "um.cit", "CIT"), 0);
    // An inch is 25400 micrometres, and 25400 / 85 = 298.8, which is cut to 298 and not rounded.
    EXPECT_EQ(WorkingRaster.RasterDpi[0], 298);

    // The edits pile up in the same buffer, so this file also keeps the 85 set above. The second
    // 512-byte block was all zero as written; a nonzero value here makes the loader report more
    // images and still read the first.
    Put32(bytes, 512 + 16, 1);
    WriteFileBytes(dir / "multi.cit", bytes);
    ASSERT_EQ(Load(dir / "multi.cit", "CIT"), 0);
    EXPECT_TRUE(Logged("CIT file contains multiple images - first image will be loaded"));

    Put16(bytes, 2, 300); // data at 604: not a multiple of 256
    WriteFileBytes(dir / "bad.cit", bytes);
    EXPECT_EQ(Load(dir / "bad.cit", "CIT"), -1);
    EXPECT_TRUE(Logged("This file is not a valid CIT file type"));
}

TEST_F(RasterFormatsTest, SaveNamesAreReconciledWithTheType) {
    TempDir dir;
    MakePatternRaster(16, 4, 1);
    // A name without an extension gets the one that belongs to the type, and 32773 is the TIFF
    // compression number for PackBits.
    EXPECT_EQ(Save(dir / "plain", 4), 0);
    EXPECT_EQ(RasterFormats.RasterSaveName, dir / "plain.tif");
    EXPECT_EQ(RasterFormats.LoadedCompression, 32773);
    // The fields are filled by hand and SaveRasterFile called directly, to try a name ending in a
    // dot with no extension: "dot." must become "dot.tif", without a second dot.
    RasterFormats.RasterSaveName = dir / "dot.";
    RasterFormats.RasterSaveExtension.clear();
    RasterDocumentNames.RasterSaveType = 4;
    EXPECT_EQ(SaveRasterFile({}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "dot.tif"));
    RasterFormats.RasterSaveName = dir / "odd.name";
    RasterFormats.RasterSaveExtension = "name";
    EXPECT_EQ(SaveRasterFile({}), -1);
    EXPECT_TRUE(Logged("Invalid Raster File Type"));
    // The extension in the name wins over the type passed in: type 6 is replaced by 1 and a BMP is
    // written.
    EXPECT_EQ(Save(dir / "x.bmp", 6), 0);
    EXPECT_EQ(RasterDocumentNames.RasterSaveType, 1);
    EXPECT_EQ(ReadFileBytes(dir / "x.bmp")[0], 'B');
    // A ".jp2" name is not written as such; the save goes to "y.bmp" instead, and the stored
    // extension follows.
    EXPECT_EQ(Save(dir / "y.jp2", 12), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "y.bmp"));
    EXPECT_EQ(RasterFormats.RasterSaveExtension, "bmp");
}

// A type's extension earlier in the path (a folder, a dot before the file's own extension) says
// nothing: each file is written under its own name in the type its own extension names.
TEST_F(RasterFormatsTest, OnlyTheFilesOwnExtensionPicksTheSavedType) {
    TempDir dir;
    std::filesystem::create_directories(dir / "set.jp2.d");
    std::filesystem::create_directories(dir / "a.j2k");
    struct Case {
        const char* name;
        int type; // the raster's save type when the name is given
        const char* signature;
    };
    // Each starting type disagrees with the file's own extension, so a save that simply kept the
    // type would write the wrong signature.
    const Case cases[] = {
        {"set.jp2.d/plan.png", kRasterSaveTiffPackBits, "\x89PNG"},
        {"plan.j2k.png", kRasterSaveTiffPackBits, "\x89PNG"},
        {"plan.jbg.tif", kRasterSaveJpg, "II*"},
        {"a.j2k/plan.bmp", kRasterSaveJpg, "BM"},
        {"set.jp2.d/scan.tif", kRasterSaveBmp, "II*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePatternRaster(16, 4, 1);
        const std::string path = dir / c.name;
        ASSERT_EQ(Save(path, c.type), 0);
        EXPECT_EQ(RasterFormats.RasterSaveName, path);
        ASSERT_TRUE(std::filesystem::exists(path));
        const auto bytes = ReadFileBytes(path);
        const std::string signature = c.signature;
        // Must stop the case when the file is too short, since the string below is built from
        // iterators that would run past the end.
        ASSERT_GE(bytes.size(), signature.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(signature.size())), signature);
    }
    // A ".jp2" name is saved as BMP, so a match on the folder or on the inner extension would show
    // up as one of these stray files.
    EXPECT_FALSE(std::filesystem::exists(dir / "set.jp2.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "plan.j2k.bmp"));
}

TEST_F(RasterFormatsTest, DepthRefusalsLeaveNoFileAndFailedSavesKeepTheOldOne) {
    TempDir dir;
    MakePatternRaster(16, 4, 8);
    EXPECT_EQ(Save(dir / "c.cal", kRasterSaveCals), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.cal"));
    EXPECT_TRUE(Logged("to 1 Bit Mono and try again."));
    RasterFormats.RasterSaveName = dir / "g4.tif";
    RasterFormats.RasterSaveExtension = "tif";
    RasterDocumentNames.RasterSaveType = kRasterSaveTiffGroup4;
    EXPECT_EQ(SaveRasterFile({}), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "g4.tif"));
    // A loaded colour page's own LZW or Deflate stays for a ".tif" name: Group 4 cannot hold it.
    for (const int loaded : {kRasterSaveTiffLzw, kRasterSaveTiffDeflate}) {
        const std::string path = dir / ("coded" + std::to_string(loaded) + ".tif");
        RasterFormats.RasterSaveName = path;
        RasterFormats.RasterSaveExtension = "tif";
        RasterDocumentNames.RasterSaveType = loaded;
        EXPECT_EQ(SaveRasterFile({}), 0) << loaded;
        EXPECT_EQ(RasterDocumentNames.RasterSaveType, loaded);
        EXPECT_TRUE(std::filesystem::exists(path)) << loaded;
    }

    const std::string kept = dir / "kept.tif";
    morvanta::test::WriteFileText(kept, "old contents");
    RasterFormats.RasterSaveName = kept;
    RasterDocumentNames.RasterSaveType = 21; // modified Huffman cannot code 8-bit rows
    // Calls the TIFF writer directly, past the dispatcher's own depth check, so the failure arises
    // in the writer. The old contents must survive it.
    EXPECT_EQ(WriteTiffFile(), -3);
    EXPECT_EQ(morvanta::test::ReadFileText(kept), "old contents");
    RasterFormats.SavePartTop = 10; // an area below the image is refused before any file is made
    EXPECT_EQ(Save(dir / "part.bmp", kRasterSaveBmp), -3);
    EXPECT_TRUE(Logged("Error Encoding Image"));
    RasterFormats.SavePartTop = 0;
    // The three entries are the two "coded" files and "kept.tif"; a higher count would mean that a
    // refused or failed save left something behind.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator{}),
        3);
}

TEST_F(RasterFormatsTest, ResolutionRuleTakesSmallValuesAsDotsPerInch) {
    struct Case {
        int32_t stored;
        int dpi;
        int32_t header;
    };
    // 300 is too small for dots per metre and is taken as dots per inch, with the header rewritten
    // to match. 2401 is taken as per metre: 2401 * 0.0254 = 60.99, rounded to 61, and the header
    // stays. Zero stays zero.
    for (const Case c :
         {Case{300, 300, 11810}, Case{11811, 300, 11811}, Case{2401, 61, 2401}, Case{0, 0, 0}}) {
        WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter = c.stored;
        WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter = c.stored;
        ApplyLoadedResolution();
        EXPECT_EQ(WorkingRaster.RasterDpi[0], c.dpi) << c.stored;
        EXPECT_EQ(WorkingRaster.RasterDpi[2], c.dpi) << c.stored;
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter, c.header) << c.stored;
    }
}

TEST_F(RasterFormatsTest, TagsAreTestedInOrderAndRecentFilesMoveUp) {
    TempDir dir;
    MakePatternRaster(8, 2, 1);
    ASSERT_EQ(Save(dir / "a.bmp", kRasterSaveBmp), 0);
    EXPECT_EQ(Load(dir / "a.bmp", "xyz"), -1);
    EXPECT_TRUE(Logged("Invalid Raster File Type"));
    EXPECT_EQ(Load(dir / "missing.bmp", "BMP"), -1);
    EXPECT_TRUE(Logged("Raster File has not been opened"));
    // A "pdf" tag has its own result, -9, distinct from the -1 of an unknown tag or a missing
    // file.
    EXPECT_EQ(Load(dir / "a.bmp", "pdf"), -9);
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"})
        ASSERT_EQ(Save(dir / name, kRasterSaveBmp), 0);
    // 4.bmp is loaded twice running and must still take one place, which leaves 5, 4, 3, 2 at the
    // head of the list.
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "4.bmp", "5.bmp"})
        ASSERT_EQ(Load(dir / name, "BMP"), 0);
    // The Defaults.ini list itself, the one the File menu shows; its ids stay with the positions.
    const auto& recent = ApplicationDefaults.RecentFileList;
    EXPECT_EQ(recent[0].FullPath, dir / "5.bmp");
    EXPECT_EQ(recent[1].FullPath, dir / "4.bmp");
    EXPECT_EQ(recent[3].FullPath, dir / "2.bmp");
    // Loading an entry already listed moves it to the front and shifts down those that were above
    // it: 5, 4, 3, 2 becomes 3, 5, 4, 2, so 2.bmp keeps its place.
    ASSERT_EQ(Load(dir / "3.bmp", "BMP"), 0);
    EXPECT_EQ(recent[0].FullPath, dir / "3.bmp");
    EXPECT_EQ(recent[0].DisplayName, "3.bmp");
    EXPECT_EQ(recent[1].FullPath, dir / "5.bmp");
    EXPECT_EQ(recent[3].FullPath, dir / "2.bmp");
    for (int i = 0; i < RecentFileCount; ++i)
        EXPECT_EQ(recent[size_t(i)].CommandId, RecentFile1Command + i);
}

TEST_F(RasterFormatsTest, ImagesBeyondTheExtentLimitLoadOneTile) {
    TempDir dir;
    ApplicationDefaults.DrawingExtentLimit = 99; // tiles of 100 pixels
    MakePatternRaster(250, 40, 8);
    const auto before = Colours();
    ASSERT_EQ(Save(dir / "big.bmp", kRasterSaveBmp), 0);
    // The answer has to be queued before the load, which asks its question while it runs. With No
    // the load returns -5 and the same pixel buffer stays.
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDNO);
    const uint8_t* kept = WorkingRaster.RasterBits;
    EXPECT_EQ(Load(dir / "big.bmp", "BMP"), -5);
    EXPECT_EQ(WorkingRaster.RasterBits, kept);
    EXPECT_TRUE(Logged("3 column(s) by 1 row(s)"));
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDYES);
    // Columns count from 1: the third starts at (3 - 1) * 100 = 200, and of the 250 pixels only 50
    // are left for it.
    RasterFormats.TileColumn = 3;
    ASSERT_EQ(Load(dir / "big.bmp", "BMP"), 0);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 50);
    EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biHeight, 40);
    EXPECT_EQ(ExportScaleSettings.TileXOffset, 200);
    EXPECT_EQ(ExportScaleSettings.TileYOffset, 0);
}

// Each broken file is refused with the dispatcher's report and the raster on show stays.
TEST_F(RasterFormatsTest, BrokenFilesAreRefusedAndTheRasterStays) {
    TempDir dir;
    MakePatternRaster(64, 16, 1);
    ASSERT_EQ(Save(dir / "good.bmp", kRasterSaveBmp), 0);
    ASSERT_EQ(Save(dir / "good.tif", 3), 0);
    ASSERT_EQ(Save(dir / "good.cal", 8), 0);
    const auto bmp = ReadFileBytes(dir / "good.bmp");
    const auto tif = ReadFileBytes(dir / "good.tif");
    const auto cal = ReadFileBytes(dir / "good.cal");
    ASSERT_EQ(Save(dir / "good4.tif", 6), 0);
    auto g4 = ReadFileBytes(dir / "good4.tif");
    uint64_t stripAt = 0, stripBytes = 0;
    {
        TIFF* t = TIFFOpen((dir / "good4.tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint64_t *offsets = nullptr, *counts = nullptr;
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
        // The two arrays belong to the TIFF handle, so the values are copied out before TIFFClose
        // frees them.
        stripAt = offsets[0];
        stripBytes = counts[0];
        TIFFClose(t);
    }

    struct Broken {
        const char* name;
        const char* tag;
        std::vector<unsigned char> bytes;
    };
    std::vector<Broken> cases;
    cases.push_back({"truncated.tif", "TIF", std::vector<unsigned char>(tif.begin(), tif.begin() + 200)});
    auto zeroWidth = bmp;
    Put32(zeroWidth, 18, 0);
    cases.push_back({"zerowidth.bmp", "BMP", zeroWidth});
    auto huge = bmp;
    // 0x10000 * 0x10001 is 2^32 + 65536, so a pixel count held in 32 bits would wrap to a
    // harmless-looking 65536.
    Put32(huge, 18, 0x10000);
    Put32(huge, 22, 0x10001);
    cases.push_back({"huge.bmp", "BMP", huge});
    auto huge24 = bmp;
    Put16(huge24, 28, 24);
    // At 24 bits this width overflows 32 bits in the row length already, before the height comes
    // in.
    Put32(huge24, 18, 0x7FFFFFFF);
    Put32(huge24, 22, 0x7FFFFFFF);
    cases.push_back({"huge24.bmp", "BMP", huge24});
    auto offset = bmp;
    // The pixel offset points at the very end of the file, so no pixel data follows it.
    Put32(offset, 10, uint32_t(bmp.size()));
    cases.push_back({"offset.bmp", "BMP", offset});
    auto rle = bmp;
    // Sets the compression field to run-length coding, while the image is 1 bit deep.
    Put32(rle, 30, 1);
    cases.push_back({"rle.bmp", "BMP", rle});
    auto calHuge = cal;
    std::memcpy(calHuge.data() + 8 * 128, "rpelcnt: 999999,9999999", 23);
    cases.push_back({"huge.cal", "CAL", calHuge});
    // 1000 bytes end inside the 2048-byte header.
    cases.push_back({"short.cal", "CAL", std::vector<unsigned char>(cal.begin(), cal.begin() + 1000)});
    cases.push_back({"empty.cit", "CIT", {}});
    // 0x49 is "I", so the file opens with the little-endian mark "II" but lacks the number 42 that
    // must follow it.
    cases.push_back({"junk.tif", "TIF", std::vector<unsigned char>(64, 0x49)});
    // Zeros are no valid Group 4 code. The directory and the file size stay intact, so the file
    // opens normally and fails only when its rows are decoded.
    std::fill(g4.begin() + ptrdiff_t(stripAt), g4.begin() + ptrdiff_t(stripAt + stripBytes), 0);
    cases.push_back({"badstrip.tif", "TIF", g4});

    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / c.name, c.bytes);
        // Pointer and colours are both compared: the first shows that the buffer was not replaced,
        // the second that nothing was written into it.
        const uint8_t* kept = WorkingRaster.RasterBits;
        const auto pixels = Colours();
        platform::ui::ClearMessageBoxLog();
        const int result = Load(dir / c.name, c.tag);
        EXPECT_LT(result, 0);
        EXPECT_NE(result, -9);
        EXPECT_EQ(WorkingRaster.RasterBits, kept);
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 64);
        EXPECT_EQ(Colours(), pixels);
    }

    // With TIFF warnings off an unreadable row repeats the one before, marked, and the load goes on.
    ApplicationDefaults.TiffWarningsOn = 0;
    // The same file was refused in the loop above. This load succeeds and replaces the raster, so
    // it has to come after the checks that the raster stays.
    EXPECT_EQ(Load(dir / "badstrip.tif", "TIF"), 0);
    EXPECT_EQ(RasterFormats.TiffShowErrors, 1);
}

} // namespace
