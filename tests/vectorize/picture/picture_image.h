// A small 8-bit index image for the Picture/Photo tests, top-down, with a palette.
#pragma once

#include "vectorize/picture/boundary_sections.h"
#include "vectorize/picture/picture_run.h"
#include "vectorize/picture/region_trace.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace picture_test {

// The records kept in memory, to read back what the output wrote.
class MemorySink final : public picture::PictureSink {
public:
    std::vector<picture::PictureRecord> records;
    int64_t Position() override { return int64_t(records.size()); }
    bool Append(const picture::PictureRecord& record) override {
        records.push_back(record);
        return true;
    }
    bool Read(int64_t first, int64_t end, std::vector<picture::PictureRecord>& out) override {
        if (first < 0 || end < first || end > int64_t(records.size())) return false;
        out.assign(records.begin() + first, records.begin() + end);
        return true;
    }
};

inline constexpr int kPaper = 0;

struct IndexImage {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    IndexImage(int w, int h, int fill = kPaper) : width(w), height(h), bytes(size_t(w) * size_t(h), uint8_t(fill)) {}
    void Set(int x, int y, int v) { bytes[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v); }
    int Get(int x, int y) const { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
    void Fill(int l, int t, int r, int b, int v) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) Set(x, y, v);
    }
    picture::RegionPixels Pixels() {
        picture::RegionPixels p;
        p.row0 = bytes.data();
        p.rowStep = width;
        p.bitCount = 8;
        p.width = width;
        p.height = height;
        p.area = {0, 0, width - 1, height - 1};
        return p;
    }
};

// Paper white at index 0, then clearly different colours.
inline std::vector<uint32_t> Palette() {
    return {0x00FFFFFF, 0x000000FF, 0x0000FF00, 0x00FF0000, 0x0000FFFF, 0x00000000, 0x00808080, 0x00FEFEFE};
}

// Records of one entity each: a region's polygon starts at its part-1 record.
inline std::vector<std::vector<picture::PictureRecord>> Entities(const std::vector<picture::PictureRecord>& records) {
    std::vector<std::vector<picture::PictureRecord>> out;
    for (const auto& r : records) {
        if (r.part == 1 || out.empty()) out.emplace_back();
        out.back().push_back(r);
    }
    return out;
}

inline double ShoelaceArea(const std::vector<picture::PictureRecord>& edges) {
    double s = 0;
    for (const auto& e : edges) s += e.x1 * e.y2 - e.x2 * e.y1;
    return s / 2.0;
}

} // namespace picture_test
