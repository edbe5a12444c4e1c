#include "recognition/ocr/install.h"

#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/nets/net_files.h"
#include "recognition/nets/state.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/strings.h"
#include "recognition/ocr/text_areas.h"
#include "recognition/text_strings/text_strings.h"
#include "vectorize/driver/state.h"

#include <algorithm>

void InstallTextRecognition() {
    InstallTextStringMeasurer();
    // Recognition cuts touching characters apart in a copy of its own: the run's work copy is what
    // the tracing refines its nodes against, and a cut made there in ink that never becomes text
    // would change the drawing's vectors.
    RunPassHooks.RecogniseCharacters = [](platform::gdi::DcHandle dc) {
        Ocr.RasterWorkCopy = nullptr;
        return RecogniseCharacters(dc);
    };
    RunPassHooks.EnsureOcrNetsLoaded = [](platform::ui::WindowHandle) {
        // A test of the training net reads no recognition net.
        if (Nets.TestTrainingNet == 1) return 0;
        auto& d = ApplicationDefaults;
        return EnsureOcrNetsLoaded(d.OcrStandardSetOn, d.OcrUserSetOn);
    };
    // The vector editor, the undo and the string edits remove characters through the store's hook.
    SetCharsInAreaDeleter([](double x1, double y1, double x2, double y2, int flag) {
        const auto whole = [](double v) { return int(std::clamp(v, -2.0e9, 2.0e9)); };
        (void)DeleteCharsInArea(whole(x1), whole(y1), whole(x2), whole(y2), flag);
    });
    RunPassHooks.MaskRecognisedText = [](platform::gdi::DcHandle dc, int margin) { MaskRecognisedText(dc, margin); };
}
