// The PDF import: File > PDF > Load and File > Vector > Load of a PDF read a chosen page into the
// drawing and the raster; File > Raster > Load of a PDF (and LOADRASTER) takes the page's raster
// alone. PDF > Import Options and Export Options edit the settings.
#include "shell/commands/pdf_load_commands.h"

#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_import.h"
#include "platform/ui/dialog.h"
#include "core/vector_store/text_table_state.h"
#include "shell/app/view_commands.h"
#include "shell/commands/about_help_commands.h"
#include "view/display/view_mapping.h"
#include "view/display/view_repaint.h"
#include "vector_edit/arrow_lines.h"
#include "vector_edit/dash_lines.h"
#include "vector_edit/state.h"
#include "vector_formats/export_dialogs.h"
#include "vector_formats/vector_file_dispatch.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "pdf/pdf_export.h"
#include "platform/system/paths.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/palette_normalise.h"
#include "raster_edit/state.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/documents.h"
#include "shell/app/state.h"
#include "shell/automation/state.h"
#include "shell/dialogs/file_dialogs.h"
#include "services/services.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_save_types.h"
#include "view/display/state.h"

#include <tiff.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace ui = platform::ui;
using ui::WindowHandle;

namespace {

constexpr const char* kCaption = "PDF file error";

// What a raster load sets from its file, kept so that a refused page leaves it as it was.
struct LoadSettingsSnapshot {
    RasterFormatsState formats = RasterFormats;
    ExportScaleSettingsState scale = ExportScaleSettings;
    ColourState colour = Colour;
    int colorTable24 = WorkingRaster.ColorTable24;
    int dpi[3] = {WorkingRaster.RasterDpi[0], WorkingRaster.RasterDpi[1], WorkingRaster.RasterDpi[2]};

    void Restore() const {
        RasterFormats = formats;
        ExportScaleSettings = scale;
        Colour = colour;
        WorkingRaster.ColorTable24 = colorTable24;
        std::copy(dpi, dpi + 3, WorkingRaster.RasterDpi);
    }
};

// After a refused page the raster that stays keeps its own names and is shown again (the open
// cleared the view modes before the file was looked at).
void KeepFormerRaster() {
    if (Shell.RasterOpen != 1) return;
    if (!Documents.OpenRasterName.empty()) {
        RasterDocumentNames.RasterFileName = Documents.OpenRasterName;
        RasterDocumentNames.RasterFileTitle = Documents.OpenRasterTitle;
        RasterDocumentNames.RasterTypeTag = Documents.OpenRasterTag;
    }
    ViewModes.ShowRaster = Shell.VectorOpen == 1 ? 0 : 1;
    ViewModes.ShowBoth = Shell.VectorOpen == 1 ? 1 : 0;
    ViewModes.ShowVectors = 0;
}

// A command file or a batch says what it wants of the page; an interactive open takes the raster.
bool OnlyVectorsAsked() {
    const bool unattended = Shell.CommandFileRunning == 1 || Batch.BatchRunning == 1;
    return unattended && BatchOptions.PdfLoadRaster != 1 && BatchOptions.PdfLoadVectors == 1;
}

// A page raster the import has read, waiting for OpenRasterDocument to take it over.
std::unique_ptr<DecodedRaster> pendingPageRaster;

int LoadHandedOverPage(WindowHandle window) {
    Documents.PdfHandOver = 0;
    const std::string path = Documents.PdfHandOverName;
    std::unique_ptr<DecodedRaster> pending = std::move(pendingPageRaster);
    if (!pending && OnlyVectorsAsked()) {
        ShowMessage2(path, "The vectors of a PDF page open as a drawing (File > Vector > Load, LOADVECTOR)",
                     kCaption);
        KeepFormerRaster();
        return -1;
    }
    const LoadSettingsSnapshot before;
    ResetRasterLoadFields();
    int loaded = 0;
    {
        const ui::WindowDc dc(window);
        loaded = pending ? pdf::AdoptPdfPageRaster(dc.get(), *pending) : pdf::LoadPdfRasterFile(dc.get(), path, 0);
        if (loaded == 0) {
            const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
            RasterFormats.RasterColourCount = bits <= 8 ? 1 << bits : 256;
            if (bits < 24) NormaliseLoadedPalette(dc.get());
        }
    }
    if (loaded != 0) {
        // The reader has said why.
        before.Restore();
        KeepFormerRaster();
        return -1;
    }
    ColourTableSnapshot.Valid = 0;
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterFileTitle = Documents.PdfHandOverTitle;
    RasterDocumentNames.RasterTypeTag = Documents.PdfHandOverTag;
    return 0;
}

// ----- The import of a page into the drawing and the raster -----

// The page chooser's state: the page shown (1 the first), the count, what the page gave, and the
// choices the chooser hands back.
struct PageSelectState {
    int pageNumber = 0; // on return: the page wanted, negative to load it without asking again, 0 Cancel
    int pageCount = 0;
    int hasRaster = 0, hasVectors = 0;
    int rasterChoice = 0, vectorChoice = 0;
    int typedPage = 0;
    int turn = 0; // a quarter turn asked for: -90 or 90
} pageSelect;

constexpr int IdPageEdit = 2810, IdPagesLine = 2811, IdLast = 2812, IdNext = 2813, IdContainsLine = 2814,
              IdRasterBox = 2815, IdVectorBox = 2816, IdRotateAc = 2817, IdRotateCw = 2818;

void SetPageView(bool raster, bool vectors) {
    ViewModes.ShowRaster = raster && !vectors ? 1 : 0;
    ViewModes.ShowVectors = vectors && !raster ? 1 : 0;
    ViewModes.ShowBoth = raster && vectors ? 1 : 0;
}

void CheckBox(WindowHandle dialog, int id, bool on) {
    (void)ui::CheckDlgButton(dialog, id, on ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

// "of ???? possible pages available." with the count in place of the marks.
std::string WithCount(const std::string& line, int count) {
    const size_t marks = line.find('?');
    if (marks == std::string::npos) return line;
    const size_t first = line.rfind(' ', marks);
    size_t rest = marks;
    while (rest < line.size() && (line[rest] == '?' || line[rest] == ' ')) ++rest;
    const std::string head = first == std::string::npos ? line.substr(0, marks) : line.substr(0, first);
    return head + " " + std::to_string(count) + " " + line.substr(rest);
}

intptr_t PdfPageSelectDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    PageSelectState& p = pageSelect;
    if (message == ui::WM_INITDIALOG) {
        p.typedPage = p.pageNumber;
        (void)ui::SetDlgItemInt(dialog, IdPageEdit, unsigned(p.pageNumber), false);
        (void)ui::SetDlgItemText(dialog, IdPagesLine, WithCount(ui::GetDlgItemText(dialog, IdPagesLine), p.pageCount));
        std::string contains = ui::GetDlgItemText(dialog, IdContainsLine);
        if (const size_t cut = contains.find("  "); cut != std::string::npos) contains.resize(cut);
        const char* what = p.hasRaster && p.hasVectors ? "%s both Raster and Vector entities."
                           : p.hasRaster               ? "%s only Raster entities."
                           : p.hasVectors              ? "%s only Vector entities."
                                                       : "%s neither Raster nor Vector entities.";
        (void)ui::SetDlgItemText(dialog, IdContainsLine, FormatMessage(what, contains.c_str()));
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdLast), p.pageNumber > 1);
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdNext), p.pageNumber < p.pageCount);
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdRasterBox), p.hasRaster == 1);
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdVectorBox), p.hasVectors == 1);
        p.rasterChoice = p.hasRaster ? PdfImportOptions.LoadPdfRaster : 0;
        p.vectorChoice = p.hasVectors ? PdfImportOptions.LoadPdfVector : 0;
        CheckBox(dialog, IdRasterBox, p.rasterChoice == 1);
        CheckBox(dialog, IdVectorBox, p.vectorChoice == 1);
        p.turn = 0;
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    const int id = int(ui::LoWord(wParam));
    switch (id) {
    case IdPageEdit:
        if (ui::HiWord(wParam) == ui::EN_CHANGE) {
            bool ok = false;
            const unsigned typed = ui::GetDlgItemInt(dialog, IdPageEdit, &ok, false);
            p.typedPage = ok ? int(std::min(typed, 1000000u)) : 0;
        }
        return 1;
    case ui::IDOK:
    case IdLast:
    case IdNext:
        if (p.typedPage == p.pageNumber) {
            if (id == IdLast) p.pageNumber = std::max(1, p.pageNumber - 1);
            if (id == IdNext) p.pageNumber = std::min(p.pageCount, p.pageNumber + 1);
        } else {
            p.pageNumber = std::clamp(p.typedPage, 1, std::max(1, p.pageCount));
            (void)ui::SetDlgItemInt(dialog, IdPageEdit, unsigned(p.pageNumber), false);
            if (id == ui::IDOK) p.pageNumber = -p.pageNumber;
        }
        if (id == ui::IDOK) {
            PdfImportOptions.LoadPdfRaster = p.rasterChoice;
            PdfImportOptions.LoadPdfVector = p.vectorChoice;
            for (int& dpi : WorkingRaster.RasterDpi)
                if (dpi <= 0) dpi = 72;
        }
        (void)ui::EndDialog(dialog, id);
        return 1;
    case ui::IDCANCEL:
        p.pageNumber = 0;
        (void)ui::EndDialog(dialog, id);
        return 1;
    case IdRasterBox:
    case IdVectorBox:
    {
        int& choice = id == IdRasterBox ? p.rasterChoice : p.vectorChoice;
        choice = choice == 1 ? 0 : 1;
        CheckBox(dialog, id, choice == 1);
    }
        SetPageView(p.rasterChoice == 1 && Shell.RasterOpen == 1, p.vectorChoice == 1);
        if (ui::IsWindow(Shell.MainWindowHandle)) RefreshWholeView(Shell.MainWindowHandle);
        return 1;
    case IdRotateAc:
    case IdRotateCw:
        // The page is read again turned; the chooser comes back on it.
        p.turn = id == IdRotateAc ? -90 : 90;
        (void)ui::EndDialog(dialog, id);
        return 1;
    default:
        return 0;
    }
}

// ----- PDF information: a one-line notice with Help -----

constexpr int IdNoticeLine = 1009;
constexpr int kNoticeHelpTopic = 2600;

intptr_t PdfNoImageDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    if (message == ui::WM_INITDIALOG) {
        (void)ui::SetDlgItemText(dialog, IdNoticeLine, Shell.MessageBuffer);
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    switch (int(ui::LoWord(wParam))) {
    case ui::IDOK:
    case ui::IDCANCEL:
        (void)ui::EndDialog(dialog, int(ui::LoWord(wParam)));
        return 1;
    case 3:
        (void)ShowHelpTopic(Shell.MainWindowHandle, kNoticeHelpTopic);
        return 1;
    default:
        return 0;
    }
}

// The text goes through MessageBuffer, as the message boxes' does.
void ShowPdfNotice(WindowHandle window, const std::string& text) {
    Shell.MessageBuffer = text;
    // A command file may have started the window minimised; the notice needs it in front.
    if (Shell.CommandFileRunning == 1 && ui::IsWindow(window)) (void)ui::ShowWindow(window, ui::SW_SHOWMAXIMIZED);
    (void)ui::DialogBox("PDF_NO_IMAGE", window, PdfNoImageDlgProc);
}

// "plan.pdf" -> "plan"; an earlier page tag goes too.
std::string TitleStem(const std::string& title) {
    std::string stem = title;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
    if (const size_t tag = stem.find("[page"); tag != std::string::npos && tag > 0) stem.resize(tag);
    return stem;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The page's raster taken over as the raster document, through the raster open with its question
// about unsaved edits, its menus and its view. False when it did not come (cancelled or failed).
bool OpenPageRaster(WindowHandle window, platform::gdi::DcHandle dc, std::unique_ptr<DecodedRaster> raster,
                    const std::string& pdfPath) {
    pendingPageRaster = std::move(raster);
    RasterDocumentNames.RasterFileName = pdfPath;
    RasterDocumentNames.RasterFileTitle = platform::system::FileNamePart(pdfPath);
    RasterDocumentNames.RasterTypeTag = "PDF";
    const int keptWarning = ApplicationDefaults.ColourWarningOff;
    // The colour question comes once, for the page accepted.
    ApplicationDefaults.ColourWarningOff = 1;
    const int opened = OpenRasterDocument(window, dc);
    ApplicationDefaults.ColourWarningOff = keptWarning;
    pendingPageRaster.reset();
    return opened == DocumentOk && Shell.RasterOpen == 1;
}

// Without a page raster the page's frame stays as a one-bit header without pixels (as a closed
// raster leaves it), so that the drawing is shown at the page's size.
void PageFrame(double width, double height) {
    auto& info = WorkingRaster.BitMapInfo;
    info.bmiHeader = {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 1;
    if (info.ResizeColors(2)) info.bmiColors[1] = {255, 255, 255, 0};
    auto& h = info.bmiHeader;
    h.biWidth = int32_t(std::clamp(std::ceil(width - 1e-6), 1.0, 65535.0));
    h.biHeight = int32_t(std::clamp(std::ceil(height - 1e-6), 1.0, 65535.0));
    std::fill(std::begin(WorkingRaster.RasterDpi), std::end(WorkingRaster.RasterDpi), 0);
}

// The whole page in the view.
void ShowPreview(WindowHandle window, platform::gdi::DcHandle dc) {
    if (!ui::IsWindow(window)) return;
    ResetViewCache(dc);
    ZoomToExtents();
    RefreshWholeView(window);
}

// PDF pages often draw dashed lines as separate short strokes and arrowheads as strokes of their
// own: the import's settings turn them into dash and arrow lines, with the import's limits (the
// vector editor's own limits stay as they were).
void IdentifyImportedLines(platform::gdi::DcHandle dc) {
    const PdfImportOptionsState& o = PdfImportOptions;
    if (o.MakeDashLines != 1 && o.MakeArrowLines != 1) return;
    const double keptDash = VectorEdit.DashLimit, keptDot = VectorEdit.DotLimit,
                 keptAngle = VectorEdit.ArrowAngleLimit;
    const int keptDiscern = VectorEdit.DiscernDotLines;
    // The page's drawing is the open one while it is read.
    const int keptOpen = Shell.VectorOpen;
    Shell.VectorOpen = 1;
    if (o.MakeDashLines == 1) {
        VectorEdit.DashLimit = o.ConfirmedDashLimit;
        VectorEdit.DotLimit = o.DotLimit;
        VectorEdit.DiscernDotLines = o.DiscernDotLines == 1 ? 1 : 0;
        (void)IdentifyDashLines(dc);
    }
    if (o.MakeArrowLines == 1) {
        VectorEdit.ArrowAngleLimit = o.AngleLimit;
        (void)IdentifyArrowLines(dc);
    }
    VectorEdit.DashLimit = keptDash;
    VectorEdit.DotLimit = keptDot;
    VectorEdit.DiscernDotLines = keptDiscern;
    VectorEdit.ArrowAngleLimit = keptAngle;
    Shell.VectorOpen = keptOpen;
    FlushVectorWorkFile();
}

// ----- Batch by directory: every page of the PDF, each saved as its own drawing -----

std::function<int()> batchCleanup;

// The page's raster and drawing named "stem[pageN of M].tif" (".bmp", ".jpg") and ".dxf" in the
// folder: beside the PDF, or in a batch's destination folder.
void NamePageFiles(const std::string& folder, const std::string& stem, int page, int count, bool hasRaster,
                   bool nameDrawing) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "[page%d of %d].", page, count);
    if (hasRaster) {
        const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        const bool jpeg = bits != 1 && ApplicationDefaults.PdfColorRasterAs == 19;
        const char* extension = bits == 1 ? "tif" : jpeg ? "jpg" : "bmp";
        RasterDocumentNames.RasterFileTitle = stem + tag + extension;
        RasterDocumentNames.RasterFileName = folder + RasterDocumentNames.RasterFileTitle;
        RasterDocumentNames.RasterTypeTag = platform::system::ToUpperAscii(extension);
        RasterDocumentNames.RasterSaveType = bits == 1 ? 6 : jpeg ? 19 : 1;
        RememberOpenRasterNames();
    }
    if (nameDrawing) {
        VectorFile.VectorFileTitle = stem + tag + "dxf";
        VectorFile.VectorFileName = folder + VectorFile.VectorFileTitle;
        VectorFile.VectorTypeTag = "dxf";
        VectorFile.VectorSaveType = DxfExportSettings.DefaultDxfDwgVersion;
        RasterDocumentNames.VectorFileTitle = VectorFile.VectorFileTitle;
    }
}

// Each page read as the batch options say (the raster, the vectors, or the raster vectorized),
// cleaned as the batch cleans a scan, and saved as "<stem>[pageN of M].dxf" in the destination
// folder, the kept raster beside it and linked from it. Without "Convert all Pages" only the
// first page. 0 when every page gave a drawing; -1 when a page failed or held nothing to save
// (the run's log says which).
int ConvertPdfForBatch(WindowHandle window, platform::gdi::DcHandle dc, pdf::PdfDocument& doc,
                       const std::string& path, const std::string& title) {
    const BatchOptionsRecord& b = BatchOptions;
    const int count = int(doc.Pages().size());
    const int pages = b.PdfConvertAllPages == 1 ? count : 1;
    const bool keepRaster = b.PdfLoadRaster == 1, keepVectors = b.PdfLoadVectors == 1;
    const bool vectorize = b.PdfVectorizeRaster == 1;
    PdfImportOptions.LoadPdfRaster = keepRaster ? 1 : 0;
    PdfImportOptions.LoadPdfVector = keepVectors ? 1 : 0;
    const std::string stem = TitleStem(title);
    int result = 0;
    for (int page = 0; page < pages && Shell.CancelRequested == 0; ++page) {
        const std::string pageName = FormatMessage("%s page %d", title.c_str(), page + 1);
        if (Shell.RasterOpen == 1) {
            // The previous page was saved with its raster; nothing of it is the user's.
            Startup.RasterSaved = 1;
            (void)CloseRasterDocument(window);
        }
        if (ResetVectorWorkFile() != 0) return -1;
        pdf::PdfPageRead read;
        int rc = 0;
        {
            WaitCursorScope wait;
            ShowStatusMessage("Reading Vector File ..  ");
            rc = pdf::ReadPdfPage(doc, size_t(page), dc, keepRaster || vectorize, keepVectors, read);
        }
        if (rc != 0) {
            if (rc == -10) ShowMessage("There was insufficient memory to load this file.", kCaption);
            WriteRunNote("Batch: " + pageName + " could not be read; skipped");
            result = -1;
            continue;
        }
        FlushVectorWorkFile();
        if (keepVectors) IdentifyImportedLines(dc);
        bool hasRaster = false;
        if (read.raster) hasRaster = OpenPageRaster(window, dc, std::move(read.raster), path);
        if (!hasRaster) PageFrame(read.width, read.height);
        if (hasRaster && batchCleanup && batchCleanup() != 0) {
            // The clean-up has said why.
            result = -1;
            continue;
        }
        if (hasRaster && vectorize) {
            int ran = 0;
            if (!DispatchCommand(window, RunAllCommand, &ran) || ran < 0) {
                WriteRunNote("Batch: " + pageName + ": the vectorization is not available or failed; no drawing written");
                result = -1;
                continue;
            }
        }
        NamePageFiles(ApplicationDefaults.BatchDestinationDirectory, stem, page + 1, count, hasRaster, true);
        const bool entities = CountVectorEntities(dc, 0) > 0 || TextStrings.TextStringLast >= 0;
        const bool withRaster = keepRaster && hasRaster;
        if (!entities && !withRaster) {
            WriteRunNote("Batch: " + pageName + " holds nothing the options keep; no drawing written");
            result = -1;
            continue;
        }
        // The drawing links its page raster: the R14 writer saves the raster beside it.
        const int keptAttach = DxfExportSettings.AttachRasterImage;
        const int keptType = VectorFile.VectorSaveType;
        if (keepRaster) {
            DxfExportSettings.AttachRasterImage = hasRaster ? 1 : 0;
            VectorFile.VectorSaveType = kVectorSaveDxfR14;
        }
        const int saved = SaveVectorFile(window, dc);
        DxfExportSettings.AttachRasterImage = keptAttach;
        VectorFile.VectorSaveType = keptType;
        if (saved != 0) {
            WriteRunNote("Batch: " + VectorFile.VectorFileName + " could not be saved");
            result = -1;
            continue;
        }
        if (hasRaster) Startup.RasterSaved = 1;
        UpdateWindowTitle();
    }
    return result;
}

int ImportPdfFile(platform::gdi::DcHandle dc) {
    const WindowHandle window = Shell.MainWindowHandle;
    const std::string path = VectorFile.VectorFileName;
    const std::string title = VectorFile.VectorFileTitle.empty() ? platform::system::FileNamePart(path)
                                                                 : platform::system::FileNamePart(VectorFile.VectorFileTitle);
    pdf::PdfDocument doc;
    {
        WaitCursorScope wait;
        if (const int rc = pdf::OpenPdfFile(path, doc); rc != 0) return -8;
    }
    const size_t count = doc.Pages().size();
    if (count == 0) {
        ShowPdfNotice(window, FormatMessage("%s%s", "Morvantav9", " found no pages"));
        return -8;
    }
    if (Batch.BatchRunning == 1) return ConvertPdfForBatch(window, dc, doc, path, title);
    const bool unattended = Shell.CommandFileRunning == 1 || Batch.BatchRunning == 1;
    if (unattended) {
        PdfImportOptions.LoadPdfRaster = BatchOptions.PdfLoadRaster == 1 ? 1 : 0;
        PdfImportOptions.LoadPdfVector = BatchOptions.PdfLoadVectors == 1 ? 1 : 0;
    } else {
        PdfImportOptions.LoadPdfRaster = PdfImportOptions.LoadPdfVector = 1;
    }
    size_t page = 0;
    int turn = 0;
    bool accepted = unattended, first = true;
    bool hasRaster = false, hasVectors = false;
    int result = 0;
    for (;;) {
        if (!first && ResetVectorWorkFile() != 0) return -1;
        first = false;
        pdf::PdfPageRead read;
        const bool wantRaster = !accepted || PdfImportOptions.LoadPdfRaster == 1;
        const bool wantVectors = !accepted || PdfImportOptions.LoadPdfVector == 1;
        int rc = 0;
        {
            WaitCursorScope wait;
            ShowStatusMessage("Reading Vector File ..  ");
            rc = pdf::ReadPdfPage(doc, page, dc, wantRaster, wantVectors, read, turn);
            ShowStatusMessage("Completed");
        }
        if (rc != 0) return rc == -10 ? -10 : -1;
        FlushVectorWorkFile();
        if (wantVectors) IdentifyImportedLines(dc);
        hasVectors = wantVectors && (CountVectorEntities(dc, 0) > 0 || TextStrings.TextStringLast >= 0);
        hasRaster = false;
        if (read.raster) {
            hasRaster = OpenPageRaster(window, dc, std::move(read.raster), path);
            if (!hasRaster && Shell.RasterOpen == 1) return -8; // the user kept the raster on show
        } else {
            if (Shell.RasterOpen == 1 && CloseRasterDocument(window) != DocumentOk) return -8;
            PageFrame(read.width, read.height);
        }
        if (accepted) break;
        // The page on show behind the chooser: its drawing counts as open while the chooser is up.
        const int keptVectorOpen = Shell.VectorOpen;
        if (hasVectors) Shell.VectorOpen = 1;
        SetPageView(hasRaster, hasVectors);
        ShowPreview(window, dc);
        pageSelect.pageNumber = int(page) + 1;
        pageSelect.pageCount = int(count);
        pageSelect.hasRaster = hasRaster;
        pageSelect.hasVectors = hasVectors;
        (void)ui::DialogBox("PDF_PAGE_SELECT", window, PdfPageSelectDlgProc);
        Shell.VectorOpen = keptVectorOpen;
        if (pageSelect.turn != 0) {
            turn = (turn + pageSelect.turn + 360) % 360;
            continue;
        }
        int wanted = pageSelect.pageNumber;
        if (wanted == 0) {
            if (hasRaster) (void)CloseRasterDocument(window);
            (void)ResetVectorWorkFile();
            return -8;
        }
        if (wanted < 0) {
            wanted = -wanted;
            accepted = true;
        }
        if (size_t(wanted) == page + 1) break;
        page = size_t(std::clamp(wanted, 1, int(count)) - 1);
        turn = 0;
    }

    // What the page keeps.
    if (hasRaster && PdfImportOptions.LoadPdfRaster != 1) {
        const int keptRunning = Shell.CommandFileRunning;
        Shell.CommandFileRunning = 1;
        (void)CloseRasterDocument(window);
        Shell.CommandFileRunning = keptRunning;
        hasRaster = false;
    }
    if (hasVectors && PdfImportOptions.LoadPdfVector != 1) {
        (void)ResetVectorWorkFile();
        hasVectors = false;
    }
    result = hasVectors ? 0 : hasRaster ? -9 : -8;
    // A command file's log says why nothing came.
    if (unattended && result == -8) ShowMessage2(path, "The page holds neither vectors nor texts", kCaption);

    // The names: the page's raster and drawing beside the PDF, tagged with the page.
    NamePageFiles(FolderOf(path), TitleStem(title), int(page) + 1, int(count), hasRaster, result != -8);
    if (!hasRaster && !hasVectors) PageFrame(0, 0);
    UpdateWindowTitle();
    return result;
}

// ----- PDF > Import Options -----

constexpr int IdDpi = 2790, IdArcs = 2791, IdCircles = 2792, IdAlwaysColours = 2793, IdBmp = 2794, IdJpeg = 2795,
              IdBeziers = 2796, IdText = 2797, IdWhiteRects = 2798, IdDashes = 2800, IdDashLimit = 2801,
              IdArrows = 2802, IdAngleLimit = 2803, IdDots = 2804, IdDotLimit = 2805;
constexpr int kImportHelpTopic = 3520;
bool fillingImportDialog = false;

double TypedReal(WindowHandle dialog, int id) {
    const std::string text = ui::GetDlgItemText(dialog, id).substr(0, 6);
    return std::atof(text.c_str());
}

intptr_t PdfImportDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    PdfImportOptionsState& o = PdfImportOptions;
    if (message == ui::WM_INITDIALOG) {
        fillingImportDialog = true;
        (void)ui::SetDlgItemInt(dialog, IdDpi, unsigned(std::max(0, d.PdfRasterMaxDpi)), false);
        if (d.PdfMakeArcs == 1) d.PdfMakeBeziers = 0;
        if (d.PdfMakeBeziers == 1) d.PdfMakeArcs = 0;
        CheckBox(dialog, IdArcs, d.PdfMakeArcs == 1);
        CheckBox(dialog, IdBeziers, d.PdfMakeBeziers == 1);
        CheckBox(dialog, IdCircles, d.PdfMakeCircles == 1);
        CheckBox(dialog, IdDashes, o.MakeDashLines == 1);
        CheckBox(dialog, IdDots, o.DiscernDotLines == 1);
        CheckBox(dialog, IdArrows, o.MakeArrowLines == 1);
        CheckBox(dialog, IdAlwaysColours, o.AlwaysDisplayVectorColors == 1);
        CheckBox(dialog, IdText, o.LoadPdfText == 1);
        CheckBox(dialog, IdWhiteRects, o.LoadSolidWhiteRectangles == 1);
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdDots), o.MakeDashLines == 1);
        (void)ui::SetDlgItemText(dialog, IdDashLimit, FormatMessage("%3.1f", o.DashLimit));
        (void)ui::SetDlgItemText(dialog, IdDotLimit, FormatMessage("%3.2f", o.DotLimit));
        (void)ui::SetDlgItemText(dialog, IdAngleLimit, FormatMessage("%3.1f", o.AngleLimit));
        CheckBox(dialog, IdBmp, d.PdfColorRasterAs == 1);
        CheckBox(dialog, IdJpeg, d.PdfColorRasterAs != 1);
        Shell.DialogCancelled = 0;
        fillingImportDialog = false;
        return 1;
    }
    if (message != ui::WM_COMMAND) return 0;
    const int id = int(ui::LoWord(wParam));
    const bool changed = ui::HiWord(wParam) == ui::EN_CHANGE;
    auto toggle = [&](int32_t& flag) {
        flag = flag == 1 ? 0 : 1;
        CheckBox(dialog, id, flag == 1);
        return flag == 1;
    };
    switch (id) {
    case IdDpi:
        if (changed && !fillingImportDialog) {
            bool ok = false;
            const int typed = int(ui::GetDlgItemInt(dialog, IdDpi, &ok, true));
            d.PdfRasterMaxDpi = ok ? std::clamp(typed, 0, 2400) : 0;
            d.PdfPointScale = d.PdfRasterMaxDpi * (1.0 / 72);
        }
        return 1;
    case IdDashLimit:
    case IdDotLimit:
    case IdAngleLimit:
        if (changed && !fillingImportDialog)
            (id == IdDashLimit ? o.DashLimit : id == IdDotLimit ? o.DotLimit : o.AngleLimit) = TypedReal(dialog, id);
        return 1;
    case IdArcs:
        if (toggle(d.PdfMakeArcs)) {
            d.PdfMakeBeziers = 0;
            CheckBox(dialog, IdBeziers, false);
        }
        return 1;
    case IdBeziers:
        if (toggle(d.PdfMakeBeziers)) {
            d.PdfMakeArcs = 0;
            CheckBox(dialog, IdArcs, false);
        }
        return 1;
    case IdCircles:
        (void)toggle(d.PdfMakeCircles);
        return 1;
    case IdDashes:
        (void)ui::EnableWindow(ui::GetDlgItem(dialog, IdDots), toggle(o.MakeDashLines));
        return 1;
    case IdDots:
        (void)toggle(o.DiscernDotLines);
        return 1;
    case IdArrows:
        (void)toggle(o.MakeArrowLines);
        return 1;
    case IdAlwaysColours:
        (void)toggle(o.AlwaysDisplayVectorColors);
        return 1;
    case IdText:
        (void)toggle(o.LoadPdfText);
        return 1;
    case IdWhiteRects:
        (void)toggle(o.LoadSolidWhiteRectangles);
        return 1;
    case IdBmp:
    case IdJpeg:
        d.PdfColorRasterAs = id == IdBmp ? 1 : 19;
        CheckBox(dialog, IdBmp, id == IdBmp);
        CheckBox(dialog, IdJpeg, id == IdJpeg);
        return 1;
    case ui::IDOK:
        o.ConfirmedDashLimit = o.DashLimit;
        (void)ui::EndDialog(dialog, id);
        return 1;
    case ui::IDCANCEL:
        Shell.DialogCancelled = 1;
        (void)ui::EndDialog(dialog, id);
        return 1;
    case 3:
        (void)ShowHelpTopic(Shell.MainWindowHandle, kImportHelpTopic);
        return 1;
    default:
        return 0;
    }
}

int PdfImportOptionsHandler(WindowHandle window) {
    (void)ui::DialogBox("IMPORT_PDF", window, PdfImportDlgProc);
    return 0;
}

int PdfExportOptionsHandler(WindowHandle) {
    return ShowPdfExportDialog() == ui::IDOK ? 0 : -1;
}

// PDF > Load from the menu: the file is chosen as a PDF and opened as a drawing, the page chooser
// deciding what of the page is kept.
int ChooseAndOpenPdf(WindowHandle window) {
    std::string path;
    if (Shell.CommandFileRunning == 1) {
        path = VectorFile.VectorFileName;
    } else {
        const std::string keptDialogTitle = FileDialogs.VectorFileDialogTitle;
        const int keptKind = FileDialogs.ExportFileKind;
        FileDialogs.ExportFileKind = 4;
        FileDialogs.VectorFileDialogTitle = "Open PDF File";
        const std::string keptName = VectorFile.VectorFileName, keptTitle = VectorFile.VectorFileTitle,
                          keptTag = VectorFile.VectorTypeTag;
        const int chosen = BrowseVectorFile(window);
        path = VectorFile.VectorFileName;
        FileDialogs.VectorFileDialogTitle = keptDialogTitle;
        FileDialogs.ExportFileKind = keptKind;
        if (chosen != 0) {
            VectorFile.VectorFileName = keptName;
            VectorFile.VectorFileTitle = keptTitle;
            VectorFile.VectorTypeTag = keptTag;
            return -1;
        }
    }
    if (RasterTypeTagOf(path) != "PDF") {
        ShowMessage2(path, "is not a PDF file", kCaption);
        return -1;
    }
    if (Shell.CommandFileRunning == 1) {
        BatchOptions.PdfLoadRaster = 1;
        BatchOptions.PdfLoadVectors = 1;
    }
    if (Shell.VectorOpen == 1 && CloseVectorDocument(window) != DocumentOk) return -1;
    SetVectorDocumentName(path);
    VectorFile.VectorFileTitle = platform::system::FileNamePart(path);
    VectorFile.VectorTypeTag = "PDF";
    const int keptGiven = Documents.FileNameGiven;
    Documents.FileNameGiven = 1;
    const int result = OpenVectorDocument(window);
    Documents.FileNameGiven = keptGiven;
    return result == DocumentOk || result == -9 ? 0 : -1;
}

} // namespace

int PdfLoadCommandHandler(WindowHandle window) {
    if (Documents.PdfHandOver == 1) return LoadHandedOverPage(window);
    return ChooseAndOpenPdf(window);
}

void SetPdfBatchCleanup(std::function<int()> cleanup) {
    batchCleanup = std::move(cleanup);
}

void RegisterPdfLoadCommands() {
    RegisterCommandHandler(PdfLoadCommand, PdfLoadCommandHandler);
    RegisterCommandHandler(PdfImportOptionsCommand, PdfImportOptionsHandler);
    RegisterCommandHandler(PdfExportOptionsCommand, PdfExportOptionsHandler);
    SetPdfImporter(ImportPdfFile);
}

void ListPdfLoadHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "shell", "SetPdfBatchCleanup", false,
                                   static_cast<bool>(batchCleanup));
}
