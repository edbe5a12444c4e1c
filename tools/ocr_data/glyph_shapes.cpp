// FreeType rendering and grid sampling of training characters.
#include "tools/ocr_data/glyph_shapes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace ocr_data {

namespace {

// One FreeType library and face per font for the whole process run.
struct FaceCache {
    // Stays null if FreeType could not start, and Get then answers null for any path.
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces;
    FaceCache() { FT_Init_FreeType(&library); }
    ~FaceCache() {
        // Faces go before the library because FT_Done_FreeType destroys the faces still open in
        // it, so closing them afterwards would touch freed memory. A null entry from a failed open
        // only makes FT_Done_Face return an error.
        for (auto& [path, face] : faces) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FT_Face Get(const std::string& path) {
        if (auto it = faces.find(path); it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (!library || FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
        // A failed open is stored as null too, so a bad path is tried once and not again for every
        // character and style.
        faces[path] = face;
        return face;
    }
};

FaceCache& Faces() {
    static FaceCache cache;
    return cache;
}

// Stamps a square of side 2 * radius + 1 on each ink pixel. The canvas grows by radius on all four
// sides, so the stamp needs no bounds check: a 5 x 3 picture with radius 2 becomes 9 x 7.
InkBitmap Thicken(const InkBitmap& in, int radius) {
    if (radius <= 0) return in;
    InkBitmap out;
    out.width = in.width + 2 * radius;
    out.height = in.height + 2 * radius;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            if (in.At(x, y))
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx)
                        out.pixels[static_cast<size_t>(y + radius + dy) * out.width + x + radius + dx] = 1;
    return out;
}

InkBitmap Trim(const InkBitmap& in) {
    // The box starts inside out, so the first ink pixel sets all four edges and right stays -1
    // when there is no ink.
    int left = in.width, right = -1, top = in.height, bottom = -1;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            if (in.At(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    InkBitmap out;
    if (right < 0) return out;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = in.At(left + x, top + y);
    return out;
}

} // namespace

std::vector<RenderStyle> ParseRenderStyles(const std::string& text) {
    std::vector<RenderStyle> styles;
    size_t at = 0;
    // The test is <= so that empty text, or the nothing after a trailing comma, is still read as
    // an item and refused: "32," gives no styles, not one.
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(at, end - at);
        // A number of digits, nothing else: strtol alone would also take signs and spaces.
        auto number = [&](size_t from, size_t* to) {
            size_t k = from;
            while (k < item.size() && std::isdigit(static_cast<unsigned char>(item[k]))) ++k;
            *to = k;
            // At most five digits are taken, which keeps the value within int; atoi itself stops
            // at the "t" or the end of the item.
            return k > from && k - from < 6 ? std::atoi(item.c_str() + from) : -1;
        };
        size_t next = 0;
        RenderStyle style;
        // For "60t2" the first number stops at index 2, the "t" is seen there, and the second
        // number gives 2 and leaves next at 4, the item's length. For "60t" the second number is
        // -1, which the check below refuses.
        style.pixelHeight = number(0, &next);
        if (next < item.size() && item[next] == 't') style.thicken = number(next + 1, &next);
        // One bad item discards the styles already read as well.
        if (next != item.size() || style.pixelHeight < 4 || style.thicken < 0) return {};
        styles.push_back(style);
        at = end + 1;
    }
    return styles;
}

InkBitmap LargestInkObject(const InkBitmap& in, double* share) {
    std::vector<int> label(in.pixels.size(), 0);
    // Entry 0 is a placeholder, so piece numbers start at 1 and label 0 can mean paper or ink not
    // yet visited.
    std::vector<int> sizes{0};
    std::vector<size_t> stack;
    int total = 0;
    for (size_t start = 0; start < in.pixels.size(); ++start) {
        if (!in.pixels[start] || label[start]) continue;
        const int id = static_cast<int>(sizes.size());
        sizes.push_back(0);
        stack.push_back(start);
        // Pixels are labelled when pushed, not when popped; otherwise one could be pushed by
        // several neighbours and counted more than once.
        label[start] = id;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            ++sizes[id];
            const int x = static_cast<int>(p % in.width), y = static_cast<int>(p / in.width);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Without the column test, the left neighbour of column 0 would be the last
                    // pixel of the row above.
                    if (nx < 0 || ny < 0 || nx >= in.width || ny >= in.height) continue;
                    const size_t q = static_cast<size_t>(ny) * in.width + nx;
                    if (in.pixels[q] && !label[q]) {
                        label[q] = id;
                        stack.push_back(q);
                    }
                }
        }
        total += sizes[id];
    }
    if (share) *share = 0.0;
    // Must come before the choice below: with no ink the largest entry would be number 0, and
    // every paper pixel, labelled 0, would turn to ink.
    if (total == 0) return {};
    const int best = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    // A single piece gives exactly 1.0, which MakeFontShapes relies on; a stem of 90 pixels with a
    // dot of 10 gives 0.9.
    if (share) *share = static_cast<double>(sizes[best]) / total;
    InkBitmap out = in;
    for (size_t p = 0; p < out.pixels.size(); ++p) out.pixels[p] = label[p] == best ? 1 : 0;
    return Trim(out);
}

InkBitmap RenderCharacter(const std::string& fontPath, uint8_t c, const RenderStyle& style) {
    FT_Face face = Faces().Get(fontPath);
    if (!face) return {};
    // Set on every call, since the cached face keeps the size of whichever style used it last.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(style.pixelHeight, 4))) != 0) return {};
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the font's missing-glyph picture, often an empty box, which must not be learnt as
    // the character.
    if (index == 0) return {};
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) return {};
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return {};
    // The bitmap belongs to the face's glyph slot and is replaced by the next load, so its pixels
    // are copied out, with rows stepped by pitch, which can exceed the width.
    const FT_Bitmap& bm = face->glyph->bitmap;
    InkBitmap ink;
    ink.width = static_cast<int>(bm.width);
    ink.height = static_cast<int>(bm.rows);
    ink.pixels.assign(static_cast<size_t>(ink.width) * ink.height, 0);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.pixels[static_cast<size_t>(y) * ink.width + x] = bm.buffer[y * bm.pitch + x] >= style.threshold ? 1 : 0;
    // The inner trim removes faint edges below the threshold. The outer one matters for a blank
    // glyph: thickened by 2 it is a 4 x 4 picture of paper, which must come back as width 0.
    return Trim(Thicken(Trim(ink), style.thicken));
}

void SampleInkGrid(const InkBitmap& ink, uint8_t* grid) {
    std::fill(grid, grid + GridCells, 0);
    if (ink.width <= 0 || ink.height <= 0) return;
    const int U = ink.width, V = ink.height;
    double su = 12.0 / U, sv = 16.0 / V;
    int ou = 0, ov = 0;
    // True for widths up to 5. A picture 4 wide and 30 high keeps its columns, placed at 4 to 7,
    // while its height is still fitted to 16 rows.
    if (su > 2) {
        su = 1;
        ou = (12 - U) / 2;
        // Only a height of 1 gets here (16 / 1), as two rows already give 8; other low heights
        // stay stretched when the picture is narrow too.
        if (sv > 11) {
            sv = 1;
            ov = (16 - V) / 2;
        }
    } else if (sv > 2) {
        sv = 1;
        ov = (16 - V) / 2;
    }
    // Steps are small enough that a stretched pixel leaves no gaps: at height 4, sv is 4 and dv
    // 0.25, so the first row of pixels fills grid rows 0, 1, 2 and 3.
    const double du = std::min(1 / su, 0.5), dv = std::min(1 / sv, 0.5);
    for (int v = 0; v < V; ++v) {
        for (int x = 0; x < U;) {
            if (!ink.At(x, v)) {
                ++x;
                continue;
            }
            const int u0 = x;
            while (x < U && ink.At(x, v)) ++x;
            const int u1 = x - 1;
            // The 0.99 covers the run's last pixel without reaching into the paper after it.
            for (double u = u0; u <= u1 + 0.99; u += du)
                for (double w = v; w <= v + 0.99; w += dv) {
                    const int col = static_cast<int>(std::min(u * su, 11.0)) + ou;
                    const int row = static_cast<int>(std::min(w * sv, 15.0)) + ov;
                    // Cells are only ever set, so when several pixels share a cell, one of ink is
                    // enough to mark it.
                    grid[col * GridHeight + row] = 1;
                }
        }
    }
}

std::vector<TrainingShape> MakeFontShapes(const std::vector<std::string>& fonts, const std::string& characters,
                                          const std::vector<RenderStyle>& styles,
                                          const std::function<InkBitmap(const InkBitmap&)>& treat) {
    std::vector<TrainingShape> shapes;
    uint8_t grid[GridCells];
    for (const std::string& font : fonts)
        for (const RenderStyle& style : styles)
            for (char ch : characters) {
                // Recognition sees one connected object at a time: a character drawn in several
                // pieces (i, j, =, %) never reaches a net whole, so it is not trained.
                double share = 0.0;
                InkBitmap rendered = RenderCharacter(font, static_cast<uint8_t>(ch), style);
                if (treat && rendered.width > 0) rendered = treat(rendered);
                const InkBitmap ink = LargestInkObject(rendered, &share);
                // Checked after treat, so a character that thinning breaks apart is dropped as
                // well, and the result can be shorter than fonts times styles times characters.
                if (ink.width == 0 || share < 1.0) continue;
                SampleInkGrid(ink, grid);
                TrainingShape shape;
                GridToShapeCells(grid, shape);
                shape.Char = static_cast<uint8_t>(ch);
                shapes.push_back(shape);
            }
    return shapes;
}

} // namespace ocr_data
