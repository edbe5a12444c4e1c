// Colour segmentation: smoothing, colour reduction and small-region merging chained behind three
// sliders, each stage starting again from the result of the stage before it.
#include "shell/commands/segment_colours_commands.h"

#include "core/colour/palette_sort.h"
#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/raster/working_raster.h"
#include "filters/colour_regions.h"
#include "filters/filter_raster.h"
#include "filters/preview_pane.h"
#include "filters/segmentation_smoothing.h"
#include "filters/state.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_reduction.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/octree_quantiser.h"
#include "raster_edit/state.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/commands/raster_edit_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace ui = platform::ui;
using platform::gdi::RgbQuad;
using ui::WindowHandle;

namespace {

constexpr int SegmentHelpContext = 6008;

// Sigma, kernel size and adaptive strength by Feature Definition (row 0 is never chosen).
constexpr double SmoothingTable[6][3] = {{0.3, 3, 1.5}, {0.5, 3, 1.5}, {0.8, 3, 2.5},
                                         {1.5, 3, 3.0}, {1.5, 5, 4.0}, {2.0, 5, 7.0}};

// The raster (pixels, colour table, header counts) and the reduced palette at one point of the
// pipeline: the untouched image, the smoothed one and the reduced one.
struct Snapshot {
    // Raw copy of ImageBytes() bytes, so its size doubles as the check in Put that the raster
    // still has the same dimensions and depth.
    std::vector<uint8_t> pixels;
    std::vector<RgbQuad> table;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    RgbQuad palette[256] = {};
    uint32_t counts[256] = {};
    int colourCount = 0;
    // False until a copy is complete; Put ignores a snapshot that is not valid.
    bool valid = false;

    // Copies the raster, its table and the reduced palette. The flag is cleared first, so a copy
    // that runs out of memory leaves a snapshot that Put skips rather than half of an old one.
    bool Take() {
        valid = false;
        const int64_t bytes = filters::ImageBytes();
        try {
            pixels.assign(WorkingRaster.RasterBits, WorkingRaster.RasterBits + bytes);
            table = WorkingRaster.BitMapInfo.bmiColors;
        } catch (const std::bad_alloc&) {
            // Assigning empty vectors drops whichever part was copied before memory ran out.
            pixels = {};
            table = {};
            return false;
        }
        clrUsed = WorkingRaster.BitMapInfo.bmiHeader.biClrUsed;
        clrImportant = WorkingRaster.BitMapInfo.bmiHeader.biClrImportant;
        std::copy_n(Colour.QuantisedPalette, 256, palette);
        std::copy_n(Colour.QuantisedCounts, 256, counts);
        // The count is read from the global record, so a caller must set ReducedColourCount before
        // it calls Take.
        colourCount = Segmentation.ReducedColourCount;
        valid = true;
        return true;
    }
    // Puts the raster back as it was taken; the reduced palette too when asked.
    void Put(bool withPalette) const {
        // The copy below writes pixels.size() bytes straight into the raster, so a raster that now
        // has another size is left alone.
        if (!valid || pixels.size() != size_t(filters::ImageBytes())) return;
        std::memcpy(WorkingRaster.RasterBits, pixels.data(), pixels.size());
        auto& info = WorkingRaster.BitMapInfo;
        // The header's table and the one held by the bitmap in RasterDC are separate, so a changed
        // table goes to both. Equal tables skip the call.
        if (info.bmiColors != table) {
            info.bmiColors = table;
            if (WorkingRaster.RasterDC && !table.empty())
                (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(table.size()),
                                                      table.data());
        }
        info.bmiHeader.biClrUsed = clrUsed;
        info.bmiHeader.biClrImportant = clrImportant;
        // Smoothing and reduction pass false because a new palette is about to be built. Merging
        // passes true because it works on the live palette and counts, and must start from those
        // that belong to the restored pixels.
        if (!withPalette) return;
        std::copy_n(palette, 256, Colour.QuantisedPalette);
        std::copy_n(counts, 256, Colour.QuantisedCounts);
        Segmentation.ReducedColourCount = colourCount;
    }
};

// Declared here because ReducePickedColours calls both before their definitions.
void SetLabel(WindowHandle dialog, int id, int value);
void RefreshPreview(WindowHandle dialog);

// State of one run of the dialog, owned by SegmentHandler and passed by reference to each message.
// The snapshots form a chain: smoothing starts from untouched and fills smoothed, reduction starts
// from smoothed and fills reduced, merging starts from reduced and leaves its result in the raster
// only.
struct SegmentDialog {
    WindowHandle dialog{};
    Snapshot untouched, smoothed, reduced;
    // WorkingRaster.ColorTable24 from before the dialog, which InitSegmentDialog sets to 0;
    // cancelling puts it back.
    int colourTable24 = 0;
    // 1 when the raster shows a finished result, 0 while a stage is still to run. OnScroll skips a
    // stage only when its value is unchanged and this is 1.
    int applied = 0;
    bool cancelled = false;
    std::array<int, 256> picked{}; // 1 for a selected entry of the reduced palette
    int lastPicked = -1;
    std::array<uint32_t, 256> used{}; // pixels of each entry when the grid was last drawn
};



// Packs a colour as 0x00RRGGBB and leaves rgbReserved out, so entries that differ only there
// compare equal. Red 255, green 128, blue 0 gives 0xFF8000.
uint32_t QuadKey(const RgbQuad& q) {
    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

// The first palette entry of the colour, -1 when none.
int EntryOfColour(uint32_t key) {
    for (int e = 0; e < Segmentation.ReducedColourCount && e < 256; ++e)
        if (QuadKey(Colour.QuantisedPalette[e]) == key) return e;
    return -1;
}

// The swatch grid below the sliders: one swatch of each reduced colour, a small one for a colour
// no pixel uses any more, a second frame round a selected one. More than 64 colours show none.
constexpr int SwatchStep = 15;
// A selection frame reaches one pixel beyond the swatch on each side, 14 pixels in all, so with a
// step of 15 the frames of two neighbours still have one pixel between them.
constexpr int SwatchSide = 12;
constexpr int SwatchInset = 8;
// Four full rows of 16 swatches.
constexpr int SwatchGridMaximum = 64;
constexpr platform::gdi::ColorRef ButtonFace = platform::gdi::Rgb(192, 192, 192);
constexpr platform::gdi::ColorRef SwatchFrame = platform::gdi::Rgb(96, 96, 96);

// The swatch control's rectangle in dialog coordinates, with right and bottom inclusive. A missing
// control gives right and bottom of -1, which the drawing code treats as empty and no click can
// fall into.
platform::gdi::Rect SwatchArea(WindowHandle dialog) {
    platform::gdi::Rect r{};
    const WindowHandle area = ui::GetDlgItem(dialog, SegmentSwatchAreaId);
    if (!ui::IsWindow(area) || !ui::GetWindowRect(area, &r)) return platform::gdi::Rect{0, 0, -1, -1};
    platform::gdi::Point a{r.left, r.top}, b{r.right, r.bottom};
    (void)ui::ScreenToClient(dialog, &a);
    (void)ui::ScreenToClient(dialog, &b);
    return platform::gdi::Rect{a.x, a.y, b.x - 1, b.y - 1};
}

// Sixteen swatches to a row. Entry 18 is column 2 of row 1, so it starts at left + 8 + 30 and top
// + 8 + 15.
platform::gdi::Point CellOrigin(const platform::gdi::Rect& area, int entry) {
    return platform::gdi::Point{area.left + SwatchInset + (entry % 16) * SwatchStep,
                                area.top + SwatchInset + (entry / 16) * SwatchStep};
}

// Pixels of each entry of the reduced palette: by index in an indexed raster, by colour in a
// 24-bit one (a colour outside the palette counts for none).
void CountSwatchPixels(SegmentDialog& d) {
    d.used.fill(0);
    const int count = std::clamp(Segmentation.ReducedColourCount, 0, 256);
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    const int64_t stride = WorkingRaster.RasterStride;
    const int bits = filters::ImageBits();
    if (WorkingRaster.RasterBits == nullptr || count == 0) return;
    // An 8-bit index always fits the 256 counters, so the inner loop needs no range test; indices
    // beyond the palette are counted too and cleared afterwards.
    if (bits == 8) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = WorkingRaster.RasterBits + stride * y;
            for (int x = 0; x < width; ++x)
                ++d.used[row[x]];
        }
        for (int e = count; e < 256; ++e)
            d.used[size_t(e)] = 0;
        return;
    }
    if (bits != 24) return;
    // No packed colour has its top byte set, so the first pixel always looks its entry up. After
    // that a run of equal pixels reuses the last answer instead of searching the palette again.
    uint32_t lastKey = 0xFFFFFFFFu;
    int lastEntry = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = WorkingRaster.RasterBits + stride * y;
        for (int x = 0; x < width; ++x, p += 3) {
            // Pixels are stored blue, green, red; the key has the same layout as QuadKey.
            const uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (key != lastKey) {
                lastKey = key;
                lastEntry = EntryOfColour(key);
            }
            if (lastEntry >= 0) ++d.used[size_t(lastEntry)];
        }
    }
}

// Paints one cell in layers: background, colour, thin frame and, for a picked entry, the black
// frame outside it. It relies on d.used from the last count, so the caller decides when that is
// refreshed.
void DrawSwatch(platform::gdi::DcHandle dc, const SegmentDialog& d, const platform::gdi::Rect& area, int entry) {
    namespace gdi = platform::gdi;
    const gdi::Point o = CellOrigin(area, entry);
    const RgbQuad q = Colour.QuantisedPalette[entry];
    const gdi::ColorRef colour = gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    // Rectangle leaves out its right and bottom edges, so a side of 12 covers 12 pixels. The old
    // pen and brush are selected back before the new ones are deleted, since GDI objects must not
    // be deleted while selected in a DC. The stock null brush is not ours to delete.
    auto box = [&](int left, int top, int side, gdi::ColorRef pen, gdi::ColorRef fill, bool filled) {
        const gdi::PenHandle p = gdi::CreatePen(gdi::PS_SOLID, 1, pen);
        const gdi::BrushHandle b = filled ? gdi::CreateSolidBrush(fill) : gdi::BrushHandle{};
        const gdi::GdiObject oldPen = gdi::SelectObject(dc, p);
        const gdi::GdiObject oldBrush =
            gdi::SelectObject(dc, filled ? gdi::GdiObject(b) : gdi::GetStockObject(gdi::NULL_BRUSH));
        (void)gdi::Rectangle(dc, left, top, left + side, top + side);
        (void)gdi::SelectObject(dc, oldBrush);
        (void)gdi::SelectObject(dc, oldPen);
        if (filled) (void)gdi::DeleteObject(b);
        (void)gdi::DeleteObject(p);
    };
    // The cell with the room of its selection frame back to the face colour first.
    box(o.x - 1, o.y - 1, SwatchSide + 2, ButtonFace, ButtonFace, true);
    // A colour without pixels is drawn 8 pixels wide, set in by 2 on each side, while the frame
    // below keeps the full 12.
    if (d.used[size_t(entry)] > 0)
        box(o.x, o.y, SwatchSide, colour, colour, true);
    else
        box(o.x + 2, o.y + 2, SwatchSide - 4, colour, colour, true);
    box(o.x, o.y, SwatchSide, SwatchFrame, 0, false);
    if (d.picked[size_t(entry)] == 1) box(o.x - 1, o.y - 1, SwatchSide + 2, gdi::Rgb(0, 0, 0), 0, false);
}

// Draws the whole grid, counting the pixels of every colour again when asked.
void DrawSwatchGrid(SegmentDialog& d, bool recount = true) {
    namespace gdi = platform::gdi;
    const gdi::Rect area = SwatchArea(d.dialog);
    if (area.right < area.left || area.bottom < area.top) return;
    // Counting walks the whole raster, so callers that changed no pixels, such as a repaint or a
    // pick, pass false and reuse the last counts.
    if (recount) CountSwatchPixels(d);
    const gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (!dc) return;
    // FillRect excludes right and bottom while the area includes them, hence the + 1 on both.
    const gdi::BrushHandle face = gdi::CreateSolidBrush(ButtonFace);
    (void)gdi::FillRect(dc, gdi::Rect{area.left, area.top, area.right + 1, area.bottom + 1}, face);
    (void)gdi::DeleteObject(face);
    const int count = Segmentation.ReducedColourCount;
    // With more colours than the grid holds, the area is still cleared, so no swatches of an
    // earlier palette stay on screen.
    if (count <= SwatchGridMaximum)
        for (int e = 0; e < count; ++e)
            DrawSwatch(dc, d, area, e);
    (void)ui::ReleaseDC(d.dialog, dc);
}

// Repaints a single cell after a click. DrawSwatch clears the room of the selection frame first,
// so this also removes the frame of a deselected entry.
void RedrawSwatch(const SegmentDialog& d, int entry) {
    const platform::gdi::Rect area = SwatchArea(d.dialog);
    if (Segmentation.ReducedColourCount > SwatchGridMaximum || entry < 0 || entry >= Segmentation.ReducedColourCount)
        return;
    const platform::gdi::DcHandle dc = ui::GetDC(d.dialog);
    if (!dc) return;
    DrawSwatch(dc, d, area, entry);
    (void)ui::ReleaseDC(d.dialog, dc);
}

// A left press in the grid area ends the pick in the preview; on a swatch it selects or
// deselects that colour. 1 when the press was in the grid area.
int ClickSwatchGrid(SegmentDialog& d, platform::gdi::Point pt) {
    const platform::gdi::Rect area = SwatchArea(d.dialog);
    if (pt.x < area.left || pt.x > area.right || pt.y < area.top || pt.y > area.bottom) return 0;
    if (PreviewPane.PreviewPickMode == 1) {
        PreviewPane.PreviewPickMode = 0;
        (void)ui::SetCursor(ui::LoadCursor(ui::IDC_ARROW));
    }
    const int count = Segmentation.ReducedColourCount;
    // The press still counts as handled, although there are no swatches to hit.
    if (count > SwatchGridMaximum) return 1;
    for (int e = 0; e < count; ++e) {
        const platform::gdi::Point o = CellOrigin(area, e);
        // Both edges are included, which makes a cell 13 pixels wide to the mouse. That is less
        // than the step of 15, so a point can hit one cell at most and the loop may stop at the
        // first.
        if (pt.x < o.x || pt.x > o.x + SwatchSide || pt.y < o.y || pt.y > o.y + SwatchSide) continue;
        d.picked[size_t(e)] ^= 1;
        d.lastPicked = e;
        RedrawSwatch(d, e);
        break;
    }
    return 1;
}

enum class Reduction { White, Black, LastSelected, Combination, AllToSelected };

// Recolours the picked entries: to white, to black, to the last picked colour or to the mean of the
// picked colours (the last two as a new entry before white), or keeps only the picked ones and maps
// every pixel to the nearest kept colour. Entry 0 (black) and the last entry (white) always stay.
void ReducePickedColours(SegmentDialog& d, Reduction how) {
    // The work runs in a fixed order: choose the replacement, build the new palette, note what
    // each old colour becomes, sort, rewrite the pixels, and only then overwrite the global
    // palette, which the earlier steps still read.
    const int count = std::clamp(Segmentation.ReducedColourCount, 1, 256);
    std::vector<int> picked;
    for (int e = 0; e < count; ++e)
        if (d.picked[size_t(e)] == 1) picked.push_back(e);
    if (picked.empty()) return;
    const WaitCursorScope wait;
    ShowStatusMessage("Modifying Picked Colors in Palette");
    // Points at the live palette, not at a copy, so it shows the old colours only until the new
    // ones are copied over it near the end.
    const RgbQuad* old = Colour.QuantisedPalette;
    // Black is the starting value, so Reduction::Black needs no branch of its own.
    RgbQuad replacement{0, 0, 0, 0};
    if (how == Reduction::White) {
        // White here is the current paper colour. RgbQuad lists blue first, so the components are
        // passed in the order blue, green, red.
        const auto paper = PixelAccess.PaperColor;
        replacement = RgbQuad{platform::gdi::GetBValue(paper), platform::gdi::GetGValue(paper),
                              platform::gdi::GetRValue(paper), 0};
    } else if (how == Reduction::LastSelected && d.lastPicked >= 0 && d.lastPicked < count) {
        replacement = old[d.lastPicked];
    } else if (how == Reduction::Combination) {
        // A plain mean of the picked entries, not weighted by their pixel counts, with fractions
        // dropped: reds of 10 and 21 give 15.
        int r = 0, g = 0, b = 0;
        for (const int e : picked)
            r += old[e].rgbRed, g += old[e].rgbGreen, b += old[e].rgbBlue;
        const int n = int(picked.size());
        replacement = RgbQuad{uint8_t(b / n), uint8_t(g / n), uint8_t(r / n), 0};
    }
    // The new palette, in the old order.
    std::vector<RgbQuad> kept;
    // Example for Combination with 6 entries and 2 and 3 picked: the new palette is 0, 1, 4, the
    // mean, 5, so n becomes 5. The replacement goes in just before the last entry, which keeps
    // white at the end.
    for (int e = 0; e < count; ++e) {
        const bool isPicked = d.picked[size_t(e)] == 1;
        const bool ends = e == 0 || e == count - 1;
        if (how == Reduction::AllToSelected ? (ends || isPicked) : (ends || !isPicked)) {
            if (e == count - 1 && (how == Reduction::LastSelected || how == Reduction::Combination))
                kept.push_back(replacement);
            kept.push_back(old[e]);
        }
    }
    std::vector<RgbQuad> fresh = kept;
    // The global palette is copied as a full 256 entries, so the unused ones are filled with
    // white.
    fresh.resize(256, RgbQuad{255, 255, 255, 0});
    const int n = int(kept.size());
    // Each old colour's new colour: kept ones stay, picked ones take the replacement (or, keeping
    // only the picked, the nearest kept colour).
    std::array<uint32_t, 256> becomes{};
    // Being kept in the palette and keeping its pixels are separate matters: a picked first or
    // last entry stays in the palette, but its pixels still take the replacement.
    for (int e = 0; e < count; ++e) {
        const bool isPicked = d.picked[size_t(e)] == 1;
        if (how == Reduction::AllToSelected) {
            const uint8_t k =
                FindNearestPaletteEntry(old[e].rgbRed, old[e].rgbGreen, old[e].rgbBlue, kept.data(), n);
            becomes[size_t(e)] = QuadKey(kept[k]);
        } else {
            becomes[size_t(e)] = isPicked ? QuadKey(replacement) : QuadKey(old[e]);
        }
    }
    // The sort wants a value beside each entry. The counts are taken afresh from the pixels below,
    // so zeros do here. Passing n - 1 leaves the last entry out of the sort.
    std::vector<int> values(256, 0);
    SortPaletteByHsl(fresh.data(), values.data(), n - 1, filters::ImageBits() == 24 ? 1 : 0);
    // Sorting moves entries, so new positions are found by colour and not by the old index. A
    // colour that is not in the new palette falls to the last entry.
    auto indexOf = [&](uint32_t key) {
        for (int e = 0; e < n; ++e)
            if (QuadKey(fresh[size_t(e)]) == key) return e;
        return n - 1;
    };
    const int width = filters::ImageWidth(), height = filters::ImageHeight();
    const int64_t stride = WorkingRaster.RasterStride;
    std::array<uint32_t, 256> counts{};
    if (filters::ImageBits() == 24) {
        // The old keys are packed once, because the search below runs for each pixel.
        std::array<uint32_t, 256> oldKey{};
        for (int e = 0; e < count; ++e)
            oldKey[size_t(e)] = QuadKey(old[e]);
        for (int y = 0; y < height; ++y) {
            uint8_t* p = WorkingRaster.RasterBits + stride * y;
            for (int x = 0; x < width; ++x, p += 3) {
                const uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                int e = 0;
                while (e < count && oldKey[size_t(e)] != key)
                    ++e;
                // A pixel whose colour is not in the old palette keeps it and is not counted.
                const uint32_t to = e < count ? becomes[size_t(e)] : key;
                p[0] = uint8_t(to), p[1] = uint8_t(to >> 8), p[2] = uint8_t(to >> 16);
                const int at = e < count ? indexOf(to) : -1;
                if (at >= 0) ++counts[size_t(at)];
            }
        }
    } else {
        // An indexed raster needs one lookup table of 256 bytes. It goes through the raster's own
        // colour table, so the slot order there need not match the reduced palette; slots whose
        // colour is not in that palette go to the last entry.
        uint8_t remap[256];
        const auto& table = WorkingRaster.BitMapInfo.bmiColors;
        for (int i = 0; i < 256; ++i) {
            int e = -1;
            if (size_t(i) < table.size()) e = EntryOfColour(QuadKey(table[size_t(i)]));
            remap[i] = uint8_t(e >= 0 ? indexOf(becomes[size_t(e)]) : n - 1);
        }
        for (int y = 0; y < height; ++y) {
            uint8_t* row = WorkingRaster.RasterBits + stride * y;
            for (int x = 0; x < width; ++x) {
                // The index is replaced first, so the count goes to the new entry.
                row[x] = remap[row[x]];
                ++counts[row[x]];
            }
        }
        // The rewritten indices mean the new order, so the raster's table has to follow them
        // before anything is drawn.
        const ui::WindowDc dc(Shell.MainWindowHandle);
        ApplyRasterColourTable(dc.get(), fresh.data(), n);
    }
    std::copy(fresh.begin(), fresh.end(), Colour.QuantisedPalette);
    std::copy(counts.begin(), counts.end(), Colour.QuantisedCounts);
    Segmentation.ReducedColourCount = n;
    ShowProgressStep(0);
    // The picks are indices into the old palette and would mark other colours in the new one.
    d.picked.fill(0);
    SetLabel(d.dialog, SegmentColoursValueId, n);
    RefreshPreview(d.dialog);
    DrawSwatchGrid(d);
    // The recolouring exists only in the raster and the live palette, not in a snapshot. Marking
    // it current keeps an unchanged slider from wiping it; a stage that does run starts from a
    // snapshot and discards it.
    d.applied = 1;
}

// A colour picked in the preview toggles its entry of the reduced palette.
void TogglePickedColour(SegmentDialog& d) {
    auto& p = PreviewPane;
    if (p.PreviewPickMode != 1) return;
    p.PreviewPickMode = 0;
    ShowStatusMessage("");
    int entry = -1;
    // A pick from a 24-bit image carries a colour and no index, so its entry is searched for;
    // otherwise the index is used once it is checked against the palette size.
    if (p.PickedColourIndex == TrueColorIndex) {
        entry = EntryOfColour(uint32_t(platform::gdi::GetRValue(p.PickedColour24)) << 16 |
                              uint32_t(platform::gdi::GetGValue(p.PickedColour24)) << 8 |
                              platform::gdi::GetBValue(p.PickedColour24));
    } else if (p.PickedColourIndex >= 0 && p.PickedColourIndex < Segmentation.ReducedColourCount) {
        entry = p.PickedColourIndex;
    }
    // A colour outside the palette ends the pick without changing the selection.
    if (entry < 0) return;
    d.picked[size_t(entry)] ^= 1;
    d.lastPicked = entry;
    Colour.DrawColorIndex = p.PickedColourIndex;
    Colour.CurrentColour = p.PickedColour24;
    DrawSwatchGrid(d, false);
}

int ColourSliderMax() {
    return filters::ImageBits() == 4 ? 16 : 35;
}

// Positions up to 32 are the number of colours itself; the last three jump to 64, 128 and 256.
// RunReduction then limits 256 to 254.
int ColoursOfPosition(int p) {
    return p == 33 ? 64 : p == 34 ? 128 : p == 35 ? 256 : p;
}

void SetLabel(WindowHandle dialog, int id, int value) {
    (void)ui::SetDlgItemText(dialog, id, FormatMessage("(%d)", value));
}

// Calls the pane's handler directly with its refresh command, so the message does not pass through
// SegmentDialogProc again.
void RefreshPreview(WindowHandle dialog) {
    (void)HandlePreviewMessage(dialog, ui::WM_COMMAND, ui::WPARAM(PreviewRefreshCommand), 0, 1, 1, 1, 0);
}

// Starting from the reduced snapshot makes the result depend on the slider value alone: lowering
// the size brings back regions that a larger size had merged. A size of 0 shows the reduced image
// as it is.
void RunMerging(SegmentDialog& d) {
    const WaitCursorScope wait;
    d.reduced.Put(true);
    const int size = Segmentation.MinimumFeatureSize;
    if (size > 0) {
        const ui::WindowDc dc(Shell.MainWindowHandle);
        // The threshold grows in doubling steps so that the smallest regions merge first, and the
        // last step is cut to land exactly on the size. For 10 the passes use 1, 3, 7 and 10; for
        // 63 they use 1, 3, 7, 15, 31 and 63. A step of at least 1 carries s past the size and
        // ends the loop.
        int s = 1, step = 1;
        while (s <= size) {
            (void)RemoveSmallColourRegions(dc.get(), Colour.QuantisedPalette, Colour.QuantisedCounts, s, 0.0);
            step *= 2;
            if (step >= std::max(size - s, 1)) step = std::max(size - s, 1);
            s += step;
        }
    }
    RefreshPreview(d.dialog);
    DrawSwatchGrid(d);
    d.applied = 1;
}

// Builds a palette of at most the requested colours from the smoothed image, maps the image to it,
// takes the snapshot that merging starts from, and then runs merging. The inner block gives up the
// wait cursor and the DC before RunMerging makes its own.
void RunReduction(SegmentDialog& d, int requested) {
    {
        const WaitCursorScope wait;
        d.smoothed.Put(false);
        const ui::WindowDc dc(Shell.MainWindowHandle);
        // The view covers the whole raster while the palette is built and the image mapped, and
        // goes back to the user's view before the snapshot.
        const platform::gdi::Rect savedView = PixelAccess.ViewRect;
        PixelAccess.ViewRect = WholeRasterRect();
        int count = std::min(requested, 254);
        // The tree may hold more leaves than the colours asked for; BuildOctreePalette gets the
        // real limit and returns the number it produced, which can be lower.
        InitOctree(std::max(count, OctreeLeafFloor), 8);
        (void)AddImageToOctree(WorkingRaster.RasterBits);
        count = BuildOctreePalette(Colour.QuantisedPalette, Colour.QuantisedCounts, count);
        DeleteOctree();
        Colour.SegmentedPaletteValid = 1;
        (void)MapImageToPalette(WorkingRaster.RasterBits, Colour.QuantisedPalette, count);
        // Pixels of a 24-bit raster hold colours, so the palette can be sorted after mapping. In
        // an indexed raster the pixels hold positions in it, so its order must stay and the table
        // is applied as built.
        if (filters::ImageBits() == 24) {
            // The counts ride along with their entries; the last entry (white) stays last.
            static_assert(sizeof(int) == sizeof(uint32_t));
            SortPaletteByHsl(Colour.QuantisedPalette, reinterpret_cast<int*>(Colour.QuantisedCounts),
                             count - 1, 1);
        } else {
            ApplyRasterColourTable(dc.get(), Colour.QuantisedPalette, count);
        }
        PixelAccess.ViewRect = savedView;
        // Set before the snapshot, because Take records this count with the palette.
        Segmentation.ReducedColourCount = count;
        (void)d.reduced.Take();
        // The colour indices chosen earlier refer to the palette that has just been replaced.
        Colour.DrawColorIndex = -1;
        PixelAccess.ActiveColorIndex = -1;
        SetLabel(d.dialog, SegmentColoursValueId, count);
        d.applied = 0;
    }
    RunMerging(d);
}

void RunSmoothing(SegmentDialog& d) {
    {
        const WaitCursorScope wait;
        // Always from the untouched image, so moving the slider back and forth never smooths an
        // already smoothed picture.
        d.untouched.Put(false);
        // Feature Definition 3, for example, gives sigma 1.5, kernel size 3 and strength 3.0. The
        // clamp keeps a stored value outside 1 to 5 within the table.
        const double* row = SmoothingTable[std::clamp(Segmentation.FeatureDefinition, 1, 5)];
        const ui::WindowDc dc(Shell.MainWindowHandle);
        (void)SmoothForSegmentation(dc.get(), row[0], int(row[1]), row[2]);
        (void)d.smoothed.Take();
        Colour.DrawColorIndex = -1;
        PixelAccess.ActiveColorIndex = -1;
        d.applied = 0;
    }
    // The slider holds the number asked for, while ReducedColourCount holds what the last
    // reduction produced, which may be fewer.
    RunReduction(d, ColoursOfPosition(ui::GetControlPos(d.dialog, SegmentColoursSliderId)));
}

// Sets the controls from the values left in the global record by the last run. It must come before
// the first RunSmoothing, which ends up reading the colour slider.
void InitSegmentDialog(SegmentDialog& d) {
    const WindowHandle dialog = d.dialog;
    auto slider = [&](int id, int label, int min, int max, int position, int shown) {
        (void)ui::SetControlRange(dialog, id, min, max);
        (void)ui::SetControlPos(dialog, id, position);
        SetLabel(dialog, label, shown);
    };
    auto& s = Segmentation;
    slider(SegmentFeatureSliderId, SegmentFeatureValueId, 1, 5, s.FeatureDefinition, s.FeatureDefinition);
    const int colourPosition =
        s.ReducedColourCount > 35 ? ColourSliderMax() : std::min(s.ReducedColourCount, ColourSliderMax());
    slider(SegmentColoursSliderId, SegmentColoursValueId, 2, ColourSliderMax(), colourPosition,
           s.ReducedColourCount);
    slider(SegmentSizeSliderId, SegmentSizeValueId, 0, 63, s.MinimumFeatureSize, s.MinimumFeatureSize);
    (void)ui::CheckDlgButton(dialog, SegmentContoursButtonId, 0);
    d.picked.fill(0);
    d.lastPicked = -1;
    WorkingRaster.ColorTable24 = 0;
    Colour.TitleColourText.clear();
    d.applied = 0;
    Shell.DialogCancelled = 0;
}

// A stage runs for page up, page down and the thumb position; a value that did not change while the
// result is current does nothing.
intptr_t OnScroll(SegmentDialog& d, ui::WPARAM wParam, ui::LPARAM lParam) {
    const WindowHandle dialog = d.dialog;
    const unsigned code = ui::LoWord(wParam);
    // While the thumb is being dragged only the label follows; the stages are too slow to run at
    // each movement.
    const bool runs = code == ui::TB_PAGEUP || code == ui::TB_PAGEDOWN || code == ui::TB_THUMBPOSITION;
    // The scroll message carries the slider's handle in lParam, which tells the three sliders
    // apart.
    auto is = [&](int id) { return ui::GetDlgItem(dialog, id) == WindowHandle{uint32_t(lParam)}; };
    auto& s = Segmentation;
    if (is(SegmentFeatureSliderId) || is(SegmentColoursSliderId) || is(SegmentSizeSliderId)) {
        // Moving a slider drops the picks, because a new palette would give their indices another
        // meaning. The grid is redrawn only if there was something to clear.
        const bool hadPicks = std::find(d.picked.begin(), d.picked.end(), 1) != d.picked.end();
        d.picked.fill(0);
        if (hadPicks) DrawSwatchGrid(d, false);
    }
    if (is(SegmentFeatureSliderId)) {
        const int v = ui::GetControlPos(dialog, SegmentFeatureSliderId);
        SetLabel(dialog, SegmentFeatureValueId, v);
        if (!runs || (v == s.FeatureDefinition && d.applied == 1)) return 1;
        // Stored before the run, because RunSmoothing reads it from the record and not from an
        // argument.
        s.FeatureDefinition = v;
        RunSmoothing(d);
        return 1;
    }
    if (is(SegmentColoursSliderId)) {
        const int p = ui::GetControlPos(dialog, SegmentColoursSliderId);
        const int n = ColoursOfPosition(p);
        SetLabel(dialog, SegmentColoursValueId, n);
        // Compared after the same limit RunReduction applies: position 35 asks for 256, which
        // counts as unchanged when the palette has 254 entries. If the image gave fewer colours
        // than asked for, the values differ and the reduction runs again.
        if (!runs || (std::min(n, 254) == s.ReducedColourCount && d.applied == 1)) return 1;
        RunReduction(d, n);
        return 1;
    }
    if (is(SegmentSizeSliderId)) {
        const int v = ui::GetControlPos(dialog, SegmentSizeSliderId);
        SetLabel(dialog, SegmentSizeValueId, v);
        if (!runs || (v == s.MinimumFeatureSize && d.applied == 1)) return 1;
        s.MinimumFeatureSize = v;
        RunMerging(d);
        return 1;
    }
    return 0;
}

// Runs on OK only and writes the reduced palette into the raster's header, filling up with white
// to the full 16 or 256 entries.
void GiveSegmentColourTable() {
    auto& info = WorkingRaster.BitMapInfo;
    const int count = std::clamp(Segmentation.ReducedColourCount, 1, 256);
    const bool trueColour = filters::ImageBits() == 24;
    const int capacity = filters::ImageBits() == 4 ? 16 : 256;
    try {
        // The table is only ever enlarged here, so the loop below can write all of its entries.
        if (int(info.bmiColors.size()) < capacity) info.bmiColors.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return; // a 24-bit raster stays plain RGB with the segmented pixels
    }
    for (int i = 0; i < capacity; ++i)
        info.bmiColors[size_t(i)] = i < count ? Colour.QuantisedPalette[i] : RgbQuad{255, 255, 255, 0};
    for (int i = 0; i < count; ++i)
        info.bmiColors[size_t(i)].rgbReserved = 0;
    info.bmiHeader.biClrUsed = info.bmiHeader.biClrImportant = uint32_t(count);
    // A 24-bit raster keeps its RGB pixels and gets the table as an addition, marked by the flag
    // and the title. An indexed raster must also pass the table to the bitmap in RasterDC.
    if (trueColour) {
        WorkingRaster.ColorTable24 = 1;
        Colour.TitleColourText = "(256)";
        SetTrueColourTitle();
    } else if (WorkingRaster.RasterDC) {
        (void)platform::gdi::SetDibColorTable(WorkingRaster.RasterDC, 0, uint32_t(capacity),
                                              info.bmiColors.data());
    }
}

// Each message goes to the preview pane first and then to the dialog's own cases, so a command
// such as the picked colour arrives here after the pane has seen it.
intptr_t SegmentDialogProc(SegmentDialog& d, WindowHandle dialog, unsigned message, ui::WPARAM wParam,
                           ui::LPARAM lParam) {
    d.dialog = dialog;
    auto& p = PreviewPane;
    // Saved before the pane handles its first message; OK and Cancel both put this view back.
    if (message == ui::WM_INITDIALOG) p.SavedViewRect = PixelAccess.ViewRect;
    const platform::gdi::Rect before = p.PreviewRect;
    (void)HandlePreviewMessage(dialog, message, wParam, lParam, 1, 1, 1, 0);
    // The whole image is segmented, so a move of the pane only repaints it.
    if (message != ui::WM_INITDIALOG && !(p.PreviewRect == before)) {
        RefreshPreview(dialog);
        return 1;
    }
    switch (message) {
    case ui::WM_INITDIALOG:
        InitSegmentDialog(d);
        RunSmoothing(d);
        return 1;
    case ui::WM_HSCROLL:
        return OnScroll(d, wParam, lParam);
    case ui::WM_PAINT:
        // The pane painted its part; the grid is drawn over the rest.
        DrawSwatchGrid(d, false);
        return 1;
    case ui::WM_LBUTTONDOWN:
        return ClickSwatchGrid(d, platform::gdi::Point{ui::GetXLParam(lParam), ui::GetYLParam(lParam)});
    case ui::WM_COMMAND:
        switch (int(ui::LoWord(wParam))) {
        case PreviewRunCommand:
            RefreshPreview(dialog);
            return 1;
        case SegmentRedrawSwatchesCommand:
            DrawSwatchGrid(d);
            return 1;
        case PreviewPickButtonId:
            ShowStatusMessage("Select User Color from Preview Window");
            // Choosing a colour ends panning; pressing the button a second time ends the choosing.
            p.PreviewPanMode = 0;
            p.PreviewPickMode = p.PreviewPickMode == 1 ? 0 : 1;
            return 1;
        case PreviewPickedCommand:
            TogglePickedColour(d);
            return 1;
        case SegmentWhiteButtonId:
            ReducePickedColours(d, Reduction::White);
            return 1;
        case SegmentBlackButtonId:
            ReducePickedColours(d, Reduction::Black);
            return 1;
        case SegmentLastSelectedButtonId:
            ReducePickedColours(d, Reduction::LastSelected);
            return 1;
        case SegmentCombinationButtonId:
            ReducePickedColours(d, Reduction::Combination);
            return 1;
        case SegmentAllToSelectedButtonId:
            ReducePickedColours(d, Reduction::AllToSelected);
            return 1;
        case SegmentContoursButtonId: {
            // Cleaning works on the raster as it stands, not on a snapshot, so the next stage that
            // runs discards its effect. The picks go first because the grid is redrawn afterwards.
            d.picked.fill(0);
            const ui::WindowDc dc(Shell.MainWindowHandle);
            (void)CleanContours(dc.get());
            (void)ui::CheckDlgButton(dialog, SegmentContoursButtonId, 0);
            RefreshPreview(dialog);
            DrawSwatchGrid(d);
            d.applied = 1;
            return 1;
        }
        case SegmentResetButtonId:
            // Starts again from the smoothed image, which drops recolouring and contour cleaning;
            // the merging that follows uses the current size.
            d.applied = 0;
            RunReduction(d, ColoursOfPosition(ui::GetControlPos(dialog, SegmentColoursSliderId)));
            return 1;
        case ui::IDOK: {
            const WaitCursorScope wait;
            GiveSegmentColourTable();
            PixelAccess.ViewRect = p.SavedViewRect;
            p.PreviewPanMode = p.PreviewPickMode = p.ColourDialogPickMode = 0;
            ShowStatusMessage("");
            (void)ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        case ui::IDCANCEL:
            // Only the view and the pane's modes are restored here. SegmentHandler puts the pixels
            // and palette back once the dialog has closed.
            PixelAccess.ViewRect = p.SavedViewRect;
            p.PreviewPanMode = p.PreviewPickMode = p.ColourDialogPickMode = 0;
            ShowStatusMessage("");
            d.cancelled = true;
            (void)ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        case DialogHelpButtonId:
            ShowDialogHelp(dialog, SegmentHelpContext);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// A 1-bit raster becomes 8-bit grey, a 4- or 8-bit one 24-bit; a 24-bit raster is used as it is.
bool PrepareDepth(WindowHandle window) {
    const int bits = filters::ImageBits();
    if (bits == 24) return true;
    const ui::WindowDc dc(window);
    // A result other than 0 means the depth was not changed.
    if (ChangeColourDepth(dc.get(), bits == 1 ? 8 : 24) != 0) return false;
    if (bits == 1) (void)DispatchCommand(window, GrayScalePaletteCommand);
    // The depth is read again, so the command goes on only if the raster really has the depth the
    // stages work with.
    return filters::ImageBits() == (bits == 1 ? 8 : 24);
}

int SegmentHandler(WindowHandle window) {
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        (void)ShowMessage("No Raster File Loaded", "Raster Error");
        return -1;
    }
    // The undo step and the untouched snapshot both come later, so they hold the raster at its new
    // depth.
    if (!PrepareDepth(window)) return -1;
    if (PixelAccess.ActiveColorIndex != -1) (void)DispatchCommand(window, UnpickCommand);
    // Remembered because cancelling must leave the raster marked saved or unsaved as it was before
    // the dialog.
    const int savedState = Startup.RasterSaved;
    const platform::gdi::Rect savedView = PixelAccess.ViewRect;
    if (!SaveWholeRasterForUndo("Segmentation not possible.")) return -1;
    SegmentDialog d;
    d.colourTable24 = WorkingRaster.ColorTable24;
    const std::string titleMark = Colour.TitleColourText;
    // Without this copy no stage could start over, so the command stops and takes back the undo
    // step it has just filed.
    if (!d.untouched.Take()) {
        (void)ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory",
                           "Raster File Error");
        (void)RasterUndoCommandStep(window);
        return -1;
    }
    // The dialog is modal, so the state on this stack frame outlives each call that uses it by
    // reference.
    const intptr_t answer = ui::DialogBox(
        "SEGMENTCOLOURS", window, [&d](WindowHandle dialog, unsigned message, ui::WPARAM w, ui::LPARAM l) {
            return SegmentDialogProc(d, dialog, message, w, l);
        });
    // The filters' work copy is not needed after the dialog, whichever way it ended.
    FilterBuffers.RasterWorkCopy.reset();
    FilterBuffers.RasterWorkCopyBytes = 0;
    // Any answer but OK counts as cancelled, including a dialog that could not be opened.
    if (answer != ui::IDOK) {
        Shell.DialogCancelled = 1;
        // The step filed before the dialog is taken back, then the untouched copy makes the
        // raster byte for byte what it was whatever the undo files held.
        (void)RasterUndoCommandStep(window);
        // The palette and its count go back with the pixels. The 24-bit table flag and the title
        // mark are not part of a snapshot and follow separately.
        d.untouched.Put(true);
        WorkingRaster.ColorTable24 = d.colourTable24;
        Colour.TitleColourText = titleMark;
        Startup.RasterSaved = savedState;
    } else {
        // The segmented image differs from the file, so it is marked as not saved.
        Startup.RasterSaved = 0;
        Colour.SegmentedPaletteValid = 1;
        if (ui::IsWindow(window)) (void)ui::InvalidateRect(window, nullptr, false);
    }
    // Put back here as well, so the view is right even if the dialog ended without its own OK or
    // Cancel code.
    PixelAccess.ViewRect = savedView;
    return 0;
}

} // namespace

void RegisterSegmentColoursCommands() {
    RegisterCommandHandler(SegmentCommand, SegmentHandler);
}
