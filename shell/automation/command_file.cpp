// The command-file interpreter: the run frame and the keywords of windows, documents, file output,
// settings and runs; the raster and vector operations go to their menu commands.
#include "shell/automation/command_file.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "filters/state.h"
#include "pdf/pdf_export.h"
#include "platform/system/paths.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "raster_edit/state.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "recognition/nets/net_files.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/main_window.h"
#include "shell/app/state.h"
#include "shell/app/timers.h"
#include "shell/automation/directory_batch.h"
#include "shell/automation/keywords.h"
#include "shell/automation/script_context.h"
#include "shell/automation/state.h"
#include "shell/commands/colour_layers_commands.h"
#include "shell/commands/file_commands.h"
#include "shell/commands/filter_commands.h"
#include "shell/commands/filter_dialog_commands.h"
#include "shell/commands/picture_commands.h"
#include "shell/commands/raster_edit_commands.h"
#include "shell/commands/raster_pass_commands.h"
#include "shell/commands/run_commands.h"
#include "shell/commands/scan_commands.h"
#include "shell/commands/whole_drawing_commands.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/state.h"
#include "vectorize/driver/state.h"
#include "vectorize/picture/picture_raster.h"

#include <tiff.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ui = platform::ui;
using platform::system::ToLowerAscii;
using platform::system::ToUpperAscii;

namespace {

// Runs a command file line by line. RunCommandFile opens the file and passes its ScriptContext to
// RunLoop, which matches each line to a keyword and lets RunKeywordLine choose the handler; the
// handler reads its own arguments from the same context. Handlers put values into the shared
// settings and document records first, and then reach the work through a menu command or a direct
// call, so the order of those two steps matters. Trouble is reported through the context and
// decides the result of the run. A scan parks the whole context in SuspendedRun, and
// ResumeCommandFile goes on from the line after it.
constexpr const char* CommandFileErrorCaption = "Morvanta Command File Error";

// The run that LOADFROMTWAIN left waiting, kept until the transfer resumes it.
std::unique_ptr<ScriptContext>& SuspendedRun() {
    // A single slot: at most one run can wait at a time, and it owns the open reader with its
    // position. Moving the pointer out leaves the slot empty, which is how ResumeCommandFile knows
    // that there is nothing to resume.
    static std::unique_ptr<ScriptContext> run;
    return run;
}

// The settings a run keeps and puts back at its end.
struct KeptSettings {
    // Copies of the ApplicationDefaults values of the same names. StartOfRun overwrites those to
    // keep the run quiet, and EndOfRun writes these back.
    int vectResultsOff = 0;
    int colourWarningOff = 0;
    int tiffWarningsOn = 0;
};
// Held apart from ScriptRunState because StartOfRun clears that record, while these values must
// last until EndOfRun, also across a suspension.
KeptSettings& Kept() {
    static KeptSettings kept;
    return kept;
}

using platform::system::ExtensionDot;
using platform::system::WithoutExtension;

// A repeat whose target folder is its source folder must not replace the files it walks: an
// output that already exists there and is of the kind the repeat reads is refused.
bool WouldOverwriteInput(const std::string& output, bool rasterOutput) {
    // A name that is not on disk yet cannot be one of the input files. The test also comes first
    // because the folder comparison below needs paths that exist.
    if (!platform::system::FileExists(output)) return false;
    std::error_code error;
    const std::string folder = platform::system::DirectoryPart(output);
    // The folders are compared on disk and not as text, so two spellings of one folder still
    // match. An output without a folder part lies in the current directory, hence the "."; an
    // empty path could not be compared. If the comparison itself fails it gives false, and the
    // output is let through.
    if (!std::filesystem::equivalent(ScriptRunState.RepeatSource, folder.empty() ? "." : folder, error))
        return false;
    // A repeat over rasters that writes drawings into the same folder, or the other way round,
    // does not touch what it walks. With RasterRepeat 1 and a vector output the function therefore
    // ends in false here.
    const bool rasterInput = ScriptRunState.RasterRepeat == 1;
    if (rasterInput != rasterOutput) return false;
    // "XXX" is the tag of a name that belongs to no known type. Such a file is not one the repeat
    // would pick up, so it may be replaced.
    return rasterInput ? RasterTypeTagOf(output) != "XXX" : VectorTypeTagOf(output) != "XXX";
}

int BitsPerPixel() {
    return WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
}

// Keeps one export choice in step across the records that hold it. Callers use kind 1 with index 1
// or 2 for DXF and kind 2 with index 3 to 7 for DWG. DxfVersion knows just 1 and 2, so
// SetDxfExport(2, 4) stores 4 as the save type and 2 as the DXF version.
void SetDxfExport(int kind, int formatIndex) {
    FileDialogs.ExportFileKind = kind;
    FileDialogs.ExportFormatIndex = formatIndex;
    VectorFile.VectorSaveType = formatIndex;
    DxfExportSettings.DefaultDxfDwgVersion = formatIndex;
    ApplicationDefaults.DxfVersion = formatIndex == 1 ? 1 : 2;
}

// Chooses what a PDF save will contain. The values stay until the next call, so SAVERASTERPDF sets
// raster only before its save and SaveRasterAs returns to vectors only after sending it.
void FileCommandsPdfContents(int raster, int vectors) {
    FileCommands.PdfIncludeRaster = raster;
    FileCommands.PdfIncludeVectors = vectors;
}

// Looks at what SetDxfExport stored last, so it has to be asked after that call.
// DxfExportSettingsKeyword uses it to switch off the options it does not allow with this version.
bool PreR14Chosen() {
    return FileDialogs.ExportFileKind == 1 && FileDialogs.ExportFormatIndex == 1;
}

// ---------------------------------------------------------------------------------------------
// Window and documents

void ShowMainWindow(ScriptContext& c, int state, int shown) {
    // The flag is what RunLoop tests before it repaints the window after a line. MAXIMIZEWINDOW
    // passes 1; HIDEWINDOW and MINIMIZEWINDOW pass 0, so their runs go on without that repaint. It
    // is stored even when the window no longer exists.
    ScriptFlags.ScriptWindowShown = shown;
    if (ui::IsWindow(c.Window)) (void)ui::ShowWindow(c.Window, state);
}

// Remembers the raster's name before closing it, as SaveVectorKeyword still needs it to name an
// untitled drawing when the script closes the raster ahead of saving the vectors.
void CloseRasterKeyword(ScriptContext& c) {
    ScriptRunState.ClosedRasterName = RasterDocumentNames.RasterFileName;
    if (Shell.RasterOpen == 1) (void)CloseRasterDocument(c.Window);
    ScriptRunState.RasterClosedByScript = 1;
}

void LoadRasterKeyword(ScriptContext& c) {
    ScriptRunState.RasterClosedByScript = 0;
    // The open raster is closed before the path is read, so it is gone even when the new path
    // turns out to be unusable.
    if (Shell.RasterOpen == 1) (void)CloseRasterDocument(c.Window);
    std::string path;
    if (!c.ReadPath(path)) return;
    RasterDocumentNames.RasterFileName = path;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    // The lookup gives 0 for a type it knows; any other result means the extension is not a
    // raster's.
    if (GetRasterTypeFromName(path) != 0) return c.Stop("not a raster file type: " + path);
    // For a PDF these two switches decide which half of it is read. LOADRASTER asks for the raster
    // alone, and LOADVECTOR sets the opposite pair.
    BatchOptions.PdfLoadVectors = 0;
    BatchOptions.PdfLoadRaster = 1;
    RasterDocumentNames.RasterFileTitle = path;
    const int result = OpenRasterDocument(c.Window, c.Dc());
    // A PDF whose page raster did not come gives -9 (DocumentHandedToPdf): the load failed.
    if (result != DocumentOk) c.Fail("the raster could not be loaded: " + path);
}

void LoadVectorKeyword(ScriptContext& c) {
    ScriptRunState.RasterClosedByScript = 0;
    std::string path;
    if (!c.ReadPath(path)) return;
    VectorFile.VectorFileName = path;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    if (GetVectorTypeFromName(path) != 0) return c.Stop("not a vector file type: " + path);
    // The open drawing is closed only now, when the new name has passed its checks. A line with a
    // wrong file type leaves it open.
    if (Shell.VectorOpen == 1) (void)CloseVectorDocument(c.Window);
    SetVectorDocumentName(path);
    VectorFile.VectorFileTitle = path;
    BatchOptions.PdfLoadVectors = 1;
    BatchOptions.PdfLoadRaster = 0;
    FileDialogs.VectorFileDialogTitle = "Open Vector File";
    // The flag covers just this one call and is lowered right after it, so a later open does not
    // inherit it.
    Documents.FileNameGiven = 1;
    const int result = OpenVectorDocument(c.Window);
    Documents.FileNameGiven = 0;
    // A result of 0 is not enough: the drawing must also be open afterwards, otherwise the lines
    // that follow would work on nothing.
    if (result != 0 || Shell.VectorOpen != 1) c.Fail("the drawing could not be loaded: " + path);
}

// Opens a TXF file through the normal vector open, with its path lent to VectorFileName for that
// call. The drawing's own name is put back afterwards, so that a later save writes under that name
// and not over the template.
void LoadTemplateKeyword(ScriptContext& c) {
    const std::string kept = VectorFile.VectorFileName;
    std::string path;
    if (!c.ReadPath(path)) return;
    if (ScriptRunState.RepeatActive != 1) return c.Stop("LOADTEMPLATE works only inside a repeat block");
    // Both tests are needed: the first rejects names that are no vector type, the second rejects
    // vector types other than TXF.
    if (GetVectorTypeFromName(path) != 0 || VectorFile.VectorTypeTag.find("TXF") == std::string::npos)
        return c.Stop("not a template file: " + path);
    VectorFile.VectorFileName = path;
    Documents.FileNameGiven = 1;
    const int result = OpenVectorDocument(c.Window);
    Documents.FileNameGiven = 0;
    // Tells the next run to keep the records now in the store and add to them. RunKeyword clears
    // the flag, so one template serves one run.
    ScriptRunState.TemplateLoaded = 1;
    VectorFile.VectorFileName = kept;
    if (result != 0) c.Fail("the template could not be loaded: " + path);
}

// Starts a scan and suspends the script. The command is posted, so it is handled from the message
// queue after this handler has returned. RunLoop sees CommandFileSuspended after the line, parks
// the context and leaves without ending the run.
void LoadFromTwainKeyword(ScriptContext& c) {
    ScriptRunState.RasterClosedByScript = 0;
    if (!HasCommandHandler(LoadFromTwainCommand)) return c.Stop("scanning is not available");
    (void)ui::PostMessage(c.Window, ui::WM_COMMAND, LoadFromTwainCommand, 0);
    ScriptFlags.CommandFileSuspended = 1;
}

// ---------------------------------------------------------------------------------------------
// Raster output

struct RasterVariant {
    // The extension includes its dot, as it is appended to a name from which the old extension was
    // removed.
    Keyword keyword;
    const char* extension;
    int saveType;    // -1 leaves the save type as it is
    int compression; // -1 leaves the compression as it is
};
// SaveRasterKeyword uses the row it finds without testing for a miss, so each keyword after
// SaveRaster up to SaveRasterPdf needs a row here. A new save keyword in that range must be added
// in both places. The rows with a save type and a compression are the TIFF variants that name
// their coding; the others change just the extension.
constexpr RasterVariant RasterVariants[] = {
    {Keyword::SaveRasterBmp, ".bmp", -1, -1},
    {Keyword::SaveRasterPcx, ".pcx", -1, -1},
    {Keyword::SaveRasterTif, ".tif", -1, -1},
    {Keyword::SaveRasterTifNon, ".tif", kRasterSaveTiffNone, COMPRESSION_NONE},
    {Keyword::SaveRasterTifPackBits, ".tif", kRasterSaveTiffPackBits, COMPRESSION_PACKBITS},
    {Keyword::SaveRasterTifCcitt3, ".tif", kRasterSaveTiffGroup3, COMPRESSION_CCITTFAX3},
    {Keyword::SaveRasterTifCcitt4, ".tif", kRasterSaveTiffGroup4, COMPRESSION_CCITTFAX4},
    {Keyword::SaveRasterImg, ".img", -1, -1},
    {Keyword::SaveRasterCal, ".cal", -1, -1},
    {Keyword::SaveRasterGp3, ".gp4", -1, -1},
    {Keyword::SaveRasterCg4, ".cg4", -1, -1},
    {Keyword::SaveRasterMil, ".mil", -1, -1},
    {Keyword::SaveRasterJpg, ".jpg", -1, -1},
    {Keyword::SaveRasterJpeg, ".jpeg", -1, -1},
    {Keyword::SaveRasterJpe, ".jpe", -1, -1},
    {Keyword::SaveRasterGif, ".gif", -1, -1},
    {Keyword::SaveRasterPng, ".png", -1, -1},
    {Keyword::SaveRasterCit, ".cit", -1, -1},
    {Keyword::SaveRasterPdf, ".pdf", -1, -1},
};

// The common steps of the raster save variants and SAVEASRASTER.
void SaveRasterAs(ScriptContext& c) {
    // A reference to the document's own name: the changes below rename the open raster itself, and
    // the next save keyword starts from the changed name.
    std::string& name = RasterDocumentNames.RasterFileName;
    if (GetRasterTypeFromName(name) != 0) return c.Stop("not a raster file type: " + name);
    if (ScriptRunState.RepeatActive == 1) {
        // The name relative to the source folder; a name already moved by an earlier save keeps its title.
        const std::string& source = ScriptRunState.RepeatSource;
        // With the source "C:/in/" and the name "C:/in/a/plan.tif" the rest is "a/plan.tif", so
        // the subfolder is kept. A name outside the source folder is cut to its title, for example
        // "plan.tif".
        const std::string rest = name.size() > source.size() && name.compare(0, source.size(), source) == 0
                                     ? name.substr(source.size())
                                     : platform::system::FileNamePart(name);
        // The two parts are joined as they are, with no separator added. With "C:/out/" and
        // "a/plan.tif" the result is "C:/out/a/plan.tif".
        name = ApplicationDefaults.BatchDestinationDirectory + rest;
    }
    // This must follow the move to the target folder, since the name is final only then.
    if (ScriptRunState.RepeatActive == 1 && WouldOverwriteInput(name, true))
        return c.Fail("refused to write over an input file of the repeat: " + name);
    // The save command takes no arguments, so the target is handed over through these fields and
    // they must be filled before the send.
    RasterFormats.RasterSaveName = name;
    RasterFormats.RasterSaveTitle = name;
    RasterFormats.RasterSaveExtension = ToLowerAscii(platform::system::FileExtension(name));
    // A TIFF save holds one page: over a file of several the others would go without a word.
    const bool tiff = RasterFormats.RasterSaveExtension == "tif" || RasterFormats.RasterSaveExtension == "tiff";
    // Counted before the save, because afterwards the file under this name is the new one. It is 0
    // for other formats, which keeps the message below from appearing.
    const int pages = tiff ? TiffFilePageCount(name) : 0;
    // The title follows the name only after a successful save, so it does not show a file that was
    // not written.
    if (c.Send(SaveRasterAsCommand, "the raster was not saved as " + name)) {
        RasterDocumentNames.RasterFileTitle = name;
        // The save has succeeded here, yet the run is marked as failed so that the loss is
        // noticed. For a file of 5 pages the message says that it held 5, kept one and dropped 4.
        if (pages > 1) {
            const std::string dropped = FormatMessage(
                "%s held %d pages; the save kept one page (the raster) and dropped %d", name.c_str(), pages, pages - 1);
            c.Fail(dropped);
        }
    }
    // Done whether or not the save succeeded. It undoes the raster-only choice of SAVERASTERPDF,
    // which would otherwise reach a later PDF save.
    FileCommandsPdfContents(0, 1);
    UpdateWindowTitle();
}

void SaveRasterKeyword(ScriptContext& c, Keyword k) {
    if (Shell.RasterOpen != 1) return c.Stop("no raster is open");
    // Inside a repeat the raster's own name is the source folder's file: the save goes to the
    // target folder under that name, as the typed saves do.
    if (k == Keyword::SaveRaster && ScriptRunState.RepeatActive == 1) return SaveRasterAs(c);
    // Outside a repeat, plain SAVERASTER goes to the ordinary save command under the current name,
    // with none of the steps of SaveRasterAs.
    if (k == Keyword::SaveRaster) {
        (void)c.Send(SaveRasterCommand, "the raster was not saved");
        return;
    }
    const auto* v = std::find_if(std::begin(RasterVariants), std::end(RasterVariants),
                                 [k](const RasterVariant& r) { return r.keyword == k; });
    std::string& name = RasterDocumentNames.RasterFileName;
    // For "scan.bmp" SAVERASTERPNG gives "scan.png". A name without an extension just gains one.
    name = WithoutExtension(name) + v->extension;
    // A row with -1 leaves the value set before. SAVERASTERTIFCCITT4 sets both the type and the
    // compression, while plain SAVERASTERTIF goes with whatever they are at that moment.
    if (v->saveType >= 0) RasterDocumentNames.RasterSaveType = v->saveType;
    if (v->compression >= 0) WorkingRaster.RasterCompression = v->compression;
    // Set after the name is known and before the save, as the PDF writing depends on it.
    // SaveRasterAs restores the usual choice once it has sent the command.
    if (k == Keyword::SaveRasterPdf) FileCommandsPdfContents(1, 0);
    SaveRasterAs(c);
}

// Takes the full path from the script, unlike the typed saves, which derive it from the open
// raster. One fixed path cannot serve the many files of a repeat, so it is refused there.
void SaveAsRasterKeyword(ScriptContext& c) {
    std::string path;
    if (!c.ReadPath(path)) return;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    if (Shell.RasterOpen != 1) return c.Stop("no raster is open");
    RasterDocumentNames.RasterFileName = path;
    SaveRasterAs(c);
}

// ---------------------------------------------------------------------------------------------
// Vector output

struct VectorVariant {
    // The extension carries its dot for building names. The tag is the type written to
    // VectorTypeTag and does not depend on what a lookup makes of the name.
    Keyword keyword;
    const char* extension;
    const char* tag;
};
// Each keyword from SaveVector to SaveVectorNc needs a row, because SaveVectorKeyword uses the
// search result without testing for a miss. HasDrawingExtension walks the same table, so a new row
// also makes its extension replaceable.
constexpr VectorVariant VectorVariants[] = {
    {Keyword::SaveVector, ".dxf", "DXF"},    {Keyword::SaveVectorDxf, ".dxf", "DXF"},
    {Keyword::SaveVectorDwg, ".dwg", "DWG"}, {Keyword::SaveVectorHpgl, ".hpgl", "HPGL"},
    {Keyword::SaveVectorHpg, ".hpg", "HPG"}, {Keyword::SaveVectorHgl, ".hgl", "HGL"},
    {Keyword::SaveVectorPlt, ".plt", "PLT"}, {Keyword::SaveVectorWmf, ".wmf", "WMF"},
    {Keyword::SaveVectorEmf, ".emf", "EMF"}, {Keyword::SaveVectorSvgz, ".svgz", "SVGZ"},
    {Keyword::SaveVectorSvg, ".svg", "SVG"}, {Keyword::SaveVectorPdf, ".pdf", "PDF"},
    {Keyword::SaveVectorNc, ".nc", "NC"},
};

void VectorTitle() {
    UpdateWindowTitle();
}

// A name that ends in a drawing type's extension, or in one a vector keyword writes (".nc" is no
// type the open dialogs know, yet SAVEVECTORNC's name must give way to the next keyword's).
bool HasDrawingExtension(const std::string& name) {
    if (VectorTypeTagOf(name) != "XXX") return true;
    // The extension comes back without its dot, which is why the comparison below skips the first
    // character of the table's entry: "nc" is compared with ".nc" from its second character on.
    const std::string extension = ToLowerAscii(platform::system::FileExtension(name.substr(0, 259)));
    return !extension.empty() && std::any_of(std::begin(VectorVariants), std::end(VectorVariants),
                                             [&](const VectorVariant& v) { return extension == v.extension + 1; });
}

void SaveVectorKeyword(ScriptContext& c, Keyword k) {
    // Unlike SAVEASVECTOR, which stops the script in this case, the save is recorded as a failure.
    // In a repeat, a file that gave no vectors is one such case.
    if (Shell.VectorOpen != 1) {
        c.Fail("no vectors are open; nothing saved");
        return;
    }
    VectorFileState& f = VectorFile;
    // RunKeyword names a new drawing "Untitled.dxf". The search ignores case and also finds the
    // name behind a folder.
    const bool untitled = ToLowerAscii(f.VectorFileName).find("untitled.dxf") != std::string::npos;
    // Outside a repeat an untitled drawing is named after its raster, which may already have been
    // closed by CLOSERASTER or never reopened; then the remembered name is used.
    if (ScriptRunState.RepeatActive == 0 && untitled &&
        (Shell.RasterOpen == 1 || ScriptRunState.RasterClosedByScript == 1)) {
        const std::string& raster =
            Shell.RasterOpen == 1 ? RasterDocumentNames.RasterFileName : ScriptRunState.ClosedRasterName;
        // From "D:/scans/plan.tif" the base is "D:/scans/plan", so SAVEVECTORDWG writes
        // "D:/scans/plan.dwg" next to the raster.
        const size_t dot = ExtensionDot(raster);
        const std::string base = dot == std::string::npos ? std::string() : raster.substr(0, dot);
        f.VectorFileName = base;
        f.VectorFileTitle = base;
    } else {
        // Only a drawing type's extension is replaced: the name a repeat gives ("plan.v2" for
        // plan.v2.tif) keeps its version part, so plan.v1 and plan.v2 never write the same file.
        if (HasDrawingExtension(f.VectorFileName)) f.VectorFileName = WithoutExtension(f.VectorFileName);
        if (HasDrawingExtension(f.VectorFileTitle)) f.VectorFileTitle = WithoutExtension(f.VectorFileTitle);
    }
    const auto* v = std::find_if(std::begin(VectorVariants), std::end(VectorVariants),
                                 [k](const VectorVariant& r) { return r.keyword == k; });
    // Up to here the name has no drawing extension, so the keyword's own can be appended. After
    // SAVEVECTORDXF wrote "plan.dxf", a following SAVEVECTORSVG gives "plan.svg" and not
    // "plan.dxf.svg".
    SetVectorDocumentName(f.VectorFileName + v->extension);
    // A repeat over drawings writes into its target folder, as a repeat over rasters does; the
    // drawing's own name lies in the source folder.
    if (ScriptRunState.RepeatActive == 1 && ScriptRunState.VectorRepeat == 1)
        SetVectorDocumentName(ScriptRunState.RepeatTarget + platform::system::FileNamePart(f.VectorFileName));
    // The title is the name without its folder, and the raster side keeps a copy that must show
    // the same text. Both are taken after the repeat may have changed the folder.
    f.VectorFileTitle = platform::system::FileNamePart(f.VectorFileName);
    RasterDocumentNames.VectorFileTitle = f.VectorFileTitle;
    // Taken from the keyword's row, so the format written is the one the keyword names, including
    // NC, which a lookup by extension does not know.
    f.VectorTypeTag = v->tag;
    // Without a DXFVERSION choice the version found at the start of the run is used, so a
    // DWGVERSION line in between does not leak into a DXF save. With a choice, just the save type
    // is renewed from the index that was stored with it.
    if ((k == Keyword::SaveVector || k == Keyword::SaveVectorDxf) && ScriptRunState.DxfVersionChosen == 0)
        SetDxfExport(1, ScriptRunState.DefaultDxfVersion);
    else if (k == Keyword::SaveVector || k == Keyword::SaveVectorDxf)
        VectorFile.VectorSaveType = FileDialogs.ExportFormatIndex;
    if (k == Keyword::SaveVectorPdf) FileCommandsPdfContents(0, 1);
    // Checked last, when folder and extension are final. For "C:/in/plan.dxf" in a repeat over
    // drawings whose target is also "C:/in/", the save is refused and the input stays as it was.
    if (ScriptRunState.RepeatActive == 1 && WouldOverwriteInput(f.VectorFileName, false))
        return c.Fail("refused to write over an input file of the repeat: " + f.VectorFileName);
    const bool saved = c.Send(SaveVectorCommand, "the vectors were not saved as " + f.VectorFileName);
    // The drawing is marked as saved only after a successful save; after a failed one it still
    // counts as changed.
    if (saved) MarkVectorDocumentSaved();
    ScriptFlags.VectorSaveFailed = saved ? 0 : 1;
    VectorTitle();
}

void SaveAsVectorKeyword(ScriptContext& c) {
    std::string path;
    if (!c.ReadPath(path)) return;
    VectorFile.VectorFileName = path;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    if (Shell.VectorOpen != 1) return c.Stop("no vectors are open");
    if (GetVectorTypeFromName(path) != 0) return c.Stop("not a vector file type: " + path);
    // The type comes from the extension of the given path and not from a keyword, and the export
    // version stays as earlier lines left it.
    SetVectorDocumentName(path);
    const bool saved = c.Send(SaveVectorCommand, "the vectors were not saved as " + path);
    if (saved) MarkVectorDocumentSaved();
    ScriptFlags.VectorSaveFailed = saved ? 0 : 1;
    VectorTitle();
}

// Writes no file itself. It checks the path, sets up name, version and curve handling, and raises
// OnExitSaveVector to ask for the save at exit. RunKeyword lowers that flag again when a run
// fails, so this line has no effect after such a failure.
void OnExitSaveAsVectorKeyword(ScriptContext& c) {
    std::string path;
    if (!c.ReadPath(path)) return;
    VectorFile.VectorFileName = path;
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    if (GetVectorTypeFromName(path) != 0) return c.Stop("not a vector file type: " + path);
    // After a failed run its vectors are gone, so there is nothing worth saving. If another
    // drawing was opened since then, VectorOpen is 1 and the request is accepted.
    if (ScriptRunState.RunDiscarded == 1 && Shell.VectorOpen != 1)
        return c.Fail("the last run failed and its vectors were discarded; nothing is saved at exit");
    (void)EnterVectorEditMode(c.Window);
    SetVectorDocumentName(path);
    // Version 1 is the default here, whereas SAVEVECTOR falls back to the version found at the
    // start of the run. A DXFVERSION line overrides both.
    if (ScriptRunState.DxfVersionChosen == 0) SetDxfExport(1, 1);
    // The three switches are set together so that one way of writing Beziers is on, the arcs,
    // whatever an earlier DXFEXPORTSETTINGS line chose.
    DxfExportSettings.BezierToArcs = 1;
    DxfExportSettings.BezierToSplines = 0;
    DxfExportSettings.BezierToPolylines = 0;
    if (HasCommandHandler(ViewRasterFileCommand)) (void)DispatchCommand(c.Window, ViewRasterFileCommand);
    VectorTitle();
    ScriptFlags.OnExitSaveVector = 1;
}

// SAVEASPDFPAGE reads its path from the script, while SAVEPDFPAGE derives it from the raster, so
// "plan.tif" gives "plan.pdf". With just a drawing open, SAVEPDFPAGE keeps the drawing's current
// name.
void PdfPageKeyword(ScriptContext& c, Keyword k) {
    if (k == Keyword::SaveAsPdfPage) {
        std::string path;
        if (!c.ReadPath(path)) return;
        VectorFile.VectorFileName = path;
    } else if (Shell.RasterOpen == 1) {
        VectorFile.VectorFileName = WithoutExtension(RasterDocumentNames.RasterFileName) + ".pdf";
    }
    if (Shell.RasterOpen != 1 && Shell.VectorOpen != 1) return c.Stop("no raster or vectors are open");
    // The page holds the raster and the drawing over it, whichever of them is open.
    const auto& h = WorkingRaster.BitMapInfo.bmiHeader;
    // The corners are inclusive pixel positions: a raster of 1000 by 800 gives 0, 0 to 999, 799. A
    // bitmap header stores a negative height for rows that run from the top down, hence the
    // absolute value.
    if (pdf::WritePdfFile({}, 0, 0, h.biWidth - 1, std::abs(h.biHeight) - 1, 1, 1) != 0)
        c.Fail("the PDF page was not saved as " + VectorFile.VectorFileName);
}

// ---------------------------------------------------------------------------------------------
// Settings

bool ReadInts(ScriptContext& c, int* values, int count) {
    // Stops at the first value that cannot be read. The ones before it are already stored, so
    // callers read into a local array and copy it to the settings only after success.
    for (int i = 0; i < count; ++i)
        if (!c.ReadInt(values[i])) return false;
    return true;
}

void TypeSettingsKeyword(ScriptContext& c) {
    // A working copy: the real settings are replaced in one step after the last value. A list that
    // breaks off half way leaves them as they were.
    VectorizationSettingsRecord s = VectorizationSettings;
    // Lines 1-28 and 31-37 of a ".set" file; 29 and 30 keep their values.
    int* ints[] = {&s.LineWidth,
                   nullptr,
                   &s.CornerSnap,
                   &s.PassThroSnap,
                   &s.GapJumpDistance,
                   &s.LooseEndsLength,
                   &s.ConnectThroNodes,
                   &s.AlignToCurrentGrid,
                   &s.OcrOn,
                   &s.Orthogonal,
                   nullptr,
                   &s.Angle30,
                   &s.Angle45,
                   &s.Angle60,
                   &s.Angle120,
                   &s.Angle135,
                   &s.Angle150,
                   nullptr,
                   &s.IdentifyArc,
                   &s.IdentifyBezier,
                   &s.IdentifyCircle,
                   &s.IdentifyArrowLine,
                   &s.IdentifyDashLine,
                   &s.IdentifyPolyline,
                   &s.Hatch90,
                   &s.Hatch30,
                   &s.Hatch45,
                   &s.Hatch60,
                   nullptr,
                   &s.ArcMinRadius,
                   &s.CircleMinRadius,
                   &s.MaxArrowheadLength,
                   &s.MaxDashLength,
                   &s.MaxGapLength,
                   nullptr};
    // The second half of a pair of parallel tables. At each index one of the two has a pointer and
    // the other has null, which gives both the type of the value and its destination; index 1, for
    // instance, is read as a real into DeviationFactor. An entry that is null in both would be
    // dereferenced below.
    double* reals[] = {nullptr,
                       &s.DeviationFactor,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &s.OrthogonalTolerance,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &s.AngleTolerance,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &s.CornerAngleTolerance,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &s.HatchAngleTolerance};
    // The 35 values are the 28 and the 7 lines named above. This checks the lengths but not the
    // pairing, so a setting inserted in one table needs its null at the same place in the other.
    static_assert(std::size(ints) == 35 && std::size(reals) == 35);
    for (size_t i = 0; i < 35; ++i) {
        if (ints[i] != nullptr) {
            if (!c.ReadInt(*ints[i])) return;
        } else if (!c.ReadReal(*reals[i])) {
            return;
        }
    }
    VectorizationSettings = s;
}

// Each preset has its own function, and a negative result means that its settings file was not
// read. TYPEUSER has no case of its own and is served by the default.
void PresetKeyword(ScriptContext& c, Keyword k) {
    int result = 0;
    switch (k) {
    case Keyword::TypeArchitect:
        result = SelectArchPreset(c.Window);
        break;
    case Keyword::TypeElectrical:
        result = SelectElecPreset(c.Window);
        break;
    case Keyword::TypeMechanical:
        result = SelectMechPreset(c.Window);
        break;
    case Keyword::TypeCnc:
        result = SelectCncPreset(c.Window);
        break;
    case Keyword::TypeSitePlan:
        result = SelectSitePlanPreset(c.Window);
        break;
    case Keyword::TypeContour:
        result = SelectContourPreset(c.Window);
        break;
    case Keyword::TypeSketch:
        result = SelectSketchPreset(c.Window);
        break;
    case Keyword::TypeScanLine:
        result = SelectScanLinePreset(c.Window);
        break;
    case Keyword::TypeOutline:
        result = SelectOutlinePreset(c.Window);
        break;
    default:
        result = SelectUserPreset(c.Window);
        break;
    }
    if (result < 0) c.Fail("the preset's settings file could not be read");
}

void OcrSettingsKeyword(ScriptContext& c) {
    // All eleven values are read before the first is stored, so an incomplete line changes no OCR
    // setting.
    int v[10];
    double ratio = 0;
    if (!ReadInts(c, v, 10) || !c.ReadReal(ratio)) return;
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    // One number of the script feeds the setting and both working sizes, which keeps the three
    // equal at this point.
    d.OcrMaxCharSize = d.OcrWorkingMaxCharSize1 = d.OcrWorkingMaxCharSize2 = v[0];
    d.OcrMinCharSize = v[1];
    d.OcrRecognitionLimit = v[2];
    d.OcrSpaceLimit = v[3];
    d.OcrStandardSetOn = v[4];
    d.OcrUserSetOn = v[5];
    d.OcrRotation = v[6];
    d.OcrDisplayMode = v[7];
    d.OcrContextRules = v[8];
    d.OcrSplitTouching = v[9];
    d.OcrSplitRatio = ratio;
    // The nets the new settings ask for are loaded now, as the next run needs them.
    if (RunPassHooks.EnsureOcrNetsLoaded) (void)RunPassHooks.EnsureOcrNetsLoaded(c.Window);
}

// Both forms share one list of destinations. The extended form reads all 14 values; the short one
// starts at index 2, leaves the two threshold settings as they are and reads 12. The order of the
// list is the order of the values in the script.
void BatchSettingsKeyword(ScriptContext& c, bool extended) {
    std::string source, target;
    // Neither folder is stored until both have been read, so a source cannot be paired with the
    // old target.
    if (!c.ReadPath(source) || !c.ReadPath(target)) return;
    ApplicationDefaults.BatchSourceDirectory = source;
    ApplicationDefaults.BatchDestinationDirectory = target;
    BatchOptionsRecord& b = BatchOptions;
    int* fields[] = {&b.ThresholdOn,      &b.ThresholdLimit,    &b.SpecklesOn,     &b.SpeckleSize,
                     &b.HolesOn,          &b.HoleSize,          &b.ThickenLinesOn, &b.ThickenPixelsOn,
                     &b.ThickenProximity, &b.SmoothOn,          &b.ColourLayersOn, &b.PdfLoadRaster,
                     &b.PdfLoadVectors,   &b.PdfVectorizeRaster};
    // Values go straight to their destination: if reading stops half way, the ones before that
    // point have already taken effect.
    for (size_t i = extended ? 0 : 2; i < std::size(fields); ++i)
        if (!c.ReadInt(*fields[i])) return;
}

void PdfImportSettingsKeyword(ScriptContext& c) {
    int v[7];
    if (!ReadInts(c, v, 7)) return;
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    // 19 is kept as given; any other number becomes 1.
    d.PdfColorRasterAs = v[0] == 19 ? 19 : 1;
    d.PdfRasterMaxDpi = std::clamp(v[1], 0, 2400);
    // A point is 1/72 inch, so the scale is pixels per point: 300 dpi gives about 4.17 and 144
    // gives 2. It has to be computed from the clamped value, not from the number in the script.
    d.PdfPointScale = d.PdfRasterMaxDpi / 72.0;
    // Arcs and Beziers exclude each other, in the order they are read.
    d.PdfMakeArcs = v[2];
    if (v[2] == 1) d.PdfMakeBeziers = 0;
    d.PdfMakeBeziers = v[3];
    if (v[3] == 1) d.PdfMakeArcs = 0;
    d.PdfMakeCircles = v[4];
    // Just 1 switches these on; a 2 or a negative number counts as off.
    PdfImportOptions.LoadPdfText = v[5] == 1 ? 1 : 0;
    PdfImportOptions.AlwaysDisplayVectorColors = v[6] == 1 ? 1 : 0;
}

void DxfExportSettingsKeyword(ScriptContext& c) {
    int v[12];
    if (!ReadInts(c, v, 12)) return;
    // 1 and 2 are the DXF versions and 3 to 7 the DWG versions, handed on as they are. A number
    // outside that range gives DXF version 1 and also counts as an explicit choice.
    const int n = v[0];
    if (n == 1)
        SetDxfExport(1, 1);
    else if (n == 2)
        SetDxfExport(1, 2);
    else if (n >= 3 && n <= 7) {
        SetDxfExport(2, n);
    } else {
        SetDxfExport(1, 1);
        ScriptRunState.DxfVersionChosen = 1;
    }
    // Must be read after the version was set above, because the options below depend on the new
    // version and not on the one before.
    const bool preR14 = PreR14Chosen();
    DxfExportSettingsState& d = DxfExportSettings;
    d.CadColor0ToColor7 = v[1];
    // With DXF version 1 the splines, the true colours and the attached raster are forced off and
    // the font is forced to 1, whatever the script asks for.
    d.BezierToSplines = preR14 ? 0 : v[2];
    d.BezierToArcs = v[3];
    d.BezierToPolylines = v[4];
    // Too small or too large a number is moved to the nearest limit: 2 becomes 4 and 500 becomes
    // 200. The colour index below is held to 0 to 255 in the same way.
    d.BezierSegments = std::clamp(v[5], 4, 200);
    d.IncludeLineWidths = v[6];
    d.VectorTrueColor = preR14 ? 0 : v[7];
    // One switch in the dialog: the vectors and the texts go to their type's layers together.
    d.VectorTypeLayers = d.TextTypeLayers = v[8];
    d.AttachRasterImage = preR14 ? 0 : v[9];
    d.CadColorIndex = std::clamp(v[10], 0, 255);
    d.DefaultFont = preR14 ? 1 : v[11];
}

// The switch only picks the destination; the value is read once, after it. Exactly one of the two
// pointers is set for a known keyword, and which one it is decides how the value is read.
void KestrelKeyword(ScriptContext& c, Keyword k) {
    KestrelSettingsRecord& s = KestrelSettings;
    using K = Keyword;
    double* real = nullptr;
    int* integer = nullptr;
    switch (k) {
    case K::Kestrel:
        integer = &s.Enabled;
        break;
    case K::KestrelHeightAdjustShape:
        real = &s.HeightAdjustShape;
        break;
    case K::KestrelHeightAdjustSpace:
        real = &s.HeightAdjustSpace;
        break;
    case K::KestrelMaxChars:
        integer = &s.MaxChars;
        break;
    case K::KestrelGapJump:
        integer = &s.GapJump;
        break;
    case K::KestrelCircles:
        integer = &s.Circles;
        break;
    case K::KestrelRectangles:
        integer = &s.Rectangles;
        break;
    case K::KestrelEllipses:
        integer = &s.Ellipses;
        break;
    case K::KestrelCircularRectangles:
        integer = &s.CircularRectangles;
        break;
    case K::KestrelHalfCircularRectangles:
        integer = &s.HalfCircularRectangles;
        break;
    case K::KestrelDogLeg:
        integer = &s.DogLeg;
        break;
    case K::KestrelDogLegAngle:
        real = &s.DogLegAngle;
        break;
    case K::KestrelDogLegRectangles:
        integer = &s.DogLegRectangles;
        break;
    case K::KestrelHalfDogLegRectangles:
        integer = &s.HalfDogLegRectangles;
        break;
    // Takes an angle as a real number, unlike the neighbouring rectangle keywords, which take
    // integers.
    case K::KestrelDogLegRectangle:
        real = &s.DogLegRectangleAngle;
        break;
    case K::KestrelSlantRectangles:
        integer = &s.SlantRectangles;
        break;
    case K::KestrelHalfSlantRectangles:
        integer = &s.HalfSlantRectangles;
        break;
    case K::KestrelSlantAngle:
        real = &s.SlantAngle;
        break;
    case K::KestrelEmptySpace:
        integer = &s.EmptySpace;
        break;
    case K::KestrelUnknownShape:
        integer = &s.UnknownShape;
        break;
    case K::KestrelDisplayShape:
        integer = &s.DisplayShape;
        break;
    case K::KestrelDisplaySearchZone:
        integer = &s.DisplaySearchZone;
        break;
    default:
        return;
    }
    if (real != nullptr) {
        // The value is one word taken as a number: a word that is none gives 0.0.
        std::string word;
        if (!c.Reader.ReadWord(word)) return c.Stop("a number was expected");
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        *real = end != word.c_str() && std::isfinite(v) ? v : 0.0;
    } else {
        (void)c.ReadInt(*integer);
    }
}

// ---------------------------------------------------------------------------------------------
// Runs

void RunKeyword(ScriptContext& c, int commandId) {
    if (Shell.RasterOpen != 1) {
        Shell.VectorOpen = 0;
        return;
    }
    if (Shell.VectorOpen != 1) {
        // In a repeat the drawing's name belongs to the current file and is kept. Outside one it
        // gets the placeholder name that SaveVectorKeyword recognises and replaces by the
        // raster's.
        if (ScriptRunState.RepeatActive == 0) SetVectorDocumentName("Untitled.dxf");
        VectorFile.VectorTypeTag = "DXF";
        // The drawing is declared open only after its work file exists, since the code that sees
        // VectorOpen relies on the file.
        if (ResetVectorWorkFile() != 0) return c.Stop("the vector work file could not be made");
        Shell.VectorOpen = 1;
        Documents.SavedVectorRecords = -1; // a new drawing, never saved
    }
    UpdateWindowTitle();
    ScriptRunState.RunDiscarded = 0;
    // Without a template a run starts from an empty drawing, so results of an earlier run do not
    // mix with the new ones. With a template the loaded records stay and the run adds to them.
    if (ScriptRunState.TemplateLoaded != 1) {
        VectorStore.VectorRecordCount = 0;
        (void)ResetVectorWorkFile();
    }
    // Used up here, so the next run starts empty unless another LOADTEMPLATE comes first.
    ScriptRunState.TemplateLoaded = 0;
    BatchOptions.PdfConvertAllPages = 0;
    // Raised for the duration of the run and lowered at the end of this function.
    BatchOptions.PdfVectorizeRaster = 1;
    if (!HasCommandHandler(commandId)) {
        (void)c.Send(commandId);
    } else {
        std::string reason;
        // Dispatch is called directly here, instead of Send as in the simpler keywords, because a
        // failure needs clearing up before it is reported. A negative result is a failure, and the
        // command's reason, if it gave one, goes into the message.
        if (c.Dispatch(commandId, &reason) < 0) {
            // What a failed run left in the work file is part of a drawing: closing the drawing
            // keeps any later save from writing it as if the run had made it.
            if (Shell.VectorOpen == 1 && CloseVectorDocument(c.Window) != DocumentOk) Shell.VectorOpen = 0;
            // Cancels an exit save requested earlier in the script, as the drawing it was meant
            // for no longer exists. RunDiscarded does the same for a request that comes later.
            ScriptFlags.OnExitSaveVector = 0;
            ScriptRunState.RunDiscarded = 1;
            c.Fail((reason.empty() ? std::string("the command reported a failure") : reason) +
                   "; the vectors of the run were discarded");
        }
    }
    BatchOptions.PdfVectorizeRaster = 0;
}

// ---------------------------------------------------------------------------------------------
// Raster and vector operations: each reaches its menu command; a keyword whose subsystem is not
// there yet reads its arguments and reports that it is not available.

bool NeedRaster(ScriptContext& c) {
    // Reports the missing raster itself, so callers just return on false. The handlers use it as
    // the left side of an && so that the command is not sent without a document.
    if (Shell.RasterOpen == 1) return true;
    c.Stop("no raster is open");
    return false;
}
bool NeedVectors(ScriptContext& c) {
    if (Shell.VectorOpen == 1) return true;
    c.Stop("no vectors are open");
    return false;
}

// SCALESETTINGS: the export scale of the next vector saves from the pixel size in units of the
// measuring type; the GeoTIFF type (10) keeps the adjustments a georeferenced raster gave.
void ApplyScaleSettings(double pixelX, double pixelY, int dpi, int measureType) {
    ApplicationDefaults.ScalePixelX = pixelX;
    ApplicationDefaults.ScalePixelY = pixelY;
    ApplicationDefaults.MeasureType = measureType;
    ExportScaleSettingsState& s = ExportScaleSettings;
    s.ScalePixelX = pixelX;
    s.ScalePixelY = pixelY;
    s.MeasureType = measureType;
    // The export units count from 0 and the measuring types from 1, so type 1 becomes unit 0.
    s.ExportUnits = measureType - 1;
    // A negative resolution means that the raster keeps its own. It has to be set before the
    // conversion below, which reads it.
    if (dpi >= 0)
        for (int& d : WorkingRaster.RasterDpi)
            d = dpi;
    if (measureType < 10 || measureType == 11) {
        // The horizontal resolution serves both axes. If perUnit comes to 300 and pixelX is 600,
        // ScalAdjustX becomes 2.
        const double perUnit = ConvertUnitsToInches(WorkingRaster.RasterDpi[0], measureType);
        s.ScalAdjustX = pixelX / perUnit;
        s.ScalAdjustY = pixelY / perUnit;
    }
}

void NotAvailable(ScriptContext& c) {
    c.Fail("not available in this build");
}

// Keywords with arguments read them first and check for the document afterwards. A negative result
// of a direct call is reported as a failure, while menu commands go through Send. Keywords without
// a case end in the default and are reported as not available.
void OperationKeyword(ScriptContext& c, Keyword k) {
    using K = Keyword;
    int i1 = 0, i2 = 0;
    double r1 = 0, r2 = 0;
    switch (k) {
    case K::Negate:
        if (NeedRaster(c)) (void)c.Send(NegateCommand);
        return;
    case K::MirrorVert:
        if (NeedRaster(c)) (void)c.Send(MirrorVerticallyCommand);
        return;
    case K::MirrorHoriz:
        if (NeedRaster(c)) (void)c.Send(MirrorHorizontallyCommand);
        return;
    case K::AutoDeskew:
        // A raster of another depth is left alone without a message, so a script may use the line
        // on mixed files.
        if (NeedRaster(c) && BitsPerPixel() == 1) (void)c.Send(AutoDeskewCommand);
        return;
    case K::ReduceColoursAuto256:
    case K::ReduceColoursAuto128:
    case K::ReduceColoursAuto64:
    case K::ReduceColoursAuto32:
    case K::ReduceColoursAuto16:
    case K::ReduceColoursAuto8:
    case K::ReduceColoursAuto4:
    case K::ReduceColoursAuto2:
        // The command number is found by distance, so the keywords and the command numbers must
        // stay in the same order without gaps. ReduceColoursAuto64 is two places after
        // ReduceColoursAuto256 and therefore sends ReduceColoursAuto256Command + 2.
        if (NeedRaster(c))
            (void)c.Send(ReduceColoursAuto256Command +
                         (static_cast<int>(k) - static_cast<int>(K::ReduceColoursAuto256)));
        return;
    case K::ReduceColourDepth8Bit:
    case K::ReduceColourDepth4Bit:
    case K::ReduceColourDepth1Bit:
        // The same distance rule applies to the depths: ReduceColourDepth1Bit sends the first
        // number plus 2.
        if (NeedRaster(c))
            (void)c.Send(ReduceColourDepth8BitCommand +
                         (static_cast<int>(k) - static_cast<int>(K::ReduceColourDepth8Bit)));
        return;
    case K::LoadPalette: {
        std::string path;
        if (!c.ReadPath(path)) return;
        if (!NeedRaster(c)) return;
        // The command has no parameter for a file, so the path is left where the palette dialog's
        // choice is kept.
        FileDialogs.PaletteFile.Path = path;
        FileDialogs.PaletteFile.Title = platform::system::FileNamePart(path);
        (void)c.Send(LoadPaletteCommand);
        return;
    }
    case K::UnmakePolylines:
        if (NeedVectors(c)) (void)c.Send(UnMakePolylinesCommand);
        return;
    case K::MakePolylines:
        if (NeedVectors(c)) (void)c.Send(MakePolylinesCommand);
        return;
    case K::ChangeVectorColoursToRasterColours:
        if (NeedRaster(c) && NeedVectors(c)) (void)c.Send(VectorColoursToRasterColoursCommand);
        return;
    case K::ColourLayersOff:
        return SwitchColourLayersOff();
    case K::RotateVector:
        if (c.ReadReal(r1) && NeedVectors(c) && RotateVectorKeyword(c.Window, r1) < 0)
            c.Fail("the command reported a failure");
        return;
    case K::RotateRaster:
        // An angle of 0 changes nothing, so the rotation is skipped and no failure is reported.
        if (c.ReadReal(r1) && NeedRaster(c) && r1 != 0 && RotateRasterKeyword(c.Window, r1) < 0)
            c.Fail("the command reported a failure");
        return;
    case K::ThinStandard:
    case K::ThinOrtho:
    case K::Outline:
        if (!c.ReadInt(i1) || !NeedRaster(c)) return;
        if (k == K::ThinStandard)
            i2 = ThinStandardPasses(c.Window, i1);
        else if (k == K::ThinOrtho)
            i2 = ThinOrthoPasses(c.Window, i1);
        else
            i2 = OutlinePasses(c.Window, i1);
        if (i2 < 0) c.Fail("the command reported a failure");
        return;
    case K::ThickenPixels:
        if (!c.ReadInt(i1) || !NeedRaster(c)) return;
        if (ThickenPixelsKeyword(c.Window, i1) < 0) c.Fail("the command reported a failure");
        return;
    case K::ThresholdSimple:
        if (!c.ReadInt(i1) || !NeedRaster(c)) return;
        if (ThresholdSimpleKeyword(c.Window, i1) < 0) c.Fail("the command reported a failure");
        return;
    case K::ForceToWhite:
        if (!c.ReadInt(i1) || !NeedRaster(c)) return;
        // A failure here means that the raster has no colour table. It stops the script instead of
        // just being recorded, and the message shows the raster's title.
        if (ForceToWhiteKeyword(c.Window, i1) < 0) {
            (void)ShowMessage2(RasterDocumentNames.RasterFileTitle + " (16.7M)", "No Palette Error",
                               "Morvanta Command File Error");
            Colour.TitleColourText.clear();
            c.Stop("the raster has no colour table");
        }
        return;
    case K::RemoveSpeckles:
    case K::RemoveHoles:
        // Read straight into the shared size, as the commands take no argument.
        if (!c.ReadInt(Speckle.SpeckleHoleSize) || !NeedRaster(c)) return;
        // Sizes 1 to 63 are carried out; 0, negative numbers and 64 or more do nothing and are not
        // a failure.
        if (Speckle.SpeckleHoleSize > 0 && Speckle.SpeckleHoleSize < 64) {
            Speckle.SpeckleMode = k == K::RemoveSpeckles ? 1 : 0;
            (void)c.Send(k == K::RemoveSpeckles ? RemoveSpecklesCommand : RemoveHolesCommand);
        }
        return;
    case K::ThresholdAdaptive:
        if (!c.ReadInt(i1) || !c.ReadInt(i2) || !NeedRaster(c)) return;
        if (ThresholdAdaptiveKeyword(c.Window, i1, i2) < 0) c.Fail("the command reported a failure");
        return;
    case K::ScaleNearest:
    case K::ScaleTile:
    case K::ScaleBicubic:
    case K::ScaleBilinear:
    case K::ScaleBSpline:
    case K::Scale: {
        if (!c.ReadReal(r1) || !c.ReadReal(r2) || !NeedRaster(c)) return;
        // SCALE and SCALENEAREST have no branch of their own and both give method 1.
        const int method = k == K::ScaleTile      ? 2
                           : k == K::ScaleBicubic  ? 3
                           : k == K::ScaleBilinear ? 4
                           : k == K::ScaleBSpline  ? 5
                                                   : 1;
        if (ScaleRasterKeyword(c.Window, r1, r2, method) < 0) c.Fail("the command reported a failure");
        return;
    }
    case K::ScaleVector:
        if (c.ReadReal(r1) && c.ReadReal(r2) && NeedVectors(c) && ScaleVectorKeyword(c.Window, r1, r2) < 0)
            c.Fail("the command reported a failure");
        return;
    case K::Smooth:
    case K::ThickenLines:
        if (!NeedRaster(c)) return;
        if ((k == K::Smooth ? SmoothLines(c.Window) : ThickenLines(c.Window)) < 0)
            c.Fail("the command reported a failure");
        return;
    case K::DetectEdges:
        if (NeedRaster(c) && DetectEdgesKeyword(c.Window) < 0) c.Fail("the command reported a failure");
        return;
    case K::ColourLayersOn:
        if (MarkEveryColourLayer(c.Window) < 0) c.Fail("the command reported a failure");
        return;
    case K::Rasterize:
    case K::Rasterize1Bit:
    case K::Rasterize4Bit:
    case K::Rasterize8Bit:
        if (!NeedVectors(c)) return;
        // The request must be ready before the command is sent. RASTERIZE without a depth gives 1
        // bit, the same as RASTERIZE1BIT.
        PrepareRasterizeRequest(k == K::Rasterize4Bit ? 4 : k == K::Rasterize8Bit ? 8 : 1);
        // Raised for this one command and lowered right after it, so that other commands of the
        // script do not draw because of it.
        CommandFileState.ScriptForceDraw = 1;
        (void)c.Send(RasterizeVectorsCommand);
        CommandFileState.ScriptForceDraw = 0;
        // The new raster gets its name after the command has run; the argument tells whether a
        // repeat over drawings is under way.
        NameRasterizedRaster(ScriptRunState.VectorRepeat == 1);
        return;
    case K::ScaleSettings: {
        if (!c.ReadReal(r1) || !c.ReadReal(r2) || !c.ReadInt(i1) || !c.ReadInt(i2)) return;
        ApplyScaleSettings(r1, r2, i1, i2);
        return;
    }
    default:
        return NotAvailable(c);
    }
}

// The keywords that set one number of the settings.
void OneValueKeyword(ScriptContext& c, Keyword k) {
    int value = 0;
    if (!c.ReadInt(value)) return;
    switch (k) {
    case Keyword::DxfVersion:
        // An explicit 1 or 2 is remembered, and the DXF saves then keep it. Any other value
        // withdraws the choice, so the next DXF save returns to the default version of the run.
        if (value == 1 || value == 2) {
            SetDxfExport(1, value);
            ScriptRunState.DxfVersionChosen = value;
        } else {
            ScriptRunState.DxfVersionChosen = 0;
        }
        return;
    case Keyword::DwgVersion:
        // A number outside 3 to 7 selects 4.
        SetDxfExport(2, value >= 3 && value <= 7 ? value : 4);
        return;
    case Keyword::SvgAttachRaster:
        // The setting exists in two records, and both are written so that they agree. The SVG line
        // widths and the two HPGL mirror settings are handled alike.
        FileCommands.SvgAttachRaster = SvgExportSettings.SvgAttachRaster = value;
        return;
    case Keyword::SvgIncludeVectorLineWidths:
        FileCommands.SvgIncludeLineWidths = SvgExportSettings.SvgIncludeLineWidths = value;
        return;
    case Keyword::HpglMirrorVert:
        FileCommands.HpglMirrorVertical = HpglImport.HpglMirrorVertical = value;
        return;
    case Keyword::HpglMirrorHoriz:
        FileCommands.HpglMirrorHorizontal = HpglImport.HpglMirrorHorizontal = value;
        return;
    case Keyword::OcrSplitStringsOnSpace:
        ApplicationDefaults.OcrSplitStringsOnSpace = value;
        return;
    case Keyword::PdfExportSettings:
        PdfExportSettings.SaveTypeColors = value;
        return;
    default:
        return;
    }
}

void RunOcrVectorKeyword(ScriptContext& c) {
    CommandFileState.ScriptForceDraw = 1;
    (void)c.Send(OcrRunVectorCommand);
    CommandFileState.ScriptForceDraw = 0;
}

void LoadNeuralNetKeyword(ScriptContext& c) {
    std::string path;
    if (!c.ReadPath(path)) return;
    // The net is read once here so that a missing or damaged file fails this line with the
    // reader's own message, and the nets in use stay, rather than failing the next run.
    auto probe = std::make_unique<NeuralNet>();
    // 1 means success. The path is resolved for this trial read, while the name is stored as the
    // script gave it.
    if (LoadNeuralNet(ResolveRecognitionNetPath(path), *probe) != 1)
        return c.Fail("the neural net could not be loaded: " + path);
    SelectUserNetFile(path, ApplicationDefaults.OcrStandardSetOn, ApplicationDefaults.OcrUserSetOn);
    // The user net now counts as not loaded, since just its file name has changed; the net read
    // above was a trial and is dropped with the probe.
    ScriptSettings.OcrUserNetLoaded = 0;
}

void PicturePhotoKeyword(ScriptContext& c) {
    int v[5];
    if (!ReadInts(c, v, 5)) return;
    // The same five values go into the script's record and into the picture module's own one, so
    // the two stay equal. They are stored even without a raster, and the line then serves as a
    // settings line.
    ScriptSettings.PictureDefinition = v[0];
    ScriptSettings.PictureIdentifyCircles = v[1];
    ScriptSettings.PictureBiasOrthogonal = v[2];
    ScriptSettings.PictureBias = v[3];
    ScriptSettings.PictureVectorsType = v[4];
    picture::PictureSettings.PictureDefinitionIndex = v[0];
    picture::PictureSettings.PictureIdentifyCircles = v[1];
    picture::PictureSettings.BiasOrthogonal = v[2];
    picture::PictureSettings.PictureBias = v[3];
    picture::PictureSettings.PictureVectorsType = v[4];
    if (Shell.RasterOpen != 1) return; // no raster: nothing to run
    if (VectorizePictureFromScript(c.Window, c.Dc()) != 0) c.Fail("the Picture/Photo vectorization failed");
}

void BatchByDirectoryKeyword(ScriptContext& c) {
    if (ScriptRunState.RepeatActive == 1) return c.Stop("not allowed inside a repeat block");
    // Has every page of a PDF taken during the batch, and is lowered after it so that a later
    // single load is not affected.
    BatchOptions.PdfConvertAllPages = 1;
    // Counts the files that failed, so the script gets one message with the number after the batch
    // has ended.
    int failures = 0;
    RunBatchByDirectory(c.Window, c.Dc(), &failures);
    BatchOptions.PdfConvertAllPages = 0;
    if (failures > 0) c.Fail(std::to_string(failures) + " file(s) of the batch failed");
}

// A new wait replaces the one armed before; 0 minutes only disarms it.
void PromptKeyboardKeyword(ScriptContext& c) {
    int value = 0;
    if (!c.ReadInt(value)) return;
    // The old timer is stopped first, so no more than one wait is armed at a time.
    if (ScriptRunState.PromptTimerArmed == 1) {
        StopPromptKeyboardTimer(Shell.MainWindowHandle);
        Timers.PromptKeyboardMinutes = 0;
        ScriptRunState.PromptTimerArmed = 0;
    }
    // Stored before the timer is started. A value of 0 or less stops after this line, with nothing
    // armed.
    Timers.PromptKeyboardMinutes = value;
    if (value > 0) {
        StartPromptKeyboardTimer(Shell.MainWindowHandle);
        ScriptRunState.PromptTimerArmed = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

void RunKeywordLine(ScriptContext& c, Keyword k) {
    using K = Keyword;
    // Single keywords are matched here; the large families are told apart in the default by their
    // place in the keyword order.
    switch (k) {
    case K::Remark:
        return;
    case K::HideWindow:
        return ShowMainWindow(c, ui::SW_HIDE, 0);
    case K::MinimizeWindow:
        return ShowMainWindow(c, ui::SW_SHOWMINIMIZED, 0);
    case K::MaximizeWindow:
        return ShowMainWindow(c, ui::SW_SHOWMAXIMIZED, 1);
    case K::CloseRaster:
        return CloseRasterKeyword(c);
    case K::LoadRaster:
        return LoadRasterKeyword(c);
    case K::LoadFromTwain:
        return LoadFromTwainKeyword(c);
    case K::LoadVector:
        return LoadVectorKeyword(c);
    case K::LoadTemplate:
        return LoadTemplateKeyword(c);
    case K::SaveAsRaster:
        return SaveAsRasterKeyword(c);
    case K::DxfVersion:
    case K::DwgVersion:
    case K::SvgAttachRaster:
    case K::SvgIncludeVectorLineWidths:
    case K::HpglMirrorVert:
    case K::HpglMirrorHoriz:
    case K::OcrSplitStringsOnSpace:
    case K::PdfExportSettings:
        return OneValueKeyword(c, k);
    case K::SaveAsPdfPage:
    case K::SavePdfPage:
        return PdfPageKeyword(c, k);
    case K::OnExitSaveAsVector:
        return OnExitSaveAsVectorKeyword(c);
    case K::SaveAsVector:
        return SaveAsVectorKeyword(c);
    case K::TypeSettings:
        return TypeSettingsKeyword(c);
    case K::OcrSettings:
        return OcrSettingsKeyword(c);
    case K::LoadNeuralNet:
        return LoadNeuralNetKeyword(c);
    case K::BatchSettingsExtended:
        return BatchSettingsKeyword(c, true);
    case K::BatchSettings:
        return BatchSettingsKeyword(c, false);
    case K::PdfImportSettings:
        return PdfImportSettingsKeyword(c);
    case K::DxfExportSettings:
        return DxfExportSettingsKeyword(c);
    case K::RunOcrVector:
        return RunOcrVectorKeyword(c);
    case K::RunOcrRaster:
    case K::RunOcr:
        return RunKeyword(c, OcrRunCommand);
    case K::RunVector:
        return RunKeyword(c, RunVectorizationCommand);
    case K::RunAll:
        return RunKeyword(c, RunAllCommand);
    case K::PicturePhoto:
        return PicturePhotoKeyword(c);
    case K::BatchByDirectory:
        return BatchByDirectoryKeyword(c);
    case K::RepeatForRastersInDirectory:
        return StartRepeatBlock(c, true);
    case K::RepeatForVectorsInDirectory:
        return StartRepeatBlock(c, false);
    case K::RepeatEnd:
        return EndRepeatBlock(c);
    case K::PromptKeyboard:
        return PromptKeyboardKeyword(c);
    case K::CommandBeep:
        (void)ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        return;
    case K::Exit:
        ScriptFlags.ScriptExitRequested = 1;
        // EXIT ends the loop without marking the run as failed. The flag beside it also keeps
        // EndOfRun from refreshing a view that is about to go.
        c.EndRun = true;
        return;
    case K::KestrelIgnored:
        return;
    default:
        // Tested first and without an upper limit: whatever stands at or after Kestrel in the
        // keyword order goes there. A new keyword of another family must therefore be placed
        // before it.
        if (k >= K::Kestrel) return KestrelKeyword(c, k);
        // The ten presets stand together in the keyword order, Architect to User.
        static_assert(int(K::TypeUser) - int(K::TypeArchitect) == 9);
        if (k >= K::TypeArchitect && k <= K::TypeUser) return PresetKeyword(c, k);
        // These ranges rely on the order of the keywords too. One placed between SaveRaster and
        // SaveRasterPdf, or between SaveVector and SaveVectorNc, reaches the save handler and
        // needs a row in its table.
        if (k >= K::SaveRaster && k <= K::SaveRasterPdf) return SaveRasterKeyword(c, k);
        if (k >= K::SaveVector && k <= K::SaveVectorNc) return SaveVectorKeyword(c, k);
        return OperationKeyword(c, k);
    }
}

bool IsBlankLine(const std::string& line) {
    // An empty line counts as blank as well, because all_of is true for an empty range.
    return std::all_of(line.begin(), line.end(), [](char ch) { return ch == ' ' || ch == '\t'; });
}

// Undoes what StartOfRun and the script set up: the file, the kept settings, the keyboard timer
// and the device context. It is left out when a run is suspended, since all of these are still
// needed after the scan.
void EndOfRun(ScriptContext& c) {
    c.Reader.Close();
    ApplicationDefaults.VectResultsOff = Kept().vectResultsOff;
    ApplicationDefaults.ColourWarningOff = Kept().colourWarningOff;
    ApplicationDefaults.TiffWarningsOn = Kept().tiffWarningsOn;
    if (ScriptRunState.PromptTimerArmed == 1) {
        StopPromptKeyboardTimer(Shell.MainWindowHandle);
        Timers.PromptKeyboardTimer.TickCount = 0;
        ScriptRunState.PromptTimerArmed = 0;
    }
    // The refresh brings the view up to date with the documents the script left. It is skipped
    // when the program is about to exit or has no window.
    if (ScriptFlags.ScriptExitRequested != 1 && Shell.MainWindowHandle &&
        HasCommandHandler(RefreshViewCommand))
        (void)DispatchCommand(Shell.MainWindowHandle, RefreshViewCommand);
    c.ReleaseDc();
}

// The main loop from the current position; the result of the run.
int RunLoop(std::unique_ptr<ScriptContext> run) {
    // Refers to the object and not to the pointer, so it stays usable until the pointer is moved
    // into SuspendedRun below.
    ScriptContext& c = *run;
    std::string& line = ScriptRunState.LineBuffer;
    bool haveLine = c.Reader.ReadLine(line);
    while (haveLine) {
        // Asked once before each line, so Esc between two commands stops the script. A cancel
        // during a command is caught further down through CancelRequested.
        ScriptFlags.ScriptStoppedByEsc = PollEscapeKey();
        if (ScriptFlags.ScriptStoppedByEsc == 1) {
            c.Fail("stopped by Esc");
            break;
        }
        if (line.size() > ScriptLineCapacity) {
            c.Stop("the line is longer than 511 characters");
        } else {
            // Makes the keyword independent of case. Arguments are read by the handlers through
            // the context and do not pass through here.
            line = ToUpperAscii(line);
            const Keyword k = MatchKeyword(line);
            if (k == Keyword::None) {
                // Blank lines are allowed anywhere between commands; other text that matches no
                // keyword ends the run with a message.
                if (!IsBlankLine(line)) {
                    ShowMessage2("Unrecognised Command:-", line, CommandFileErrorCaption);
                    c.Stop("unrecognised command");
                }
            } else {
                // A keyword that throws ends the run with its line named; the run has failed.
                try {
                    RunKeywordLine(c, k);
                } catch (const std::exception& e) {
                    c.Stop(std::string("the command stopped with an internal error (") + e.what() + ")");
                } catch (...) {
                    c.Stop("the command stopped with an internal error");
                }
            }
        }
        // The count is taken before Failed is tested, so it is emptied after each line and a
        // warning is not charged to the next one. If the line has already failed, its own reason
        // stands.
        if (ui::TakeWarningMessageCount() > 0 && !c.Failed) c.Fail("a warning was shown");
        if (ScriptFlags.CommandFileSuspended == 1) {
            // The context moves to the waiting slot with its file still open at the next line. The
            // caller gets "completed" although lines are left, and EndOfRun is not called.
            SuspendedRun() = std::move(run);
            return CommandFileCompleted;
        }
        // Set while a command was running. It is treated like Esc between lines, so the two ways
        // of stopping give the same result.
        if (Shell.CancelRequested == 1) {
            ScriptFlags.ScriptStoppedByEsc = 1;
            c.Fail("stopped by Esc");
            break;
        }
        // Tested after the suspension and the cancel, so those two take precedence over a stop or
        // an EXIT on the same line.
        if (c.EndRun) break;
        if (ScriptFlags.ScriptWindowShown == 1 && Shell.MainWindowHandle)
            (void)ui::InvalidateRect(Shell.MainWindowHandle, nullptr, false);
        line.clear();
        haveLine = c.Reader.ReadLine(line);
    }
    EndOfRun(c);
    return c.Failed ? CommandFileFailed : CommandFileCompleted;
}

// A run keeps the documents that are open when it starts (clearing only their flags would strand
// the raster and the work file); a resumed run keeps the settings it kept when it first started.
void StartOfRun(bool resumed) {
    // A cancel left over from earlier work would otherwise end the run after its first line.
    Shell.CancelRequested = 0;
    if (!resumed) {
        Kept().tiffWarningsOn = ApplicationDefaults.TiffWarningsOn;
        Kept().vectResultsOff = ApplicationDefaults.VectResultsOff;
        Kept().colourWarningOff = ApplicationDefaults.ColourWarningOff;
    }
    // The warnings are silenced because nobody may be there to answer them, and RunLoop would
    // count a shown warning as a failure. This comes after the user's values were kept.
    ApplicationDefaults.TiffWarningsOn = 0;
    ApplicationDefaults.OcrQuiet = 0;
    CommandFileState.OcrOnlyRun = 0;
    ApplicationDefaults.VectResultsOff = 1;
    ApplicationDefaults.ColourWarningOff = 1;
    ScriptFlags.ScriptStoppedByEsc = 0;
    ScriptFlags.ScriptExitRequested = 0;
    Shell.CommandFileRunning = 1;
    ScriptFlags.ScriptWindowShown = 0;
    CommandFileState.ScriptForceDraw = 0;
    ScriptRunState = {};
    // A DXF version chosen in the defaults (the export options dialog) holds until DXFVERSION says otherwise.
    ScriptRunState.DefaultDxfVersion = DxfExportSettings.DefaultDxfDwgVersion == 1 ? 1 : 2;
    (void)ui::TakeWarningMessageCount();
}

} // namespace

// Starts a new run. A file that cannot be opened is reported before anything of a waiting run or
// of the settings is touched.
int RunCommandFile(const std::string& path) {
    auto run = std::make_unique<ScriptContext>();
    if (!run->Reader.Open(platform::system::NormalizePath(path))) {
        // The reader gives a reason for some failures; then it is added to the message as a third
        // line.
        if (run->Reader.Problem().empty())
            ShowMessage2("Command Line file has not been opened", path, CommandFileErrorCaption);
        else
            ShowMessage(FormatMessage("%s\n%s\n%s", path.c_str(), "Command Line file has not been opened",
                                      run->Reader.Problem().c_str()),
                        CommandFileErrorCaption);
        (void)ui::TakeWarningMessageCount();
        return CommandFileUnreadable;
    }
    run->Window = Shell.MainWindowHandle;
    // A new script replaces one that still waits for its scan; the old one is dropped and its
    // remaining lines are not run.
    SuspendedRun().reset();
    ScriptFlags.CommandFileSuspended = 0;
    StartOfRun(false);
    return RunLoop(std::move(run));
}

int ResumeCommandFile() {
    // Taking the run out of the slot empties it, so a second call finds nothing and returns at
    // once with "completed".
    std::unique_ptr<ScriptContext> run = std::move(SuspendedRun());
    if (!run) return CommandFileCompleted;
    ScriptFlags.CommandFileSuspended = 0;
    // The state from before the scan is carried over: a script that had failed earlier still ends
    // as failed, even if its remaining lines succeed.
    const bool failed = run->Failed;
    const bool ended = run->EndRun;
    StartOfRun(true);
    run->Failed = failed;
    // EndRun is set while waiting when FailSuspendedCommandFile has stopped the run.
    if (ended) {
        // The acquisition it waited for gave nothing: the run ends here.
        EndOfRun(*run);
        return CommandFileFailed;
    }
    return RunLoop(std::move(run));
}

void FailSuspendedCommandFile(const std::string& reason) {
    // Does nothing unless a run is really waiting, so a scan started from the menu can report its
    // failure here without effect.
    if (ScriptFlags.CommandFileSuspended != 1 || !SuspendedRun()) return;
    // Only marks the waiting run. The posted command brings it back through the normal way, where
    // ResumeCommandFile sees the mark, restores the settings and returns the failure.
    SuspendedRun()->Stop(reason);
    if (Shell.MainWindowHandle)
        (void)ui::PostMessage(Shell.MainWindowHandle, ui::WM_COMMAND, ui::MakeWParam(CommandLineCommand, 0), 0);
}

void InstallCommandFileInterface() {
    SetScanRunFailureHook(FailSuspendedCommandFile);
    Interfaces().RunCommandFile = [](ui::WindowHandle window, const std::string& path) {
        if (window) Shell.MainWindowHandle = window;
        // One entry serves both purposes: while a run waits, the call resumes it and the path is
        // not used; otherwise the path is opened as a new script.
        const int result = ScriptFlags.CommandFileSuspended == 1 ? ResumeCommandFile() : RunCommandFile(path);
        // Callers get 0 for completed, -1 for failed and -3 for a file that could not be read. A
        // suspended run also gives 0.
        return result == CommandFileCompleted ? 0 : result == CommandFileFailed ? -1 : -3;
    };
}
