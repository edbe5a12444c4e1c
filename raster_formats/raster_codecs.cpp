// The codecs of this folder as the dispatchers see them: file loads run the readers in their
// normal mode whatever the PDF code left set, and codes the dispatchers reserve are mapped.
#include "raster_formats/raster_codecs.h"

#include "raster_formats/gem_img_codec.h"
#include "raster_formats/gif_codec.h"
#include "raster_formats/jbig_reader.h"
#include "raster_formats/jpeg2000_reader.h"
#include "raster_formats/jpeg_codec.h"
#include "raster_formats/pcx_codec.h"
#include "raster_formats/png_codec.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"

namespace {

// A file load is never a PDF image read: the PDF flags are cleared around the reader and put back.
template <typename Reader> RasterReaderFunction AsFileLoad(Reader reader, bool clearGlobals = false) {
    return [reader, clearGlobals](platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
        PdfImageExchangeState& pdf = PdfImageExchange;
        const int readActive = pdf.PdfImageReadActive, passThrough = pdf.PdfPassThrough;
        pdf.PdfImageReadActive = 0;
        pdf.PdfPassThrough = 0;
        if (clearGlobals) pdf.Jbig2GlobalsPresent = 0;
        const int result = reader(dc, bytes);
        pdf.PdfImageReadActive = readActive;
        pdf.PdfPassThrough = passThrough;
        return result;
    };
}

// 1 means "no such format" to the dispatchers; a codec's fatal error is reported as unrecognised.
int FatalAsUnrecognised(int result) {
    return result == kRasterNoSuchFormat ? kRasterUnlistedFailure : result;
}

bool Registered = false;

} // namespace

void EnsureRasterCodecsRegistered() {
    if (Registered) return;
    Registered = true;
    SetRasterFormatReader("PCX", ReadPcxFile);
    SetRasterFormatReader("IMG", ReadImgFile);
    SetRasterFormatReader("JPG", AsFileLoad(ReadJpegFile));
    SetRasterFormatReader("J2K", AsFileLoad(ReadJpeg2000File));
    SetRasterFormatReader("JBG", ReadJbigFile);
    SetRasterFormatReader("JB2", AsFileLoad(ReadJbig2File, true));
    SetRasterFormatReader("GIF", [](platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
        return FatalAsUnrecognised(ReadGifFile(dc, bytes));
    });
    SetRasterFormatReader("PNG", ReadPngFile);
    SetRasterFormatWriter("pcx", WritePcxFile);
    SetRasterFormatWriter("img", WriteImgFile);
    SetRasterFormatWriter("jpg", WriteJpegFile);
    SetRasterFormatWriter("gif", [] { return FatalAsUnrecognised(WriteGifFile()); });
    SetRasterFormatWriter("png", WritePngFile);
}
