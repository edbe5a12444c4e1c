// Fuzzes the raster readers through the load dispatcher: the first byte picks the file type, the
// rest is the file. Every format plugged into the dispatcher is reached by its tag.
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "platform/ui/message_box.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const char* const Tags[] = {"TIF", "BMP", "CAL", "CIT", "PCX", "IMG", "JPG", "GIF", "PNG", "J2K", "JP2", "JBG", "JB2"};
const char* const Extensions[] = {"tif", "bmp", "cal", "cit", "pcx", "img", "jpg", "gif", "png", "j2k", "jp2", "jbg", "jb2"};
constexpr size_t TagCount = sizeof(Tags) / sizeof(Tags[0]);

const std::string& WorkFolder() {
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    size_t kind = data[0] % TagCount;
    std::string path = WorkFolder() + "/input." + Extensions[kind];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    Shell.UndoDirectory = WorkFolder();
    Shell.CommandFileRunning = 1; // no page chooser or question waits for a user
    RasterDocumentNames.RasterFileName = path;
    RasterDocumentNames.RasterTypeTag = Tags[kind];
    (void)LoadRasterFile(platform::gdi::DcHandle{});
    ReleaseRasterImageHandle();
    return 0;
}
