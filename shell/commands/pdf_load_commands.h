// File > PDF > Load: the image of a PDF page as the working raster. The page's vectors and texts
// are not read yet; a load that asks for them only is refused with its own message.
#pragma once

#include "platform/ui/ui_types.h"

// Registers PdfLoadCommand.
void RegisterPdfLoadCommands();

// The command as a function. With Documents.PdfHandOver 1 (a PDF that OpenRasterDocument handed
// over) it puts page 1's biggest image in the working raster and gives 0, leaving the rest of the
// open to OpenRasterDocument; a refused page gives a negative value after a message and leaves the
// raster on show, its names and its settings as they were. Without a hand-over it asks for a PDF
// file (while a command file runs: VectorFileName) and opens it through OpenRasterDocument.
int PdfLoadCommandHandler(platform::ui::WindowHandle window);
