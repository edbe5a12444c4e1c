// Printing: the part of the image to print is split into pages, each page drawn on the printer's
// page context (the raster stretched onto it, the vectors painted through a mapping from image
// pixels to the page's dots) and handed to the printer.
#include "shell/commands/print_commands.h"

#include "core/raster/new_raster_dialogs.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/text/text.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/print_job.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "view/display/main_layout.h"
#include "view/display/state.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "view/painter/vector_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::gdi::DcHandle;
using platform::gdi::Rect;
using platform::ui::WindowHandle;
namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Shared by the whole print path: Print and PalettePrint set the content, SelectPrinter adds the
// printer and the selection flag, the progress dialog raises PrintCancelled, and PrintView counts
// PagesSent. PrintContent is 1 for raster, 2 for vectors, 3 for both and 4 for the palette chart.
PrintStateRecord PrintState;

// Puts the members back to their initial values. The PrintingWindow handle is dropped without
// destroying its window, so this must not run during a print job.
void ResetPrintState() {
    PrintState = {};
}

namespace {

constexpr int RasterPrintButton = 6;
constexpr int VectorPrintButton = 7;

// Clears the high byte of the button's state and keeps the low byte, so 0x0102 becomes 0x0002. An
// index outside the toolbar is ignored.
void ReleaseButton(int index) {
    if (index >= 0 && index < ToolbarButtonCount)
        Toolbar.ToolbarButtonState[size_t(index)] = uint16_t(Toolbar.ToolbarButtonState[size_t(index)] & 0xFF);
}

int ImageWidth() {
    return WorkingRaster.BitMapInfo.bmiHeader.biWidth;
}
// A bitmap header stores a negative height for top-down rows, hence the absolute value.
int ImageHeight() {
    return std::abs(WorkingRaster.BitMapInfo.bmiHeader.biHeight);
}

// Scale To Inches needs the image's resolution; without one the image prints a pixel a dot.
bool InchesUsable() {
    return PrintState.PrintScaleToInches == 1 && WorkingRaster.RasterDpi[0] >= 1;
}

// Returns the context chosen in the print dialog, or an empty handle when the dialog fails or
// yields none. The caller owns it; PrintView releases it with DeletePrinterDc. PrintSelectionOnly
// is overwritten here, so code that depends on it has to run afterwards.
DcHandle SelectPrinter(WindowHandle window) {
    ui::PrintRequest request;
    request.owner = window;
    request.flags = ui::PD_RETURNDC | ui::PD_NOPAGENUMS;
    if (!ui::PrintDlg(request) || !request.dc) return {};
    PrintState.PrintSelectionOnly = (request.flags & ui::PD_SELECTION) ? 1 : 0;
    PrintState.PrinterDeviceName = request.printerName;
    // The printer's queue is its own port here.
    PrintState.PrinterPort = "net:";
    return request.dc;
}

// Procedure of the modeless progress window. It does not stop the job itself: it raises
// PrintCancelled, which PrintView tests before each page and again before it ends the document.
intptr_t PrintingDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM, ui::LPARAM) {
    if (message == ui::WM_INITDIALOG) {
        ui::SetDlgItemText(dialog, 402, "on " + PrintState.PrinterDeviceName + " (" + PrintState.PrinterPort + ")");
        ui::SetFocus(ui::GetDlgItem(dialog, 2));
        return 1;
    }
    // Whatever control sends the command, it counts as a cancel. The handle is cleared so that
    // CloseProgressWindow finds nothing left to destroy.
    if (message == ui::WM_COMMAND) {
        PrintState.PrintCancelled = 1;
        ui::DestroyWindow(dialog);
        PrintState.PrintingWindow = {};
        return 1;
    }
    return 0;
}

void CloseProgressWindow() {
    if (ui::IsWindow(PrintState.PrintingWindow)) ui::DestroyWindow(PrintState.PrintingWindow);
    PrintState.PrintingWindow = {};
}

// One page: the raster part stretched onto d, the vectors of ViewRect painted over it, or the
// palette chart.
int PrintBand(DcHandle printer, const Rect& d) {
    const Rect& view = PixelAccess.ViewRect;
    // ViewRect includes its right and bottom pixels, so 0 to 99 is 100 pixels wide.
    const int w = view.right - view.left + 1, h = view.bottom - view.top + 1;
    // An empty target counts as success and leaves the page blank.
    if (d.right <= d.left || d.bottom <= d.top) return 0;
    const int content = PrintState.PrintContent;
    if (content == 1 || content == 3) {
        // The raster goes first, while the context still maps one unit to one dot, because d is in
        // dots. Vectors drawn later lie on top of it.
        if (!gdi::StretchBlt(printer, d.left, d.top, d.right - d.left, d.bottom - d.top, WorkingRaster.RasterDC,
                             view.left, view.top, w, h, gdi::SRCCOPY)) {
            ShowMessage("ERR_STRETCHBLT Problem", "Print Error", ui::MB_OK | ui::MB_ICONWARNING);
            return PrintBandFailed;
        }
    }
    if (content == 2 || content == 3 || content == 4) {
        // Clip and mapping are undone by RestoreDC below, so they cannot carry over to the next
        // page's raster, which expects plain dots.
        const int saved = gdi::SaveDC(printer);
        // Clip coordinates pass through the current mapping, so this has to come before the
        // mapping changes: d is in dots, not image pixels.
        gdi::IntersectClipRect(printer, d.left, d.top, d.right, d.bottom);
        if (content == 4) {
            (void)DrawPaletteChart(printer);
        } else {
            // Image pixel x covers [x, x + 1): the part's w pixels fill the band's width.
            gdi::SetMapMode(printer, gdi::MM_ISOTROPIC);
            // Example: a view starting at x = 100 with w = 200 and a band 800 dots wide from 0
            // puts pixel 100 at dot 0 and pixel 101 at dot 4. In MM_ISOTROPIC the window extent
            // must be set before the viewport extent, since GDI fits the latter to the former.
            gdi::SetWindowOrgEx(printer, view.left, view.top, nullptr);
            gdi::SetWindowExtEx(printer, w, h, nullptr);
            gdi::SetViewportOrgEx(printer, d.left, d.top, nullptr);
            gdi::SetViewportExtEx(printer, d.right - d.left, d.bottom - d.top, nullptr);
            PaintVectors(printer, view.left, view.top, view.right + 1, view.bottom + 1);
        }
        gdi::RestoreDC(printer, saved);
    }
    return 0;
}

} // namespace

// Keeps a quarter inch free on each axis: at 300 dots per inch, a width of 2400 dots gives 2400 -
// 75 = 2325. PrintView divides the image into pages by this same area, so the two stay in step.
gdi::Size PrintableArea(DcHandle printer) {
    return {gdi::GetDeviceCaps(printer, gdi::HORZRES) - gdi::GetDeviceCaps(printer, gdi::LOGPIXELSX) / 4,
            gdi::GetDeviceCaps(printer, gdi::VERTRES) - gdi::GetDeviceCaps(printer, gdi::LOGPIXELSY) / 4};
}

// Returns the target rectangle in dots, with its origin at 0, 0, for a part of w by h pixels.
// Placement 1 fits the part to the page, 3 scales it by a factor, and other values, or an empty
// part or area, give the whole printable area.
Rect PlacePrintPage(DcHandle printer, Rect in, int placement, int w, int h) {
    const gdi::Size area = PrintableArea(printer);
    const double W = area.cx, H = area.cy;
    const double dpiX = gdi::GetDeviceCaps(printer, gdi::LOGPIXELSX), dpiY = gdi::GetDeviceCaps(printer, gdi::LOGPIXELSY);
    Rect r{0, 0, area.cx, area.cy};
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return r;
    if (placement == 1) {
        // The relatively longer side fills the page and the other follows from it, corrected for
        // unequal printer resolutions. For 1000 by 500 pixels on 2000 by 3000 dots at equal
        // resolution, 500/3000 is below 1000/2000, so the width becomes 2000 and the height 500 *
        // 2000 / 1000 = 1000. The 0.99 rounds a fraction of a dot up.
        if (h / H > w / W) {
            r.bottom = area.cy;
            r.right = int(dpiX * (double(w) * H) / (dpiY * h) + 0.99);
        } else {
            r.right = area.cx;
            r.bottom = int(dpiY * (double(h) * W) / (dpiX * w) + 0.99);
        }
    } else if (placement == 3) {
        // Here in.left and in.top are scale factors in dots per pixel, not a position. With factor
        // 1 and inches on, a 200 dpi image on a 600 dpi printer gets 600 / 200 = 3, so 1000 pixels
        // take 3000 dots.
        double u = in.left, v = in.top;
        if (InchesUsable()) {
            u *= dpiX / WorkingRaster.RasterDpi[0];
            v *= dpiY / WorkingRaster.RasterDpi[0];
        }
        r = Rect{0, 0, int(w * u), int(h * v)};
    }
    return r;
}

// Draws numbered colour squares, 16 to a row, and returns 0, or -1 without a raster or without
// colours to show. The context's settings are restored before it returns.
int DrawPaletteChart(DcHandle dc) {
    if (Shell.RasterOpen != 1 || !WorkingRaster.RasterBits) return -1;
    const gdi::BitmapInfoHeader& header = WorkingRaster.BitMapInfo.bmiHeader;
    const bool segments = SegmentColors.SegmentColorsActive == 1;
    // Above 8 bits a bitmap has no palette of its own, so the chart needs ColorTable24 or active
    // segment colours.
    if (header.biBitCount > 8 && !WorkingRaster.ColorTable24 && !segments) return -1;
    std::vector<gdi::RgbQuad> colours;
    // Active segment colours win over the bitmap's own table. The count is clamped because it
    // forms the end pointer of the copied range.
    if (segments)
        colours.assign(SegmentColors.SegmentColorTable,
                       SegmentColors.SegmentColorTable + std::clamp(SegmentColors.SegmentColorCount, 0, 256));
    else
        colours = WorkingRaster.BitMapInfo.bmiColors;
    if (colours.empty()) return -1;
    const int saved = gdi::SaveDC(dc);
    gdi::SetMapMode(dc, gdi::MM_ISOTROPIC);
    gdi::SetWindowOrgEx(dc, 0, 0, nullptr);
    gdi::SetViewportOrgEx(dc, 0, 0, nullptr);
    gdi::SetWindowExtEx(dc, 1, 1, nullptr);
    gdi::SetViewportExtEx(dc, 1, 1, nullptr);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetROP2(dc, gdi::R2_COPYPEN);
    platform::text::SetTextAlign(dc, platform::text::TA_BOTTOM);
    const gdi::FontHandle font = platform::text::CreateFont(90, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    if (font) gdi::SelectObject(dc, font);
    for (size_t i = 0; i < colours.size(); ++i) {
        const int col = int(i % 16), row = int(i / 16);
        const gdi::BrushHandle brush =
            gdi::CreateSolidBrush(gdi::Rgb(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue));
        // Squares are 200 dots wide and high, at steps of 220 across and 330 down. Colour 17 is
        // column 1, row 1, so its square runs from 320, 730 to 520, 930.
        gdi::FillRect(dc, Rect{220 * col + 100, 330 * row + 400, 220 * col + 300, 330 * row + 600}, brush);
        gdi::DeleteObject(brush);
        const std::string number = std::to_string(i);
        // Shorter numbers start further right, to sit roughly centred under the square. With
        // TA_BOTTOM the y value is the text's lower edge: 17 starts at x = 320 + 45 = 365 and ends
        // at y = 1040.
        const int shift = number.size() == 1 ? 65 : number.size() == 2 ? 45 : 25;
        platform::text::TextOut(dc, 220 * col + 100 + shift, 330 * row + 710, number);
    }
    // Restoring first deselects the font; a font still selected into a context must not be
    // deleted.
    gdi::RestoreDC(dc, saved);
    if (font) gdi::DeleteObject(font);
    return 0;
}

// Runs one whole job, from choosing the printer to releasing it, and returns a Print status code.
// ViewRect serves as the current page's source area, so it changes during the job. Failures set
// status and stopped instead of returning early, so that the clean-up and the restoring at the end
// are reached.
int PrintView(WindowHandle window, int placement, int baseX, int baseY, const std::string& documentName) {
    int status = PrintDone;
    int pagesAcross = 1, pagesDown = 1, pageNumber = 1;
    double scaleX = 1.0, scaleY = 1.0;
    const Rect keptView = PixelAccess.ViewRect;
    const bool vectors = PrintState.PrintContent == 2 || PrintState.PrintContent == 3;
    const int grabLines = ApplicationDefaults.ShowGrabLines, grabPolylines = ApplicationDefaults.ShowGrabPolylines,
              textExtents = ApplicationDefaults.ShowTextExtents;
    // These display settings belong to the whole program, so they are switched off just while
    // vectors print and put back at the end.
    if (vectors) {
        ApplicationDefaults.ShowGrabLines = 0;
        ApplicationDefaults.ShowGrabPolylines = 0;
        ApplicationDefaults.ShowTextExtents = 0;
    }
    PrintState.PagesSent = 0;
    DcHandle printer = SelectPrinter(window);
    if (!printer) {
        status = PrintNoPrinter;
    } else {
        // Must follow SelectPrinter, which sets PrintSelectionOnly. For a selection, ViewRect
        // stays as it was; otherwise it becomes the whole image, with inclusive edges.
        if (PrintState.PrintSelectionOnly != 1 && ImageWidth() > 0 && ImageHeight() > 0)
            PixelAccess.ViewRect = Rect{0, 0, ImageWidth() - 1, ImageHeight() - 1};
        // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them.
        gdi::SetStretchBltMode(printer, gdi::COLORONCOLOR);
        // The dialog's start-up message shows the printer's name and port, so SelectPrinter has to
        // have filled them in by now.
        PrintState.PrintingWindow = ui::CreateDialog("PRINTING", window, &PrintingDlgProc);
        ui::SetDlgItemText(PrintState.PrintingWindow, 401, "Printing " + documentName.substr(0, 31));
        PrintState.PrintCancelled = 0;
        bool stopped = false;
        if (ui::StartDoc(printer, documentName) <= 0) {
            CloseProgressWindow();
            status = PrintDocNotStarted;
            stopped = true;
        }
        if (!stopped && PrintState.PrintCancelled != 1) {
            const gdi::Size area = PrintableArea(printer);
            const double W = std::max(1, area.cx), H = std::max(1, area.cy);
            // A copy, because ViewRect is moved from page to page below while the offsets stay
            // relative to the original part.
            const Rect part = PixelAccess.ViewRect;
            const int w = part.right - part.left + 1, h = part.bottom - part.top + 1;
            if (placement == 3) {
                if (InchesUsable()) {
                    scaleX = gdi::GetDeviceCaps(printer, gdi::LOGPIXELSX) / double(WorkingRaster.RasterDpi[0]);
                    scaleY = gdi::GetDeviceCaps(printer, gdi::LOGPIXELSY) / double(WorkingRaster.RasterDpi[0]);
                }
                // Adding 0.99 before the cut makes 1.5 pages 2 but leaves exactly 2 at 2. For w =
                // 1000, W = 2000 and scaleX = 3, 1.5 + 0.99 gives 2 pages across. Placement 1
                // keeps a single page.
                pagesAcross = std::max(1, int(w / W * scaleX + 0.99));
                pagesDown = std::max(1, int(h / H * scaleY + 0.99));
            }
            const int total = pagesAcross * pagesDown;
            // The image pixels one page holds. With W = 2000 and scaleX = 3 the step is 666, so a
            // part 1000 wide is split into 0 to 665 and 666 to 999. The lower bound of 1 keeps the
            // pages advancing at extreme scales.
            const int stepX = std::max(1, int(W / scaleX)), stepY = std::max(1, int(H / scaleY));
            // Pages go out row by row, left to right. The stopped flag is needed because a break
            // leaves just the inner loop.
            for (int i = 0; i < pagesDown && !stopped; ++i)
                for (int j = 0; j < pagesAcross && !stopped; ++j) {
                    if (PrintState.PrintCancelled == 1) {
                        stopped = true;
                        break;
                    }
                    if (placement == 3) {
                        Rect& v = PixelAccess.ViewRect;
                        v.top = stepY * i + part.top;
                        // The last row and column are cut at the part's edge, so their pages may
                        // be smaller than a full step.
                        v.bottom = std::min(v.top + stepY - 1, part.bottom);
                        v.left = stepX * j + part.left;
                        v.right = std::min(v.left + stepX - 1, part.right);
                    }
                    ShowStatusMessage(FormatMessage("Sending Page %d of %d to Printer", pageNumber, total));
                    // Raised before the page is drawn, which is why the progress window further
                    // down shows pageNumber - 1.
                    ++pageNumber;
                    // Tested before StartPage, so a missing raster context does not leave a page
                    // open.
                    if ((PrintState.PrintContent == 1 || PrintState.PrintContent == 3) && !WorkingRaster.RasterDC) {
                        ShowMessage("ERR_CREATEDDB Problem", "Print Error", ui::MB_OK | ui::MB_ICONWARNING);
                        status = PrintNoRasterCopy;
                        stopped = true;
                        break;
                    }
                    if (ui::StartPage(printer) <= 0) {
                        status = PrintPageNotStarted;
                        stopped = true;
                        break;
                    }
                    const Rect& v = PixelAccess.ViewRect;
                    // The size is that of this page's own part, so a short last page keeps its
                    // scale: at factor 3, 666 pixels become 1998 dots and the remaining 334 become
                    // 1002. baseX and baseY are passed on as scale factors.
                    const Rect d = PlacePrintPage(printer, Rect{baseX, baseY, 0, 0}, placement, v.right - v.left + 1,
                                                  v.bottom - v.top + 1);
                    ui::SetDlgItemText(PrintState.PrintingWindow, 403,
                                       FormatMessage("Page %d of %d", pageNumber - 1, total));
                    if (const int band = PrintBand(printer, d); band != 0) {
                        status = band;
                        stopped = true;
                        break;
                    }
                    if (ui::EndPage(printer) <= 0) {
                        status = PrintPageNotEnded;
                        stopped = true;
                        break;
                    }
                    // Counted after EndPage succeeds, so the closing message leaves out a page
                    // that failed or was never begun.
                    ++PrintState.PagesSent;
                }
            ShowStatusMessage(FormatMessage(PrintState.PagesSent == 1 ? "%d Page Sent to Printer"
                                                                      : "%d Pages Sent to Printer",
                                            PrintState.PagesSent));
        }
        // A cancel leaves status at PrintDone, so the flag has to be tested as well. When StartDoc
        // failed there is no document, and neither EndDoc nor AbortDoc is called.
        if (status == PrintDone && PrintState.PrintCancelled != 1) {
            if (ui::EndDoc(printer) <= 0) status = PrintDocNotEnded;
        } else if (status != PrintDocNotStarted) {
            // A job stopped part way (or cancelled) is thrown away, not finished.
            (void)ui::AbortDoc(printer);
        }
        CloseProgressWindow();
        ui::DeletePrinterDc(printer);
    }
    // Reached with or without a printer, so the screen gets back the view it had before the job.
    PixelAccess.ViewRect = keptView;
    if (vectors) {
        ApplicationDefaults.ShowGrabLines = grabLines;
        ApplicationDefaults.ShowGrabPolylines = grabPolylines;
        ApplicationDefaults.ShowTextExtents = textExtents;
    }
    return status;
}

namespace {

// Command body for raster, vector and combined prints: checks that the needed data is open,
// prepares the view, runs PrintView and repaints. Every exit releases the toolbar button, and a
// new early return must do the same.
int Print(WindowHandle window, int content, const char* title, int button) {
    if ((content == 1 || content == 3) && Shell.RasterOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error", ui::MB_OK | ui::MB_ICONWARNING);
        ReleaseButton(button);
        return -1;
    }
    if ((content == 2 || content == 3) && Shell.VectorOpen != 1) {
        ShowMessage("Vector File not currently opened", "Vector File Error");
        ReleaseButton(button);
        return -1;
    }
    // A selection print takes its area from ViewRect, so a zoom still pending is applied first.
    if (ViewMappingState.PendingZoomWindow == 1) {
        const ui::WindowDc dc(window);
        UpdateViewRect(dc.get());
    }
    // Scaling to inches divides by the image's resolution, so an unknown one is asked for;
    // cancelling that dialog ends the command before a printer is chosen.
    if (PrintState.PrintScaleToInches == 1 && WorkingRaster.RasterDpi[0] < 1) {
        Shell.DialogCancelled = 0;
        if (ui::DialogBox("DPI", window, &DpiDlgProc) < 0 || Shell.DialogCancelled == 1) {
            ReleaseButton(button);
            return -1;
        }
    }
    CaptureViewToBuffer(window);
    // Stays set for as long as PrintView and its dialogs run, and must be cleared again
    // afterwards.
    MainLayout.DialogOverView = 1;
    const ui::CursorHandle cursor = ui::SetCursor(ui::LoadCursor(ui::IDC_WAIT));
    PrintState.PrintContent = content;
    PrintState.PrintSelectionOnly = 0;
    // The two ones are the base scale: one dot per pixel before any correction for inches.
    const int status = PrintView(window, PrintState.PrintPlacement, 1, 1, title);
    ui::SetCursor(cursor);
    MainLayout.DialogOverView = 0;
    if (const ui::WindowDc dc(window); dc.get()) {
        if (content == 2) ClipToRasterView(dc.get());
        ResetViewCache(dc.get());
    }
    if (ui::IsWindow(window)) ui::InvalidateRect(window, nullptr, false);
    ReleaseButton(button);
    // A cancelled print dialog is the user's choice, not a failure.
    return status == PrintDone || status == PrintNoPrinter ? 0 : -1;
}

// Prints the colour chart through the same PrintView path, with content 4.
int PalettePrint(WindowHandle window) {
    if (Shell.RasterOpen != 1) {
        ShowMessage("No Raster File Loaded", "Raster Error", ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    const gdi::BitmapInfoHeader& header = WorkingRaster.BitMapInfo.bmiHeader;
    // The same test as in DrawPaletteChart, made here because PrintBand ignores the chart's
    // result, and the user would otherwise get no message.
    if (header.biBitCount > 8 && !WorkingRaster.ColorTable24 && SegmentColors.SegmentColorsActive != 1) {
        ShowMessage("No Palette Exists", "Raster Error", ui::MB_OK | ui::MB_ICONWARNING);
        return -1;
    }
    CaptureViewToBuffer(window);
    MainLayout.DialogOverView = 1;
    const ui::CursorHandle cursor = ui::SetCursor(ui::LoadCursor(ui::IDC_WAIT));
    PrintState.PrintContent = 4;
    PrintState.PrintSelectionOnly = 0;
    // Placement 1 is fixed here, so the chart takes one page whatever print scale is chosen in the
    // menu.
    const int status = PrintView(window, 1, 1, 1, "Morvanta Palette Print");
    ui::SetCursor(cursor);
    MainLayout.DialogOverView = 0;
    if (ui::IsWindow(window)) ui::InvalidateRect(window, nullptr, false);
    return status == PrintDone || status == PrintNoPrinter ? 0 : -1;
}

// Turns one menu choice into the two values the page code reads: option 0 gives placement 1,
// option 1 placement 3 at a dot per pixel, and option 2 placement 3 with inches. One of the three
// items ends up checked.
void SetPrintOption(WindowHandle window, int option) {
    ApplicationDefaults.PrintScaleOption = option;
    PrintState.PrintPlacement = option == 0 ? 1 : 3;
    PrintState.PrintScaleToInches = option == 2 ? 1 : 0;
    SetMenuCheck(window, PrintBestFitCommand, option == 0);
    SetMenuCheck(window, PrintScaleToDpiCommand, option == 1);
    SetMenuCheck(window, PrintScaleToInchesCommand, option == 2);
}

} // namespace

// Ties the menu commands to their content codes, job titles and buttons. The combined print shares
// the raster button, and the palette print has none to release.
void RegisterPrintCommands() {
    RegisterCommandHandler(PrintRasterCommand, [](WindowHandle w) {
        return Print(w, 1, "Morvanta Raster Print", RasterPrintButton);
    });
    RegisterCommandHandler(PrintVectorCommand, [](WindowHandle w) {
        return Print(w, 2, "Morvanta Vector Print", VectorPrintButton);
    });
    RegisterCommandHandler(PrintBothCommand, [](WindowHandle w) {
        return Print(w, 3, "Morvanta Raster and Vector Print", RasterPrintButton);
    });
    RegisterCommandHandler(PalettePrintCommand, &PalettePrint);
    RegisterCommandHandler(PrintBestFitCommand, [](WindowHandle w) {
        SetPrintOption(w, 0);
        return 0;
    });
    RegisterCommandHandler(PrintScaleToDpiCommand, [](WindowHandle w) {
        SetPrintOption(w, 1);
        return 0;
    });
    RegisterCommandHandler(PrintScaleToInchesCommand, [](WindowHandle w) {
        SetPrintOption(w, 2);
        return 0;
    });
}
