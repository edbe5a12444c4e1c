// Sorted positions of the segment-table points and the once-per-batch warning.
#include "vectorize/optimiser/sorted_positions.h"

#include "core/geometry/state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"
#include "services/services.h"
#include "vectorize/optimiser/state.h"

#include <algorithm>

SortedPositions::SortedPositions(int count) {
    count_ = std::clamp(count, 0, std::min(SegmentTableCapacity, SortIndexCapacity));
    position_.assign(size_t(count_) + 1, 0);
    for (int k = 1; k <= count_; ++k) {
        const int p = PointSort.SortIndexArray[k];
        if (p >= 1 && p <= count_ && position_[size_t(p)] == 0) {
            position_[size_t(p)] = k;
            ++held_;
        }
    }
}

bool SortedPositions::HoldsEvery(int count) const {
    if (count <= 0) return true;
    // Of all the points taken (the usual question), the count answers; the points beyond have none.
    if (count >= count_) return count == count_ && held_ == count_;
    for (int p = 1; p <= count; ++p)
        if (position_[size_t(p)] == 0) return false;
    return true;
}

int SortedPositions::Of(int p) const {
    return (p >= 1 && p <= count_) ? position_[size_t(p)] : 0;
}

void PassWarning::Show(const char* caption) {
    if (shown_) return;
    shown_ = true;
    platform::ui::MessageBox(Shell.MainWindowHandle, text_, caption, platform::ui::MB_ICONWARNING);
}
