/*
 * Compares all three colour parts of a record with the chosen drawing colour; a DrawColorIndex of
 * -1 switches the filter off.
 */
#include "vector_edit/record_access.h"

#include "platform/gdi/gdi_types.h"

namespace vector_edit {

bool PassesColourFilter(const VectorRecord& r) {
    const DrawColourFilterState& f = DrawColourFilter;
    if (f.DrawColorIndex == -1) return true;
    const platform::gdi::ColorRef c = f.DrawColorCustom;
    return r.red == platform::gdi::GetRValue(c) && r.green == platform::gdi::GetGValue(c) &&
           r.blue == platform::gdi::GetBValue(c);
}

} // namespace vector_edit
