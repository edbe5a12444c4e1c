// The picture of the colour pick buttons: an eyedropper held tip down to the left, with a drop of
// colour at its tip. The face grey of its corner is its background (loaded as transparent).
#include "resources/dialog_template.h"

#include <array>
#include <string_view>

namespace {

using platform::gdi::RgbQuad;
using platform::ui::BitmapResource;

// One character a pixel, rows top first: '.' background, 'k' black, 's' the 3-D shadow grey,
// 'w' white, 'b' the drop's blue.
constexpr std::array<std::string_view, 13> Rows{
    ".........kkk.",
    "........kkkkk",
    ".......kkkkkk",
    ".....k.kkkkk.",
    "......kkkkk..",
    ".....kwwkk.k.",
    "....kwwwsk...",
    "...kwwwsk....",
    "..kwwwsk.....",
    ".kwwwsk......",
    ".kwwsk.......",
    "bbkk.........",
    "bb...........",
};

BitmapResource PickColourBitmap() {
    BitmapResource b;
    b.name = "DIALOG_PICK_COLOR";
    b.width = int32_t(Rows[0].size());
    b.height = int32_t(Rows.size());
    b.bitCount = 8;
    b.colors = {RgbQuad{192, 192, 192, 0}, RgbQuad{0, 0, 0, 0}, RgbQuad{128, 128, 128, 0},
                RgbQuad{255, 255, 255, 0}, RgbQuad{255, 0, 0, 0}};
    const size_t stride = (size_t(b.width) + 3) / 4 * 4;
    b.pixels.assign(stride * size_t(b.height), 0);
    for (size_t y = 0; y < Rows.size(); ++y)
        for (size_t x = 0; x < Rows[y].size(); ++x) {
            const char c = Rows[y][x];
            b.pixels[y * stride + x] = uint8_t(c == 'k' ? 1 : c == 's' ? 2 : c == 'w' ? 3 : c == 'b' ? 4 : 0);
        }
    return b;
}

const BitmapResource PickColour = PickColourBitmap();
const resources::BitmapRegistration registerPickColour{PickColour};

} // namespace
