// Fuzzes the readers of "Defaults.ini", ".set" files and "dealer.inf": the first byte picks the
// reader, the rest is the file.
#include "core/settings/dealer_file.h"
#include "core/settings/defaults_file.h"
#include "core/settings/settings_file.h"
#include "core/settings/state.h"
#include "platform/system/atomic_file.h"
#include "platform/ui/message_box.h"
#include "services/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string WorkFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".") + "/";
    }();
    return folder;
}

// The customer work folder (line 61) would make the reader create a folder wherever the input
// points; the fuzzer keeps it at "none" so a run only ever writes into its own folder.
std::string WithoutCustomerFolder(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t line = 1;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size() || text[i] == '\n' || text[i] == '\r';
        if (!end) continue;
        if (line == 61) return text.substr(0, start) + "*" + text.substr(i);
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++line;
        start = i + 1;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    Shell = {};
    Shell.ProgramDirectory = WorkFolder();
    Shell.WorkDirectory = WorkFolder();
    ApplicationDefaults = {};
    VectorizationType = {};
    VectorizationSettings = {};
    SettingsFiles = {};
    DealerInfo = {};
    const char* names[] = {"defaults.ini", "fuzz.set", "dealer.inf"};
    int which = data[0] % 3;
    std::string path = WorkFolder() + names[which];
    std::string file = which == 0 ? WithoutCustomerFolder(data + 1, size - 1)
                                  : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!platform::system::WriteFileAtomically(path, file.data(), file.size())) return 0;
    switch (which) {
    case 0:
        if (OpenDefaultsForRead({}, path) == 0) ReadDefaultsFile({});
        break;
    case 1:
        SettingsFiles.CurrentSettingsPath = path;
        if (ReadSettingsFile() != 0) std::abort();
        break;
    case 2:
        ReadDealerInfo();
        (void)DealerContactUrl();
        break;
    }
    return 0;
}
