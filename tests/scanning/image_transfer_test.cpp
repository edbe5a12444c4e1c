/*
 * Drives image transfers from a scanning source into an in-memory device-independent bitmap and
 * compares the header, colour table and pixels with what the source is known to produce. The
 * fixture opens a simulated source whose pattern functions can be asked for the right value at any
 * coordinate, so the comparison needs no stored image. AcquireBitmap takes an opened source, while
 * ReceiveBitmap takes a source already started together with its layout. The fixture owns the
 * source manager, so a test that opens several sources in turn drops each source before closing
 * the manager. The last test goes through SANE and has ImageMagick read the result, which checks
 * the format independently of these helpers.
 */
#include "scanning/image_transfer.h"

#include "platform/scanning/sane_source_manager.h"
#include "platform/scanning/simulated_source.h"
#include "tests/platform/scanning/sane_test_config.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

// SANE's test backend stops its reader thread on a cancel and leaves that thread's buffer behind;
// only that library's leaks are passed over.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its exact unmangled name, hence the C linkage; nothing in
    // the tests calls it.
    return "leak:libsane-test.so\n";
}

namespace scanning {
namespace {

using ps::PixelType;

// The top byte is widened to unsigned before the shift, because a value of 128 or more shifted by
// 24 as an int would reach the sign bit. There is no bounds check, so callers compare the buffer
// size first.
std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

class ImageTransferTest : public morvanta::test::CleanStateTest {
  protected:
    // Replaces manager_, so a source from an earlier call must be gone and its manager closed
    // before the next call. The checks are EXPECT because GoogleTest's ASSERT macros cannot be
    // used in a function that returns a value.
    std::unique_ptr<ps::ImageSource> OpenSimulated(ps::SimulatedSourceSpec spec, PixelType type, double dpi) {
        manager_ = ps::MakeSimulatedSourceManager({spec});
        EXPECT_TRUE(manager_->Open().Ok());
        std::unique_ptr<ps::ImageSource> source;
        EXPECT_TRUE(manager_->OpenSource("", &source).Ok());
        EXPECT_TRUE(source->Configure({dpi, type, false}).Ok());
        return source;
    }
    std::unique_ptr<ps::SourceManager> manager_;
};

struct Case {
    PixelType type;
    double dpi;
    int bits;
};

// GoogleTest finds this by argument lookup and uses it to describe a failing parameter; without it
// the struct would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.bits << " bits at " << c.dpi << " dpi";
}

class SimulatedBitmapTest : public ImageTransferTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SimulatedBitmapTest, BitmapHoldsThePageBottomRowFirst) {
    const Case c = GetParam();
    ps::SimulatedSourceSpec spec; // 1 × 0.5 inch
    auto source = OpenSimulated(spec, c.type, c.dpi);
    const TransferResult r = AcquireBitmap(*source, 5);
    ASSERT_EQ(r.outcome.code, ps::ReturnCode::XferDone);
    const std::int64_t w = static_cast<std::int64_t>(c.dpi);
    // Half an inch can end in half a row, which is dropped: 75 dpi gives 75 × 37 pixels.
    const std::int64_t h = static_cast<std::int64_t>(c.dpi / 2);
    // Rows are rounded up to whole 32-bit words. At 75 pixels, 1 bit gives 106 / 32 = 3 words or
    // 12 bytes, and 24 bits give 1831 / 32 = 57 words or 228 bytes.
    const std::int64_t stride = (w * c.bits + 31) / 32 * 4;
    const std::uint32_t colours = c.type == PixelType::BlackWhite ? 2 : c.type == PixelType::Grey ? 256 : 0;
    // Pixels follow the 40-byte header and four bytes per table entry: offset 48 for
    // black-and-white, 1064 for grey, 40 for colour, which has no table.
    const std::size_t offset = 40 + 4 * colours;
    ASSERT_EQ(r.bitmap.size(), offset + static_cast<std::size_t>(stride * h));
    EXPECT_EQ(Le32At(r.bitmap, 0), 40u);
    EXPECT_EQ(Le32At(r.bitmap, 4), static_cast<std::uint32_t>(w));
    // A positive height is what marks the rows as stored bottom first.
    EXPECT_EQ(Le32At(r.bitmap, 8), static_cast<std::uint32_t>(h));
    EXPECT_EQ(Le16At(r.bitmap, 12), 1);
    EXPECT_EQ(Le16At(r.bitmap, 14), c.bits);
    EXPECT_EQ(Le32At(r.bitmap, 16), 0u);
    EXPECT_EQ(Le32At(r.bitmap, 20), static_cast<std::uint32_t>(stride * h));
    EXPECT_EQ(Le32At(r.bitmap, 24), static_cast<std::uint32_t>(PixelsPerMetre(c.dpi)));
    EXPECT_EQ(Le32At(r.bitmap, 28), static_cast<std::uint32_t>(PixelsPerMetre(c.dpi)));
    EXPECT_EQ(Le32At(r.bitmap, 32), colours);
    if (c.type == PixelType::BlackWhite) {
        // The simulated source marks black with 1: entry 0 white, entry 1 black.
        EXPECT_EQ(Le32At(r.bitmap, 40), 0x00FFFFFFu);
        EXPECT_EQ(Le32At(r.bitmap, 44), 0u);
    } else if (c.type == PixelType::Grey) {
        // Entry 200 must be the grey level 200, 0xC8 in all three channels, with the reserved top
        // byte zero.
        EXPECT_EQ(Le32At(r.bitmap, 40 + 4 * 200), 0x00C8C8C8u);
    }
    // Mismatches are counted and asserted once, so a broken transfer gives one number instead of a
    // failure per pixel.
    int wrong = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        // Page row 0 is the last one stored, so y counts back from h - 1.
        const std::uint8_t* row = r.bitmap.data() + offset + (h - 1 - y) * stride;
        for (std::int64_t x = 0; x < w; ++x) {
            bool ok = true;
            if (c.type == PixelType::BlackWhite) {
                // The leftmost pixel sits in the highest bit: x = 10 is read from byte 1 with a
                // shift of 5.
                ok = ((row[x / 8] >> (7 - x % 8)) & 1) == (ps::SimulatedBlack(x, y) ? 1 : 0);
            } else if (c.type == PixelType::Grey) {
                ok = row[x] == ps::SimulatedGrey(x, y);
            } else {
                const auto rgb = ps::SimulatedColour(x, y);
                // Bitmaps store blue, green, red, the reverse of the order in which the source's
                // pattern gives them.
                ok = row[3 * x] == rgb[2] && row[3 * x + 1] == rgb[1] && row[3 * x + 2] == rgb[0];
            }
            wrong += ok ? 0 : 1;
        }
        // Padding past the last pixel stays clear.
        const std::int64_t used = (w * c.bits + 7) / 8;
        for (std::int64_t i = used; i < stride; ++i)
            wrong += row[i] == 0 ? 0 : 1;
        // The unused low bits of the last pixel byte must be clear too. With 75 pixels, 3 bits of
        // byte 9 are used and the mask is 0x1F.
        if (c.bits == 1 && w % 8) wrong += (row[used - 1] & (0xFF >> (w % 8))) == 0 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

// Both widths leave padding at all three depths, so the padding loop has work in each case: 50
// pixels leave 1, 2 and 2 bytes, and 75 leave 2, 1 and 3.
INSTANTIATE_TEST_SUITE_P(TypesAndResolutions, SimulatedBitmapTest,
                         ::testing::Values(Case{PixelType::BlackWhite, 50, 1},
                                           Case{PixelType::BlackWhite, 75, 1}, Case{PixelType::Grey, 50, 8},
                                           Case{PixelType::Grey, 75, 8}, Case{PixelType::Rgb, 50, 24},
                                           Case{PixelType::Rgb, 75, 24}));

TEST(PixelsPerMetre, TruncatesFromDotsPerInch) {
    EXPECT_EQ(PixelsPerMetre(300), 11811);
    EXPECT_EQ(PixelsPerMetre(200), 7874);
    // 72 / 0.0254 is about 2834.6, so this value tells truncation from rounding.
    EXPECT_EQ(PixelsPerMetre(72), 2834);
    EXPECT_EQ(PixelsPerMetre(0), 0);
    EXPECT_EQ(PixelsPerMetre(-5), 0);
    EXPECT_EQ(PixelsPerMetre(std::nan("")), 0);
}

TEST_F(ImageTransferTest, OneBitTableFollowsTheSourcesFlavour) {
    for (const auto flavour : {ps::PixelFlavour::Chocolate, ps::PixelFlavour::Vanilla}) {
        auto source = OpenSimulated({}, PixelType::BlackWhite, 40);
        ps::ImageLayout layout;
        ASSERT_TRUE(source->StartImage(&layout).Ok());
        // Only the layout is altered, not the source, so the table must be built from the layout
        // passed in.
        layout.flavour = flavour;
        const TransferResult r = ReceiveBitmap(*source, layout);
        ASSERT_EQ(r.outcome.code, ps::ReturnCode::XferDone);
        const bool chocolate = flavour == ps::PixelFlavour::Chocolate;
        EXPECT_EQ(Le32At(r.bitmap, 40), chocolate ? 0u : 0x00FFFFFFu);
        EXPECT_EQ(Le32At(r.bitmap, 44), chocolate ? 0x00FFFFFFu : 0u);
        // The source goes before its manager closes, and both before the next round replaces
        // manager_.
        source.reset();
        ASSERT_TRUE(manager_->Close().Ok());
    }
}

TEST_F(ImageTransferTest, BadSizesCancelsAndFaultsGiveNoBitmap) {
    struct Fault {
        const char* what;
        // Zero leaves the simulated page's own size in force, here 100 × 50 pixels, so announcing
        // 500 rows or a width of 10 contradicts the data that follows.
        std::int64_t announcedWidth;
        std::int64_t announcedLength;
        // A negative count lets the page run to its end.
        std::int64_t stopAfterRows;
        bool stopIsCancel;
        ps::ReturnCode code;
        ps::ConditionCode condition;
    };
    // 2^33 rows of 10 colour pixels need even more memory than the 100000 × 100000 page, yet must
    // give BadValue rather than LowMemory, so the range check on the row count has to come before
    // the size limit.
    const Fault faults[] = {
        {"row wider than 64 bits can count", std::int64_t{1} << 41, 0, -1, false, ps::ReturnCode::Failure,
         ps::ConditionCode::BadValue},
        {"page over the size limit", 100000, 100000, -1, false, ps::ReturnCode::Failure,
         ps::ConditionCode::LowMemory},
        {"row count beyond 32 bits", 10, std::int64_t{1} << 33, -1, false, ps::ReturnCode::Failure,
         ps::ConditionCode::BadValue},
        {"page shorter than announced", 0, 500, -1, false, ps::ReturnCode::Failure,
         ps::ConditionCode::OperationError},
        {"page wider than announced", 10, 0, -1, false, ps::ReturnCode::Failure,
         ps::ConditionCode::OperationError},
        {"cancel part-way", 0, 0, 7, true, ps::ReturnCode::Cancel, ps::ConditionCode::Success},
        {"device fault part-way", 0, 0, 7, false, ps::ReturnCode::Failure, ps::ConditionCode::OperationError},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        ps::SimulatedSourceSpec spec;
        spec.announcedWidth = f.announcedWidth;
        spec.announcedLength = f.announcedLength;
        spec.stopAfterRows = f.stopAfterRows;
        spec.stopIsCancel = f.stopIsCancel;
        auto source = OpenSimulated(spec, PixelType::Rgb, 100);
        const TransferResult r = AcquireBitmap(*source, 3);
        EXPECT_EQ(r.outcome.code, f.code);
        EXPECT_EQ(r.outcome.condition, f.condition);
        EXPECT_TRUE(r.bitmap.empty());
        // A page stopped part-way was ended: the source starts the next one.
        if (f.stopAfterRows >= 0) {
            ps::ImageLayout layout;
            EXPECT_TRUE(source->StartImage(&layout).Ok());
            source->EndImage();
        }
        source.reset();
        ASSERT_TRUE(manager_->Close().Ok());
    }
}

TEST_F(ImageTransferTest, SaneColourGridReadsBackAsBmp) {
    morvanta::test::SaneTestConfigDir();
    auto manager = ps::MakeSaneSourceManager();
    if (!manager || !manager->Open().Ok()) {
        GTEST_SKIP() << "SANE cannot start";
    }
    std::unique_ptr<ps::ImageSource> source;
    if (!manager->OpenSource("test:0", &source).Ok()) {
        // The manager did open, so it is closed on the skip paths from here on.
        ASSERT_TRUE(manager->Close().Ok());
        GTEST_SKIP() << "SANE's test backend cannot load";
    }
    morvanta::test::KeepSaneTestBackendLoaded();
    if (!morvanta::test::HaveTool("convert")) {
        source.reset();
        ASSERT_TRUE(manager->Close().Ok());
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    ASSERT_TRUE(source->SetNamedOption("test-picture", "Grid").Ok());
    // The corner is in millimetres: 40 / 25.4 × 100 is 157.5 and 30 / 25.4 × 100 is 118.1, giving
    // the 157 × 118 pixels expected at the end.
    ASSERT_TRUE(source->SetNamedOption("br-x", "40").Ok());
    ASSERT_TRUE(source->SetNamedOption("br-y", "30").Ok());
    ASSERT_TRUE(source->Configure({100, PixelType::Rgb, false}).Ok());
    const TransferResult r = AcquireBitmap(*source, 16);
    source.reset();
    ASSERT_TRUE(manager->Close().Ok());
    ASSERT_EQ(r.outcome.code, ps::ReturnCode::XferDone);

    morvanta::test::TempDir dir;
    // The transfer yields no file header, so the 14 bytes are built here. Pixel offset 54 is 14 +
    // 40, which holds only because a 24-bit bitmap has no colour table.
    std::vector<std::uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const auto size = static_cast<std::uint32_t>(14 + r.bitmap.size());
    // The file size goes into bytes 2 to 5, lowest byte first.
    for (int i = 0; i < 4; ++i)
        file[2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    file.insert(file.end(), r.bitmap.begin(), r.bitmap.end());
    morvanta::test::WriteFileBytes(dir / "grid.bmp", file);
    std::string out;
    ASSERT_EQ(morvanta::test::RunTool(
                  {"convert", dir / "grid.bmp", "-format",
                   "%w %h %[fx:p{19,19}.r] %[fx:p{59,19}.r] %[fx:p{19,59}.r] %[fx:p{59,59}.r]", "info:"},
                  &out),
              0);
    // 157 × 118 pixels; white top left, the squares alternate.
    EXPECT_EQ(out, "157 118 1 0 0 1");
}

} // namespace
} // namespace scanning
