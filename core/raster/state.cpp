// The global records of the working raster and the title hook.
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/raster/new_raster_dialogs.h"

#include "services/services.h"

#include <utility>

// Holds the records that the raster code shares as globals, and composes the window caption from
// them. UpdateWindowTitle reads the shell's stem, the document names and the bit depth, writes the
// text into Shell.MessageBuffer and passes it to the installed hook. ResetCoreRasterState returns
// the records to their defaults but leaves the hook installed.
WorkingRasterState WorkingRaster;
NewRasterRequestState NewRasterRequest;
RasterDocumentNamesState RasterDocumentNames;
PaletteSourcesState PaletteSources;
SegmentColorState SegmentColors;
PixelAccessState PixelAccess;

namespace {
// The function-local static is built on first use, so the hook can be set whatever the order in
// which globals are initialised.
std::function<void(const std::string&)>& TitleHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void SetWindowTitleHook(std::function<void(const std::string&)> hook) {
    TitleHook() = std::move(hook);
}

void SetWindowTitleText(const std::string& title) {
    if (TitleHook())
        TitleHook()(title);
}

void UpdateWindowTitle() {
    const char* stem = Shell.WindowTitleStem.c_str();
    const char* rasterTitle = RasterDocumentNames.RasterFileTitle.c_str();
    const char* vectorTitle = RasterDocumentNames.VectorFileTitle.c_str();
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    if (Shell.RasterOpen != 1) {
        FormatMessage("%s  -  >> %s", stem, vectorTitle);
    } else if (bits == 24) {
        // A 24-bit raster whose pixels follow a reduced colour table says so.
        FormatMessage("%s  -  %s (16.7M)%s >> %s", stem, rasterTitle,
                      WorkingRaster.ColorTable24 == 1 ? "(256)" : "", vectorTitle);
    } else {
        // Shows the colour count, 1 << 8 = 256 for 8 bits; a depth outside 1 to 8 is shown as 2.
        FormatMessage("%s  -  %s (%d) >> %s", stem, rasterTitle, 1 << (bits > 0 && bits <= 8 ? bits : 1),
                      vectorTitle);
    }
    if (TitleHook()) TitleHook()(Shell.MessageBuffer);
}

void ResetCoreRasterState() {
    // Must come before the assignments below, which overwrite the handles it needs.
    ReleaseRasterImageHandle(); // the raster's bitmap is freed, not just forgotten
    NewPage = {};
    WorkingRaster = {};
    NewRasterRequest = {};
    RasterDocumentNames = {};
    PaletteSources = {};
    SegmentColors = {};
    PixelAccess = {};
}

void ListRasterStateHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "core", "SetWindowTitleHook", true,
                                   static_cast<bool>(TitleHook()));
}
