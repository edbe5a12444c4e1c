// The pictures the dialogs put on their buttons, read back pixel by pixel as a button gets them:
// each line type picture shows its line, solid and with heads where the type has them, or broken
// where its pattern is; the preview's zoom and pan pictures are drawn on the button face.
#include "platform/gdi/gdi.h"
#include "platform/ui/bitmap_resources.h"
#include "resources/dialog_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform::gdi;
using platform::ui::LoadBitmapImage;

struct Picture {
    int width = 0, height = 0, bits = 0;
    std::vector<ColorRef> pixels; // rows top first
    ColorRef At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture ReadPicture(std::string_view name, uint32_t options) {
    Picture p;
    BitmapHandle bitmap = LoadBitmapImage(name, options);
    if (!bitmap) return p;
    p.width = GetDibInfo(bitmap)->bmiHeader.biWidth;
    p.height = std::abs(GetDibInfo(bitmap)->bmiHeader.biHeight);
    p.bits = GetDibInfo(bitmap)->bmiHeader.biBitCount;
    const DcHandle dc = CreateCompatibleDc(DcHandle{});
    const BitmapHandle old = SelectObject(dc, bitmap);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDc(dc);
    DeleteObject(bitmap);
    return p;
}

// The picture as rows of '#' (a pixel of another colour than the corner's) and '.'.
std::vector<std::string> InkRows(const Picture& p) {
    std::vector<std::string> rows;
    for (int y = 0; y < p.height; ++y) {
        std::string row;
        for (int x = 0; x < p.width; ++x)
            row += p.At(x, y) == p.At(0, 0) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

std::string Shown(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

// The lengths of the ink runs along a row.
std::vector<int> Runs(const std::string& row) {
    std::vector<int> runs;
    int length = 0;
    for (char c : row + '.') {
        if (c == '#') ++length;
        else if (length > 0) runs.push_back(length), length = 0;
    }
    return runs;
}

enum class Stroke { Solid, Dash, DashDot, Dot };
enum Heads { None = 0, AtStart = 1, AtEnd = 2 };

TEST(ButtonPictures, EachLineTypePictureShowsItsLineItsHeadsAndItsGaps) {
    struct Case {
        const char* name;
        Stroke stroke;
        int heads;
    };
    for (const Case& c : {Case{"TYPE_LINE", Stroke::Solid, None}, Case{"TYPE_ARROW1", Stroke::Solid, AtStart},
                          Case{"TYPE_ARROW2", Stroke::Solid, AtEnd},
                          Case{"TYPE_ARROW3", Stroke::Solid, AtStart | AtEnd},
                          Case{"TYPE_DASH", Stroke::Dash, None}, Case{"TYPE_DASHDOT", Stroke::DashDot, None},
                          Case{"TYPE_DOT", Stroke::Dot, None}}) {
        SCOPED_TRACE(c.name);
        // Loaded as the dialog loads them, with nothing mapped.
        const Picture p = ReadPicture(c.name, 0);
        ASSERT_EQ(p.width, 31);
        ASSERT_EQ(p.height, 13);
        EXPECT_EQ(p.bits, 4) << "16 colours";
        EXPECT_EQ(p.At(0, 0), Rgb(192, 192, 192)) << "drawn on the button face";
        const std::vector<std::string> ink = InkRows(p);
        SCOPED_TRACE(Shown(ink));
        // The line: the rows with ink near both edges, together about the middle.
        std::vector<int> lineRows;
        for (int y = 0; y < p.height; ++y) {
            const std::string& row = ink[size_t(y)];
            if (row.find('#') < 4 && row.find_last_of('#') + 4 >= size_t(p.width)) lineRows.push_back(y);
        }
        ASSERT_FALSE(lineRows.empty());
        EXPECT_LE(lineRows.size(), 3u);
        EXPECT_EQ(lineRows.back() - lineRows.front() + 1, int(lineRows.size())) << "one band";
        EXPECT_GE(lineRows.front(), 4);
        EXPECT_LE(lineRows.back(), 8);
        for (int y : lineRows) {
            const std::vector<int> runs = Runs(ink[size_t(y)]);
            const std::string& row = ink[size_t(y)];
            EXPECT_GE(row.find_last_of('#') - row.find('#'), 24u) << "the line crosses the picture";
            switch (c.stroke) {
            case Stroke::Solid:
                EXPECT_EQ(runs.size(), 1u);
                break;
            case Stroke::Dash:
                ASSERT_GE(runs.size(), 3u);
                for (int r : runs)
                    EXPECT_GE(r, 5) << "every piece a dash";
                break;
            case Stroke::DashDot: {
                ASSERT_GE(runs.size(), 5u);
                EXPECT_EQ(runs.size() % 4, 1u) << "it begins and ends on a dash";
                for (size_t i = 0; i < runs.size(); ++i)
                    if (i % 2 == 0) EXPECT_GE(runs[i], 4) << "a dash at " << i;
                    else EXPECT_LE(runs[i], 2 * runs[0] / 3) << "a dot at " << i;
                break;
            }
            case Stroke::Dot:
                ASSERT_GE(runs.size(), 5u);
                for (int r : runs)
                    EXPECT_LE(r, 3) << "every piece a dot";
                break;
            }
            // The gaps are plain to see: two pixels at least.
            std::string inside = row.substr(row.find('#'), row.find_last_of('#') - row.find('#') + 1);
            std::replace(inside.begin(), inside.end(), '.', '*');
            std::replace(inside.begin(), inside.end(), '#', '.');
            std::replace(inside.begin(), inside.end(), '*', '#');
            for (int gap : Runs(inside))
                EXPECT_GE(gap, 2) << "a gap";
        }
        // The heads: ink above and below the line, only at the ends the type has one.
        int left = 0, right = 0, above = 0, below = 0;
        for (int y = 0; y < p.height; ++y) {
            if (y >= lineRows.front() && y <= lineRows.back()) continue;
            for (int x = 0; x < p.width; ++x) {
                if (ink[size_t(y)][size_t(x)] != '#') continue;
                if (x < p.width * 2 / 5) ++left;
                else if (x >= p.width - p.width * 2 / 5) ++right;
                else ADD_FAILURE() << "ink off the line in the middle at " << x << ", " << y;
                (y < lineRows.front() ? above : below) += 1;
            }
        }
        EXPECT_EQ(left > 0, (c.heads & AtStart) != 0) << "a head at the start";
        EXPECT_EQ(right > 0, (c.heads & AtEnd) != 0) << "a head at the end";
        EXPECT_EQ(above, below) << "the heads are the line's own, as wide above it as below";
    }
}

TEST(ButtonPictures, TheZoomAndPanPicturesAreDrawnOnTheFaceAndAreEachTheirOwn) {
    const uint32_t onFace = platform::ui::LR_LOADMAP3DCOLORS | platform::ui::LR_LOADTRANSPARENT;
    std::vector<std::vector<ColorRef>> seen;
    for (const char* name :
         {"DIALOG_ZOOM_PLUS", "DIALOG_ZOOM_MINUS", "DIALOG_ZOOM_WINDOW", "DIALOG_ZOOM_EXTENTS", "DIALOG_ZOOM_PAN"}) {
        SCOPED_TRACE(name);
        const Picture p = ReadPicture(name, onFace);
        ASSERT_GT(p.width, 0);
        // The buttons are 11 x 12 dialog units, about 16 x 19 pixels with their frame.
        EXPECT_LE(p.width, 14);
        EXPECT_LE(p.height, 14);
        EXPECT_EQ(p.At(0, 0), Rgb(192, 192, 192)) << "the corner is the face";
        long black = 0;
        for (ColorRef c : p.pixels)
            black += c == Rgb(0, 0, 0);
        EXPECT_GE(black, 20) << "a drawing, not a speck";
        for (const auto& other : seen)
            EXPECT_NE(p.pixels, other) << Shown(InkRows(p));
        seen.push_back(p.pixels);
    }
}

} // namespace
