// The File > Print commands: the raster, the vectors, both, or the palette chart, on the printer
// the print dialog chose, fitted to one page or at a fixed scale over as many pages as it takes.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <string>

struct PrintStateRecord {
    int PrintContent = 0;           // 1 raster, 2 vectors, 3 both, 4 the palette chart
    int16_t PrintPlacement = 1;     // 1 best fit on one page, 3 at a fixed scale over pages
    int16_t PrintScaleToInches = 0; // with placement 3: 0 a pixel a dot, 1 the image's real size
    int PrintSelectionOnly = 0;     // only ViewRect, as the dialog's "Selection"
    int PrintCancelled = 0;
    std::string PrinterDeviceName;
    std::string PrinterPort;
    platform::ui::WindowHandle PrintingWindow;
    int PagesSent = 0; // of the last job
};
extern PrintStateRecord PrintState;
void ResetPrintState();

// Registers 461, 462, 756, 680 and the three print options 463, 465 and 474.
void RegisterPrintCommands();

// Statuses of PrintView.
enum PrintStatus {
    PrintDone = 0,
    PrintNoPrinter = 6,
    PrintNoRasterCopy = 7,
    PrintBandFailed = 9,
    PrintDocNotStarted = 11,
    PrintPageNotStarted = 14,
    PrintPageNotEnded = 16,
    PrintDocNotEnded = 17,
};

// Prints PrintState.PrintContent; ViewRect and the display flags are put back on every path.
int PrintView(platform::ui::WindowHandle window, int placement, int baseX, int baseY, const std::string& documentName);

// The destination rectangle on a page of the printer for a part w x h pixels; in is the base
// factors (left, top) for placement 3.
platform::gdi::Rect PlacePrintPage(platform::gdi::DcHandle printer, platform::gdi::Rect in, int placement, int w, int h);

// The page's printable width and height: a quarter inch less than the printer's area each way.
platform::gdi::Size PrintableArea(platform::gdi::DcHandle printer);

// Draws the palette chart; -1 without a raster or without a palette.
int DrawPaletteChart(platform::gdi::DcHandle dc);
