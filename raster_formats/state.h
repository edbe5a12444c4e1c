// The global records of the raster file formats: what was loaded, what is to be saved, the page
// choice of multi-page TIFF files and the export scale a GeoTIFF sets. (A load puts its file at the
// top of ApplicationDefaults.RecentFileList, the one recent-file list.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RasterFormatsState {
    // What the last page read or file written used (TIFF numbering).
    int LoadedCompression = 6;
    int LoadedPhotometric = -1;
    int LoadedResolutionUnit = 2;
    int LoadedRowsPerStrip = 0;
    int GeoTiffPresent = 0;
    // Multi-page TIFF choice: -1 count the pages first.
    int TiffPageIndex = 0;
    int TiffPageCount = 0;
    int TiffExtractAll = 0;
    int TiffShowErrors = 1;
    // The save request (Save As dialog or command file).
    std::string RasterSaveName;
    std::string RasterSaveTitle;
    std::string RasterSaveExtension;
    // A Save Part As area; zero for a whole image.
    int SavePartTop = 0;
    int SavePartLeftByte = 0;
    int SaveRowStride = 0;
    uint32_t SaveWholeImageSize = 0;
    int SaveWholeHeight = 0;
    // Flags of the callers.
    int UnattendedRun = 0;
    int TileLoadActive = 0;
    int ViewRasterFaded = 0;
    int RasterViewShown = 0;
    int RasterColourCount = 0;
    int RasterByteOrder = 1; // 1 least significant byte first, 0 most significant first
    int CitDataOffset = 1024;
    // The tile of an image beyond the extent limit (1-based).
    int TileColumn = 1;
    int TileRow = 1;
    int TileColumnCount = 1;
    int TileRowCount = 1;
    // Where the loaded tile's first pixel lies in the whole image (0, 0 for an image loaded whole):
    // a GeoTIFF's tie point is a pixel of the whole image.
    int TileLeft = 0;
    int TileTop = 0;
};
extern RasterFormatsState RasterFormats;

// One GeoTIFF key as a file held it, so a save writes back what was read.
struct GeoKeyValue {
    int Key = 0;
    int Type = 0; // libgeotiff's tagtype_t: TYPE_SHORT, TYPE_DOUBLE or TYPE_ASCII
    std::vector<uint16_t> Shorts;
    std::vector<double> Doubles;
    std::string Ascii;
};

// The export scale and georeference the vector writers apply; a load resets it and a GeoTIFF sets it.
struct ExportScaleSettingsState {
    int MeasureMeth = 1;
    int MeasureType = 1;
    double TileXOffset = 0;
    double TileYOffset = 0;
    double GeScalePixX = 1.0;
    double GeScalePixY = 1.0;
    double GeRasTiePtX = 0;
    double GeRasTiePtY = 0;
    double GeoModelTieX = 0;
    double GeoModelTieY = 0;
    double ScalDistFac = 1.0;
    double ScalAdjustX = 1.0;
    double ScalAdjustY = 1.0;
    int ScalUnitTyp = 0;
    // The user's scale and the other two scaling methods, owned by the export scale dialog.
    double ScalePixelX = 1.0;
    double ScalePixelY = 1.0;
    double ScalRasDist = 1.0;
    double ScalVecDist = 1.0;
    double OgDrawScale = 1.0;
    int OgDrawUType = 0;
    double ToDrawScale = 1.0;
    int ToDrawUType = 0;
    int ExportUnits = 0;
    // GTModelTypeGeoKey as read; 0 when the file had none (then a save writes 2, geographic).
    int GeoModelType = 0;
    std::vector<GeoKeyValue> GeoKeys;
};
extern ExportScaleSettingsState ExportScaleSettings;

// What the PDF code and the JPEG, JPEG 2000 and JBIG2 readers and the JPEG writer hand each other.
// Header-only reads leave the image's size here; pass-through reads append the decoded samples to
// PassThroughOutput instead of making a raster.
struct PdfImageExchangeState {
    int PdfModeActive = 0;      // 1 while the PDF writer has a raster writer encode its image
    int PdfImageReadActive = 0; // 1 while the PDF reader wants only the image's size
    int PdfPassThrough = 0;     // 1 while the PDF reader wants the decoded samples
    std::vector<uint8_t> PassThroughOutput;
    int HeaderWidth = 0;
    int HeaderHeight = 0;
    int HeaderBits = 0;
    int Jbig2GlobalsPresent = 0;
    std::vector<uint8_t> Jbig2Globals; // the globals stream of a JBIG2 image in a PDF
};
extern PdfImageExchangeState PdfImageExchange;

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetRasterFormatsState();
