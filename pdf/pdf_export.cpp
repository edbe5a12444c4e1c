// The PDF writer's call from the saves and the raster half of reading a PDF page.
#include "pdf/pdf_export.h"

#include "pdf/pdf_import.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "pdf/pdf_vector_content.h"
#include "pdf/pdf_writer.h"
#include "platform/system/byte_reader.h"
#include "platform/system/memory.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pdf {

namespace {

// Joins the PDF builder and parser to the application's shared working raster, drawing and file
// names. A save enters through the two lambdas that InstallPdfWriters registers and ends in
// WritePdfFile, which sizes the page, gathers the pixels and the vector content, has the whole
// file built in memory and then writes it under VectorFile.VectorFileName. Reading begins with the
// whole file in memory, handed to PdfDocument; a page is then either searched for its biggest
// image or read as a raster and adopted as the working one. Failures come back as negative codes.
constexpr const char* kCaption = "PDF file error";

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, so the sign is tested before the cast to unsigned. A file of
    // exactly 4 GiB still passes.
    if (size < 0 || uint64_t(size) > (uint64_t(4) << 30)) return false;
    in.seekg(0);
    if (!platform::system::TryAllocate([&] { bytes.resize(size_t(size)); })) {
        return false;
    }
    // A short read sets the stream's fail state, so a file that shrank after its size was taken
    // returns false instead of a half-filled buffer.
    return bool(in.read(bytes.data(), size));
}

} // namespace

int WritePdfFile(platform::gdi::DcHandle hdc, int x0, int y0, int x1, int y1, int includeRaster,
                 int includeVectors) {
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return -1;
    const bool drawing = Shell.VectorOpen == 1 && CountVectorEntities(hdc, 0) > 0;
    const bool raster = includeRaster == 1 && Shell.RasterOpen == 1 && WorkingRaster.RasterBits;
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // Separate from `raster`: a raster that is open but not to be written still fixes the page
    // size, so a drawing saved alone keeps its place on the same page.
    const bool rasterKnown = Shell.RasterOpen == 1 && h.biWidth > 0 && h.biHeight != 0;
    double dpi = WorkingRaster.RasterDpi[0] > 0 ? WorkingRaster.RasterDpi[0] : 72.0;
    // A bitmap header may carry a negative height for top-down rows; only its magnitude is a page
    // dimension.
    double width = rasterKnown ? h.biWidth : 0, height = rasterKnown ? std::abs(h.biHeight) : 0;
    if (!rasterKnown) {
        // Without a raster the drawing's own extent gives the page.
        ExtentsBox box;
        GetVectorExtents(&box, hdc, 0, 0, kMarkPlain, 1, 0);
        // One unit is added past the rounded-up extent, and the page is never smaller than 1: a
        // maxX of 99.2 gives a width of 101.
        width = std::max(1.0, std::ceil(box.maxX) + 1);
        height = std::max(1.0, std::ceil(box.maxY) + 1);
        // An empty drawing replaces the size just computed and also resets dpi to 72, so the page
        // comes out as 612 by 792 points.
        if (IsEmptyExtents(box.minX, box.minY, box.maxX, box.maxY)) width = 612, height = 792, dpi = 72;
    }
    PdfRasterSource source;
    if (raster) {
        source.width = h.biWidth;
        source.height = std::abs(h.biHeight);
        source.bits = h.biBitCount;
        source.pixels = WorkingRaster.RasterBits;
        source.stride = WorkingRaster.RasterStride;
        source.palette = WorkingRaster.BitMapInfo.bmiColors;
        source.xDpi = source.yDpi = dpi;
    }
    std::string content;
    if (includeVectors == 1 && drawing) {
        PdfContentGeometry g;
        g.rasterHeight = height;
        g.xDpi = g.yDpi = dpi;
        g.x0 = x0, g.y0 = y0, g.x1 = x1, g.y1 = y1;
        // Without a raster the caller's rectangle has nothing to refer to (the installed writers
        // derive it from the bitmap header), so the whole computed page is drawn.
        if (!rasterKnown) g.x0 = 0, g.y0 = 0, g.x1 = width, g.y1 = height;
        g.typeColours = PdfExportSettings.SaveTypeColors == 1;
        g.kestrelMode = SvgExportSettings.KestrelMode == 1;
        if (RenderPdfVectorContent(g, content) != 0) {
            ShowMessage("Unable to open temp image file", kCaption);
            return -1;
        }
    }
    PdfPageRequest request;
    // The request holds plain pointers to the locals `source` and `content`, so both have to stay
    // alive until BuildPdfFile returns.
    request.raster = raster ? &source : nullptr;
    request.vectorContent = includeVectors == 1 && drawing ? &content : nullptr;
    // Pixels become points here: 2550 pixels at 300 dpi make 2550 * 72 / 300 = 612 points.
    request.pageWidth = width * 72 / dpi;
    request.pageHeight = height * 72 / dpi;
    request.jpegQuality = ApplicationDefaults.JpegQuality;
    std::string file, message;
    if (BuildPdfFile(request, file, &message) != 0) {
        ShowMessage2(VectorFile.VectorFileName, message.empty() ? "Unable to open temp image file" : message,
                     kCaption);
        return -1;
    }
    if (WritePdfBytes(VectorFile.VectorFileName, file) != 0) {
        ShowMessage2(VectorFile.VectorFileName, "File has not been opened", kCaption);
        return -1;
    }
    return 0;
}

void InstallPdfWriters() {
    SetRasterFormatWriter("pdf", [] {
        // The raster save names its target RasterSaveName; the writer writes the vector file name.
        const std::string kept = VectorFile.VectorFileName;
        // The shared name is borrowed only for the call and put back before the result is
        // examined, so a failed save leaves the drawing's file name as it was.
        VectorFile.VectorFileName = RasterFormats.RasterSaveName;
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        const int rc = WritePdfFile({}, 0, 0, h.biWidth - 1, std::abs(h.biHeight) - 1, 1, 0);
        VectorFile.VectorFileName = kept;
        // WritePdfFile has its own message boxes for failures, hence the result that tells the
        // dispatcher the error was already reported.
        return rc == 0 ? int(kRasterWriteOk) : int(kRasterWriteReported);
    });
    SetPdfVectorWriter([](platform::gdi::DcHandle hdc) {
        int raster = VectorFile.PdfPageOption, vectors = VectorFile.PdfDrawingOption;
        if (raster == 0 && vectors == 0) vectors = 1; // a plain vector save writes the drawing
        const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
        return WritePdfFile(hdc, 0, 0, h.biWidth - 1, std::abs(h.biHeight) - 1, raster, vectors);
    });
}

int ReadPdfPageImage(const std::string& path, int pageIndex, PdfDecodedImage& image, double* xDpi,
                     double* yDpi, std::string* message) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (message) *message = "File has not been opened";
        return -1;
    }
    PdfDocument doc;
    if (doc.Open(std::move(bytes)) != 0) {
        if (message) *message = doc.Message();
        return -1;
    }
    const auto& pages = doc.Pages();
    if (pageIndex < 0 || size_t(pageIndex) >= pages.size()) {
        if (message) *message = "The page is not in the file";
        return -1;
    }
    const PdfPage& page = pages[size_t(pageIndex)];
    const PdfObject xobjects = doc.Lookup(page.resources, "XObject");
    if (!xobjects.IsDict()) {
        if (message) *message = "The page holds no image";
        return -4;
    }
    // The biggest image that decodes; smaller ones and forms are left to the page interpreter.
    int64_t best = 0;
    std::string lastMessage;
    for (const auto& [name, ref] : *xobjects.dict) {
        (void)name;
        const PdfObject x = doc.Resolve(ref);
        if (x.type != PdfType::Stream) continue;
        PdfImageInfo info;
        if (ReadPdfImage(doc, x, info, &lastMessage) != 0) continue;
        // The area is compared before decoding, so an image no bigger than the best one costs no
        // decompression. Among equal areas the first decoded one stays.
        if (info.width * info.height <= best) continue;
        PdfDecodedImage decoded;
        // `best` and `image` change only after this succeeds; a big image that fails to decode
        // therefore does not shut out a smaller one that works.
        if (DecodePdfImage(doc, info, doc.RawStreamData(x), decoded, &lastMessage) != 0) continue;
        best = info.width * info.height;
        image = std::move(decoded);
    }
    if (best == 0) {
        if (message) *message = lastMessage.empty() ? "The page holds no image" : lastMessage;
        return -4;
    }
    const double pageW = page.box[2] - page.box[0], pageH = page.box[3] - page.box[1];
    const bool turned = page.rotate == 90 || page.rotate == 270;
    if (xDpi) *xDpi = pageW > 0 ? image.width * 72.0 / (turned ? pageH : pageW) : 72;
    if (yDpi) *yDpi = pageH > 0 ? image.height * 72.0 / (turned ? pageW : pageH) : 72;
    return 0;
}

int AdoptPdfPageRaster(platform::gdi::DcHandle dc, DecodedRaster& raster) {
    const auto& h = raster.Header();
    // Bits are rounded up to whole bytes without further padding, in 64 bits so that the product
    // cannot overflow: 10 pixels of 1 bit give 17 / 8 = 2 bytes.
    const auto rowBytes = int32_t((int64_t(h.biWidth) * h.biBitCount + 7) / 8);
    if (raster.Adopt(dc, rowBytes) != 0) {
        ShowMessage("DecodedBuffer problem", kCaption);
        return -2;
    }
    // Runs after Adopt has succeeded, because the resolution belongs to the raster that is now in
    // place.
    ApplyLoadedResolution();
    return 0;
}

int LoadPdfRasterFile(platform::gdi::DcHandle dc, const std::string& path, int pageIndex) {
    PdfDocument doc;
    if (const int rc = OpenPdfFile(path, doc); rc != 0) return rc;
    if (pageIndex < 0 || size_t(pageIndex) >= doc.Pages().size()) {
        ShowMessage2(path, "The page is not in the file", kCaption);
        return -1;
    }
    PdfPageRead read;
    // OpenPdfFile and ReadPdfPage results are passed on unchanged; only the bad page number and
    // the page without a raster get their message here.
    if (const int rc = ReadPdfPage(doc, size_t(pageIndex), dc, true, false, read); rc != 0) return rc;
    if (!read.raster) {
        ShowMessage2(path, "The page holds no image", kCaption);
        return -4;
    }
    return AdoptPdfPageRaster(dc, *read.raster);
}

int OpenPdfFile(const std::string& path, PdfDocument& doc) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        ShowMessage2(path, "Vector File has not been opened", "Vector File Error");
        return -1;
    }
    // The buffer is moved into the document, so `bytes` must not be used after this line.
    const int rc = doc.Open(std::move(bytes));
    doc.SetName(path);
    // The parser's -2 becomes this module's -8, letting callers tell an encrypted file from a
    // damaged one, which gives -1.
    if (rc == -2) {
        ShowMessage2(path, "PDF file is encrypted - cannot access. " + doc.Message(), kCaption);
        return -8;
    }
    if (rc != 0) {
        ShowMessage2(path, doc.Message(), kCaption);
        return -1;
    }
    return 0;
}

} // namespace pdf
