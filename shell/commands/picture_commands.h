// Picture/Photo vectorization from the shell: the SEGMENTVECTORS dialog with its live preview (the
// road of Run > All and F8 with the Picture/Photo type), the command-file run, and the Kestrel
// test settings dialog.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <cstdint>

// Registers PicturePhotoRunCommand (replacing any earlier handler).
void RegisterPictureCommands();

// The command-file run: empties the drawing, prepares the colours and vectorizes the view.
// 0; -1 without a raster, when the vector work file cannot be made or when the run failed.
[[nodiscard]] int VectorizePictureFromScript(platform::ui::WindowHandle window, platform::gdi::DcHandle dc);

// The shape-tag classification settings the Kestrel test settings dialog edits. The twelve shape
// flags stand together so the clear button zeroes them at once; the two display flags follow.
struct KestrelTestValues {
    int Mode = 0;
    int Shapes[12] = {}; // Circles, Rectangles, Ellipses, CircularRectangles, HalfCircularRectangles, Dogleg,
                         // DoglegRectangles, HalfDoglegRectangles, SlantRectangles, HalfSlantRectangles,
                         // EmptySpace, UnknownShape
    int DisplayShape = 0;
    int DisplaySearchZone = 0;
    double HeightAdjustShape = 2.0;
    double HeightAdjustSpace = 0.65;
    unsigned MaxChars = 12;
    unsigned GapJump = 3;
    double DoglegAngle = 90.0;
    double DoglegRectAngle = 120.0;
    double SlantAngle = 110.0;
};
inline constexpr int KestrelModeId = 2830;
inline constexpr int KestrelShapeIds[12] = {2831, 2832, 2833, 2834, 2835, 2849, 2836, 2837, 2839, 2840, 2841, 2842};
inline constexpr int KestrelDisplayShapeId = 2838;
inline constexpr int KestrelDisplaySearchZoneId = 2848;
inline constexpr int KestrelClearShapesId = 2851;
inline constexpr int KestrelHeightShapeId = 2355;
inline constexpr int KestrelHeightSpaceId = 2356;
inline constexpr int KestrelMaxCharsId = 2358;
inline constexpr int KestrelGapJumpId = 2360;
inline constexpr int KestrelDoglegAngleId = 2362;
inline constexpr int KestrelSlantAngleId = 2363;
inline constexpr int KestrelDoglegRectAngleId = 2364;

// Opens KESTREL_TEST_SETTINGS over values; every change takes effect as it is made (there is no
// Cancel). The dialog's result.
intptr_t ShowKestrelTestSettings(platform::ui::WindowHandle window, KestrelTestValues& values);
// The same over the shape-tag settings the KESTREL... command-file keywords set (KestrelSettings),
// so the dialog and the command file edit one set of values.
intptr_t ShowKestrelTestSettings(platform::ui::WindowHandle window);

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
