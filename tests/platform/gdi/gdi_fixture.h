// A memory context over a fresh section of a chosen depth, for the drawing tests.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <vector>

namespace gdi_test {

using namespace platform::gdi;

// Owns a bitmap section and a memory context with that section selected, so tests can draw through
// the context and inspect the bytes directly. The constructor builds both and the destructor takes
// them apart in reverse. Fill and Count go through the context, so its mapping and clip affect
// them; Snapshot copies the raw bytes, row padding included.
class Canvas {
  public:
    Canvas(int32_t width, int32_t height, uint16_t depth, std::vector<RgbQuad> table = {}) {
        BitmapInfoBlock info;
        info.bmiHeader.biWidth = width;
        // Negative height stores the rows top-down, so bits points at row 0.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biBitCount = depth;
        // Without a table, depths up to 8 get an even grey ramp from black to white.
        if (table.empty() && depth <= 8) {
            size_t n = size_t(1) << depth;
            for (size_t i = 0; i < n; ++i) {
                uint8_t v = uint8_t(n == 1 ? 0 : i * 255 / (n - 1));
                table.push_back({v, v, v, 0});
            }
        }
        info.bmiColors = table;
        bitmap = CreateDibSection({}, info, &bits);
        dc = CreateCompatibleDc({});
        old = SelectObject(dc, bitmap);
        stride = GetDibStride(bitmap);
        this->width = width;
        this->height = height;
    }
    ~Canvas() {
        // The bitmap must leave the context before it can be deleted.
        SelectObject(dc, old);
        DeleteDc(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::vector<uint8_t> Snapshot() const {
        return std::vector<uint8_t>(bits, bits + size_t(stride) * height);
    }
    void Fill(ColorRef c) {
        HBrushScope brush(CreateSolidBrush(c));
        FillRect(dc, Rect{0, 0, width, height}, brush.h);
    }
    // Counts the pixels of a colour.
    int Count(ColorRef c) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += GetPixel(dc, x, y) == c;
        return n;
    }

    struct HBrushScope {
        explicit HBrushScope(BrushHandle b) : h(b) {}
        ~HBrushScope() { DeleteObject(h); }
        BrushHandle h;
    };

    BitmapHandle bitmap;
    BitmapHandle old;
    DcHandle dc;
    // Points into the section's memory and is valid only as long as bitmap exists.
    uint8_t* bits = nullptr;
    uint32_t stride = 0;
    int32_t width = 0, height = 0;
};

// Selects an object for a scope and deletes it afterwards.
template <typename Handle> class Selected {
  public:
    // Takes over the handle: the caller must not delete it as well.
    Selected(DcHandle dc, Handle h) : dc_(dc), h_(h) {
        previous_ = SelectObject(dc, static_cast<GdiObject>(h));
    }
    ~Selected() {
        // Reselecting comes first, because deleting a selected object fails.
        SelectObject(dc_, previous_);
        DeleteObject(h_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

  private:
    DcHandle dc_;
    Handle h_;
    GdiObject previous_;
};

} // namespace gdi_test
