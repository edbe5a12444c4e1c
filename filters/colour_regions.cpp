// Small colour region merging and contour cleaning on the working raster.
#include "filters/colour_regions.h"

#include "core/raster/state.h"
#include "filters/filter_raster.h"
#include "filters/state.h"
#include "services/services.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using platform::gdi::RgbQuad;

namespace {

// Neighbour offsets run clockwise from the upper left, so even k are diagonals and k - 1 and k + 1
// (modulo 8) are the orthogonal neighbours beside them. CleanContours depends on this order.
constexpr int Dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int Dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr uint32_t MarkColour = 0xFEFEFEu; // (254, 254, 254) as red << 16 | green << 8 | blue
constexpr int CandidateCapacity = 31997;

// Pixels as colour keys: the index of an 8-bit raster, red << 16 | green << 8 | blue of a 24-bit one.
struct Pixels {
    uint8_t* bits;
    int64_t stride;
    int u; // bytes per pixel
    uint32_t Get(int x, int y) const {
        const uint8_t* p = bits + stride * y + int64_t(x) * u;
        return u == 1 ? p[0] : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    // Const because only the pixel bytes behind the pointer change. An 8-bit raster keeps just the
    // low byte of the key.
    void Put(int x, int y, uint32_t key) const {
        uint8_t* p = bits + stride * y + int64_t(x) * u;
        if (u == 1) {
            p[0] = uint8_t(key);
        } else {
            p[0] = uint8_t(key);
            p[1] = uint8_t(key >> 8);
            p[2] = uint8_t(key >> 16);
        }
    }
};

uint32_t QuadKey(const RgbQuad& q) {
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

// The colour (red << 16 | green << 8 | blue) a key stands for: itself in a 24-bit raster, its table
// entry's in an 8-bit one (black beyond the table).
class KeyColours {
  public:
    explicit KeyColours(int u) : u_(u) {
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        for (size_t i = 0; i < 256; ++i)
            colours_[i] = i < table.size() ? QuadKey(table[i]) : 0;
    }
    uint32_t operator()(uint32_t key) const { return u_ == 3 ? key : colours_[key & 255]; }

  private:
    int u_;
    std::array<uint32_t, 256> colours_{};
};

int Distance(uint32_t a, uint32_t b) {
    return ColourDistanceRgb(int(a >> 16), int((a >> 8) & 255), int(a & 255), int(b >> 16),
                             int((b >> 8) & 255), int(b & 255));
}

// The box holds left, top, right, bottom, all inclusive, hence the + 1 in the sizes; the default
// box measures 0 x 0.
struct Region {
    int box[4] = {0, 0, -1, -1};
    int64_t count = 0;
    int Width() const { return box[2] - box[0] + 1; }
    int Height() const { return box[3] - box[1] + 1; }
    bool Fits(int size) const { return Width() <= size && Height() <= size; }
    // Thin regions pass by area even when they do not fit: with size 5 a 1 x 20 line has 20 <= 4 x
    // 5 pixels and qualifies, a 1 x 21 line does not.
    bool Qualifies(int size) const { return Fits(size) || count <= 4 * int64_t(size); }
};

// The 8-connected fill of one colour over the work copy inside the work rectangle (the image less
// its outermost pixels): every pixel taken is painted with the marker, counted and boxed, and the
// first `listCapacity` are listed. A region that qualifies has at most 63 x 63 pixels, so the list
// of a qualifying region is always whole; the whole region is marked whatever its size.
class RegionFill {
  public:
    RegionFill(const Pixels& work, int width, int height) : work_(work), x1_(width - 2), y1_(height - 2) {
        stack_.reserve(4096);
        list_.reserve(ListCapacity);
    }
    static constexpr size_t ListCapacity = 64 * 64;

    // Works span by span from a stack of seeds. The start pixel must not already hold the marker:
    // painted pixels would still equal key_, and the loop could run forever.
    Region Fill(int sx, int sy) {
        Region r;
        // The box must start on a real point, because GrowBox moves only one side per axis in a
        // call and cannot open an empty box.
        r.box[0] = r.box[2] = sx;
        r.box[1] = r.box[3] = sy;
        list_.clear();
        stack_.clear();
        key_ = work_.Get(sx, sy);
        stack_.push_back({sx, sy});
        while (!stack_.empty()) {
            const FillPoint p = stack_.back();
            stack_.pop_back();
            // Two spans can seed the same run, so a seed may have been painted since it was
            // pushed; skipping it keeps the count and the list free of duplicates.
            if (work_.Get(p.x, p.y) != key_) continue;
            int left = p.x, right = p.x;
            while (left - 1 >= 1 && work_.Get(left - 1, p.y) == key_)
                --left;
            while (right + 1 <= x1_ && work_.Get(right + 1, p.y) == key_)
                ++right;
            for (int x = left; x <= right; ++x) {
                work_.Put(x, p.y, mark_);
                if (list_.size() < ListCapacity) list_.push_back({x, p.y});
            }
            r.count += right - left + 1;
            GrowBox(left, p.y, r.box);
            GrowBox(right, p.y, r.box);
            for (const int y : {p.y - 1, p.y + 1}) {
                if (y < 1 || y > y1_) continue;
                // Looking one column past each end makes the fill 8-connected: a span over columns
                // 5 .. 8 searches 4 .. 9 in the rows above and below.
                const int from = std::max(left - 1, 1), to = std::min(right + 1, x1_);
                bool inRun = false;
                for (int x = from; x <= to; ++x) {
                    const bool same = work_.Get(x, y) == key_;
                    // One seed per run is enough, since the span grows to both sides when the seed
                    // is popped.
                    if (same && !inRun) stack_.push_back({x, y});
                    inRun = same;
                }
            }
        }
        return r;
    }
    void SetMark(uint32_t mark) { mark_ = mark; }
    const std::vector<FillPoint>& List() const { return list_; }

  private:
    Pixels work_;
    int x1_, y1_;
    uint32_t key_ = 0;
    uint32_t mark_ = 0;
    std::vector<FillPoint> stack_;
    std::vector<FillPoint> list_;
};

struct Candidate {
    int32_t x, y;
    uint16_t key;
};

// Ascending by key, the exchange passes of a Shell sort that shortens each pass to the last exchange.
void SortCandidates(std::vector<Candidate>& c) {
    const int count = int(c.size());
    if (count < 2) return;
    for (int gap = std::max(count / 2, 1); gap > 0; gap /= 2) {
        int limit = count - 1 - gap;
        for (;;) {
            int last = 0;
            for (int i = 0; i <= limit; ++i) {
                if (c[size_t(i + gap)].key < c[size_t(i)].key) {
                    std::swap(c[size_t(i)], c[size_t(i + gap)]);
                    last = i;
                }
            }
            // Zero means no exchange, or one at the first pair only; in both cases nothing is left
            // to move at this gap.
            if (last == 0) break;
            limit = last - gap;
        }
    }
}

// The first used palette entry of each colour: a small open-addressed table.
class EntryLookup {
  public:
    EntryLookup(const RgbQuad* palette, const uint32_t* counts) {
        // UINT32_MAX marks an empty slot; it cannot clash with a colour, which uses only the low
        // 24 bits.
        keys_.fill(UINT32_MAX);
        for (int e = 0; e < 256; ++e) {
            if (counts[e] == 0) continue;
            const uint32_t k = QuadKey(palette[e]);
            size_t slot = Hash(k);
            while (keys_[slot] != UINT32_MAX && keys_[slot] != k)
                slot = (slot + 1) & (Slots - 1);
            // Where several used entries share a colour, the lowest index keeps the slot, so all
            // their votes go to that one entry.
            if (keys_[slot] == UINT32_MAX) {
                keys_[slot] = k;
                entries_[slot] = e;
            }
        }
    }
    int Find(uint32_t colour) const {
        // The probe ends because at most 256 of the 1024 slots are ever filled, so an empty one is
        // always met.
        for (size_t slot = Hash(colour);; slot = (slot + 1) & (Slots - 1)) {
            if (keys_[slot] == colour) return entries_[slot];
            if (keys_[slot] == UINT32_MAX) return -1;
        }
    }

  private:
    static constexpr size_t Slots = 1024;
    // The product wraps modulo 2^32 and the shift keeps its top 10 bits, which is a slot from 0 to
    // 1023.
    static size_t Hash(uint32_t k) { return size_t((k * 2654435761u) >> 22) & (Slots - 1); }
    std::array<uint32_t, Slots> keys_{};
    std::array<int, Slots> entries_{};
};

} // namespace

// Each argument is cut to its low 8 bits first, so 256 counts as 0. The result lies between 0 and
// 3 x 255 x 255 = 195075.
int ColourDistanceRgb(int r1, int g1, int b1, int r2, int g2, int b2) {
    const int dr = int(uint8_t(r1)) - int(uint8_t(r2));
    const int dg = int(uint8_t(g1)) - int(uint8_t(g2));
    const int db = int(uint8_t(b1)) - int(uint8_t(b2));
    return dr * dr + dg * dg + db * db;
}

void GrowBox(int x, int y, int box[4]) {
    if (x < box[0])
        box[0] = x;
    else if (x > box[2])
        box[2] = x;
    if (y < box[1])
        box[1] = y;
    else if (y > box[3])
        box[3] = y;
}

int RemoveSmallColourRegions(platform::gdi::DcHandle /*dc*/, const RgbQuad* palette, uint32_t* counts,
                             int size, double largestDistance) {
    const int bits = filters::ImageBits();
    if (WorkingRaster.RasterBits == nullptr || (bits != 8 && bits != 24) || palette == nullptr ||
        counts == nullptr)
        return 0;
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    ShowStatusMessage(FormatMessage("Segmenting - Removing features up to %d pixels ..", size));
    uint8_t* copy = filters::RenewRasterWorkCopy();
    if (copy == nullptr) {
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory",
                           "Raster File Error");
        return -1;
    }
    const int u = bits / 8;
    for (int e = 0; e < 256; ++e)
        if (counts[e] != 0 && QuadKey(palette[e]) == MarkColour) {
            // Written to the caller's array: a zero count keeps the entry out of EntryLookup, so
            // no neighbour can vote for it.
            counts[e] = 0;
            break;
        }
    // In an 8-bit raster the marker is index 254 whatever colour the table gives it; in a 24-bit
    // one it is the colour itself.
    const uint32_t mark = u == 3 ? MarkColour : uint32_t(RegionMarkIndex);
    const KeyColours KeyColour(u);
    const Pixels raster{WorkingRaster.RasterBits, WorkingRaster.RasterStride, u};
    const Pixels work{copy, WorkingRaster.RasterStride, u};
    std::vector<Candidate> candidates;
    // The work rectangle runs from 1 to width - 2 and height - 2, so an image under 3 pixels
    // either way has none.
    if (width < 3 || height < 3 || size <= 0) {
        FilterBuffers.RasterWorkCopy.reset();
        FilterBuffers.RasterWorkCopyBytes = 0;
        return 0;
    }
    RegionFill fill(work, width, height);
    fill.SetMark(mark);

    // Labelling: every region of the work rectangle once; the small ones become candidates.
    const int rows = height - 2;
    // Gives about ten progress steps: 100 rows make a step of 11. The lower bound of 1 keeps the
    // modulo from dividing by zero.
    const int stepRows = std::max((rows + 10) / 10, 1);
    ShowProgressStep(0);
    for (int y = 1; y <= height - 2; ++y) {
        if (y % stepRows == 0) ShowProgressStep(1);
        for (int x = 1; x <= width - 2; ++x) {
            if (work.Get(x, y) == mark) continue;
            // The fill runs even for regions that are then rejected, or once the list is full,
            // because its marker is what stops the scan from entering the same region again.
            const Region r = fill.Fill(x, y);
            if (int(candidates.size()) >= CandidateCapacity - 1 || !r.Qualifies(size)) continue;
            // Fitting regions sort by their longer side, the others by half their pixel count:
            // with size 5, a 3 x 4 block gets 4 and a 1 x 20 line gets 10.
            const int64_t key = r.Fits(size) ? std::max(r.Width(), r.Height()) : r.count / 2;
            candidates.push_back({x, y, uint16_t(std::min<int64_t>(key, 65535))});
        }
    }
    SortCandidates(candidates);

    // Merging, smallest first; merged pixels take the target's colour in the work copy too, so a
    // region that absorbed its small neighbours is seen whole when its own turn comes.
    std::memcpy(copy, WorkingRaster.RasterBits, size_t(filters::ImageBytes()));
    // Built once, after the marker entry was zeroed; the changes made to counts while merging do
    // not reach it.
    const EntryLookup lookup(palette, counts);
    std::array<int, 256> entryOfIndex{};
    if (u == 1)
        for (int i = 0; i < 256; ++i)
            entryOfIndex[size_t(i)] = lookup.Find(KeyColour(uint32_t(i)));
    auto entryOf = [&](uint32_t key) { return u == 1 ? entryOfIndex[key & 255] : lookup.Find(key); };
    const int mergeStep = std::max((int(candidates.size()) + 10) / 10, 1);
    std::array<int, 256> votes{};
    for (size_t n = 0; n < candidates.size(); ++n) {
        if (int(n) % mergeStep == 0) ShowProgressStep(1);
        const Candidate& c = candidates[n];
        const uint32_t key = work.Get(c.x, c.y);
        // Merging can join two candidates into one region. If the first one's turn left that
        // region marked, the second one's start pixel now holds the marker and there is nothing
        // more to do.
        if (key == mark) continue;
        const uint32_t colour = KeyColour(key);
        const int own = u == 1 ? int(key) : lookup.Find(key);
        const Region r = fill.Fill(c.x, c.y);
        // The region may have absorbed others since labelling and grown past the limits; it then
        // keeps its colour.
        if (!r.Qualifies(size)) continue;
        votes.fill(0);
        for (const FillPoint& p : fill.List())
            for (int k = 0; k < 8; ++k) {
                const int nx = p.x + Dx[k], ny = p.y + Dy[k];
                // Outside the work rectangle a neighbour reads as black.
                const bool inside = nx >= 1 && ny >= 1 && nx <= width - 2 && ny <= height - 2;
                // Neighbours come from the raster, since the copy now holds the marker across this
                // region.
                const uint32_t nkey = inside ? raster.Get(nx, ny) : 0;
                const uint32_t ncolour = inside ? KeyColour(nkey) : 0;
                if (ncolour == colour) continue;
                const int e = inside ? entryOf(nkey) : lookup.Find(0);
                // Votes count pixel and neighbour pairs, so one outside pixel can vote several
                // times. A single pixel amid eight different colours gives each one vote, and as
                // more than one is needed it stays.
                if (e >= 0) ++votes[size_t(e)];
            }
        int target = -1, best = INT_MAX;
        // Votes only admit an entry; the closest colour wins, however few votes it has, and a tie
        // goes to the lower index.
        for (int e = 0; e < 256; ++e) {
            if (votes[size_t(e)] <= 1) continue;
            const int d = Distance(colour, QuadKey(palette[e]));
            // The limit is compared with a squared distance: 100 admits a difference of 10 levels
            // in one channel, but not 11.
            if (largestDistance > 0.0 && double(d) > largestDistance) continue;
            if (d < best) {
                best = d;
                target = e;
            }
        }
        // Without a target the raster keeps its colour, and the region stays marked in the copy.
        if (target < 0) continue;
        const uint32_t targetKey = u == 1 ? uint32_t(target) : QuadKey(palette[target]);
        for (const FillPoint& p : fill.List()) {
            raster.Put(p.x, p.y, targetKey);
            work.Put(p.x, p.y, targetKey);
        }
        const uint32_t moved = uint32_t(fill.List().size());
        // The unsigned count is lowered by no more than it holds, so it stops at zero instead of
        // wrapping.
        if (own >= 0) counts[own] -= std::min(counts[own], moved);
        counts[target] += moved;
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    // Counts the candidates found, including those that were left unmerged.
    return int(candidates.size());
}

int CleanContours(platform::gdi::DcHandle /*dc*/) {
    const int bits = filters::ImageBits();
    if (WorkingRaster.RasterBits == nullptr || (bits != 8 && bits != 24)) return 0;
    const WaitCursorScope wait;
    ShowStatusMessage("Cleaning Contours");
    ShowProgressStep(0);
    ShowProgressStep(1);
    ShowProgressStep(1);
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    const int u = bits / 8;
    const KeyColours KeyColour(u);
    const Pixels raster{WorkingRaster.RasterBits, WorkingRaster.RasterStride, u};
    int previous = INT_MAX;
    for (int pass = 0; pass < 6; ++pass) {
        int changed = 0;
        // Starting at 2 and ending at size - 2 keeps all eight neighbours inside the image.
        // Changes are made in place, so later pixels of the same pass already see them.
        for (int y = 2; y <= height - 2; ++y)
            for (int x = 2; x <= width - 2; ++x) {
                const uint32_t key = raster.Get(x, y);
                const uint32_t colour = KeyColour(key);
                uint32_t around[8];
                bool same[8];
                int sameCount = 0;
                for (int k = 0; k < 8; ++k) {
                    around[k] = raster.Get(x + Dx[k], y + Dy[k]);
                    // Compares colours, not keys, so two table entries of the same colour count as
                    // equal.
                    same[k] = KeyColour(around[k]) == colour;
                    sameCount += same[k] ? 1 : 0;
                }
                // Diagonals 0, 2, 4, 6 with the orthogonal neighbours beside them (7 and 1, 1 and 3 ...).
                const bool loneDiagonal =
                    (same[0] && !same[7] && !same[1]) || (same[2] && !same[1] && !same[3]) ||
                    (same[4] && !same[3] && !same[5]) || (same[6] && !same[5] && !same[7]);
                // A pixel with many like neighbours is still recoloured if one diagonal touches it
                // only by the corner: neighbours 0, 3, 4 and 5 alike give a count of 4, but 7 and
                // 1 differ.
                if (sameCount > 2 && !loneDiagonal) continue;
                if (sameCount == 8) continue;
                // At least one neighbour differs by now, so an index is always found; on a tie the
                // first in clockwise order from the upper left wins.
                int nearest = -1, best = INT_MAX;
                for (int k = 0; k < 8; ++k) {
                    if (same[k]) continue;
                    const int d = Distance(colour, KeyColour(around[k]));
                    if (d < best) {
                        best = d;
                        nearest = k;
                    }
                }
                raster.Put(x, y, around[nearest]);
                ++changed;
            }
        ShowProgressStep(1);
        // Stops when the number of changes levels off, not when it reaches zero: 500 followed by
        // 492 ends the loop. The 64-bit difference allows for the INT_MAX start value, which
        // normally forces a second pass.
        const bool settled = std::abs(int64_t(changed) - int64_t(previous)) <= 10;
        previous = changed;
        if (settled) break;
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}
