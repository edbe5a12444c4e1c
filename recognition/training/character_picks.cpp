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

// ViewRect is the whole image while shapes are sampled, and put back afterwards.
class WholeImageView {
  public:
    WholeImageView() : saved_(PixelAccess.ViewRect) { PixelAccess.ViewRect = WholeRasterRect(); }
    ~WholeImageView() { PixelAccess.ViewRect = saved_; }
    WholeImageView(const WholeImageView&) = delete;
    WholeImageView& operator=(const WholeImageView&) = delete;

  private:
    platform::gdi::Rect saved_;
};

// The object's points gathered by labelling its seed again (without growing the table), the ink
// the labelling cleared written back, and the points sampled into the grid.
void SampleObject(platform::gdi::DcHandle dc, int object, CharacterGrid& grid) {
    uint8_t* bits = WorkingRaster.RasterBits;
    const ObjectSeedRecord seed = Ocr.ObjectSeed[size_t(object)];
    const int32_t savedLast = TextStrings.RasterObjectLast;
    const int32_t savedFirst = Ocr.FirstRunObject;
    Ocr.CollectObjectPoints = 1;
    Ocr.ObjectPointCount = 0; // a seed whose ink has gone gives no points
    TextStrings.RasterObjectLast = std::min(savedLast, kRasterObjectLastMax - 1);
    {
        const ObjectSlot spare(TextStrings.RasterObjectLast + 1);
        (void)LabelRasterObjects(dc, seed.x, seed.y, seed.x, seed.y, 64000, 64000, 0, bits);
    }
    TextStrings.RasterObjectLast = savedLast;
    Ocr.FirstRunObject = savedFirst;
    Ocr.CollectObjectPoints = 0;
    const int ink = OcrInkIndex();
    for (int k = 0; k < Ocr.ObjectPointCount; ++k)
        PutRasterPixel(Ocr.ObjectPointList[size_t(k)].x, Ocr.ObjectPointList[size_t(k)].y, ink, bits);
    SampleCharacterGrid(dc, object, Ocr.ObjectBox[size_t(object)], grid);
}

} // namespace

int AddCharactersToTrainingSet(platform::gdi::DcHandle dc, int first, int last) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    first = std::max(first, 0);
    last = std::min({last, TextStrings.RasterObjectLast, kRasterObjectLastMax});
    const WholeImageView whole;
    ShowProgressStep(0);
    ShowProgressStep(1);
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
