// Damaged and hostile files of every format of this folder: each is refused with a result code,
// without a sanitizer report, without allocating what its header claims, and the raster that was
// loaded before stays as it was.
#include "codec_fixtures.h"

#include "raster_formats/gif_codec.h"

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

struct HostileCase {
    std::string name;
    std::string tag;
    Bytes bytes;
};

Bytes PcxHeader(uint16_t xmax, uint16_t ymax, uint8_t bits, uint8_t planes, uint16_t lineBytes) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = bits;
    b[8] = uint8_t(xmax);
    b[9] = uint8_t(xmax >> 8);
    b[10] = uint8_t(ymax);
    b[11] = uint8_t(ymax >> 8);
    b[65] = planes;
    b[66] = uint8_t(lineBytes);
    b[67] = uint8_t(lineBytes >> 8);
    return b;
}

Bytes ImgHeader(uint16_t width, uint16_t height) {
    Bytes b;
    for (uint16_t w :
         {uint16_t(1), uint16_t(8), uint16_t(1), uint16_t(1), uint16_t(300), uint16_t(300), width, height})
        PutBe16(b, w);
    return b;
}

Bytes GifHeader(uint16_t width, uint16_t height) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(b, width);
    PutLe16(b, height);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','});
    PutLe16(b, 0);
    PutLe16(b, 0);
    PutLe16(b, width);
    PutLe16(b, height);
    b.insert(b.end(), {0, 2, 2, 0x44, 0x01, 0, ';'});
    return b;
}

Bytes PngFile(uint32_t width, uint32_t height, bool breakCrc = false) {
    Bytes b = PngSignature();
    PutPngChunk(b, "IHDR", PngHeader(width, height, 8, 0));
    if (breakCrc) b[b.size() - 1] ^= 0xFF;
    // A little deflate data (a stored empty block) and the end.
    PutPngChunk(b, "IDAT", Bytes{0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01});
    b.resize(b.size() + 900, 0);
    PutPngChunk(b, "IEND", {});
    return b;
}

// A one-pixel TIFF whose samples per pixel times bits per sample passes 2^31 (found by fuzzing).
Bytes TiffHugeSampleDepth() {
    Bytes b = {'I', 'I', 42, 0};
    auto le32 = [&b](uint32_t v) { PutLe16(b, uint16_t(v)), PutLe16(b, uint16_t(v >> 16)); };
    le32(8);
    const uint16_t entries[][3] = {{256, 3, 1}, {257, 3, 1},     {258, 3, 47873}, {259, 3, 1}, {262, 3, 1},
                                   {273, 4, 0}, {277, 3, 48640}, {278, 3, 1},     {279, 4, 1}};
    const uint32_t dataOffset = 8 + 2 + 9 * 12 + 4;
    PutLe16(b, 9);
    for (const auto& e : entries) {
        PutLe16(b, e[0]);
        PutLe16(b, e[1]);
        le32(1);
        if (e[1] == 3) {
            PutLe16(b, e[2]);
            PutLe16(b, 0);
        } else {
            le32(e[0] == 273 ? dataOffset : e[2]);
        }
    }
    le32(0);
    b.push_back(0);
    return b;
}

Bytes Jbig2HugePage() {
    Bytes b;
    PutBe32(b, 0);
    b.insert(b.end(), {48, 0, 1});
    PutBe32(b, 19);
    PutBe32(b, 0x7FFFFFFF);
    PutBe32(b, 0x7FFFFFFF);
    PutBe32(b, 0);
    PutBe32(b, 0);
    b.push_back(0);
    PutBe16(b, 0);
    Bytes eop = {0, 0, 0, 1, 49, 0, 1, 0, 0, 0, 0};
    b.insert(b.end(), eop.begin(), eop.end());
    return b;
}

// A few hundred bytes declaring a page of 16 x 122,112,326 pixels: the decoder could hold its
// 244 MB bitmap under its bound for the input's size, and the raster made from it is twice that.
Bytes Jbig2TallPage() {
    Bytes b;
    PutSegment(b, 0, 48, 1, PageInformation(16, 122'112'326));
    PutSegment(b, 1, 62, 1, Bytes(260, 0)); // an extension segment the decoder passes over
    PutSegment(b, 2, 49, 1, {});
    return b;
}

// A striped page of unknown height whose end-of-stripe row lies 200 million rows down.
Bytes Jbig2DeepStripe() {
    Bytes b;
    Bytes info = PageInformation(64, 0xFFFFFFFFu);
    info[17] = 0x80; // striped, stripes of at most 16 rows
    info[18] = 0x10;
    PutSegment(b, 0, 48, 1, info);
    Bytes stripe;
    PutBe32(stripe, 200'000'000);
    PutSegment(b, 1, 50, 1, stripe);
    PutSegment(b, 2, 62, 1, Bytes(260, 0));
    PutSegment(b, 3, 49, 1, {});
    return b;
}

class HostileFiles : public RasterFormatsTest {};

TEST_F(HostileFiles, AreRefusedAndTheRasterStays) {
    TempDir dir;
    std::vector<HostileCase> cases = {
        {"pcx-short", "PCX", Bytes(20, 10)},
        {"pcx-maker", "PCX",
         [] {
             auto b = PcxHeader(7, 7, 8, 1, 8);
             b[0] = 5;
             return b;
         }()},
        {"pcx-huge", "PCX", PcxHeader(65534, 65534, 8, 1, 65535)},
        {"pcx-line-too-short", "PCX", PcxHeader(99, 3, 8, 1, 10)},
        {"pcx-three-planes", "PCX", PcxHeader(7, 7, 1, 3, 1)},
        {"img-short", "IMG", Bytes{0, 1, 0, 8}},
        {"img-huge", "IMG", ImgHeader(65535, 65535)},
        {"img-empty", "IMG", ImgHeader(0, 10)},
        {"gif-huge", "GIF", GifHeader(65535, 65535)},
        {"gif-zero", "GIF", GifHeader(0, 5)},
        {"png-huge", "PNG", PngFile(100000, 100000)},
        {"png-crc", "PNG", PngFile(4, 4, true)},
        {"png-short", "PNG",
         [] {
             auto b = PngFile(4, 4);
             b.resize(30);
             return b;
         }()},
        {"png-none", "PNG", Bytes(200, 7)},
        {"jpg-garbage", "JPG", Bytes(300, 0x55)},
        {"jpg-soi-only", "JPG", Bytes{0xFF, 0xD8, 0xFF}},
        {"j2k-garbage", "J2K", Bytes(300, 0x55)},
        {"jp2-signature-only", "JP2", Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}},
        {"jbg-short", "JBG", Bytes(10, 0)},
        {"jbg-huge", "JBG",
         [] {
             Bytes b = {0, 0, 1, 0};
             PutBe32(b, 0xFFFFFFF0u);
             PutBe32(b, 0xFFFFFFF0u);
             PutBe32(b, 128);
             b.insert(b.end(), {0, 0, 0, 0});
             return b;
         }()},
        {"jb2-garbage", "JB2", Bytes(64, 0xEE)},
        {"jb2-huge-page", "JB2", Jbig2HugePage()},
        {"jb2-tall-page", "JB2", Jbig2TallPage()},
        {"jb2-deep-stripe", "JB2", Jbig2DeepStripe()},
        {"tif-huge-sample-depth", "TIF", TiffHugeSampleDepth()},
    };
    // A JPEG whose frame claims 65000 x 65000 pixels on a file of a few hundred bytes.
    MakePatternRaster(16, 16, 8);
    ASSERT_EQ(Save(dir / "small.jpg", 12), 0);
    Bytes jpeg = ReadFileBytes(dir / "small.jpg");
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0xFD;
            jpeg[i + 6] = jpeg[i + 8] = 0xE8;
            break;
        }
    cases.push_back({"jpg-huge", "JPG", jpeg});
    // A CIT header the raster fuzzer found: an image 1.6 thousand million pixels wide, whose
    // decoder asked for 12.6 GB of run tables before its first row.
    {
        Bytes wide = ReadFileBytes(morvanta::test::SourceDir() / "fuzz/raster_files/corpus/cit_wide_row_oom");
        ASSERT_GT(wide.size(), 1u);
        wide.erase(wide.begin()); // the fuzzer's byte that picks the type
        cases.push_back({"cit-wide-row", "CIT", wide});
    }
    // A GIF cut inside its image data.
    ASSERT_EQ(Save(dir / "cut.gif", 15), 0);
    Bytes gif = ReadFileBytes(dir / "cut.gif");
    gif.resize(gif.size() - 20);
    cases.push_back({"gif-cut", "GIF", gif});
    // A JPEG 2000 codestream whose size marker claims 100000 x 100000 pixels.
    if (HaveTool("opj_compress")) {
        WriteNetpbm(dir / "g.pgm", 8, 8, std::vector<uint32_t>(64, 0x101010), false);
        std::string ignored;
        ASSERT_EQ(RunTool({"opj_compress", "-i", dir / "g.pgm", "-o", dir / "g.j2k", "-n", "1"}, &ignored),
                  0);
        Bytes j2k = ReadFileBytes(dir / "g.j2k");
        ASSERT_GT(j2k.size(), 40u);
        for (size_t at : {8u, 12u, 24u, 28u}) {
            j2k[at] = 0;
            j2k[at + 1] = 0x01;
            j2k[at + 2] = 0x86;
            j2k[at + 3] = 0xA0;
        }
        cases.push_back({"j2k-huge", "J2K", j2k});
    }

    MakePatternRaster(23, 7, 8);
    const auto kept = Colours();
    for (const auto& c : cases) {
        WriteFileBytes(dir / c.name, c.bytes);
        const int result = Load(dir / c.name, c.tag);
        EXPECT_NE(result, 0) << c.name;
        EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 23) << c.name;
        EXPECT_EQ(Colours(), kept) << c.name;
    }
}

TEST_F(HostileFiles, FailedWritesKeepTheOldFile) {
    TempDir dir;
    MakePatternRaster(12, 4, 24);
    // A 24-bit raster cannot be a GIF, and a colour raster cannot be a GEM IMG file.
    WriteFileBytes(dir / "old.gif", Bytes{'o', 'l', 'd'});
    EXPECT_EQ(Save(dir / "old.gif", kRasterSaveGif), -1);
    EXPECT_EQ(ReadFileBytes(dir / "old.gif"), (Bytes{'o', 'l', 'd'}));
    WriteFileBytes(dir / "old.img", Bytes{'o', 'l', 'd'});
    EXPECT_EQ(Save(dir / "old.img", kRasterSaveImg), -1);
    EXPECT_EQ(ReadFileBytes(dir / "old.img"), (Bytes{'o', 'l', 'd'}));
    // A folder that cannot be written: every writer reports and nothing is claimed saved.
    const std::pair<const char*, int> writers[] = {{"x.pcx", 2}, {"x.jpg", 12}, {"x.png", 16}, {"x.gif", 15}};
    for (const auto& [name, type] : writers) {
        MakePatternRaster(12, 4, 8);
        RasterFormats.SaveWholeImageSize = WorkingRaster.BitMapInfo.bmiHeader.biSizeImage;
        EXPECT_NE(Save(dir / (std::string("missing/folder/") + name), type), 0) << name;
    }
}

} // namespace
