// The settings records: application defaults kept in "Defaults.ini", the 37 vectorization values
// of a ".set" file, the selected preset, and the reseller texts of "dealer.inf".
#pragma once

#include "resources/command_ids.h"

#include <array>
#include <string>

// The selected vectorization preset or mode: exactly one of the eleven is 1 while the program runs
// (Measuring is set only for the skew-measuring run). Each file that stores the flags gives its own
// order; the member order here is not a file order.
struct VectorizationTypeFlags {
    int Architectural = 1;
    int Electrical = 0;
    int Mechanical = 0;
    int CncProfile = 0;
    int SitePlan = 0;
    int ContourMap = 0;
    int Sketch = 0;
    int Outline = 0;
    int User = 0;
    int ScanLine = 0;
    int PicturePhoto = 0;
    int Measuring = 0;

    friend bool operator==(const VectorizationTypeFlags&, const VectorizationTypeFlags&) = default;
};
extern VectorizationTypeFlags VectorizationType;

// The nine presets that own a ".set" file, in the order of their entries in PresetFilePaths.
enum class Preset : int {
    Architectural = 0,
    Electrical,
    Mechanical,
    CncProfile,
    SitePlan,
    ContourMap,
    Sketch,
    Outline,
    User,
};
constexpr int PresetCount = 9;

// The 37 values that tune the vectorization passes, in ".set" file order. Defaults are the
// Architectural built-in values, which are also what the program falls back on.
struct VectorizationSettingsRecord {
    int LineWidth = 14;
    double DeviationFactor = 2.2;
    int CornerSnap = 8;
    int PassThroSnap = 3;
    int GapJumpDistance = 4;
    int LooseEndsLength = 7;
    int ConnectThroNodes = 1;
    int AlignToCurrentGrid = 0;
    int OcrOn = 0;
    int Orthogonal = 1;
    double OrthogonalTolerance = 8;
    int Angle30 = 0;
    int Angle45 = 0;
    int Angle60 = 0;
    int Angle120 = 0;
    int Angle135 = 0;
    int Angle150 = 0;
    double AngleTolerance = 8;
    int IdentifyArc = 1;
    int IdentifyBezier = 0;
    int IdentifyCircle = 1;
    int IdentifyArrowLine = 1;
    int IdentifyDashLine = 1;
    int IdentifyPolyline = 0;
    int Hatch90 = 0;
    int Hatch30 = 0;
    int Hatch45 = 1;
    int Hatch60 = 0;
    int NodeAdjustDeviation = 0;
    int AngleOptimizationDeviation = 0;
    double CornerAngleTolerance = 6;
    int ArcMinRadius = 6;
    int CircleMinRadius = 6;
    int MaxArrowheadLength = 64;
    int MaxDashLength = 45;
    int MaxGapLength = 45;
    double HatchAngleTolerance = 12;

    friend bool operator==(const VectorizationSettingsRecord&, const VectorizationSettingsRecord&) = default;
};
extern VectorizationSettingsRecord VectorizationSettings;
constexpr int VectorizationSettingsCount = 37;

// Which ".set" file is in use and what the settings dialog calls it.
struct SettingsFileState {
    std::string CurrentSettingsPath;
    std::string CurrentSettingsName;
    std::string SettingsDialogTitle = "Vectorization Settings  [ arch.set ]";
    int SettingsFileLoaded = 0;
    VectorizationSettingsRecord SettingsBackup; // taken when the settings dialog opens
};
extern SettingsFileState SettingsFiles;

struct RecentFileEntry {
    int CommandId = 0;
    std::string DisplayName; // at most 255 characters
    std::string FullPath;    // at most 259 characters

    friend bool operator==(const RecentFileEntry&, const RecentFileEntry&) = default;
};
constexpr int RecentFileCount = 4;
// The recent-file items are consecutive ids: the list and the menu count from the first.
static_assert(RecentFile4Command == RecentFile1Command + RecentFileCount - 1);

// Scanner settings of the SmartLF scanners that "Defaults.ini" keeps.
struct SmartLfSettingsRecord {
    double CustomPaperWidth = 11.0; // inches
    double CustomPaperLength = 8.0;
    int Resolution = 200;
    int Threshold = 64;
    int Window = 20;
    int Background = 17;
    int ScanType = 2; // 0 colour, 1 grey, 2 simple threshold, 3 adaptive threshold
    int Brightness = 10;
    float SingleValue = 1.0f;
    int PaperSize = 0; // 0 custom size
    int Orientation = 0;
    int PaperHandling = 1;
    int RotateImage = 0;
    int AutoDeskew = 0;
    int Model = 0; // index of the model list, 0..48
    int Connection = 0;
    std::string IpAddress = "0.0.0.0";
    std::string CommandPort = "17236";
    std::string DataPort = "17237";

    friend bool operator==(const SmartLfSettingsRecord&, const SmartLfSettingsRecord&) = default;
};

// Scanner settings of the HP wide-format scanners; the words go to the device as they stand.
struct HpScanSettingsRecord {
    std::string DeviceName = "HP Designjet T2300 eMFP";
    std::string HostName; // empty is written as "H?"
    std::string Resolution = "200dpi";
    std::string ColourMode = "BW";
    std::string FileFormat = "TIFF";
    std::string BackgroundRemoval = "5";
    std::string ContentType = "Mixed";
    std::string PaperType = "White";
    std::string Deskew = "true";
    int Rotate = 0;

    friend bool operator==(const HpScanSettingsRecord&, const HpScanSettingsRecord&) = default;
};

// The values "Defaults.ini" keeps, plus what reading it derives. The preset flags of the file live
// in VectorizationType. Paths use the Windows "\" separator as the file holds them.
struct ApplicationDefaultsRecord {
    std::string DefaultsFilePath = "defaults.ini";
    std::string StandardDefaultsPath;
    int StandardDefaultsLoaded = 0;
    std::array<std::string, PresetCount> PresetFilePaths = {"arch.set",   "elec.set",     "mech.set",
                                                            "cnc.set",    "siteplan.set", "contour.set",
                                                            "sketch.set", "outline.set",  "user.set"};
    // OCR
    std::string StandardNetFile1 = "Standard.net";
    std::string StandardNetFile2 = "Standard.net";
    std::string UserNetFile = "User.net";
    int OcrMaxCharSize = 80;
    int OcrWorkingMaxCharSize1 = 80;
    int OcrWorkingMaxCharSize2 = 80;
    int OcrRecognitionLimit = 10;
    int OcrStandardSetOn = 1;
    int OcrUserSetOn = 0;
    int OcrContextRules = 1;
    int OcrRotation = 0; // 0, 90, 180, 270, -1 automatic
    int OcrDisplayMode = 1;
    int OcrSpaceLimit = 4;
    int OcrMinCharSize = 6;
    int OcrQuiet = 0;
    int OcrSplitTouching = 1;
    double OcrSplitRatio = static_cast<double>(0.66f);
    int OcrSplitStringsOnSpace = 0;
    std::string TrainingSetFileName;
    std::string NetFileName;
    // View and edit
    int VectResultsOff = 0;
    int CursorType = 0; // 0 graphic, 1 pointer, 2 guide line
    int ShowTypeColours = 0;
    int ShowGrabLines = 0;
    int ShowGrabPolylines = 0;
    int GrabPointSize = 2;
    int ShowTextExtents = 1;
    int RasterPenWidth = 1;
    double GrabSnapDistance = 0.0625;
    double ChosenSnapDistance = 0.0625; // what the file keeps; GrabSnapDistance follows the zoom
    int AttachEndPoints = 1;
    int RasterAutoSaveMinutes = 0;
    int VectorAutoSaveMinutes = 0;
    int DrawingExtentLimit9x = 32766;
    int DrawingExtentLimitNt = 65535;
    int DrawingExtentLimit = 65535;
    double GridSnapSpacing = 0.0625;
    int SnapToEnds = 1;
    int SnapBetweenEnds = 1;
    int PolyModifyWarningOff = 0;
    int ColourWarningOff = 1;
    int PolylineIncludeArcs = 1; // -1, 0 or 1
    // Raster formats
    int TiffWarningsOn = 1;
    int GifInterlace = 0;
    int JpegQuality = 75;
    int PngCompressionLevel = 6;
    int PngInterlace = 0;
    int PngFilterFlags = 8;
    // Recent files and folders
    std::array<RecentFileEntry, RecentFileCount> RecentFileList = {
        RecentFileEntry{RecentFile1Command, {}, {}}, RecentFileEntry{RecentFile2Command, {}, {}},
        RecentFileEntry{RecentFile3Command, {}, {}}, RecentFileEntry{RecentFile4Command, {}, {}}};
    std::string DefaultRasterDirectory;
    std::string BatchSourceDirectory;
    std::string BatchDestinationDirectory;
    std::string CustomerWorkDirectory;
    // Scale and units
    double ScalePixelX = 1.0;
    double ScalePixelY = 1.0;
    int MeasureType = 1;
    double GeScalePixX = 1.0;
    double GeScalePixY = 1.0;
    double TiePointVectorX = 0;
    double TiePointVectorY = 0;
    double GeRasTiePtX = 0;
    double GeRasTiePtY = 0;
    int MeasureMeth = 1;
    double OgDrawScale = 1.0;
    double ToDrawScale = 1.0;
    int OgDrawUType = 0;
    int ToDrawUType = 0;
    int ScalUnitTyp = 0;
    int ExportUnits = 0;
    // DXF/DWG export
    int DxfColor0ToColor7 = 0;
    int DxfBezierToSplines = 1;
    int DxfBezierToArcs = 0;
    int DxfBezierToPolylines = 0;
    int DxfBezierSegments = 16;
    int DxfTypeLayers = 0;
    int DxfTypeLayersCopy = 0;
    int DxfVersion = 2; // 1 pre R14, 2 R14 and later
    int DxfVersionCopy = 2;
    int DxfAttachRasterImage = 0;
    int DxfCadColorIndex = 0;
    int DxfDefaultFont = 1;
    int DxfIncludeLineWidths = 1;
    int DxfTrueColor = 1;
    int DxfJoinPolyPolygonRings = 1;
    // PDF
    int PdfSaveTypeColours = 0; // the PDF export writes the view's type colours (1) or each vector's own (0)
    int PdfExportSource = 0;
    int PdfColorRasterAs = 1; // 1 BMP, 19 JPEG
    int PdfRasterMaxDpi = 600;
    double PdfPointScale = 600.0 / 72.0;
    int PdfMakeArcs = 1;
    int PdfMakeCircles = 1;
    int PdfMakeBeziers = 1;
    // Scanning
    SmartLfSettingsRecord SmartLfSettings;
    HpScanSettingsRecord HpScanSettings;
    int SimpleThresholdLevel = 127;
    int AdaptiveThresholdWindow = 20;
    int AdaptiveThresholdBackground = 17;
    int CustomSizeUnits = 0;
    double LastCustomPaperWidth = 8.5;
    double LastCustomPaperLength = 11.0;
    int TwainOptimize = 0;
    // Others
    int UndoLevels = 511;
    int RasterStatsResample = 0;
    int RasterStatsInches = 1;
    int PrintScaleOption = 0;
    std::string GoToCadProgramPath;
    std::string CadProgramName;
    // The program that converts DWG files to DXF and back; empty when none is set.
    std::string DwgConverterPath;
    // Seconds one DWG conversion may take before the converter is stopped; 0 for no limit.
    int DwgConverterTimeLimit = 300;
    // Work files, derived from the work directory after reading
    std::string VectorWorkFilePath;
    std::string OcrTextFilePath = "ocrtemp.txt";
    std::string ReducedColoursFilePath;
    std::string R14FilePath;

    friend bool operator==(const ApplicationDefaultsRecord&, const ApplicationDefaultsRecord&) = default;
};
extern ApplicationDefaultsRecord ApplicationDefaults;

// Reseller texts read from "dealer.inf"; text 6 is the contact page address.
constexpr std::array<size_t, 6> DealerTextCapacities = {256, 256, 512, 512, 512, 512};
struct DealerInfoState {
    std::array<std::string, 6> DealerTexts;
    int DealerInfoPresent = 0;
};
extern DealerInfoState DealerInfo;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetSettingsState();
