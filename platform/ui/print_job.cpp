// Printer page contexts and the steps of a print job.
#include "platform/ui/print_job.h"

#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/ui/pdf_file_printer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform::ui {

namespace {

// A job goes from None to Started, to InPage and back for each page, and to None at the end. A
// call made in the wrong step returns -1 and leaves the step as it was.
enum class JobStep { None, Started, InPage };

// One printer context's record. It holds the page bitmap the context draws on, and DeletePrinterDc
// frees both.
struct PrinterPage {
    int printer = 0;
    gdi::BitmapHandle page;
    JobStep step = JobStep::None;
};

struct PrintJobs {
    PrinterBackend backend;
    std::map<uint32_t, PrinterPage> pages; // by context
};

PrintJobs& Jobs() {
    static PrintJobs jobs;
    return jobs;
}

PrinterPage* Find(gdi::DcHandle dc) {
    auto it = Jobs().pages.find(dc.value);
    return it == Jobs().pages.end() ? nullptr : &it->second;
}

// A page beyond this many dots (an A0 sheet at 300 dpi is about 1.4e8) is refused rather than
// taken from memory.
constexpr int64_t MaxPageDots = int64_t(1) << 28;

// Three 0xFF bytes make a white dot in a 24-bit page. The height is stored negative for a top-down
// section, so its absolute value gives the number of rows.
void Whiten(gdi::BitmapHandle page) {
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(page);
    uint8_t* bits = gdi::GetDibBits(page);
    if (!info || !bits) return;
    std::memset(bits, 0xFF, gdi::GetDibStride(page) * size_t(std::abs(info->bmiHeader.biHeight)));
}

// The backend hears of an abort only while a job is open, so deleting an idle context makes no
// abortDoc call.
void Abort(PrinterPage& p) {
    if (p.step != JobStep::None && Jobs().backend.abortDoc) Jobs().backend.abortDoc(p.printer);
    p.step = JobStep::None;
}

} // namespace

void SetPrinterBackend(PrinterBackend backend) {
    Jobs().backend = std::move(backend);
}

gdi::DcHandle CreatePrinterDc(const PrintRequest& request) {
    if (request.printer == 0 || request.pageWidth <= 0 || request.pageHeight <= 0) return {};
    // Widened to 64 bits before the multiplication: 70000 x 70000 is 4,900,000,000 dots, which an
    // int cannot hold, and is refused here.
    if (int64_t(request.pageWidth) * request.pageHeight > MaxPageDots) return {};
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = request.pageWidth;
    info.bmiHeader.biHeight = -request.pageHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    const gdi::BitmapHandle page = gdi::CreateDibSection({}, info, &bits);
    if (!page || !bits) {
        if (page) gdi::DeleteObject(page);
        return {};
    }
    Whiten(page);
    const gdi::DcHandle dc = gdi::CreateSurfaceDc(page);
    if (!dc) {
        gdi::DeleteObject(page);
        return {};
    }
    // The program places its pages by the printer's own resolution and paper.
    gdi::DeviceGeometry geometry;
    // A resolution of zero or less becomes 1, so the sizes below stay meaningful.
    geometry.dpiX = geometry.dpiY = std::max(1, request.dpi);
    // Millimetres to dots, with 25.4 mm to the inch: 210 mm at 300 dpi is 2480.3, rounded to 2480.
    geometry.physicalWidth = int(std::lround(request.paperWidthMm * geometry.dpiX / 25.4));
    geometry.physicalHeight = int(std::lround(request.paperHeightMm * geometry.dpiY / 25.4));
    // Only a sheet given upright is turned; one already wider than high stays as it is.
    if (request.landscape && geometry.physicalWidth < geometry.physicalHeight)
        std::swap(geometry.physicalWidth, geometry.physicalHeight);
    // The sheet must hold the printable area and its offset, even if the paper size came as 0:
    // offset 50 and width 2400 make it at least 2450 dots wide.
    geometry.physicalWidth = std::max(geometry.physicalWidth, request.pageOffsetX + request.pageWidth);
    geometry.physicalHeight = std::max(geometry.physicalHeight, request.pageOffsetY + request.pageHeight);
    geometry.offsetX = request.pageOffsetX;
    geometry.offsetY = request.pageOffsetY;
    (void)gdi::SetDeviceGeometry(dc, geometry);
    Jobs().pages[dc.value] = PrinterPage{request.printer, page, JobStep::None};
    return dc;
}

bool DeletePrinterDc(gdi::DcHandle printer) {
    PrinterPage* p = Find(printer);
    if (!p) return false;
    Abort(*p);
    // Copied out first, because the erase below destroys the record p points to. The context is
    // then deleted before the bitmap under it.
    const gdi::BitmapHandle page = p->page;
    Jobs().pages.erase(printer.value);
    gdi::DeleteDc(printer);
    gdi::DeleteObject(page);
    return true;
}

int StartDoc(gdi::DcHandle printer, const std::string& documentName) {
    PrinterPage* p = Find(printer);
    if (!p || p->step != JobStep::None || !Jobs().backend.startDoc) return -1;
    // The step moves on only once the backend has taken the job, so a refused one can be started
    // again without an abort.
    if (!Jobs().backend.startDoc(p->printer, documentName)) return -1;
    p->step = JobStep::Started;
    return 1;
}

int StartPage(gdi::DcHandle printer) {
    PrinterPage* p = Find(printer);
    if (!p || p->step != JobStep::Started) return -1;
    p->step = JobStep::InPage;
    return 1;
}

int EndPage(gdi::DcHandle printer) {
    PrinterPage* p = Find(printer);
    if (!p || p->step != JobStep::InPage) return -1;
    const bool printed = Jobs().backend.printPage && Jobs().backend.printPage(p->printer, p->page);
    // Done even if printing failed, so the caller can go on with a clean page, end the job or
    // abort it.
    Whiten(p->page);
    p->step = JobStep::Started;
    return printed ? 1 : -1;
}

int EndDoc(gdi::DcHandle printer) {
    PrinterPage* p = Find(printer);
    if (!p || p->step != JobStep::Started) return -1;
    // The job is over whatever the backend answers: after a failed endDoc, AbortDoc finds no open
    // job and returns -1.
    p->step = JobStep::None;
    return Jobs().backend.endDoc && Jobs().backend.endDoc(p->printer) ? 1 : -1;
}

int AbortDoc(gdi::DcHandle printer) {
    PrinterPage* p = Find(printer);
    if (!p || p->step == JobStep::None) return -1;
    Abort(*p);
    return 1;
}

void ResetPrintJobs() {
    // The handles are gathered first, since DeletePrinterDc erases from the map this loop walks.
    std::vector<gdi::DcHandle> open;
    for (const auto& [value, page] : Jobs().pages)
        open.push_back(gdi::DcHandle{value});
    for (gdi::DcHandle dc : open)
        DeletePrinterDc(dc);
    ResetPdfFilePrinters();
}

} // namespace platform::ui
