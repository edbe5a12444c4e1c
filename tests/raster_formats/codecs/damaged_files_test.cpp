// Files cut short or damaged where a decoder can see it: each is either refused (the raster on show
// stays) or loaded with a warning that names the file, so an unattended run counts the load as
// failed. None loads in silence. And the TIFF library's texts stay with their handle: shown once,
// never through the process-wide handlers.
#include "codec_fixtures.h"

#include "platform/headless/scripted_user.h"

#include <cstdarg>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

using namespace codec_fixtures;
using morvanta::test::HaveTool;
using morvanta::test::ReadFileBytes;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileBytes;

namespace {

enum class Expect { Refused, KeptWithWarning, Either };

struct DamagedCase {
    std::string name;
    std::string tag;
    Bytes bytes;
    Expect expect;
    std::string words; // a part of the warning, when one is expected
};

class DamagedFiles : public RasterFormatsTest {
  protected:
    // Loads the file over a raster of its own and checks the outcome against the case.
    void Check(const std::string& path, const DamagedCase& c) {
        SCOPED_TRACE(c.name);
        MakePatternRaster(23, 7, 8);
        const auto pixels = Colours();
        platform::ui::ClearMessageBoxLog();
        (void)platform::ui::TakeWarningMessageCount();
        const int result = Load(path, c.tag);
        const bool warned = platform::ui::TakeWarningMessageCount() > 0;
        bool named = false, said = c.words.empty();
        for (const auto& box : platform::ui::MessageBoxLog()) {
            if ((box.type & platform::ui::MB_ICONEXCLAMATION) && box.text.find(path) != std::string::npos)
                named = true;
            if (box.text.find(c.words) != std::string::npos) said = true;
        }
        EXPECT_TRUE(said) << c.words;
        if (result == 0) {
            EXPECT_NE(c.expect, Expect::Refused) << "loaded";
            EXPECT_TRUE(warned && named) << "loaded in silence";
        } else {
            EXPECT_NE(c.expect, Expect::KeptWithWarning) << "refused with " << result;
            EXPECT_EQ(WorkingRaster.BitMapInfo.bmiHeader.biWidth, 23);
            EXPECT_EQ(Colours(), pixels);
        }
    }
};

Bytes Half(const Bytes& b) {
    return Bytes(b.begin(), b.begin() + ptrdiff_t(b.size() / 2));
}

// A JPEG of a pattern that changes in every row, written by libjpeg directly.
Bytes JpegFixture(const std::string& path, int components, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = 160;
    cinfo.image_height = 120;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(160 * components));
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE((i * 7 + cinfo.next_scanline * 13) & 255);
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return ReadFileBytes(path);
}

// A JBIG2 file of one 200 x 100 page whose generic region holds a pattern.
Bytes Jbig2Fixture() {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < 100; ++y) {
        Bytes r(25);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint8_t(y * 7 + i * 13);
        rows.push_back(r);
    }
    Bytes file = {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A, 0x03};
    PutSegment(file, 0, 48, 1, PageInformation(200, 100));
    PutSegment(file, 1, 39, 1, MmrRegion(200, 100, rows));
    PutSegment(file, 2, 49, 1, {});
    return file;
}

TEST_F(DamagedFiles, FilesCutAtHalfAreRefusedOrLoadWithAWarning) {
    TempDir dir;
    std::vector<DamagedCase> cases;
    cases.push_back({"baseline.jpg", "JPG", Half(JpegFixture(dir / "b.jpg", 3, false)),
                     Expect::KeptWithWarning, "Premature end of JPEG file"});
    cases.push_back({"progressive.jpg", "JPG", Half(JpegFixture(dir / "p.jpg", 3, true)),
                     Expect::KeptWithWarning, "damaged or cut short"});
    cases.push_back(
        {"grey.jpg", "JPG", Half(JpegFixture(dir / "g.jpg", 1, false)), Expect::KeptWithWarning, "JPEG"});
    cases.push_back({"page.jb2", "JB2", Half(Jbig2Fixture()), Expect::KeptWithWarning, "ends inside"});
    // The formats this program writes, each cut inside its pixel data.
    const struct {
        const char* name;
        const char* tag;
        int bits, type;
        Expect expect;
        const char* words;
    } written[] = {
        {"mono.img", "IMG", 1, 7, Expect::KeptWithWarning, "are missing"},
        {"mono.pcx", "PCX", 1, 2, Expect::KeptWithWarning, "are missing"},
        {"colour.pcx", "PCX", 8, 2, Expect::Either, ""},
        {"mono.cal", "CAL", 1, 8, Expect::Refused, "could not be read"},
        {"mono.cit", "CIT", 1, 17, Expect::Refused, "could not be read"},
        {"mono.bmp", "BMP", 1, 1, Expect::Refused, ""},
        {"colour.gif", "GIF", 8, 15, Expect::Refused, ""},
        {"colour.png", "PNG", 8, 16, Expect::Refused, ""},
        {"g4.tif", "TIF", 1, 6, Expect::Refused, ""}, // the directory, written last, is gone
        {"colour.jpg", "JPG", 24, 12, Expect::KeptWithWarning, "JPEG"},
    };
    for (const auto& w : written) {
        MakePatternRaster(300, 200, w.bits);
        ASSERT_EQ(Save(dir / (std::string("whole-") + w.name), w.type), 0) << w.name;
        cases.push_back(
            {w.name, w.tag, Half(ReadFileBytes(dir / (std::string("whole-") + w.name))), w.expect, w.words});
    }
    if (HaveTool("opj_compress")) {
        WriteNetpbm(dir / "g.pgm", 64, 64, std::vector<uint32_t>(64 * 64, 0x808080), false);
        std::string ignored;
        ASSERT_EQ(RunTool({"opj_compress", "-i", dir / "g.pgm", "-o", dir / "g.j2k"}, &ignored), 0);
        cases.push_back({"grey.j2k", "J2K", Half(ReadFileBytes(dir / "g.j2k")), Expect::Refused, ""});
    }
    for (const DamagedCase& c : cases) {
        WriteFileBytes(dir / c.name, c.bytes);
        Check(dir / c.name, c);
    }
    // With TIFF warnings off, as in a command file, the Group 4 formats keep the rows that decode.
    ApplicationDefaults.TiffWarningsOn = 0;
    for (const DamagedCase& c : cases)
        if (c.tag == "CAL" || c.tag == "CIT")
            Check(dir / c.name, {c.name, c.tag, {}, Expect::KeptWithWarning, "could not be read"});
}

TEST_F(DamagedFiles, CutJpegKeepsTheRowsBeforeTheCut) {
    TempDir dir;
    Bytes jpeg = JpegFixture(dir / "whole.jpg", 1, false);
    ASSERT_EQ(Load(dir / "whole.jpg", "JPG"), 0);
    const auto whole = Colours();
    WriteFileBytes(dir / "cut.jpg", Half(jpeg));
    ASSERT_EQ(Load(dir / "cut.jpg", "JPG"), 0);
    const auto cut = Colours();
    ASSERT_EQ(cut.size(), whole.size());
    // The first rows (the data of the first half hold at least a quarter of the image) decode as
    // they did from the whole file.
    const size_t quarter = whole.size() / 4;
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + ptrdiff_t(quarter), cut.begin()));
    EXPECT_NE(cut, whole);
}

// A bilevel little-endian TIFF with its directory first, then the strip: width x height, the
// compression, the strip's data (the file ends with them), its offset and byte count (0: where
// and as long as the data are).
Bytes DirectoryFirstTiff(uint32_t width, uint32_t height, uint16_t compression, const Bytes& data,
                         uint32_t stripOffset = 0, uint32_t stripBytes = 0) {
    Bytes b = {'I', 'I', 42, 0};
    auto le32 = [&b](uint32_t v) { PutLe16(b, uint16_t(v)), PutLe16(b, uint16_t(v >> 16)); };
    le32(8);
    const uint16_t n = 9;
    const uint32_t dataAt = 8 + 2 + n * 12 + 4;
    const uint32_t entries[][3] = {{256, 4, width},
                                   {257, 4, height},
                                   {258, 3, 1},
                                   {259, 3, compression},
                                   {262, 3, compression == COMPRESSION_NONE ? 1u : 0u},
                                   {273, 4, stripOffset ? stripOffset : dataAt},
                                   {277, 3, 1},
                                   {278, 4, height},
                                   {279, 4, stripBytes ? stripBytes : uint32_t(data.size())}};
    PutLe16(b, n);
    for (const auto& e : entries) {
        PutLe16(b, uint16_t(e[0]));
        PutLe16(b, uint16_t(e[1]));
        le32(1);
        if (e[1] == 3) {
            PutLe16(b, uint16_t(e[2]));
            PutLe16(b, 0);
        } else {
            le32(e[2]);
        }
    }
    le32(0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Three pages whose last link leads back to the first.
Bytes LoopingPageChain(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        uint8_t row[1] = {0xAA};
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    Bytes b = ReadFileBytes(path);
    auto at32 = [&b](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const uint32_t first = at32(4);
    uint32_t ifd = first;
    for (int page = 0; page < 3; ++page) {
        const size_t link = ifd + 2 + 12u * (b[ifd] | b[ifd + 1] << 8);
        if (page == 2)
            for (int i = 0; i < 4; ++i)
                b[link + size_t(i)] = uint8_t(first >> (8 * i));
        ifd = at32(link);
    }
    return b;
}

TEST_F(DamagedFiles, TiffStripsAndPageChainsByTheWarningSetting) {
    TempDir dir;
    // 64 x 16 pixels, 8 bytes a row.
    Bytes raw(128);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 37);
    std::vector<Bytes> rows;
    for (size_t y = 0; y < 16; ++y)
        rows.push_back(Bytes(raw.begin() + ptrdiff_t(8 * y), raw.begin() + ptrdiff_t(8 * y + 8)));
    std::vector<uint8_t> g4;
    ASSERT_EQ(EncodeGroup4Strip(
                  64, 16, 1, [&](uint32_t r) { return rows[r].data(); }, &g4),
              0);
    const Bytes coded(g4.begin(), g4.end());
    const Bytes g4Tiff = DirectoryFirstTiff(64, 16, COMPRESSION_CCITTFAX4, coded);

    struct TiffCase {
        std::string name;
        Bytes bytes;
        Expect warningsOn, warningsOff;
        std::string words;
    };
    const std::vector<TiffCase> cases = {
        {"strip-past-end.tif", DirectoryFirstTiff(64, 16, COMPRESSION_NONE, raw, 100000), Expect::Refused,
         Expect::KeptWithWarning, "could not be read"},
        {"absurd-count.tif", DirectoryFirstTiff(64, 16, COMPRESSION_NONE, raw, 0, 0x7FFFFFF0u),
         Expect::KeptWithWarning, Expect::KeptWithWarning, "strip table"},
        {"no-pixels.tif", DirectoryFirstTiff(64, 16, COMPRESSION_NONE, {}, 0, 128), Expect::Refused,
         Expect::Refused, "too short"},
        {"g4-cut.tif", Bytes(g4Tiff.begin(), g4Tiff.end() - ptrdiff_t(coded.size() / 2)), Expect::Refused,
         Expect::KeptWithWarning, "could not be read"},
        {"g4-absurd-count.tif", DirectoryFirstTiff(64, 16, COMPRESSION_CCITTFAX4, coded, 0, 0x7FFFFFF0u),
         Expect::Refused, Expect::KeptWithWarning, "could not be read"},
        {"looping-pages.tif", LoopingPageChain(dir / "chain.tif"), Expect::KeptWithWarning,
         Expect::KeptWithWarning, "chain of pages"},
    };
    // The fixtures are sound where they are not cut: the whole Group 4 file loads in silence.
    WriteFileBytes(dir / "g4.tif", g4Tiff);
    (void)platform::ui::TakeWarningMessageCount();
    ASSERT_EQ(Load(dir / "g4.tif", "TIF"), 0);
    EXPECT_EQ(platform::ui::TakeWarningMessageCount(), 0);
    for (const auto& box : platform::ui::MessageBoxLog())
        ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(Colours().size(), 64u * 16u);
    for (int warningsOn = 1; warningsOn >= 0; --warningsOn)
        for (const TiffCase& c : cases) {
            SCOPED_TRACE(warningsOn ? "TIFF warnings on" : "TIFF warnings off");
            WriteFileBytes(dir / c.name, c.bytes);
            ApplicationDefaults.TiffWarningsOn = warningsOn;
            // As in a command file: the first page, no question.
            Shell.CommandFileRunning = 1;
            Check(dir / c.name, {c.name, "TIF", {}, warningsOn ? c.warningsOn : c.warningsOff, c.words});
            Shell.CommandFileRunning = 0;
        }
    // Loaded interactively, the looping file is reported once and then offers its three pages.
    ApplicationDefaults.TiffWarningsOn = 1;
    platform::ui::ClearMessageBoxLog();
    platform::ui::QueueMessageBoxAnswer(platform::ui::IDCANCEL);
    EXPECT_EQ(Load(dir / "looping-pages.tif", "TIF"), -5);
    int reports = 0;
    for (const auto& box : platform::ui::MessageBoxLog())
        reports += box.text.find("chain of pages") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(Logged("TIF file contains 3 images."));
}

// Counts what reaches the library's process-wide handlers.
int GlobalTiffMessages = 0;
void CountGlobalMessage(const char*, const char*, va_list) {
    ++GlobalTiffMessages;
}

TEST_F(DamagedFiles, TiffTextsStayWithTheirHandleAndAreShownOnce) {
    TempDir dir;
    const TIFFErrorHandler keptError = TIFFSetErrorHandler(CountGlobalMessage);
    const TIFFErrorHandler keptWarning = TIFFSetWarningHandler(CountGlobalMessage);
    GlobalTiffMessages = 0;
    // Not a TIFF at all: the library's one complaint is shown once.
    WriteFileBytes(dir / "junk.tif", Bytes(64, 0x49));
    EXPECT_EQ(Load(dir / "junk.tif", "TIF"), -1);
    std::vector<std::string> texts;
    for (const auto& box : platform::ui::MessageBoxLog())
        texts.push_back(box.caption + box.text);
    ASSERT_FALSE(texts.empty());
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t k = i + 1; k < texts.size(); ++k)
            EXPECT_NE(texts[i], texts[k]);
    // A strip table the library repairs: its remark once, then the reader's own warning.
    Bytes raw(128, 0x5A);
    WriteFileBytes(dir / "absurd.tif", DirectoryFirstTiff(64, 16, COMPRESSION_NONE, raw, 0, 0x7FFFFFF0u));
    platform::ui::ClearMessageBoxLog();
    ASSERT_EQ(Load(dir / "absurd.tif", "TIF"), 0);
    int remarks = 0;
    for (const auto& box : platform::ui::MessageBoxLog())
        remarks += box.text.find("StripByteCounts") != std::string::npos;
    EXPECT_EQ(remarks, 1);
    // Writes, Group 4 files and a damaged Group 4 file: nothing goes past the handles either.
    MakePatternRaster(40, 12, 1);
    ASSERT_EQ(Save(dir / "out.tif", 6), 0);
    ASSERT_EQ(Save(dir / "out.cal", 8), 0);
    ASSERT_EQ(Load(dir / "out.cal", "CAL"), 0);
    WriteFileBytes(dir / "cut.cal", Half(ReadFileBytes(dir / "out.cal")));
    (void)Load(dir / "cut.cal", "CAL");
    EXPECT_EQ(GlobalTiffMessages, 0);
    TIFFSetErrorHandler(keptError);
    TIFFSetWarningHandler(keptWarning);
}

TEST_F(DamagedFiles, AFileThatCannotBeOpenedGetsOneMessage) {
    TempDir dir;
    platform::headless::ScriptedUser user;
    for (const char* name : {"missing.tif", "missing.bmp", "missing.jpg"}) {
        SCOPED_TRACE(name);
        platform::ui::ClearMessageBoxLog();
        EXPECT_EQ(Load(dir / name, std::filesystem::path(name).extension().string().substr(1)), -1);
        ASSERT_EQ(platform::ui::MessageBoxLog().size(), 1u);
        EXPECT_EQ(platform::ui::MessageBoxLog()[0].text, dir / name + "\nRaster File has not been opened");
    }
    // A file that opens but holds no image of its format still gets the file error notice.
    WriteFileBytes(dir / "junk.bmp", Bytes(10, 1));
    EXPECT_EQ(Load(dir / "junk.bmp", "BMP"), -1);
    const auto& opened = user.OpenedDialogs();
    EXPECT_EQ(std::count(opened.begin(), opened.end(), std::string("FILEERROR")), 1);
}

} // namespace
