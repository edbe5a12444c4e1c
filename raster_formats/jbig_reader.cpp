// JBIG and JBIG2 readers. Both formats store 1 for black, the raster 1 for white, so the rows are
// inverted on the way in. Each decoder's memory is bounded before it allocates the page.
#include "raster_formats/jbig_reader.h"

#include "core/raster/state.h"
#include "platform/system/byte_reader.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <jbig.h>
#include <jbig2.h>
}

using namespace platform::ui;

namespace {

// The most bytes a decoder may hold for one bilevel page, and per byte of input: a blank page
// codes to almost nothing, but a page a million times its file is a hostile header.
constexpr uint64_t BilevelDecoderLimit = uint64_t(1) << 30;
constexpr uint64_t BilevelExpansionLimit = uint64_t(1) << 20;

uint64_t DecoderLimitFor(size_t inputBytes) {
    return std::min<uint64_t>(BilevelDecoderLimit, uint64_t(inputBytes) * BilevelExpansionLimit + (1u << 16));
}

void ShowJbigError(const char* text) {
    ShowMessage(text, "JBIG Error", MB_OK | MB_ICONINFORMATION);
}

bool DescribeBilevelPage(DecodedRaster& raster, int64_t width, int64_t height) {
    if (!raster.Describe(width, height, 1, 2)) return false;
    raster.Info().bmiColors[0] = platform::gdi::RgbQuad{0, 0, 0, 0};
    raster.Info().bmiColors[1] = platform::gdi::RgbQuad{255, 255, 255, 0};
    return true;
}

// Copies rows of `rowBytes` (1 black) into the raster (1 white).
void CopyInvertedRows(DecodedRaster& raster, const uint8_t* data, size_t rowBytes, size_t stride,
                      int64_t height) {
    const size_t keep = std::min<size_t>(rowBytes, size_t(raster.Stride()));
    const int progressEvery = std::max<int>(1, int((height + 10) / 10));
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = raster.Row(y);
        std::memcpy(row, data + size_t(y) * stride, keep);
        InvertBytes(row, raster.Stride());
        if (y % progressEvery == 0 || y + 1 == height) ShowProgressStep(1);
    }
}

struct JbigDecoder {
    jbg_dec_state state;
    JbigDecoder() { jbg_dec_init(&state); }
    ~JbigDecoder() { jbg_dec_free(&state); }
};

// An allocator that refuses to let the decoder hold more than the limit in all.
struct CountingAllocator {
    Jbig2Allocator base;
    uint64_t used = 0;
    uint64_t limit = BilevelDecoderLimit;
};

constexpr size_t AllocationHeader = 16;

void* CountedAlloc(Jbig2Allocator* a, size_t size) {
    auto* c = reinterpret_cast<CountingAllocator*>(a);
    if (size > c->limit - std::min(c->used, c->limit)) return nullptr;
    auto* p = static_cast<uint8_t*>(std::malloc(size + AllocationHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof(size));
    c->used += size;
    return p + AllocationHeader;
}

void CountedFree(Jbig2Allocator* a, void* p) {
    if (!p) return;
    auto* c = reinterpret_cast<CountingAllocator*>(a);
    uint8_t* block = static_cast<uint8_t*>(p) - AllocationHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof(size));
    c->used -= std::min<uint64_t>(size, c->used);
    std::free(block);
}

void* CountedRealloc(Jbig2Allocator* a, void* p, size_t size) {
    if (!p) return CountedAlloc(a, size);
    auto* c = reinterpret_cast<CountingAllocator*>(a);
    uint8_t* block = static_cast<uint8_t*>(p) - AllocationHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof(old));
    if (size > old && size - old > c->limit - std::min(c->used, c->limit)) return nullptr;
    auto* grown = static_cast<uint8_t*>(std::realloc(block, size + AllocationHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof(size));
    c->used = c->used - std::min<uint64_t>(old, c->used) + size;
    return grown + AllocationHeader;
}

struct Jbig2Messages {
    int verbosity = 1;
    int shown = 0;
    int damage = 0; // warnings and fatal errors: the decoder found the data damaged
};

// A damaged stream can give thousands of warnings; the first few are shown.
constexpr int Jbig2MessagesShown = 4;

void ReportJbig2Message(void* data, const char* message, Jbig2Severity severity, uint32_t segment) {
    auto* m = static_cast<Jbig2Messages*>(data);
    const char* word = "unknown message";
    bool show = false;
    switch (severity) {
    case JBIG2_SEVERITY_DEBUG:
        word = "DEBUG";
        show = m->verbosity >= 3;
        break;
    case JBIG2_SEVERITY_INFO:
        word = "info";
        show = m->verbosity >= 2;
        break;
    case JBIG2_SEVERITY_WARNING:
        word = "WARNING";
        show = m->verbosity > 0;
        break;
    case JBIG2_SEVERITY_FATAL:
        word = "FATAL ERROR";
        show = true;
        break;
    default:
        break;
    }
    if (severity == JBIG2_SEVERITY_WARNING || severity == JBIG2_SEVERITY_FATAL) ++m->damage;
    if (!show || m->shown >= Jbig2MessagesShown) return;
    ++m->shown;
    char part[32] = "";
    if (segment != uint32_t(-1)) std::snprintf(part, sizeof(part), "(segment 0x%02x)", unsigned(segment));
    ShowMessage(FormatMessage("GetJBIG2Image %s %s %s\n", word, message ? message : "", part), "JBIG2 INFO");
}

// Feeds data in chunks as a stream reader would. False when the decoder refused them.
bool FeedJbig2(Jbig2Ctx* ctx, const uint8_t* data, size_t size) {
    for (size_t pos = 0; pos < size; pos += 4096)
        if (jbig2_data_in(ctx, data + pos, std::min<size_t>(4096, size - pos)) < 0) return false;
    return true;
}

struct PageResolution {
    uint32_t x = 0, y = 0; // pixels per metre
};

// What the segment headers say about the stream: the resolutions of the page information
// segments in stream order, and whether a segment runs past the end of the data (the file was
// cut short; the decoder drops such a segment without a word). A header this cannot follow (the
// long form of the referred-to count, an unknown data length) ends the walk without a verdict.
struct Jbig2Layout {
    std::vector<PageResolution> pages;
    bool cutShort = false;
    // The largest extent any page, stripe end or region declares, in pixels: the decoder makes
    // a page that big before it reads a row, from a header of a few bytes.
    uint64_t widest = 0, tallest = 0;
};

// A page beyond these is refused before the decoder is fed: it is decoded whole whatever tile
// is kept, and the largest whole raster is 65536 x 65536.
constexpr uint64_t Jbig2MaxPageSide = uint64_t(1) << 20;
constexpr uint64_t Jbig2MaxPagePixels = uint64_t(1) << 32;

// The segment types the layout walk acts on; every other segment is skipped by its length.
constexpr uint8_t Jbig2PageInformation = 48;
constexpr uint8_t Jbig2EndOfStripe = 50;
constexpr uint8_t Jbig2EndOfFile = 51;

// Text, halftone, generic and refinement regions, immediate and intermediate: their data open
// with the region's width, height, x and y.
bool IsJbig2Region(uint8_t type) {
    constexpr uint8_t kRegions[] = {4, 6, 7, 20, 22, 23, 36, 38, 39, 40, 42, 43};
    return std::find(std::begin(kRegions), std::end(kRegions), type) != std::end(kRegions);
}

struct Jbig2SegmentHeader {
    uint8_t type = 0;
    uint32_t length = 0;
};

// Reads one segment header; false at the end of the data, with *partial when only part of a
// header is there, and *unknown when the header cannot be followed.
bool ReadJbig2SegmentHeader(platform::system::ByteReader& in, Jbig2SegmentHeader* h, bool* partial,
                            bool* unknown) {
    if (in.Remaining() == 0) return false;
    const uint32_t number = in.U32BE();
    const uint8_t flags = in.U8();
    const uint64_t referred = in.U8() >> 5;
    if (referred == 7) {
        *unknown = true;
        return false;
    }
    in.Skip(referred * (number <= 256 ? 1 : number <= 65536 ? 2 : 4));
    in.Skip((flags & 0x40) ? 4 : 1);
    h->length = in.U32BE();
    h->type = flags & 0x3F;
    if (!in.Ok()) {
        *partial = true;
        return false;
    }
    if (h->length == 0xFFFFFFFFu) {
        *unknown = true;
        return false;
    }
    return true;
}

void TakeResolution(const uint8_t* data, size_t size, std::vector<PageResolution>& pages) {
    if (size < 16) return;
    platform::system::ByteReader page(data, size);
    page.Skip(8);
    PageResolution r;
    r.x = page.U32BE();
    r.y = page.U32BE();
    if (page.Ok()) pages.push_back(r);
}

// What a segment's data declare of the page's size: a page's width and height (an unknown
// height of a striped page aside), the row a stripe ends on, a region's far corner.
void TakeExtent(uint8_t type, const uint8_t* data, size_t size, Jbig2Layout& layout) {
    platform::system::ByteReader in(data, size);
    uint64_t right = 0, bottom = 0;
    if (type == Jbig2PageInformation) {
        right = in.U32BE();
        const uint32_t height = in.U32BE();
        if (height != 0xFFFFFFFFu) bottom = height;
    } else if (type == Jbig2EndOfStripe) {
        bottom = uint64_t(in.U32BE()) + 1;
    } else if (IsJbig2Region(type)) {
        const uint64_t width = in.U32BE(), height = in.U32BE(), x = in.U32BE(), y = in.U32BE();
        right = x + width;
        bottom = y + height;
    } else {
        return;
    }
    if (!in.Ok()) return;
    layout.widest = std::max(layout.widest, right);
    layout.tallest = std::max(layout.tallest, bottom);
}

Jbig2Layout ReadJbig2Layout(const std::vector<uint8_t>& bytes, bool fileHeader) {
    Jbig2Layout layout;
    platform::system::ByteReader in(bytes);
    bool sequential = true;
    if (fileHeader) {
        in.Skip(8);
        const uint8_t flags = in.U8();
        sequential = (flags & 1) != 0;
        if (!(flags & 2)) in.Skip(4);
        if (!in.Ok()) {
            layout.cutShort = true;
            return layout;
        }
    }
    bool cut = false, partial = false, unknown = false;
    Jbig2SegmentHeader h;
    if (sequential) {
        while (ReadJbig2SegmentHeader(in, &h, &partial, &unknown)) {
            if (h.length > in.Remaining()) {
                cut = true;
                break;
            }
            if (h.type == Jbig2PageInformation) TakeResolution(in.Data() + in.Position(), h.length, layout.pages);
            TakeExtent(h.type, in.Data() + in.Position(), h.length, layout);
            in.Skip(h.length);
        }
        // A stream inside a PDF may end in a line end, too short for a header; a file may not.
        if (partial && fileHeader) cut = true;
    } else {
        // Every header first, up to the end-of-file segment; then the data in the same order.
        std::vector<Jbig2SegmentHeader> headers;
        bool ended = false;
        while (!ended && ReadJbig2SegmentHeader(in, &h, &partial, &unknown)) {
            headers.push_back(h);
            ended = h.type == Jbig2EndOfFile;
        }
        if (!ended && !unknown) cut = true;
        for (size_t i = 0; i < headers.size() && !cut && !unknown; ++i) {
            if (headers[i].length > in.Remaining()) {
                cut = true;
                break;
            }
            if (headers[i].type == Jbig2PageInformation)
                TakeResolution(in.Data() + in.Position(), headers[i].length, layout.pages);
            TakeExtent(headers[i].type, in.Data() + in.Position(), headers[i].length, layout);
            in.Skip(headers[i].length);
        }
    }
    layout.cutShort = cut && !unknown;
    return layout;
}

// A page as the decoder delivered it, before anything of the program is touched.
struct Jbig2DecodedPage {
    std::unique_ptr<DecodedRaster> raster; // normal reads only
    std::vector<uint8_t> rows;             // pass-through: the page's rows as stored
    int width = 0, height = 0;
};

} // namespace

int ReadJbigFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    // The header gives the size; a page the decoder could not hold is refused before decoding.
    if (bytes.size() < 20) {
        ShowMessage("Invalid JBIG data", "JBIG ERROR");
        return -1;
    }
    const auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    const uint64_t planes = std::max<uint64_t>(1, bytes[2]);
    const uint64_t headerWidth = be32(4), headerHeight = be32(8);
    if (headerWidth == 0 || headerWidth > INT32_MAX ||
        (headerWidth + 7) / 8 * std::min<uint64_t>(headerHeight, INT32_MAX) * planes >
            DecoderLimitFor(bytes.size())) {
        ShowMessage("Image too large", "JBIG ERROR");
        return -1;
    }
    JbigDecoder decoder;
    jbg_dec_maxsize(&decoder.state, (unsigned long)headerWidth, (unsigned long)INT32_MAX);
    int result = JBG_EAGAIN;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t used = 0;
        const size_t chunk = std::min<size_t>(4096, bytes.size() - pos);
        result = jbg_dec_in(&decoder.state, const_cast<unsigned char*>(bytes.data() + pos), chunk, &used);
        pos += used;
        if (result == JBG_EOK) break;
        if (result != JBG_EAGAIN && result != JBG_EOK_INTR) {
            ShowMessage(jbg_strerror(result), "JBIG ERROR");
            break;
        }
        if (used == 0 && result == JBG_EAGAIN) break;
    }
    // The decoder's image exists only once the whole image is decoded.
    if (result != JBG_EOK) {
        if (result == JBG_EAGAIN) ShowMessage("Unexpected end of input data", "JBIG ERROR");
        return -1;
    }
    const long width = long(jbg_dec_getwidth(&decoder.state));
    const long height = long(jbg_dec_getheight(&decoder.state));
    const int planeCount = jbg_dec_getplanes(&decoder.state);
    const unsigned char* image = jbg_dec_getimage(&decoder.state, 0);
    const unsigned long size = jbg_dec_getsize(&decoder.state);
    if (!image || width <= 0 || height <= 0 ||
        size < (unsigned long)((width + 7) / 8) * (unsigned long)height)
        return -1;
    ShowMessage(FormatMessage("width = %d\n height = %d\n planes = %d\n size = %d\n", int(width), int(height),
                              planeCount, int(size)),
                "JBIG Information", MB_OK | MB_ICONINFORMATION);
    DecodedRaster raster;
    if (!DescribeBilevelPage(raster, width, height)) {
        ShowJbigError("Problem with allocating Colour Table");
        return -1;
    }
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) {
        ShowJbigError("Problem in RasterImageHandle");
        return -1;
    }
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File");
    const size_t rowBytes = size_t(size / (unsigned long)height);
    CopyInvertedRows(raster, image, rowBytes, rowBytes, height);
    ShowProgressStep(0);
    return raster.Adopt(dc, int32_t((width + 7) / 8)) == 0 ? 0 : -1;
}

int ReadJbig2File(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    static const uint8_t fileHeader[8] = {0x97, 'J', 'B', '2', 0x0D, 0x0A, 0x1A, 0x0A};
    const bool hasFileHeader = bytes.size() >= 8 && std::memcmp(bytes.data(), fileHeader, 8) == 0;
    const PdfImageExchangeState& pdf = PdfImageExchange;
    const bool passThrough = pdf.PdfPassThrough == 1;
    const bool headerOnly = pdf.PdfImageReadActive == 1 && !passThrough;
    const bool useGlobals = pdf.Jbig2GlobalsPresent == 1 && !pdf.Jbig2Globals.empty();

    // Decoding: the contexts, the data fed in, the pages taken out into rasters of their own.
    const Jbig2Layout layout = ReadJbig2Layout(bytes, hasFileHeader);
    if (layout.widest > Jbig2MaxPageSide || layout.tallest > Jbig2MaxPageSide ||
        layout.widest * layout.tallest > Jbig2MaxPagePixels) {
        ShowMessage(
            FormatMessage("The image declares a page of %llu x %llu pixels; pages over %llu pixels a side "
                          "or %llu pixels in all are not read",
                          static_cast<unsigned long long>(layout.widest),
                          static_cast<unsigned long long>(layout.tallest),
                          static_cast<unsigned long long>(Jbig2MaxPageSide),
                          static_cast<unsigned long long>(Jbig2MaxPagePixels)),
            "JBIG2 ERROR");
        return -1;
    }
    CountingAllocator allocator;
    allocator.limit = DecoderLimitFor(bytes.size() + (useGlobals ? pdf.Jbig2Globals.size() : 0));
    allocator.base = Jbig2Allocator{CountedAlloc, CountedFree, CountedRealloc};
    Jbig2Messages messages;
    Jbig2GlobalCtx* globals = nullptr;
    if (useGlobals) {
        Jbig2Ctx* g =
            jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, ReportJbig2Message, &messages);
        if (!g) return -1;
        if (!FeedJbig2(g, pdf.Jbig2Globals.data(), pdf.Jbig2Globals.size())) {
            jbig2_ctx_free(g);
            return -1;
        }
        globals = jbig2_make_global_ctx(g);
    }
    // A file with its own header is read as a file; bare segments as a PDF stream holds them.
    Jbig2Ctx* ctx = jbig2_ctx_new(&allocator.base, hasFileHeader ? Jbig2Options(0) : JBIG2_OPTIONS_EMBEDDED,
                                  globals, ReportJbig2Message, &messages);
    auto finish = [&](int result) {
        if (ctx) jbig2_ctx_free(ctx);
        if (globals) jbig2_global_ctx_free(globals);
        ShowProgressStep(0);
        return result;
    };
    if (!ctx || !FeedJbig2(ctx, bytes.data(), bytes.size())) return finish(-1);
    jbig2_complete_page(ctx);
    Jbig2DecodedPage kept;
    std::vector<uint8_t> passed;
    int pages = 0;
    while (Jbig2Image* page = jbig2_page_out(ctx)) {
        ++pages;
        Jbig2DecodedPage decoded;
        decoded.width = int(page->width);
        decoded.height = int(page->height);
        bool ok = true;
        if (passThrough) {
            decoded.rows.assign(page->data, page->data + size_t(page->stride) * page->height);
        } else if (!headerOnly) {
            decoded.raster = std::make_unique<DecodedRaster>();
            DecodedRaster& raster = *decoded.raster;
            if (!DescribeBilevelPage(raster, page->width, page->height)) {
                ShowJbigError("Problem with allocating Colour Table");
                ok = false;
            } else {
                ShowStatusMessage("Allocating Image Memory ..");
                if (raster.Allocate(dc) != 0) {
                    ShowJbigError("Problem in RasterImageHandle");
                    ok = false;
                } else {
                    ShowProgressStep(0);
                    ShowStatusMessage("Reading Raster File");
                    CopyInvertedRows(raster, page->data, (size_t(page->width) + 7) / 8, page->stride,
                                     page->height);
                    if (size_t(pages) <= layout.pages.size()) {
                        const PageResolution& r = layout.pages[size_t(pages) - 1];
                        raster.Header().biXPelsPerMeter = int32_t(std::min<uint32_t>(r.x, INT32_MAX));
                        raster.Header().biYPelsPerMeter = int32_t(std::min<uint32_t>(r.y, INT32_MAX));
                    }
                }
            }
        }
        jbig2_release_page(ctx, page);
        if (!ok) return finish(-1);
        // Every page goes to the PDF code, in order.
        passed.insert(passed.end(), decoded.rows.begin(), decoded.rows.end());
        decoded.rows.clear();
        kept = std::move(decoded);
        if (headerOnly) break;
    }
    const bool damaged = layout.cutShort || messages.damage > 0;
    const char* problem = layout.cutShort ? "The file ends inside one of its segments."
                                          : "The JBIG2 decoder reported damaged data.";
    if (pages == 0) {
        if (damaged && !headerOnly && !passThrough) ReportDamagedRasterFile(problem, false);
        return finish(-1);
    }

    // Commit: the sizes for the PDF code, or the last page in place of the working raster.
    if (passThrough || headerOnly) {
        auto& out = PdfImageExchange.PassThroughOutput;
        out.insert(out.end(), passed.begin(), passed.end());
        PdfImageExchange.HeaderWidth = kept.width;
        PdfImageExchange.HeaderHeight = kept.height;
        if (headerOnly) PdfImageExchange.HeaderBits = 1;
        return finish(0);
    }
    const int32_t rowBytes = int32_t((int64_t(kept.raster->Header().biWidth) + 7) / 8);
    if (kept.raster->Adopt(dc, rowBytes) != 0) return finish(-1);
    if (damaged) ReportDamagedRasterFile(problem, true);
    return finish(0);
}
