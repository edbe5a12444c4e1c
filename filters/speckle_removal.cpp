// Speckle and hole removal over the working raster inside ViewRect.
#include "filters/speckle_removal.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "filters/state.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vectorize/driver/state.h"

#include <algorithm>
#include <array>
#include <new>

using platform::gdi::ColorRef;
using platform::gdi::Rect;

namespace {

// Finds connected objects of the active colour and repaints those that fit within SpeckleHoleSize
// in both directions. RemoveSpecklesOrHoles sets the colour state and calls RunOnce, once or per
// selected colour; RunOnce refreshes the work copy, clears long runs from it, then floods what
// remains. Searching and marking happen in the copy, while repainting goes to the raster, so a
// found object is not found twice and large ones stay intact in the raster. The passes share the
// FloodFill, PixelAccess and Colour globals, which must be set before RunOnce is called.
constexpr ColorRef Black = 0;

// The eight neighbours in the order the fill and the vote read them.
constexpr int NeighbourDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// Paired with NeighbourDx by position: entry 3 is (1, 0), the pixel to the right.
constexpr int NeighbourDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

int ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
int ImageHeight() {
    return int(RasterHeight());
}
int Bits() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

int TableEntries() {
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    const size_t table = WorkingRaster.BitMapInfo.bmiColors.size();
    if (h.biBitCount == 24 && WorkingRaster.ColorTable24 != 1) return 0;
    // biClrImportant takes precedence over biClrUsed, and a count of zero or beyond the table
    // falls back to the table's size. PaperEntry depends on this count, so changing it moves the
    // paper index.
    uint64_t used = h.biClrImportant != 0 ? h.biClrImportant : h.biClrUsed;
    if (used == 0 || used > table) used = table;
    return int(std::min<uint64_t>(used, 256));
}

bool PlainTrueColour() {
    return Bits() == 24 && WorkingRaster.ColorTable24 != 1;
}

// The paper's index: the last table entry of an indexed raster, 1 for a plain 24-bit raster.
int PaperEntry() {
    if (PlainTrueColour()) return 1;
    return std::max(TableEntries() - 1, 0);
}

ColorRef EntryColour(int index) {
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    // An index outside the table, such as -1, reads as black, so IsWhite is false for it.
    if (index < 0 || size_t(index) >= table.size()) return 0;
    const auto& q = table[size_t(index)];
    return platform::gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

bool IsWhite(int index) {
    return EntryColour(index) == platform::gdi::Rgb(255, 255, 255);
}

// The colour the drawing colour stands for.
ColorRef DrawColourValue() {
    const int index = Colour.DrawColorIndex;
    if (index == TrueColorIndex) return Colour.CurrentColour;
    return EntryColour(index);
}

bool InsideImage(int x, int y) {
    return x >= 0 && y >= 0 && x < ImageWidth() && y < ImageHeight();
}

bool InsideView(int x, int y) {
    const Rect& v = PixelAccess.ViewRect;
    return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom && InsideImage(x, y);
}

// Inclusive bounds of the pixels where a scan may start; the defaults describe an empty area. The
// border flag says that the area reaches the two-pixel margin of the image, so the margin must be
// painted in the copy.
struct WorkArea {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool border = false;
};

WorkArea ComputeWorkArea() {
    const Rect& v = PixelAccess.ViewRect;
    const int w = ImageWidth(), h = ImageHeight();
    WorkArea a;
    // A 100-pixel-wide image seen whole gives 2 to 97. An image narrower than five pixels gives x1
    // below x0, which RunOnce takes as nothing to scan.
    a.x0 = std::max<int>(v.left, 2);
    a.y0 = std::max<int>(v.top, 2);
    a.x1 = std::min<int>(v.right, w - 3);
    a.y1 = std::min<int>(v.bottom, h - 3);
    a.border = a.x0 == 2 || a.y0 == 2 || a.x1 == w - 3 || a.y1 == h - 3;
    return a;
}

// Keeps objects off the two outermost rows and columns of the work copy, so every neighbour read
// of the passes stays inside the image.
void PaintWorkCopyBorder(uint8_t* copy, int index) {
    const int w = ImageWidth(), h = ImageHeight();
    for (int y = 0; y < h; ++y) {
        const bool edgeRow = y < 2 || y >= h - 2;
        // Inner rows jump from x = 2 straight to the right margin: at width 100 x becomes 97 and
        // the loop's increment makes it 98, so only four pixels are painted.
        for (int x = 0; x < w; ++x) {
            if (edgeRow || x < 2 || x >= w - 2)
                PutRasterPixel(x, y, index, copy);
            else
                x = std::max(x, w - 3);
        }
    }
}

void MarkPixel(int x, int y, uint8_t* bits) {
    PutRasterPixel(x, y, FloodFill.FillMarkIndex, bits);
}

// Widens start and end in place and returns the length. The pixels from start to end must already
// belong to the run, since only those beyond them are tested.
int RunLength(int& start, int& end, int y, const uint8_t* copy) {
    const Rect& v = PixelAccess.ViewRect;
    // The run stops one pixel inside the view on both sides, even where the object itself goes on.
    while (start - 1 >= v.left + 1 && start - 1 >= 0 && TestRasterPixel(start - 1, y, copy) == 1)
        --start;
    while (end + 1 <= v.right - 1 && end + 1 < ImageWidth() && TestRasterPixel(end + 1, y, copy) == 1)
        ++end;
    return end - start + 1;
}

// True when row y (above or below a long run from start to end) holds a short run touching it.
bool TouchesShortRun(int start, int end, int y, const uint8_t* copy, int size) {
    if (y < 0 || y >= ImageHeight()) return false;
    // One extra pixel at each end makes diagonal contact count, matching the eight-way fill.
    for (int x = std::max(start - 1, 0); x <= end + 1 && x < ImageWidth(); ++x) {
        if (TestRasterPixel(x, y, copy) != 1) continue;
        int s = x, e = x;
        if (RunLength(s, e, y, copy) <= size) return true;
        // Continues after the run just measured, so a long run is not measured again from each of
        // its pixels.
        x = e;
    }
    return false;
}

// Paper is skipped a byte at a time in 1-bit speckle scans, where whole bytes of 255 are common.
int NextCandidate(int x, int y, int x1, const uint8_t* copy, bool skipPaper) {
    if (!skipPaper || Bits() != 1) return x;
    const uint8_t* row = copy + int64_t(y) * WorkingRaster.RasterStride;
    // Skips only from a byte boundary, where x stands for eight whole pixels: from x = 16 with
    // bytes 2 and 3 at 255 it goes to 32. The result can pass x1, so callers check it before
    // reading a pixel.
    while (x <= x1 && (x & 7) == 0 && row[x >> 3] == 255)
        x += 8;
    return x;
}

// False means Escape was pressed and the calling pass should stop; repaints already made stay in
// the raster.
bool RowStep(int y, const WorkArea& a, int stepRows) {
    if (PollEscapeKey() == 1) return false;
    if ((stepRows > 0 && y % stepRows == 0) || y == a.y1) ShowProgressStep(1);
    return true;
}

// Saves flood filling large areas. A run longer than the size belongs to an object too wide to
// remove, so it can be erased from the copy. With size 5, a solid 100 x 100 block disappears here
// row by row and never reaches the fill.
void PreClearLongRuns(uint8_t* copy, const WorkArea& a, int stepRows, bool skipPaper) {
    const int size = Speckle.SpeckleHoleSize;
    for (int y = a.y0; y <= a.y1; ++y) {
        if (!RowStep(y, a, stepRows)) return;
        for (int x = a.x0; x <= a.x1; ++x) {
            x = NextCandidate(x, y, a.x1, copy, skipPaper);
            if (x > a.x1) break;
            if (TestRasterPixel(x, y, copy) != 1) continue;
            int start = x, end = x;
            if (RunLength(start, end, y, copy) <= size) continue;
            // A long run with a short run touching it must stay. Without it the short run could
            // look like a separate small object and be removed from the raster.
            if (!TouchesShortRun(start, end, y - 1, copy, size) &&
                !TouchesShortRun(start, end, y + 1, copy, size))
                for (int i = start; i <= end; ++i)
                    MarkPixel(i, y, copy);
            x = end;
        }
    }
}

struct Box {
    int left, top, right, bottom;
    void Grow(const FillPoint& p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
};

// Offers all eight neighbours, so pixels that touch only at a corner belong to one object;
// PushFillPixel rejects those that do not qualify.
void Expand(const FillPoint& p, uint8_t* copy) {
    for (int n = 0; n < 8; ++n)
        (void)PushFillPixel(p.x + NeighbourDx[n], p.y + NeighbourDy[n], copy);
}

// The whole object around the seed, explored with the fixed tables; its bounding box.
Box FillObject(int x, int y, uint8_t* copy) {
    FloodFillState& f = FloodFill;
    // Both counts restart for each object, because RepaintObject and the colour choice read the
    // list of the latest fill only.
    f.FillStackCount = 0;
    f.FillObjectCount = 0;
    Box box{x, y, x, y};
    if (PushFillPixel(x, y, copy) == 0) return box;
    FillPoint current{x, y};
    for (;;) {
        Expand(current, copy);
        if (f.FillStackCount > FillSpillThreshold) {
            // The object list is kept across a spill, so an object that still fits the size is
            // repainted in full: one that fits has at most 63 x 63 pixels, fewer than the list holds.
            f.FillSpillCount = f.FillStackCount;
            // The points are moved aside because Expand writes new ones from the start of
            // FillStack and would overwrite those still waiting.
            std::copy_n(f.FillStack.begin(), f.FillStackCount, f.FillSpillList.begin());
            f.FillStackCount = 0;
            for (int i = 0; i < f.FillSpillCount; ++i) {
                box.Grow(f.FillSpillList[size_t(i)]);
                Expand(f.FillSpillList[size_t(i)], copy);
                if (f.FillStackCount > FillSpillStop) break;
            }
        }
        if (f.FillStackCount == 0) break;
        current = f.FillStack[size_t(--f.FillStackCount)];
        // The box grows when a point is taken off the stack, not when it is pushed; the seed is
        // covered by the box's initial value.
        box.Grow(current);
    }
    return box;
}

// The index an indexed object is repainted with: the most common index around it.
int VoteColour(const uint8_t* copy, bool speckles) {
    const FloodFillState& f = FloodFill;
    std::array<int, 256> votes{};
    for (int i = 0; i < f.FillObjectCount; ++i) {
        const FillPoint& p = f.FillObjectList[size_t(i)];
        for (int n = 0; n < 8; ++n) {
            const int nx = p.x + NeighbourDx[n], ny = p.y + NeighbourDy[n];
            if (!InsideImage(nx, ny)) continue;
            // A neighbour votes once for every object pixel it touches. Around a single pixel with
            // five neighbours of index 3 and three of index 7, index 3 wins.
            const int index = GetRasterPixel(nx, ny, copy);
            if (index >= 0 && index < 256) ++votes[size_t(index)];
        }
    }
    // The object's own pixels already carry the mark in the copy and would outvote the
    // surroundings. For speckles the mark is the paper, so paper is chosen only as the fallback
    // when no other index has votes.
    if (f.FillMarkIndex >= 0 && f.FillMarkIndex < 256) votes[size_t(f.FillMarkIndex)] = 0;
    int best = speckles ? PaperEntry() : 0;
    int bestVotes = 0;
    for (int k = 0; k < 256; ++k) {
        if (speckles && IsWhite(k)) continue;
        // Strictly greater, so the lowest index wins a tie.
        if (votes[size_t(k)] > bestVotes) {
            best = k;
            bestVotes = votes[size_t(k)];
        }
    }
    return best;
}

// The colour a plain 24-bit object is repainted with: the first surrounding colour other than the mark.
ColorRef FirstSurroundingColour(const uint8_t* copy, bool speckles) {
    const FloodFillState& f = FloodFill;
    for (int i = 0; i < f.FillObjectCount; ++i) {
        const FillPoint& p = f.FillObjectList[size_t(i)];
        for (int n = 0; n < 8; ++n) {
            const int nx = p.x + NeighbourDx[n], ny = p.y + NeighbourDy[n];
            if (!InsideImage(nx, ny)) continue;
            (void)GetRasterPixel(nx, ny, copy);
            // The index returned by GetRasterPixel is ignored here; LastReadColor, which the read
            // leaves behind, is what counts. The object's own pixels hold the mark colour and are
            // passed over.
            if (PixelAccess.LastReadColor != f.FillMarkColour) return PixelAccess.LastReadColor;
        }
    }
    return speckles ? PixelAccess.PaperColor : Black;
}

// Takes the new colour from the copy but writes to the raster. A 1-bit raster uses the mark index
// directly, as there is no other colour to vote for. The chosen index matters only when
// ProcessViewOnly is 1; otherwise the pixels are cleared.
void RepaintObject(const uint8_t* copy, bool speckles) {
    const FloodFillState& f = FloodFill;
    uint8_t* raster = WorkingRaster.RasterBits;
    int index = f.FillMarkIndex;
    if (PlainTrueColour()) {
        PixelAccess.DrawColor24 = FirstSurroundingColour(copy, speckles);
        index = TrueColorIndex;
    } else if (Bits() != 1) {
        index = VoteColour(copy, speckles);
    }
    for (int i = 0; i < f.FillObjectCount; ++i) {
        const FillPoint& p = f.FillObjectList[size_t(i)];
        if (PixelAccess.ProcessViewOnly == 1)
            (void)PutRasterPixelClipped(p.x, p.y, index, raster);
        else
            (void)ClearRasterPixel(p.x, p.y, raster);
    }
}

int RemoveObjects(uint8_t* copy, const WorkArea& a, int stepRows, bool skipPaper, bool speckles) {
    const int size = Speckle.SpeckleHoleSize;
    int removed = 0;
    for (int y = a.y0; y <= a.y1; ++y) {
        if (!RowStep(y, a, stepRows)) break;
        for (int x = a.x0; x <= a.x1; ++x) {
            x = NextCandidate(x, y, a.x1, copy, skipPaper);
            if (x > a.x1) break;
            if (TestRasterPixel(x, y, copy) != 1) continue;
            // The fill erases the object from the copy whatever its size, so its remaining pixels
            // no longer start a fill later in the scan.
            const Box box = FillObject(x, y, copy);
            if (FloodFill.FillObjectCount == 0) continue;
            // Both sides must fit: at size 3 a 3 x 3 object is removed and a 4 x 1 line is kept.
            if (box.right - box.left + 1 <= size && box.bottom - box.top + 1 <= size) {
                RepaintObject(copy, speckles);
                ++removed;
            }
        }
    }
    return removed;
}

// One run over the current colour choice; the objects it repainted.
int RunOnce(uint8_t* copy, const WorkArea& a, int stepRows, bool speckles) {
    const uint64_t bytes = FilterBuffers.RasterWorkCopyBytes;
    // Each run starts from the current raster, so in a per-colour sequence a later colour sees
    // what the earlier ones repainted.
    std::copy_n(WorkingRaster.RasterBits, bytes, copy);
    const int paper = PaperEntry();
    if (a.border) {
        if (speckles) {
            PaintWorkCopyBorder(copy, paper);
        } else if (Colour.DrawColorIndex >= 0) {
            // Set before the border is painted, for the case where the drawing index stands for a
            // direct 24-bit colour.
            PixelAccess.DrawColor24 = DrawColourValue();
            PaintWorkCopyBorder(copy, Colour.DrawColorIndex);
        } else {
            PaintWorkCopyBorder(copy, 0);
        }
    }
    ShowProgressStep(0);
    ShowProgressStep(1);
    // Without recording, FillObjectList would stay empty and RemoveObjects would skip every
    // object.
    FloodFill.FillRecording = 1;
    if (!speckles) {
        FloodFill.FillMarkIndex = 0;
        FloodFill.FillMarkColour = Black;
    } else {
        FloodFill.FillMarkIndex = paper;
        FloodFill.FillMarkColour = PixelAccess.PaperColor;
    }
    // Paper can be skipped by whole bytes only when the mark is the paper too.
    const bool skipPaper = speckles && PixelAccess.PaperColor == platform::gdi::Rgb(255, 255, 255);
    int removed = 0;
    if (a.x0 <= a.x1 && a.y0 <= a.y1) {
        PreClearLongRuns(copy, a, stepRows, skipPaper);
        removed = RemoveObjects(copy, a, stepRows, skipPaper, speckles);
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return removed;
}

} // namespace

// Tests, stacks and paints one pixel, returning 1 only if it was taken. Painting on push rather
// than on pop keeps a pixel off the stack twice, which relies on the painted index no longer
// testing as 1.
int PushFillPixel(int x, int y, uint8_t* bits) {
    FloodFillState& f = FloodFill;
    if (!InsideView(x, y)) return 0;
    if (TestRasterPixel(x, y, bits) != 1) return 0;
    if (f.FillStackCount >= FillTableCapacity) return 0;
    f.FillStack[size_t(f.FillStackCount++)] = {x, y};
    PutRasterPixel(x, y, PixelAccess.ProcessViewOnly == 1 ? f.FillMarkIndex : PaperEntry(), bits);
    // A full object list only stops the recording; the fill itself goes on, so the bounding box
    // can still show that the object is too large.
    if (f.FillRecording == 1 && f.FillObjectCount < FillTableCapacity)
        f.FillObjectList[size_t(f.FillObjectCount++)] = {x, y};
    return 1;
}

// Returns the number of objects repainted, 0 without a raster or -1 without memory for the copy.
// The copy remains allocated in FilterBuffers afterwards.
int RemoveSpecklesOrHoles(platform::gdi::DcHandle /*dc*/) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    ShowStatusMessage("Allocating Image Memory ..");
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    const uint64_t bytes = uint64_t(WorkingRaster.RasterStride) * uint64_t(ImageHeight());
    uint8_t* copy =
        bytes > 0 && bytes <= uint64_t(SIZE_MAX) ? new (std::nothrow) uint8_t[size_t(bytes)] : nullptr;
    if (copy == nullptr) {
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory",
                           "Raster File Error");
        return -1;
    }
    FilterBuffers.RasterWorkCopy.reset(copy);
    FilterBuffers.RasterWorkCopyBytes = bytes;

    // The runs below overwrite these globals to steer the pixel routines, so the user's values are
    // kept for the end.
    const int savedProcessViewOnly = PixelAccess.ProcessViewOnly;
    const int savedDrawColorIndex = Colour.DrawColorIndex;
    const ColorRef savedCurrentColour = Colour.CurrentColour;
    const WorkArea area = ComputeWorkArea();
    const bool speckles = Speckle.SpeckleMode == 1;
    const int entries = TableEntries();
    std::array<bool, 256> whiteDeselected{};
    int removed = 0;

    if (Speckle.SpecklePerColour != 1 || !speckles || entries == 0) {
        int stepRows = 0;
        if (speckles) {
            ShowStatusMessage("Removing Speckles ..");
            // Spreads about ten steps over the two passes: rows 2 to 997 give 201, which reports
            // at 201, 402, 603, 804 and the last row of each pass.
            stepRows = ((area.y1 - area.y0) * 2 + 20) / 10;
            // Without a drawing colour ProcessViewOnly is 0, and RepaintObject clears pixels
            // instead of painting an index.
            if (Colour.DrawColorIndex == -1) {
                PixelAccess.ActiveColorIndex = -1;
                PixelAccess.ProcessViewOnly = 0;
            } else {
                PixelAccess.ActiveColorIndex = Colour.DrawColorIndex;
                PixelAccess.ActiveColor24 = DrawColourValue();
                PixelAccess.ProcessViewOnly = 1;
            }
        } else {
            ShowStatusMessage("Removing Isolated Holes ..");
            stepRows = ((area.y1 - area.y0) + 10) * 3 / 10;
            PixelAccess.ActiveColorIndex = PaperEntry();
            PixelAccess.ProcessViewOnly = 1;
        }
        if (PollEscapeKey() != 1) removed = RunOnce(copy, area, stepRows, speckles);
    } else {
        const int stepRows = ((area.y1 - area.y0) * 2 + 20) / 10;
        auto& layers = RunDriver.ColourLayerTable;
        int selected = 0;
        for (int k = 0; k < entries; ++k) {
            // A negative layer value marks a selected colour. White entries have their sign
            // flipped for the duration, -3 becoming 3, so neither the count nor the loop below
            // takes them.
            if (layers[size_t(k)] >= 0) continue;
            if (IsWhite(k)) {
                layers[size_t(k)] = -layers[size_t(k)];
                whiteDeselected[size_t(k)] = true;
            } else {
                ++selected;
            }
        }
        if (ApplicationDefaults.ShowTypeColours != 1 && platform::ui::IsWindow(Shell.MainWindowHandle))
            platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND,
                                      ViewTypeColoursCommand, 0);
        int ordinal = 0;
        for (int k = 0; k < entries; ++k) {
            if (layers[size_t(k)] >= 0) continue;
            // Leaves only the loop, so the layer signs and the saved globals are still restored
            // below.
            if (PollEscapeKey() == 1) break;
            PixelAccess.ProcessViewOnly = 1;
            PixelAccess.ActiveColor24 = EntryColour(k);
            // RunOnce and the pixel tests take the colour from these globals, so both indices must
            // name entry k before the run.
            Colour.DrawColorIndex = PixelAccess.ActiveColorIndex = k;
            FormatMessage("Color %d %s %d", ++ordinal, "of", selected);
            ShowStatusCounter(Shell.MessageBuffer);
            removed += RunOnce(copy, area, stepRows, true);
        }
        for (int k = 0; k < entries; ++k)
            if (whiteDeselected[size_t(k)]) layers[size_t(k)] = -layers[size_t(k)];
    }

    // Reached after Escape as well. The active index is reset to -1 rather than restored, and
    // recording is switched off for later fills.
    PixelAccess.ProcessViewOnly = savedProcessViewOnly;
    Colour.DrawColorIndex = savedDrawColorIndex;
    Colour.CurrentColour = savedCurrentColour;
    PixelAccess.ActiveColorIndex = -1;
    FloodFill.FillRecording = 0;
    return removed;
}
