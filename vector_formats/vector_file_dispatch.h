// Opening and saving the drawing by file type: the readers and writers picked by extension or save
// type, the DWG round trip through a temporary DXF, the questions before a lossy save, the recent
// file list and the texts of every failure.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/hook_table.h"
#include "platform/ui/ui_types.h"
#include "vector_formats/state.h"

#include <functional>
#include <string>

// Reads the file named by VectorFile.VectorFileName into the work file by VectorFile.VectorTypeTag
// (upper-cased in place). 0 on success, -1 for a type without a reader, else the reader's code;
// every failure has been reported to the user.
[[nodiscard]] int OpenVectorFile(platform::gdi::DcHandle hdc);

// Writes the drawing to VectorFile.VectorFileName by its extension, or by VectorFile.VectorSaveType
// when the name has none (the tag is lower-cased in place). 0 on success, -1 when refused,
// cancelled or the file cannot be created, else the writer's code; a failure has been reported and
// leaves any earlier file of that name as it was.
[[nodiscard]] int SaveVectorFile(platform::ui::WindowHandle hwnd, platform::gdi::DcHandle hdc);

// The temporary DXF of the DWG conversions, in the undo folder.
[[nodiscard]] std::string TempDwgDxfPath();

// Save type of a Save As filter index: the extension that an extension-less name receives, "" for
// an index that is refused.
[[nodiscard]] const char* SaveTypeExtension(int saveType);

// The DWG conversion component (mode 1 DWG to DXF, 2 DXF to DWG); 0 on success.
using DwgConverter = int (*)(platform::ui::WindowHandle owner, int mode, int versionCode,
                             const std::string& source, const std::string& target);

// The PDF writer, which lives above this floor, plugs in here; until it does a ".pdf" save is
// reported as not available. It writes VectorFile.VectorFileName; 0 or -1 after its message.
using PdfVectorWriter = std::function<int(platform::gdi::DcHandle hdc)>;
void SetPdfVectorWriter(PdfVectorWriter writer);

// The PDF import, which lives above this floor too, plugs in here: it reads VectorFileName into
// the drawing (and the raster). 0 vectors loaded; -9 only a raster kept; -8 nothing loaded (said
// or cancelled); -10 no memory; -1 a failure already reported.
using PdfImporter = std::function<int(platform::gdi::DcHandle hdc)>;
void SetPdfImporter(PdfImporter importer);
// The installed importer on VectorFileName, without the open's own steps (batch by directory
// converts a PDF this way); -1 after a message when none is installed.
int RunPdfImporter(platform::gdi::DcHandle hdc);

// Called after every DXF save, so the shell can count the drawing as saved.
using VectorSavedObserver = void (*)();
void SetVectorSavedObserver(VectorSavedObserver observer);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListVectorFileHooks(platform::system::HookEntries& entries);

// Puts path and title first in the recent file list (an entry of the same path, ignoring case,
// moves up; otherwise the oldest is dropped).
void UpdateRecentVectorFiles(const std::string& path, const std::string& title);
