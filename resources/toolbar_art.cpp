// The four glyph strips of the toolbar: one 16 x 16 glyph per button on the button face's grey,
// button i at x = 24 i + 4, y = 3. The art is drawn here pixel by pixel at start-up, so it stays
// crisp at its one size. The vector strips add grab points to the drawing tools; the coloured
// strips draw the pen tools in the drawing colour's red.
#include "resources/dialog_template.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace resources {

namespace {

constexpr int GlyphCount = 62;
// After the buttons' glyphs, the pictures of the tool cursor over the view (cells 62 to 73).
constexpr int ToolPictureLast = 73;
constexpr int StripWidth = 24 * (ToolPictureLast + 1);
constexpr int StripHeight = 22;
constexpr int Stride = StripWidth * 3;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb Face{192, 192, 192};
constexpr Rgb Black{0, 0, 0};
constexpr Rgb DarkGrey{96, 96, 96};
constexpr Rgb Grey{128, 128, 128};
constexpr Rgb Paper{255, 255, 255};
constexpr Rgb Navy{0, 0, 128};
constexpr Rgb Blue{0, 64, 224};
constexpr Rgb Green{0, 128, 0};
constexpr Rgb Red{208, 0, 0};
constexpr Rgb Yellow{240, 200, 40};
constexpr Rgb Brown{128, 80, 0};
constexpr Rgb Cyan{0, 160, 176};

// One glyph cell of a strip being drawn; points are glyph pixels (0..15), clipped to the glyph.
class Glyph {
  public:
    Glyph(std::vector<uint8_t>& pixels, int index) : pixels_(pixels), ox_(24 * index + 4), oy_(3) {}
    // A tool picture: the cell's pixels 1..22 across and 1..20 down, where the cursor reads them.
    static Glyph ToolPicture(std::vector<uint8_t>& pixels, int index) {
        Glyph g(pixels, index);
        g.ox_ = 24 * index + 1;
        g.oy_ = 1;
        g.width_ = 22;
        g.height_ = 20;
        return g;
    }

    void Dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        uint8_t* p = &pixels_[size_t((oy_ + y) * Stride + (ox_ + x) * 3)];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    void Line(int x0, int y0, int x1, int y1, Rgb c) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            Dot(x0, y0, c);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    void Fill(int l, int t, int r, int b, Rgb c) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                Dot(x, y, c);
    }
    void Frame(int l, int t, int r, int b, Rgb c) {
        Line(l, t, r, t, c);
        Line(r, t, r, b, c);
        Line(r, b, l, b, c);
        Line(l, b, l, t, c);
    }
    void Box(int l, int t, int r, int b, Rgb inside, Rgb edge) {
        Fill(l, t, r, b, inside);
        Frame(l, t, r, b, edge);
    }
    // A dotted frame: every other pixel.
    void Dashed(int l, int t, int r, int b, Rgb c) {
        for (int x = l; x <= r; x += 2) {
            Dot(x, t, c);
            Dot(x, b, c);
        }
        for (int y = t; y <= b; y += 2) {
            Dot(l, y, c);
            Dot(r, y, c);
        }
    }
    // The part of a circle from angle a0 to a1 (degrees, counter-clockwise from east, y up).
    void Arc(double cx, double cy, double radius, double a0, double a1, Rgb c) {
        int lastX = 1000, lastY = 1000;
        for (double a = a0; a <= a1 + 1e-9; a += 2.0) {
            const double t = a * 3.14159265358979 / 180.0;
            const int x = int(std::lround(cx + radius * std::cos(t)));
            const int y = int(std::lround(cy - radius * std::sin(t)));
            if (lastX != 1000)
                Line(lastX, lastY, x, y, c);
            else
                Dot(x, y, c);
            lastX = x;
            lastY = y;
        }
    }
    void Circle(double cx, double cy, double radius, Rgb c) { Arc(cx, cy, radius, 0, 360, c); }
    void Disc(double cx, double cy, double radius, Rgb c) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Dot(x, y, c);
    }
    void Bezier(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, Rgb c) {
        int lastX = x0, lastY = y0;
        for (int i = 1; i <= 24; ++i) {
            const double t = i / 24.0, u = 1 - t;
            const int x =
                int(std::lround(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3));
            const int y =
                int(std::lround(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3));
            Line(lastX, lastY, x, y, c);
            lastX = x;
            lastY = y;
        }
    }
    // A grab point: a 3 x 3 box around (x, y).
    void Grab(int x, int y, Rgb c) { Frame(x - 1, y - 1, x + 1, y + 1, c); }
    // Letters of a 3 x 5 font, for the few glyphs that name what they do.
    void Letter(char ch, int x, int y, Rgb c) {
        static constexpr struct {
            char ch;
            uint16_t rows; // 15 bits, top row first, each row 3 bits left to right
        } font[] = {{'A', 0b010'101'111'101'101}, {'B', 0b110'101'110'101'110}, {'C', 0b011'100'100'100'011},
                    {'R', 0b110'101'110'101'101}, {'V', 0b101'101'101'101'010}, {'T', 0b111'010'010'010'010},
                    {'?', 0b111'001'010'000'010}, {'O', 0b010'101'101'101'010}};
        for (const auto& f : font) {
            if (f.ch != ch) continue;
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (f.rows & (1u << (14 - (row * 3 + col)))) Dot(x + col, y + row, c);
        }
    }
    // An arrow head pointing in (dx, dy), one of the four axis directions, at (x, y).
    void Head(int x, int y, int dx, int dy, Rgb c) {
        for (int k = 1; k <= 2; ++k) {
            Dot(x - dx * k + dy * k, y - dy * k + dx * k, c);
            Dot(x - dx * k - dy * k, y - dy * k - dx * k, c);
        }
    }

  private:
    std::vector<uint8_t>& pixels_;
    int ox_, oy_;
    int width_ = 16, height_ = 16;
};

struct StripKind {
    bool vector;
    bool coloured;
};

void Page(Glyph& g) {
    g.Fill(3, 1, 12, 14, Paper);
    g.Line(3, 1, 9, 1, Black);
    g.Line(9, 1, 12, 4, Black);
    g.Line(12, 4, 12, 14, Black);
    g.Line(12, 14, 3, 14, Black);
    g.Line(3, 14, 3, 1, Black);
    g.Line(9, 1, 9, 4, Black);
    g.Line(9, 4, 12, 4, Black);
}

void Folder(Glyph& g) {
    g.Box(1, 4, 13, 13, Yellow, Brown);
    g.Line(1, 4, 2, 2, Brown);
    g.Line(2, 2, 6, 2, Brown);
    g.Line(6, 2, 7, 4, Brown);
    g.Fill(3, 7, 15, 13, Yellow);
    g.Line(3, 7, 15, 7, Brown);
    g.Line(15, 7, 13, 13, Brown);
}

void Disk(Glyph& g) {
    g.Box(1, 1, 14, 14, Navy, Black);
    g.Box(4, 2, 11, 6, Paper, Black);
    g.Fill(9, 3, 10, 5, Navy);
    g.Box(4, 9, 11, 14, Grey, Black);
}

void Printer(Glyph& g) {
    g.Box(4, 1, 11, 6, Paper, Black);
    g.Box(1, 6, 14, 12, Face, Black);
    g.Line(2, 7, 13, 7, Paper);
    g.Dot(12, 9, Green);
    g.Box(4, 10, 11, 15, Paper, Black);
}

void Magnifier(Glyph& g) {
    g.Disc(6, 6, 4.5, Paper);
    g.Circle(6, 6, 5, Black);
    g.Line(10, 10, 14, 14, Black);
    g.Line(10, 11, 13, 14, Black);
    g.Line(11, 10, 14, 13, Black);
}

void Pixels(Glyph& g, int l, int t, int r, int b) {
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            if (((x / 2) + (y / 2)) % 2 == 0 && (x + y) % 3 != 0) g.Dot(x, y, Black);
}

void Pencil(Glyph& g, Rgb lead) {
    g.Line(4, 11, 12, 3, Yellow);
    g.Line(5, 12, 13, 4, Yellow);
    g.Line(4, 12, 12, 4, Brown);
    g.Line(11, 2, 14, 5, Red);
    g.Line(12, 2, 14, 4, Red);
    g.Line(3, 11, 5, 13, Black);
    g.Line(2, 14, 3, 12, lead);
    g.Dot(2, 13, lead);
    g.Dot(3, 13, lead);
}

// The file, print and view buttons and the zoom and pan tools.
void DrawFileAndViewGlyph(Glyph& g, int index) {
    switch (index) {
    case 0: // New Raster
        Page(g);
        g.Fill(11, 9, 15, 13, Face);
        g.Line(13, 9, 13, 15, Red);
        g.Line(10, 12, 15, 12, Red);
        break;
    case 1: // Load Raster
        Folder(g);
        Pixels(g, 5, 9, 12, 12);
        break;
    case 2: // Save Raster
        Disk(g);
        Pixels(g, 5, 10, 10, 13);
        break;
    case 3: // Load from Twain Source
        g.Box(1, 5, 14, 12, Grey, Black);
        g.Fill(2, 6, 13, 7, Paper);
        g.Line(2, 9, 13, 9, Cyan);
        g.Line(3, 10, 12, 10, DarkGrey);
        g.Line(3, 3, 12, 5, Black);
        g.Dot(12, 11, Green);
        break;
    case 4: // Load Vector
        Folder(g);
        g.Line(5, 12, 12, 9, Green);
        g.Line(5, 11, 12, 8, Green);
        break;
    case 5: // Save Vector
        Disk(g);
        g.Line(5, 13, 10, 10, Green);
        break;
    case 6: // Print Raster
        Printer(g);
        Pixels(g, 5, 11, 10, 14);
        break;
    case 7: // Print Vector
        Printer(g);
        g.Line(5, 14, 10, 11, Green);
        break;
    case 8: // Window Mode
        g.Box(1, 2, 14, 13, Paper, Black);
        g.Fill(2, 3, 13, 5, Navy);
        g.Fill(11, 3, 12, 4, Face);
        break;
    case 9: // View Raster
        g.Box(1, 1, 14, 14, Paper, Black);
        Pixels(g, 3, 3, 12, 12);
        break;
    case 10: // View Vector
        g.Box(1, 1, 14, 14, Paper, Black);
        g.Line(3, 12, 12, 3, Green);
        g.Circle(8, 9, 3, Green);
        break;
    case 11: // View Both
        g.Box(1, 1, 14, 14, Paper, Black);
        Pixels(g, 3, 3, 8, 12);
        g.Line(6, 12, 12, 3, Green);
        g.Line(7, 12, 13, 3, Green);
        break;
    case 12: // Zoom In
        Magnifier(g);
        g.Line(4, 6, 8, 6, Black);
        g.Line(6, 4, 6, 8, Black);
        break;
    case 13: // Zoom Out
        Magnifier(g);
        g.Line(4, 6, 8, 6, Black);
        break;
    case 14: // Zoom Window
        g.Dashed(0, 0, 10, 8, Black);
        g.Disc(9, 9, 3.5, Paper);
        g.Circle(9, 9, 4, Black);
        g.Line(12, 12, 15, 15, Black);
        g.Line(12, 13, 14, 15, Black);
        break;
    case 15: // Zoom Extents
        g.Box(4, 4, 11, 11, Paper, Grey);
        g.Line(0, 0, 3, 0, Black), g.Line(0, 0, 0, 3, Black), g.Line(0, 0, 3, 3, Black);
        g.Line(15, 0, 12, 0, Black), g.Line(15, 0, 15, 3, Black), g.Line(15, 0, 12, 3, Black);
        g.Line(0, 15, 3, 15, Black), g.Line(0, 15, 0, 12, Black), g.Line(0, 15, 3, 12, Black);
        g.Line(15, 15, 12, 15, Black), g.Line(15, 15, 15, 12, Black), g.Line(15, 15, 12, 12, Black);
        break;
    case 16: // Pan View
        g.Line(7, 1, 7, 14, Black);
        g.Line(1, 7, 14, 7, Black);
        g.Head(7, 1, 0, -1, Black);
        g.Head(7, 14, 0, 1, Black);
        g.Head(1, 7, -1, 0, Black);
        g.Head(14, 7, 1, 0, Black);
        break;
    default:
        break;
    }
}

// The raster effects.
void DrawRasterEffectGlyph(Glyph& g, int index) {
    switch (index) {
    case 17: // Negate Image
        g.Box(1, 1, 14, 14, Paper, Black);
        g.Fill(8, 2, 13, 13, Black);
        g.Disc(8, 8, 3.5, Black);
        g.Disc(8.5, 8, 3.5, Paper);
        for (int y = 5; y <= 11; ++y)
            for (int x = 8; x <= 11; ++x)
                if ((x - 8.0) * (x - 8.0) + (y - 8.0) * (y - 8.0) <= 12.25) g.Dot(x, y, Paper);
        for (int y = 5; y <= 11; ++y)
            for (int x = 5; x <= 7; ++x)
                if ((x - 8.0) * (x - 8.0) + (y - 8.0) * (y - 8.0) <= 12.25) g.Dot(x, y, Black);
        break;
    case 18: // Rotate Image by Line
        g.Line(2, 13, 13, 9, Red);
        g.Arc(7, 9, 6, 30, 170, Black);
        g.Head(12, 6, 1, 0, Black);
        break;
    case 19: // Auto Deskew Image
        g.Line(4, 1, 14, 4, Black);
        g.Line(14, 4, 11, 14, Black);
        g.Line(11, 14, 1, 11, Black);
        g.Line(1, 11, 4, 1, Black);
        g.Line(5, 5, 11, 7, Grey);
        g.Line(4, 8, 10, 10, Grey);
        break;
    case 20: // Simple Threshold Image
        for (int x = 1; x <= 14; ++x) {
            const uint8_t v = uint8_t(255 - x * 17);
            g.Line(x, 1, x, 6, Rgb{v, v, v});
            g.Line(x, 9, x, 14, x < 8 ? Paper : Black);
        }
        g.Frame(0, 0, 15, 7, Black);
        g.Frame(0, 8, 15, 15, Black);
        break;
    case 21: // Adaptive Threshold Image
        for (int x = 1; x <= 14; ++x) {
            const uint8_t v = uint8_t(128 + 100 * std::sin(x * 0.8));
            g.Line(x, 1, x, 6, Rgb{v, v, v});
            g.Line(x, 9, x, 14, v > 128 ? Paper : Black);
        }
        g.Frame(0, 0, 15, 7, Black);
        g.Frame(0, 8, 15, 15, Black);
        break;
    case 22: // Remove Image Speckles
        g.Box(1, 1, 14, 14, Paper, Black);
        g.Dot(4, 4, Black), g.Dot(10, 3, Black), g.Dot(6, 9, Black), g.Dot(11, 11, Black),
            g.Dot(3, 12, Black);
        g.Line(7, 5, 13, 11, Red);
        g.Line(13, 5, 7, 11, Red);
        break;
    case 23: // Remove Image Holes
        g.Disc(7.5, 7.5, 6.5, Black);
        g.Dot(5, 6, Paper), g.Dot(9, 5, Paper), g.Dot(8, 10, Paper);
        g.Line(10, 10, 14, 14, Red);
        g.Line(14, 10, 10, 14, Red);
        break;
    case 24: // Thicken Image Lines
        g.Line(1, 4, 14, 4, Black);
        g.Fill(1, 8, 14, 12, Black);
        g.Head(7, 7, 0, 1, Red);
        break;
    case 25: // Thicken Image Pixels
        g.Dot(3, 4, Black);
        g.Fill(8, 2, 13, 7, Black);
        g.Fill(2, 10, 5, 13, Black);
        g.Fill(9, 10, 12, 13, Black);
        break;
    case 26: // Smooth Image
        for (int k = 0; k < 6; ++k) {
            g.Line(1 + 2 * k, 13 - 2 * k, 2 + 2 * k, 13 - 2 * k, Black);
            g.Line(2 + 2 * k, 13 - 2 * k, 2 + 2 * k, 12 - 2 * k, Black);
        }
        g.Arc(15, 15, 11, 95, 175, Blue);
        break;
    default:
        break;
    }
}

// Select, paste, the edit modes, draw and erase, and the undo button.
void DrawEditModeGlyph(Glyph& g, int index, StripKind kind) {
    // The pen tools' ink: black, or the drawing colour's red in the coloured strips.
    const Rgb ink = kind.coloured ? Red : Black;
    switch (index) {
    case 27: // Select
        g.Dashed(1, 2, 14, 13, Black);
        g.Line(6, 6, 6, 14, Black);
        g.Line(6, 6, 12, 12, Black);
        g.Line(6, 14, 8, 12, Black);
        g.Line(8, 12, 12, 12, Black);
        g.Line(7, 8, 7, 12, Paper), g.Line(8, 10, 8, 11, Paper), g.Dot(9, 11, Paper);
        break;
    case 28: // Paste
        g.Box(2, 2, 11, 14, Brown, Black);
        g.Box(5, 1, 8, 3, Grey, Black);
        g.Box(7, 6, 14, 15, Paper, Black);
        g.Line(9, 9, 12, 9, Grey), g.Line(9, 11, 12, 11, Grey), g.Line(9, 13, 11, 13, Grey);
        break;
    case 29: // Raster Edit Mode
        Pixels(g, 0, 8, 9, 15);
        Pencil(g, Black);
        g.Letter('R', 1, 1, Navy);
        break;
    case 30: // Vector Edit Mode
        g.Line(1, 14, 9, 10, Green);
        g.Grab(1, 14, Blue);
        g.Grab(9, 10, Blue);
        Pencil(g, Black);
        g.Letter('V', 1, 1, Navy);
        break;
    case 31: // Draw Mode
        Pencil(g, ink);
        g.Line(1, 15, 8, 15, ink);
        break;
    case 32: // Erase Mode
        g.Line(2, 10, 8, 4, Black);
        g.Line(8, 4, 13, 9, Black);
        g.Line(13, 9, 7, 15, Black);
        g.Line(7, 15, 2, 10, Black);
        for (int y = 5; y <= 14; ++y)
            for (int x = 3; x <= 12; ++x) {
                const int a = x + y, b = x - y;
                if (a > 12 && a < 22 && b > -12 && b < 4) g.Dot(x, y, b > -3 ? Red : Paper);
            }
        g.Line(5, 7, 10, 12, Black);
        break;
    case 33: // UnDo Edit
        g.Arc(8, 9, 5, -90, 170, Black);
        g.Arc(8, 9, 4, -90, 170, Black);
        g.Line(1, 8, 5, 8, Black);
        g.Line(3, 5, 3, 11, Black);
        g.Line(3, 11, 1, 8, Black);
        break;
    default:
        break;
    }
}

// The drawing tools of both edit modes.
void DrawPenToolGlyph(Glyph& g, int index, StripKind kind) {
    // The pen tools' ink: black, or the drawing colour's red in the coloured strips.
    const Rgb ink = kind.coloured ? Red : Black;
    auto grabs = [&](std::initializer_list<std::pair<int, int>> points) {
        if (!kind.vector) return;
        for (const auto& [x, y] : points)
            g.Grab(x, y, Blue);
    };
    switch (index) {
    case 34: // Line
        g.Line(2, 13, 13, 2, ink);
        grabs({{2, 13}, {13, 2}});
        break;
    case 35: // Ortho Line
        g.Line(2, 2, 2, 13, ink);
        g.Line(2, 13, 13, 13, ink);
        grabs({{2, 2}, {13, 13}});
        break;
    case 36: // Rectangle
        g.Frame(2, 3, 13, 12, ink);
        grabs({{2, 3}, {13, 12}});
        break;
    case 37: // Circle
        g.Circle(7.5, 7.5, 6, ink);
        grabs({{7, 7}});
        break;
    case 38: // Arc
        g.Arc(8, 12, 8, 0, 180, ink);
        grabs({{1, 12}, {14, 12}});
        break;
    case 39: // Bezier
        g.Bezier(1, 13, 4, 0, 11, 15, 14, 2, ink);
        grabs({{1, 13}, {14, 2}});
        break;
    case 40: // Polyline
        g.Line(1, 13, 5, 3, ink), g.Line(5, 3, 9, 12, ink), g.Line(9, 12, 14, 2, ink);
        grabs({{1, 13}, {5, 3}, {9, 12}, {14, 2}});
        break;
    case 41: // Point
        g.Line(7, 3, 7, 11, ink);
        g.Line(3, 7, 11, 7, ink);
        g.Fill(6, 6, 8, 8, ink);
        grabs({{7, 7}});
        break;
    case 42: // Polygon
        g.Line(8, 1, 14, 6, ink), g.Line(14, 6, 12, 14, ink), g.Line(12, 14, 4, 14, ink),
            g.Line(4, 14, 1, 6, ink), g.Line(1, 6, 8, 1, ink);
        grabs({{8, 1}, {14, 6}, {12, 14}, {4, 14}, {1, 6}});
        break;
    case 43: // PolyBezier
        g.Bezier(1, 8, 3, 1, 6, 1, 8, 8, ink);
        g.Bezier(8, 8, 10, 15, 13, 15, 15, 8, ink);
        grabs({{1, 8}, {8, 8}, {14, 8}});
        break;
    case 44: // Text
        g.Line(2, 14, 7, 1, ink), g.Line(8, 1, 13, 14, ink), g.Line(7, 1, 8, 1, ink);
        g.Line(4, 9, 11, 9, ink);
        g.Line(1, 14, 4, 14, ink), g.Line(11, 14, 14, 14, ink);
        break;
    default:
        break;
    }
}

// The vector edit operations, the colour picks and the template tool.
void DrawVectorEditGlyph(Glyph& g, int index, StripKind kind) {
    // The pen tools' ink: black, or the drawing colour's red in the coloured strips.
    const Rgb ink = kind.coloured ? Red : Black;
    switch (index) {
    case 45: // Move Vector Grab Point
        g.Line(1, 14, 8, 7, Green);
        g.Grab(8, 7, Blue);
        g.Line(8, 7, 14, 4, Grey);
        g.Line(11, 1, 11, 9, Black), g.Head(11, 1, 0, -1, Black);
        g.Line(11, 9, 14, 12, Black);
        break;
    case 46: // Ortho Move Vector Grab Point
        g.Line(1, 14, 7, 8, Green);
        g.Grab(7, 8, Blue);
        g.Line(7, 1, 7, 5, Black), g.Head(7, 1, 0, -1, Black);
        g.Line(10, 8, 14, 8, Black), g.Head(14, 8, 1, 0, Black);
        break;
    case 47: // Split Line
        g.Line(1, 12, 14, 12, Green);
        g.Grab(7, 12, Blue);
        g.Line(7, 2, 7, 8, Red);
        g.Line(4, 5, 10, 5, Red);
        break;
    case 48: // Join Vectors
        g.Line(1, 12, 6, 12, Green);
        g.Line(9, 12, 14, 12, Green);
        g.Grab(7, 12, Grey);
        g.Line(4, 5, 10, 5, Red);
        break;
    case 49: // Change Arc to Line
        g.Arc(5, 8, 4, 90, 270, Green);
        g.Line(8, 8, 12, 8, Black), g.Head(12, 8, 1, 0, Black);
        g.Line(14, 3, 14, 13, Green);
        break;
    case 50: // Change Line to Arc
        g.Line(1, 3, 1, 13, Green);
        g.Line(3, 8, 7, 8, Black), g.Head(7, 8, 1, 0, Black);
        g.Arc(10, 8, 5, -90, 90, Green);
        break;
    case 51: // Change Bezier to Line
        g.Bezier(0, 12, 1, 0, 4, 15, 6, 3, Green);
        g.Line(7, 8, 10, 8, Black), g.Head(10, 8, 1, 0, Black);
        g.Line(12, 13, 15, 3, Green);
        break;
    case 52: // Change Line to Bezier
        g.Line(0, 13, 3, 3, Green);
        g.Line(5, 8, 8, 8, Black), g.Head(8, 8, 1, 0, Black);
        g.Bezier(10, 12, 11, 0, 14, 15, 15, 3, Green);
        break;
    case 53: // Change Line to Alternative Line
        g.Line(1, 4, 14, 4, Green);
        for (int x = 1; x <= 14; x += 4)
            g.Line(x, 11, std::min(x + 1, 14), 11, Green);
        g.Head(7, 9, 0, 1, Black);
        g.Line(7, 6, 7, 9, Black);
        break;
    case 54: // Change Vector Color to Pick Color
        g.Line(1, 14, 10, 5, Red);
        g.Line(1, 13, 9, 5, Red);
        g.Box(10, 1, 14, 5, Red, Black);
        break;
    case 55: // Query Vector Type
        g.Line(1, 14, 14, 9, Green);
        g.Letter('?', 4, 1, Navy);
        g.Letter('?', 5, 1, Navy);
        break;
    case 56: // Pick Color
        g.Line(3, 12, 10, 5, Black);
        g.Line(4, 12, 11, 5, Grey);
        g.Line(2, 13, 3, 12, Black);
        g.Fill(10, 2, 13, 5, Black);
        g.Disc(12, 3, 2, Black);
        g.Dot(1, 14, Red), g.Dot(2, 14, Red), g.Dot(1, 15, Red);
        break;
    case 57: // Raster Flood Color
        g.Line(2, 7, 7, 2, Black);
        g.Line(7, 2, 12, 7, Black);
        g.Line(12, 7, 7, 12, Black);
        g.Line(7, 12, 2, 7, Black);
        g.Fill(5, 6, 9, 9, Grey);
        g.Line(12, 7, 14, 11, Blue), g.Line(13, 7, 15, 11, Blue);
        g.Dot(14, 13, Blue), g.Dot(14, 12, Blue);
        break;
    case 58: // Template Draw
        g.Frame(1, 1, 7, 7, ink);
        g.Circle(11, 4, 3, ink);
        g.Line(4, 9, 1, 14, ink), g.Line(1, 14, 7, 14, ink), g.Line(7, 14, 4, 9, ink);
        g.Dashed(9, 9, 14, 14, ink);
        break;
    default:
        break;
    }
}

// The runs.
void DrawRunGlyph(Glyph& g, int index) {
    switch (index) {
    case 59: // OCR Viewed Raster Image
        g.Box(0, 1, 15, 14, Paper, Black);
        g.Letter('A', 2, 5, Black), g.Letter('B', 6, 5, Black), g.Letter('C', 10, 5, Black);
        break;
    case 60: // Vectorize Viewed Raster Image
        Pixels(g, 0, 0, 6, 15);
        g.Line(8, 8, 11, 8, Black), g.Head(11, 8, 1, 0, Black);
        g.Line(13, 1, 13, 14, Green), g.Line(14, 1, 14, 14, Green);
        g.Grab(13, 1, Blue), g.Grab(13, 14, Blue);
        break;
    case 61: // OCR + Vectorize Viewed Raster Image
        g.Letter('A', 0, 0, Black), g.Letter('B', 4, 0, Black);
        g.Line(1, 8, 1, 15, Green), g.Line(1, 15, 9, 15, Green);
        g.Line(9, 15, 14, 7, Green);
        g.Grab(14, 7, Blue);
        g.Letter('T', 10, 0, Black);
        break;
    default:
        break;
    }
}

// Each toolbar cell's picture by its strip index; an index without one stays blank.
void DrawGlyph(Glyph& g, int index, StripKind kind) {
    if (index <= 16) return DrawFileAndViewGlyph(g, index);
    if (index <= 26) return DrawRasterEffectGlyph(g, index);
    if (index <= 33) return DrawEditModeGlyph(g, index, kind);
    if (index <= 44) return DrawPenToolGlyph(g, index, kind);
    if (index <= 58) return DrawVectorEditGlyph(g, index, kind);
    DrawRunGlyph(g, index);
}

// A black line with a white edge on either side, so the picture shows on ink and on paper.
void EdgedLine(Glyph& g, int x0, int y0, int x1, int y1) {
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    for (int side : {-1, 1})
        steep ? g.Line(x0 + side, y0, x1 + side, y1, Paper) : g.Line(x0, y0 + side, x1, y1 + side, Paper);
    g.Line(x0, y0, x1, y1, Black);
}

// The tool cursor's pictures, each placed by its hot spot: pen, eraser, colour pick, flood and the
// spare 70 by the bottom-left corner (glyph pixel 0, 19), the select cross by its centre (9, 10),
// the others by the top-left corner (0, 0).
void DrawToolPicture(Glyph& g, int cell) {
    switch (cell) {
    case 62: // draw: a pencil, its point at the hot spot
    case 70:
        EdgedLine(g, 0, 19, 9, 10);
        EdgedLine(g, 2, 19, 11, 10);
        g.Fill(4, 13, 8, 15, Yellow);
        g.Line(9, 10, 11, 10, Black), g.Line(11, 10, 11, 12, Black);
        break;
    case 63: // erase: a block leaning on the hot spot
        g.Box(0, 12, 7, 19, Paper, Black);
        g.Box(5, 8, 11, 14, Red, Black);
        break;
    case 64: // colour pick: a dropper
        EdgedLine(g, 0, 19, 7, 12);
        g.Box(6, 7, 10, 11, Grey, Black);
        g.Disc(11, 6, 2.5, Black);
        break;
    case 65: // flood: a spilling can
        g.Line(0, 19, 0, 15, Blue), g.Line(1, 19, 1, 16, Blue);
        g.Box(2, 8, 10, 15, Grey, Black);
        g.Line(4, 8, 8, 4, Black), g.Line(8, 4, 11, 7, Black);
        break;
    case 66: // pick and query: an arrow with a box
    case 68: // no particular tool: the arrow
    case 71: // pan: the arrow with a cross of arrows
        for (int row = 0; row < 12; ++row) {
            g.Dot(0, row, Black);
            g.Line(1, row, row - 1, row, row > 1 ? Paper : Black);
            g.Dot(row, row, Black);
        }
        g.Line(0, 12, 3, 9, Black), g.Line(3, 9, 6, 14, Black), g.Line(6, 14, 8, 13, Black);
        g.Line(8, 13, 6, 9, Black), g.Line(6, 9, 11, 11, Black);
        if (cell == 66) g.Box(12, 12, 18, 18, Paper, Black);
        if (cell == 71) {
            g.Line(15, 10, 15, 19, Black), g.Line(11, 15, 19, 15, Black);
            g.Line(14, 11, 16, 11, Black), g.Line(14, 18, 16, 18, Black);
            g.Line(12, 14, 12, 16, Black), g.Line(18, 14, 18, 16, Black);
        }
        break;
    case 73: // select: a cross centred on the hot spot
        EdgedLine(g, 9, 1, 9, 19);
        EdgedLine(g, 0, 10, 19, 10);
        break;
    default:
        break;
    }
}

std::vector<uint8_t> DrawStrip(StripKind kind) {
    std::vector<uint8_t> pixels(size_t(Stride) * StripHeight);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = Face.b;
        pixels[i + 1] = Face.g;
        pixels[i + 2] = Face.r;
    }
    for (int index = 0; index < GlyphCount; ++index) {
        Glyph g(pixels, index);
        DrawGlyph(g, index, kind);
    }
    for (int cell = GlyphCount; cell <= ToolPictureLast; ++cell) {
        Glyph g = Glyph::ToolPicture(pixels, cell);
        DrawToolPicture(g, cell);
    }
    return pixels;
}

platform::ui::BitmapResource Strip(std::string_view name, StripKind kind) {
    platform::ui::BitmapResource b;
    b.name = name;
    b.width = StripWidth;
    b.height = StripHeight;
    b.bitCount = 24;
    b.pixels = DrawStrip(kind);
    return b;
}

const platform::ui::BitmapResource RasterStrip = Strip("BUTTONS_RASTER", {false, false});
const platform::ui::BitmapResource RasterColouredStrip = Strip("BUTTONS_RASTER_COLOURED", {false, true});
const platform::ui::BitmapResource VectorStrip = Strip("BUTTONS_VECTOR", {true, false});
const platform::ui::BitmapResource VectorColouredStrip = Strip("BUTTONS_VECTOR_COLOURED", {true, true});
const BitmapRegistration registerRaster(RasterStrip);
const BitmapRegistration registerRasterColoured(RasterColouredStrip);
const BitmapRegistration registerVector(VectorStrip);
const BitmapRegistration registerVectorColoured(VectorColouredStrip);

} // namespace

} // namespace resources
