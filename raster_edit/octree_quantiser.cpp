// The octree of the raster's colours, its reduction to a palette and the pixel mapping onto it.
#include "raster_edit/octree_quantiser.h"

#include "core/colour/palette_sort.h"
#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "platform/gdi/dib.h"
#include "platform/system/memory.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/raster_image.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using platform::gdi::RgbQuad;

namespace {

// Exact match only, and rgbReserved is ignored: (1, 0, 0) is not black. The palette code relies on
// this to tell the pure end colours from merely dark or light ones.
bool IsBlack(const RgbQuad& c) {
    return c.rgbRed == 0 && c.rgbGreen == 0 && c.rgbBlue == 0;
}
bool IsWhite(const RgbQuad& c) {
    return c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
}
bool SameColour(const RgbQuad& a, const RgbQuad& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// A node that cannot be allocated leaves the colour out of the tree: the pixel still maps to its
// nearest palette colour later, so the reduction degrades instead of failing.
OctreeNode* NewNode(unsigned level) {
    OctreeNode* node = new (std::nothrow) OctreeNode{};
    if (!node) return nullptr;
    // A node made at the full depth is a leaf and counts toward LeafCount. A node higher up joins
    // the reducible list of its level, where ReduceOnce later finds it without walking the tree.
    if (level == ColourOctree.Depth) {
        node->Leaf = 1;
        ++ColourOctree.LeafCount;
    } else {
        node->NextReducible = ColourOctree.ReducibleLists[level];
        ColourOctree.ReducibleLists[level] = node;
    }
    return node;
}

// Walks from the root toward the leaf of this colour, creating missing nodes on the way. Sums and
// counts are added at the leaf alone, so inner nodes stay at zero until ReduceOnce folds their
// children into them.
void InsertColour(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved) {
    OctreeNode** slot = &ColourOctree.Root;
    unsigned level = 0;
    for (;;) {
        if (!*slot) {
            *slot = NewNode(level);
            if (!*slot) return;
        }
        OctreeNode* node = *slot;
        // After a reduction a leaf can sit above the full depth. Testing Leaf before descending
        // makes such a leaf absorb the colour, so a merged colour cube is not split again.
        if (node->Leaf) {
            ++node->PixelCount;
            node->RedSum += r;
            node->GreenSum += g;
            node->BlueSum += b;
            node->ReservedSum += reserved;
            return;
        }
        const unsigned shift = 7 - level;
        // One bit of each channel, highest first, picks the child as red, green, blue. For (200,
        // 100, 50) the top bits are 1, 0, 0, giving child 4 at the root; the next bits are 1, 1,
        // 0, giving child 6 one level down.
        const int child = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
        slot = &node->Children[child];
        ++level;
    }
}

// Turns one inner node into a leaf that holds the sums of its children. The node comes from the
// deepest non-empty list, so its children must all be leaves: an inner child would be listed one
// level deeper and be found first. Taking a higher node would lose the colours below its children.
void ReduceOnce() {
    int level = static_cast<int>(ColourOctree.Depth) - 1;
    while (level > 0 && !ColourOctree.ReducibleLists[level])
        --level;
    if (level < 0) level = 0;
    OctreeNode* node = ColourOctree.ReducibleLists[level];
    if (!node) return;
    // Unlinked before it becomes a leaf, because a node left in the list would be picked for
    // reduction again.
    ColourOctree.ReducibleLists[level] = node->NextReducible;
    uint64_t r = 0, g = 0, b = 0, reserved = 0;
    int freed = 0;
    for (OctreeNode*& child : node->Children) {
        if (!child) continue;
        node->PixelCount += child->PixelCount;
        r += child->RedSum;
        g += child->GreenSum;
        b += child->BlueSum;
        reserved += child->ReservedSum;
        delete child;
        child = nullptr;
        ++freed;
    }
    node->RedSum = r;
    node->GreenSum = g;
    node->BlueSum = b;
    node->ReservedSum = reserved;
    node->Leaf = 1;
    // The children go and the node itself becomes a leaf: folding five children changes the count
    // by -4. A node with a single child changes it by 0.
    ColourOctree.LeafCount += 1 - freed;
}

void AddColour(uint8_t r, uint8_t g, uint8_t b, uint8_t reserved) {
    InsertColour(r, g, b, reserved);
    // One reduction may not be enough, since folding a node with a single child leaves LeafCount
    // as it was. The loop goes on until the tree is within the limit again, which bounds its size
    // while an image is read.
    while (ColourOctree.LeafCount > ColourOctree.LeafLimit)
        ReduceOnce();
}

void FreeNode(OctreeNode* node) {
    if (!node) return;
    // Iterative on an explicit stack: the tree is at most 9 levels, but no recursion is needed.
    std::vector<OctreeNode*> stack{node};
    while (!stack.empty()) {
        OctreeNode* n = stack.back();
        stack.pop_back();
        for (OctreeNode* child : n->Children)
            if (child) stack.push_back(child);
        delete n;
    }
}

// One palette candidate. A count of 0 marks an entry as merged or dropped; it stays in the vector
// so that indices and references remain valid during the reduction.
struct PaletteEntry {
    RgbQuad colour;
    uint32_t count = 0;
};

void CollectLeaves(const OctreeNode* node, std::vector<PaletteEntry>& out) {
    if (!node) return;
    if (node->Leaf) {
        PaletteEntry e;
        // Each channel is the pixel-weighted mean of the leaf, rounded down. The divisor is at
        // least 1, so a leaf without pixels cannot divide by zero.
        const uint64_t n = node->PixelCount ? node->PixelCount : 1;
        e.colour.rgbRed = static_cast<uint8_t>(node->RedSum / n);
        e.colour.rgbGreen = static_cast<uint8_t>(node->GreenSum / n);
        e.colour.rgbBlue = static_cast<uint8_t>(node->BlueSum / n);
        e.colour.rgbReserved = static_cast<uint8_t>(node->ReservedSum / n);
        e.count = node->PixelCount;
        out.push_back(e);
        return;
    }
    for (const OctreeNode* child : node->Children)
        CollectLeaves(child, out);
}

// Squared distance, unweighted and without a root, so it stays an exact integer from 0 to 195075
// (black to white).
int64_t Distance2(const RgbQuad& a, const RgbQuad& b) {
    const int64_t dr = int(a.rgbRed) - int(b.rgbRed);
    const int64_t dg = int(a.rgbGreen) - int(b.rgbGreen);
    const int64_t db = int(a.rgbBlue) - int(b.rgbBlue);
    return dr * dr + dg * dg + db * db;
}

// Remembers the nearest entry of every 24-bit colour met, so each distinct colour is searched once.
class NearestColourCache {
  public:
    NearestColourCache(const RgbQuad* palette, int count) : palette_(palette), count_(count) {}
    bool Ready() {
        return platform::system::TryAllocate([&] {
            // One index byte per 24-bit colour, 16 MiB in all, plus one bit per colour (2 MiB)
            // telling whether that byte has been worked out. The bit is needed because 0 is a
            // valid palette index.
            index_.assign(1u << 24, 0);
            known_.assign((1u << 24) / 64, 0);
        });
    }
    uint8_t Find(uint8_t r, uint8_t g, uint8_t b) {
        if (index_.empty()) return FindNearestPaletteEntry(r, g, b, palette_, count_);
        const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        // The upper bits of the key choose a 64-bit word and the low six choose the bit in it: key
        // 130 is bit 2 of word 2.
        uint64_t& word = known_[key >> 6];
        const uint64_t bit = uint64_t(1) << (key & 63);
        if (!(word & bit)) {
            index_[key] = FindNearestPaletteEntry(r, g, b, palette_, count_);
            word |= bit;
        }
        return index_[key];
    }

  private:
    const RgbQuad* palette_;
    int count_;
    std::vector<uint8_t> index_;
    std::vector<uint64_t> known_;
};

} // namespace

// Must run before AddImageToOctree, which adds to whatever tree is there. The old tree is freed
// first, since assigning a fresh state would lose the only pointer to its nodes.
void InitOctree(int limit, unsigned depth) {
    DeleteOctree();
    ColourOctree = {};
    ColourOctree.Depth = std::min(depth, unsigned(OctreeMaxDepth));
    ColourOctree.RequestedColours = limit;
    // The tree keeps at least 16 leaves even for a smaller request. BuildOctreePalette then brings
    // the colours down to the real target by merging the closest ones, a finer choice than folding
    // whole nodes.
    ColourOctree.LeafLimit = static_cast<uint32_t>(std::max(limit, 16));
}

void DeleteOctree() {
    FreeNode(ColourOctree.Root);
    ColourOctree.Root = nullptr;
    // The lists point at nodes that have just been freed, so they must be emptied together with
    // the root.
    for (OctreeNode*& list : ColourOctree.ReducibleLists)
        list = nullptr;
    ColourOctree.LeafCount = 0;
}

// Feeds the pixels inside the view rectangle, clipped to the image, into the tree. Returns 0 for
// an unsupported depth and 1 otherwise. The pixels are only read; the cast merely satisfies
// WorkingImage.
int AddImageToOctree(const uint8_t* pixels) {
    const RasterImageView image = WorkingImage(const_cast<uint8_t*>(pixels));
    if (image.Bits != 1 && image.Bits != 4 && image.Bits != 8 && image.Bits != 24) return 0;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // An index beyond the colour table counts as black, so a short table cannot cause a read past
    // its end.
    auto entry = [&](int index) { return index < static_cast<int>(table.size()) ? table[index] : RgbQuad{}; };
    const platform::gdi::Rect area = ClipToImage(PixelAccess.ViewRect, image.Width, image.Height);
    const int left = area.left, right = area.right, top = area.top, bottom = area.bottom;
    ShowProgressStep(0);
    const RowProgress progress(top, bottom);
    for (int y = top; y <= bottom; ++y) {
        if (progress.Due(y)) ShowProgressStep(1);
        const uint8_t* row = image.Row(y);
        for (int x = left; x <= right; ++x) {
            if (image.Bits == 24) {
                const uint8_t* p = row + int64_t(x) * 3;
                // 24-bit pixels are stored blue, green, red, so the bytes are passed in reverse.
                AddColour(p[2], p[1], p[0], 0);
                continue;
            }
            const RgbQuad c = entry(int(platform::gdi::ReadRowPixel(row, x, image.Bits)));
            AddColour(c.rgbRed, c.rgbGreen, c.rgbBlue, c.rgbReserved);
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 1;
}

// Averages the leaves into candidates, then drops or merges one candidate per pass until no more
// than target remain, and sorts the result. Returns the number of colours. Both arrays need room
// for the padding too, up to the smaller of PaletteCapacity and 256. The tree itself is left
// unchanged.
int BuildOctreePalette(RgbQuad* palette, uint32_t* counts, int target) {
    // Below one colour no merge could ever bring the count down; one colour is the least there is.
    if (target < 1) target = 1;
    if (target > 256) target = 256;
    std::vector<PaletteEntry> entries;
    // Two extra places are for the black and white that may be appended below.
    entries.reserve(ColourOctree.LeafCount + 2);
    CollectLeaves(ColourOctree.Root, entries);

    // Summed before black and white get their artificial counts, so the share below is measured on
    // real pixels.
    uint64_t pixels = 0;
    for (const PaletteEntry& e : entries)
        pixels += e.count;
    // A colour on this share of the image (cream paper, a coloured background) is the picture's own:
    // it is not turned into the black or white that are kept while other pairs can still merge and
    // the palette has room beside them.
    const uint64_t broad = pixels / 20;
    bool broadMayMerge = target <= 2;
    if (KeepBlackWhite == 1) {
        bool black = false, white = false;
        for (PaletteEntry& e : entries) {
            if (!black && IsBlack(e.colour)) {
                // The fixed count replaces the real one and keeps the entry clear of the drop
                // below 100 pixels. Black or white missing from the image is appended with the
                // same count.
                e.count = 32000;
                black = true;
            } else if (!white && IsWhite(e.colour)) {
                e.count = 32000;
                white = true;
            }
        }
        if (!black) entries.push_back({RgbQuad{0, 0, 0, 0}, 32000});
        if (!white) entries.push_back({RgbQuad{255, 255, 255, 0}, 32000});
    }

    const int n = static_cast<int>(entries.size());
    int live = 0;
    for (const PaletteEntry& e : entries)
        live += e.count != 0;
    std::vector<int> order(n + 1);
    double threshold = 0.0;
    // The keys are 1-based, so order[k] holds the entry index for key k and order[0] is unused.
    // Each pass makes at most one change and then sorts again, because a merge alters the counts.
    while (live > target && n <= SortKeyCapacity) {
        for (int k = 1; k <= n; ++k) {
            PointSort.SortKeyArray[k] = entries[k - 1].count;
            order[k] = k - 1;
        }
        ShellSortKeys(1, n, order.data());
        // Distances are whole numbers and the test is strictly less, so the first pass at 0.5
        // merges identical colours only.
        threshold += 0.5;
        bool changed = false;
        int64_t nearest = INT64_MAX;
        for (int a = 1; a <= n && !changed; ++a) {
            PaletteEntry& ei = entries[order[a]];
            if (ei.count == 0) continue;
            // A rare colour is dropped without blending it into another, which would tint that one
            // for a few pixels. Its pixels find their nearest palette colour in MapImageToPalette.
            if (ei.count < 100) {
                ei.count = 0;
                --live;
                changed = true;
                break;
            }
            for (int b = a + 1; b <= n; ++b) {
                PaletteEntry& ej = entries[order[b]];
                if (ej.count == 0) continue;
                const bool white = IsWhite(ei.colour) || IsWhite(ej.colour);
                const bool black = IsBlack(ei.colour) || IsBlack(ej.colour);
                // Skips a pair of black or white with a broad colour; black and white themselves
                // count as 0 in the comparison. In an image of 1,000,000 pixels broad is 50,000: a
                // cream of 60,000 pixels is held apart from white, one of 40,000 may merge with
                // it. Skipped pairs do not enter nearest, which is how the end of the pass notices
                // that nothing else is left.
                if (KeepBlackWhite == 1 && (white || black) && !broadMayMerge &&
                    (white ? !(IsWhite(ei.colour) && IsWhite(ej.colour)) : !(IsBlack(ei.colour) && IsBlack(ej.colour))) &&
                    std::max(IsWhite(ei.colour) || IsBlack(ei.colour) ? 0u : ei.count,
                             IsWhite(ej.colour) || IsBlack(ej.colour) ? 0u : ej.count) >= broad)
                    continue;
                const int64_t d = Distance2(ei.colour, ej.colour);
                if (static_cast<double>(d) < threshold) {
                    const uint64_t ci = ei.count, cj = ej.count;
                    // White is tested before black, so white wins when the two meet. The kept
                    // colour is set outright, not averaged, or it would drift off pure white or
                    // black.
                    if (KeepBlackWhite == 1 && white) {
                        ej.colour.rgbRed = ej.colour.rgbGreen = ej.colour.rgbBlue = 255;
                    } else if (KeepBlackWhite == 1 && black) {
                        ej.colour.rgbRed = ej.colour.rgbGreen = ej.colour.rgbBlue = 0;
                    } else {
                        // Mean weighted by pixel count: 100 on 300 pixels and 200 on 100 pixels
                        // give 125.
                        auto mix = [&](uint8_t u, uint8_t v) {
                            return static_cast<uint8_t>(
                                std::min<uint64_t>(255, (u * ci + v * cj) / (ci + cj)));
                        };
                        ej.colour.rgbRed = mix(ei.colour.rgbRed, ej.colour.rgbRed);
                        ej.colour.rgbGreen = mix(ei.colour.rgbGreen, ej.colour.rgbGreen);
                        ej.colour.rgbBlue = mix(ei.colour.rgbBlue, ej.colour.rgbBlue);
                    }
                    // Counts are pixel counts of one image, which fit 32 bits.
                    ej.count = static_cast<uint32_t>(std::min<uint64_t>(ci + cj, UINT32_MAX));
                    ei.count = 0;
                    --live;
                    changed = true;
                    break;
                }
                nearest = std::min(nearest, d);
            }
        }
        // A pass that changes nothing is repeated with a threshold 0.5 higher until a pair comes
        // under it; jump straight to that threshold, which gives the same passes' outcome.
        // Only pairs of a broad colour with black or white are left: they merge after all, as the
        // count asks.
        if (!changed && nearest == INT64_MAX) broadMayMerge = true;
        if (!changed && nearest != INT64_MAX) {
            // The next pass adds 0.5 before it compares. With a nearest distance of 12 the
            // threshold becomes 12.0 here and 12.5 there, just enough to let that pair merge.
            const double needed = std::floor(static_cast<double>(nearest) / 0.5) * 0.5;
            if (needed > threshold) threshold = needed;
        }
    }

    int out = 0;
    for (const PaletteEntry& e : entries) {
        if (e.count == 0 || out >= 256) continue;
        palette[out] = e.colour;
        counts[out] = e.count;
        ++out;
    }
    // Unused places get white with a count of 0, so the caller's table holds defined colours up to
    // its capacity.
    for (int i = out; i < std::min(Colour.PaletteCapacity, 256); ++i) {
        palette[i] = RgbQuad{255, 255, 255, 0};
        counts[i] = 0;
    }
    // The sort takes int values, so the counts go through a copy and back. Only the filled entries
    // are passed, which leaves the padding at the end.
    std::vector<int> values(counts, counts + out);
    SortPaletteByHsl(palette, values.data(), out, 0);
    for (int i = 0; i < out; ++i)
        counts[i] = static_cast<uint32_t>(values[i]);
    return out;
}

// Rewrites the pixels of the whole image, not just the view, to the given palette. For indexed
// images it reads the raster's old colour table, so it must run before ApplyRasterColourTable
// replaces that table. 1-bit pixels are left as they are, and the result is 0 in every case.
int MapImageToPalette(uint8_t* pixels, const RgbQuad* palette, int count) {
    const RasterImageView image = WorkingImage(pixels);
    if (count <= 0 || image.Height == 0) return 0;
    count = std::min(count, 256);
    ShowProgressStep(0);
    const RowProgress progress(0, image.Height - 1);
    if (image.Bits == 24) {
        NearestColourCache cache(palette, count);
        // Small images search each pixel directly; so does a large one when the cache cannot be had.
        if (int64_t(image.Width) * image.Height > 65536) (void)cache.Ready();
        for (int y = 0; y < image.Height; ++y) {
            if (progress.Due(y)) ShowProgressStep(1);
            uint8_t* p = image.Row(y);
            for (int x = 0; x < image.Width; ++x, p += 3) {
                const RgbQuad& c = palette[cache.Find(p[2], p[1], p[0])];
                p[0] = c.rgbBlue;
                p[1] = c.rgbGreen;
                p[2] = c.rgbRed;
            }
        }
    } else if (image.Bits == 8 || image.Bits == 4) {
        // Indexed pixels: every old entry is matched once, then the pixels are renumbered.
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        uint8_t remap[256];
        for (int i = 0; i < 256; ++i) {
            const RgbQuad c = i < static_cast<int>(table.size()) ? table[i] : RgbQuad{};
            remap[i] = FindNearestPaletteEntry(c.rgbRed, c.rgbGreen, c.rgbBlue, palette, count);
        }
        // Two 4-bit pixels share a byte and an odd width needs one more half-used byte: 5 pixels
        // take 3 bytes. Padding beyond that is not touched.
        const int64_t bytes = image.Bits == 8 ? image.Width : (int64_t(image.Width) + 1) / 2;
        for (int y = 0; y < image.Height; ++y) {
            if (progress.Due(y)) ShowProgressStep(1);
            uint8_t* row = image.Row(y);
            for (int64_t i = 0; i < bytes; ++i) {
                // A 4-bit pixel can hold only indices 0 to 15, so the palette for such an image
                // must have at most 16 entries; the masks keep one pixel from spilling into its
                // neighbour.
                if (image.Bits == 8)
                    row[i] = remap[row[i]];
                else
                    row[i] = static_cast<uint8_t>(((remap[row[i] >> 4] & 0x0F) << 4) |
                                                  (remap[row[i] & 0x0F] & 0x0F));
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return 0;
}

// Makes the first entry black and the last one white, either by replacing the entry there or by
// adding one, and keeps the pixels in step. Returns 0 when both were already in place, 1 after a
// change; the count is written back either way. For 24-bit images it expects pixels already mapped
// to this palette.
int EnsureBlackFirstWhiteLast(uint8_t* pixels, RgbQuad* palette, uint32_t* counts, int* countInOut) {
    int count = *countInOut;
    const int capacity = std::clamp(Colour.PaletteCapacity, 1, 256);
    if (count < 1) count = 1;
    if (count > capacity) count = capacity;
    if (IsBlack(palette[0]) && IsWhite(palette[count - 1])) {
        *countInOut = count;
        return 0;
    }
    const RasterImageView image = WorkingImage(pixels);
    bool replacedDark = false, replacedLight = false;
    RgbQuad dark{}, light{};
    if (!IsBlack(palette[0])) {
        const RgbQuad& e = palette[0];
        // A first entry with all channels up to 48 is near enough to become black itself, and a
        // full palette leaves no other choice. With room to spare, (40, 40, 40) is replaced, while
        // (60, 10, 10) moves to index 1.
        if (count == capacity || (e.rgbRed <= 48 && e.rgbGreen <= 48 && e.rgbBlue <= 48)) {
            // Copied, because e refers to palette[0], which is overwritten below, and the 24-bit
            // pass still needs the old colour.
            dark = e;
            replacedDark = true;
        } else {
            // Runs from the end downward so that no entry is overwritten before it has been moved.
            // There is room for one more, since a full palette took the other branch.
            for (int i = count; i > 0; --i) {
                palette[i] = palette[i - 1];
                counts[i] = counts[i - 1];
            }
            count = std::min(count + 1, capacity);
            // Every entry moved up by one, so indexed pixels must follow or they would show the
            // colour before theirs. The top index is held where it is instead of wrapping to 0.
            // 24-bit pixels carry colours, not indices, and need no change here.
            if (image.Bits == 8 || image.Bits == 4) {
                const int64_t bytes = image.Bits == 8 ? image.Width : (int64_t(image.Width) + 1) / 2;
                for (int y = 0; y < image.Height; ++y) {
                    uint8_t* row = image.Row(y);
                    for (int64_t i = 0; i < bytes; ++i) {
                        if (image.Bits == 8) {
                            row[i] = row[i] == 255 ? 255 : row[i] + 1;
                        } else {
                            const int hi = std::min((row[i] >> 4) + 1, 15);
                            const int lo = std::min((row[i] & 0x0F) + 1, 15);
                            row[i] = static_cast<uint8_t>((hi << 4) | lo);
                        }
                    }
                }
            }
        }
        palette[0] = RgbQuad{0, 0, 0, 0};
        counts[0] = 0;
    }
    if (!IsWhite(palette[count - 1])) {
        const RgbQuad& e = palette[count - 1];
        // The mirror of the black case: all channels from 207 up are near enough to become white.
        if (count == capacity || (e.rgbRed >= 207 && e.rgbGreen >= 207 && e.rgbBlue >= 207)) {
            light = e;
            replacedLight = true;
        } else {
            // White goes after the last entry, so existing indices stay valid and no pixel has to
            // be renumbered.
            count = std::min(count + 1, capacity);
        }
        palette[count - 1] = RgbQuad{255, 255, 255, 0};
        counts[count - 1] = 0;
    }
    ShowProgressStep(0);
    // Replacing an entry recolours indexed pixels by itself, but 24-bit pixels still hold the old
    // colour, which is no longer in the palette.
    if (image.Bits == 24 && (replacedDark || replacedLight)) {
        const RowProgress progress(0, image.Height - 1);
        for (int y = 0; y < image.Height; ++y) {
            if (progress.Due(y)) ShowProgressStep(1);
            uint8_t* p = image.Row(y);
            for (int x = 0; x < image.Width; ++x, p += 3) {
                const RgbQuad c{p[0], p[1], p[2], 0};
                if ((replacedDark && SameColour(c, dark)) || (replacedLight && SameColour(c, light))) {
                    // The search covers the whole new palette, so a pixel of the replaced colour
                    // goes to its closest entry, which need not be the new black or white.
                    const RgbQuad& n = palette[FindNearestPaletteEntry(p[2], p[1], p[0], palette, count)];
                    p[0] = n.rgbBlue;
                    p[1] = n.rgbGreen;
                    p[2] = n.rgbRed;
                }
            }
        }
    }
    ShowProgressStep(0);
    *countInOut = count;
    return 1;
}

// Stores the palette in the raster's header and table and in its device context. The pixels are
// not touched, so they must already be numbered for this palette, which has to hold at least count
// entries.
void ApplyRasterColourTable(platform::gdi::DcHandle hdc, const RgbQuad* palette, int count) {
    auto& info = WorkingRaster.BitMapInfo;
    count = std::clamp(count, 0, 256);
    // The table only grows; a longer one keeps its tail, and biClrUsed tells how many entries
    // count. If it cannot grow, count falls back to the size it has, so the copy below stays
    // within it.
    if (static_cast<int>(info.bmiColors.size()) < count) {
        if (!platform::system::TryAllocate([&] { info.bmiColors.resize(count); })) {
            count = static_cast<int>(info.bmiColors.size());
        }
    }
    info.bmiHeader.biClrUsed = static_cast<uint32_t>(count);
    info.bmiHeader.biClrImportant = static_cast<uint32_t>(count);
    std::copy(palette, palette + count, info.bmiColors.begin());
    if (WorkingRaster.RasterDC && count > 0) {
        const int set =
            platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, static_cast<uint32_t>(count), palette);
        // SetDibColorTable reports how many entries it took. A bitmap of lower depth accepts
        // fewer, and the user is told.
        if (set < count) {
            FormatMessage("Only %d of %d colors Set in DIB Color Table", set, count);
            ShowMessage(Shell.MessageBuffer, "Limited Colors Assigned");
        }
    }
    CreateRasterPalette(hdc);
}

// Only formats the text, such as "Editor  -  scan.bmp (16) >> plan"; showing it is left to the
// caller.
void SetIndexedColourTitle(int colours) {
    FormatMessage("%s  -  %s (%d) >> %s", Shell.WindowTitleStem.c_str(),
                  RasterDocumentNames.RasterFileTitle.c_str(), colours,
                  RasterDocumentNames.VectorFileTitle.c_str());
}

// TitleColourText follows the closing bracket directly, so it has to bring its own leading space
// when it is not empty.
void SetTrueColourTitle() {
    FormatMessage("%s  -  %s (16.7M)%s >> %s", Shell.WindowTitleStem.c_str(),
                  RasterDocumentNames.RasterFileTitle.c_str(), Colour.TitleColourText.c_str(),
                  RasterDocumentNames.VectorFileTitle.c_str());
}
