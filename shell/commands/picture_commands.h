// Picture/Photo vectorization from the shell: the SEGMENTVECTORS dialog with its live preview (the
// road of Run > All and F8 with the Picture/Photo type) and the command-file run.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>

// Registers PicturePhotoRunCommand (replacing any earlier handler).
void RegisterPictureCommands();

// The command-file run: empties the drawing, prepares the colours and vectorizes the view.
// 0; -1 without a raster, when the vector work file cannot be made or when the run failed.
[[nodiscard]] int VectorizePictureFromScript(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);

inline constexpr int PictureDefinitionSliderId = 2753;
inline constexpr int PictureDefinitionValueId = 2754;
inline constexpr int PictureBiasAngularId = 2888;
inline constexpr int PictureBiasCurvesId = 2887;
inline constexpr int PictureBiasOrthogonalId = 2889;
inline constexpr int PictureIdentifyCirclesId = 2759;
inline constexpr int PicturePolygonSolidId = 2882;
inline constexpr int PicturePolygonId = 2829;
inline constexpr int PicturePolyBezierSolidId = 2884;
inline constexpr int PicturePolyBezierId = 2831;
inline constexpr int PictureBezierId = 2763;
inline constexpr int PicturePolylineId = 2764;
inline constexpr int PictureHighlightPolygonsId = 2758;
inline constexpr int PictureShowRasterId = 2760;
inline constexpr int PictureShowRasterFadedId = 2762;
inline constexpr int PictureHelpContext = 6009;

// The dialog's display choices (kept while the program runs).
struct PictureDisplayState {
    int PreviewShowRaster = 1;
    int PreviewRasterFaded = 0;
    int ViewPolygonOutlines = 1;
};
extern PictureDisplayState PictureDisplay;
