// The global records of the working raster and the title hook.
#include "core/raster/state.h"

#include "shell/services/services.h"

#include <utility>

WorkingRasterState WorkingRaster;
NewRasterRequestState NewRasterRequest;
RasterDocumentNamesState RasterDocumentNames;
PaletteSourcesState PaletteSources;
SegmentColorState SegmentColors;
PixelAccessState PixelAccess;

namespace {
std::function<void(const std::string&)>& TitleHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
} // namespace

void SetWindowTitleHook(std::function<void(const std::string&)> hook) {
    TitleHook() = std::move(hook);
}

void UpdateWindowTitle() {
    FormatMessage("%s  -  %s >> %s", Shell.WindowTitleStem.c_str(),
                  RasterDocumentNames.RasterFileTitle.c_str(), RasterDocumentNames.VectorFileTitle.c_str());
    if (TitleHook()) TitleHook()(Shell.MessageBuffer);
}
