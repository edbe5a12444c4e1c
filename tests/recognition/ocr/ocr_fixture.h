// Drawings with labels rendered by the platform's FreeType text, and a classifier made from the
// same fonts' glyphs, so that the recognition steps can be checked apart from the nets' quality.
#pragma once

#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "recognition/ocr/labelling.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/text_strings/text_strings.h"

#include "tests/support/test_support.h"
#include "tests/vectorize/vectorize_fixture.h"

#include <string>
#include <vector>

namespace ocr_test {

// Pixels per millimetre at 300 dpi.
inline constexpr double kDotsPerMm = 300.0 / 25.4;

struct Label {
    std::string text;
    std::string face;
    double capMm; // the height of a capital letter
    int x, y;     // the base line's left end
    int escapement = 0;
};

// The em size that gives capitals of capMm (the fonts' capitals are about 0.72 em).
inline int EmPixels(double capMm) {
    return int(capMm * kDotsPerMm / 0.72 + 0.5);
}

inline void DrawLabel(const Label& l) {
    using namespace platform;
    const gdi::FontHandle font = text::CreateFont(-EmPixels(l.capMm), 0, l.escapement, l.escapement, text::FW_NORMAL, 0,
                                                  0, 0, 0, 0, 0, 0, 0, l.face);
    const gdi::DcHandle dc = WorkingRaster.RasterDC;
    const gdi::GdiObject old = gdi::SelectObject(dc, font);
    gdi::SetBkMode(dc, 1); // transparent
    gdi::SetTextColor(dc, gdi::Rgb(0, 0, 0));
    text::SetTextAlign(dc, text::TA_BASELINE | text::TA_LEFT);
    text::TextOut(dc, l.x, l.y, l.text);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(font);
}

struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

inline InkBox InkIn(int left, int top, int right, int bottom) {
    InkBox b;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (vectorize_test::Ink(x, y))
                b.left = std::min(b.left, x), b.top = std::min(b.top, y), b.right = std::max(b.right, x),
                b.bottom = std::max(b.bottom, y);
    return b;
}

struct Template {
    uint8_t character;
    CharacterGrid grid;
};

// The grids of each character of `alphabet` in the fonts and sizes given, sampled upright from a
// scratch raster the way recognition samples them (the largest piece of each glyph).
inline std::vector<Template> MakeTemplates(const std::string& alphabet, const std::vector<std::string>& faces,
                                           const std::vector<double>& capsMm) {
    std::vector<Template> out;
    for (const std::string& face : faces)
        for (double mm : capsMm)
            for (char ch : alphabet) {
                vectorize_test::MakeRaster(160, 160);
                DrawLabel({std::string(1, ch), face, mm, 40, 110});
                TextStrings.RasterObjectLast = -1;
                Ocr.CollectObjectPoints = 0;
                const int n = LabelRasterObjects({}, 0, 0, 159, 159, 1000, 1000, 0, WorkingRaster.RasterBits);
                int best = -1, bestArea = -1;
                for (int i = 0; i < n; ++i) {
                    const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
                    const int area = (b.right - b.left + 1) * (b.bottom - b.top + 1);
                    if (area > bestArea) bestArea = area, best = i;
                }
                if (best < 0) continue;
                // Label the piece again with its points to sample it.
                vectorize_test::MakeRaster(160, 160);
                DrawLabel({std::string(1, ch), face, mm, 40, 110});
                const ObjectSeedRecord seed = Ocr.ObjectSeed[size_t(best)];
                const ObjectBoxRecord box = Ocr.ObjectBox[size_t(best)];
                TextStrings.RasterObjectLast = -1;
                Ocr.CollectObjectPoints = 1;
                (void)LabelRasterObjects({}, seed.x, seed.y, seed.x, seed.y, 64000, 64000, 0, WorkingRaster.RasterBits);
                Ocr.CollectObjectPoints = 0;
                Ocr.Characters[0] = CharacterRecord{};
                Template t{uint8_t(ch), {}};
                SampleCharacterGrid({}, 0, box, t.grid);
                out.push_back(t);
            }
    TextStrings.RasterObjectLast = -1;
    Ocr.Characters[0] = CharacterRecord{};
    return out;
}

// Nearest template by the cells that differ; the activation falls with the distance.
inline GridClassifier NearestTemplate(std::vector<Template> templates) {
    return [templates = std::move(templates)](const CharacterGrid& grid, uint8_t* c, double* a) {
        int best = 1 << 30;
        for (const Template& t : templates) {
            int d = 0;
            for (int k = 0; k < kGridCells; ++k) d += t.grid[size_t(k)] != grid[size_t(k)] ? 1 : 0;
            if (d < best) best = d, *c = t.character;
        }
        *a = std::max(0.0, 1.0 - best / 96.0);
        return !templates.empty();
    };
}

struct FoundString {
    std::string text;
    TextStringRecord record;
    TextInkBox ink;
};

inline std::vector<FoundString> Strings() {
    std::vector<FoundString> out;
    for (int i = 0; i <= TextStrings.TextStringLast; ++i) {
        FoundString f;
        TextFontRecord font;
        if (TextStrings.TextStringTable[size_t(i)].Length <= 0 || !ReadTextString(i, &f.text, &font)) continue;
        f.record = TextStrings.TextStringTable[size_t(i)];
        f.ink = TextStrings.TextInkBoxTable[size_t(i)];
        out.push_back(f);
    }
    return out;
}

} // namespace ocr_test
