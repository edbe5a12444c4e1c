// PDF file printers: each finished page is kept run-length coded (a printed page is mostly white
// rows, which that code shrinks some sixty times over) and the file is written at the end of the
// job through the atomic writer, so an aborted job leaves no file.
#include "platform/ui/pdf_file_printer.h"

#include "platform/gdi/dib.h"
#include "platform/system/atomic_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace platform::ui {

namespace {

// Ids far above the ones an interactive backend hands out, so the two never meet.
constexpr int FirstPdfPrinterId = 1 << 20;

struct PdfPage {
    int width = 0; // image pixels
    int height = 0;
    std::vector<uint8_t> coded; // RGB rows, run-length coded, with the end mark
};

struct PdfPrinter {
    std::string path;
    int paperWidthMm = 0;
    int paperHeightMm = 0;
    int dpi = 0;
    int offsetX = 0; // dots
    int offsetY = 0;
    bool started = false;
    std::string documentName;
    std::vector<PdfPage> pages;
};

struct PdfPrinters {
    std::map<int, PdfPrinter> printers;
    int next = FirstPdfPrinterId;
};

PdfPrinters& Printers() {
    static PdfPrinters printers;
    return printers;
}

PdfPrinter* Find(int id) {
    auto it = Printers().printers.find(id);
    return it == Printers().printers.end() ? nullptr : &it->second;
}

// The run-length code PDF readers decode (RunLengthDecode): a length byte n below 128 copies the
// next n + 1 bytes, n above 128 repeats the next byte 257 - n times, 128 ends the data.
void RunLengthCode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literal bytes up to the next run of at least two.
        size_t start = i, count = 0;
        while (i < size && count < 128) {
            if (i + 1 < size && data[i + 1] == data[i]) break;
            ++i;
            ++count;
        }
        if (count == 0) { // a run starts here after all (it is handled by the next turn)
            continue;
        }
        out.push_back(uint8_t(count - 1));
        out.insert(out.end(), data + start, data + start + count);
    }
}

bool KeepPage(PdfPrinter& printer, gdi::BitmapHandle page) {
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(page);
    const uint8_t* bits = gdi::GetDibBits(page);
    if (!info || !bits || info->bmiHeader.biBitCount != 24) return false;
    PdfPage kept;
    kept.width = info->bmiHeader.biWidth;
    kept.height = std::abs(info->bmiHeader.biHeight);
    if (kept.width <= 0 || kept.height <= 0) return false;
    const size_t stride = gdi::GetDibStride(page);
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    std::vector<uint8_t> row(size_t(kept.width) * 3);
    for (int y = 0; y < kept.height; ++y) {
        const uint8_t* src = bits + size_t(bottomUp ? kept.height - 1 - y : y) * stride;
        for (int x = 0; x < kept.width; ++x) { // the section holds blue, green, red
            row[size_t(x) * 3] = src[x * 3 + 2];
            row[size_t(x) * 3 + 1] = src[x * 3 + 1];
            row[size_t(x) * 3 + 2] = src[x * 3];
        }
        RunLengthCode(row.data(), row.size(), kept.coded);
    }
    kept.coded.push_back(128);
    printer.pages.push_back(std::move(kept));
    return true;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A PDF text string: the name with its parentheses and backslashes escaped, other than printable
// ASCII left out.
std::string PdfText(const std::string& text) {
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        if (c >= 32 && c < 127) out += char(c);
    }
    return out + ")";
}

bool WriteFile(const PdfPrinter& printer) {
    platform::system::AtomicFileWriter file;
    if (!file.Open(printer.path)) return false;
    std::vector<size_t> offsets; // of objects 1.. in order
    size_t written = 0;
    auto put = [&](const std::string& text) {
        file.Write(text);
        written += text.size();
    };
    auto object = [&](const std::string& body) {
        offsets.push_back(written);
        put(std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const size_t pageCount = printer.pages.size();
    // 1 catalogue, 2 page tree, 3 information; then per page: page, contents, image.
    std::string kids;
    for (size_t i = 0; i < pageCount; ++i)
        kids += std::to_string(4 + 3 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) + " >>");
    object("<< /Title " + PdfText(printer.documentName) + " /Producer (Morvanta) >>");
    const double pointsPerDot = 72.0 / printer.dpi;
    const double paperW = printer.paperWidthMm * 72.0 / 25.4, paperH = printer.paperHeightMm * 72.0 / 25.4;
    for (size_t i = 0; i < pageCount; ++i) {
        const PdfPage& page = printer.pages[i];
        const size_t self = 4 + 3 * i;
        const double w = page.width * pointsPerDot, h = page.height * pointsPerDot;
        const double x = printer.offsetX * pointsPerDot, y = paperH - printer.offsetY * pointsPerDot - h;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(paperW) + " " + Number(paperH) +
               "] /Resources << /XObject << /Im" + std::to_string(i) + " " + std::to_string(self + 2) +
               " 0 R >> >> /Contents " + std::to_string(self + 1) + " 0 R >>");
        const std::string content = "q " + Number(w) + " 0 0 " + Number(h) + " " + Number(x) + " " + Number(y) +
                                    " cm /Im" + std::to_string(i) + " Do Q\n";
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        offsets.push_back(written);
        put(std::to_string(offsets.size()) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
            std::to_string(page.width) + " /Height " + std::to_string(page.height) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /RunLengthDecode /Length " +
            std::to_string(page.coded.size()) + " >>\nstream\n");
        file.Write(page.coded.data(), page.coded.size());
        written += page.coded.size();
        put("\nendstream\nendobj\n");
    }
    const size_t xref = written;
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return file.Commit();
}

} // namespace

bool ChoosePdfFilePrinter(PrintRequest& request, const std::string& pdfPath, int paperWidthMm, int paperHeightMm,
                          int dpi) {
    if (pdfPath.empty() || dpi < 1 || dpi > 1200) return false;
    if (paperWidthMm < 10 || paperWidthMm > 2000 || paperHeightMm < 10 || paperHeightMm > 2000) return false;
    PdfPrinter printer;
    printer.path = pdfPath;
    printer.paperWidthMm = paperWidthMm;
    printer.paperHeightMm = paperHeightMm;
    printer.dpi = dpi;
    printer.offsetX = printer.offsetY = dpi / 6;
    const int id = Printers().next++;
    request.printerName = pdfPath;
    request.paperWidthMm = paperWidthMm;
    request.paperHeightMm = paperHeightMm;
    request.landscape = paperWidthMm > paperHeightMm;
    request.dpi = dpi;
    request.pageOffsetX = printer.offsetX;
    request.pageOffsetY = printer.offsetY;
    request.pageWidth = int(std::lround(paperWidthMm * dpi / 25.4)) - 2 * printer.offsetX;
    request.pageHeight = int(std::lround(paperHeightMm * dpi / 25.4)) - 2 * printer.offsetY;
    request.printer = id;
    Printers().printers[id] = std::move(printer);
    return true;
}

PrinterBackend PdfFilePrinterBackend() {
    PrinterBackend backend;
    backend.startDoc = [](int id, const std::string& name) {
        PdfPrinter* p = Find(id);
        if (!p || p->started) return false;
        p->started = true;
        p->documentName = name;
        p->pages.clear();
        return true;
    };
    backend.printPage = [](int id, gdi::BitmapHandle page) {
        PdfPrinter* p = Find(id);
        return p && p->started && KeepPage(*p, page);
    };
    backend.endDoc = [](int id) {
        PdfPrinter* p = Find(id);
        if (!p || !p->started) return false;
        p->started = false;
        const bool written = WriteFile(*p);
        p->pages.clear();
        return written;
    };
    backend.abortDoc = [](int id) {
        if (PdfPrinter* p = Find(id)) {
            p->started = false;
            p->pages.clear();
        }
    };
    return backend;
}

void ResetPdfFilePrinters() {
    Printers().printers.clear();
}

} // namespace platform::ui
