// The twelve file dialogs of the program: each asks for one kind of file with its own filters,
// title, default extension and first folder, and on OK stores the choice where its caller reads it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <string>

// A chosen file: full path, file title (no folder) and extension as typed.
struct FileChoice {
    std::string Path;
    std::string Title;
    std::string Extension;
};

// What the dialogs remember and where they put the choices that have no other home yet.
struct FileDialogsState {
    int RasterOpenFilterIndex = 12; // "All Raster Files"
    int ExportFileKind = 1;         // vector open filter: 1 DXF, 2 DWG, ...
    int ExportFormatIndex = 2;      // vector save filter: 2 DXF R14 and later
    std::string VectorFileDialogTitle = "Open Vector File";
    int RasterPdfSave = 0;   // File > PDF > Save As of the raster: pre-fill "<title>.pdf"
    FileChoice TextSaveFile; // ASCII text export
    FileChoice TxfFile;      // TXF template
    FileChoice PaletteFile;  // PaletteFileName is PaletteFile.Path
    FileChoice ControlPointsFile;
    FileChoice DefaultsFile; // ApplicationDefaults.DefaultsFilePath is DefaultsFile.Path
};
extern FileDialogsState FileDialogs;
void ResetFileDialogsState();

// The folder the user's own files (settings, palettes, control points, text exports, training
// files) are offered in and named after: the customer work folder the defaults name, else the
// folder the program was started in. Never the run's private work folder, which goes at exit.
std::string UserFilesFolder();

// The filter texts as they are stored ("|" between description and pattern).
extern const char* const RasterOpenFilterText;
extern const char* const RasterSaveFilterText;
extern const char* const VectorOpenFilterText;
extern const char* const VectorMergeFilterText;
extern const char* const VectorSaveFilterText;

// Each gives 0 when a file was chosen and -1 when the dialog was cancelled (nothing changed).
int BrowseOpenRasterFile(platform::ui::WindowHandle window);
int BrowseSaveRasterFile(platform::ui::WindowHandle window);
int BrowseVectorFile(platform::ui::WindowHandle window);
int BrowseSaveVectorFile(platform::ui::WindowHandle window);
int BrowseTextSaveFile(platform::ui::WindowHandle window);
int BrowseTxfFile(platform::ui::WindowHandle window, const std::string& title);
int BrowsePaletteFile(platform::ui::WindowHandle window, const std::string& title);
int BrowseControlPointsFile(platform::ui::WindowHandle window, const std::string& title);
int BrowseProgramFile(platform::ui::WindowHandle window);
int BrowseLoadDefaultsFile(platform::ui::WindowHandle window);
int BrowseSaveDefaultsFile(platform::ui::WindowHandle window);
