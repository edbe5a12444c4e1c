// The selection, replacement and reordering of the raster's colour table entries.
#include "raster_edit/palette_edit.h"

#include "core/colour/palette_sort.h"
#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using platform::gdi::RgbQuad;

// State that outlives a single edit. Of its members, the code below reads just PaletteOrder, when
// SortRasterColourTable puts entries back in their captured places.
ReduceColoursSettingsState ReduceColoursSettings;

// Assigning a fresh value also empties PaletteOrder, so a later sort by Palette leaves table and
// pixels as they are until an order is captured again.
void ResetReduceColoursSettingsState() {
    ReduceColoursSettings = ReduceColoursSettingsState{};
}

namespace {

// Compares the three colour channels and ignores rgbReserved, so entries differing just in that
// byte count as the same colour.
bool SameColour(const RgbQuad& a, const RgbQuad& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// Capped at 256 so that an entry number fits the 256-element arrays here and a pixel byte.
int TableSize() {
    return int(std::min<size_t>(WorkingRaster.BitMapInfo.bmiColors.size(), 256));
}

// Ties move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAwayFromZero(double x) {
    return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

} // namespace

// The fill also clears slot 256 and drops every selection, since a selection is just a minus sign
// on a count.
void CountPaletteUsage(platform::gdi::DcHandle dc, PaletteUsageCounts& usage, int n) {
    usage.fill(0);
    CountUsedPaletteColors(dc, usage.data(), std::clamp(n, 0, 256));
    // Zeroed again after the call, so entries at or past n read as unused whatever the counting
    // left there.
    for (int e = std::clamp(n, 0, 256); e < 256; ++e)
        usage[size_t(e)] = 0;
}

// Selected entries are negative and so left out of both results: counts 100, -40 and 60 give 2
// used entries, a sum of 160 and a unit of 10. A sum below 16 gives a unit of 0, which a caller
// must not divide by.
int RecountPaletteUsage(PaletteUsageCounts& usage) {
    int used = 0;
    long long sum = 0;
    for (int e = 0; e < 256; ++e)
        if (usage[size_t(e)] > 0) {
            ++used;
            sum += usage[size_t(e)];
        }
    usage[256] = int(std::min<long long>(sum / 16, 0x7FFFFFFF));
    return used;
}

// Negation keeps the count, so toggling twice restores it. The test against 255 protects slot 256,
// and a zero count is refused because it cannot carry a sign.
bool ToggleUsageSelection(PaletteUsageCounts& usage, int n, int entry) {
    if (entry < 0 || entry >= n || entry > 255 || usage[size_t(entry)] == 0) return false;
    usage[size_t(entry)] = -usage[size_t(entry)];
    return true;
}

// Entries selected earlier stay selected but are not in the returned number. The reference entry
// may itself be unused; its colour still sets the range.
int SelectColourRange(PaletteUsageCounts& usage, int n, int reference, int percent) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    n = std::min(n, TableSize());
    if (reference < 0 || reference >= n) return 0;
    const RgbQuad e = table[size_t(reference)];
    // Each tolerance is a share of the reference's own channel, cut to a whole number. For (200,
    // 50, 0) at 10 percent they are 20, 5 and 0, so a zero channel must match exactly.
    const int tr = int(e.rgbRed * percent / 100.0), tg = int(e.rgbGreen * percent / 100.0),
              tb = int(e.rgbBlue * percent / 100.0);
    int selected = 0;
    for (int j = 0; j < n; ++j) {
        if (usage[size_t(j)] <= 0) continue;
        const RgbQuad& q = table[size_t(j)];
        if (std::abs(q.rgbRed - e.rgbRed) <= tr && std::abs(q.rgbGreen - e.rgbGreen) <= tg &&
            std::abs(q.rgbBlue - e.rgbBlue) <= tb) {
            usage[size_t(j)] = -usage[size_t(j)];
            ++selected;
        }
    }
    return selected;
}

// Only pixels change. The usage counts and signs still describe the raster as it was, so they need
// counting again afterwards.
long long ReplaceSelectedColours(const PaletteUsageCounts& usage, int n, int target) {
    const RasterImageView image = WorkingImage(nullptr);
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    n = std::min(n, TableSize());
    if (image.Rows == nullptr || target < 0 || target >= n) return 0;
    // Covers any byte index, and entries from n on stay false, so a pixel pointing past the table
    // is left alone.
    bool selected[256] = {};
    for (int e = 0; e < n; ++e)
        selected[e] = usage[size_t(e)] < 0;
    ShowStatusMessage("Modifying Picked Colors in Palette");
    const RowProgress progress(0, image.Height - 1);
    long long changed = 0;
    const bool tabled = image.Bits == 24 && WorkingRaster.ColorTable24 == 1;
    for (int y = 0; y < image.Height; ++y) {
        if (progress.Due(y)) ShowProgressStep(1);
        uint8_t* row = image.Row(y);
        switch (image.Bits) {
        case 8:
            for (int x = 0; x < image.Width; ++x)
                if (selected[row[x]] && row[x] != target) {
                    row[x] = uint8_t(target);
                    ++changed;
                }
            break;
        case 4:
            for (int x = 0; x < image.Width; ++x) {
                // Two pixels share a byte, the even x in the high half. With target 5, byte 0x3A
                // becomes 0x5A for an even x and 0x35 for an odd one; the neighbour's half must
                // survive.
                uint8_t& b = row[x >> 1];
                const int v = (x & 1) ? (b & 0x0F) : (b >> 4);
                if (!selected[v] || v == target) continue;
                b = (x & 1) ? uint8_t((b & 0xF0) | (target & 0x0F)) : uint8_t((b & 0x0F) | (target << 4));
                ++changed;
            }
            break;
        case 24:
            if (!tabled) break;
            for (int x = 0; x < image.Width; ++x) {
                uint8_t* p = row + 3 * int64_t(x);
                bool moved = false;
                // The loop does not stop at a match, so later selected entries are compared with
                // the pixel's new colour. A match with the target entry itself rewrites the same
                // colour and is not counted as a change. Bytes lie in blue, green, red order.
                for (int e = 0; e < n; ++e) {
                    if (!selected[e]) continue;
                    const RgbQuad& q = table[size_t(e)];
                    if (p[0] == q.rgbBlue && p[1] == q.rgbGreen && p[2] == q.rgbRed) {
                        const RgbQuad& t = table[size_t(target)];
                        p[0] = t.rgbBlue, p[1] = t.rgbGreen, p[2] = t.rgbRed;
                        moved = moved || e != target;
                    }
                }
                if (moved) ++changed;
            }
            break;
        default:
            break;
        }
    }
    ShowProgressStep(0);
    return changed;
}

// Works out old-to-new places while rearranging the table, then rewrites the pixels through that
// map. Table and pixels must change together, or the image would show wrong colours. The early
// returns come before either is touched and give the identity map.
std::array<int, 256> SortRasterColourTable(platform::gdi::DcHandle dc, PaletteSortKey key, int n) {
    std::array<int, 256> remap{};
    for (int i = 0; i < 256; ++i)
        remap[size_t(i)] = i;
    auto& info = WorkingRaster.BitMapInfo;
    auto& table = info.bmiColors;
    n = std::min(n, TableSize());
    if (n < 3) return remap;
    // The table is overwritten in place below, so the old colours are read from this copy.
    const std::vector<RgbQuad> old(table.begin(), table.begin() + n);
    if (key == PaletteSortKey::Palette) {
        const auto& order = ReduceColoursSettings.PaletteOrder;
        if (int(order.size()) < n) return remap; // no order of this size was ever captured
        // Finds each old colour in the captured order; the first match wins among duplicates, and
        // a colour not found keeps its old index.
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                if (SameColour(order[size_t(k)], old[size_t(j)])) {
                    remap[size_t(j)] = k;
                    break;
                }
        for (int j = 1; j <= n - 2; ++j) {
            table[size_t(j)].rgbRed = order[size_t(j)].rgbRed;
            table[size_t(j)].rgbGreen = order[size_t(j)].rgbGreen;
            table[size_t(j)].rgbBlue = order[size_t(j)].rgbBlue;
        }
        // The search may have matched an end entry to an equal colour elsewhere, so both ends are
        // pinned to their own places again.
        remap[0] = 0;
        remap[size_t(n - 1)] = n - 1;
    } else {
        const int m = n - 2;
        // The arrays are used from index 1, matching entries 1 to n - 2. Kind and v stay zero, so
        // u alone tells the points apart.
        std::vector<double> u(size_t(m) + 1, 0.0), v(size_t(m) + 1, 0.0);
        std::vector<short> kind(size_t(m) + 1, 0);
        for (int k = 1; k <= m; ++k) {
            const ColourHsl hsl = HslOf(old[size_t(k)]);
            // The key is rounded to whole steps: a hue of 0.5 becomes 180 and a lightness of 0.5
            // becomes 120.
            u[size_t(k)] =
                RoundHalfAwayFromZero(key == PaletteSortKey::Hue ? hsl.hue * 360.0 : hsl.lightness * 240.0);
        }
        if (SortPointsByKindAndRasterOrder(m, u.data(), kind.data(), v.data()) != 0) return remap;
        for (int j = 1; j <= m; ++j) {
            // SortIndexArray gives the old entry for each new place, and the remap needs the
            // inverse. If place 1 takes old entry 3, remap[3] becomes 1.
            const int from = PointSort.SortIndexArray[j];
            table[size_t(j)].rgbRed = old[size_t(from)].rgbRed;
            table[size_t(j)].rgbGreen = old[size_t(from)].rgbGreen;
            table[size_t(j)].rgbBlue = old[size_t(from)].rgbBlue;
            remap[size_t(from)] = j;
        }
    }
    const RasterImageView image = WorkingImage(nullptr);
    ShowStatusMessage("Finding used Colors in Palette");
    const RowProgress progress(0, image.Height - 1);
    for (int y = 0; y < image.Height; ++y) {
        if (progress.Due(y)) ShowProgressStep(1);
        uint8_t* row = image.Row(y);
        if (image.Bits == 8) {
            for (int x = 0; x < image.Width; ++x)
                row[x] = uint8_t(remap[row[x]]);
        } else if (image.Bits == 4) {
            // Every byte holding a pixel, the last one of an odd width included.
            for (int b = 0; b < (image.Width + 1) / 2; ++b)
                row[b] = uint8_t((remap[row[b] >> 4] & 0x0F) << 4 | (remap[row[b] & 0x0F] & 0x0F));
        }
    }
    ShowProgressStep(0);
    if (info.bmiHeader.biBitCount < 24) {
        // The bitmap's own colour table must follow the reordered entries, or the renumbered
        // pixels would be drawn in the old colours.
        const int count = std::min(RasterColourCount(), TableSize());
        if (WorkingRaster.RasterDC && count > 0) {
            const int set =
                int(platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(count), table.data()));
            if (set < count) {
                FormatMessage("Only %d of %d colors Set in Color Table", set, count);
                (void)ShowMessage(Shell.MessageBuffer, "Limited Colors Assigned");
            }
        }
        (void)CreateRasterPalette(dc);
    }
    // This can move pixels of a duplicate white to the last entry, while the returned remap
    // describes the sort alone.
    MergeWhiteEntries(RasterColourCount());
    return remap;
}
