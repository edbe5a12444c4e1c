// The ink of the pixels before the run's passes, and the probe across an arc's stroke.
#pragma once

#include "vectorize/optimiser/ink_lookup.h"

#include "core/geometry/geometry_types.h"

#include <vector>

namespace curves {

inline long RoundToPixel(double x) {
    return RoundPixelPlace(x);
}
// Whether InkBefore would test a pixel at (x, y).
bool InkInView(double x, double y);
// Whether the pixel at (x, y) was ink before the run's raster passes: inside the region the
// optimiser writes (the view less its first two rows and columns), tested through `lookup` when
// given.
bool InkBefore(double x, double y, InkLookup* lookup = nullptr);

// The stroke points of the circle (centreX, centreY, radius) on the radii at a0 + sweep * i /
// samples, i from 0 to samples: on each, steps of half a pixel from -reach to reach about the
// circle find the runs of ink across the stroke, and the middle of the run nearest the circle is
// put in `centres` when it lies within reach and the run is no wider than widest (a crossing line
// or a blot makes it too wide to tell the stroke's middle). The tested index and colour are left
// as a test of every step of every radius in turn leaves them.
void ProbeStroke(double centreX, double centreY, double radius, double a0, double sweep, int samples,
                 double reach, double widest, std::vector<PointD>* centres);
// The same, the steps read one by one: ProbeStroke's way where the processor has no four-lane
// reads.
void ProbeStrokeByWalk(double centreX, double centreY, double radius, double a0, double sweep, int samples,
                       double reach, double widest, std::vector<PointD>* centres);

} // namespace curves
