// The load and save dispatchers of raster files and the procedures of their dialogs.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Loads the raster named by RasterFileName by RasterTypeTag ("NEW", "TWAIN", "SMARTLF", "TIF",
// "BMP", ...). A RasterReadResult (raster_results.h): 0 a raster is in place; -9 the file is a PDF. A refused
// file leaves the previous raster in place.
[[nodiscard]] int LoadRasterFile(platform::gdi::DcHandle dc);

// Writes the working raster to RasterSaveName by RasterSaveType and RasterSaveExtension. 0, -1
// refused (reported), else the writer's RasterWriteResult (reported). The old file survives any failure.
[[nodiscard]] int SaveRasterFile(platform::ui::WindowHandle owner);

// Readers and writers of formats built elsewhere plug in by their tag ("PCX", "JPG", "GIF" ...);
// the dispatchers keep the order of tests. A reader gets the whole file; a writer writes
// RasterSaveName itself.
using RasterReaderFunction = std::function<int(platform::gdi::DcHandle, const std::vector<uint8_t>& bytes)>;
using RasterWriterFunction = std::function<int()>;
void SetRasterFormatReader(const std::string& tag, RasterReaderFunction reader);
void SetRasterFormatWriter(const std::string& extension, RasterWriterFunction writer);
// True when a save to this lower-case extension ("jpe" and "jpeg" are "jpg") has a writer.
[[nodiscard]] bool HasRasterFormatWriter(const std::string& extension);

// The resolution rule of a load: pels-per-metre values up to 2400 are dots per inch already.
void ApplyLoadedResolution();

// What every raster load sets afresh before it reads a file (compression, GeoTIFF scale values,
// resolution, drawing colour): a reader outside this dispatcher starts from the same state.
void ResetRasterLoadFields();

intptr_t TifPageSelectDlgProc(platform::ui::WindowHandle dialog, unsigned message,
                              platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
intptr_t FileErrorDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                          platform::ui::LPARAM lParam);
// The choice (1 to 4) and the "Do not show this message again." flag of WARNINGCOLORIMAGE.
struct ColourImageWarningResult {
    int Choice = 0;
    int DoNotShowAgain = 0;
};
extern ColourImageWarningResult ColourImageWarning;
intptr_t WarningColorImageDlgProc(platform::ui::WindowHandle dialog, unsigned message,
                                  platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
