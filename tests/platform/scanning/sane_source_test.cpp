// The SANE source manager against SANE's own "test" backend, enabled through a private
// configuration folder, so that real acquisitions run end to end without a device.
#include "platform/scanning/sane_source_manager.h"

#include "tests/platform/scanning/sane_test_config.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

// SANE's test backend stops its reader thread on a cancel and leaves that thread's buffer behind;
// only that library's leaks are passed over.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its C name, hence the extern "C"; the pattern is
    // matched against the name of the library in the leak's stack.
    return "leak:libsane-test.so\n";
}

namespace platform::scanning {
namespace {

// Gives each test an open manager with the test backend listed, and no open source; tests call
// OpenTestSource themselves. Where SANE or its test backend is not available the test is skipped,
// not failed.
class SaneSourceTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // Must come before the manager opens, because SANE takes its configuration path at its
        // first start.
        morvanta::test::SaneTestConfigDir();
        manager_ = MakeSaneSourceManager();
        if (!manager_) {
            GTEST_SKIP() << "built without SANE";
        }
        if (!manager_->Open().Ok()) {
            GTEST_SKIP() << "SANE cannot start";
        }
        // Listing makes SANE load the backend, which also shows whether it is there. The first id
        // is compared so that a list from some other configuration is not used by mistake.
        std::vector<SourceIdentity> list;
        if (!manager_->ListSources(&list).Ok() || list.empty() || list[0].id != "test:0") {
            GTEST_SKIP() << "SANE's test backend cannot load";
        }
        // Works only after the listing above, since it takes a handle on a library already loaded
        // and does not load one.
        morvanta::test::KeepSaneTestBackendLoaded();
    }
    // Runs after a skipped SetUp too, so the manager may be null or never opened. The source goes
    // first because Close refuses while one is open, and a test may already have closed the
    // manager itself.
    void TearDown() override {
        source_.reset();
        if (manager_ && manager_->IsOpen()) {
            EXPECT_TRUE(manager_->Close().Ok());
        }
        manager_.reset();
        CleanStateTest::TearDown();
    }

    // Returns void because the ASSERT macros need that. The source stays in source_ until the test
    // or TearDown resets it.
    void OpenTestSource(const std::string& id = "test:0") {
        ASSERT_TRUE(manager_->OpenSource(id, &source_).Ok());
        ASSERT_NE(source_, nullptr);
    }

    // A 40 × 30 mm page of 10 mm squares, white at the top left.
    void UseGridPage() {
        // Named options take their values as text. The br-x and br-y options are the bottom right
        // corner in millimetres, so they set the page size when the scan starts at the origin.
        ASSERT_TRUE(source_->SetNamedOption("test-picture", "Grid").Ok());
        ASSERT_TRUE(source_->SetNamedOption("br-x", "40").Ok());
        ASSERT_TRUE(source_->SetNamedOption("br-y", "30").Ok());
    }

    // Reads the started image in blocks of at most `blockRows` rows into one top-first picture.
    Outcome ReadAll(const ImageLayout& layout, std::int64_t blockRows, std::vector<std::uint8_t>* image) {
        // Call it after StartImage has succeeded. It returns XferDone with the whole picture, or
        // the first other outcome with the rows read so far. The checks use EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        image->clear();
        std::int64_t expectedFirst = 0;
        for (;;) {
            RowBlock block;
            const Outcome o = source_->ReadRows(blockRows, &block);
            if (o.code != ReturnCode::Success && o.code != ReturnCode::XferDone) return o;
            // Blocks must follow each other without gap or overlap: after rows 0 to 6 the next
            // block has to start at row 7.
            EXPECT_EQ(block.firstRow, expectedFirst);
            EXPECT_LE(block.rows, blockRows);
            EXPECT_EQ(block.bytesPerRow, layout.bytesPerRow);
            EXPECT_EQ(static_cast<std::int64_t>(block.bytes.size()), block.rows * block.bytesPerRow);
            expectedFirst += block.rows;
            image->insert(image->end(), block.bytes.begin(), block.bytes.end());
            // Tested only after the rows are appended, since the block that comes with XferDone
            // may carry the last of them.
            if (o.code == ReturnCode::XferDone) return o;
            // A success without rows would make this loop run for ever, so it is turned into a
            // failure.
            if (block.rows == 0) return Outcome::Failed(ConditionCode::Bummer);
        }
    }

    std::unique_ptr<SourceManager> manager_;
    std::unique_ptr<ImageSource> source_;
};

TEST_F(SaneSourceTest, ListsTheTestDevicesWithTheirIdentity) {
    std::vector<SourceIdentity> list;
    ASSERT_TRUE(manager_->ListSources(&list).Ok());
    // Two devices, as number_of_devices in the private test.conf asks.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, "test:1");
    for (const auto& s : list) {
        EXPECT_EQ(s.manufacturer, "Noname");
        EXPECT_EQ(s.productName, "frontend-tester");
        EXPECT_EQ(s.productFamily, "virtual device");
    }
    OpenTestSource("test:1");
    EXPECT_EQ(source_->Identity().id, "test:1");
    source_.reset();
    // An empty name opens the first source.
    OpenTestSource("");
    EXPECT_EQ(source_->Identity().id, "test:0");
}

// Walks the manager through its states: one manager at a time may hold SANE, it cannot close under
// an open source, and once closed it refuses both a second Close and OpenSource.
TEST_F(SaneSourceTest, ManagerOpensClosesAndRefusesOutOfOrder) {
    // A second manager cannot start SANE again while this one holds it.
    auto other = MakeSaneSourceManager();
    const Outcome second = other->Open();
    EXPECT_EQ(second.code, ReturnCode::Failure);
    EXPECT_EQ(second.condition, ConditionCode::MaxConnections);

    OpenTestSource();
    EXPECT_EQ(manager_->OpenSourceCount(), 1);
    const Outcome refused = manager_->Close();
    EXPECT_EQ(refused.code, ReturnCode::Failure);
    EXPECT_EQ(refused.condition, ConditionCode::SeqError);
    // A refused Close must change nothing: the manager stays open, and dropping the source is
    // enough to let the next Close succeed.
    EXPECT_TRUE(manager_->IsOpen());
    source_.reset();
    EXPECT_EQ(manager_->OpenSourceCount(), 0);

    ASSERT_TRUE(manager_->Close().Ok());
    EXPECT_FALSE(manager_->IsOpen());
    EXPECT_EQ(manager_->Close().condition, ConditionCode::SeqError);
    std::unique_ptr<ImageSource> none;
    EXPECT_EQ(manager_->OpenSource("test:0", &none).condition, ConditionCode::SeqError);
    EXPECT_EQ(none, nullptr);

    // Closed, SANE can be started again, by this manager or another.
    ASSERT_TRUE(other->Open().Ok());
    // The other manager has to let go before this one can open again.
    ASSERT_TRUE(other->Close().Ok());
    ASSERT_TRUE(manager_->Open().Ok());
    // With the manager open, an unknown device gives NoDs, which tells it apart from the SeqError
    // of a closed manager.
    const Outcome unknown = manager_->OpenSource("test:9", &none);
    EXPECT_EQ(unknown.code, ReturnCode::Failure);
    EXPECT_EQ(unknown.condition, ConditionCode::NoDs);
}

TEST_F(SaneSourceTest, ReportsResolutionPixelTypesAndFeeder) {
    OpenTestSource();
    SourceCapabilities caps;
    ASSERT_TRUE(source_->Capabilities(&caps).Ok());
    EXPECT_EQ(caps.pixelTypes,
              (std::vector<PixelType>{PixelType::BlackWhite, PixelType::Grey, PixelType::Rgb}));
    // The backend offers resolution as a range, not as a list of values, so the list stays empty
    // and the limits carry the answer.
    EXPECT_TRUE(caps.resolutions.empty());
    EXPECT_DOUBLE_EQ(caps.minResolution, 1);
    EXPECT_DOUBLE_EQ(caps.maxResolution, 1200);
    EXPECT_TRUE(caps.hasFeeder);
}

// One scan to ask for, by type and dpi, with the bits per pixel the layout must then report.
struct TransferCase {
    PixelType type;
    double dpi;
    int bits;
};

// GoogleTest finds this by its name and argument type, and prints a failing case as "24 bits at
// 100 dpi" instead of as raw bytes.
void PrintTo(const TransferCase& c, std::ostream* os) {
    *os << c.bits << " bits at " << c.dpi << " dpi";
}

class SaneTransferTest : public SaneSourceTest, public ::testing::WithParamInterface<TransferCase> {};

// Is the pixel at (x, y) of the top-first picture black?
bool BlackAt(const std::vector<std::uint8_t>& image, const ImageLayout& l, std::int64_t x, std::int64_t y) {
    // Rows are found by the layout's bytesPerRow, not by the width, because a row may be longer
    // than its pixels need. The caller must keep x and y inside the picture.
    const std::uint8_t* row = image.data() + y * l.bytesPerRow;
    switch (l.pixelType) {
    case PixelType::BlackWhite:
        // The leftmost pixel is the highest bit and a set bit is black: pixel 9 is bit 0x40 of
        // byte 1.
        return (row[x / 8] & (0x80 >> (x % 8))) != 0;
    case PixelType::Grey:
        // The grid has pure black and white only, so a value in between means that the data was
        // shifted or damaged.
        EXPECT_TRUE(row[x] == 0 || row[x] == 255) << x << "," << y;
        return row[x] == 0;
    case PixelType::Rgb:
        // A picture without colour has three equal components, so the first can speak for all; a
        // slip by one byte would tend to show at the edges of squares.
        EXPECT_TRUE(row[3 * x] == row[3 * x + 1] && row[3 * x] == row[3 * x + 2]) << x << "," << y;
        return row[3 * x] == 0;
    }
    return false;
}

// Runs one scan from settings to the end of the data, and checks the layout first, since the later
// reading of pixels relies on it.
TEST_P(SaneTransferTest, GridPageArrivesInBlocksOfRows) {
    const TransferCase c = GetParam();
    OpenTestSource();
    UseGridPage();
    SourceSettings settings;
    settings.pixelType = c.type;
    settings.resolution = c.dpi;
    ASSERT_TRUE(source_->Configure(settings).Ok());
    ImageLayout layout;
    ASSERT_TRUE(source_->StartImage(&layout).Ok());
    // Part pixels are dropped: 40 mm at 50 dpi is 78.7 and gives 78 columns, and 30 mm is 59.06
    // and gives 59 rows.
    const auto expectedWidth = static_cast<std::int64_t>(std::floor(40 / 25.4 * c.dpi));
    const auto expectedLength = static_cast<std::int64_t>(std::floor(30 / 25.4 * c.dpi));
    EXPECT_EQ(layout.pixelType, c.type);
    EXPECT_EQ(layout.bitsPerPixel, c.bits);
    EXPECT_EQ(layout.width, expectedWidth);
    EXPECT_EQ(layout.length, expectedLength);
    // At least, not exactly, since a source may pad its rows: 78 pixels of 1 bit need 10 bytes.
    EXPECT_GE(layout.bytesPerRow, PackedRowBytes(layout.width, c.bits));
    EXPECT_DOUBLE_EQ(layout.xResolution, c.dpi);
    EXPECT_DOUBLE_EQ(layout.yResolution, c.dpi);
    // BlackAt reads a set bit as black, which holds only for this flavour.
    if (c.type == PixelType::BlackWhite) {
        EXPECT_EQ(layout.flavour, PixelFlavour::Vanilla);
    }

    std::vector<std::uint8_t> image;
    // Seven does not divide the page length at either resolution, so the last block is short: 59
    // rows are 8 blocks of 7 and one of 3 if each block comes full.
    const Outcome done = ReadAll(layout, 7, &image);
    ASSERT_EQ(done.code, ReturnCode::XferDone);
    ASSERT_EQ(static_cast<std::int64_t>(image.size()), layout.length * layout.bytesPerRow);
    // The middle of each 10 mm square: white where column and row of squares add up even.
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            // At 50 dpi the square in column 1, row 0 is sampled at x 29, y 9. A square is almost
            // 20 pixels wide there, so rounding cannot carry the sample into a neighbour. Column
            // plus row is 1, so it must be black.
            const auto x = static_cast<std::int64_t>((i * 10 + 5) / 25.4 * c.dpi);
            const auto y = static_cast<std::int64_t>((j * 10 + 5) / 25.4 * c.dpi);
            EXPECT_EQ(BlackAt(image, layout, x, y), (i + j) % 2 == 1) << "square " << i << "," << j;
        }
    }
    // Once done, further reads say so and give nothing.
    RowBlock after;
    EXPECT_EQ(source_->ReadRows(7, &after).code, ReturnCode::XferDone);
    EXPECT_EQ(after.rows, 0);
    source_->EndImage();
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndResolutions, SaneTransferTest,
    ::testing::Values(TransferCase{PixelType::BlackWhite, 50, 1}, TransferCase{PixelType::BlackWhite, 100, 1},
                      TransferCase{PixelType::Grey, 50, 8}, TransferCase{PixelType::Grey, 100, 8},
                      TransferCase{PixelType::Rgb, 50, 24}, TransferCase{PixelType::Rgb, 100, 24}));

// A cancel stops the data but does not end the image: reads answer Cancel and settings are refused
// until EndImage, after which the same source scans a full page.
TEST_F(SaneSourceTest, CancelledTransferStopsAndTheSourceScansAgain) {
    OpenTestSource();
    UseGridPage();
    SourceSettings settings{75, PixelType::Grey, false};
    ASSERT_TRUE(source_->Configure(settings).Ok());
    ImageLayout layout;
    ASSERT_TRUE(source_->StartImage(&layout).Ok());
    RowBlock block;
    // At 75 dpi the page has about 88 rows, so after five of them there is still a transfer to
    // cancel.
    ASSERT_EQ(source_->ReadRows(5, &block).code, ReturnCode::Success);
    EXPECT_EQ(block.rows, 5);
    source_->CancelImage();
    EXPECT_EQ(source_->ReadRows(5, &block).code, ReturnCode::Cancel);
    // The block still held five rows from the read before, so this also shows that a cancelled
    // read empties it.
    EXPECT_EQ(block.rows, 0);
    EXPECT_TRUE(block.bytes.empty());
    // Settings wait until the image is ended.
    EXPECT_EQ(source_->Configure(settings).condition, ConditionCode::SeqError);
    source_->EndImage();

    ASSERT_TRUE(source_->StartImage(&layout).Ok());
    std::vector<std::uint8_t> image;
    // More rows than the page has: the block size is an upper limit, not an amount that must be
    // filled.
    EXPECT_EQ(ReadAll(layout, 1000, &image).code, ReturnCode::XferDone);
    EXPECT_EQ(static_cast<std::int64_t>(image.size()), layout.length * layout.bytesPerRow);
    source_->EndImage();
}

// Has the backend answer its reads with a chosen status and checks how each one is translated. The
// image itself starts without error; the fault comes with the first read.
TEST_F(SaneSourceTest, DeviceFaultsBecomeOutcomes) {
    struct Case {
        const char* status;
        ReturnCode code;
        ConditionCode condition;
    };
    const Case cases[] = {
        {"SANE_STATUS_IO_ERROR", ReturnCode::Failure, ConditionCode::OperationError},
        {"SANE_STATUS_JAMMED", ReturnCode::Failure, ConditionCode::OperationError},
        {"SANE_STATUS_NO_MEM", ReturnCode::Failure, ConditionCode::LowMemory},
        {"SANE_STATUS_CANCELLED", ReturnCode::Cancel, ConditionCode::Success},
    };
    OpenTestSource();
    // The backend offers its descriptor: the fault is then answered once its reader has started.
    ASSERT_TRUE(source_->SetNamedOption("select-fd", "yes").Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(source_->SetNamedOption("read-return-value", c.status).Ok());
        ImageLayout layout;
        ASSERT_TRUE(source_->StartImage(&layout).Ok());
        RowBlock block;
        const Outcome o = source_->ReadRows(10, &block);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.condition, c.condition);
        EXPECT_TRUE(block.bytes.empty());
        // Ended after a failed read as well, so that the next case can start an image on the same
        // source.
        source_->EndImage();
    }
}

// Scans page after page until StartImage, not ReadRows, reports that there is no more paper. A
// page of 10 mm at 25 dpi is about 9 pixels each way, which keeps the repeated scans short.
TEST_F(SaneSourceTest, FeederRunsEmpty) {
    OpenTestSource();
    ASSERT_TRUE(source_->SetNamedOption("br-x", "10").Ok());
    ASSERT_TRUE(source_->SetNamedOption("br-y", "10").Ok());
    SourceSettings settings{25, PixelType::BlackWhite, true};
    ASSERT_TRUE(source_->Configure(settings).Ok());
    int pages = 0;
    for (;;) {
        ImageLayout layout;
        const Outcome o = source_->StartImage(&layout);
        if (!o.Ok()) {
            EXPECT_EQ(o.code, ReturnCode::DataNotAvailable);
            break;
        }
        std::vector<std::uint8_t> image;
        ASSERT_EQ(ReadAll(layout, 100, &image).code, ReturnCode::XferDone);
        source_->EndImage();
        // Stops the test if the feeder never runs empty.
        ASSERT_LT(++pages, 50);
    }
    // The test backend's feeder holds ten pages.
    EXPECT_EQ(pages, 10);
}

// An unknown name and an unusable value are told apart by their conditions. The valid values at
// the end show that earlier refusals leave the source usable.
TEST_F(SaneSourceTest, NamedOptionsAreChecked) {
    OpenTestSource();
    struct Case {
        const char* name;
        const char* value;
        ReturnCode code;
        ConditionCode condition;
    };
    const Case cases[] = {
        {"no-such-option", "1", ReturnCode::Failure, ConditionCode::CapUnsupported},
        {"hand-scanner", "perhaps", ReturnCode::Failure, ConditionCode::BadValue},
        {"br-x", "wide", ReturnCode::Failure, ConditionCode::BadValue},
        {"br-x", "", ReturnCode::Failure, ConditionCode::BadValue},
        {"test-picture", "Solid white", ReturnCode::Success, ConditionCode::Success},
        {"hand-scanner", "no", ReturnCode::Success, ConditionCode::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const Outcome o = source_->SetNamedOption(c.name, c.value);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.condition, c.condition);
    }
}

} // namespace
} // namespace platform::scanning
