// Lightness, hue and saturation keys of colour-table entries and the grey-table test.
#include "core/colour/palette_sort.h"

#include "core/geometry/point_sort.h"
#include "core/geometry/state.h"

#include <algorithm>

using platform::gdi::RgbQuad;

// Hue is found as a position among six sectors, picked by the strongest channel, then scaled to 0
// to 1. Pure blue has maxC 1 and minC 0, so lightness 0.5, saturation 1 / (2 - 1) = 1 and hue 4 /
// 6 = 0.667.
ColourHsl HslOf(const RgbQuad& colour) {
    const double r = colour.rgbRed * 0.00392156862745098;
    const double g = colour.rgbGreen * 0.00392156862745098;
    const double b = colour.rgbBlue * 0.00392156862745098;
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    ColourHsl out;
    out.lightness = (maxC + minC) * 0.5;
    // Greys keep the zero hue and saturation set by default; going on with d = 0 would divide by
    // zero.
    if (maxC != minC) {
        const double d = maxC - minC;
        out.saturation = out.lightness < 0.5 ? d / (maxC + minC) : d / (2.0 - maxC - minC);
        if (maxC == r)
            out.hue = (g - b) / d;
        else if (maxC == g)
            out.hue = (b - r) / d + 2.0;
        else
            out.hue = (r - g) / d + 4.0;
        out.hue *= 1.0 / 6.0;
        // Reds with more blue than green come out negative: magenta gives -1 / 6, which wraps to
        // 0.833.
        if (out.hue < 0.0) out.hue += 1.0;
    }
    return out;
}

// Works from copies, since the palette and values are overwritten in place while entries are still
// being fetched by their old index. The keys go into the shared PointSort.SortKeyArray, so
// whatever it held before is lost.
void SortPaletteByHsl(RgbQuad* palette, int* values, int count, int key) {
    if (count <= 0 || count > 256) return;
    RgbQuad colours[256];
    int saved[256];
    int order[258];
    for (int i = 0; i < count; ++i) {
        colours[i] = palette[i];
        saved[i] = values[i];
    }
    // The shared sort works on 1-based keys; order[k] keeps the entry that ended up at k.
    for (int i = 0; i < count; ++i) {
        const ColourHsl hsl = HslOf(palette[i]);
        const double hue = hsl.hue, saturation = hsl.saturation, lightness = hsl.lightness;
        // The factors 240 and 360 only scale the keys; they do not affect the order.
        double sortKey = saturation * 240.0;
        if (key == 0)
            sortKey = lightness * 240.0;
        else if (key == 1)
            sortKey = hue * 360.0;
        PointSort.SortKeyArray[i + 1] = sortKey;
        order[i + 1] = i;
    }
    ShellSortKeys(1, count, order);
    for (int k = 0; k < count; ++k) {
        const RgbQuad& from = colours[order[k + 1]];
        palette[k].rgbRed = from.rgbRed;
        palette[k].rgbGreen = from.rgbGreen;
        palette[k].rgbBlue = from.rgbBlue;
        values[k] = saved[order[k + 1]];
    }
}

int IsGreyPalette(const RgbQuad* table, int count) {
    for (int i = 0; i < count; ++i)
        if (table[i].rgbRed != table[i].rgbGreen || table[i].rgbRed != table[i].rgbBlue) return 0;
    return 1;
}
