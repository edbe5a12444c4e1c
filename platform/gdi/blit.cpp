// Block transfers with ternary raster operations and the stretch modes.
#include "platform/gdi/blit.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/painter_internal.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform::gdi {

using namespace detail;

namespace {

bool UsesSource(uint32_t rop) {
    uint32_t t = (rop >> 16) & 0xFF;
    return (((t >> 2) ^ t) & 0x33) != 0;
}
bool UsesPattern(uint32_t rop) {
    uint32_t t = (rop >> 16) & 0xFF;
    return (((t >> 4) ^ t) & 0x0F) != 0;
}

// Device coordinates, held within 2^30 so far-off rectangles cannot overflow the arithmetic.
int32_t Clamped(double v) {
    return int32_t(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741824.0));
}
int32_t DevX(const DcState& s, double x, double y) {
    return Clamped(ToDevice(s, x, y).x);
}
int32_t DevY(const DcState& s, double x, double y) {
    return Clamped(ToDevice(s, x, y).y);
}

struct Span1 {
    int64_t start = 0; // device coordinate of the left (or top) edge
    int64_t length = 0;
    bool negative = false;
};

Span1 Normalise(int64_t a, int64_t b) {
    Span1 s;
    // A negative extent runs leftwards (or upwards) from the pixel at its origin, which it includes.
    s.negative = b < a;
    s.start = s.negative ? b + 1 : a;
    s.length = std::llabs(b - a);
    return s;
}

ColorRef Combine(const Target& src, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int mode) {
    if (mode == COLORONCOLOR || (x1 - x0 == 1 && y1 - y0 == 1))
        return src.ToColor(src.Read(int32_t(x0), int32_t(y0)));
    uint32_t andBits = 0xFFFFFF, orBits = 0;
    uint64_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            ColorRef c = src.ToColor(src.Read(int32_t(x), int32_t(y)));
            andBits &= c;
            orBits |= c;
            sr += GetRValue(c);
            sg += GetGValue(c);
            sb += GetBValue(c);
            ++n;
        }
    switch (mode) {
    case WHITEONBLACK:
        return orBits;
    case HALFTONE:
        return Rgb(uint8_t((sr + n / 2) / n), uint8_t((sg + n / 2) / n), uint8_t((sb + n / 2) / n));
    default:
        return andBits;
    }
}

// The HALFTONE colour adjustment of one channel: reference levels, then gamma.
uint8_t Adjust(uint8_t v, uint16_t gamma, const ColorAdjustment& a) {
    double black = a.caReferenceBlack / 10000.0, white = a.caReferenceWhite / 10000.0;
    double t = std::clamp((v / 255.0 - black) / (white - black), 0.0, 1.0);
    if (gamma != 10000) t = std::pow(t, 10000.0 / gamma);
    return uint8_t(std::lround(t * 255));
}

bool IsNeutral(const ColorAdjustment& a) {
    return a.caReferenceBlack == 0 && a.caReferenceWhite == 10000 && a.caRedGamma == 10000 &&
           a.caGreenGamma == 10000 && a.caBlueGamma == 10000;
}

// Source cells [first, last) that dest cell i of count takes from a source of length n.
void SourceCells(int64_t i, int64_t count, int64_t n, bool single, int64_t* first, int64_t* last) {
    *first = i * n / count;
    *last = single ? *first + 1 : std::max(*first + 1, (i + 1) * n / count);
}

// Bits [c0, c1) of a one-bit row: whether all are set, whether any is.
bool AllBitsSet(const uint8_t* row, int64_t c0, int64_t c1) {
    for (int64_t c = c0; c < c1;) {
        const int64_t byte = c >> 3, first = c & 7, last = std::min<int64_t>(8, first + (c1 - c));
        const uint8_t mask = uint8_t((0xFFu >> first) & (0xFFu << (8 - last)));
        if ((row[byte] & mask) != mask) return false;
        c += last - first;
    }
    return true;
}
bool AnyBitSet(const uint8_t* row, int64_t c0, int64_t c1) {
    for (int64_t c = c0; c < c1;) {
        const int64_t byte = c >> 3, first = c & 7, last = std::min<int64_t>(8, first + (c1 - c));
        const uint8_t mask = uint8_t((0xFFu >> first) & (0xFFu << (8 - last)));
        if ((row[byte] & mask) != 0) return true;
        c += last - first;
    }
    return false;
}

// Eight bytes as one word, the first byte highest.
uint64_t BigEndianWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// AND and OR of one more one-bit row into the merged rows, eight bytes at a time.
void MergeRow(uint8_t* andRow, uint8_t* orRow, const uint8_t* row, size_t bytes) {
    size_t b = 0;
    for (; b + 8 <= bytes; b += 8) {
        uint64_t a, o, v;
        std::memcpy(&a, andRow + b, 8);
        std::memcpy(&o, orRow + b, 8);
        std::memcpy(&v, row + b, 8);
        a &= v;
        o |= v;
        std::memcpy(andRow + b, &a, 8);
        std::memcpy(orRow + b, &o, 8);
    }
    for (; b < bytes; ++b) {
        andRow[b] &= row[b];
        orRow[b] |= row[b];
    }
}

// Bits c0 .. c1 - 1 of a one-bit row of `bytes` bytes, first bit highest, at the top of *bits, with
// *mask over them: one eight-byte read where the cell is narrow enough and the row long enough.
bool BitWindow(const uint8_t* row, size_t bytes, int64_t c0, int64_t c1, uint64_t* bits, uint64_t* mask) {
    const int64_t n = c1 - c0;
    const size_t byte = size_t(c0 >> 3);
    if (n <= 0 || n > 56 || byte + 8 > bytes) return false;
    *bits = BigEndianWord(row + byte) << (c0 & 7);
    *mask = ~uint64_t(0) << (64 - n);
    return true;
}

// The common copies of the view and its back buffer: SRCCOPY into a 24-bit target from a 1-, 8- or
// 24-bit source, not mirrored, without a colour adjustment. The same cells and merges as the
// general transfer, worked a row at a time: the source rows a target row takes are merged a byte
// at a time (AND and OR of one-bit rows), so a shrinking view reads each source byte once.
// Returns false when the transfer is not of that kind.
bool FastTransfer(DcState& ds, Target& dt, const Target& st, const Span1& dx, const Span1& dy, const Span1& sx,
                  const Span1& sy, int64_t i0, int64_t i1, int64_t j0, int64_t j1) {
    const int mode = ds.stretchMode;
    const int depth = st.Depth();
    if (dt.Depth() != 24 || (depth != 1 && depth != 8 && depth != 24)) return false;
    if (mode == HALFTONE || dx.negative != sx.negative || dy.negative != sy.negative) return false;
    if (st.Row(0) == dt.Row(0)) return false; // one bitmap: the general transfer reads it all first
    const bool singleX = mode == COLORONCOLOR || sx.length <= dx.length;
    const bool singleY = mode == COLORONCOLOR || sy.length <= dy.length;
    // Source columns of each target cell, clipped to the source as the general transfer does.
    std::vector<int64_t> cfirst, clast;
    if (!platform::system::TryAllocate([&] {
            cfirst.resize(size_t(i1 - i0));
            clast.resize(size_t(i1 - i0));
        })) {
        return false;
    }
    for (int64_t i = i0; i < i1; ++i) {
        int64_t c0, c1;
        SourceCells(i, dx.length, sx.length, singleX, &c0, &c1);
        c0 = std::max<int64_t>(c0 + sx.start, 0);
        c1 = std::min<int64_t>(c1 + sx.start, st.Width());
        cfirst[size_t(i - i0)] = c0;
        clast[size_t(i - i0)] = c1;
    }
    // Raw target pixels of the source's colour entries.
    uint32_t lut[256] = {};
    if (depth <= 8)
        for (uint32_t v = 0; v < (1u << depth); ++v)
            lut[v] = dt.FromColor(st.ToColor(v));
    const uint32_t white = 0xFFFFFF;
    std::vector<uint8_t> andRow, orRow;
    const size_t rowBytes = size_t((int64_t(st.Width()) * depth + 7) / 8);
    std::vector<std::pair<int32_t, int32_t>> pieces;
    std::vector<uint32_t> line;
    if (!platform::system::TryAllocate([&] {
            line.resize(size_t(i1 - i0));
            if (depth == 1 && !singleY) {
                andRow.resize(rowBytes);
                orRow.resize(rowBytes);
            }
        }))
        return false;
    if (depth == 24 && sx.length == dx.length && sy.length == dy.length) {
        // One source pixel a target pixel, of the same depth: each cell's colour is its source
        // pixel's three bytes, so the rows are copied as they stand.
        for (int64_t j = j0; j < j1; ++j) {
            const int32_t py = int32_t(dy.start + j);
            const int64_t r = j + sy.start;
            if (r < 0 || r >= st.Height()) continue;
            ClipSpan(ds, py, int32_t(dx.start + i0), int32_t(dx.start + i1), &pieces);
            const uint8_t* from = st.Row(int32_t(r));
            uint8_t* to = dt.Row(py);
            for (auto [a, b] : pieces) {
                // Target pixel px takes source column px - dx.start + sx.start, where there is one.
                const int64_t shift = sx.start - dx.start;
                const int64_t first = std::max<int64_t>(a, -shift),
                              last = std::min<int64_t>(b, st.Width() - shift);
                if (first < last)
                    std::memcpy(to + size_t(first) * 3, from + size_t(first + shift) * 3,
                                size_t(last - first) * 3);
            }
        }
        return true;
    }
    for (int64_t j = j0; j < j1; ++j) {
        const int32_t py = int32_t(dy.start + j);
        ClipSpan(ds, py, int32_t(dx.start + i0), int32_t(dx.start + i1), &pieces);
        if (pieces.empty()) continue;
        int64_t r0, r1;
        SourceCells(j, dy.length, sy.length, singleY, &r0, &r1);
        r0 = std::max<int64_t>(r0 + sy.start, 0);
        r1 = std::min<int64_t>(r1 + sy.start, st.Height());
        if (r0 >= r1) continue;
        // The merged colour of each cell of this target row; cells with no source keep the target.
        const bool merge = mode != COLORONCOLOR;
        const uint8_t* single = st.Row(int32_t(r0));
        if (depth == 1 && !singleY && r1 - r0 > 1) {
            std::copy_n(single, rowBytes, andRow.data());
            std::copy_n(single, rowBytes, orRow.data());
            for (int64_t r = r0 + 1; r < r1; ++r)
                MergeRow(andRow.data(), orRow.data(), st.Row(int32_t(r)), rowBytes);
        }
        const bool mergedRows = depth == 1 && !singleY && r1 - r0 > 1;
        uint8_t* out = dt.Row(py);
        for (auto [a, b] : pieces)
            for (int32_t px = a; px < b; ++px) {
                const size_t k = size_t(px - dx.start - i0);
                const int64_t c0 = cfirst[k], c1 = clast[k];
                if (c0 >= c1) continue;
                uint32_t raw;
                if (depth == 1) {
                    if (!merge || (c1 - c0 == 1 && r1 - r0 == 1)) {
                        raw = lut[(single[c0 >> 3] >> (7 - (c0 & 7))) & 1u];
                    } else {
                        const uint8_t* all = mergedRows ? andRow.data() : single;
                        const uint8_t* any = mergedRows ? orRow.data() : single;
                        uint64_t allBits, anyBits, mask;
                        bool has0, has1;
                        if (BitWindow(all, rowBytes, c0, c1, &allBits, &mask) &&
                            BitWindow(any, rowBytes, c0, c1, &anyBits, &mask)) {
                            has0 = (allBits & mask) != mask;
                            has1 = (anyBits & mask) != 0;
                        } else {
                            has0 = !AllBitsSet(all, c0, c1);
                            has1 = AnyBitSet(any, c0, c1);
                        }
                        if (mode == WHITEONBLACK)
                            raw = (has0 ? lut[0] : 0) | (has1 ? lut[1] : 0);
                        else
                            raw = (has0 ? lut[0] : white) & (has1 ? lut[1] : white);
                    }
                } else {
                    auto at = [&](int64_t r, int64_t c) -> uint32_t {
                        const uint8_t* row = st.Row(int32_t(r));
                        if (depth == 8) return lut[row[c]];
                        const uint8_t* p = row + size_t(c) * 3;
                        return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
                    };
                    if (!merge || (c1 - c0 == 1 && r1 - r0 == 1)) {
                        raw = at(r0, c0);
                    } else {
                        uint32_t andBits = white, orBits = 0;
                        for (int64_t r = r0; r < r1; ++r)
                            for (int64_t c = c0; c < c1; ++c) {
                                const uint32_t v = at(r, c);
                                andBits &= v;
                                orBits |= v;
                            }
                        raw = mode == WHITEONBLACK ? orBits : andBits;
                    }
                }
                uint8_t* p = out + size_t(px) * 3;
                p[0] = uint8_t(raw);
                p[1] = uint8_t(raw >> 8);
                p[2] = uint8_t(raw >> 16);
            }
    }
    return true;
}

bool Transfer(DcHandle destDc, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle srcDc,
              int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
    DcData* dd = FindDcData(destDc);
    if (!dd) return false;
    DcState& ds = StateOf(*dd);
    Target dt(*dd);
    if (!dt.Valid()) return false;
    bool needSource = UsesSource(rop);
    DcData* sd = needSource ? FindDcData(srcDc) : nullptr;
    if (needSource && !sd) return false;
    Span1 dx = Normalise(DevX(ds, x, y), DevX(ds, double(x) + width, y));
    Span1 dy = Normalise(DevY(ds, x, y), DevY(ds, x, double(y) + height));
    if (dx.length == 0 || dy.length == 0) return true;
    // The visible part of the target, in cells of the target rectangle.
    int64_t i0 = std::max<int64_t>(0, -dx.start), i1 = std::min<int64_t>(dx.length, dt.Width() - dx.start);
    int64_t j0 = std::max<int64_t>(0, -dy.start), j1 = std::min<int64_t>(dy.length, dt.Height() - dy.start);
    if (i0 >= i1 || j0 >= j1) return true;
    int64_t cols = i1 - i0, rows = j1 - j0;
    std::vector<ColorRef> source;
    std::vector<uint8_t> haveSource;
    if (needSource) {
        DcState& ss = StateOf(*sd);
        Target st(*sd);
        if (!st.Valid()) return false;
        Span1 sx = Normalise(DevX(ss, xSrc, ySrc), DevX(ss, double(xSrc) + srcWidth, ySrc));
        Span1 sy = Normalise(DevY(ss, xSrc, ySrc), DevY(ss, xSrc, double(ySrc) + srcHeight));
        if (sx.length == 0 || sy.length == 0) return true;
        if (rop == SRCCOPY && FastTransfer(ds, dt, st, dx, dy, sx, sy, i0, i1, j0, j1)) return true;
        bool mirrorX = dx.negative != sx.negative, mirrorY = dy.negative != sy.negative;
        int mode = ds.stretchMode;
        bool neutral = IsNeutral(ds.colorAdjustment);
        bool singleX = mode == COLORONCOLOR || sx.length <= dx.length;
        bool singleY = mode == COLORONCOLOR || sy.length <= dy.length;
        if (!platform::system::TryAllocate([&] {
                source.assign(size_t(cols * rows), 0);
                haveSource.assign(size_t(cols * rows), 0);
            })) {
            return false;
        }
        // Read everything first: source and target may be the same bitmap.
        for (int64_t j = j0; j < j1; ++j) {
            int64_t cj = mirrorY ? dy.length - 1 - j : j, r0, r1;
            SourceCells(cj, dy.length, sy.length, singleY, &r0, &r1);
            r0 += sy.start;
            r1 = std::min<int64_t>(r1 + sy.start, st.Height());
            r0 = std::max<int64_t>(r0, 0);
            if (r0 >= r1) continue;
            for (int64_t i = i0; i < i1; ++i) {
                int64_t ci = mirrorX ? dx.length - 1 - i : i, c0, c1;
                SourceCells(ci, dx.length, sx.length, singleX, &c0, &c1);
                c0 += sx.start;
                c1 = std::min<int64_t>(c1 + sx.start, st.Width());
                c0 = std::max<int64_t>(c0, 0);
                if (c0 >= c1) continue;
                size_t k = size_t((j - j0) * cols + (i - i0));
                ColorRef c = Combine(st, c0, c1, r0, r1, mode);
                if (mode == HALFTONE && !neutral) {
                    const ColorAdjustment& a = ds.colorAdjustment;
                    c = Rgb(Adjust(GetRValue(c), a.caRedGamma, a), Adjust(GetGValue(c), a.caGreenGamma, a),
                            Adjust(GetBValue(c), a.caBlueGamma, a));
                }
                source[k] = c;
                haveSource[k] = 1;
            }
        }
    }
    auto* brush = UsesPattern(rop)
                      ? static_cast<BrushData*>(ObjectTable::Instance().Find(dd->brush, ObjectKind::Brush))
                      : nullptr;
    uint32_t mask = dt.Mask();
    std::vector<std::pair<int32_t, int32_t>> pieces;
    for (int64_t j = j0; j < j1; ++j) {
        int32_t py = int32_t(dy.start + j);
        ClipSpan(ds, py, int32_t(dx.start + i0), int32_t(dx.start + i1), &pieces);
        for (auto [a, b] : pieces)
            for (int32_t px = a; px < b; ++px) {
                size_t k = size_t((j - j0) * cols + (px - dx.start - i0));
                if (needSource && !haveSource[k]) continue;
                uint32_t p = 0;
                if (brush) {
                    ColorRef c;
                    if (!BrushPixel(*brush, ds, px, py, &c)) c = 0;
                    p = dt.FromColor(c);
                }
                uint32_t s = needSource ? dt.FromColor(source[k]) : 0;
                uint32_t d = dt.Read(px, py);
                dt.Write(px, py, ApplyRop3(rop, p, s, d, mask));
            }
    }
    return true;
}

} // namespace

int SetStretchBltMode(DcHandle dc, int mode) {
    DcData* d = FindDcData(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(StateOf(*d).stretchMode, mode);
}

bool SetColorAdjustment(DcHandle dc, const ColorAdjustment& a) {
    DcData* d = FindDcData(dc);
    auto gammaOk = [](uint16_t g) { return g >= 2500 && g <= 65000; };
    if (!d || a.caSize != 24 || !gammaOk(a.caRedGamma) || !gammaOk(a.caGreenGamma) ||
        !gammaOk(a.caBlueGamma) || a.caReferenceBlack > 4000 || a.caReferenceWhite < 6000 ||
        a.caReferenceWhite > 10000)
        return false;
    StateOf(*d).colorAdjustment = a;
    return true;
}

bool BitBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src, int32_t xSrc,
            int32_t ySrc, uint32_t rop) {
    // Same logical size on both sides; with differing mappings the transfer stretches.
    return Transfer(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

bool StretchBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src,
                int32_t xSrc, int32_t ySrc, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
    return Transfer(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

bool PatBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    if (UsesSource(rop)) return false;
    return Transfer(dest, x, y, width, height, {}, 0, 0, 0, 0, rop);
}

int StretchDIBits(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, int32_t xSrc,
                  int32_t ySrc, int32_t srcWidth, int32_t srcHeight, const uint8_t* bits,
                  const BitmapInfoBlock& info, uint32_t usage, uint32_t rop) {
    if (!FindDcData(dest) || usage != DIB_RGB_COLORS || (UsesSource(rop) && !bits)) return 0;
    const BitmapInfoHeader& h = info.bmiHeader;
    if (h.biCompression != 0) return 0;
    uint8_t* copy = nullptr;
    BitmapHandle section = CreateDibSection({}, info, &copy);
    if (!section) return 0;
    int32_t imageHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (bits) std::memcpy(copy, bits, size_t(GetDibStride(section)) * size_t(imageHeight));
    DcHandle srcDc = CreateCompatibleDc({});
    bool ok = false;
    if (srcDc) {
        BitmapHandle old = SelectObject(srcDc, section);
        // Bottom-up images count source rows from their last line.
        int64_t top = h.biHeight > 0 ? int64_t(imageHeight) - ySrc - srcHeight : ySrc;
        if (top >= INT32_MIN && top <= INT32_MAX)
            ok = Transfer(dest, x, y, width, height, srcDc, xSrc, int32_t(top), srcWidth, srcHeight, rop);
        SelectObject(srcDc, old);
        DeleteDc(srcDc);
    }
    DeleteObject(section);
    return ok ? std::abs(srcHeight) : 0;
}

} // namespace platform::gdi
