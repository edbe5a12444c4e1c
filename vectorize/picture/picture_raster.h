// Picture/Photo vectorization over the working raster: the settings the dialog and the command
// file share, and the run of the engine on the raster's pixels within the view, with its records
// appended to the vector work file.
#pragma once

#include "vectorize/picture/picture_run.h"

#include <array>
#include <cstdint>

namespace picture {

// The "Vectors Definition" positions 0 (High) to 25 (Low) and their tolerances.
inline constexpr std::array<double, 26> PictureToleranceTable = {
    0.0, 0.01, 0.71, 0.85, 0.95, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7,
    1.8, 1.9, 2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9, 3.0};
[[nodiscard]] double ToleranceOfPosition(int position); // the position limited to 0-25

// Kept while the program runs; the dialog and PICTUREPHOTO read and set them.
struct PictureSettingsState {
    int PictureDefinitionIndex = 6;
    double PictureTolerance = 1.1;
    int PictureBias = 2; // 1 Bias Angular, 2 Bias Curves
    int BiasOrthogonal = 0;
    int PictureIdentifyCircles = 1;
    int PictureVectorsType = 3; // 0-5: PictureOutput
    // The section nodes of the last pre-processing pass serve every later run until the next one.
    TraceTables Tables;
};
extern PictureSettingsState PictureSettings;

struct WorkingRasterRunOptions {
    double deviationFactor = 0.0; // in force for the first section; never written back
    bool firstRun = true;         // pre-processing pass first
    int borderWidth = 0;
    int bezierSegments = 16;
    // Colour separation is on: only the colour layers with a negative entry (by colour-table index)
    // are vectorized. A drawing colour, when one is chosen, decides instead.
    bool colourSelect = false;
    std::vector<int> colourLayers;
    // The run's records kept in memory for copying shared borders back (about 56 bytes each);
    // past it they are read back from the work file. Lowered by tests.
    int64_t mirrorLimit = int64_t(1) << 22;
};

struct WorkingRasterRun {
    PictureRunResult run;
    int64_t records = 0; // records appended
};

// Runs the engine on WorkingRaster within PixelAccess.ViewRect. result -1 with an empty message
// when no raster or work file is open. The raster, its colour table and the drawing state
// (colour choice, figure flag) are as they were afterwards; only records are added.
[[nodiscard]] WorkingRasterRun VectorizeWorkingRaster(const WorkingRasterRunOptions& options);

// The start points of the drawing's POLYGON-TEMPLATE records, at most 1998, a template that
// does not fit left out whole.
[[nodiscard]] std::vector<CornerPoint> TemplateVertices();

} // namespace picture
