// Raster undo files: layout, the ring, and the round trip through the EditBuffer hooks.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/undo/raster_undo.h"
#include "core/undo/state.h"
#include "core/undo/undo_files.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks the undo file format, the limit on kept steps and the refusals. The fixture plays the
// edit buffer through two hooks: StoreRasterUndo takes its picture from `current`, and
// RestoreRasterUndo hands pictures back into `restored`. The files lie in a temporary undo folder,
// so a test can also see which ones remain.
class RasterUndoTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        WorkingRaster.RasterDC.value = 7; // a raster is open
        WorkingRaster.BitMapInfo.bmiHeader.biBitCount = 1;
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        std::filesystem::create_directories(Shell.UndoDirectory);
        RasterUndoHooks.CurrentEditBuffer = [this]() -> const RasterUndoImage* { return &current; };
        RasterUndoHooks.RebuildEditBuffer = [this](const RasterUndoImage& image) {
            restored.push_back(image);
            return 0;
        };
    }
    void TearDown() override {
        WorkingRaster = {}; // the open raster is a stand-in handle: forgotten, never freed
        CleanStateTest::TearDown();
    }
    // 32 pixels at one bit are 4 bytes a row, so two rows make the 8 bytes of pixels. The edges
    // are inclusive: left + 31 spans 32 columns, and 5 to 6 two rows.
    static RasterUndoImage Image(uint8_t fill, int32_t left) {
        RasterUndoImage image;
        auto& h = image.header.bmiHeader;
        h.biWidth = 32;
        h.biHeight = 2;
        h.biBitCount = 1;
        h.biSizeImage = 8;
        (void)image.header.ResizeColors(2);
        image.header.bmiColors[1] = {255, 255, 255, 0};
        image.pixels.assign(8, fill);
        image.left = left, image.right = left + 31, image.top = 5, image.bottom = 6;
        image.snapshotValid = 1;
        image.snapshot = {{1, 2, 3}};
        return image;
    }

    morvanta::test::TempDir dir;
    RasterUndoImage current;
    std::vector<RasterUndoImage> restored;
};

TEST_F(RasterUndoTest, FileIsABmpWithTheTrailerAfterThePixels) {
    const std::vector<uint8_t> bytes = EncodeRasterUndoFile(Image(0xAA, 3));
    // Headers of 54 bytes, two colours of 4 and 8 bytes of pixels make 70; the trailer adds 34,
    // giving 104.
    ASSERT_EQ(bytes.size(), 54u + 8 + 8 + 16 + 4 + 4 + 4 + 6);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[2], 8 + 62); // biSizeImage + 4n + 54, the trailer not counted
    EXPECT_EQ(bytes[10], 62);
    EXPECT_EQ(bytes[62], 0xAA);
    EXPECT_EQ(bytes[70], 3); // left
    RasterUndoImage back;
    ASSERT_TRUE(DecodeRasterUndoFile(bytes, 1, &back));
    EXPECT_EQ(back.pixels, std::vector<uint8_t>(8, 0xAA));
    EXPECT_EQ(back.snapshot.size(), 1u);
    // Seven bytes less leave the trailer incomplete, and the decoder refuses the whole file.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 7);
    EXPECT_FALSE(DecodeRasterUndoFile(cut, 1, &back));
}

TEST_F(RasterUndoTest, WithThreeLevelsFourStepsKeepTheNewestThree) {
    ApplicationDefaults.UndoLevels = 3;
    for (int i = 1; i <= 4; ++i) {
        // `left` carries the step number, so a restored picture tells which step it came from.
        current = Image(static_cast<uint8_t>(i), i);
        ASSERT_EQ(StoreRasterUndo({}), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(UndoFilePath(kUndoRaster, 1)));
    for (int expected : {4, 3, 2}) {
        ASSERT_EQ(RestoreRasterUndo({}), 0);
        EXPECT_EQ(restored.back().left, expected);
        // Slot falls to 2, 1 and 0 as steps 4, 3 and 2 come back.
        EXPECT_EQ(UndoFiles.RasterUndoRing.Slot, expected - 2);
    }
    EXPECT_EQ(RestoreRasterUndo({}), -1);
    // Restoring a step also removes its file.
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
}

TEST_F(RasterUndoTest, RestrictedNoBufferAndNoRaster) {
    UndoFiles.RasterUndoRestricted = 1;
    // A restricted store reports success but writes nothing.
    EXPECT_EQ(StoreRasterUndo({}), 0);
    EXPECT_TRUE(std::filesystem::is_empty(Shell.UndoDirectory));
    UndoFiles.RasterUndoRestricted = 0;
    RasterUndoHooks.CurrentEditBuffer = [] { return static_cast<const RasterUndoImage*>(nullptr); };
    EXPECT_EQ(StoreRasterUndo({}), -1);
    WorkingRaster.RasterDC = {};
    // The hook still gives no buffer, yet the result is -2, so the open raster is checked first.
    EXPECT_EQ(StoreRasterUndo({}), -2);
    EXPECT_EQ(RestoreRasterUndo({}), -2);
}

} // namespace
