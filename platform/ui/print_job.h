// Print jobs on the printer the print dialog chose: the program draws each page on a context over a
// white page bitmap, and the backend that showed the dialog hands the finished pages to its printer.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/common_dialogs.h"

#include <functional>
#include <string>

namespace platform::ui {

// What a backend does with a job on a printer it gave an id in PrintRequest::printer.
struct PrinterBackend {
    std::function<bool(int printer, const std::string& documentName)> startDoc;
    // A finished page: a 24-bit top-down section of the printable area at the request's dpi.
    std::function<bool(int printer, gdi::BitmapHandle page)> printPage;
    std::function<bool(int printer)> endDoc;
    std::function<void(int printer)> abortDoc;
};
void SetPrinterBackend(PrinterBackend backend);

// The page context of a chosen printer (PrintDlg with PD_RETURNDC gives it in PrintRequest::dc):
// a white page as large as the printable area (pageWidth x pageHeight dots). Null when the
// request names no printer or the page would be absurdly large.
gdi::DcHandle CreatePrinterDc(const PrintRequest& request);
// Ends an unfinished job (aborted) and frees the context and its page.
bool DeletePrinterDc(gdi::DcHandle printer);

// The job's steps, as the window system's: StartDoc > 0 when the printer took the job, the other
// steps > 0 on success and <= 0 on failure (a step out of order fails). EndPage hands the page to
// the printer and whitens it for the next.
int StartDoc(gdi::DcHandle printer, const std::string& documentName);
int StartPage(gdi::DcHandle printer);
int EndPage(gdi::DcHandle printer);
int EndDoc(gdi::DcHandle printer);
int AbortDoc(gdi::DcHandle printer);

// Frees every printer context (between test cases).
void ResetPrintJobs();

} // namespace platform::ui
