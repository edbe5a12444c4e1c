// The PDF file structure and the raster page's image object.
#include "pdf/pdf_writer.h"

#include "pdf/pdf_filters.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/ccitt_strip.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace pdf {

// Builds a one-page PDF in memory and can write it to disk. BuildPdfFile compresses the raster and
// the drawing's content first, then appends numbered objects to one string, and PdfOut notes where
// each starts so that the cross-reference table can be written last. Object numbers are worked out
// ahead from which parts the page has, so references may point forward, and the numbers used in
// references must agree with those given to Begin. EncodePdfRasterImage picks the image coding
// from the pixel depth, and its result also decides the filter and colour space entries.
std::string PdfNumber(double value) {
    char text[64];
    // "%g" keeps six significant digits and drops trailing zeros: 612.0 prints as 612 and 841.8898
    // as 841.89.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

namespace {

// The format must hold exactly one %lu conversion, since one unsigned long is always passed. Text
// beyond 127 characters is cut off.
std::string Format(const char* format, unsigned long a) {
    char text[128];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Literal-string text with its brackets and backslashes escaped.
std::string PdfLiteral(const std::string& s) {
    // A title such as a(b) becomes a\(b\). Balanced brackets are escaped as well, so no bracket
    // can end the string early; other bytes pass unchanged.
    std::string out;
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Brightness times 1000, from 0 to 255000, because the weights add up to 1000. Only comparisons
// between two results use it, so it is never scaled back.
int Luma(const platform::gdi::RgbQuad& q) {
    return 299 * q.rgbRed + 587 * q.rgbGreen + 114 * q.rgbBlue;
}

// The library's error manager must stay the first member: JpegErrorExit gets a pointer to it and
// casts that to the whole structure to reach the jump buffer.
struct JpegErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// The library requires that an error exit does not return to it; its default one ends the process.
// The jump turns the error into a false result from EncodeJpeg.
void JpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1);
}

// The only function the JPEG library's error exit returns to.
bool EncodeJpeg(const PdfRasterSource& r, int quality, std::string& out) {
    jpeg_compress_struct cinfo;
    JpegErrorJump err;
    // The error manager is set before jpeg_create_compress because creating the compressor can
    // already report an error.
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Constructed before setjmp, so a jump back never skips its destructor. An allocation failure
    // here is caught in EncodePdfRasterImage.
    std::vector<uint8_t> row(size_t(r.width) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(r.width);
    cinfo.image_height = JDIMENSION(r.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after because
    // the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = r.pixels + int64_t(cinfo.next_scanline) * r.stride;
        for (int64_t x = 0; x < r.width; ++x) {
            // The raster stores blue, green, red and the library was told RGB, so the outer two
            // bytes swap places.
            row[size_t(3 * x)] = src[3 * x + 2];
            row[size_t(3 * x + 1)] = src[3 * x + 1];
            row[size_t(3 * x + 2)] = src[3 * x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final only after jpeg_finish_compress has flushed the last data.
    out.assign(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

} // namespace

int EncodePdfRasterImage(const PdfRasterSource& r, int jpegQuality, PdfEncodedImage& out,
                         std::string* message) {
    // Clears what an earlier call left, such as a palette, since each depth below sets only the
    // fields it needs.
    out = PdfEncodedImage{};
    auto fail = [&](const char* text) {
        if (message) *message = text;
        return -1;
    };
    // The upper limit also keeps the later casts of width and height to 32-bit types exact.
    if (r.width <= 0 || r.height <= 0 || !r.pixels || r.width > 0x7FFFFFFF || r.height > 0x7FFFFFFF)
        return fail("The raster has no pixels");
    // Bytes that hold pixels, without the row padding: 10 pixels take 2 bytes at 1 bit and 30 at
    // 24 bits. The stride may be larger but not smaller.
    const size_t rowBytes = size_t((r.width * r.bits + 7) / 8);
    if (r.stride < int64_t(rowBytes)) return fail("The raster has no pixels");
    try {
        // Only the order of brightness of the two palette entries survives. With white at 0 and
        // black at 1 the bits pass as they are; with black at 0 they are inverted. A missing
        // second entry or equal brightness counts as black at 0.
        if (r.bits == 1) {
            // Group 4 codes ink as 1; the raster's darker entry is the ink.
            const bool zeroIsBlack = r.palette.size() < 2 || Luma(r.palette[0]) <= Luma(r.palette[1]);
            std::vector<uint8_t> row(rowBytes);
            std::vector<uint8_t> coded;
            const int rc = EncodeGroup4Strip(
                uint32_t(r.width), uint32_t(r.height), 1,
                [&](uint32_t y) -> const uint8_t* {
                    // Each call refills the same buffer, so a returned row holds good only until
                    // the next one is asked for.
                    const uint8_t* src = r.pixels + int64_t(y) * r.stride;
                    for (size_t i = 0; i < rowBytes; ++i)
                        row[i] = zeroIsBlack ? uint8_t(~src[i]) : src[i];
                    return row.data();
                },
                &coded);
            if (rc != 0) return fail("Error Encoding Image");
            out.compression = 4;
            out.bitsPerComponent = 1;
            out.data.assign(coded.begin(), coded.end());
            return 0;
        }
        if (r.bits == 24) {
            out.trueColour = true;
            out.bitsPerComponent = 8;
            // The size is counted without row padding: 5900 x 5900 pixels make 104,430,000 bytes
            // and stay lossless, 6000 x 6000 make 108,000,000 and become JPEG.
            if (uint64_t(rowBytes) * uint64_t(r.height) > kPdfJpegThresholdBytes) {
                out.compression = 7;
                if (!EncodeJpeg(r, jpegQuality, out.data)) return fail("Error Encoding Image");
                return 0;
            }
            std::string plain(rowBytes * size_t(r.height), '\0');
            for (int64_t y = 0; y < r.height; ++y) {
                const uint8_t* src = r.pixels + y * r.stride;
                char* dst = plain.data() + size_t(y) * rowBytes;
                for (int64_t x = 0; x < r.width; ++x) {
                    dst[3 * x] = char(src[3 * x + 2]);
                    dst[3 * x + 1] = char(src[3 * x + 1]);
                    dst[3 * x + 2] = char(src[3 * x]);
                }
            }
            out.compression = 8;
            if (!DeflatePdfData(plain, 7, out.data)) return fail("Error Encoding Image");
            return 0;
        }
        if (r.bits == 4 || r.bits == 8) {
            // Rows are packed without their stride padding, because a PDF image row ends at the
            // next whole byte.
            std::string plain(rowBytes * size_t(r.height), '\0');
            for (int64_t y = 0; y < r.height; ++y)
                std::memcpy(plain.data() + size_t(y) * rowBytes, r.pixels + y * r.stride, rowBytes);
            out.compression = 8;
            out.bitsPerComponent = r.bits;
            out.indexed = true;
            const size_t n = size_t(1) << r.bits;
            // The table has its full 16 or 256 entries whatever the raster supplies. Missing ones
            // stay black, so no pixel value points past the end.
            out.palette.resize(n * 3, 0);
            for (size_t i = 0; i < n && i < r.palette.size(); ++i) {
                out.palette[3 * i] = r.palette[i].rgbRed;
                out.palette[3 * i + 1] = r.palette[i].rgbGreen;
                out.palette[3 * i + 2] = r.palette[i].rgbBlue;
            }
            if (!DeflatePdfData(plain, 7, out.data)) return fail("Error Encoding Image");
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return fail("Unable to allocate Encode memory");
    }
    return fail("The raster's depth cannot be written to PDF");
}

namespace {

// The file being built: every object's position is taken just before its "N 0 obj" line.
class PdfOut {
  public:
    std::string s;
    std::vector<uint64_t> offsets;
    // Numbers start at 1. A number skipped below the highest would keep offset 0 in the
    // cross-reference table, so callers must write an unbroken run, though in any order.
    void Begin(unsigned long number) {
        if (offsets.size() < number) offsets.resize(number, 0);
        offsets[number - 1] = s.size();
        s += Format("%lu 0 obj\r", number);
    }
    void Stream(const std::string& data) {
        // The keyword needs CR LF or LF after it; a lone CR is not allowed there. The CR before
        // endstream is not part of the data, so /Length is data.size().
        s += "stream\r\n";
        s += data;
        s += "\rendstream\r";
    }
};

std::string CreationDate(const PdfInfoTexts& info) {
    // A given date is checked for length only; any other length is replaced by the current local
    // time. The caller adds the century: a tm_year of 124 gives 24 here and 2024 in the file.
    if (info.creationDate.size() == 12) return info.creationDate;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void WriteFontObject(PdfOut& o) {
    // Fourteen rows of sixteen widths cover codes 32 to 255, matching /FirstChar and /LastChar.
    // Code 65 is index 33, the second number of the third row, 667. The font program is not
    // embedded, so the reader supplies the glyphs.
    static const char* const kWidths[] = {
        "/Widths [278 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278\r",
        "556 556 556 556 556 556 556 556 556 556 278 278 584 584 584 556\r",
        "1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778\r",
        "667 778 722 667 611 722 667 944 667 667 611 278 278 278 469 556\r",
        "333 556 556 500 556 556 278 556 556 222 222 500 222 833 556 556\r",
        "556 556 333 500 278 556 500 722 500 500 500 334 260 334 584 750\r",
        "556 750 222 556 333 1000 556 556 333 1000 667 333 1000 750 611 750\r",
        "750 222 222 333 333 350 556 1000 333 1000 500 333 944 750 500 667\r",
        "278 333 556 556 556 556 260 556 333 737 370 556 584 333 737 552\r",
        "400 549 333 333 333 576 537 278 333 333 365 556 834 834 834 611\r",
        "667 667 667 667 667 667 1000 722 667 667 667 667 278 278 278 278\r",
        "722 722 778 778 778 778 778 584 778 722 722 722 722 667 667 611\r",
        "556 556 556 556 556 556 889 500 556 556 556 556 278 278 278 278\r",
        "556 556 556 556 556 556 556 549 611 556 556 556 556 500 556 500]\r"};
    o.s += "<<\r/Type /Font\r/Subtype /TrueType\r/Name /F1\r/BaseFont /Arial\r/FirstChar 32\r/LastChar 255\r";
    for (const char* line : kWidths)
        o.s += line;
    o.s += "/Encoding /WinAnsiEncoding\r/FontDescriptor\r<<\r/Type /FontDescriptor\r/FontName /Arial\r/Flags "
           "32\r"
           "/FontBBox [-665 -325 2000 1006]\r/StemV 95\r/ItalicAngle 0\r/CapHeight 905\r/Ascent 905\r"
           "/Descent -212\r>>\r>>\rendobj\r";
}

} // namespace

int BuildPdfFile(const PdfPageRequest& req, std::string& file, std::string* message) {
    // Emptied at once and filled only on success, so after a failure the caller holds no partial
    // file.
    file.clear();
    const bool raster = req.raster != nullptr;
    const bool vectors = req.vectorContent != nullptr;
    PdfEncodedImage image;
    // Both compressions run before any structure is written, because their failures end the call
    // and the page's resources depend on the image's kind.
    if (raster && EncodePdfRasterImage(*req.raster, req.jpegQuality, image, message) != 0) return -1;
    std::string form;
    if (vectors && !DeflatePdfData(*req.vectorContent, 6, form)) {
        if (message) *message = "Unable to compress the drawing";
        return -1;
    }
    // Printed once, so the page box, the form's box and the image's matrix carry identical
    // numbers.
    const std::string w = PdfNumber(req.pageWidth), h = PdfNumber(req.pageHeight);
    const std::string box = "/MediaBox [0 0 " + w + " " + h + "]\r";
    PdfOut o;
    o.s.reserve(image.data.size() + form.size() + 8192);
    o.s += "%PDF-1.3\r";
    o.Begin(1);
    const PdfInfoTexts& t = req.info;
    const std::string date = CreationDate(t);
    o.s += "<<\r/Creator (" + PdfLiteral(t.creator) + ")\r/CreationDate (D:20" + date + ")\r/Author (" +
           PdfLiteral(t.author) + ")\r/Producer (" + PdfLiteral(t.producer) + ")\r/Title (" +
           PdfLiteral(t.title) + ")\r/Subject (" + PdfLiteral(t.subject) + ")\r/Keywords (" +
           PdfLiteral(t.keywords) + ")\r>>\rendobj\r";
    o.Begin(2);
    o.s += "<<\r/Type /Catalog\r/Pages 3 0 R\r>>\rendobj\r";
    o.Begin(3);
    o.s += "<<\r/Type /Pages\r/Kids [4 0 R ]\r/Count 1\r" + box + ">>\rendobj\r";
    const unsigned long n = 4;
    o.Begin(n);
    o.s += "<<\r/Type /Page\r/Parent 3 0 R\r" + box;
    const char* procImage = image.trueColour ? "[ /PDF /ImageC ]" : "[ /PDF /ImageI ]";
    unsigned long imageFirst = 0; // the image content object, when a raster is written
    // The drawing takes objects 5 to 7, so the image begins at 8 and /Im0 is 9. In /Contents the
    // image stream 8 comes before the drawing 6, which is therefore painted on top.
    if (raster && vectors) {
        o.s += std::string("/Resources\n<< /ProcSet ") +
               (image.trueColour ? "[/PDF /Text /ImageC]" : "[/PDF /Text /ImageI]") + "\n/Font << /F1 " +
               Format("%lu", n + 1) + " 0 R >>\n/XObject << /Im0 " + Format("%lu", n + 5) + " 0 R >> >>\r";
        o.s += "/Contents [" + Format("%lu", n + 4) + " 0 R " + Format("%lu", n + 2) + " 0 R]\r";
        imageFirst = n + 4;
    } else if (vectors) {
        o.s += "/Resources << /ProcSet [/PDF/Text] /Font << /F1 " + Format("%lu", n + 1) + " 0 R >> >>\r";
        o.s += "/Contents [" + Format("%lu", n + 2) + " 0 R]\r";
        o.s += "/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>\r";
    } else if (raster) {
        // Without a drawing the image moves up to 5 and /Im0 is 6, keeping the numbers unbroken.
        o.s += std::string("/Resources << /ProcSet ") + procImage + " /XObject << /Im0 " +
               Format("%lu", n + 2) + " 0 R >> >>\r";
        o.s += "/Contents [" + Format("%lu", n + 1) + " 0 R]\r";
        imageFirst = n + 1;
    }
    // A page with neither is left empty: a valid blank page of the raster's size.
    o.s += ">>\rendobj\r";
    if (vectors) {
        o.Begin(n + 1);
        WriteFontObject(o);
        o.Begin(n + 2);
        // /Contents runs this stream directly and it has no resources of its own, so /F1 is found
        // through the page's resources.
        o.s +=
            "<<\r/Type /XObject\r/Subtype /Form\r/BBox [ 0 0 " + w + " " + h +
            " ]\r/Group << /Type /Group /S /Transparency /CS /DeviceRGB >>\r/Filter /FlateDecode\r/Length " +
            Format("%lu", n + 3) + " 0 R\r>>\r";
        o.Stream(form);
        o.s += "endobj\r";
        o.Begin(n + 3);
        o.s += Format("%lu\r", (unsigned long)form.size()) + "endobj\r";
    }
    if (raster) {
        const unsigned long c = imageFirst;
        o.Begin(c);
        // A PDF image fills a unit square, and this matrix stretches it over the whole page. Pixel
        // counts and the raster's resolution play no part in the placed size.
        const std::string content = "q\r" + w + " 0 0 " + h + " 0 0 cm\r/Im0 Do\rQ\r";
        // One less than the text's size, because its last CR serves as the line end before
        // endstream.
        o.s += "<<\r/Length " + Format("%lu", (unsigned long)content.size() - 1) + "\r>>\rstream\r\n" +
               content + "endstream\rendobj\r";
        o.Begin(c + 1);
        o.s += "<<\r/Type /XObject\r/Subtype /Image\r/Name /Im0\r";
        // /K -1 selects Group 4, and /Columns is needed because its default is 1728. Decoded black
        // is 0 by default, which is also black in /DeviceGray.
        if (image.compression == 4)
            o.s += "/Filter /CCITTFaxDecode\r/DecodeParms << /K -1 /Columns " +
                   Format("%lu", (unsigned long)req.raster->width) + " /Rows " +
                   Format("%lu", (unsigned long)req.raster->height) + " >>\r";
        else if (image.compression == 8)
            o.s += "/Filter /FlateDecode\r";
        else if (image.compression == 7)
            o.s += "/Filter /DCTDecode\r";
        o.s += "/ColorSpace " + Format("%lu", c + 3) + " 0 R\r/Width " +
               Format("%lu", (unsigned long)req.raster->width) + "\r/Height " +
               Format("%lu", (unsigned long)req.raster->height) + "\r/BitsPerComponent " +
               Format("%lu", (unsigned long)image.bitsPerComponent) + "\r/Length " + Format("%lu", c + 2) +
               " 0 R\r>>\r";
        o.Stream(image.data);
        o.s += "endobj\r";
        o.Begin(c + 2);
        o.s += Format("%lu\r", (unsigned long)image.data.size()) + "endobj\r";
        o.Begin(c + 3);
        if (image.indexed) {
            // The number after /DeviceRGB is the highest index, not the count: 48 palette bytes
            // make 16 entries and give 15.
            const unsigned long entries = (unsigned long)image.palette.size() / 3;
            o.s += "[ /Indexed /DeviceRGB " + Format("%lu", entries - 1) + " " + Format("%lu", c + 4) +
                   " 0 R ]\rendobj\r";
            o.Begin(c + 4);
            o.s += "<<\r/Length " + Format("%lu", c + 5) + " 0 R\n>>\r";
            o.Stream(std::string(image.palette.begin(), image.palette.end()));
            o.s += "endobj\r";
            o.Begin(c + 5);
            o.s += Format("%lu\r", (unsigned long)image.palette.size()) + "endobj\r";
        } else if (image.trueColour) {
            o.s += "/DeviceRGB\rendobj\r";
        } else {
            o.s += "/DeviceGray\rendobj\r";
        }
    }
    // Larger than any object offset, so checking this one value covers the whole table.
    const uint64_t xref = o.s.size();
    // Ten digits hold every offset below 10^10; a larger file could not be referenced truthfully.
    if (xref > 9'999'999'999ull) {
        if (message) *message = "The PDF file would be too large";
        return -1;
    }
    // The highest object number. The table and /Size add one for the free entry 0: a lone one-bit
    // raster ends at object 8 and gives 9.
    const unsigned long count = (unsigned long)o.offsets.size();
    o.s += "xref\r" + Format("0 %lu\r", count + 1) + "0000000000 65535 f \r";
    // Each entry must be exactly 20 bytes, since readers find an entry by multiplying; the space
    // and CR together form the two-byte line end.
    for (uint64_t off : o.offsets)
        o.s += Format("%010lu 00000 n \r", (unsigned long)off);
    // /Root and /Info repeat the numbers given to Begin for the catalog and the information
    // object.
    o.s += "trailer\r<<\r" + Format("/Size %lu\r", count + 1) + "/Root 2 0 R\r/Info 1 0 R\r>>\rstartxref\r" +
           Format("%lu\r", (unsigned long)xref) + "%%EOF\r";
    file = std::move(o.s);
    return 0;
}

int WritePdfBytes(const std::string& path, const std::string& bytes) {
    return platform::system::WriteFileAtomically(path, bytes.data(), bytes.size()) ? 0 : -1;
}

} // namespace pdf
