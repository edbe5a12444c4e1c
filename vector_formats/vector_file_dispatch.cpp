// The vector file dispatchers: reader and writer by type, DWG through a temporary DXF, the
// questions before lossy saves, atomic output and the failure texts.
#include "vector_formats/vector_file_dispatch.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/atomic_file.h"
#include "platform/system/paths.h"
#include "platform/ui/window.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vector_formats/dxf_reader.h"
#include "vector_formats/dwg_converter.h"
#include "vector_formats/dxf_writers.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/hpgl_writer.h"
#include "vector_formats/gcode_writer.h"
#include "vector_formats/metafile_writer.h"
#include "vector_formats/state.h"
#include "vector_formats/svg_writer.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

using platform::system::ToLowerAscii;
using platform::system::ToUpperAscii;

DwgConverter dwgConverter = ConvertDwgWithProgram;
VectorSavedObserver savedObserver = nullptr;
PdfVectorWriter pdfWriter;
PdfImporter pdfImporter;

constexpr const char* kCaption = "Vector File Error";

bool Has(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

int ConvertDwgFile(int mode, int versionCode, const std::string& source, const std::string& target) {
    if (dwgConverter == nullptr) return -1;
    return dwgConverter(Shell.MainWindowHandle, mode, versionCode, source, target);
}

void DwgProgress(bool before) {
    if (before) {
        ShowStatusMessage("Processing DWG file...");
        ShowProgressStep(0);
    }
    for (int i = 0; i < 4; ++i)
        ShowProgressStep(1);
    if (!before) {
        ShowProgressStep(2);
        ShowProgressStep(0);
    }
}

// The name's extension becomes ".dxf"; a dot in a folder's name is not an extension.
std::string WithDxfExtension(const std::string& name) {
    return platform::system::WithoutExtension(name) + ".dxf";
}

void ClearReadingSwitches() {
    VectorFile.IgnoreDxfScaleHeader = 0;
    VectorFile.UseUnitScaleOnRead = 0;
}

std::string SixLines(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s\n\n%s\n%s\n%s\n%s\n\n%s\n", a, b, c, d, e, f);
    return text;
}

bool Ask(const std::string& text, const char* caption) {
    return AskQuestion(text, caption, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) !=
           platform::ui::IDNO;
}

bool DrawingHasBeziers(platform::gdi::DcHandle hdc) {
    (void)CountVectorEntities(hdc, 0);
    const VectorStatisticsRecord& s = VectorStatistics;
    return s.Bezier + s.PolyBezier + s.PolyBezierSolid >= 1;
}

void ReportSaveFailure(int result) {
    if (result == -1)
        ShowMessage(FormatMessage("%s\n%s\n%s", VectorFile.VectorFileName.c_str(), "Vector File write error",
                                  "Check disk space"),
                    kCaption);
    else
        ShowMessage2(VectorFile.VectorFileName, "Unrecognised error writing Vector file", kCaption);
}

// The pre-R14 write with its questions and the settings it changes for this write only.
int WritePreR14WithQuestions(platform::gdi::DcHandle hdc, bool* refused) {
    DxfExportSettingsState& s = DxfExportSettings;
    const DxfExportSettingsState saved = s;
    if (DrawingHasBeziers(hdc) && s.BezierToSplines == 1) {
        if (!Ask(SixLines("Warning: Bezier Vectors will be lost.", "The current File Vector Export setting",
                          "is 'Bezier to Splines'.", "The selected 'AUTOCAD Basic DXF' file",
                          "type does not support Splines.", "Do you wish to continue ?"),
                 "Lost Bezier Vectors")) {
            *refused = true;
            return -1;
        }
        s.BezierToPolylines = 1;
        s.BezierSegments = 16;
        if (s.VectorTrueColor == 1) {
            s.VectorTrueColor = 0;
            s.VectorTypeLayers = 0;
        }
    }
    if (s.AttachRasterImage == 1 && Shell.RasterOpen == 1 &&
        !Ask(SixLines("Warning: Raster Details will be lost.", "The current File Vector Export setting",
                      "is 'Include Raster Details'.", "The selected 'AUTOCAD Basic DXF' file",
                      "type does not support this option.", "Do you wish to continue ?"),
             "Lost Raster Details")) {
        s = saved;
        *refused = true;
        return -1;
    }
    const int result = WriteDxfPreR14(hdc);
    s.BezierToSplines = saved.BezierToSplines;
    s.BezierToPolylines = saved.BezierToPolylines;
    s.BezierSegments = saved.BezierSegments;
    s.VectorTrueColor = saved.VectorTrueColor;
    s.VectorTypeLayers = saved.VectorTypeLayers;
    return result;
}

bool IsDxfFamily(const std::string& tag) {
    return tag == "dxf" || tag == "txf";
}

bool IsHpglSaveTag(const std::string& tag) {
    return tag == "hpgl" || tag == "hpg" || tag == "hgl" || tag == "plt";
}

bool IsKnownLaterWriter(const std::string& tag) {
    return tag == "pdf";
}

bool IsCncSaveTag(const std::string& tag) {
    return tag == "nc" || tag == "cnc" || tag == "tap";
}

} // namespace

void SetPdfVectorWriter(PdfVectorWriter writer) {
    pdfWriter = std::move(writer);
}
void SetPdfImporter(PdfImporter importer) {
    pdfImporter = std::move(importer);
}

int RunPdfImporter(platform::gdi::DcHandle hdc) {
    if (!pdfImporter) {
        ShowMessage2(VectorFile.VectorFileName, "Reading this vector file type is not available", kCaption);
        return -1;
    }
    return pdfImporter(hdc);
}
void SetVectorSavedObserver(VectorSavedObserver observer) {
    savedObserver = observer;
}

std::string TempDwgDxfPath() {
    std::string dir = Shell.UndoDirectory.empty() ? Shell.WorkDirectory : Shell.UndoDirectory;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir + "~tempdxfvector" + ".dxf";
}

const char* SaveTypeExtension(int saveType) {
    static const char* const kExtensions[] = {".dxf", ".dxf", ".dxf", ".dwg", ".dwg",  ".dwg", ".dwg", ".dwg",
                                              ".hpg", ".wmf", ".emf", ".svg", ".svgz", ".pdf", ".txf", ".nc"};
    if (saveType < 0 || saveType > kVectorSaveLastFilter) return "";
    return kExtensions[saveType];
}

void UpdateRecentVectorFiles(const std::string& path, const std::string& title) {
    auto& list = ApplicationDefaults.RecentFileList;
    const std::string key = ToLowerAscii(path);
    size_t found = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].FullPath.empty() && ToLowerAscii(list[i].FullPath) == key) {
            found = i;
            break;
        }
    if (found == 0) return;
    const size_t last = found == list.size() ? list.size() - 1 : found;
    for (size_t i = last; i > 0; --i) {
        list[i].DisplayName = list[i - 1].DisplayName;
        list[i].FullPath = list[i - 1].FullPath;
    }
    list[0].DisplayName = title;
    list[0].FullPath = path;
}

namespace {

// A drawing that reaches outside the raster (or has no raster under it) has the view fitted to
// its extents, so what was read is on show. Only after a read that succeeded: a failed one left
// nothing of its own to show, and its work file may not be one to walk.
void CheckVectorExtents(platform::gdi::DcHandle hdc) {
    ShowStatusMessage("Checking vectors extents...");
    ExtentsBox box;
    {
        WaitCursorScope wait;
        GetVectorExtents(&box, hdc, 0, 0, kMarkPlain, 1, 0);
    }
    if (box.minX == DBL_MAX && box.minY == DBL_MAX) return;
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const double width = header.biWidth, height = double(std::abs(int64_t(header.biHeight)));
    // The page spans 0 to its width and height: a drawing whose edge lies on the page's edge (as the
    // reader places a foreign drawing's lowest point) fits, and fitting it would move it.
    if ((box.minX < 0 || box.minY < 0 || box.maxX > width || box.maxY > height) && Shell.MainWindowHandle)
        (void)platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND, ZoomVectorExtentsCommand,
                                        0);
}

// What follows every DXF read, of a DXF or of a DWG's conversion: the reader's failure said in
// words (kDxfReadReported: the reader has said why already, and one message is enough), the view
// fitted to a drawing that reaches outside the raster, and the file remembered among the recent
// ones when no command file runs.
void FinishDxfRead(platform::gdi::DcHandle hdc, int result, const std::string& recentPath,
                   const std::string& recentTitle) {
    if (result == -1) {
        ShowMessage(FormatMessage("%s\n%s\n%s", VectorFile.VectorFileName.c_str(), "Vector File is not compatible",
                                  "with this version of Morvanta"),
                    kCaption);
    } else if (result == -3) {
        ShowMessage(FormatMessage("%s %s", ApplicationDefaults.OcrTextFilePath.c_str(), "has not been opened"),
                    kCaption);
    }
    if (result != 0) ShowProgressStep(0);
    if (result == 0) CheckVectorExtents(hdc);
    if (result == 0 && Shell.CommandFileRunning == 0) UpdateRecentVectorFiles(recentPath, recentTitle);
}

} // namespace

namespace {

// A DWG open: the converter writes the temporary DXF, which is read and then deleted; the drawing
// is from then on the DXF of the DWG's folder and stem. A failed conversion reads nothing, so a
// temporary DXF left by an earlier run can never pass for the drawing.
int OpenDwgDrawing(platform::gdi::DcHandle hdc, const std::string& dwgPath) {
    VectorFileState& f = VectorFile;
    const std::string dwgTitle = f.VectorFileTitle;
    const std::string temp = TempDwgDxfPath();
    std::remove(temp.c_str());
    DwgProgress(true);
    const bool converted = ConvertDwgFile(1, 9, dwgPath, temp) == 0;
    DwgProgress(false);
    if (!converted) {
        const std::string problem =
            dwgConverter == ConvertDwgWithProgram ? DwgConverterProblem() : std::string();
        const char* const text = "Problem loading file as a DWG type.";
        ShowMessage(problem.empty() ? std::string(text) : FormatMessage("%s\n%s", text, problem.c_str()),
                    kCaption);
        std::remove(temp.c_str());
        ShowProgressStep(0);
        return -1;
    }
    f.VectorFileName = temp;
    f.VectorTypeTag = "DXF";
    f.VectorSaveType = kVectorSaveDxfR14;
    int result = -1;
    {
        WaitCursorScope wait;
        result = ReadDxfFile(hdc);
    }
    std::remove(temp.c_str());
    f.VectorFileName = WithDxfExtension(dwgPath);
    f.VectorFileTitle = WithDxfExtension(dwgTitle);
    f.VectorSaveType = kVectorSaveDxfR14;
    FinishDxfRead(hdc, result, dwgPath, dwgTitle);
    return result;
}

// The DXF of a DWG save that could not be converted becomes a file of its own beside the DWG: the
// temporary one is deleted by the next DWG open or save. A DXF of that name already there is the
// user's and is kept; the next free name "_1", "_2", ... is taken instead. "" when none was found.
std::string KeepDxfOfFailedDwgSave(const std::string& dwgPath) {
    const std::string base = WithDxfExtension(dwgPath);
    const std::string stem = base.substr(0, base.size() - 4);
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = n == 0 ? base : stem + "_" + std::to_string(n) + ".dxf";
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0) continue;
        if (std::rename(TempDwgDxfPath().c_str(), candidate.c_str()) == 0) return candidate;
        // Another file system: copied whole, then the temporary one goes.
        platform::system::AtomicFileWriter out;
        std::FILE* in = std::fopen(TempDwgDxfPath().c_str(), "rb");
        if (in == nullptr || !out.Open(candidate)) {
            if (in) std::fclose(in);
            return {};
        }
        char buffer[1 << 15];
        size_t got = 0;
        bool ok = true;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            ok = std::fwrite(buffer, 1, got, out.Stream()) == got;
        ok = ok && std::ferror(in) == 0;
        std::fclose(in);
        if (!ok || !out.Commit()) return {};
        std::remove(TempDwgDxfPath().c_str());
        return candidate;
    }
    return {};
}

} // namespace

int OpenVectorFile(platform::gdi::DcHandle hdc) {
    VectorFileState& f = VectorFile;
    const std::string keptName = f.VectorFileName;
    f.VectorImportActive = 1;
    f.ArrowSize = 24.0;
    const std::string tag = ToUpperAscii(f.VectorTypeTag);
    f.VectorTypeTag = tag;
    int result = -1;
    const bool known = Has(tag, "DWG") || Has(tag, "DXF") || Has(tag, "TXF") || Has(tag, "HPGL") ||
                       Has(tag, "HPG") || Has(tag, "HGL") || Has(tag, "PLT") || Has(tag, "PDF") ||
                       Has(tag, "AI");
    if (!known) {
        ShowMessage("Invalid Vector File Type", kCaption);
    } else if (Has(tag, "DWG")) {
        result = OpenDwgDrawing(hdc, keptName);
    } else if (!Has(tag, "DWG") && (Has(tag, "DXF") || Has(tag, "TXF"))) {
        {
            WaitCursorScope wait;
            result = ReadDxfFile(hdc);
        }
        FinishDxfRead(hdc, result, keptName, f.VectorFileTitle);
    } else if (Has(tag, "HPGL") || Has(tag, "HPG") || Has(tag, "HGL") || Has(tag, "PLT")) {
        {
            WaitCursorScope wait;
            result = ReadHpglFile(hdc);
        }
        // kHpglReadReported: the reader has said why already.
        if (result == -3) {
            ShowMessage(
                FormatMessage("%s %s", ApplicationDefaults.OcrTextFilePath.c_str(), "has not been opened"),
                kCaption);
        } else if (result != 0 && result != kHpglReadReported) {
            ShowMessage2(f.VectorFileName, "Unrecognised error in Vector file", kCaption);
        }
        if (result != 0) ShowProgressStep(0);
        if (result == 0) CheckVectorExtents(hdc);
        if (result == 0 && Shell.CommandFileRunning == 0)
            UpdateRecentVectorFiles(keptName, f.VectorFileTitle);
    } else if ((Has(tag, "PDF") || Has(tag, "AI")) && pdfImporter) {
        if (PdfImportOptions.AlwaysDisplayVectorColors == 1) ApplicationDefaults.ShowTypeColours = 0;
        result = pdfImporter(hdc);
        if (result == -10) {
            ShowMessage("There was insufficient memory to load this file.", kCaption);
        } else if (result == -1) {
            ShowMessage2("Vector File is not compatible", "with this version of Morvanta", kCaption);
        }
        if (result != 0 && result != -9) ShowProgressStep(0);
        if ((result == 0 || result == -9) && Shell.CommandFileRunning == 0)
            UpdateRecentVectorFiles(keptName, f.VectorFileTitle);
    } else {
        // The readers of these types are not part of the program yet.
        ShowMessage2(keptName, "Reading this vector file type is not available", kCaption);
        ShowProgressStep(0);
    }
    VectorDrawingState.VectorPenWidth = 0.0;
    VectorDrawingState.VectorPenEndCap = 0;
    VectorDrawingState.VectorPenJoin = 0;
    ClearReadingSwitches();
    f.VectorImportActive = 0;
    PixelAccess.ActiveColorIndex = -1;
    return result;
}

int SaveVectorFile(platform::ui::WindowHandle, platform::gdi::DcHandle hdc) {
    VectorFileState& f = VectorFile;
    const int keptSaveType = f.VectorSaveType;
    f.VectorTypeTag = ToLowerAscii(f.VectorTypeTag);
    bool dwg = false;
    std::string dwgPath, dwgTitle;
    auto startDwgSave = [&] {
        dwg = true;
        dwgPath = f.VectorFileName;
        dwgTitle = f.VectorFileTitle;
        f.VectorFileName = TempDwgDxfPath();
        f.VectorTypeTag = "dxf";
        f.VectorSaveType = kVectorSaveDxfR14;
    };
    if (f.VectorTypeTag == "dwg") startDwgSave();
    PixelAccess.ActiveColorIndex = -1;

    std::string& tag = f.VectorTypeTag;
    if (tag == "wmf" || tag == "emf" || tag == "svg" || tag == "svgz" || tag == "pdf") {
        if (WorkingRaster.RasterDpi[0] <= 0) WorkingRaster.RasterDpi[0] = 72;
    } else if (!IsDxfFamily(tag) && !IsHpglSaveTag(tag) && !IsCncSaveTag(tag) && !IsKnownLaterWriter(tag)) {
        // No extension of a known type: the name may only end in a dot, and the save type decides.
        std::string& name = f.VectorFileName;
        const size_t dot = name.find('.');
        if (dot != std::string::npos && name.back() != '.') {
            ShowMessage("Invalid Vector File Type", kCaption);
            return -1;
        }
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
            if (!f.VectorFileTitle.empty()) f.VectorFileTitle.pop_back();
        }
        const char* extension = SaveTypeExtension(f.VectorSaveType);
        if (*extension == '\0') {
            ShowMessage("Invalid Vector File Type", kCaption);
            return -1;
        }
        name += extension;
        f.VectorFileTitle += extension;
        tag = extension + 1;
        if (tag == "dwg") {
            f.VectorSaveType = keptSaveType;
            startDwgSave();
        }
    }
    if (tag == "pdf" && pdfWriter) {
        // The PDF writer writes the file itself, through the atomic writer.
        const int result = pdfWriter(hdc);
        ClearReadingSwitches();
        return result;
    }
    if (IsKnownLaterWriter(tag)) {
        // Their writers are not part of the program yet; nothing is created.
        ShowMessage2(f.VectorFileName, "Saving this vector file type is not available", kCaption);
        ClearReadingSwitches();
        return -1;
    }

    const bool preR14 = tag == "dxf" && f.VectorSaveType == kVectorSaveDxfPreR14;
    // The pre-R14 writer upper-cases the tag it works from; what follows the write asks what was written.
    const std::string writtenTag = tag;
    platform::system::AtomicFileWriter output;
    if (!output.Open(f.VectorFileName)) {
        ShowMessage2(f.VectorFileName, "Vector File has not been opened", kCaption);
        ClearReadingSwitches();
        return -1;
    }
    VectorStream.VectorFileStream = output.Stream();
    int result = 0;
    bool refused = false;
    bool reported = false; // the writer has told the user why already
    {
        WaitCursorScope wait;
        if (tag == "dxf") {
            result = preR14 ? WritePreR14WithQuestions(hdc, &refused) : WriteDxfR14(hdc);
        } else if (tag == "txf") {
            result = WriteDxfPreR14(hdc);
        } else if (IsHpglSaveTag(tag)) {
            result = WriteHpglFile(hdc);
        } else if (IsCncSaveTag(tag) || tag == "svg" || tag == "svgz" || tag == "wmf" || tag == "emf") {
            const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
            const int right = header.biWidth - 1, bottom = int(std::abs(int64_t(header.biHeight))) - 1;
            if (IsCncSaveTag(tag))
                result = WriteGcodeFile(hdc);
            else if (tag == "svg" || tag == "svgz")
                result = WriteSvgFile(hdc, 0, 0, right, bottom);
            else
                result = WriteMetafile(hdc, tag == "wmf" ? kMetafileWmf : kMetafileEmf, 0, 0, right, bottom);
            // -1: reported by the writer; anything else is a failed write of the stream.
            reported = result == -1;
            if (result != 0) result = -1;
        }
    }
    VectorStream.VectorFileStream = nullptr;
    // Only a complete file replaces the target; anything else leaves the old file as it was.
    if (result == 0) {
        if (!output.Commit()) result = -1;
    } else {
        output.Abandon();
    }
    if (writtenTag == "dxf" && !refused) f.VectorSaveType = DxfExportSettings.DefaultDxfDwgVersion;
    if (refused) {
        ClearReadingSwitches();
        return -1;
    }
    if (result == 0 && writtenTag == "dxf" && savedObserver != nullptr) savedObserver();

    if (dwg && result == 0) {
        const int versionCode = keptSaveType == kVectorSaveDwg2000 ? 1 : keptSaveType + 4;
        DwgProgress(true);
        if (ConvertDwgFile(2, versionCode, TempDwgDxfPath(), dwgPath) == 0) {
            std::remove(TempDwgDxfPath().c_str());
            f.VectorFileName = WithDxfExtension(dwgPath);
            f.VectorFileTitle = WithDxfExtension(dwgTitle);
        } else {
            const std::string kept = KeepDxfOfFailedDwgSave(dwgPath);
            if (!kept.empty()) {
                f.VectorFileName = kept;
                f.VectorFileTitle = platform::system::FileNamePart(kept);
            }
            ShowMessage(FormatMessage("%s\n%s\n%s", "Problem saving file as a DWG type",
                                      "File saved as a DXF type", f.VectorFileName.c_str()),
                        kCaption);
        }
        DwgProgress(false);
    }
    ClearReadingSwitches();
    if (result != 0) {
        if (!reported) ReportSaveFailure(result);
        ShowProgressStep(0);
    }
    return result;
}

void ListVectorFileHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "vector_formats", "SetDwgConverter", false,
                                   static_cast<bool>(dwgConverter));
    platform::system::AddHookEntry(entries, "vector_formats", "SetPdfVectorWriter", true,
                                   static_cast<bool>(pdfWriter));
    platform::system::AddHookEntry(entries, "vector_formats", "SetPdfImporter", true,
                                   static_cast<bool>(pdfImporter));
    platform::system::AddHookEntry(entries, "vector_formats", "SetVectorSavedObserver", true,
                                   static_cast<bool>(savedObserver));
}
