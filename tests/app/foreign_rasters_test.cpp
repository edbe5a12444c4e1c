// Scans written by other programs, loaded by the built program and saved again: the saved image
// shows what ImageMagick sees in the source (ink where the ink is, each colour where it was), and
// a colour TIFF goes back as TIFF in its own coding.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// Two-colour files ImageMagick will not write as they come from other tools: a PNG whose palette
// puts the ink first in colours that are not black and white, and GDAL-style GeoTIFFs whose
// colour map is (white, black) or (paper, ink). Each has a square of ink at (10..60, 10..60).
const char* const kMakeTwoColourFiles = R"(
import struct, sys, zlib
folder = sys.argv[1]
w, h = 200, 100
def bits(ink):
    rows = []
    for y in range(h):
        row = bytearray((w + 7) // 8)
        for x in range(w):
            if (ink if (10 <= x <= 60 and 10 <= y <= 60) else 1 - ink):
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return rows
def ink_of(pal):
    return 0 if sum(pal[0]) < sum(pal[1]) else 1
def png(name, pal):
    data = b''.join(b'\0' + r for r in bits(ink_of(pal)))
    def chunk(t, c):
        return struct.pack('>I', len(c)) + t + c + struct.pack('>I', zlib.crc32(t + c))
    open(folder + '/' + name, 'wb').write(b'\x89PNG\r\n\x1a\n' +
        chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 3, 0, 0, 0)) +
        chunk(b'PLTE', b''.join(bytes(c) for c in pal)) + chunk(b'IDAT', zlib.compress(data)) + chunk(b'IEND', b''))
def geotiff(name, pal):
    data = b''.join(bits(ink_of(pal)))
    cmap = struct.pack('<6H', pal[0][0] * 257, pal[1][0] * 257, pal[0][1] * 257, pal[1][1] * 257,
                       pal[0][2] * 257, pal[1][2] * 257)
    scale = struct.pack('<3d', 0.5, 0.5, 0.0)
    tie = struct.pack('<6d', 0, 0, 0, 1000.0, 2000.0, 0)
    keys = struct.pack('<8H', 1, 1, 0, 1, 1024, 0, 1, 1)
    extra = [(320, 3, 6, cmap), (33550, 12, 3, scale), (33922, 12, 6, tie), (34735, 3, 8, keys)]
    short = [(256, w), (257, h), (258, 1), (259, 1), (262, 3), (277, 1), (278, h)]
    count = len(short) + 2 + len(extra)
    at = 8 + 2 + 12 * count + 4
    blobs, offsets = b'', {}
    for tag, kind, n, blob in extra:
        offsets[tag] = at + len(blobs)
        blobs += blob
    data_at = at + len(blobs)
    entries = [(t, 3, 1, v) for t, v in short] + [(273, 4, 1, data_at), (279, 4, 1, len(data))]
    entries += [(t, k, n, offsets[t]) for t, k, n, b in extra]
    out = b'II*\0' + struct.pack('<IH', 8, count)
    for tag, kind, n, value in sorted(entries):
        out += struct.pack('<HHIHH', tag, kind, n, value, 0) if kind == 3 and n == 1 else struct.pack('<HHII', tag, kind, n, value)
    open(folder + '/' + name, 'wb').write(out + b'\0\0\0\0' + blobs + data)
png('ink_first.png', [(20, 20, 40), (250, 248, 240)])
png('paper_first.png', [(250, 248, 240), (20, 20, 40)])
geotiff('white_black.tif', [(255, 255, 255), (0, 0, 0)])
geotiff('paper_ink.tif', [(250, 248, 240), (20, 20, 40)])
geotiff('ink_paper.tif', [(20, 20, 40), (250, 248, 240)])
)";

// Runs the built program on a command file in `dir`; its status, what it said in `said`.
int RunProgram(const TempDir& dir, const std::string& script, std::string* said) {
    WriteFileText(dir / "run.cmd", script);
    return RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                    MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                    dir / "run.cmd"},
                   said);
}

// Pixels that differ between two images by ImageMagick, beyond `fuzz`; -1 when either cannot be
// read. `ink` compares them as ink and paper only (a 50% threshold on grey).
long PixelsDiffering(const std::string& a, const std::string& b, const char* fuzz, bool ink) {
    std::string first = a, second = b;
    if (ink) {
        first = a + ".ink.png", second = b + ".ink.png";
        for (const auto& [from, to] : {std::pair{a, first}, std::pair{b, second}})
            if (RunTool({"convert", from, "-background", "white", "-flatten", "-colorspace", "gray", "-threshold",
                         "50%", to}) != 0)
                return -1;
    }
    // compare gives its count on standard error.
    const std::vector<std::string> argv = {"sh",    "-c", "exec compare \"$@\" 2>&1", "compare", "-metric", "AE",
                                           "-fuzz", fuzz, first,                      second,    "null:"};
    std::string out;
    const int status = RunTool(argv, &out);
    if ((status != 0 && status != 1) || out.empty() || out[0] < '0' || out[0] > '9') return -1;
    return std::atol(out.c_str());
}

TEST(ForeignRasters, TwoColourScansKeepTheirInkWhateverTheirPalette) {
    if (!HaveTool("convert") || !HaveTool("compare")) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakeTwoColourFiles, dir.Path().string()}, &said), 0) << said;
    // ImageMagick's own two-colour files: a bilevel PNG and one with the palette (white, black).
    ASSERT_EQ(RunTool({"convert", "-size", "200x100", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 60,60",
                       "-depth", "8", dir / "square.png"}),
              0);
    ASSERT_EQ(RunTool({"convert", dir / "square.png", "-type", "palette", "-define", "png:bit-depth=1", "-define",
                       "png:color-type=3", dir / "white_black.png"}),
              0);
    ASSERT_EQ(RunTool({"convert", dir / "square.png", "-type", "bilevel", dir / "bilevel.png"}), 0);
    for (const char* scan : {"ink_first.png", "paper_first.png", "white_black.png", "bilevel.png", "white_black.tif",
                             "paper_ink.tif", "ink_paper.tif"}) {
        SCOPED_TRACE(scan);
        const std::string saved = dir / (std::string(scan) + ".saved.png");
        ASSERT_EQ(RunProgram(dir, "LOADRASTER\n" + (dir / scan) + "\nSAVEASRASTER\n" + saved + "\nEXIT\n", &said), 0)
            << said;
        EXPECT_EQ(PixelsDiffering(dir / scan, saved, "0%", true), 0) << "the scan came back as its negative";
    }
}

TEST(ForeignRasters, TiledCmykAndCompressedBmpScansAreRead) {
    if (!HaveTool("convert") || !HaveTool("compare") || !HaveTool("tiffinfo")) GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    TempDir dir;
    ASSERT_EQ(RunTool({"convert", "-size", "240x130", "xc:white", "-fill", "red", "-draw", "rectangle 10,10 60,60",
                       "-fill", "blue", "-draw", "circle 150,60 180,75", "-fill", "black", "-draw",
                       "line 0,120 239,100", "-depth", "8", dir / "colour.png"}),
              0);
    struct Case {
        const char* file;
        std::vector<std::string> make; // ImageMagick's options between the source and the file
        bool ink;                      // compare as ink and paper (a bilevel file)
        const char* fuzz = "1%";       // how far a pixel may be from the source's
    };
    const Case cases[] = {
        // Tiles as GDAL's TILED=YES writes them, and the last column and row cut short.
        {"tiled_deflate.tif", {"-compress", "zip", "-define", "tiff:tile-geometry=64x64"}, false},
        {"tiled_bilevel.tif", {"-type", "bilevel", "-compress", "group4", "-define", "tiff:tile-geometry=32x32"}, true},
        {"tiled_jpeg.tif", {"-compress", "jpeg", "-quality", "100", "-define", "tiff:tile-geometry=48x48"}, false, "8%"},
        {"cmyk.tif", {"-colorspace", "CMYK"}, false},
        {"cmyk_lzw.tif", {"-colorspace", "CMYK", "-compress", "lzw"}, false},
        {"rle8.bmp", {"-type", "palette", "-compress", "RLE", "-define", "bmp:format=bmp3"}, false},
        {"alpha32.bmp", {"-alpha", "set"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> argv = {"convert", dir / "colour.png"};
        argv.insert(argv.end(), c.make.begin(), c.make.end());
        argv.push_back(dir / c.file);
        ASSERT_EQ(RunTool(argv), 0);
        const std::string saved = dir / (std::string(c.file) + ".saved.png");
        std::string said;
        EXPECT_EQ(RunProgram(dir, "LOADRASTER\n" + (dir / c.file) + "\nSAVEASRASTER\n" + saved + "\nEXIT\n", &said), 0)
            << said;
        ASSERT_TRUE(fs::exists(saved)) << said;
        // The bilevel file against ImageMagick's reading of it, the others against their source.
        EXPECT_EQ(PixelsDiffering(c.ink ? dir / c.file : dir / "colour.png", saved, c.fuzz, c.ink), 0);
    }
}

TEST(ForeignRasters, ColourTiffsGoBackAsTiffInTheirOwnCoding) {
    if (!HaveTool("convert") || !HaveTool("compare") || !HaveTool("tiffinfo")) GTEST_SKIP() << "ImageMagick or libtiff-tools is not installed";
    TempDir dir;
    ASSERT_EQ(RunTool({"convert", "-size", "240x130", "gradient:red-blue", "-fill", "black", "-draw",
                       "rectangle 10,10 60,60", "-depth", "8", dir / "colour.png"}),
              0);
    struct Case {
        const char* compress;
        const char* scheme; // tiffinfo's name of the coding written back
        const char* fuzz;
    };
    const Case cases[] = {{"lzw", "LZW", "0%"}, {"zip", "AdobeDeflate", "0%"}, {"jpeg", "JPEG", "6%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compress);
        const std::string source = dir / (std::string(c.compress) + ".tif");
        const std::string saved = dir / (std::string(c.compress) + ".saved.tif");
        ASSERT_EQ(RunTool({"convert", dir / "colour.png", "-compress", c.compress, source}), 0);
        std::string said;
        EXPECT_EQ(RunProgram(dir, "LOADRASTER\n" + source + "\nSAVEASRASTER\n" + saved + "\nEXIT\n", &said), 0)
            << said;
        ASSERT_TRUE(fs::exists(saved)) << said;
        std::string info;
        ASSERT_EQ(RunTool({"tiffinfo", saved}, &info), 0) << info;
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info;
        EXPECT_EQ(PixelsDiffering(source, saved, c.fuzz, false), 0);
    }
}

} // namespace

namespace {

// A run-length BMP of a few bytes that declares 60000 x 60000 pixels is refused with the reason,
// before 3.6 GB are taken for it, and nothing is saved.
TEST(ForeignRasters, ARunLengthBmpClaimingMoreThanItsDataIsRefused) {
    TempDir dir;
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c",
                       "import struct, sys\n"
                       "w = h = 60000\n"
                       "pal = b''.join(bytes([i, i, i, 0]) for i in range(256))\n"
                       "data = b'\\x00\\x01'\n"
                       "off = 14 + 40 + len(pal)\n"
                       "head = b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off)\n"
                       "head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 0, 0, 0, 0)\n"
                       "open(sys.argv[1], 'wb').write(head + pal + data)\n",
                       dir / "claims.bmp"},
                      &said),
              0)
        << said;
    const std::string saved = dir / "claims.png";
    std::string log = dir / "said.txt";
    EXPECT_NE(RunTool({"sh", "-c", "exec \"$@\" 2>\"$0\"", log, "env", "XDG_CONFIG_HOME=" + (dir / "config"),
                       "XDG_CACHE_HOME=" + (dir / "cache"), MorvantaProgram(), "--headless", "--program-dir",
                       dir / "program", "--work-dir", dir / "work", "-o", saved, dir / "claims.bmp"}),
              0);
    EXPECT_NE(morvanta::test::ReadFileText(log).find("more than its run-length data can hold"), std::string::npos)
        << morvanta::test::ReadFileText(log);
    EXPECT_FALSE(fs::exists(saved));
}

} // namespace
