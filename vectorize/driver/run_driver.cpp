// RunRecognition: prepares a run, works it colour by colour and puts the raster back.
#include "vectorize/driver/run_driver.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/undo/undo_files.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_passes.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/system/clock.h"
#include "platform/system/huge_pages.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/colour_snapshot.h"
#include "raster_edit/state.h"
#include "resources/command_ids.h"
#include "services/services.h"
#include "vectorize/driver/filled_areas.h"
#include "vectorize/driver/untraced_ink.h"
#include "vectorize/optimiser/segment_optimiser.h"
#include "vectorize/optimiser/work_file_arcs.h"
#include "vectorize/outline/closed_contours.h"
#include "vectorize/outline/ink_edge.h"
#include "vectorize/outline/outline.h"
#include "vectorize/scanline/scanline_tracking.h"
#include "vectorize/templates/run_templates.h"
#include "vectorize/thinning/standard_thinning.h"
#include "vectorize/thinning/thicken_lines.h"
#include "vectorize/tracking/path_tracking.h"
#include "vectorize/tracking/state.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using platform::gdi::ColorRef;
using platform::gdi::DcHandle;
using platform::ui::WindowHandle;

constexpr int CharacterLimitIndex = 31997;

// The run area for the length of the run: the whole image unless the run is limited to the view.
class RunArea {
  public:
    RunArea() : saved_(PixelAccess.ViewRect) {
        if (PixelAccess.ProcessViewOnly == 1 || VectorizationType.Measuring == 1) return;
        PixelAccess.ViewRect = WholeRasterRect();
    }
    ~RunArea() { PixelAccess.ViewRect = saved_; }
    RunArea(const RunArea&) = delete;
    RunArea& operator=(const RunArea&) = delete;

  private:
    platform::gdi::Rect saved_;
};

void SendToMainWindow(int commandId) {
    const WindowHandle main = Shell.MainWindowHandle;
    if (platform::ui::IsWindow(main)) platform::ui::SendMessage(main, platform::ui::WM_COMMAND, commandId, 0);
}

void EnableMenuCommand(int itemId) {
    const WindowHandle main = Shell.MainWindowHandle;
    if (!platform::ui::IsWindow(main)) return;
    (void)platform::ui::EnableMenuItem(platform::ui::GetMenu(main), unsigned(itemId),
                                       platform::ui::MF_BYCOMMAND | platform::ui::MF_ENABLED);
}

int ColourTableEntries() {
    const auto& info = WorkingRaster.BitMapInfo;
    if (info.bmiHeader.biBitCount == 24 && !WorkingRaster.ColorTable24) return 0;
    int64_t used = info.bmiHeader.biClrUsed;
    if (used <= 0) used = int64_t(info.bmiColors.size());
    return int(std::clamp<int64_t>(used, 0, std::min<int64_t>(256, int64_t(info.bmiColors.size()))));
}

ColorRef EntryColour(int k) {
    const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(k)];
    return platform::gdi::Rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The bytes of the pixel block, from the header's height and the stride in 64 bits.
uint64_t PixelBlockBytes() {
    return uint64_t(std::max(WorkingRaster.RasterStride, 0)) * uint64_t(RasterHeight());
}

void ReportNoImageMemory() {
    ShowMessage2(RasterDocumentNames.RasterFileName, "Unable to allocate Image memory", "Raster File Error");
}

uint64_t Elapsed(uint64_t since) {
    return platform::system::GetTickCount64() - since;
}

// Text recognition of one colour run, when its pass exists and OCR is on.
void RecogniseText(DcHandle dc) {
    auto& hooks = RunPassHooks;
    if (!hooks.RecogniseCharacters) return;
    if (TextStrings.RasterObjectLast >= CharacterLimitIndex) {
        FormatMessage("%s.\n%s.", "The limit of 32000 OCR characters has been reached",
                      "It is not possible to do any further OCR for this image");
        ShowMessage(Shell.MessageBuffer, "OCR Message");
        return;
    }
    RunDriver.OcrStartVectorCount = VectorStore.VectorRecordCount;
    RunDriver.RunStartCharacterIndex = TextStrings.RasterObjectLast + 1;
    RunDriver.RunStartTextStringIndex = TextStrings.TextStringLast + 1;
    if (hooks.RecogniseCharacters(dc) <= 0) return;
    EnableMenuCommand(TextSaveCommand);
    if (Shell.RasterOpen) {
        if (RunDriver.VectorOcrActive == 0) {
            EnableMenuCommand(UndoRasterOcrCommand);
            EnableMenuCommand(UndoOcrRasterCommand);
        } else {
            EnableMenuCommand(UndoOcrVectorCommand);
        }
    }
    // The strokes are thinned here: the characters' boxes hold all their ink.
    if (hooks.MaskRecognisedText) hooks.MaskRecognisedText(dc, 1);
    if (KestrelSettings.Enabled == 1 && hooks.ClassifyKestrelShapes) hooks.ClassifyKestrelShapes();
}

// The pixels as they were before the colour run, and the copies let go.
void RestorePixels(uint8_t* raster, uint64_t bytes) {
    std::memcpy(raster, RunDriver.SaveCopy.data(), size_t(bytes));
    VectorizeBuffers.lpEditDib = nullptr;
    VectorizeBuffers.RasterWorkCopy = nullptr;
    VectorizeBuffers.EditBufferStride = 0;
}

void JoinPolylines(DcHandle dc) {
    auto& run = RunDriver;
    if (run.VectorizeStepOn != 1 || VectorizationSettings.IdentifyPolyline != 1 || !RunPassHooks.MakePolylines)
        return;
    run.RunEndVectorCount = VectorStore.VectorRecordCount;
    for (int call = 0; call < 10; ++call)
        if (RunPassHooks.MakePolylines(dc) != 0) break;
}

// One colour run on the pixels of ActiveColorIndex. False when a pass could not get its memory
// (reported by the pass) or the work file refused the colour's records (*workFileFailed; the
// message has been shown); the pixels are put back in every case.
bool RunColour(WindowHandle window, DcHandle dc, bool* firstTracking, bool* workFileFailed) {
    auto& run = RunDriver;
    uint8_t* raster = WorkingRaster.RasterBits;
    const uint64_t bytes = PixelBlockBytes();
    SendToMainWindow(ClearBuffersCommand);
    DeleteUndoFiles(window, kUndoRaster);
    ShowStatusMessage("Allocating Image Memory ..");
    std::memcpy(run.SaveCopy.data(), raster, size_t(bytes));
    VectorizeBuffers.lpEditDib = run.SaveCopy.data();
    VectorizeBuffers.EditBufferStride = WorkingRaster.RasterStride;
    VectorizeBuffers.RasterWorkCopy = run.RasterWorkCopy.data();

    ApplyTemplates(dc, run.TemplatesState);
    // Text recognised before this run: its boxes were measured on thinned strokes, which are
    // here at their full width.
    if (RunPassHooks.MaskRecognisedText)
        RunPassHooks.MaskRecognisedText(dc, (VectorizationSettings.LineWidth + 1) / 2 + 1);

    bool ok = true;
    int64_t colourFirstRecord = -1; // the first record this colour's tracking writes
    const bool vectorizing = run.VectorizeStepOn == 1;
    if (vectorizing && VectorizationType.ScanLine == 1) {
        // The rows' runs become records directly: no thinning, no text recognition, no tracking.
        if (*firstTracking) run.RunStartVectorCount = VectorStore.VectorRecordCount;
        *firstTracking = false;
        const uint64_t trackStart = platform::system::GetTickCount64();
        TrackScanLines(dc);
        run.TrackingMilliseconds += Elapsed(trackStart);
        EnableMenuCommand(UndoVectorizationCommand);
        RestorePixels(raster, bytes);
        JoinPolylines(dc);
        return true;
    }
    const bool outline = vectorizing && VectorizationType.Outline == 1;
    const uint64_t thinStart = platform::system::GetTickCount64();
    int thinned = 0;
    if (outline) {
        // Thin strokes are widened so every stroke has two sides, the interiors go to the work copy
        // and the boundaries that touch are moved apart, leaving one closed line per edge.
        ThickenThinLines(dc);
        std::memcpy(run.RasterWorkCopy.data(), raster, size_t(bytes));
        thinned = ThinRasterStandard(window, dc, 1, 3, 1);
        if (thinned >= 0 && Shell.CancelRequested == 0) SeparateEdges(dc);
    } else {
        const int passes = (VectorizationSettings.LineWidth + 1) / 2;
        thinned = KestrelSettings.Enabled == 1 ? ThinRasterStandard(window, dc, std::max(passes, 20), 1, 0)
                                       : ThinRasterStandard(window, dc, passes, 2, 0);
    }
    run.ThinningMilliseconds += Elapsed(thinStart);
    if (thinned < 0) ok = false;

    if (ok && Shell.CancelRequested == 0) {
        std::memcpy(run.RasterWorkCopy.data(), raster, size_t(bytes));
        if (VectorizationSettings.OcrOn == 1 && !outline) RecogniseText(dc);
        if (run.VectorizeStepOn == 1 && Shell.CancelRequested == 0) {
            // The undo of a run goes back to the first colour's start, so it removes the whole run.
            if (*firstTracking) run.RunStartVectorCount = VectorStore.VectorRecordCount;
            *firstTracking = false;
            colourFirstRecord = VectorStore.VectorRecordCount;
            SeekVectorWorkFileEnd();
            // The tracker's records go through the stream's buffer instead of a flushed write
            // each (several system calls a record, a noticeable share of a large run); a failed write
            // ends with one message and the file as it was before this colour's tracking.
            BeginVectorAppendRun();
            const uint64_t trackStart = platform::system::GetTickCount64();
            TrackPaths();
            run.TrackingMilliseconds += Elapsed(trackStart);
            if (Shell.CancelRequested == 0 && SegmentTable.SegmentPointCount != 0) {
                const uint64_t flushStart = platform::system::GetTickCount64();
                SegmentTable.SegmentFlushRequested = 1;
                OptimizeVectors(0, 0, 0, 0);
                run.OptimiserMilliseconds += Elapsed(flushStart);
            }
            if (!FinishVectorAppendRun()) {
                *workFileFailed = true;
                ok = false;
            }
            EnableMenuCommand(UndoVectorizationCommand);
        }
    }
    run.RunEndVectorCount = VectorStore.VectorRecordCount;
    RestorePixels(raster, bytes);

    // Curves the optimiser saw only in pieces (several paths, different batches) are joined over
    // this colour's records, against the ink as it was before the run; what it writes goes with the
    // run's undo like every other record of the run.
    if (colourFirstRecord >= 0 && Shell.CancelRequested == 0 && VectorizationType.Sketch != 1 &&
        VectorizationSettings.DeviationFactor != 0) {
        const uint64_t arcsStart = platform::system::GetTickCount64();
        (void)IdentifyArcsAndCircles(dc, colourFirstRecord, VectorStore.VectorRecordCount);
        run.OptimiserMilliseconds += Elapsed(arcsStart);
        run.RunEndVectorCount = VectorStore.VectorRecordCount;
    }
    // Small shapes the thinning wore away (filled dots, squares, short thick strokes) have no
    // path: they are written from the ink as it was before the run. Where templates or recognised
    // text took ink out of the run, the ink no longer says what the run was to trace.
    const bool inkTakenOut = TextStrings.TextStringLast >= 0 || VectorStatistics.PolygonTemplate > 0;
    if (ok && colourFirstRecord >= 0 && Shell.CancelRequested == 0 && !outline && !inkTakenOut) {
        // Filled shapes first: what they take is theirs, so the untraced ink finds it reached.
        (void)WriteFilledAreas(colourFirstRecord, VectorStore.VectorRecordCount);
        (void)WriteUntracedInk(colourFirstRecord, VectorStore.VectorRecordCount);
        run.RunEndVectorCount = VectorStore.VectorRecordCount;
    }
    // The boundary pixels' centres lie inside the ink: the outlines go out onto its edge.
    if (outline && colourFirstRecord >= 0 && Shell.CancelRequested == 0)
    {
        (void)MoveOutlinesOntoInkEdge(colourFirstRecord, VectorStore.VectorRecordCount);
        // A shape is filled or cut only when each of its contours is one closed path.
        (void)CloseOutlineContours(colourFirstRecord, VectorStore.VectorRecordCount);
        run.RunEndVectorCount = VectorStore.VectorRecordCount;
    }

    JoinPolylines(dc);
    return ok;
}

} // namespace

int RunRecognition(WindowHandle window, DcHandle /*hdc*/) {
    auto& run = RunDriver;
    if (Shell.RasterOpen == 0 || WorkingRaster.RasterBits == nullptr) {
        ShowMessage2(RasterDocumentNames.RasterFileName, "Raster File has not been opened",
                     "Raster File Error");
        return RunNoRaster;
    }
    // Everything that can refuse the run is decided before anything changes, so a refused run
    // keeps the undo files and the settings as they were.
    if (run.VectorizeStepOn == 1 && !VectorWorkFileOpen() && ResetVectorWorkFile() != 0) return RunNoMemory;
    const int entries = ColourTableEntries();
    const bool separate = VectorizeBuffers.ColourSelectOn == 1 && entries > 0;
    if (!separate && Colour.DrawColorIndex != -1 && CurrentDrawColourValue() == PixelAccess.PaperColor) {
        ShowMessage("Morvanta does not OCR or Vectorize White color", "Color Selection");
        return RunRefusedWhite;
    }
    const uint64_t bytes = PixelBlockBytes();
    // A copy left over from an earlier run is given back before the new pair is taken.
    run.RasterWorkCopy.Release();
    run.SaveCopy.Release();
    if (bytes > uint64_t(SIZE_MAX) || !run.RasterWorkCopy.Allocate(size_t(bytes)) ||
        !run.SaveCopy.Allocate(size_t(bytes))) {
        run.RasterWorkCopy.Release();
        run.SaveCopy.Release();
        ReportNoImageMemory();
        return RunNoMemory;
    }
    // Both copies are written whole at the start of every colour: huge pages spare the thousands of
    // first touches of small ones (on a virtual machine each costs more than copying its bytes).
    platform::system::AdviseHugePages(run.RasterWorkCopy.data(), size_t(bytes));
    platform::system::AdviseHugePages(run.SaveCopy.data(), size_t(bytes));

    // The window's context for the length of the run, released on every return.
    const platform::ui::WindowDc runDc(window);
    const DcHandle dc = runDc.get();
    run.DrawingModified = 1;
    DeleteUndoFiles(window, kUndoRaster);
    DeleteUndoFiles(window, kUndoVector);
    if (VectorizationSettings.LineWidth < 1) VectorizationSettings.LineWidth = 1;
    VectorDrawingState.VectorArrowSize = 24.0;
    if (ApplicationDefaults.ShowTypeColours == 1) SendToMainWindow(ViewTypeColoursCommand);

    WaitCursorScope wait;
    RunArea area;
    run.RunStartClock = platform::system::GetTickCount64();
    run.RunEndClock = 0;
    run.ThinningMilliseconds = run.TrackingMilliseconds = run.OptimiserMilliseconds = 0;
    ResetSegmentOptimiser();
    ResetPathTracking();
    PathTracking.RowsPerProgressStep =
        unsigned((int64_t(PixelAccess.ViewRect.bottom) - PixelAccess.ViewRect.top + 10) / 10);
    MoveTables.PathEndMoveCount = 0;
    MoveTables.NodeMoveCount = 0;

    bool ok = true;
    bool firstTracking = true;
    bool workFileFailed = false;
    const int savedDrawColour = Colour.DrawColorIndex;
    if (!separate) {
        if (Colour.DrawColorIndex == -1) {
            PixelAccess.ActiveColorIndex = -1;
        } else {
            PixelAccess.ActiveColorIndex = Colour.DrawColorIndex;
            PixelAccess.ActiveColor24 = CurrentDrawColourValue();
        }
        ok = RunColour(window, dc, &firstTracking, &workFileFailed);
    } else {
        // White layers are never worked: they are deselected for the run and selected again after.
        std::array<bool, 256> whiteDeselected{};
        int selected = 0;
        for (int k = 0; k < entries; ++k) {
            if (run.ColourLayerTable[size_t(k)] >= 0) continue;
            const auto& q = WorkingRaster.BitMapInfo.bmiColors[size_t(k)];
            if (q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255) {
                run.ColourLayerTable[size_t(k)] = -run.ColourLayerTable[size_t(k)];
                whiteDeselected[size_t(k)] = true;
            } else {
                ++selected;
            }
        }
        if (ApplicationDefaults.ShowTypeColours != 1) SendToMainWindow(ViewTypeColoursCommand);
        int counted = 0;
        for (int k = 0; k < entries && ok; ++k) {
            if (run.ColourLayerTable[size_t(k)] >= 0) continue;
            PixelAccess.ActiveColorIndex = k;
            Colour.DrawColorIndex = k;
            PixelAccess.ActiveColor24 = EntryColour(k);
            FormatMessage("Color %d %s %d", ++counted, "of", selected);
            ShowStatusCounter(Shell.MessageBuffer);
            DrawColourSwatch(dc);
            ok = RunColour(window, dc, &firstTracking, &workFileFailed);
            if (Shell.CancelRequested == 1) break;
        }
        for (int k = 0; k < entries; ++k)
            if (whiteDeselected[size_t(k)])
                run.ColourLayerTable[size_t(k)] = -run.ColourLayerTable[size_t(k)];
        if (entries > 1) {
            PixelAccess.ActiveColorIndex = -1;
            Colour.DrawColorIndex = -1;
        } else {
            Colour.DrawColorIndex = savedDrawColour;
        }
    }
    run.RasterWorkCopy.Release();
    run.SaveCopy.Release();

    run.RunEndClock = platform::system::GetTickCount64();
    run.RunElapsedSeconds = int((run.RunEndClock - run.RunStartClock) / 1000);
    run.PendingZoomRect = {};
    ShowStatusCounter("");
    ShowProgressStep(0);
    if (workFileFailed) {
        ShowStatusMessage("Vectorization stopped: work file not written");
        return RunWorkFileNotWritten;
    }
    if (!ok) {
        ShowStatusMessage("Vectorization stopped: not enough memory");
        return RunNoMemory;
    }
    ShowStatusMessage("Completed");
    return RunCompleted;
}
