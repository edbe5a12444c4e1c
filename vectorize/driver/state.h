// The global records of a vectorization run: its flags and counters, the pixel copies it holds,
// and the hooks through which the passes that live elsewhere (text recognition, polylines) join it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "vectorize/thinning/work_buffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct RunDriverState {
    // 1 when the run vectorizes (Run > All, Run > Vectorization), 0 for Run > OCR.
    int VectorizeStepOn = 1;
    // Per colour-table index; a negative entry marks the colour as selected for colour separation.
    std::array<int, 256> ColourLayerTable{};
    int DrawingModified = 0;
    // Run > Templates State: 0 Inclusive, 1 Exclusive.
    int TemplatesState = 0;
    // Record counts at the start and end of the tracking step and before text recognition; the
    // undo of a run goes back to RunStartVectorCount.
    int RunStartVectorCount = 0;
    int RunEndVectorCount = 0;
    int OcrStartVectorCount = 0;
    // First indexes this run's text recognition adds, and whether OCR Run > Vector is working.
    int RunStartCharacterIndex = 0;
    int RunStartTextStringIndex = 0;
    int VectorOcrActive = 0;
    // Clock readings (ms) at the start and end of the last run (end 0 while it runs) and the whole
    // seconds between them, for the vector statistics.
    uint64_t RunStartClock = 0;
    uint64_t RunEndClock = 0;
    int RunElapsedSeconds = 0;
    platform::gdi::Rect PendingZoomRect{};
    // Times spent in each stage of the last run, ms (the benchmark reads them).
    uint64_t ThinningMilliseconds = 0;
    uint64_t TrackingMilliseconds = 0;
    uint64_t OptimiserMilliseconds = 0;

    // The reduced raster before tracking and the pixels as they were before the run, each laid out
    // as RasterBits; VectorizeBuffers points at them while the run holds them.
    WorkBuffer<uint8_t> RasterWorkCopy;
    WorkBuffer<uint8_t> SaveCopy;
};
extern RunDriverState RunDriver;

// The Kestrel mode of text recognition and its shape-tag settings, set only by the KESTREL...
// command-file keywords and never saved. The recognition's shape tags own them; they live here,
// below recognition, because the run's thinning and the picture writers read the mode too.
// Switches are on when exactly 1.
struct KestrelSettingsRecord {
    int32_t Enabled = 0; // runs thin with at least 20 passes and end with the shape tags
    int32_t Circles = 0;
    int32_t Rectangles = 0;
    int32_t Ellipses = 0;
    int32_t CircularRectangles = 0;
    int32_t HalfCircularRectangles = 0;
    int32_t DogLeg = 0;
    int32_t DogLegRectangles = 0;
    int32_t HalfDogLegRectangles = 0;
    int32_t SlantRectangles = 0;
    int32_t HalfSlantRectangles = 0;
    int32_t EmptySpace = 0;
    int32_t UnknownShape = 0;
    int32_t DisplayShape = 0;
    int32_t DisplaySearchZone = 0;
    double HeightAdjustShape = 2.0; // figure search zone, in string heights
    double HeightAdjustSpace = 0.65; // empty-space zone, in string heights
    int32_t MaxChars = 12;
    int32_t GapJump = 3;
    double DogLegAngle = 90.0;
    double DogLegRectangleAngle = 120.0;
    double SlantAngle = 110.0;
};
extern KestrelSettingsRecord KestrelSettings;

// The flags the Run commands set around a run.
struct RunCommandState {
    int OcrOnlyRun = 0;
    int VectorizeOnlyRun = 0;
    int RunInProgress = 0;
    // 512 during a run with the ScanLine preset, else 0.
    int ScanLineMarker = 0;
    // Set while a batch by directory runs: no results notice then.
    int BatchRunning = 0;
};
extern RunCommandState RunCommands;

// The passes a run calls that belong to other subsystems, installed by their owners at start-up;
// every entry is required, and the start-up check refuses a program that misses one.
struct RunPassHooksState {
    // The OCR pass; the number of characters recognised.
    std::function<int(platform::gdi::DcHandle)> RecogniseCharacters;
    // Clears the recognised text from the raster, `margin` pixels around each character's box.
    std::function<void(platform::gdi::DcHandle, int margin)> MaskRecognisedText;
    std::function<void()> ClassifyKestrelShapes;
    // Loads the recognition nets before an OCR run; 0, or negative when they cannot be had.
    std::function<int(platform::ui::WindowHandle)> EnsureOcrNetsLoaded;
    // Joins the run's records into polylines: 0 while more joining is possible.
    std::function<int(platform::gdi::DcHandle)> MakePolylines;
};
#define MORVANTA_RUN_PASS_HOOKS(REQUIRED, OPTIONAL)                                                          \
    REQUIRED(RecogniseCharacters)                                                                            \
    REQUIRED(MaskRecognisedText)                                                                             \
    REQUIRED(ClassifyKestrelShapes)                                                                          \
    REQUIRED(EnsureOcrNetsLoaded)                                                                            \
    REQUIRED(MakePolylines)
extern RunPassHooksState RunPassHooks;

// The values of the raster thinning and outlining passes run on their own (menu items and
// command-file keywords).
struct RasterPassSettingsState {
    // "Number of Thinnings" of the standard and orthogonal thinning.
    int ThinCount = 1;
    // "OutLine Thickness": 1 outlines by thinning, more peels that many layers.
    int OutlineThickness = 1;
    // 1: the passes work on the whole image instead of the view.
    int ThinFullImage = 0;
};
extern RasterPassSettingsState RasterPassSettings;

// Results of RunRecognition.
enum RunResult : int {
    RunCompleted = 0,
    RunNoRaster = -1,
    RunRefusedWhite = -2,
    RunNoMemory = -3,
    RunWorkFileNotWritten = -5, // the records of the run were refused; the work file is as before
};

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetDriverState();
