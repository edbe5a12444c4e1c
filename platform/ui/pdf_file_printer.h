// A printer that writes its pages into a PDF file: the printer of runs without a window (and of
// tests), where no print system is there to take the pages. Each page is the page bitmap as one
// image covering the printable area of its sheet; the file appears whole at the end of the job.
#pragma once

#include "platform/ui/common_dialogs.h"
#include "platform/ui/print_job.h"

#include <string>

namespace platform::ui {

// Fills a print request as the print dialog would on choosing a PDF file printer writing to
// pdfPath: the paper in millimetres, the resolution, a printable area a sixth of an inch inside
// each edge, and the printer's id. False for an empty path, a resolution outside 1..1200 or a
// paper size outside 10..2000 mm (nothing is chosen then).
bool ChoosePdfFilePrinter(PrintRequest& request, const std::string& pdfPath, int paperWidthMm = 210,
                          int paperHeightMm = 297, int dpi = 150);

// The backend of those printers; the headless backend installs it.
PrinterBackend PdfFilePrinterBackend();

// Forgets every PDF file printer and its unfinished job (nothing is written for those).
void ResetPdfFilePrinters();

} // namespace platform::ui
