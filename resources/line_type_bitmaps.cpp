// The pictures of the line type dialog's buttons, 31 x 13 pixels in the 16 standard colours: a
// black line two pixels thick across the picture on the button face grey, solid, with the arrow
// types' heads at the start, the end or both ends, or broken by its dash pattern.
//
// The dots are those of the view's dot pen (3 on, 3 off). The view's dash and dash-dot pens repeat
// every 24 pixels, which would leave one or two dashes in the picture; here they are shorter,
// keeping their look (long dashes; dashes and dots), at lengths that fit the line's 27 pixels so
// that it begins and ends on a dash.
#include "resources/dialog_template.h"
#include "resources/pixel_rows.h"

#include <vector>

namespace {

using platform::gdi::RgbQuad;
using platform::ui::BitmapResource;

const std::vector<RgbQuad> StandardColours{
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};
constexpr uint8_t Black = 0;
constexpr uint8_t Face = 7;

constexpr int32_t Width = 31, Height = 13;
constexpr int32_t LineLeft = 2, LineRight = 28; // the line's first and last column
constexpr int32_t LineTop = 6;                  // its upper row; the lower one is LineTop + 1
constexpr int32_t HeadLength = 9;

enum Heads { NoHead = 0, HeadAtStart = 1, HeadAtEnd = 2 };

// The line, its pixels on where the dash pattern (lengths of dash, gap, dash, ...) is on; an
// empty pattern is a solid line.
BitmapResource LinePicture(std::string_view name, std::vector<int32_t> pattern, int heads) {
    BitmapResource b = resources::FourBitPicture(name, Width, Height, StandardColours, Face);
    size_t part = 0;
    int32_t left = pattern.empty() ? 0 : pattern[0];
    for (int32_t x = LineLeft; x <= LineRight; ++x) {
        if (!pattern.empty() && left == 0) {
            part = (part + 1) % pattern.size();
            left = pattern[part];
        }
        if (pattern.empty() || part % 2 == 0)
            for (int32_t y = LineTop; y <= LineTop + 1; ++y)
                resources::SetPicturePixel(b, x, y, Black);
        --left;
    }
    // A filled head, its tip at the line's end, widening by a pixel on each side every third
    // column (the barbs of the view's heads stand 15 degrees off the line).
    for (int32_t d = 0; d < HeadLength; ++d) {
        const int32_t spread = (d + 1) / 3;
        for (int32_t y = LineTop - spread; y <= LineTop + 1 + spread; ++y) {
            if (heads & HeadAtStart) resources::SetPicturePixel(b, LineLeft + d, y, Black);
            if (heads & HeadAtEnd) resources::SetPicturePixel(b, LineRight - d, y, Black);
        }
    }
    return b;
}

const BitmapResource TypeLine = LinePicture("TYPE_LINE", {}, NoHead);
const BitmapResource TypeArrow1 = LinePicture("TYPE_ARROW1", {}, HeadAtStart);
const BitmapResource TypeArrow2 = LinePicture("TYPE_ARROW2", {}, HeadAtEnd);
const BitmapResource TypeArrow3 = LinePicture("TYPE_ARROW3", {}, HeadAtStart | HeadAtEnd);
const BitmapResource TypeDash = LinePicture("TYPE_DASH", {7, 3}, NoHead);
const BitmapResource TypeDashDot = LinePicture("TYPE_DASHDOT", {5, 2, 2, 2}, NoHead);
const BitmapResource TypeDot = LinePicture("TYPE_DOT", {3, 3}, NoHead);

const resources::BitmapRegistration registerTypeLine{TypeLine};
const resources::BitmapRegistration registerTypeArrow1{TypeArrow1};
const resources::BitmapRegistration registerTypeArrow2{TypeArrow2};
const resources::BitmapRegistration registerTypeArrow3{TypeArrow3};
const resources::BitmapRegistration registerTypeDash{TypeDash};
const resources::BitmapRegistration registerTypeDashDot{TypeDashDot};
const resources::BitmapRegistration registerTypeDot{TypeDot};

} // namespace
