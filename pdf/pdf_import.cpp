// A page is read twice: the first pass only looks at the images (how fine, how deep, which
// colours), so that the page raster is made once at its final size and depth; the second paints
// them and draws the paths and texts. Images are painted by inverse mapping, canvas pixel centre to
// image sample, which places any matrix (turned, mirrored, sheared, scaled) exactly and leaves no
// hairline gaps between strips that touch.
#include "pdf/pdf_import.h"

#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "pdf/pdf_writer.h"
#include "services/services.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace pdf {

using platform::gdi::ColorRef;
using platform::gdi::RgbQuad;

namespace {

// Largest side of a page raster, and its largest size in bytes.
constexpr double kMaxCanvasSide = 65535;
constexpr uint64_t kMaxCanvasBytes = uint64_t(1) << 31;

uint32_t Key(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// The colours a decoded image of this description will carry, without decoding it: what the
// measuring pass needs to merge palettes. False for images of more than 8 bits.
bool PaletteOf(const PdfImageInfo& info, int* bits, std::vector<RgbQuad>& colours) {
    using Space = PdfImageInfo::Space;
    // A JPEG 2000 image without a colour space of the dictionary's takes its codestream's, known
    // only once decoded: the page is made deep enough for colour.
    if (info.components == 0 && !info.imageMask) {
        *bits = 24;
        return false;
    }
    const bool indexed = info.space == Space::Indexed;
    const bool oneBit = info.bitsPerComponent == 1 &&
                        (info.space == Space::Gray || info.space == Space::Separation || info.imageMask ||
                         (indexed && info.hival <= 1));
    auto entry = [&](int index) {
        index = std::clamp(index, 0, info.hival);
        const size_t at = size_t(index) * size_t(info.baseComponents);
        uint8_t rgb[3] = {0, 0, 0};
        if (at + size_t(info.baseComponents) <= info.lookup.size()) {
            const uint8_t* e = info.lookup.data() + at;
            if (info.baseComponents == 1)
                rgb[0] = rgb[1] = rgb[2] = e[0];
            else if (info.baseCmyk && info.baseComponents >= 4)
                CmykToRgb(e[0], e[1], e[2], e[3], rgb);
            else if (info.baseComponents >= 3)
                std::memcpy(rgb, e, 3);
        }
        return RgbQuad{rgb[2], rgb[1], rgb[0], 0};
    };
    colours.clear();
    if (oneBit) {
        *bits = 1;
        if (indexed && !info.lookup.empty()) {
            colours = {entry(0), entry(1)};
        } else {
            colours = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
        }
        return true;
    }
    if (indexed) {
        *bits = 8;
        for (int i = 0; i <= info.hival && i < 256; ++i)
            colours.push_back(entry(i));
        return true;
    }
    if (info.space == Space::Gray || info.space == Space::Separation) {
        *bits = 8;
        const int levels = 1 << std::clamp(info.bitsPerComponent, 1, 8);
        for (int i = 0; i < levels; ++i) {
            const auto v = uint8_t(levels == 1 ? 0 : i * 255 / (levels - 1));
            colours.push_back(RgbQuad{v, v, v, 0});
        }
        return true;
    }
    *bits = 24;
    return false;
}

void ResetStats(PdfImageStats& s) {
    s = PdfImageStats{};
    s.palette = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
}

// Both passes: the first measures each image, the second paints it.
class PageImages : public PdfImageSink {
  public:
    PageImages(PdfPageRead& read, const PdfMatrix& page) : read_(read), page_(page) {}

    bool drawing = false;
    DecodedRaster* canvas = nullptr;

    void Place(PdfDocument& doc, const PdfObject& dict, std::string_view data, const PdfMatrix& ctm,
               ColorRef fill) override {
        PdfImageInfo info;
        if (ReadPdfImage(doc, dict, info) != 0 || info.width <= 0 || info.height <= 0) {
            ++read_.imagesRefused;
            return;
        }
        if (!drawing) return Measure(info, ctm);
        if (!canvas) return;
        PdfDecodedImage image;
        if (DecodePdfImage(doc, info, data, image) != 0) {
            ++read_.imagesRefused;
            return;
        }
        PaintPdfImage(image, ConcatPdfMatrix(ctm, page_), info.imageMask, fill, *canvas);
    }

  private:
    void Measure(const PdfImageInfo& info, const PdfMatrix& ctm) {
        PdfImageStats& s = read_.stats;
        const double across = std::hypot(ctm.a, ctm.b) / double(info.width);
        const double down = std::hypot(ctm.c, ctm.d) / double(info.height);
        if (std::isfinite(across) && across > 0) s.smallestX = std::min(s.smallestX, across);
        if (std::isfinite(down) && down > 0) s.smallestY = std::min(s.smallestY, down);
        int bits = 24;
        std::vector<RgbQuad> colours;
        const bool paletted = PaletteOf(info, &bits, colours);
        if (paletted && s.deepest < 24) {
            if (s.placed == 0) s.mergeable = true;
            for (const RgbQuad& c : colours) {
                if (!s.mergeable) break;
                const bool known = std::any_of(s.palette.begin(), s.palette.end(), [&](const RgbQuad& q) {
                    return q.rgbRed == c.rgbRed && q.rgbGreen == c.rgbGreen && q.rgbBlue == c.rgbBlue;
                });
                if (known) continue;
                if (s.palette.size() >= 256)
                    s.mergeable = false;
                else
                    s.palette.push_back(c);
            }
        } else {
            s.mergeable = false;
        }
        s.deepest = std::max(s.deepest, bits);
        ++s.placed;
        if (info.imageMask) s.stencilSeen = true;
    }

    PdfPageRead& read_;
    PdfMatrix page_;
};

void PutIndex(uint8_t* row, int64_t x, int bits, uint8_t index) {
    if (bits == 8) {
        row[x] = index;
    } else if (bits == 4) {
        uint8_t& b = row[x / 2];
        b = x % 2 ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
    } else {
        const auto mask = uint8_t(0x80 >> (x % 8));
        row[x / 8] = index ? uint8_t(row[x / 8] | mask) : uint8_t(row[x / 8] & ~mask);
    }
}

} // namespace

void PaintPdfImage(const PdfDecodedImage& image, const PdfMatrix& m, bool stencil, ColorRef fill,
                   DecodedRaster& canvas) {
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() < image.RowBytes() * size_t(image.height))
        return;
    const double det = m.a * m.d - m.b * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;
    // The inverse: canvas point to the unit square.
    const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    const double ie = -(m.e * ia + m.f * ic), jf = -(m.e * ib + m.f * id);
    const auto& h = canvas.Header();
    const int64_t cw = h.biWidth, ch = std::abs(h.biHeight);
    const int bits = h.biBitCount;
    // The canvas pixels the image can reach.
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const PointD corner : {PointD{0, 0}, PointD{1, 0}, PointD{0, 1}, PointD{1, 1}}) {
        const PointD p = TransformPdfPoint(m, corner);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const int64_t cx0 = int64_t(std::max(0.0, std::floor(x0))), cx1 = int64_t(std::min(double(cw), std::ceil(x1)));
    const int64_t cy0 = int64_t(std::max(0.0, std::floor(y0))), cy1 = int64_t(std::min(double(ch), std::ceil(y1)));
    if (cx0 >= cx1 || cy0 >= cy1) return;

    // Colours of the image's entries on this canvas: canvas indexes, or blue, green, red.
    const RgbQuad* table = canvas.Info().bmiColors.data();
    const int tableSize = bits <= 8 ? int(std::min<size_t>(canvas.Info().bmiColors.size(), size_t(1) << bits)) : 0;
    std::unordered_map<uint32_t, uint8_t> exact;
    for (int i = tableSize - 1; i >= 0; --i)
        exact[Key(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)] = uint8_t(i);
    auto indexOf = [&](uint8_t r, uint8_t g, uint8_t b) -> uint8_t {
        if (auto it = exact.find(Key(r, g, b)); it != exact.end()) return it->second;
        return FindNearestPaletteEntry(r, g, b, table, tableSize);
    };
    const size_t entries = image.bits <= 8 ? image.palette.size() / 3 : 0;
    std::vector<uint8_t> entryIndex(entries), entryRgb(entries * 3);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = image.palette.data() + 3 * i;
        entryRgb[3 * i] = e[0], entryRgb[3 * i + 1] = e[1], entryRgb[3 * i + 2] = e[2];
        if (tableSize) entryIndex[i] = indexOf(e[0], e[1], e[2]);
    }
    const uint8_t fr = platform::gdi::GetRValue(fill), fg = platform::gdi::GetGValue(fill),
                  fb = platform::gdi::GetBValue(fill);
    const uint8_t fillIndex = tableSize ? indexOf(fr, fg, fb) : 0;

    const size_t rowBytes = image.RowBytes();
    const double w = double(image.width), hgt = double(image.height);
    for (int64_t y = cy0; y < cy1; ++y) {
        uint8_t* row = canvas.Row(y);
        const double py = double(y) + 0.5;
        for (int64_t x = cx0; x < cx1; ++x) {
            const double px = double(x) + 0.5;
            const double u = px * ia + py * ic + ie, v = px * ib + py * id + jf;
            if (!(u >= 0 && u < 1 && v > 0 && v <= 1)) continue;
            const auto sx = std::min(int64_t(u * w), image.width - 1);
            const auto sy = std::min(int64_t((1 - v) * hgt), image.height - 1);
            const uint8_t* src = image.pixels.data() + size_t(sy) * rowBytes;
            size_t entry = 0;
            uint8_t rgb[3];
            if (image.bits == 24) {
                std::memcpy(rgb, src + 3 * sx, 3);
            } else {
                entry = image.bits == 1 ? (src[sx / 8] >> (7 - sx % 8)) & 1 : src[sx];
                if (stencil) {
                    if (entry != 0) continue; // only the mask's 0 samples paint
                    rgb[0] = fr, rgb[1] = fg, rgb[2] = fb;
                } else if (entry < entries) {
                    std::memcpy(rgb, &entryRgb[3 * entry], 3);
                } else {
                    rgb[0] = rgb[1] = rgb[2] = uint8_t(entry);
                }
            }
            if (bits == 24) {
                row[3 * x] = rgb[2], row[3 * x + 1] = rgb[1], row[3 * x + 2] = rgb[0];
            } else {
                const uint8_t index = stencil                        ? fillIndex
                                      : image.bits != 24 && entry < entries ? entryIndex[entry]
                                                                            : indexOf(rgb[0], rgb[1], rgb[2]);
                PutIndex(row, x, bits, index);
            }
        }
    }
}

bool IsOwnPdfFile(std::string_view bytes) {
    const size_t at = bytes.find("/Creator");
    if (at == std::string_view::npos) return false;
    const size_t end = bytes.find_first_of("\r\n", at);
    const std::string_view rest = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    return rest.find(PdfInfoTexts{}.creator) != std::string_view::npos;
}

namespace {

// A page's error, with the file it is in when known.
void ShowPageError(const PdfDocument& doc, const std::string& message) {
    if (doc.Name().empty()) ShowMessage(message, "PDF file error");
    else ShowMessage2(doc.Name(), message, "PDF file error");
}

std::string BoundMessage(const PdfContentReport& report) {
    return "The page asks for " + report.limit + "; the page was not read";
}

} // namespace

int ReadPdfPage(PdfDocument& doc, size_t pageIndex, platform::gdi::DcHandle dc, bool wantRaster, bool wantVectors,
                PdfPageRead& out, int extraTurn) {
    const std::vector<PdfPage>& pages = doc.Pages();
    if (pageIndex >= pages.size()) {
        ShowMessage("The page is not in the file", "PDF file error");
        return -1;
    }
    const PdfPage& page = pages[pageIndex];
    out = PdfPageRead{};
    ResetStats(out.stats);
    out.rotate = ((page.rotate + extraTurn) % 360 + 360) % 360 / 90 * 90;

    doc.ClearDamage();
    // Measuring pass: the images alone.
    PdfContentOptions options = PdfPageContentOptions(page, 1.0);
    options.rotate = out.rotate;
    options.drawVectors = false;
    options.loadText = false;
    {
        PageImages measure(out, PdfPageToRasterMatrix(options));
        options.images = &measure;
        std::string message;
        PdfContentReport measured;
        const int rc = InterpretPdfPage(doc, pageIndex, options, &measured, &message);
        if (rc == -2) {
            ShowPageError(doc, message);
            return -1;
        }
        // The bounds are met in this pass already: the page is refused before anything is drawn.
        if (rc == -3) {
            ShowPageError(doc, BoundMessage(measured));
            return -1;
        }
    }

    // The scale: the finest image gets one raster pixel a sample, up to the dpi limit.
    double s = 1.0;
    const PdfImageStats& stats = out.stats;
    if (stats.placed > 0 && (stats.smallestX < DBL_MAX || stats.smallestY < DBL_MAX)) {
        s = std::max(stats.smallestX < DBL_MAX ? 1 / stats.smallestX : 0.0,
                     stats.smallestY < DBL_MAX ? 1 / stats.smallestY : 0.0);
        const double limit = ApplicationDefaults.PdfPointScale;
        // A limit of 0 dpi would squeeze the page to nothing: it means no enlargement.
        s = std::min(s, limit > 0 ? limit : 1.0);
        const double rounded = RoundHalfAway(s * 1000) * 0.001;
        if (rounded > 0.99 && rounded < 1.01) s = 1.0;
        if (!(s > 0) || !std::isfinite(s)) s = 1.0;
    }
    options.scaleX = options.scaleY = s;
    PdfPageRasterSize(options, &out.width, &out.height);
    // A page beyond the largest raster side is drawn smaller.
    const double longest = std::max(out.width, out.height);
    if (longest > kMaxCanvasSide) {
        s *= kMaxCanvasSide / longest;
        options.scaleX = options.scaleY = s;
        PdfPageRasterSize(options, &out.width, &out.height);
    }
    out.scale = s;
    out.dpi = int(RoundHalfAway(72 * s));

    // The page raster, made white, at the depth the images need.
    if (wantRaster && stats.placed > 0) {
        int depth = stats.deepest;
        if (stats.mergeable) {
            if (depth < 4 && stats.palette.size() > 2) depth = 4;
            if (depth < 8 && stats.palette.size() > 16) depth = 8;
            if (stats.stencilSeen && (depth == 4 || depth == 8)) depth = 24;
        } else {
            depth = 24;
        }
        const int64_t cw = std::max<int64_t>(1, int64_t(std::ceil(out.width - 1e-6)));
        const int64_t ch = std::max<int64_t>(1, int64_t(std::ceil(out.height - 1e-6)));
        const size_t colours = depth <= 8 ? size_t(1) << depth : 0;
        auto canvas = std::make_unique<DecodedRaster>();
        const uint64_t stride = (uint64_t(cw) * uint64_t(depth) + 31) / 32 * 4;
        if (stride * uint64_t(ch) > kMaxCanvasBytes || !canvas->Describe(cw, ch, depth, colours)) {
            ShowMessage("Could not allocate New Image memory", "Memory Allocation Error");
            return -10;
        }
        // The table goes in before the section is made: the bitmap takes its colours from it.
        auto& table = canvas->Info().bmiColors;
        uint8_t white = 0xFF;
        if (depth <= 8) {
            for (size_t i = 0; i < colours; ++i)
                table[i] = i < stats.palette.size() ? stats.palette[i] : RgbQuad{255, 255, 255, 0};
            white = 1; // entry 1 of the page palette
            if (depth == 1) white = 0xFF;
            else if (depth == 4) white = 0x11;
        }
        canvas->Header().biXPelsPerMeter = out.dpi;
        canvas->Header().biYPelsPerMeter = out.dpi;
        if (canvas->Allocate(dc) != 0) {
            ShowMessage("Could not allocate New Image memory", "Memory Allocation Error");
            return -10;
        }
        for (int64_t y = 0; y < ch; ++y)
            std::memset(canvas->Row(y), white, size_t(canvas->Stride()));
        out.raster = std::move(canvas);
    }

    // Drawing pass.
    options.drawVectors = wantVectors;
    options.loadText = wantVectors && PdfImportOptions.LoadPdfText == 1;
    options.loadSolidWhiteRectangles = PdfImportOptions.LoadSolidWhiteRectangles == 1;
    options.foreignFile = !IsOwnPdfFile(doc.Bytes());
    PageImages draw(out, PdfPageToRasterMatrix(options));
    draw.drawing = true;
    draw.canvas = out.raster.get();
    options.images = out.raster ? &draw : nullptr;
    if (!options.drawVectors && !options.loadText && !options.images) return 0;
    std::string message;
    const int rc = InterpretPdfPage(doc, pageIndex, options, &out.report, &message);
    if (rc == -2 || rc == -3) {
        ShowPageError(doc, rc == -2 ? message : BoundMessage(out.report));
        out.raster.reset();
        return -1;
    }
    if (rc != 0) {
        out.raster.reset();
        return -1;
    }
    // What a damaged or cut file still held is kept, and the loss is said, so a command file
    // counts the page as failed instead of passing part of it off as the whole.
    if (!doc.Damage().empty())
        ShowPageError(doc, "The file is damaged: " + doc.Damage() +
                               "; the page holds only what was read before it");
    return 0;
}

} // namespace pdf
