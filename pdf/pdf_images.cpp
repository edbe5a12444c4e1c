// Image dictionaries and the decoding of image data into 1-, 8- and 24-bit images. DCT, JPX and
// JBIG2 data go through the raster readers' pass-through mode (libjpeg, OpenJPEG, jbig2dec); CCITT
// data through our strict fax decoder first and, when it meets a coding error, through the TIFF
// library's more forgiving fax codecs on a TIFF built in memory.
#include "pdf/pdf_images.h"

#include "core/settings/state.h"
#include "pdf/pdf_ccitt.h"
#include "pdf/pdf_filters.h"
#include "platform/system/memory.h"
#include "raster_formats/jbig_reader.h"
#include "raster_formats/jpeg2000_reader.h"
#include "raster_formats/jpeg_codec.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_messages.h"
#include "services/services.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace pdf {

namespace {

// The full key wins when both spellings are present. The brief one, as inline images write it, is
// tried only after the full key gives null, and an empty brief turns the fallback off.
PdfObject Key(PdfDocument& doc, const PdfObject& dict, std::string_view full, std::string_view brief) {
    PdfObject v = doc.Lookup(dict, full);
    if (v.IsNull() && !brief.empty()) v = doc.Lookup(dict, brief);
    return v;
}

// Names that are not abbreviations pass through unchanged, so the result can be compared with full
// names everywhere else. Without this step, an inline image's /Fl would be turned away by
// IsKnownFilter.
std::string FullFilterName(const std::string& n) {
    if (n == "AHx") return "ASCIIHexDecode";
    if (n == "A85") return "ASCII85Decode";
    if (n == "LZW") return "LZWDecode";
    if (n == "Fl") return "FlateDecode";
    if (n == "RL") return "RunLengthDecode";
    if (n == "CCF") return "CCITTFaxDecode";
    if (n == "DCT") return "DCTDecode";
    return n;
}

bool IsKnownFilter(const std::string& n) {
    static const char* const known[] = {"ASCIIHexDecode",  "ASCII85Decode",  "LZWDecode", "FlateDecode",
                                        "RunLengthDecode", "CCITTFaxDecode", "DCTDecode", "JPXDecode",
                                        "JBIG2Decode",     "Crypt"};
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return n == k; });
}

// Reads a colour space; depth bounds Indexed over ICCBased over ... chains.
int ReadColourSpace(PdfDocument& doc, const PdfObject& csIn, PdfImageInfo& info, int depth,
                    std::string* message) {
    // The outermost call has depth 0, so five levels can be read. Indexed over ICCBased with N = 3
    // uses three: Indexed at 0, ICCBased at 1 and DeviceRGB at 2. The limit also ends an array
    // that refers back to itself.
    if (depth > 4) return -9;
    const PdfObject cs = doc.Resolve(csIn);
    auto fail = [&](const std::string& text) {
        if (message) *message = text;
        return -9;
    };
    if (cs.type == PdfType::Name) {
        const std::string& n = cs.text;
        if (n == "DeviceGray" || n == "G" || n == "CalGray") {
            info.space = PdfImageInfo::Space::Gray;
            info.components = 1;
        } else if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") {
            info.space = PdfImageInfo::Space::Rgb;
            info.components = 3;
        } else if (n == "DeviceCMYK" || n == "CMYK") {
            info.space = PdfImageInfo::Space::Cmyk;
            info.components = 4;
        } else {
            return fail("Cannot identify Colorspace scheme");
        }
        return 0;
    }
    if (cs.type != PdfType::Array || !cs.array || cs.array->empty())
        return fail("Cannot identify Colorspace scheme");
    const PdfArray& a = *cs.array;
    const PdfObject family = doc.Resolve(a[0]);
    if (family.type != PdfType::Name) return fail("Cannot identify Colorspace scheme");
    const std::string& f = family.text;
    // Calibration data are ignored: each calibrated family is read again as the device space with
    // the same number of components.
    if (f == "CalGray" || f == "CalRGB" || f == "CalCMYK") {
        return ReadColourSpace(doc,
                               PdfObject::MakeName(f == "CalGray"  ? "DeviceGray"
                                                   : f == "CalRGB" ? "DeviceRGB"
                                                                   : "DeviceCMYK"),
                               info, depth + 1, message);
    }
    // The profile itself is not interpreted. Its N picks a device space by component count, for
    // example N = 4 gives DeviceCMYK, and the Alternate space is consulted only when N is missing
    // or is not 1, 3 or 4.
    if (f == "ICCBased" && a.size() >= 2) {
        const PdfObject profile = doc.Resolve(a[1]);
        const PdfObject n = doc.Lookup(profile, "N");
        const int64_t count = n.type == PdfType::Int ? n.integer : 0;
        if (count == 1 || count == 3 || count == 4)
            return ReadColourSpace(doc,
                                   PdfObject::MakeName(count == 1   ? "DeviceGray"
                                                       : count == 3 ? "DeviceRGB"
                                                                    : "DeviceCMYK"),
                                   info, depth + 1, message);
        const PdfObject alt = doc.Lookup(profile, "Alternate");
        if (!alt.IsNull()) return ReadColourSpace(doc, alt, info, depth + 1, message);
        return fail("Problem with ICCBased color scheme");
    }
    if ((f == "Separation" && a.size() >= 2) || (f == "DeviceN" && a.size() >= 2)) {
        // DeviceN is accepted only with a single colorant name, which makes it equivalent to
        // Separation here. Several colorants would need the tint transform, which is not
        // evaluated.
        if (f == "DeviceN") {
            const PdfObject names = doc.Resolve(a[1]);
            if (names.type != PdfType::Array || !names.array || names.array->size() != 1)
                return fail("Cannot identify Colorspace scheme");
        }
        // One colorant: its tint is how much ink, so full tint is dark.
        info.space = PdfImageInfo::Space::Separation;
        info.components = 1;
        return 0;
    }
    if ((f == "Indexed" || f == "I") && a.size() >= 4) {
        PdfImageInfo base;
        // The base is read into its own PdfImageInfo, so its space and component count do not
        // overwrite those of the image. An Indexed base is refused, because palette entries must
        // be real colours.
        if (ReadColourSpace(doc, a[1], base, depth + 1, message) != 0) return -9;
        if (base.space == PdfImageInfo::Space::Indexed) return fail("Cannot identify Colorspace scheme");
        const PdfObject hi = doc.Resolve(a[2]);
        if (!hi.IsNumber()) return fail("Cannot identify Colorspace scheme");
        // The highest index is clamped to 0..255, which bounds the table at 256 entries. With
        // hival 255 over an RGB base, want is 256 * 3 = 768 bytes.
        info.hival = int(std::clamp(hi.real, 0.0, 255.0));
        info.baseComponents = base.components;
        info.baseCmyk = base.space == PdfImageInfo::Space::Cmyk;
        const size_t want = size_t(info.hival + 1) * size_t(info.baseComponents);
        const PdfObject lookup = doc.Resolve(a[3]);
        std::string bytes;
        if (lookup.type == PdfType::String) {
            bytes = lookup.text;
        } else if (lookup.type == PdfType::Stream) {
            if (doc.DecodeStream(lookup, want, bytes) < 0) bytes.clear();
        }
        // Padding to the full size is what lets paletteColour read any index from 0 to hival
        // without a bounds check. A lookup stream that fails to decode also ends here, as a table
        // of zeros.
        bytes.resize(want, '\0'); // missing entries are black; extra bytes are not read
        info.lookup.assign(bytes.begin(), bytes.end());
        info.space = PdfImageInfo::Space::Indexed;
        info.components = 1;
        return 0;
    }
    // A device space may be wrapped in an array, such as [/DeviceRGB]. The name is unwrapped and
    // read by the Name branch above.
    if (f == "DeviceGray" || f == "DeviceRGB" || f == "DeviceCMYK" || f == "G" || f == "RGB" || f == "CMYK")
        return ReadColourSpace(doc, family, info, depth + 1, message);
    return fail("Cannot identify Colorspace scheme");
}

} // namespace

// Components run from 0 for no ink to 255 for full ink, and rgb must have room for three bytes.
// The conversion is plain arithmetic, with no colour profile.
void CmykToRgb(int c, int m, int y, int k, uint8_t* rgb) {
    // Full ink in all four components comes out white, whereas the formula below would give black.
    // Keep this test ahead of the formula, since removing it changes the result.
    if (c == 255 && m == 255 && y == 255 && k == 255) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    if (c == 0 && m == 0 && y == 0 && k == 255) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double kk = k / 255.0;
    const int x[3] = {c, m, y};
    for (int i = 0; i < 3; ++i) {
        // Black is applied first and the colorant covers what is left; the 0.5 rounds to nearest.
        // With c = 128 and k = 51, kk is 0.2, so red is 0.8 * 127 + 0.5 = 102.1, stored as 102.
        const double v = (1 - (kk + (1 - kk) * x[i] / 255.0)) * 255 + 0.5;
        rgb[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
}

// Fills info from the dictionary without decoding the image data; DecodePdfImage relies on the
// result. Returns 0 on success, -1 when this is not an image or has no usable size, and -9 for a
// filter, depth or colour space that is not supported. After a failure info may be partly filled.
// The message pointer may be null.
int ReadPdfImage(PdfDocument& doc, const PdfObject& dict, PdfImageInfo& info, std::string* message) {
    info = PdfImageInfo{};
    auto fail = [&](int code, const std::string& text) {
        if (message) *message = text;
        return code;
    };
    if (!dict.IsDict()) return fail(-1, "Not an image dictionary");
    info.dict = dict;
    const PdfObject subtype = doc.Lookup(dict, "Subtype");
    if (!subtype.IsNull() && !subtype.IsName("Image")) return fail(-1, "Not an image XObject");
    const PdfObject w = Key(doc, dict, "Width", "W"), h = Key(doc, dict, "Height", "H");
    // The bounds are checked on the floating-point values before the casts, so a huge number never
    // reaches int64_t. Fractions are then cut off: a width of 10.7 becomes 10.
    if (!w.IsNumber() || !h.IsNumber() || w.real < 1 || h.real < 1 || w.real > double(kPdfMaxImageSide) ||
        h.real > double(kPdfMaxImageSide))
        return fail(-1, "The image has no usable size");
    info.width = int64_t(w.real);
    info.height = int64_t(h.real);
    const PdfObject mask = Key(doc, dict, "ImageMask", "IM");
    info.imageMask = mask.type == PdfType::Bool && mask.boolean;
    const PdfObject bpc = Key(doc, dict, "BitsPerComponent", "BPC");
    // A missing depth counts as 8, or 1 for a mask. The next statement then forces 1 for masks
    // even if the dictionary states another depth.
    info.bitsPerComponent = bpc.type == PdfType::Int ? int(bpc.integer) : info.imageMask ? 1 : 8;
    if (info.imageMask) info.bitsPerComponent = 1;
    // Filters first: JPX carries its own colour space, so the dictionary may have none.
    const PdfObject filter = Key(doc, dict, "Filter", "F");
    if (filter.type == PdfType::Name)
        info.filters.push_back(FullFilterName(filter.text));
    else if (filter.type == PdfType::Array && filter.array)
        for (const auto& x : *filter.array) {
            const PdfObject n = doc.Resolve(x);
            if (n.type == PdfType::Name) info.filters.push_back(FullFilterName(n.text));
        }
    // An unknown filter is reported here by name, before any data are decoded.
    for (const auto& f : info.filters)
        if (!IsKnownFilter(f)) return fail(-9, "Unknown filter /" + f);
    const bool jpx = std::find(info.filters.begin(), info.filters.end(), "JPXDecode") != info.filters.end();
    if (info.bitsPerComponent != 1 && info.bitsPerComponent != 2 && info.bitsPerComponent != 4 &&
        info.bitsPerComponent != 8 && info.bitsPerComponent != 16 && !jpx)
        return fail(-9, "Unsupported bits per component");
    if (!info.imageMask) {
        const PdfObject cs = Key(doc, dict, "ColorSpace", "CS");
        if (!cs.IsNull()) {
            if (ReadColourSpace(doc, cs, info, 0, message) != 0) return -9;
        } else if (!jpx) {
            return fail(-9, "Cannot identify Colorspace scheme");
        } else {
            // Zero marks the component count as unknown. DecodePdfImage counts it as 1 in its
            // first size estimate and later picks the colour space from the decoded data.
            info.components = 0; // from the JPX data
        }
    }
    const PdfObject decode = Key(doc, dict, "Decode", "D");
    double d[2];
    // Only the order of the first pair matters: [1 0] sets invert and [0 1] leaves it off. The one
    // flag is applied to all components, and ranges in between are not scaled.
    if (ReadNumberArray(decode, d, 2)) info.invert = d[0] > d[1];
    // Parameters of the CCITT and JBIG2 filters.
    PdfObject params = Key(doc, dict, "DecodeParms", "DP");
    for (size_t i = 0; i < info.filters.size(); ++i) {
        // A parameter array is matched to the filters by position, while a single dictionary is
        // offered to each filter. With filters [/A85 /CCF] and parameters [null dict], the
        // dictionary is used at i = 1. Entries that are missing or null fail the IsDict tests
        // below, so the defaults stay.
        PdfObject p = params;
        if (params.type == PdfType::Array && params.array)
            p = i < params.array->size() ? doc.Resolve((*params.array)[i]) : PdfObject{};
        if (info.filters[i] == "CCITTFaxDecode" && p.IsDict()) {
            auto flag = [&](std::string_view key, bool fallback) {
                const PdfObject v = doc.Lookup(p, key);
                return v.type == PdfType::Bool ? v.boolean : fallback;
            };
            const PdfObject k = doc.Lookup(p, "K");
            // Any negative K becomes -1, since only the sign selects Group 4. Zero means
            // one-dimensional rows and a positive value mixed rows. The clamp runs in 64 bits
            // before the value is narrowed to int.
            info.ccittK = k.type == PdfType::Int ? int(std::clamp<int64_t>(k.integer, -1, 1 << 20)) : 0;
            info.encodedByteAlign = flag("EncodedByteAlign", false);
            info.endOfLine = flag("EndOfLine", false);
            info.endOfBlock = flag("EndOfBlock", true);
            info.blackIs1 = flag("BlackIs1", false);
            const PdfObject cols = doc.Lookup(p, "Columns");
            if (cols.type == PdfType::Int) info.ccittColumns = cols.integer;
        }
        if (info.filters[i] == "JBIG2Decode" && p.IsDict()) info.jbig2Globals = doc.Lookup(p, "JBIG2Globals");
    }
    return 0;
}

namespace {

// A TIFF in memory for the fax codecs: header, one directory, the strip.
struct MemoryTiff {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};
// Gives fewer bytes than asked for near the end and 0 at or past it. The position is compared
// before the subtraction, because MemSeek may leave it beyond the data and the unsigned difference
// would wrap.
tmsize_t MemRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryTiff*>(h);
    if (size <= 0 || f->position >= f->bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), f->bytes.size() - f->position);
    std::memcpy(buffer, f->bytes.data() + f->position, size_t(n));
    f->position += n;
    return tmsize_t(n);
}
// The TIFF is opened for reading, so a write is refused as an error.
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
    return -1;
}
// The position is not checked against the size here; MemRead handles a position past the end.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryTiff*>(h);
    const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
    f->position = base + offset;
    return f->position;
}
// Nothing is released, because the MemoryTiff is a local of DecodeCcittViaTiff and outlives the
// TIFF handle.
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->bytes.size();
}
// Returning 0 declines memory mapping, so the library fetches its data through MemRead and
// MemSeek.
int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// Low byte first, to match the "II" mark in the header: 0x0102 is stored as 02 01.
void Le16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Wraps the fax data in a one-strip TIFF and reads it back row by row, keeping the rows before the
// first one that fails. Rows come out packed at one bit a pixel in the sense blackIs1 asks for.
// Returns 0 if at least one row was decoded, otherwise -6. The damaged flag is only ever raised
// here, never cleared, so the caller must initialise it.
int DecodeCcittViaTiff(std::string_view data, const PdfImageInfo& info, std::vector<uint8_t>& rows,
                       bool* damaged) {
    rows.clear();
    const int64_t columns = std::clamp<int64_t>(info.width, 1, kPdfMaxImageSide);
    const int64_t height = std::clamp<int64_t>(info.height, 1, kPdfMaxImageSide);
    const size_t rowBytes = size_t((columns + 7) / 8);
    // Offsets and byte counts in this TIFF are 32-bit, and the margin below 4 GiB leaves room for
    // the header and directory ahead of the strip. The second test limits the decoded size before
    // anything is allocated.
    if (data.size() > 0xFFFF0000ull || uint64_t(rowBytes) * uint64_t(height) > kPdfMaxImageBytes) return -6;
    MemoryTiff file;
    struct Tag {
        uint16_t tag, type;
        uint32_t value;
    };
    const bool group4 = info.ccittK < 0;
    uint32_t t4 = 0;
    if (info.ccittK > 0) t4 |= 1;       // two-dimensional rows
    if (info.encodedByteAlign) t4 |= 4; // fill bits before each EOL
    std::vector<Tag> tags = {{256, 4, uint32_t(columns)},
                             {257, 4, uint32_t(height)},
                             {258, 3, 1},
                             {259, 3, group4 ? 4u : 3u},
                             {262, 3, 0},
                             {266, 3, 1},
                             {273, 4, 0},
                             {277, 3, 1},
                             {278, 4, uint32_t(height)},
                             {279, 4, uint32_t(data.size())}};
    if (group4)
        tags.push_back({293, 4, 0});
    else
        tags.push_back({292, 4, t4});
    // TIFF requires directory entries in ascending tag order. Sorting keeps that true wherever a
    // new entry is added to the list.
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
    auto& b = file.bytes;
    b = {'I', 'I', 42, 0};
    Le32(b, 8);
    Le16(b, uint16_t(tags.size()));
    // The strip follows the 8-byte header, a 2-byte entry count, 12 bytes per entry and a 4-byte
    // link to the next directory. With the 11 tags used here that is 8 + 2 + 132 + 4 = 146. The
    // offset depends on the tag count, so tag 273 holds 0 in the list and gets its value in the
    // loop.
    const uint32_t stripAt = uint32_t(8 + 2 + tags.size() * 12 + 4);
    for (const Tag& t : tags) {
        Le16(b, t.tag);
        Le16(b, t.type);
        // Each entry holds one value, so it fits in the entry itself and needs no separate data
        // area. A 16-bit value takes the first two bytes of the four, and the rest are zero.
        Le32(b, 1);
        const uint32_t v = t.tag == 273 ? stripAt : t.value;
        if (t.type == 3) {
            Le16(b, uint16_t(v));
            Le16(b, 0);
        } else {
            Le32(b, v);
        }
    }
    // A zero link says that no further directory follows.
    Le32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    TiffMessageLog log;
    log.SetStage(TiffStage::Decoding);
    TIFF* tif = TIFFClientOpenExt("PDF CCITT data", "rm", &file, MemRead, MemWrite, MemSeek, MemClose,
                                  MemSize, MemMap, MemUnmap, log.Options());
    if (!tif) return -6;
    // The mode tells the codec what the data leave out: no return-to-control sequence at the end
    // and, unless the dictionary says otherwise, no end-of-line codes. Byte alignment is set here
    // for Group 4 only; for Group 3 it is passed through t4. The field has to be set before the
    // first scanline is read.
    int mode = FAXMODE_NORTC;
    if (!info.endOfLine) mode |= FAXMODE_NOEOL;
    if (group4 && info.encodedByteAlign) mode |= FAXMODE_BYTEALIGN;
    TIFFSetField(tif, TIFFTAG_FAXMODE, mode);
    const tmsize_t scan = TIFFScanlineSize(tif);
    // A scanline shorter than rowBytes would make the copy below read past the end of line.
    if (scan <= 0 || size_t(scan) < rowBytes) {
        TIFFClose(tif);
        return -6;
    }
    std::vector<uint8_t> line(static_cast<size_t>(scan), 0);
    // Allocation can fail for a large image, and that is reported as -6 instead of escaping as an
    // exception. The TIFF handle has no owner object, so each return after the open must close it
    // first.
    if (!platform::system::TryAllocate([&] { rows.resize(rowBytes * size_t(height)); })) {
        TIFFClose(tif);
        return -6;
    }
    int64_t decoded = 0;
    // When the strides agree, the library writes straight into rows; otherwise each scanline goes
    // through line and only its first rowBytes bytes are kept.
    const bool direct = size_t(scan) == rowBytes;
    for (int64_t y = 0; y < height; ++y) {
        // The codec can report a coding error and still return a row. Comparing the message count
        // before and after the call catches this: the row is kept and the image is marked damaged.
        const int before = log.In(TiffStage::Decoding).Count;
        uint8_t* out = rows.data() + size_t(y) * rowBytes;
        if (TIFFReadScanline(tif, direct ? out : line.data(), uint32_t(y), 0) < 0) break;
        if (!direct) std::memcpy(out, line.data(), rowBytes);
        if (log.In(TiffStage::Decoding).Count != before && damaged) *damaged = true;
        decoded = y + 1;
    }
    // Rows the codec never reached are white.
    std::memset(rows.data() + size_t(decoded) * rowBytes, 0, size_t(height - decoded) * rowBytes);
    // The codec gives 1 for black; PDF's default sense is 0 for black.
    if (!info.blackIs1) {
        uint8_t* p = rows.data();
        const size_t n = rows.size();
        size_t i = 0;
        // Eight bytes are inverted at a time, with memcpy because the buffer need not be aligned
        // for uint64_t. The loop after it handles the last 0 to 7 bytes.
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            w = ~w;
            std::memcpy(p + i, &w, 8);
        }
        for (; i < n; ++i)
            p[i] = uint8_t(~p[i]);
    }
    TIFFClose(tif);
    if (decoded == 0) {
        rows.clear();
        return -6;
    }
    if (decoded < height && damaged) *damaged = true;
    return 0;
}

} // namespace

// Returns 0 with packed rows, or -6. A strict decode that succeeds but stops short of the image
// height still counts as success with damaged set. The damaged pointer may be null.
int DecodeCcittImage(std::string_view data, const PdfImageInfo& info, std::vector<uint8_t>& rows,
                     bool* damaged) {
    CcittParameters p;
    p.k = info.ccittK;
    p.encodedByteAlign = info.encodedByteAlign;
    p.endOfLine = info.endOfLine;
    p.endOfBlock = info.endOfBlock;
    p.blackIs1 = info.blackIs1;
    p.columns = std::clamp<int64_t>(info.width, 1, kPdfMaxImageSide);
    p.rows = std::clamp<int64_t>(info.height, 1, kPdfMaxImageSide);
    std::vector<std::string> warnings;
    int64_t decoded = 0;
    const int rc = DecodeCcittStrict(data, p, rows, &decoded, &warnings);
    if (rc == 0) {
        if (damaged) *damaged = decoded < p.rows;
        return 0;
    }
    // This result is final and is not retried through the TIFF library; other nonzero results go
    // on to the fallback.
    if (rc == -2) return -6;
    // Warnings from the strict decoder are shown only when it has failed and the user setting
    // allows it. After a success they are dropped.
    if (ApplicationDefaults.TiffWarningsOn == 1)
        for (const std::string& w : warnings)
            ShowMessage(w, "PDF file error");
    return DecodeCcittViaTiff(data, info, rows, damaged);
}

namespace {

// Reads samples of any depth from packed rows.
class SampleReader {
  public:
    SampleReader(const std::string& data, int bits, size_t rowBytes)
        : data_(data), bits_(bits), rowBytes_(rowBytes) {}
    // The sample at (component index i) of row y; -1 past the data.
    int At(int64_t y, int64_t i) const {
        const uint64_t bit = uint64_t(i) * uint64_t(bits_);
        const uint64_t byte = uint64_t(y) * rowBytes_ + bit / 8;
        if (bits_ == 16) {
            if (byte + 1 >= data_.size()) return -1;
            return uint8_t(data_[size_t(byte)]); // the high byte
        }
        if (byte >= data_.size()) return -1;
        const int v = uint8_t(data_[size_t(byte)]);
        if (bits_ == 8) return v;
        // Samples are packed from the high bit down. With 2 bits and i = 5, bit is 10, so the
        // sample lies in byte 1 with shift 8 - 2 - 2 = 4. Depths of 1, 2 and 4 divide 8 evenly, so
        // a sample never straddles two bytes.
        const int shift = 8 - bits_ - int(bit % 8);
        return (v >> shift) & ((1 << bits_) - 1);
    }
    // Calling this with y = -1 gives true, because the unsigned sum wraps to 0. The indexed loop
    // depends on that for its first row.
    bool RowComplete(int64_t y) const { return (uint64_t(y) + 1) * rowBytes_ <= data_.size(); }

  private:
    // This refers to the caller's string and does not copy it. DecodePdfImage may refill that
    // string after building the reader, and At then sees the new contents; the string must outlive
    // the reader.
    const std::string& data_;
    int bits_;
    size_t rowBytes_;
};

// What the general filters may produce: the image's size, or more when an image codec follows.
size_t ImageFilterLimit(const PdfImageInfo& info, size_t expected) {
    for (const auto& f : info.filters)
        if (f == "DCTDecode" || f == "JPXDecode" || f == "JBIG2Decode" || f == "CCITTFaxDecode")
            return kPdfDefaultDecodeLimit;
    return expected;
}

// Stretches a sample so that its largest value becomes 255: a 4-bit 9 gives 9 * 255 / 15 = 153. A
// 16-bit sample arrives from SampleReader already cut to its high byte, so it is returned as it
// is.
int Scale8(int v, int bits) {
    if (bits >= 8) return v;
    return v * 255 / ((1 << bits) - 1);
}

} // namespace

// Runs the general filters, then an image codec if one is named, and converts the samples to 1, 8
// or 24 bits. Expects info as ReadPdfImage filled it. Returns 0 even for incomplete data, with
// damaged set and the missing part left at the background fill. Errors are -2 for too large or out
// of memory, -3 when the filters fail or give nothing, and -6 for a codec failure.
int DecodePdfImage(PdfDocument& doc, const PdfImageInfo& info, std::string_view raw, PdfDecodedImage& out,
                   std::string* message) {
    out = PdfDecodedImage{};
    auto fail = [&](int code, const std::string& text) {
        if (message) *message = text;
        return code;
    };
    int64_t width = info.width, height = info.height;
    int components = info.components, bits = info.bitsPerComponent;
    // Rows are padded to whole bytes: 10 pixels of one 1-bit component take 2 bytes. The
    // arithmetic is done in 64 bits so the limit is tested before the size is narrowed.
    const uint64_t inRowBytes =
        (uint64_t(width) * uint64_t(std::max(components, 1)) * uint64_t(bits) + 7) / 8;
    if (inRowBytes * uint64_t(height) > kPdfMaxImageBytes) return fail(-2, "The image is too large");
    const size_t expected = size_t(inRowBytes * uint64_t(height));
    // The general filters, up to the first image codec.
    std::string data, imageFilter;
    std::vector<uint8_t> ccittRows; // CCITT rows, already one bit a pixel in PDF's sense
    PdfObject imageParams;
    const int rc = doc.DecodeFilters(info.dict, std::string(raw), ImageFilterLimit(info, expected), data,
                                     &imageFilter, &imageParams);
    if (rc < 0) return fail(-3, "The image data cannot be decoded");
    if (rc > 0) out.damaged = true;
    if (imageFilter == "CCITTFaxDecode") {
        bool damaged = false;
        if (DecodeCcittImage(data, info, ccittRows, &damaged) != 0) return fail(-6, "CCITT decode error");
        out.damaged |= damaged;
        data.clear();
        // Fax data are one bit a pixel whatever the dictionary says, so the depth and count are
        // replaced.
        bits = 1;
        components = 1;
    } else if (imageFilter == "DCTDecode" || imageFilter == "JPXDecode" || imageFilter == "JBIG2Decode") {
        PdfImageExchangeState& x = PdfImageExchange;
        // The readers exchange data with this code through one global. Its earlier state is saved
        // and put back afterwards, so a caller already using pass-through mode keeps its values.
        // Two decodes must not overlap on it.
        const PdfImageExchangeState saved = x;
        x.PdfPassThrough = 1;
        x.PassThroughOutput.clear();
        // Clearing the header fields lets the check after the call recognise a reader that
        // reported no size.
        x.HeaderWidth = x.HeaderHeight = x.HeaderBits = 0;
        const std::vector<uint8_t> bytes(data.begin(), data.end());
        int r;
        if (imageFilter == "DCTDecode") {
            r = ReadJpegFile({}, bytes);
        } else if (imageFilter == "JPXDecode") {
            r = ReadJpeg2000File({}, bytes);
        } else {
            x.Jbig2GlobalsPresent = 0;
            x.Jbig2Globals.clear();
            const PdfObject g = doc.Resolve(info.jbig2Globals);
            std::string globals;
            if (g.type == PdfType::Stream && doc.DecodeStream(g, kPdfDefaultDecodeLimit, globals) >= 0 &&
                !globals.empty()) {
                x.Jbig2GlobalsPresent = 1;
                x.Jbig2Globals.assign(globals.begin(), globals.end());
            }
            r = ReadJbig2File({}, bytes);
        }
        // The samples and header size must be taken out before the saved state is restored, since
        // the restore overwrites them. It precedes the error return so that failures restore the
        // state too.
        std::vector<uint8_t> samples = std::move(x.PassThroughOutput);
        const int hw = x.HeaderWidth, hh = x.HeaderHeight;
        x = saved;
        if (r != 0 || samples.empty() || hw <= 0 || hh <= 0) return fail(-6, imageFilter + " decode error");
        // The size in the coded data replaces the one in the dictionary from here on, so the
        // output may differ from info.width and info.height.
        width = hw;
        height = hh;
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        if (imageFilter == "DCTDecode") {
            // The component count follows from the amount of output: 921600 bytes for 640 x 480 =
            // 307200 pixels gives 3.
            components = int(std::clamp<uint64_t>(samples.size() / pixels, 1, 4));
            bits = 8;
            data.assign(samples.begin(), samples.end());
            if (components == 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                    std::min<size_t>(bytes.size(), 65536))
                                           .find("Adobe") != std::string_view::npos)
                for (auto& c : data)
                    c = char(255 - uint8_t(c)); // Adobe's CMYK JPEGs store the components inverted
        } else if (imageFilter == "JPXDecode") {
            // Each sample is a 32-bit integer, hence the 4. Of two components only the first is
            // kept.
            components = int(std::clamp<uint64_t>(samples.size() / (4 * pixels), 1, 4));
            if (components == 2) components = 1;
            bits = 8;
            data.resize(size_t(pixels) * size_t(components));
            // The stride keeps the unclamped count, so components that are not copied are stepped
            // over. With two per pixel, pixel p starts at sample 2p although one byte is stored
            // for it.
            const size_t stride = samples.size() / (4 * pixels);
            for (uint64_t p = 0; p < pixels; ++p)
                for (int c = 0; c < components; ++c) {
                    int32_t v;
                    std::memcpy(&v, samples.data() + 4 * (p * stride + uint64_t(c)), 4);
                    data[size_t(p) * size_t(components) + size_t(c)] = char(std::clamp(v, 0, 255));
                }
        } else {
            // jbig2dec gives 1 for black; PDF's sense is 0 for black.
            const size_t stride = samples.size() / size_t(height);
            // The reader's rows may be longer than the packed width, so each is copied by its own
            // stride and the excess is dropped.
            const size_t rb = size_t((width + 7) / 8);
            if (stride < rb) return fail(-6, "JBIG2 decode error");
            data.resize(rb * size_t(height));
            for (int64_t y = 0; y < height; ++y)
                for (size_t i = 0; i < rb; ++i)
                    data[size_t(y) * rb + i] = char(~samples[size_t(y) * stride + i]);
            components = 1;
            bits = 1;
        }
    }
    if (data.empty() && ccittRows.empty()) return fail(-3, "The image data decode to nothing");
    PdfImageInfo::Space space = info.space;
    // For JPX and DCT the decoded component count decides the colour space, not the dictionary.
    // Indexed is the exception, because there the samples are palette indices and need the
    // dictionary's table.
    if (info.components == 0 || (imageFilter == "JPXDecode" && info.space != PdfImageInfo::Space::Indexed)) {
        space = components == 1   ? PdfImageInfo::Space::Gray
                : components == 3 ? PdfImageInfo::Space::Rgb
                                  : PdfImageInfo::Space::Cmyk;
    }
    if (imageFilter == "DCTDecode" && space != PdfImageInfo::Space::Indexed)
        space = components == 1   ? PdfImageInfo::Space::Gray
                : components == 3 ? PdfImageInfo::Space::Rgb
                                  : PdfImageInfo::Space::Cmyk;
    const size_t rowBytesIn = size_t((uint64_t(width) * uint64_t(components) * uint64_t(bits) + 7) / 8);
    // The limit is tested again because a codec may have changed the size, component count and
    // depth since the first test.
    if (uint64_t(rowBytesIn) * uint64_t(height) > kPdfMaxImageBytes)
        return fail(-2, "The image is too large");
    if (ccittRows.empty() && data.size() < rowBytesIn * size_t(height)) out.damaged = true;
    SampleReader s(data, bits, rowBytesIn);
    out.width = width;
    out.height = height;
    const bool oneBit =
        bits == 1 && (space == PdfImageInfo::Space::Gray || space == PdfImageInfo::Space::Separation ||
                      info.imageMask || (space == PdfImageInfo::Space::Indexed && info.hival <= 1));
    const bool indexed = !oneBit && space == PdfImageInfo::Space::Indexed;
    out.bits = oneBit ? 1
               : (indexed || space == PdfImageInfo::Space::Gray || space == PdfImageInfo::Space::Separation)
                   ? 8
                   : 24;
    if (!ccittRows.empty() && oneBit && space != PdfImageInfo::Space::Indexed) {
        // The fax rows are the image already (0 black): only a reversed sense flips them.
        bool flip = info.invert;
        if (space == PdfImageInfo::Space::Separation) flip = !flip;
        out.palette = {0, 0, 0, 255, 255, 255};
        // Moving the rows avoids a copy of the whole image. Indexed images cannot take this path,
        // as their two colours come from the palette; their rows are copied into data below.
        out.pixels = std::move(ccittRows);
        const size_t rb = out.RowBytes();
        const int tail = int(width % 8);
        for (int64_t y = 0; y < height; ++y) {
            uint8_t* row = out.pixels.data() + size_t(y) * rb;
            if (flip)
                for (size_t i = 0; i < rb; ++i)
                    row[i] = uint8_t(~row[i]);
            // Bits past the right edge are set after any flip, so they end up white in both
            // senses. With width 10, tail is 2 and the mask is 0x3F, which leaves the two real
            // pixels alone.
            if (tail) row[rb - 1] |= uint8_t(0xFF >> tail);
        }
        return 0;
    }
    if (!ccittRows.empty()) data.assign(ccittRows.begin(), ccittRows.end());
    // The initial fill is what shows wherever data are missing: white, or palette entry 0 for
    // indexed images.
    if (!platform::system::TryAllocate(
            [&] { out.pixels.assign(out.RowBytes() * size_t(height), indexed ? 0 : 0xFF); })) {
        return fail(-2, "malloc problem");
    }
    auto paletteColour = [&](int index, uint8_t* rgb) {
        // Clamping keeps the read inside the table, which holds hival + 1 entries. It also covers
        // a two-colour image with hival 0, where index 1 gets entry 0. The lookup table must not
        // be empty.
        index = std::clamp(index, 0, info.hival);
        const uint8_t* e = info.lookup.data() + size_t(index) * size_t(info.baseComponents);
        if (info.baseComponents == 1)
            rgb[0] = rgb[1] = rgb[2] = e[0];
        else if (info.baseCmyk)
            CmykToRgb(e[0], e[1], e[2], e[3], rgb);
        else
            std::memcpy(rgb, e, 3);
    };
    if (oneBit) {
        // Our 1-bit sense: index 0 black, 1 white. Flip when the data's 0 is light.
        bool flip = info.invert;
        if (space == PdfImageInfo::Space::Separation) flip = !flip;
        uint8_t c0[3] = {0, 0, 0}, c1[3] = {255, 255, 255};
        if (space == PdfImageInfo::Space::Indexed && !info.lookup.empty()) {
            paletteColour(0, c0);
            paletteColour(1, c1);
            // The darker entry has to be index 0. With a white, black table the sums are 765 and
            // 0, so the bits are flipped and the colours swapped together, which leaves the
            // picture unchanged.
            flip = (c0[0] + c0[1] + c0[2]) > (c1[0] + c1[1] + c1[2]);
            if (flip) std::swap(c0, c1);
        }
        out.palette = {c0[0], c0[1], c0[2], c1[0], c1[1], c1[2]};
        const size_t rb = out.RowBytes();
        const int tail = int(width % 8);
        for (int64_t y = 0; y < height; ++y) {
            const size_t at = size_t(y) * rb;
            // Data may end early: whole missing rows are left at the fill, and a partial last row
            // is copied as far as it goes.
            if (at >= data.size()) break;
            const size_t n = std::min(rb, data.size() - at);
            uint8_t* row = out.pixels.data() + size_t(y) * rb;
            std::memcpy(row, data.data() + at, n);
            if (flip)
                for (size_t i = 0; i < n; ++i)
                    row[i] = uint8_t(~row[i]);
            if (tail) row[rb - 1] |= uint8_t(0xFF >> tail); // padding bits white
        }
        return 0;
    }
    if (indexed) {
        out.palette.assign(256 * 3, 0);
        for (int i = 0; i <= info.hival && !info.lookup.empty(); ++i)
            paletteColour(i, &out.palette[size_t(i) * 3]);
        // A row is started only if the one before it was complete, so the loop ends after the row
        // in which the data ran out.
        for (int64_t y = 0; y < height && s.RowComplete(y - 1); ++y)
            for (int64_t x = 0; x < width; ++x) {
                int v = s.At(y, x);
                if (v < 0) break;
                // Inversion acts on the index, not on the colour: at 4 bits, index 3 becomes 15 -
                // 3 = 12.
                if (info.invert) v = ((1 << std::min(bits, 8)) - 1) - v;
                out.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::min(v, 255));
            }
        return 0;
    }
    if (out.bits == 8) {
        out.palette.resize(256 * 3);
        for (int i = 0; i < 256; ++i)
            out.palette[size_t(i) * 3] = out.palette[size_t(i) * 3 + 1] = out.palette[size_t(i) * 3 + 2] =
                uint8_t(i);
        bool flip = info.invert;
        if (space == PdfImageInfo::Space::Separation) flip = !flip;
        // Samples of 8 bits that need no flip are already in the output form, so whole rows are
        // copied. Other depths and reversed images go through the loop below one sample at a time.
        if (bits == 8 && !flip) {
            for (int64_t y = 0; y < height; ++y) {
                const size_t at = size_t(y) * rowBytesIn;
                if (at >= data.size()) break;
                std::memcpy(out.pixels.data() + size_t(y) * size_t(width), data.data() + at,
                            std::min(size_t(width), data.size() - at));
            }
            return 0;
        }
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) {
                const int v = s.At(y, x);
                // Samples are read in storage order, so once one is missing the later ones are
                // missing too. The rest of the image keeps its white fill, and damaged was already
                // set from the data size.
                if (v < 0) return 0;
                const int g = Scale8(v, bits);
                out.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(flip ? 255 - g : g);
            }
        return 0;
    }
    // 24 bits from RGB or CMYK samples.
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = out.pixels.data() + size_t(y) * out.RowBytes();
        for (int64_t x = 0; x < width; ++x) {
            int v[4] = {0, 0, 0, 0};
            for (int c = 0; c < components && c < 4; ++c) {
                v[c] = s.At(y, x * components + c);
                // A pixel with any component missing is not written and stays white.
                if (v[c] < 0) return 0;
                v[c] = Scale8(v[c], bits);
                // Inversion comes after scaling, so 255 is the top of the range at any source
                // depth.
                if (info.invert) v[c] = 255 - v[c];
            }
            if (space == PdfImageInfo::Space::Cmyk)
                CmykToRgb(v[0], v[1], v[2], v[3], row + 3 * x);
            else
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uint8_t(v[components >= 3 ? c : 0]);
        }
    }
    return 0;
}

} // namespace pdf
