// The per-handle message log of the TIFF library.
#include "raster_formats/tiff_messages.h"

#include "core/settings/state.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// A damaged file can make the library repeat itself for every row; a few boxes are enough.
constexpr size_t ShownPerHandle = 4;

std::string Format(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format ? format : "", args);
    return text;
}

// Returning 1 keeps the message from the process-wide handlers as well.
int ErrorToLog(TIFF*, void* user, const char* module, const char* format, va_list args) {
    static_cast<TiffMessageLog*>(user)->Take(true, module, Format(format, args));
    return 1;
}

int WarningToLog(TIFF*, void* user, const char* module, const char* format, va_list args) {
    static_cast<TiffMessageLog*>(user)->Take(false, module, Format(format, args));
    return 1;
}

// Notes the coders give while decoding sound data: the old bit order of early LZW writers and a
// JPEG strip size the codec adjusts to. They say nothing about damage.
bool IsCodingRemark(const std::string& module, const std::string& text) {
    return (module == "LZWPreDecode" && text.find("Old-style") != std::string::npos) ||
           (module == "JPEGPreDecode" && text.find("Improper JPEG strip/tile size") != std::string::npos);
}

bool NamesTheStripTable(const std::string& text) {
    return text.find("StripByteCounts") != std::string::npos ||
           text.find("StripOffsets") != std::string::npos;
}

} // namespace

TiffMessageLog::TiffMessageLog() {
    options_ = TIFFOpenOptionsAlloc();
    if (!options_) return;
    TIFFOpenOptionsSetErrorHandlerExtR(options_, ErrorToLog, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, WarningToLog, this);
}

TiffMessageLog::~TiffMessageLog() {
    if (options_) TIFFOpenOptionsFree(options_);
}

void TiffMessageLog::Take(bool error, const char* module, const std::string& text) {
    const std::string name = module && *module ? module : "TIFFLIB";
    // A coder's remark while decoding is shown as a page's remark would be, and is not damage.
    const TiffStage stage =
        stage_ == TiffStage::Decoding && !error && IsCodingRemark(name, text) ? TiffStage::Page : stage_;
    TiffStageMessages& s = stages_[int(stage)];
    if (s.Count++ == 0) s.First = name + ": " + text;
    if (!error && stage == TiffStage::Page && NamesTheStripTable(text)) stripTableRepaired_ = true;
    bool show = false;
    switch (stage) {
    case TiffStage::Opening:
        show = error;
        break;
    case TiffStage::Page:
    case TiffStage::Writing:
        show = true;
        break;
    case TiffStage::Counting:
    case TiffStage::Decoding:
        show = false;
        break;
    }
    if (error ? RasterFormats.TiffShowErrors != 1 : ApplicationDefaults.TiffWarningsOn != 1) show = false;
    const std::string line = name + text;
    if (!show || shown_.size() >= ShownPerHandle ||
        std::find(shown_.begin(), shown_.end(), line) != shown_.end())
        return;
    shown_.push_back(line);
    platform::ui::MessageBox(
        Shell.MainWindowHandle, text, name + (error ? " Error" : " Warning"),
        platform::ui::MB_OK | (error ? platform::ui::MB_ICONINFORMATION : platform::ui::MB_ICONEXCLAMATION));
}
