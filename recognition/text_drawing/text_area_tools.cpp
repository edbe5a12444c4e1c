// The string side of the vector editor's area action.
#include "recognition/text_drawing/text_area_tools.h"

#include "core/settings/state.h"
#include "core/undo/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "recognition/ocr/text_areas.h"
#include "recognition/text_drawing/text_editors.h"
#include "recognition/text_drawing/text_painter.h"
#include "recognition/text_strings/text_strings.h"
#include "view/painter/mark_in_rect.h"
#include "view/painter/state.h"

#include <algorithm>

namespace gdi = platform::gdi;

namespace {

// Applies the vector editor's area action to the text strings. One pass over TextStrings tests the
// live strings against the rectangle or the drawn polygon and flips marks, recolours, or marks for
// deletion. A second pass deletes what carries kTextMarkSelected, together with the characters in
// its ink box. Within the rectangle, deleting and recolouring first put an undo entry on the text
// editors' pending lists.
bool Within(double v, double low, double high) {
    return v >= low && v <= high;
}

bool HasDrawColour(const TextStringRecord& s) {
    const gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
    return s.Red == gdi::GetRValue(c) && s.Green == gdi::GetGValue(c) && s.Blue == gdi::GetBValue(c);
}

} // namespace

std::array<double, 4> SelectTextStringsInArea(platform::ui::WindowHandle window, gdi::DcHandle dc, double x0,
                                              double y0, double x1, double y1, const TextAreaModes& modes) {
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    // Starts as the normalised rectangle and goes back unchanged when the table is empty
    // (TextStringLast below 0).
    std::array<double, 4> result{left, top, right, bottom};
    TextStringsState& texts = TextStrings;
    const int32_t last = std::min(texts.TextStringLast, kTextStringLastMax);
    if (last < 0) return result;
    const bool edit = modes.VectorAreaEdit == 1;
    bool editedMarks = false, erased = false;
    for (int32_t i = 0; i <= last; ++i) {
        TextStringRecord& s = texts.TextStringTable[size_t(i)];
        if (s.Length < 1) continue;
        // A chosen drawing colour narrows the action to strings of that colour; index -1 means no
        // narrowing. Recolouring skips the test, since it has to reach strings of other colours.
        if (modes.VectorRecolourMode == 0 && DrawColourFilter.DrawColorIndex != -1 && !HasDrawColour(s)) continue;
        const TextInkBox& ink = texts.TextInkBoxTable[size_t(i)];
        bool inRect = false;
        if (modes.PolygonSelect == 1) {
            // Two opposite ink corners in the polygon, or the left end of the baseline, are
            // enough. The hit is handled here and inRect stays false, so the rectangle steps below
            // do not flip the mark back.
            const bool inside =
                (IsPointInDrawnPolygon(ink.left, ink.top) && IsPointInDrawnPolygon(ink.right, ink.bottom)) ||
                IsPointInDrawnPolygon(s.BoxLeft, s.OriginY);
            if (inside) {
                if (edit) {
                    s.Mark = int16_t(-s.Mark);
                    editedMarks = true;
                } else {
                    s.Mark = kTextMarkSelected;
                    erased = true;
                }
            }
        } else {
            const bool inkInside = ink.left >= left && ink.right <= right && ink.top >= top && ink.bottom <= bottom;
            inRect = inkInside || (Within(s.BoxLeft, left, right) && Within(s.OriginY, top, bottom));
        }
        // Strings marked earlier widen the box too, even when they lie outside the area.
        if (inRect || s.Mark < 0 || s.Mark == kTextMarkSelected) {
            double box[4];
            MeasureTextStrings(box, dc, i, i, 1);
            result[0] = std::min(result[0], box[0]), result[1] = std::min(result[1], box[1]);
            result[2] = std::max(result[2], box[2]), result[3] = std::max(result[3], box[3]);
        }
        if (!inRect) continue;
        if (edit && modes.VectorEraseMode == 1) {
            RecordPendingTextDeletion(window, i);
            s.Mark = kTextMarkSelected;
            erased = true;
        } else if (edit && modes.VectorRecolourMode == 1) {
            // The copy is taken before the colour fields change; taken later it would hold the new
            // colour.
            RecordPendingTextCopy(window, i, s);
            const gdi::ColorRef c = DrawColourFilter.DrawColorCustom;
            s.Red = gdi::GetRValue(c), s.Green = gdi::GetGValue(c), s.Blue = gdi::GetBValue(c);
            s.ColourIndex = int16_t(DrawColourFilter.DrawColorIndex);
            editedMarks = true;
        } else if (edit) {
            // A second pass over the same string takes the selection back: mark 1 becomes -1, then
            // 1 again.
            s.Mark = int16_t(-s.Mark);
            editedMarks = true;
        } else {
            s.Mark = kTextMarkSelected;
            erased = true;
        }
    }
    const bool strings = ApplicationDefaults.OcrDisplayMode == 1;
    if (edit && modes.VectorEraseMode == 0 && editedMarks) {
        if (strings && dc) (void)DrawTextStrings(dc, left, top, right, bottom);
    } else if (erased) {
        if (strings && modes.VectorEraseMode == 0 && dc) (void)DrawTextStrings(dc, left, top, right, bottom);
        // Strings left selected by an earlier pass go with these.
        for (int32_t i = 0; i <= last; ++i) {
            TextStringRecord& s = texts.TextStringTable[size_t(i)];
            if (s.Mark != kTextMarkSelected || s.Length < 1) continue;
            // The sign marks the deletion and the size stays: 12 becomes -12. The test above lets
            // just positive lengths through, so a deleted string is not flipped back to life.
            s.Length = -s.Length;
            // The string's own characters lie in its ink box, whatever the area that caught the string.
            const TextInkBox b = texts.TextInkBoxTable[size_t(i)];
            (void)DeleteCharsInArea(b.left, b.top, b.right, b.bottom, 0, CharArea::Rectangle);
        }
    }
    return result;
}

// ChangeWidth, ChangeColor and Select have no mode of their own here: they just set
// VectorAreaEdit, and the strings in the area then get their marks flipped.
TextAreaModes CurrentTextAreaModes() {
    const VectorAreaToolsState& t = VectorAreaTools;
    TextAreaModes m;
    m.PolygonSelect = AreaMark.SelectByPolygon;
    m.VectorEraseMode = t.Erase;
    m.VectorRecolourMode = t.PickColor;
    // Without an area tool the window erases what it holds.
    m.VectorAreaEdit = (t.Erase || t.PickColor || t.ChangeWidth || t.ChangeColor || t.Select) ? 1 : 0;
    return m;
}
