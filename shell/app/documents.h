// The raster and vector documents: type tags from file names, open and close, the colour-image
// warning, the switch between raster and vector editing, and the window title.
#pragma once

#include "core/raster/state.h" // RasterDocumentNames (raster names and tag), UpdateWindowTitle
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "shell/app/state.h"         // Startup.RasterSaved, ToolModes.RasterEditMode / VectorEditMode
#include "services/services.h" // Shell.RasterOpen, Shell.VectorOpen, Shell.CommandFileRunning
#include "vector_formats/state.h" // VectorFile: VectorFileName, VectorFileTitle, VectorTypeTag, VectorSaveType

#include <cstdint>
#include <string>

// Where each document name lives (so nothing is kept twice):
//   RasterDocumentNames.RasterFileName / RasterFileTitle / RasterTypeTag / RasterSaveType
//   VectorFile.VectorFileName / VectorFileTitle / VectorTypeTag / VectorSaveType
//   Startup.RasterSaved, Shell.RasterOpen, Shell.VectorOpen, ToolModes.RasterEditMode / VectorEditMode,
//   ApplicationDefaults.ColourWarningOff (the defaults file keeps it).
// RasterDocumentNames.VectorFileTitle mirrors VectorFile.VectorFileTitle for the title composers
// below the shell; SetVectorDocumentName keeps the two in step.

// The documents' own flags.
struct DocumentsState {
    int RepaintOnOpen = 1;           // open and close repaint the view themselves
    int FileNameGiven = 0;           // VectorFileName is already set: OpenVectorDocument asks nothing
    int TemporaryVectorDocument = 0; // a work file a mouse tool opened for itself
    int PdfHandOver = 0;             // a PDF given as a raster went to the PDF import
    std::string PdfHandOverName;     // what the PDF import takes over
    std::string PdfHandOverTitle;
    std::string PdfHandOverTag;
    // The names of the raster on show, put back when an open over it is cancelled (its caller has
    // already written the new names).
    std::string OpenRasterName;
    std::string OpenRasterTitle;
    std::string OpenRasterTag;
    int WantShowBoth = 0; // both documents were shown before the edit mode changed
    int RasterSelectionActive = 0;
    int ColourSnapshotValid = 0;
    int ThresholdFromWarning = 0; // the threshold was entered from the colour-image warning
    // Kept for File > Go to CAD: the vector undo count when the drawing was opened.
    int UnchangedVectorUndoCount = -1;
    // The drawing as it was last opened or saved (-1: never, as a new "Untitled.dxf"), so an
    // unattended shut-down can tell whether dropping it loses anything.
    int64_t SavedVectorRecords = -1;
    int SavedVectorUndoCount = 0;
};
extern DocumentsState Documents;

// Results of the document operations.
enum : int {
    DocumentOk = 0,
    DocumentFailed = -1,
    DocumentCancelled = -2, // the user cancelled the save question: the document stays open
    DocumentHandedToPdf = -9,
};

// Sets RasterDocumentNames.RasterTypeTag from the extension of name (the text after the last dot
// of the file name). 0, or -1 with the tag "XXX".
int GetRasterTypeFromName(const std::string& name);
// Sets VectorFile.VectorTypeTag likewise. 0, or -1 with the tag "XXX".
int GetVectorTypeFromName(const std::string& name);
// The tag name would get, without changing any state ("XXX" when none).
std::string RasterTypeTagOf(const std::string& name);
std::string VectorTypeTagOf(const std::string& name);

// Records the current raster names as those of the raster on show (after an open or a Save As).
void RememberOpenRasterNames();
// Sets VectorFileName and VectorFileTitle (and the title mirror for the composers).
void SetVectorDocumentName(const std::string& path);

// Opens RasterDocumentNames.RasterFileName by its RasterTypeTag (set by the caller). A previous
// raster with unsaved changes is closed first through CloseRasterDocument and its question (a saved
// one is replaced). 0 opened; -1 failed (no raster is then open); -2 the user cancelled the save
// question (the previous raster stays); -9 a PDF handed to the PDF import that did not put a page's
// raster in place (0 when it did); -1 also when the user chose to close a colour image.
[[nodiscard]] int OpenRasterDocument(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);
// The colour-image warning. 0, or -1 when the user chose to close the raster.
int WarnColourImage(platform::ui::WindowHandle window);
// Closes the raster after its save question. 0 closed; -1 none was open (reported unless a command
// file runs); -2 the user cancelled (the raster and its work files are kept).
[[nodiscard]] int CloseRasterDocument(platform::ui::WindowHandle window);
// Asks for the drawing (unless FileNameGiven or a command file runs) and opens it into an empty work
// file. 0 opened or the dialog was cancelled (then nothing is open), negative failed.
[[nodiscard]] int OpenVectorDocument(platform::ui::WindowHandle window);
// Closes the drawing after its save question. 0 closed; -1 none was open; -2 cancelled.
[[nodiscard]] int CloseVectorDocument(platform::ui::WindowHandle window);
// Counts the drawing as it now stands as saved (after an open or a save of any kind).
void MarkVectorDocumentSaved();
// A drawing with entities that changed since its open or last save (a run, an edit, a merge), or
// one never saved.
[[nodiscard]] bool VectorDocumentHasUnsavedChanges();
// 0, or 1 when there is no raster.
int EnterRasterEditMode(platform::ui::WindowHandle window);
// 0, or 1 when there is nothing to edit. With only a raster open, starts an empty "Untitled.dxf".
int EnterVectorEditMode(platform::ui::WindowHandle window);

// Resets DocumentsState (tests).
void ResetDocumentsState();
