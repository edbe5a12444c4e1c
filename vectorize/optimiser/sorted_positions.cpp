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
        if (p >= 1 && p <= count_ && position_[size_t(p)] == 0) position_[size_t(p)] = k;
    }
}

int SortedPositions::Of(int p) const {
    return (p >= 1 && p <= count_) ? position_[size_t(p)] : 0;
}

void PassWarning::Show(const char* caption) {
    if (shown_) return;
    shown_ = true;
    platform::ui::MessageBox(Shell.MainWindowHandle, text_, caption, platform::ui::MB_ICONWARNING);
}
