// JPEG 2000 reader over OpenJPEG: the data are decoded from memory and every component is
// sampled at its own subsampling, so chroma-subsampled and sYCC images come out in their colours.
#include "raster_formats/jpeg2000_reader.h"

#include "core/raster/state.h"
#include "platform/system/paths.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <openjpeg.h>

using namespace platform::ui;

namespace {

// OpenJPEG keeps every decoded sample as a 32-bit value; more than this is refused before decoding.
constexpr uint64_t Jpeg2000SampleBytesLimit = uint64_t(2) << 30;
// Samples per byte of the file: even an empty image codes each tile in a few bytes.
constexpr uint64_t Jpeg2000ExpansionLimit = uint64_t(1) << 18;

// Read cursor over the caller's byte vector, which it does not own; the three stream callbacks
// share it. They keep pos at or below size, so that size - pos cannot wrap round to a huge count.
struct MemoryStream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const size_t left = s->size - s->pos;
    // OpenJPEG takes the value -1, not 0, as the end of the stream.
    if (left == 0) return OPJ_SIZE_T(-1);
    // The last read may be short: with 10 bytes left, a request for 65536 returns 10, and the next
    // call reports the end.
    const size_t n = std::min<size_t>(count, left);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

// Moves forward only and returns the distance really covered, which is less than count when the
// data end first.
OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (count < 0) return -1;
    const size_t n = std::min<size_t>(size_t(count), s->size - s->pos);
    s->pos += n;
    return OPJ_OFF_T(n);
}

// Takes an absolute position. An offset equal to size is accepted; the next read then reports the
// end.
OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (offset < 0 || uint64_t(offset) > s->size) return OPJ_FALSE;
    s->pos = size_t(offset);
    return OPJ_TRUE;
}

struct Jpeg2000Messages {
    std::string firstError;
};

// Keeps the first error and drops later ones; ReadJpeg2000File shows it when a library call fails.
// `user` must point to a living Jpeg2000Messages as long as the codec exists.
void Jpeg2000ErrorHandler(const char* text, void* user) {
    auto* m = static_cast<Jpeg2000Messages*>(user);
    if (m->firstError.empty() && text) m->firstError = text;
}
void Jpeg2000QuietHandler(const char*, void*) {}

// The decoder for the data: their own signature first, else the tag.
OPJ_CODEC_FORMAT ChooseCodec(const std::vector<uint8_t>& bytes, bool pdfMode) {
    static const uint8_t jp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), jp2Signature, 12) == 0) return OPJ_CODEC_JP2;
    if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF && bytes[3] == 0x51)
        return OPJ_CODEC_J2K;
    // In PDF mode the tag is not consulted: data with neither signature are tried as JP2.
    if (pdfMode) return OPJ_CODEC_JP2;
    // Upper case makes the search blind to the tag's spelling. The first match wins, and a tag
    // that names none of the three falls through to a bare codestream.
    const std::string tag = platform::system::ToUpperAscii(RasterDocumentNames.RasterTypeTag);
    if (tag.find("J2K") != std::string::npos) return OPJ_CODEC_J2K;
    if (tag.find("JP2") != std::string::npos) return OPJ_CODEC_JP2;
    if (tag.find("JPT") != std::string::npos) return OPJ_CODEC_JPT;
    return OPJ_CODEC_J2K;
}

// Rounds up: 5 / 2 gives 3. The sum is made in 64 bits because a + b - 1 can pass the 32-bit
// range. A zero divisor returns a unchanged.
uint32_t CeilDiv(uint32_t a, uint32_t b) {
    return b == 0 ? a : uint32_t((uint64_t(a) + b - 1) / b);
}

// A component's sample at the position of pixel (x, y) of the first component, as 0..255.
struct ComponentReader {
    // Borrowed from the image given to Bind, so a reader must not outlive that image.
    const opj_image_comp_t* comp = nullptr;
    uint32_t rx = 1, ry = 1; // subsampling relative to the first component
    int32_t offset = 0;      // signed samples are moved to the unsigned range
    int32_t maxValue = 255;

    // Relates the component's grid to that of component 0. With dx 1 for the first and 2 for this
    // one, rx is 2 and pixels 0 and 1 both read column 0. A component finer than the first would
    // give ratio 0, which is raised to 1 because Raw divides by it.
    void Bind(const opj_image_t* image, int c) {
        comp = &image->comps[c];
        rx = std::max<uint32_t>(1, comp->dx / std::max<uint32_t>(1, image->comps[0].dx));
        ry = std::max<uint32_t>(1, comp->dy / std::max<uint32_t>(1, image->comps[0].dy));
        // Within 1..30 both shifts below stay inside int32_t. Signed 8-bit samples get offset 128,
        // so -128..127 becomes 0..255; maxValue is 255 for 8 bits and 15 for 4.
        const uint32_t prec = std::clamp<uint32_t>(comp->prec, 1, 30);
        offset = comp->sgnd ? int32_t(1) << (prec - 1) : 0;
        maxValue = (int32_t(1) << prec) - 1;
    }
    // Positions past the component's edge repeat its last column or row, as happens when
    // subsampling does not divide the width. Width and height must not be 0, or w - 1 would wrap;
    // ReadJpeg2000File checks this before a reader is used.
    int32_t Raw(uint32_t x, uint32_t y) const {
        const uint32_t cx = std::min(x / rx, comp->w - 1);
        const uint32_t cy = std::min(y / ry, comp->h - 1);
        return comp->data[size_t(cy) * comp->w + cx] + offset;
    }
    // Scaled to 0..255 whatever the precision, so bilevel and 4-bit samples reach full white.
    int Value(uint32_t x, uint32_t y) const {
        // The clamp comes first, so stray decoder values stay in range. With maxValue 15 a sample
        // of 7 becomes 7 * 255 / 15 = 119, and with maxValue 1 a sample of 1 becomes 255.
        const int32_t v = std::clamp(Raw(x, y), 0, maxValue);
        return maxValue == 255 ? v : int(int64_t(v) * 255 / std::max(1, maxValue));
    }
};

uint8_t Clamp255(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// Appends the sample as four bytes, lowest first, whatever the machine's byte order: 300 gives 44,
// 1, 0, 0. Negative values go out in two's complement.
void PutSample(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// Appends the samples to PassThroughOutput pixel by pixel, components interleaved, four bytes
// each. Subsampled components are repeated up to the size of the first one. Nothing is scaled or
// converted to RGB.
int PassJpeg2000ToPdf(const opj_image_t* image) {
    const opj_image_comp_t& first = image->comps[0];
    // Two components count as grey with alpha, and only the first is passed on; components after
    // the fourth are dropped.
    const int comps = image->numcomps >= 4 ? 4 : image->numcomps >= 3 ? 3 : 1;
    auto& out = PdfImageExchange.PassThroughOutput;
    ComponentReader readers[4];
    for (int c = 0; c < comps; ++c)
        readers[c].Bind(image, c);
    const int progressEvery = std::max(1, int((first.h + 10) / 10));
    for (uint32_t y = 0; y < first.h; ++y) {
        // Raw adds the offset for signed samples; taking it off again hands over the values as
        // they were decoded.
        for (uint32_t x = 0; x < first.w; ++x)
            for (int c = 0; c < comps; ++c)
                PutSample(out, readers[c].Raw(x, y) - readers[c].offset);
        if (int(y) % progressEvery == 0 || y + 1 == first.h) ShowProgressStep(1);
    }
    return 0;
}

// Describes, allocates and fills `raster`, but leaves its adoption to the caller. A failure has
// been shown to the user before -1 is returned.
int PutJpeg2000Image(platform::gdi::DcHandle dc, const opj_image_t* image, DecodedRaster& raster) {
    const opj_image_comp_t& first = image->comps[0];
    // Fewer than three components (grey with alpha too) are grey.
    const bool grey = image->numcomps < 3 || image->color_space == OPJ_CLRSPC_GRAY;
    const int bits = grey ? 8 : 24;
    if (!raster.Describe(first.w, first.h, bits, grey ? 256 : 0)) {
        ShowMessage("Problem in RasterImageHandle", "JPEG2K Error", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    // Entry i is grey level i, so the row bytes written below are both index and brightness.
    if (grey)
        for (int i = 0; i < 256; ++i)
            raster.Info().bmiColors[size_t(i)] =
                platform::gdi::RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    if (raster.Allocate(dc) != 0) {
        ShowMessage("Problem in RasterImageHandle", "JPEG2K Error", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    const int comps = grey ? 1 : image->numcomps >= 4 ? 4 : 3;
    ComponentReader readers[4];
    for (int c = 0; c < comps; ++c)
        readers[c].Bind(image, c);
    // Only exactly three components are converted from sYCC; with four, the samples go through the
    // CMYK branch.
    const bool sycc = comps == 3 && image->color_space == OPJ_CLRSPC_SYCC;
    const bool pdfMode = PdfImageExchange.PdfModeActive == 1;
    // Bilevel and 4-bit images are often stored in 8-bit samples of 0..1 or 0..15; they are
    // stretched to the full grey range.
    int stretch = 1;
    // Other precisions are already stretched by ComponentReader::Value, so only 8-bit samples need
    // this look at the largest value. 15 * 17 and 1 * 255 both reach 255; an all-black image keeps
    // factor 1.
    if (grey && readers[0].maxValue == 255) {
        int32_t largest = 0;
        const opj_image_comp_t& c0 = image->comps[0];
        for (size_t i = 0, n = size_t(c0.w) * c0.h; i < n; ++i)
            largest = std::max(largest, c0.data[i] + readers[0].offset);
        if (largest == 1) stretch = 255;
        if (largest == 15) stretch = 17;
    }
    const int progressEvery = std::max(1, int((first.h + 10) / 10));
    for (uint32_t y = 0; y < first.h; ++y) {
        uint8_t* row = raster.Row(int64_t(y));
        for (uint32_t x = 0; x < first.w; ++x) {
            if (grey) {
                row[x] = Clamp255(readers[0].Value(x, y) * stretch);
                continue;
            }
            int red, green, blue;
            if (sycc) {
                // Full-range YCbCr (sYCC), Y first: the inverse of the irreversible colour transform.
                const int yy = readers[0].Value(x, y);
                const int cb = readers[1].Value(x, y) - 128;
                const int cr = readers[2].Value(x, y) - 128;
                // Fixed point with 16 fraction bits; 32768 is the half that rounds. A cr of 100
                // gives (9188100 + 32768) >> 16 = 140. With cb and cr at 0 all three channels
                // equal yy. Results may leave 0..255 and are clamped when stored.
                red = yy + ((91881 * cr + 32768) >> 16);
                green = yy - ((22554 * cb + 46802 * cr + 32768) >> 16);
                blue = yy + ((116130 * cb + 32768) >> 16);
            } else if (comps == 3) {
                red = readers[0].Value(x, y);
                green = readers[1].Value(x, y);
                blue = readers[2].Value(x, y);
            } else {
                const double c = readers[0].Value(x, y), m = readers[1].Value(x, y),
                             ye = readers[2].Value(x, y), k = readers[3].Value(x, y);
                // Outside PDF mode the samples are taken as inverted, 255 meaning no ink, so a
                // product with k is enough: c 255 and k 128 give red 128.
                if (!pdfMode) {
                    red = int(c * k / 255 + 0.5);
                    green = int(m * k / 255 + 0.5);
                    blue = int(ye * k / 255 + 0.5);
                } else if (c == 255 && m == 255 && ye == 255 && k == 255) {
                    // Four full samples are taken as white here; the formula below would turn them
                    // black.
                    red = green = blue = 255;
                } else if (c == 0 && m == 0 && ye == 0 && k == 255) {
                    red = green = blue = 0;
                } else {
                    // Here 255 is full ink. Black is laid on first and the colour covers what is
                    // left: c 0 with k 51 gives kk 0.2 and red 204.
                    const double kk = k / 255;
                    red = int(255 * (1 - (kk + (1 - kk) * c / 255)) + 0.5);
                    green = int(255 * (1 - (kk + (1 - kk) * m / 255)) + 0.5);
                    blue = int(255 * (1 - (kk + (1 - kk) * ye / 255)) + 0.5);
                }
            }
            // DIB rows hold blue, green, red in that order.
            row[3 * x] = Clamp255(blue);
            row[3 * x + 1] = Clamp255(green);
            row[3 * x + 2] = Clamp255(red);
        }
        if (int(y) % progressEvery == 0 || y + 1 == first.h) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    return 0;
}

// Owns the library objects of one decoding.
struct Jpeg2000Decoding {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    // Runs on every return of ReadJpeg2000File, including those before all three objects exist,
    // hence the null tests.
    ~Jpeg2000Decoding() {
        if (image) opj_image_destroy(image);
        if (stream) opj_stream_destroy(stream);
        if (codec) opj_destroy_codec(codec);
    }
};

} // namespace

// Reads the header, checks the sizes, and only then decodes. It ends in one of three ways: header
// fields for the PDF code, samples appended for pass-through, or a raster adopted as the working
// one.
int ReadJpeg2000File(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    ShowStatusMessage("Reading Raster File");
    const PdfImageExchangeState& pdf = PdfImageExchange;
    const bool passThrough = pdf.PdfPassThrough == 1;
    // Pass-through wins when both flags are set.
    const bool headerOnly = pdf.PdfImageReadActive == 1 && !passThrough;
    const bool pdfMode = pdf.PdfModeActive == 1 || pdf.PdfImageReadActive == 1 || passThrough;
    ShowStatusMessage("Decoding JPEG2K image .. please wait");
    ShowProgressStep(0);
    ShowProgressStep(1);

    // `memory` and `messages` are declared before `d` and so are destroyed after it: the stream
    // and codec hold their addresses until they are freed.
    MemoryStream memory{bytes.data(), bytes.size(), 0};
    Jpeg2000Messages messages;
    Jpeg2000Decoding d;
    d.codec = opj_create_decompress(ChooseCodec(bytes, pdfMode));
    if (!d.codec) return -1;
    opj_set_error_handler(d.codec, Jpeg2000ErrorHandler, &messages);
    opj_set_warning_handler(d.codec, Jpeg2000QuietHandler, nullptr);
    opj_set_info_handler(d.codec, Jpeg2000QuietHandler, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    d.stream = opj_stream_create(1 << 16, OPJ_TRUE);
    if (!d.stream) return -1;
    // No free function is given, since the cursor lives on this function's stack.
    opj_stream_set_user_data(d.stream, &memory, nullptr);
    opj_stream_set_user_data_length(d.stream, bytes.size());
    opj_stream_set_read_function(d.stream, StreamRead);
    opj_stream_set_skip_function(d.stream, StreamSkip);
    opj_stream_set_seek_function(d.stream, StreamSeek);
    auto fail = [&]() {
        ShowMessage(messages.firstError.empty() ? std::string("JPEG2K decoding failed") : messages.firstError,
                    "JPEG2K ERROR");
        ShowProgressStep(0);
        return -1;
    };
    // The order matters: the header can be read only after setup, and the image pointer is tested
    // only after the header call has filled it.
    if (!opj_setup_decoder(d.codec, &parameters) || !opj_read_header(d.stream, d.codec, &d.image) ||
        !d.image || d.image->numcomps == 0)
        return fail();
    const opj_image_t* image = d.image;
    if (image->comps[0].prec > 8) {
        ShowMessage(
            FormatMessage("File has %d bits precision, we can only handle 8\n", int(image->comps[0].prec)),
            "JPEG2K Error", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    // The comparison keeps an inverted extent from wrapping to a huge unsigned size; it becomes 0
    // and is refused below.
    const uint64_t gridWidth = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
    const uint64_t gridHeight = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
    // Checked before opj_decode allocates samples. The byte limit allows 536870912 samples, so
    // about 178.9 million pixels for three components. It also bounds the second product, which
    // therefore cannot overflow. A 1000-byte file may claim at most 262144000 + 65536 samples.
    if (gridWidth == 0 || gridHeight == 0 ||
        gridWidth * gridHeight > Jpeg2000SampleBytesLimit / 4 / std::max<uint32_t>(1, image->numcomps) ||
        gridWidth * gridHeight * image->numcomps >
            uint64_t(bytes.size()) * Jpeg2000ExpansionLimit + (1u << 16)) {
        ShowMessage("Problem: failed to allocate image", "JPEG2K JP2 Error", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    if (headerOnly) {
        const auto& c = image->comps[0];
        // Nothing is decoded in this mode, so the size is worked out from the reference grid: x0
        // 1, x1 10 and dx 2 give 5 - 1 = 4 columns.
        PdfImageExchange.HeaderWidth = int(CeilDiv(image->x1, c.dx) - CeilDiv(image->x0, c.dx));
        PdfImageExchange.HeaderHeight = int(CeilDiv(image->y1, c.dy) - CeilDiv(image->y0, c.dy));
        // Must stay the same grey test as in PutJpeg2000Image, or the header would promise another
        // depth than the raster gets.
        PdfImageExchange.HeaderBits = image->numcomps < 3 || image->color_space == OPJ_CLRSPC_GRAY ? 8 : 24;
        ShowProgressStep(0);
        return 0;
    }
    if (!opj_decode(d.codec, d.stream, d.image) || !opj_end_decompress(d.codec, d.stream)) return fail();
    // ComponentReader relies on this: it indexes data and computes w - 1 and h - 1 without tests
    // of its own. No more than four components are ever read.
    for (uint32_t c = 0; c < image->numcomps && c < 4; ++c)
        if (!image->comps[c].data || image->comps[c].w == 0 || image->comps[c].h == 0) return fail();
    // Tested again because decoding can replace the components, for instance when a JP2 palette is
    // applied, and so change the precision the header gave.
    if (image->comps[0].prec > 8) {
        ShowMessage(
            FormatMessage("File has %d bits precision, we can only handle 8\n", int(image->comps[0].prec)),
            "JPEG2K Error", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    if (passThrough) {
        PdfImageExchange.HeaderWidth = int(image->comps[0].w);
        PdfImageExchange.HeaderHeight = int(image->comps[0].h);
        return PassJpeg2000ToPdf(image);
    }
    DecodedRaster raster;
    if (PutJpeg2000Image(dc, image, raster) != 0) return -1;
    return raster.Adopt(dc, raster.Stride()) == 0 ? 0 : -1;
}
