/*
 * Works on the recognition tables over an area: it sets one height on strings, grows their ink
 * boxes over touching ink, and deletes recognised characters. String work pairs each
 * TextStringTable entry with the TextInkBoxTable entry of the same index. Character work first
 * marks objects through their Class, then rebuilds the reading order from the order keys, and last
 * has RemoveDiscardedObjects take the marked ones out. The loops clamp their last index to the
 * table's maximum, and the ink scans keep to the view.
 */
#include "recognition/ocr/text_areas.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/strings.h"
#include "view/painter/mark_in_rect.h"
#include "view/painter/state.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr int kFitReach = 20;

bool Within(double v, int low, int high) { return v >= low && v <= high; }

bool RowHasInk(int y, int left, int right, const uint8_t* bits) {
    for (int x = left; x <= right; ++x)
        if (TestRasterPixel(x, y, bits) == 1) return true;
    return false;
}

bool ColumnHasInk(int x, int top, int bottom, const uint8_t* bits) {
    for (int y = top; y <= bottom; ++y)
        if (TestRasterPixel(x, y, bits) == 1) return true;
    return false;
}

} // namespace

int UnifyTextHeights(int x0, int y0, int x1, int y1, int height) {
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    int changed = 0;
    const int32_t last = std::min(TextStrings.TextStringLast, kTextStringLastMax);
    for (int32_t i = 0; i <= last; ++i) {
        TextStringRecord& s = TextStrings.TextStringTable[size_t(i)];
        if (s.Length < 1) continue;
        const TextInkBox& b = TextStrings.TextInkBoxTable[size_t(i)];
        const bool inkInside = b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom;
        const bool originInside = Within(s.BoxLeft, left, right) && Within(s.OriginY, top, bottom);
        if (!inkInside && !originInside) continue;
        s.Height = height;
        // A string that already had this height is counted too.
        ++changed;
    }
    return changed;
}

void FitTextBoxesToInk(const uint8_t* bits, int32_t first) {
    if (bits == nullptr) return;
    const platform::gdi::Rect v = PixelAccess.ViewRect;
    const int32_t last = std::min(TextStrings.TextStringLast, kTextStringLastMax);
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        TextInkBox& b = TextStrings.TextInkBoxTable[size_t(i)];
        // Only the part of the box inside the view is scanned; a box wholly outside it stays.
        const int left = std::max(b.left, v.left), right = std::min(b.right, v.right);
        const int top = std::max(b.top, v.top), bottom = std::min(b.bottom, v.bottom);
        if (left > right || top > bottom) continue;
        // Top and bottom grow first, over the old width. Each side stops at the first row without
        // ink: with b.top at 100 and ink in rows 99 to 97 only, the top ends at 97.
        for (int n = 0; n < kFitReach && b.top - 1 >= v.top && RowHasInk(b.top - 1, left, right, bits); ++n) --b.top;
        for (int n = 0; n < kFitReach && b.bottom + 1 <= v.bottom && RowHasInk(b.bottom + 1, left, right, bits); ++n)
            ++b.bottom;
        // The columns are tested over the height just grown, so ink beside the added rows can
        // widen the box. The rows are clipped again because the box itself may reach outside the
        // view.
        const int rowTop = std::max(b.top, v.top), rowBottom = std::min(b.bottom, v.bottom);
        for (int n = 0; n < kFitReach && b.left - 1 >= v.left && ColumnHasInk(b.left - 1, rowTop, rowBottom, bits); ++n)
            --b.left;
        for (int n = 0; n < kFitReach && b.right + 1 <= v.right && ColumnHasInk(b.right + 1, rowTop, rowBottom, bits);
             ++n)
            ++b.right;
    }
}

int DeleteCharsInArea(int x0, int y0, int x1, int y1, int force, CharArea area) {
    const int32_t last = std::min(TextStrings.RasterObjectLast, kRasterObjectLastMax);
    if (last < 0) return force == 1 ? 1 : 0;
    const bool polygon = area == CharArea::AsSelected && AreaMark.SelectByPolygon == 1;
    const auto inside = [&](const ObjectBoxRecord& b) {
        // In polygon mode the rectangle arguments play no part.
        if (polygon) return IsPointInDrawnPolygon(b.left, b.top) && IsPointInDrawnPolygon(b.right, b.bottom);
        return b.left >= x0 && b.right <= x1 && b.top >= y0 && b.bottom <= y1;
    };
    int result = 0;
    for (int32_t i = 0; i <= last; ++i) {
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
        if (inside(b)) {
            Ocr.Characters[size_t(i)].Class = kClassDiscarded;
            result = 1;
        }
    }
    // With force 1 the rebuild runs even when no box matched, so objects given the discarded class
    // earlier are dropped as well.
    if (result == 0 && force != 1) return 0;
    // The reading order from the order keys. Sorting rather than placing each object at its key
    // keeps every object once even when keys repeat or run past the table.
    std::vector<int32_t> order(size_t(last) + 1);
    std::iota(order.begin(), order.end(), 0);
    // Equal keys fall back to table order: keys 5, 2, 2, 9 give the order 1, 2, 0, 3.
    std::stable_sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
        return Ocr.Characters[size_t(a)].OrderKey < Ocr.Characters[size_t(b)].OrderKey;
    });
    std::copy(order.begin(), order.end(), Ocr.Order.begin());
    RemoveDiscardedObjects();
    return 1;
}
