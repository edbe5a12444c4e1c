// The global records of the working raster, its blank-raster request and the pixel colour state.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/system/hook_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one current raster image. The section owns RasterBits; RasterDC holds the section.
struct WorkingRasterState {
    platform::gdi::BitmapInfoBlock BitMapInfo;
    platform::gdi::BitmapHandle RasterImageHandle;
    // What RasterDC held before the section; selected back before the section is deleted.
    platform::gdi::BitmapHandle PreviousRasterObject;
    uint8_t* RasterBits = nullptr;
    std::vector<uint8_t> DecodedBuffer; // one work row of RasterStride bytes
    platform::gdi::DcHandle RasterDC;
    int32_t RasterStride = 0;
    int32_t RasterRowBytes = 0;
    int16_t RasterPhotometric = 0; // TIFF sense: 0 white is zero, 1 black is zero
    int32_t RasterCompression = 0; // TIFF compression code kept for saving
    int32_t RasterDpi[3] = {0, 0, 0};
    int32_t ColorTable24 = 0; // 1: a 24-bit raster whose pixels match a colour table
    platform::gdi::PaletteHandle RasterPalette;
};
extern WorkingRasterState WorkingRaster;

// Palette kinds of a blank raster.
enum : uint16_t {
    PaletteKindAutoCad = 1,
    PaletteKindGreyScale = 2,
    PaletteKindDefault = 3,
    PaletteKindPasteBuffer = 4,
    PaletteKindPdfImage = 5,
};

// What a blank raster is made from: filled by the New Raster dialog and by commands that make a
// raster of a given size.
struct NewRasterRequestState {
    int32_t Width = 0;
    int32_t Height = 0;
    uint16_t BitsPerPixel = 1;
    uint16_t Dpi = 300;
    uint16_t PaletteKind = PaletteKindAutoCad;
};
extern NewRasterRequestState NewRasterRequest;

// The names of the current raster and drawing that a blank raster sets. They belong to the raster
// formats and the documents, which sit above core, so they live here where both can reach them.
struct RasterDocumentNamesState {
    std::string RasterFileName;
    std::string RasterFileTitle;
    std::string RasterTypeTag;
    int32_t RasterSaveType = 0;
    std::string VectorFileTitle;
};
extern RasterDocumentNamesState RasterDocumentNames;

// Colour tables owned above core that a blank raster may copy (palette kinds 4 and 5). Their owners
// fill them; a table shorter than a blank raster needs gives black for the missing entries.
struct PaletteSourcesState {
    std::vector<platform::gdi::RgbQuad> PasteBufferColors; // the PasteBuffer's colour table
    std::vector<platform::gdi::RgbQuad> PdfImagePalette;   // the PDF import's page palette
};
extern PaletteSourcesState PaletteSources;

// The colour table of the last colour segmentation; while SegmentColorsActive is 1 it stands for
// the colours of a 24-bit raster. Opening or closing a raster clears the flag.
struct SegmentColorState {
    platform::gdi::RgbQuad SegmentColorTable[256] = {};
    int32_t SegmentColorCount = 0;
    int32_t SegmentColorsActive = 0;
};
extern SegmentColorState SegmentColors;

// The colour state every pixel pass reads, and the side results the accessors leave behind.
struct PixelAccessState {
    platform::gdi::ColorRef PaperColor = platform::gdi::Rgb(255, 255, 255);
    int32_t ActiveColorIndex = -1; // -1 every colour but the paper; 0..255 an index; 999 ActiveColor24
    platform::gdi::ColorRef ActiveColor24 = 0;
    platform::gdi::ColorRef DrawColor24 = 0;
    int32_t ProcessViewOnly = 0; // 1 clip writes to ViewRect, 0 to the image, other values write nothing
    // The image rectangle on show (left, top, right, bottom, inclusive, image pixels). The view
    // keeps it up to date; it lives here because the accessors below the view read it.
    platform::gdi::Rect ViewRect;
    int32_t LastTestedIndex = -1;
    platform::gdi::ColorRef LastTestedColor = 0;
    platform::gdi::ColorRef LastReadColor = 0;
};
extern PixelAccessState PixelAccess;

// The shell installs this to put Shell.MessageBuffer into the main window's title; until it does,
// a title change only composes the text.
void SetWindowTitleHook(std::function<void(const std::string&)> hook);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListRasterStateHooks(platform::system::HookEntries& entries);
// Composes the caption into Shell.MessageBuffer from the title stem, the raster title with its
// colour count ("(2)", "(16)", "(256)", "(16.7M)") and the drawing title, and hands it to the hook.
void UpdateWindowTitle();
// Hands a composed caption to the shell's title hook (no-op before the shell installs it).
void SetWindowTitleText(const std::string& title);

// Puts every record of this folder back to its start values, closing the files they hold.
void ResetCoreRasterState();
