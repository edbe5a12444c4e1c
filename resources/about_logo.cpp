// The About picture, "BITMAPLOGO_PRO": a dark blue card with the program's name in block letters,
// a scanned staircase of pixels with the smooth vector line traced over it, and room at (255, 103)
// for the version line the About screen writes in its light blue. Drawn here at start-up, pixel by
// pixel, as the toolbar art is.
#include "resources/dialog_template.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace resources {

namespace {

constexpr int LogoWidth = 420;
constexpr int LogoHeight = 150;
constexpr int Stride = LogoWidth * 3;

struct Rgb {
    uint8_t r, g, b;
};

class Canvas {
  public:
    Canvas() : pixels_(size_t(Stride) * LogoHeight) {}
    void Dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= LogoWidth || y >= LogoHeight) return;
        uint8_t* p = &pixels_[size_t(y) * Stride + size_t(x) * 3];
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
    void Fill(int left, int top, int right, int bottom, Rgb c) { // right and bottom excluded
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Dot(x, y, c);
    }
    void Disc(double cx, double cy, double radius, Rgb c) {
        for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; ++y)
            for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; ++x)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= radius * radius) Dot(x, y, c);
    }
    std::vector<uint8_t> Take() { return std::move(pixels_); }

  private:
    std::vector<uint8_t> pixels_;
};

// Block letters of 5 x 7 cells, a row a string.
using Letter = std::array<std::string_view, 7>;
constexpr Letter M{"10001", "11011", "10101", "10101", "10001", "10001", "10001"};
constexpr Letter O{"01110", "10001", "10001", "10001", "10001", "10001", "01110"};
constexpr Letter R{"11110", "10001", "10001", "11110", "10100", "10010", "10001"};
constexpr Letter V{"10001", "10001", "10001", "10001", "10001", "01010", "00100"};
constexpr Letter A{"01110", "10001", "10001", "11111", "10001", "10001", "10001"};
constexpr Letter N{"10001", "11001", "10101", "10011", "10001", "10001", "10001"};
constexpr Letter T{"11111", "00100", "00100", "00100", "00100", "00100", "00100"};

void DrawLetter(Canvas& c, const Letter& letter, int left, int top, int cell, Rgb ink, Rgb shade) {
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (letter[size_t(row)][size_t(col)] == '1') {
                const int x = left + col * cell, y = top + row * cell;
                c.Fill(x + 2, y + 2, x + cell + 2, y + cell + 2, shade); // a soft drop shadow
            }
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (letter[size_t(row)][size_t(col)] == '1') {
                const int x = left + col * cell, y = top + row * cell;
                c.Fill(x, y, x + cell, y + cell, ink);
            }
}

std::vector<uint8_t> DrawLogo() {
    Canvas c;
    // The card: dark blue, lighter towards the bottom, with a thin light frame.
    for (int y = 0; y < LogoHeight; ++y) {
        const double t = double(y) / (LogoHeight - 1);
        const Rgb row{uint8_t(18 + 22 * t), uint8_t(28 + 34 * t), uint8_t(66 + 52 * t)};
        c.Fill(0, y, LogoWidth, y + 1, row);
    }
    const Rgb frame{92, 110, 168};
    c.Fill(0, 0, LogoWidth, 1, frame), c.Fill(0, LogoHeight - 1, LogoWidth, LogoHeight, frame);
    c.Fill(0, 0, 1, LogoHeight, frame), c.Fill(LogoWidth - 1, 0, LogoWidth, LogoHeight, frame);

    // The scan: a quarter circle as a staircase of grey pixels, 7 x 7 each.
    const double cx = 22, cy = 128, radius = 96;
    const Rgb scan{150, 156, 172}, scanEdge{110, 116, 136};
    for (int gy = 0; gy < 15; ++gy)
        for (int gx = 0; gx < 15; ++gx) {
            const double x = 22 + gx * 7 + 3.5, y = 128 - (gy + 1) * 7 + 3.5;
            const double d = std::hypot(x - cx, y - cy);
            if (std::abs(d - radius) > 5) continue;
            const int left = 22 + gx * 7, top = 128 - (gy + 1) * 7;
            c.Fill(left, top, left + 7, top + 7, scanEdge);
            c.Fill(left + 1, top + 1, left + 6, top + 6, scan);
        }
    // The vector traced over it, with grab points at its ends and middle.
    const Rgb trace{250, 176, 48}, grab{255, 255, 255};
    for (int step = 0; step <= 900; ++step) {
        const double a = step / 900.0 * 1.5707963267949;
        c.Disc(cx + radius * std::cos(a), cy - radius * std::sin(a), 1.6, trace);
    }
    for (double a : {0.0, 0.7853981633974, 1.5707963267949}) {
        const double x = cx + radius * std::cos(a), y = cy - radius * std::sin(a);
        c.Fill(int(x) - 3, int(y) - 3, int(x) + 4, int(y) + 4, trace);
        c.Fill(int(x) - 2, int(y) - 2, int(x) + 3, int(y) + 3, grab);
    }

    // The name, and a rule under it; the version line goes below the rule's right half.
    const Rgb ink{236, 239, 250}, shade{10, 16, 40};
    const std::array<const Letter*, 8> name{&M, &O, &R, &V, &A, &N, &T, &A};
    for (size_t i = 0; i < name.size(); ++i)
        DrawLetter(c, *name[i], 150 + int(i) * 32, 30, 5, ink, shade);
    c.Fill(150, 82, 401, 85, trace);
    return c.Take();
}

platform::ui::BitmapResource Logo() {
    platform::ui::BitmapResource b;
    b.name = "BITMAPLOGO_PRO";
    b.width = LogoWidth;
    b.height = LogoHeight;
    b.bitCount = 24;
    b.pixels = DrawLogo();
    return b;
}

const platform::ui::BitmapResource LogoBitmap = Logo();
const BitmapRegistration registerLogo(LogoBitmap);

} // namespace

} // namespace resources
