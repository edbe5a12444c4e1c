// The File > Raster and File > Vector command handlers and the recent-file items. Each handler
// gives 0 when done and a negative value when it failed, was refused or was cancelled.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Registers 466, 102, 136, 137, 149, 450, 637-640, 294-297, 148, 357, 356, 541, 542, 549, 764 and
// the recent-file items 352-355.
void RegisterFileRasterCommands();
// Registers 874, 103, 453, 154, 155, 451, 751, 868, 290-293, 798, 883, 867, 528-532, 571, 534, 821, 822.
void RegisterFileVectorCommands();
// Both of the above, and File > Vector > Rasterize (RasterizeVectorsCommand).
void RegisterFileCommands();
void RegisterRasterizeCommand();
// The RASTERIZE keywords: the blank raster they ask for (the raster's size, else the drawing's
// extent; 1, 4 or 8 bits; 100 DPI; custom size; AutoCAD palette), and the name of the rasterized
// raster (the drawing's title with ".bmp", in the batch target folder inside a vector repeat).
void PrepareRasterizeRequest(int bits);
void NameRasterizedRaster(bool inVectorRepeat);

// The shell's own File-command state.
struct FileCommandsState {
    int UseDefaultRasterDirectory = 1; // until the first raster load succeeds
    int PdfIncludeRaster = 0;          // what a PDF save contains
    int PdfIncludeVectors = 1;
    int VectorSaveAsPending = 0; // a Save As waits for the export scale pick
    int TiePointPickMode = 0;
    int MeasureMode = 0;
    int HpglMirrorVertical = 1;
    int HpglMirrorHorizontal = 0;
    int SvgAttachRaster = 0;
    int SvgIncludeLineWidths = 0;
};
extern FileCommandsState FileCommands;
void ResetFileCommandsState();

// The commands as functions (the command-file interpreter calls the same code through their ids).
int NewRasterCommandHandler(platform::ui::WindowHandle window);
int LoadRasterDocumentCommand(platform::ui::WindowHandle window);
int SaveRasterDocumentCommand(platform::ui::WindowHandle window);
int SaveRasterAsDocumentCommand(platform::ui::WindowHandle window);
int SaveRasterPartAsCommandHandler(platform::ui::WindowHandle window);
int CloseRasterDocumentCommand(platform::ui::WindowHandle window);
int OpenRecentFileCommand(platform::ui::WindowHandle window, int commandId);

int NewVectorCommandHandler(platform::ui::WindowHandle window);
int LoadVectorDocumentCommand(platform::ui::WindowHandle window);
int MergeVectorCommandHandler(platform::ui::WindowHandle window);
int SaveVectorDocumentCommand(platform::ui::WindowHandle window);
int SaveVectorAsDocumentCommand(platform::ui::WindowHandle window);
int SaveVectorToChosenNameCommand(platform::ui::WindowHandle window);
int CloseVectorDocumentCommand(platform::ui::WindowHandle window);
// File > PDF > Save As: the raster with the drawing over it as one PDF page; a raster without
// entities goes through the raster Save As as a PDF.
int PdfSaveAsCommandHandler(platform::ui::WindowHandle window);
// Export Scale Options (ExportScaleOptionsCommand): the scale dialog, then the tie-point or distance pick it asked for.
int ExportScaleOptionsCommandHandler(platform::ui::WindowHandle window);

// The byte columns of ViewRect in a row of the working raster: the first and the count.
struct ViewByteSpan {
    int First = 0;
    int Count = 0;
};
ViewByteSpan ViewRectByteSpan();
