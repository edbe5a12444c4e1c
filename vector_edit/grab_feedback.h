// What the user sees while Move Grab Point drags: a light grey ghost of each entity as it was, the
// moved entity as an inverted rubber band following the cursor, and the grab-point markers; the
// release draws the moved entities for good.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_record.h"
#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <functional>

namespace vector_edit {

enum class GrabCall { Search, Drag, Release };

// One handled record as it is drawn: a single record, or an arc's or a Bezier segment's pair.
struct GrabShape {
    VectorRecord first;
    VectorRecord second;
};

// Opens the drawing of one call on dc (null: nothing is drawn). The search call notes grabbedAt
// (image pixels) as the place of the final grab marker. Resets the pen cache.
void BeginGrabFeedback(platform::gdi::DcHandle dc, GrabCall call, PointD grabbedAt);
// The old shape (as the work file holds it) and the new one (as moved) of one record.
void DrawGrabFeedback(const GrabShape& before, const GrabShape& after);
// The final grab marker (release call), then the context's objects, mapping and mix come back.
void EndGrabFeedback();

// A grabbed text string is drawn by the text drawing, which builds on vector editing: it installs
// the two painters. DrawSelected shows string index as selected; DrawOutline draws its glyph outline
// with the context's mix under the view mapping. Without them a string moves unseen until the
// repaint.
struct GrabTextPainters {
    std::function<void(platform::gdi::DcHandle, int32_t index)> DrawSelected;
    std::function<void(platform::gdi::DcHandle, int32_t index)> DrawOutline;
};
#define MORVANTA_GRAB_TEXT_HOOKS(REQUIRED, OPTIONAL)                                                         \
    REQUIRED(DrawSelected)                                                                                   \
    REQUIRED(DrawOutline)
GrabTextPainters& GrabTextHooks();
// The search call's view of the grabbed string, and the inverted outline a drag or release draws
// before and after moving it (the second inversion of a place takes the first off).
void DrawGrabbedTextSelected(int32_t index);
void InvertGrabbedTextOutline(int32_t index);

// The dash code CreateVectorPen takes for a type: 1 dash, 3 dash-dot, 2 dot, else 0.
[[nodiscard]] int GrabDashCode(int type);
// The rubber band's colour while the view shows type colours.
[[nodiscard]] platform::gdi::ColorRef GrabTypeColour(const VectorRecord& first);

} // namespace vector_edit
