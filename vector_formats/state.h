// The global records of the vector file formats: the current drawing file and its save type, the
// export option values of the DXF/DWG, CNC and PDF dialogs, the DXF writers' shared tables and the
// one-shot reading switches.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vector_formats/vector_save_types.h"

struct VectorFileStreamCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};

// The drawing file the dispatchers open and save. The callers fill the names, the tag and the save
// type before they call OpenVectorFile or SaveVectorFile.
struct VectorFileState {
    std::string VectorFileName;  // full path, at most 255 characters
    std::string VectorFileTitle; // file name without its folder
    std::string VectorTypeTag;   // the extension without its dot, as typed
    int32_t VectorSaveType = kVectorSaveDxfR14; // index of the Save As filter
    int32_t VectorImportActive = 0;
    double ArrowSize = 24.0;
    std::string GoToCadProgram;
    // The raster a DXF's image link opened: it is the file of whoever made that DXF, so saving a
    // drawing never writes over it (the raster's own Save does, when the user asks).
    std::string DxfLinkedRaster;
    // Flags of the one-shot DXF reading accelerators, cleared after every open and save.
    int32_t IgnoreDxfScaleHeader = 0;
    int32_t UseUnitScaleOnRead = 0;
    int32_t DxfShiftToPositive = 0;
    // The drawing's coordinates are raster pixels (1) or relative to ViewRect (0).
    int32_t AbsoluteCoordinates = 1;
    // The DXF writers' $EXTMIN/$EXTMAX from the drawing's own extents (1) or the raster's limits
    // (File > Options > Development, off at start).
    int32_t DxfExtentsFromVectors = 0;
    int32_t BatchRunActive = 0;
    // The two PDF content switches the calling Save As command sets.
    int32_t PdfPageOption = 0;
    int32_t PdfDrawingOption = 0;
};
extern VectorFileState VectorFile;

// The option values of the DXF/DWG export dialog, read by both DXF writers.
struct DxfExportSettingsState {
    int32_t CadColor0ToColor7 = 0;
    int32_t BezierToSplines = 1;
    int32_t BezierToArcs = 0;
    int32_t BezierToPolylines = 0;
    int32_t BezierSegments = 16;
    int32_t CadColorIndex = 0;
    int32_t IncludeLineWidths = 1;
    int32_t VectorTypeLayers = 0;
    int32_t TextTypeLayers = 0;
    int32_t VectorTrueColor = 1;
    int32_t AttachRasterImage = 0;
    int32_t DefaultFont = 1;
    int32_t DefaultDxfDwgVersion = kVectorSaveDxfR14;
    // Filled shapes of the pre-R14 dialect.
    int32_t SolidPolygonsAsSolids = 1;
    int32_t SolidRingJoining = 1;
};
extern DxfExportSettingsState DxfExportSettings;

// The option values of the CNC export dialog, for the G-code writer.
struct CncExportSettingsState {
    int32_t CncBezierToSplines = 0;
    int32_t CncBezierToArcs = 0;
    int32_t CncBezierToPolylines = 1;
    int32_t CncBezierSegments = 16;
    double ZOffset = 1.58;
    double ZMaxForPasses = 0.5;
    double ZLimitPerPass = 0.25;
    double ZRetractPerPass = 1.59;
    int32_t CncArcRotation = 0; // 1 clockwise, -1 anti-clockwise, 0 neither
};
extern CncExportSettingsState CncExportSettings;

// The options of the SVG and metafile writers. The first two are the "SVG Export Options" menu
// switches and their keywords; the last two mirror view and run modes the writers cannot ask
// themselves (the shell copies them in).
struct SvgExportSettingsState {
    int32_t SvgAttachRaster = 0;
    int32_t SvgIncludeLineWidths = 0;
    int32_t ViewPolygonOutlines = 0;
    int32_t KestrelMode = 0;
};
extern SvgExportSettingsState SvgExportSettings;

struct PdfExportSettingsState {
    int32_t SaveTypeColors = 0;
};
extern PdfExportSettingsState PdfExportSettings;

// The PDF import options that "Defaults.ini" does not keep (the raster limit, colour raster type
// and the curve switches live in ApplicationDefaults). Edited by PDF > Import Options and the
// PDFIMPORTSETTINGS keyword.
struct PdfImportOptionsState {
    int32_t LoadPdfText = 1;
    int32_t AlwaysDisplayVectorColors = 1;
    int32_t LoadSolidWhiteRectangles = 0;
    int32_t MakeDashLines = 0;
    double DashLimit = 23.0;
    double ConfirmedDashLimit = 23.0;
    int32_t DiscernDotLines = 0;
    double DotLimit = 0.25;
    int32_t MakeArrowLines = 0;
    double AngleLimit = 95.0;
    // What the next import keeps of a page: its raster, its vectors (the page chooser, LOADRASTER,
    // LOADVECTOR and the batch options set them).
    int32_t LoadPdfRaster = 1;
    int32_t LoadPdfVector = 1;
};
extern PdfImportOptionsState PdfImportOptions;

// The distinct dash patterns of the drawing, written as the line types USERDEF0, USERDEF1, ...
struct DashPatternEntry {
    std::array<int32_t, 8> values = {};
    int32_t count = 0;
};
constexpr int kDashPatternCapacity = 100;
struct DashPatternTableState {
    std::array<DashPatternEntry, kDashPatternCapacity> Entries = {};
    int32_t DashPatternCount = 0;
};
extern DashPatternTableState DashPatternTable;

// The R14 writer's running handle.
struct DxfWriterState {
    int32_t DxfHandleCounter = 128;
};
extern DxfWriterState DxfWriter;

// The working values of the export scale dialog and the picks its Select and Measure buttons arm
// for the shell (the raster tie point; the two points of a measured distance).
struct ExportScaleDialogState {
    int32_t WorkingMethod = 1;
    int32_t WorkingMeasureType = 1;
    int32_t WorkingDpi = 0;
    int32_t TiePickArmed = 0;
    int32_t DistancePickArmed = 0;
};
extern ExportScaleDialogState ExportScaleDialog;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetVectorFormatsState();
