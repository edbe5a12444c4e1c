// What the painter tests share: clean records, a private work folder with an empty drawing, a
// 24-bit surface with an image mapping, records written as the tests need them, and PNG files.
#pragma once

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/message_box.h"
#include "services/services.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "view/painter/device_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace painter_test {

// A 24-bit surface in a memory context, white, with its pixels reachable.
class Surface {
  public:
    // The bitmap must be selected into the context before anything is drawn, and the one it
    // displaces is kept for the destructor.
    Surface(int width, int height) : width_(width), height_(height) {
        dc_ = platform::gdi::CreateCompatibleDc({});
        platform::gdi::BitmapInfoBlock info;
        info.bmiHeader.biWidth = width;
        // A negative height stores the rows top first, so row y starts at y times the stride and
        // At needs no flipping.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biBitCount = 24;
        bitmap_ = platform::gdi::CreateDibSection(dc_, info, &bits_);
        previous_ = platform::gdi::SelectObject(dc_, bitmap_);
        Clear();
    }
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a context.
    ~Surface() {
        platform::gdi::SelectObject(dc_, previous_);
        platform::gdi::DeleteObject(bitmap_);
        platform::gdi::DeleteDc(dc_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Fills whole bytes, row padding included, so one value sets all three channels: 200 gives the
    // grey (200, 200, 200).
    void Clear(uint8_t value = 255) { std::fill(bits_, bits_ + Bytes(), value); }
    platform::gdi::DcHandle dc() const { return dc_; }
    size_t Stride() const { return platform::gdi::GetDibStride(bitmap_); }
    size_t Bytes() const { return Stride() * size_t(height_); }
    std::vector<uint8_t> Pixels() const { return {bits_, bits_ + Bytes()}; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Red, green, blue of a pixel.
    platform::gdi::ColorRef At(int x, int y) const {
        // Pixels lie blue, green, red in memory, so p[2] is the red byte. The caller keeps x and y
        // inside the surface.
        const uint8_t* p = bits_ + Stride() * size_t(y) + size_t(x) * 3;
        return platform::gdi::Rgb(p[2], p[1], p[0]);
    }
    // Zero for the background colour means nothing was painted; width times height means the
    // colour occurs nowhere.
    int CountNot(platform::gdi::ColorRef colour) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                n += At(x, y) != colour;
        return n;
    }
    // RGB rows, top first, for PNG files.
    std::vector<uint8_t> Rgb() const {
        std::vector<uint8_t> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                // Going through At leaves out row padding and puts red first: 240 x 180 pixels
                // give 129600 bytes.
                const platform::gdi::ColorRef c = At(x, y);
                out.insert(out.end(), {platform::gdi::GetRValue(c), platform::gdi::GetGValue(c),
                                       platform::gdi::GetBValue(c)});
            }
        return out;
    }

  private:
    int width_, height_;
    platform::gdi::DcHandle dc_;
    platform::gdi::BitmapHandle bitmap_;
    platform::gdi::BitmapHandle previous_;
    uint8_t* bits_ = nullptr;
};

class PainterTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        // The trailing slash is needed, as the next line appends "tmp" straight to it.
        Shell.WorkDirectory = dir.Path().string() + "/";
        Shell.UndoDirectory = Shell.WorkDirectory + "tmp";
        std::filesystem::create_directories(Shell.UndoDirectory);
        ApplicationDefaults.OcrTextFilePath = dir / "ocrtemp.txt";
        platform::ui::ClearMessageBoxLog();
        // A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(ResetVectorWorkFile(), 0);
        VectorDrawingState.VectorPenWidth = 1.0;
    }
    void TearDown() override {
        // The work file is closed while dir still exists, as members are destroyed only after
        // TearDown.
        CloseVectorWorkFile(true);
        CleanStateTest::TearDown();
    }

    // Appends a record and gives it a colour and the fields the test sets afterwards.
    static int64_t Append(int16_t type, double x1, double y1, double x2, double y2, int16_t part = 1,
                          platform::gdi::ColorRef colour = 0) {
        SeekVectorWorkFileEnd();
        // The count before the append is the index of the new record.
        const int64_t index = VectorStore.VectorRecordCount;
        EXPECT_EQ(AppendVectorRecord(type, x1, y1, x2, y2, part), 0);
        // Read back so that only the colour bytes change and the other fields stay as the append
        // stored them.
        VectorRecord r = Record(index);
        r.red = platform::gdi::GetRValue(colour);
        r.green = platform::gdi::GetGValue(colour);
        r.blue = platform::gdi::GetBValue(colour);
        EXPECT_EQ(WriteVectorRecord(index, r), 0);
        return index;
    }
    // Returns a copy, so a later read into the shared buffer does not alter it. A failed read
    // marks the test failed but does not stop it.
    static VectorRecord Record(int64_t index) {
        EXPECT_EQ(ReadVectorRecord(index), 0);
        return VectorStore.VectorRecordBuffer;
    }
    // Rewrites the record in place, so the record count stays the same. Tests delete a record here
    // by negating its type.
    static void Change(int64_t index, const std::function<void(VectorRecord&)>& change) {
        VectorRecord r = Record(index);
        change(r);
        EXPECT_EQ(WriteVectorRecord(index, r), 0);
    }
    // The image rectangle (left, top, w x h) onto the whole surface.
    static void MapImage(const Surface& s, int left, int top, int w, int h) {
        // The zoom is surface size over image size: 120 x 90 onto 240 x 180 gives 2, so image
        // point (30, 5) lands on pixel (60, 10).
        view::SetImageMapping(s.dc(), left, top, w, h, 0, 0, s.Width(), s.Height());
    }

    morvanta::test::TempDir dir;
};

} // namespace painter_test
