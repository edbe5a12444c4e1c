/*
 * Checks scans that travel through a bitmap file instead of memory. Simulated sources supply the
 * pages, and the bitmap acquired in memory serves as the reference for what the file route must
 * return. Files are also written, altered byte by byte and read back, to show which headers the
 * reader accepts and which it refuses. Whether a scan completes or is cancelled, the working
 * folder must end up empty.
 */
#include "scanning/transfer_file.h"

#include "platform/scanning/simulated_source.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace scanning {
namespace {

class TransferFileTest : public morvanta::test::CleanStateTest {
  protected:
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand in
    // a function that returns a source.
    std::unique_ptr<ps::ImageSource> OpenSimulated(ps::PixelType type, double dpi) {
        manager_ = ps::MakeSimulatedSourceManager({ps::SimulatedSourceSpec{}});
        EXPECT_TRUE(manager_->Open().Ok());
        std::unique_ptr<ps::ImageSource> source;
        EXPECT_TRUE(manager_->OpenSource("", &source).Ok());
        EXPECT_TRUE(source->Configure({dpi, type, false}).Ok());
        return source;
    }
    std::vector<std::uint8_t> MemoryBitmap(ps::PixelType type, double dpi) {
        auto source = OpenSimulated(type, dpi);
        return AcquireBitmap(*source).bitmap;
    }
    // Kept in the fixture so that the manager outlives the sources local to a test. Each
    // OpenSimulated call replaces it, and MemoryBitmap has already released its own source by
    // then.
    std::unique_ptr<ps::SourceManager> manager_;
};

TEST_F(TransferFileTest, FileRouteGivesTheMemoryRoutesBitmapAndRemovesItsFile) {
    for (const auto type : {ps::PixelType::BlackWhite, ps::PixelType::Grey, ps::PixelType::Rgb}) {
        morvanta::test::TempDir work;
        const std::vector<std::uint8_t> expected = MemoryBitmap(type, 60);
        // Without this, two failed scans would both give empty bitmaps and compare as equal.
        ASSERT_FALSE(expected.empty());
        auto source = OpenSimulated(type, 60);
        const TransferResult r = AcquireThroughFile(*source, work.Path(), 9);
        EXPECT_EQ(r.outcome.code, ps::ReturnCode::XferDone);
        EXPECT_EQ(r.bitmap, expected);
        EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
    }
}

TEST_F(TransferFileTest, WrittenFileIsABitmapOtherReadersTake) {
    if (!morvanta::test::HaveTool("identify")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    morvanta::test::TempDir dir;
    ASSERT_TRUE(WriteBitmapTransferFile(dir / "page.bmp", MemoryBitmap(ps::PixelType::Rgb, 50)));
    std::string out;
    ASSERT_EQ(morvanta::test::RunTool({"identify", "-format", "%m %w %h", dir / "page.bmp"}, &out), 0);
    EXPECT_EQ(out, "BMP3 50 25");
    // The top row comes out on top and in red, green, blue order.
    const auto c = ps::SimulatedColour(10, 2);
    // ImageMagick gives channels as fractions from 0 to 1, so they are scaled by 255. Its row 2
    // counts from the top, while a bitmap usually stores the bottom row first and blue before red;
    // a mistake in either order would change the colour found.
    ASSERT_EQ(morvanta::test::RunTool({"convert", dir / "page.bmp", "-format",
                                       "%[fx:int(255*p{10,2}.r)],"
                                       "%[fx:int(255*p{10,2}.g)],%[fx:int(255*p{10,2}.b)]",
                                       "info:"},
                                      &out),
              0);
    EXPECT_EQ(out, std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]));
}

TEST_F(TransferFileTest, ZeroSizeInTheFileHeaderMeansTheFilesLength) {
    morvanta::test::TempDir dir;
    const std::vector<std::uint8_t> bitmap = MemoryBitmap(ps::PixelType::Grey, 40);
    ASSERT_TRUE(WriteBitmapTransferFile(dir / "t.bmp", bitmap));
    auto bytes = morvanta::test::ReadFileBytes(dir / "t.bmp");
    // Bytes 2 to 5 of a bitmap file hold its total size.
    std::fill(bytes.begin() + 2, bytes.begin() + 6, 0);
    morvanta::test::WriteFileBytes(dir / "t.bmp", bytes);
    const TransferResult r = ReadBitmapTransferFile(dir / "t.bmp");
    EXPECT_EQ(r.outcome.code, ps::ReturnCode::XferDone);
    EXPECT_EQ(r.bitmap, bitmap);
}

TEST_F(TransferFileTest, FilesThatDoNotHoldWhatTheyPromiseAreRefused) {
    morvanta::test::TempDir dir;
    ASSERT_TRUE(WriteBitmapTransferFile(dir / "good.bmp", MemoryBitmap(ps::PixelType::Rgb, 40)));
    const auto good = morvanta::test::ReadFileBytes(dir / "good.bmp");
    // Takes the bytes by value, so the good file stays intact for the next case, and writes the
    // number lowest byte first. Putting 0x4D42504D at 0 gives 4D 50 42 4D, which no longer starts
    // with the "BM" mark.
    auto put32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The offsets count from the start of the file: 2 is the file size, 18 the width, 22 the
    // height, 30 the compression and 46 the number of colours used. 0xFFFFFFF0 reads as -16 when
    // signed, 257 is one more than an 8-bit table can have, and 30 bytes end inside the 54 bytes
    // of headers.
    const Case cases[] = {
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 7)},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
        {"not a bitmap", put32(good, 0, 0x4D42504Du)},
        {"size past the file's end", put32(good, 2, static_cast<std::uint32_t>(good.size() + 1))},
        {"huge width", put32(good, 18, 0x7FFFFFFFu)},
        {"huge height", put32(good, 22, 0x7FFFFFFFu)},
        {"negative height", put32(good, 22, 0xFFFFFFF0u)},
        {"too many colours", put32(good, 46, 257)},
        {"compressed", put32(good, 30, 1)},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure reported in this round.
        SCOPED_TRACE(c.what);
        morvanta::test::WriteFileBytes(dir / "bad.bmp", c.bytes);
        const TransferResult r = ReadBitmapTransferFile(dir / "bad.bmp");
        EXPECT_EQ(r.outcome.code, ps::ReturnCode::Failure);
        EXPECT_TRUE(r.bitmap.empty());
    }
    const TransferResult missing = ReadBitmapTransferFile(dir / "missing.bmp");
    EXPECT_EQ(missing.outcome.code, ps::ReturnCode::Failure);
}

TEST_F(TransferFileTest, CancelledScanLeavesNoFile) {
    morvanta::test::TempDir work;
    ps::SimulatedSourceSpec spec;
    // The source stops after four rows, and the next setting makes that stop count as a cancel.
    // OpenSimulated only uses a default source, so this test builds its own manager.
    spec.stopAfterRows = 4;
    spec.stopIsCancel = true;
    manager_ = ps::MakeSimulatedSourceManager({spec});
    ASSERT_TRUE(manager_->Open().Ok());
    std::unique_ptr<ps::ImageSource> source;
    ASSERT_TRUE(manager_->OpenSource("", &source).Ok());
    ASSERT_TRUE(source->Configure({50, ps::PixelType::Grey, false}).Ok());
    const TransferResult r = AcquireThroughFile(*source, work.Path());
    EXPECT_EQ(r.outcome.code, ps::ReturnCode::Cancel);
    EXPECT_TRUE(r.bitmap.empty());
    EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
}

} // namespace
} // namespace scanning
