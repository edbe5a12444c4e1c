// The file dialogs of every kind of file the program reads or writes, and the centring of a dialog.
#include "shell/dialogs/file_dialogs.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/gdi/mapping.h"
#include "platform/system/directory.h"
#include "platform/system/paths.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/state.h"

#include <algorithm>

using platform::ui::WindowHandle;
namespace ui = platform::ui;

// Shows the open and save dialogs and records the file chosen. A Browse function describes its
// dialog in a DialogShape and hands it to RunFileDialog; on OK it copies the choice into the
// global records for that kind of file and returns 0, otherwise it returns -1 and those records
// keep their values. FileDialogs carries state between calls: the last filter indexes, and the
// title and PDF flag that have to be set before a vector dialog opens. Filter strings and
// extension tables are matched by position, so they have to change together.
FileDialogsState FileDialogs;

// Puts the remembered filters, titles and choices back to their initial values. File names already
// copied into the document and settings records are not touched.
void ResetFileDialogsState() {
    FileDialogs = {};
}

// The current directory is looked up at each call and not remembered, so without a configured
// folder the answer follows the process.
std::string UserFilesFolder() {
    if (!ApplicationDefaults.CustomerWorkDirectory.empty()) return ApplicationDefaults.CustomerWorkDirectory;
    return platform::system::GetCurrentDirectory();
}

// Entries are pairs of label and pattern, and the 1-based position of a pair is its filter index.
// An entry put in the middle shifts the later ones, and OpenRasterExtension has to shift with
// them. The last two, 12 and 13, have no default extension.
const char* const RasterOpenFilterText =
    "BMP (Windows Bitmap) (*.bmp)|*.bmp|PCX Paintbrush (*.pcx)|*.pcx|TIFF (*.tif)|*.tif|GEM Image "
    "(*.img)|*.img|"
    "CALS (*.cal,*.gp4,*.cg4,*.mil)|*.cal;*.gp4;*.cg4;*.mil|JPEG (*.jpg,*.jpe,*.jpeg)|*.jpg;*.jpe;*.jpeg|"
    "JPEG2K (*.j2k,*.jp2,*.jpt,*.j2c)|*.j2k;*.jp2;*.jpt;*.j2c|GIF (*.gif)|*.gif|PNG (*.png)|*.png|"
    "CIT Intergraph (*.cit)|*.cit|PDF (Portable Document Format) (*.pdf)|*.pdf|All Raster Files|"
    "*.bmp;*.pcx;*.tif;*.img;*.cal;*.gp4;*.cg4;*.mil;*.jpg;*.jpe;*.jpeg;*.j2k;*.jp2;*.jpt;*.j2c;*.gif;*.png;*"
    ".cit;*.pdf|"
    "*.*|*.*|";
// Four entries share *.tif, so the file extension cannot tell the compressions apart; the indexes
// 3 to 6 do, which is why the chosen index is kept as RasterSaveType.
const char* const RasterSaveFilterText =
    "*.bmp|*.bmp|*.pcx|*.pcx|*.tif (uncomp)|*.tif|*.tif (pkbits)|*.tif|*.tif (Gp3fax)|*.tif|*.tif "
    "(Gp4fax)|*.tif|"
    "*.img|*.img|*.cal (Type 1)|*.cal|*.gp4 (Type 1)|*.gp4|*.cg4 (Type 1)|*.cg4|*.mil (Type "
    "1)|*.mil|*.jpg|*.jpg|"
    "*.jpe|*.jpe|*.jpeg|*.jpeg|*.gif|*.gif|*.png|*.png|*.cit|*.cit|*.pdf|*.pdf|";
const char* const VectorOpenFilterText =
    "DXF (*.dxf)|*.dxf|DWG (*.dwg)|*.dwg|HPGL (*.hpg,*.hgl,*.hpgl,*.plt)|*.hpg;*.hgl;*.hpgl;*.plt|"
    "PDF (Portable Document Format) (*.pdf)|*.pdf|AI (Adobe Illustrator) (*.ai)|*.ai|TXF "
    "(*.txf)|*.txf|*.*|*.*|";
// Lacks the PDF and AI entries of the open list, so an index has a meaning only together with its
// list: 4 is TXF here and PDF there.
const char* const VectorMergeFilterText =
    "DXF (*.dxf)|*.dxf|DWG (*.dwg)|*.dwg|HPGL (*.hpg,*.hgl,*.hpgl,*.plt)|*.hpg;*.hgl;*.hpgl;*.plt|TXF "
    "(*.txf)|*.txf|"
    "*.*|*.*|";
// Indexes 3 to 7 are five DWG versions with the same pattern. The index kept in VectorSaveType
// separates them, not the extension.
const char* const VectorSaveFilterText =
    "DXF (pre R14) (*.dxf)|*.dxf|DXF (R14 and later) (*.dxf)|*.dxf|DWG (R2000 > 2002) (*.dwg)|*.dwg|"
    "DWG (R2004 > 2006) (*.dwg)|*.dwg|DWG (R2007 > 2010) (*.dwg)|*.dwg|DWG (R2010 > 2012) (*.dwg)|*.dwg|"
    "DWG (R2013 > 2014) (*.dwg)|*.dwg|HPGL (*.hpg,*.hgl,*.hpgl,*.plt)|*.hpg;*.hgl;*.hpgl;*.plt|"
    "WMF (Windows MetaFile Format) (*.wmf)|*.wmf|EMF (Enhanced MetaFile Format) (*.emf)|*.emf|"
    "SVG (Scalable Vector Graphics) (*.svg)|*.svg|SVGZ (Compressed Scalable Vector Graphics) (*.svgz)|*.svgz|"
    "PDF (Portable Document Format) (*.pdf)|*.pdf|TXF (Morvanta Template file) (*.txf)|*.txf|"
    "CNC (*.nc,*.cnc,*.tap)|*.nc;*.cnc;*.tap|*.*|*.*|";

namespace {

// The overwrite prompt matters to save dialogs only; open dialogs carry the flag without effect.
constexpr unsigned BaseFlags = ui::OFN_EXPLORER | ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT;

// Default extensions by 1-based filter index; "" where a filter has none.
const char* OpenRasterExtension(int index) {
    static const char* const table[] = {"bmp", "pcx", "tif", "img", "cal", "jpg",
                                        "j2k", "gif", "png", "cit", "pdf"};
    // The index counts from 1 and the array from 0, so 5 reads table[4], "cal". The range test
    // keeps 0 and the two catch-all filters out of the array.
    return index >= 1 && index <= 11 ? table[index - 1] : "";
}
const char* SaveRasterExtension(int index) {
    static const char* const table[] = {"bmp", "pcx", "tif", "tif", "tif",  "tif", "img", "cal", "gp4",
                                        "cg4", "mil", "jpg", "jpe", "jpeg", "gif", "png", "cit", "pdf"};
    // The upper bound equals the number of entries and has to grow with the table. Indexes 3 to 6
    // all give "tif", and 7 gives "img".
    return index >= 1 && index <= 18 ? table[index - 1] : "";
}
const char* SaveVectorExtension(int index) {
    static const char* const table[] = {"dxf", "dxf", "dwg", "dwg",  "dwg", "dwg", "dwg", "hpg",
                                        "wmf", "emf", "svg", "svgz", "pdf", "txf", "nc"};
    // The last filter, *.* at index 16, has no entry and gets the empty extension.
    return index >= 1 && index <= 15 ? table[index - 1] : "";
}

// Repaints what the dialog covered at once.
void FlushPendingPaint(WindowHandle window) {
    // UpdateWindow paints now instead of waiting for the message loop, so the covered area does
    // not stay blank while a file is read or written. A handle that is no longer a window is
    // skipped.
    if (ui::IsWindow(window)) (void)ui::UpdateWindow(window);
}

// Holds what differs from one dialog to the next. The defaults describe an open dialog on its
// first filter with no start folder, so a Browse function sets only what departs from that. The
// filter text is borrowed and has to outlive the call, which string literals do.
struct DialogShape {
    bool save = false;
    std::string title;
    const char* filters = "";
    int filterIndex = 1;
    std::string defaultExtension;
    std::string initialDirectory;
    unsigned flags = BaseFlags;
    bool flush = false;
    std::string fileName;
};

// Shows the dialog; on OK fills the choice and the filter index chosen.
bool RunFileDialog(WindowHandle window, const DialogShape& shape, FileChoice* choice,
                   int* filterIndex = nullptr) {
    ui::FileDialogRequest request;
    request.owner = window;
    request.title = shape.title;
    request.filters = ui::ParseFileFilter(shape.filters);
    // Filter indexes start at 1, so a remembered 0 or negative value opens the first filter.
    request.filterIndex = std::max(1, shape.filterIndex);
    request.initialDirectory = shape.initialDirectory;
    request.defaultExtension = shape.defaultExtension;
    request.flags = shape.flags;
    request.fileName = shape.fileName;
    const bool ok = shape.save ? ui::GetSaveFileName(request) : ui::GetOpenFileName(request);
    // Comes before the result is tested, so the window is repainted after Cancel too. When false
    // is returned, neither the choice nor the filter index has been written.
    if (shape.flush) FlushPendingPaint(window);
    if (!ok || request.fileName.empty()) return false;
    // 259 characters are the Windows MAX_PATH of 260 less the closing null. Title and extension
    // are taken from the shortened path, so the three agree with each other.
    choice->Path = request.fileName.substr(0, 259);
    choice->Title = platform::system::FileNamePart(choice->Path).substr(0, 259);
    choice->Extension = platform::system::FileExtension(choice->Path);
    if (filterIndex) *filterIndex = request.filterIndex;
    return true;
}

// The wording of a title decides between saving and opening, and case counts: "Save Palette" gives
// a save dialog, "save palette" an open one.
bool IsSaveTitle(const std::string& title) {
    return title.find("Save") != std::string::npos;
}

// An open or save of a small settings-like file whose title decides the kind.
int BrowseSimple(WindowHandle window, const std::string& title, const char* filters, const char* extension,
                 const std::string& saveFolder, const std::string& openFolder, bool flush, FileChoice* out) {
    DialogShape shape;
    shape.save = IsSaveTitle(title);
    shape.title = title;
    shape.filters = filters;
    shape.defaultExtension = extension;
    shape.initialDirectory = shape.save ? saveFolder : openFolder;
    shape.flush = flush;
    // The choice is collected in a local first, so a cancelled dialog leaves the previous one in
    // *out.
    FileChoice choice;
    if (!RunFileDialog(window, shape, &choice)) return -1;
    *out = std::move(choice);
    return 0;
}

} // namespace

int BrowseOpenRasterFile(WindowHandle window) {
    DialogShape shape;
    shape.title = "Open Raster File";
    shape.filters = RasterOpenFilterText;
    shape.filterIndex = FileDialogs.RasterOpenFilterIndex;
    shape.defaultExtension = OpenRasterExtension(FileDialogs.RasterOpenFilterIndex);
    // The dialog itself refuses a name that does not exist, so the user can correct it there.
    shape.flags = BaseFlags | ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST;
    shape.flush = true;
    FileChoice choice;
    // Starts as the index asked for and is replaced on OK; it is stored below only after the names
    // are.
    int index = shape.filterIndex;
    if (!RunFileDialog(window, shape, &choice, &index)) return -1;
    RasterDocumentNames.RasterFileName = choice.Path;
    RasterDocumentNames.RasterFileTitle = choice.Title;
    RasterDocumentNames.RasterTypeTag = choice.Extension;
    FileDialogs.RasterOpenFilterIndex = index;
    return 0;
}

int BrowseSaveRasterFile(WindowHandle window) {
    DialogShape shape;
    shape.save = true;
    shape.title = "Save As Raster File";
    shape.filters = RasterSaveFilterText;
    // The save type is also the filter index, so the dialog opens on the format used last and its
    // default extension fits.
    shape.filterIndex = RasterDocumentNames.RasterSaveType;
    shape.defaultExtension = SaveRasterExtension(RasterDocumentNames.RasterSaveType);
    shape.flags = BaseFlags | ui::OFN_PATHMUSTEXIST;
    shape.flush = true;
    FileChoice choice;
    int index = shape.filterIndex;
    if (!RunFileDialog(window, shape, &choice, &index)) return -1;
    // The new name goes into the save fields of RasterFormats, so the name, title and type of the
    // opened raster stay as they were.
    RasterFormats.RasterSaveName = choice.Path;
    RasterFormats.RasterSaveTitle = choice.Title;
    RasterFormats.RasterSaveExtension = choice.Extension;
    RasterDocumentNames.RasterSaveType = index;
    return 0;
}

int BrowseVectorFile(WindowHandle window) {
    // The title set by the caller chooses the list: one containing "Merge", in that case, gets the
    // merge filters.
    const bool merge = FileDialogs.VectorFileDialogTitle.find("Merge") != std::string::npos;
    DialogShape shape;
    shape.title = FileDialogs.VectorFileDialogTitle;
    shape.filters = merge ? VectorMergeFilterText : VectorOpenFilterText;
    shape.filterIndex = FileDialogs.ExportFileKind;
    shape.defaultExtension = "dxf";
    shape.flush = true;
    FileChoice choice;
    int index = shape.filterIndex;
    if (!RunFileDialog(window, shape, &choice, &index)) return -1;
    VectorFile.VectorFileName = choice.Path;
    VectorFile.VectorFileTitle = choice.Title;
    VectorFile.VectorTypeTag = choice.Extension;
    // The title is kept in a second record as well, and both have to be set together to stay
    // alike.
    RasterDocumentNames.VectorFileTitle = choice.Title;
    FileDialogs.ExportFileKind = index;
    return 0;
}

int BrowseSaveVectorFile(WindowHandle window) {
    DialogShape shape;
    shape.save = true;
    shape.title = FileDialogs.VectorFileDialogTitle;
    shape.filters = VectorSaveFilterText;
    shape.filterIndex = FileDialogs.ExportFormatIndex;
    shape.defaultExtension = SaveVectorExtension(FileDialogs.ExportFormatIndex);
    shape.flush = true;
    // Suggests the raster's own name for a PDF. The title is cut at its first dot, so
    // "plan.v2.tif" gives "plan.pdf"; without a dot the whole title is used.
    if (FileDialogs.RasterPdfSave == 1) {
        const std::string& title = RasterDocumentNames.RasterFileTitle;
        shape.fileName = title.substr(0, title.find('.')) + ".pdf";
    }
    FileChoice choice;
    int index = shape.filterIndex;
    if (!RunFileDialog(window, shape, &choice, &index)) return -1;
    // These are the fields that opening a drawing fills too, so after a save the drawing goes by
    // its new name.
    VectorFile.VectorFileName = choice.Path;
    VectorFile.VectorFileTitle = choice.Title;
    VectorFile.VectorTypeTag = choice.Extension;
    RasterDocumentNames.VectorFileTitle = choice.Title;
    FileDialogs.ExportFormatIndex = index;
    // The save type is the filter of the last Save As.
    VectorFile.VectorSaveType = index;
    return 0;
}

int BrowseTextSaveFile(WindowHandle window) {
    DialogShape shape;
    shape.save = true;
    shape.title = "Save Ascii File";
    shape.filters = "*.txt|*.txt|*.doc|*.doc|*.*|*.*|";
    shape.defaultExtension = "txt";
    // The dialog starts in the user's folder and on *.txt each time, as no filter index is kept
    // for text files.
    shape.initialDirectory = UserFilesFolder();
    FileChoice choice;
    if (!RunFileDialog(window, shape, &choice)) return -1;
    FileDialogs.TextSaveFile = std::move(choice);
    return 0;
}

int BrowseTxfFile(WindowHandle window, const std::string& title) {
    // Saving starts in the user's folder, while opening passes an empty folder and leaves the
    // starting place to the dialog.
    return BrowseSimple(window, title, "TXF (*.txf)|*.txf|*.*|*.*|", "txf", UserFilesFolder(), {}, true,
                        &FileDialogs.TxfFile);
}

int BrowsePaletteFile(WindowHandle window, const std::string& title) {
    return BrowseSimple(window, title, "*.pal|*.pal|*.*|*.*|", "pal", UserFilesFolder(), {}, true,
                        &FileDialogs.PaletteFile);
}

int BrowseControlPointsFile(WindowHandle window, const std::string& title) {
    // Unlike palettes and TXF files, control points start in the user's folder for opening too,
    // and the window is not repainted at once.
    return BrowseSimple(window, title, "*.con|*.con|*.*|*.*|", "con", UserFilesFolder(),
                        UserFilesFolder(), false, &FileDialogs.ControlPointsFile);
}

int BrowseProgramFile(WindowHandle window) {
    DialogShape shape;
    shape.title = FormatMessage("%s %s", "Select", " Program File");
    shape.filters = "*.exe|*.exe|*.*|*.*|";
    shape.defaultExtension = "exe";
    FileChoice choice;
    if (!RunFileDialog(window, shape, &choice)) return -1;
    // Only path and title are kept; the extension of the chosen program is dropped.
    ApplicationDefaults.GoToCadProgramPath = choice.Path;
    ApplicationDefaults.CadProgramName = choice.Title;
    return 0;
}

int BrowseLoadDefaultsFile(WindowHandle window) {
    DialogShape shape;
    shape.title = "Load User Defaults File";
    shape.filters = "*.ini|*.ini|*.*|*.*|";
    shape.defaultExtension = "ini";
    // Taken directly, without the fallback of UserFilesFolder, so an unset work folder leaves the
    // starting place to the dialog.
    shape.initialDirectory = ApplicationDefaults.CustomerWorkDirectory;
    shape.flush = true;
    FileChoice choice;
    if (!RunFileDialog(window, shape, &choice)) return -1;
    // The path is copied before the move below, after which the local choice can no longer be
    // relied on.
    ApplicationDefaults.DefaultsFilePath = choice.Path;
    FileDialogs.DefaultsFile = std::move(choice);
    return 0;
}

int BrowseSaveDefaultsFile(WindowHandle window) {
    DialogShape shape;
    shape.save = true;
    shape.title = "Save-As User Defaults File";
    shape.filters = "*.ini|*.ini|*.*|*.*|";
    shape.defaultExtension = "ini";
    shape.initialDirectory = ApplicationDefaults.CustomerWorkDirectory;
    // Replaces the base flags without the overwrite prompt, so an existing defaults file is
    // accepted without a question.
    shape.flags = ui::OFN_EXPLORER | ui::OFN_HIDEREADONLY;
    shape.flush = true;
    FileChoice choice;
    if (!RunFileDialog(window, shape, &choice)) return -1;
    ApplicationDefaults.DefaultsFilePath = choice.Path;
    FileDialogs.DefaultsFile = std::move(choice);
    return 0;
}
