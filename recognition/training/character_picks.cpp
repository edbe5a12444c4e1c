/*
 * Turns recognised characters into training shapes, using the object table that recognition has
 * filled. For each object in the range, the character code decides whether it can train; if so its
 * points are gathered, sampled into a grid and handed to the training set together with the code.
 * A raster must be in memory, and the object boxes and characters must still belong to it.
 */
#include "recognition/training/character_picks.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/vector_store/text_table_state.h"
#include "platform/ui/window.h"
#include "recognition/ocr/labelling.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/training/state.h"
#include "recognition/training/training_set.h"
#include "services/services.h"

#include <algorithm>

namespace {

// The object's points gathered as recognition gathers them, then sampled into the grid.
void SampleObject(platform::gdi::DcHandle dc, int object, CharacterGrid& grid) {
    GatherObjectPoints(dc, object);
    SampleCharacterGrid(dc, object, Ocr.ObjectBox[size_t(object)], grid);
}

} // namespace

int AddCharactersToTrainingSet(platform::gdi::DcHandle dc, int first, int last) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    first = std::max(first, 0);
    // With an empty table last falls below first, the loop does not run and the result is 0.
    last = std::min({last, TextStrings.RasterObjectLast, kRasterObjectLastMax});
    const WholeImageView whole;
    ShowProgressStep(0);
    ShowProgressStep(1);
    // A tenth of the object count, rounded up, which gives at most nine ticks inside the loop: 25
    // objects give a step of 3.
    const int step = std::max((last - first + 10) / 10, 1);
    int added = 0;
    for (int object = first; object <= last; ++object) {
        if ((object - first) % step == 0 && object > first) ShowProgressStep(1);
        const uint8_t c = Ocr.Characters[size_t(object)].Char;
        if (IsUntrainableCharacter(c)) {
            if (first == last) (void)platform::ui::MessageBeep(platform::ui::MB_ICONQUESTION);
            continue;
        }
        CharacterGrid grid;
        SampleObject(dc, object, grid);
        // A full set takes nothing more, silently.
        if (AddGridToTrainingSet(grid.data(), c) == 1) ++added;
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
    return added;
}
