// Fuzzes the PDF reader: the cross-reference and object access, every object and stream of the
// file, the page tree, the images of every page through their decoders, and the content of the
// first pages into an empty drawing. An input that is not a PDF file is read as a page's content.
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_content.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_images.h"
#include "platform/ui/message_box.h"
#include "services/services.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Images beyond this many decoded bytes are only described, so that a tiny file cannot ask the
// fuzzer for gigabytes of white pixels.
constexpr uint64_t kFuzzImageBytes = uint64_t(16) << 20;
constexpr size_t kFuzzStreamBytes = size_t(16) << 20;
constexpr size_t kFuzzContentPages = 3;

const std::string& WorkFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".");
    }();
    return folder;
}

// An empty drawing for the content to be read into.
bool EmptyDrawing() {
    Shell.WorkDirectory = WorkFolder() + "/";
    Shell.UndoDirectory = WorkFolder();
    Shell.CommandFileRunning = 1;
    ApplicationDefaults.OcrTextFilePath = WorkFolder() + "/ocrtemp.txt"; // the page's texts
    TextStrings.TextStoreFile.reset();
    std::remove(ApplicationDefaults.OcrTextFilePath.c_str()); // the last input's strings
    TextStrings.TextStringLast = -1;
    VectorStore = {};
    return ResetVectorWorkFile() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    pdf::PdfDocument doc;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.rfind("%PDF", 0) != 0) {
        if (EmptyDrawing()) (void)pdf::InterpretPdfContent(doc, bytes, pdf::PdfObject{}, pdf::PdfContentOptions{});
        return 0;
    }
    if (doc.Open(bytes) != 0) return 0;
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
    if (EmptyDrawing())
        for (size_t i = 0; i < doc.Pages().size() && i < kFuzzContentPages; ++i)
            (void)pdf::InterpretPdfPage(doc, i, pdf::PdfPageContentOptions(doc.Pages()[i], 2.0));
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
