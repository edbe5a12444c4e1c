#include "shell/commands/raster_text_strings.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/state.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_drawing/text_painter.h"
#include "recognition/text_strings/text_strings.h"
#include "view/painter/device_mapping.h"

#include <algorithm>
#include <limits>

namespace gdi = platform::gdi;

namespace {

// While the lines are strings of the table: the table's last index, the font new strings take, and
// the painter's screen-only options are put back however the drawing ends.
class TemporaryStrings {
  public:
    TemporaryStrings()
        : last_(TextStrings.TextStringLast), font_(TextStrings.RecognisedTextFont),
          typeColours_(ApplicationDefaults.ShowTypeColours), extents_(ApplicationDefaults.ShowTextExtents),
          grabLines_(ApplicationDefaults.ShowGrabLines), first_(TextDrawing.FirstDrawnTextString),
          filter_(TextDrawing.RepaintMarkFilter) {}
    ~TemporaryStrings() {
        TextStrings.TextStringLast = last_;
        TextStrings.RecognisedTextFont = font_;
        ApplicationDefaults.ShowTypeColours = typeColours_;
        ApplicationDefaults.ShowTextExtents = extents_;
        ApplicationDefaults.ShowGrabLines = grabLines_;
        TextDrawing.FirstDrawnTextString = first_;
        TextDrawing.RepaintMarkFilter = filter_;
    }
    TemporaryStrings(const TemporaryStrings&) = delete;
    TemporaryStrings& operator=(const TemporaryStrings&) = delete;
    int32_t First() const { return last_ + 1; }

  private:
    int32_t last_;
    TextFontRecord font_;
    int typeColours_, extents_, grabLines_;
    int32_t first_, filter_;
};

// One line as a text string at the table's end: its text and font in the store, its angle, height,
// origin and colour in the record. False when the store refused it or the table is full.
bool AppendLine(const RasterTextLine& line) {
    TextFontRecord& font = TextStrings.RecognisedTextFont;
    font.FaceName = line.Font.Face.substr(0, kTextFaceNameBytes);
    font.Weight = line.Font.Weight;
    font.Italic = line.Font.Italic;
    font.Underline = line.Font.Underline;
    font.StrikeOut = line.Font.StrikeOut;
    font.CharSet = line.Font.CharSet;
    const int32_t before = TextStrings.TextStringLast;
    if (AddTextString(line.Text.c_str(), line.Height, line.OriginX, line.OriginY, 0) != 0) return false;
    if (TextStrings.TextStringLast != before + 1) return false;
    TextStringRecord& t = TextStrings.TextStringTable[size_t(TextStrings.TextStringLast)];
    t.Angle = line.AngleTenths;
    t.Red = gdi::GetRValue(line.Colour);
    t.Green = gdi::GetGValue(line.Colour);
    t.Blue = gdi::GetBValue(line.Colour);
    t.ColourIndex = int16_t(line.ColourIndex);
    t.Mark = 1;
    return true;
}

} // namespace

int DrawRasterTextThroughStrings(const std::vector<RasterTextLine>& lines, gdi::Rect* changed) {
    const int64_t width = WorkingRaster.BitMapInfo.bmiHeader.biWidth, height = RasterHeight();
    if (!WorkingRaster.RasterBits || !WorkingRaster.RasterDC || width <= 0 || height <= 0) return -2;
    gdi::Rect box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), -1, -1};
    TemporaryStrings strings;
    for (const RasterTextLine& line : lines) {
        if (line.Text.empty()) continue;
        // A line the store cannot take is not drawn, and neither are the others of the placement.
        if (!AppendLine(line)) return -1;
        const gdi::Rect r = RasterTextBox(line);
        if (r.right < r.left || r.bottom < r.top) continue;
        box.left = std::min(box.left, r.left), box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right), box.bottom = std::max(box.bottom, r.bottom);
    }
    if (TextStrings.TextStringLast < strings.First() || box.right < box.left) return -2;
    if (SaveRasterEdit(box.left, box.top, box.right, box.bottom) != 0) return -1;
    const gdi::DcHandle dc = WorkingRaster.RasterDC;
    const int saved = gdi::SaveDC(dc);
    // Only the saved area is drawn over, so UnDo puts back every pixel the text changed; the strings
    // are drawn in their own colour, without the view's marks.
    (void)gdi::IntersectClipRect(dc, box.left, box.top, box.right + 1, box.bottom + 1);
    view::SetImageMapping(dc, 0, 0, int(width), int(height), 0, 0, int(width), int(height));
    ApplicationDefaults.ShowTypeColours = 0;
    ApplicationDefaults.ShowTextExtents = 0;
    ApplicationDefaults.ShowGrabLines = 0;
    TextDrawing.FirstDrawnTextString = strings.First();
    TextDrawing.RepaintMarkFilter = 0;
    const int drawn = DrawTextStrings(dc, box.left, box.top, box.right, box.bottom);
    (void)gdi::RestoreDC(dc, saved);
    if (drawn != 0) return -1;
    RasterPaste.PasteApplied = 1;
    if (changed) *changed = box;
    return 0;
}
