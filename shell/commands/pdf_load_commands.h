// The PDF import: File > PDF > Load (and File > Vector > Load of a PDF, through the vector open's
// importer hook) reads the page chosen in the page chooser into the drawing and the raster; a PDF
// opened as a raster gives page 1's raster. PDF > Import Options and Export Options.
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/ui_types.h"

#include <functional>

// Registers PdfLoadCommand, PdfImportOptionsCommand, PdfExportOptionsCommand and the importer.
void RegisterPdfLoadCommands();

// The command as a function. With Documents.PdfHandOver 1 (a PDF that OpenRasterDocument handed
// over) it puts page 1's raster (or the page the import read) in the working raster and gives 0, leaving the rest of the
// open to OpenRasterDocument; a refused page gives a negative value after a message and leaves the
// raster on show, its names and its settings as they were. Without a hand-over it asks for a PDF
// file (while a command file runs: VectorFileName) and opens it through OpenVectorDocument.
int PdfLoadCommandHandler(platform::ui::WindowHandle window);

// The batch's raster clean-up, run on each page raster of a PDF that batch by directory converts
// (0 when done; otherwise it has said why and the page is skipped). Empty: no clean-up.
void SetPdfBatchCleanup(std::function<int()> cleanup);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListPdfLoadHooks(platform::system::HookEntries& entries);
