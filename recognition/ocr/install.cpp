#include "recognition/ocr/install.h"

#include "core/settings/state.h"
#include "recognition/nets/net_files.h"
#include "recognition/ocr/recognition.h"
#include "recognition/ocr/state.h"
#include "recognition/ocr/strings.h"
#include "recognition/text_strings/text_strings.h"
#include "vectorize/driver/state.h"
#include "vectorize/tracking/state.h"

void InstallTextRecognition() {
    InstallTextStringMeasurer();
    RunPassHooks.RecogniseCharacters = [](platform::gdi::DcHandle dc) {
        Ocr.RasterWorkCopy = VectorizeBuffers.RasterWorkCopy;
        const int n = RecogniseCharacters(dc);
        Ocr.RasterWorkCopy = nullptr;
        return n;
    };
    RunPassHooks.EnsureOcrNetsLoaded = [](platform::ui::WindowHandle) {
        auto& d = ApplicationDefaults;
        return EnsureOcrNetsLoaded(d.OcrStandardSetOn, d.OcrUserSetOn);
    };
    RunPassHooks.MaskRecognisedText = [](platform::gdi::DcHandle dc, int, int, int, int) { MaskRecognisedText(dc); };
}
