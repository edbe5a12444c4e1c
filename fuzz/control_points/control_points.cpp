// Fuzzes the warp's control points file (".con"): six numbers a line, at most twenty rows. The
// input is written to a file of the fuzzer's own folder and read back through the program's reader;
// a file it takes must leave a table within its capacity.
#include "platform/ui/message_box.h"
#include "raster_edit/warp_control_points.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".") + "/points.con";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    ResetControlPointsState();
    if (ReadControlPointsFile(InputPath()) == 0 && (ControlPoints.Count < 0 || ControlPoints.Count > ControlPointCapacity))
        __builtin_trap();
    return 0;
}
