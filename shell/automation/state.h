// The records of the command-file interpreter and the directory batch: the open command file, the
// run state of one call, the batch options and the settings that only command files set so far.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// Fixed capacities of the command-file format.
constexpr size_t ScriptLineCapacity = 511; // characters of a keyword line
constexpr size_t ScriptPathCapacity = 259; // characters of a path argument or folder

// The interpreter's state for one call of RunCommandFile; starts afresh at each call.
struct ScriptRunStateRecord {
    std::string LineBuffer; // the current keyword line, upper-cased
    int RepeatActive = 0;
    int RasterRepeat = 0;
    int VectorRepeat = 0;
    size_t RasterRepeatPosition = 0;
    size_t VectorRepeatPosition = 0;
    std::string RepeatSource;
    std::string RepeatTarget;
    int TemplateLoaded = 0;
    int RasterClosedByScript = 0;
    std::string ClosedRasterName;
    int DxfVersionChosen = 0; // 1 or 2 from DXFVERSION; 0 none chosen
    int DefaultDxfVersion = 2; // the defaults' DXF dialect at the start: SAVEVECTORDXF without DXFVERSION
    int PromptTimerArmed = 0;
    // 1 after a run failed and its drawing was closed, until the next run: an exit save named
    // afterwards would write an empty drawing as if it were the run's.
    int RunDiscarded = 0;
};
extern ScriptRunStateRecord ScriptRunState;

// Flags of the run that the shell's own records do not hold.
struct CommandFileStateRecord {
    int ScriptForceDraw = 0;
    int OcrOnlyRun = 0;
    int VectorizeOnlyRun = 0;
    int CommandsFailed = 0; // keywords of the current run that failed
};
extern CommandFileStateRecord CommandFileState;

// The choices of the "Batch by Directory Options" dialog, in BATCHSETTINGSEXTENDED order.
struct BatchOptionsRecord {
    int ThresholdOn = 0;
    int ThresholdLimit = 127;
    int SpecklesOn = 0;
    int SpeckleSize = 4;
    int HolesOn = 0;
    int HoleSize = 4;
    int ThickenLinesOn = 0;
    int ThickenPixelsOn = 0;
    int ThickenProximity = 4;
    int SmoothOn = 0;
    int ColourLayersOn = 0;
    int PdfLoadRaster = 0;
    int PdfLoadVectors = 0;
    int PdfVectorizeRaster = 0;
    int PdfConvertAllPages = 0;
};
extern BatchOptionsRecord BatchOptions;

struct BatchState {
    int BatchRunning = 0;
};
extern BatchState Batch;

// Values of the picture/photo vectorization (SEGMENTVECTORS) and of the PDF import that command
// files set before their subsystems exist.
struct ScriptSettingsRecord {
    int PictureDefinition = 0;
    int PictureIdentifyCircles = 0;
    int PictureBiasOrthogonal = 0;
    int PictureBias = 1;
    int PictureVectorsType = 0;
    int PdfLoadText = 0;
    int PdfAlwaysVectorColours = 0;
    int OcrUserNetLoaded = 0;
};
extern ScriptSettingsRecord ScriptSettings;

// Resets every record of this folder (tests).
void ResetAutomationState();
