// Fuzzes the PDF reader: the cross-reference and object access, every object and stream of the
// file, the page tree, and the images of every page through their decoders.
#include "pdf/pdf_document.h"
#include "pdf/pdf_images.h"
#include "platform/ui/message_box.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Images beyond this many decoded bytes are only described, so that a tiny file cannot ask the
// fuzzer for gigabytes of white pixels.
constexpr uint64_t kFuzzImageBytes = uint64_t(16) << 20;
constexpr size_t kFuzzStreamBytes = size_t(16) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    pdf::PdfDocument doc;
    if (doc.Open(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
    int objects = 0;
    for (const auto& [number, entry] : doc.Xref()) {
        (void)entry;
        if (++objects > 2000) break;
        const pdf::PdfObject o = doc.GetObject(number);
        if (o.type == pdf::PdfType::Stream) {
            std::string out, filter;
            pdf::PdfObject params;
            (void)doc.DecodeStream(o, kFuzzStreamBytes, out, &filter, &params);
        }
    }
    int images = 0;
    for (const pdf::PdfPage& page : doc.Pages()) {
        const pdf::PdfObject xobjects = doc.Lookup(page.resources, "XObject");
        if (!xobjects.IsDict()) continue;
        for (const auto& [name, ref] : *xobjects.dict) {
            (void)name;
            if (++images > 50) return 0;
            const pdf::PdfObject x = doc.Resolve(ref);
            pdf::PdfImageInfo info;
            if (pdf::ReadPdfImage(doc, x, info) != 0) continue;
            const uint64_t bytes = uint64_t(info.width) * uint64_t(info.height) * 3;
            if (bytes > kFuzzImageBytes) continue;
            pdf::PdfDecodedImage image;
            (void)pdf::DecodePdfImage(doc, info, doc.RawStreamData(x), image);
        }
    }
    return 0;
}
