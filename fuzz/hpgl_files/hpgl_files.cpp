// Fuzzes the HPGL reader through the vector open dispatcher: the first byte picks an open raster
// (bit 0), the vertical and horizontal mirrors (bits 1 and 2), a low resolution (bit 3) and a table
// of text strings with room for only three more (bit 4); the rest is the file. Every input starts
// from an empty drawing, read with a record limit small enough for a refused drawing to be reached.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/hpgl_reader.h"
#include "vector_formats/state.h"
#include "vector_formats/vector_file_dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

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
    if (size < 1) return 0;
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    const std::string path = WorkFolder() + "/input.plt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    Shell.WorkDirectory = WorkFolder() + "/";
    Shell.UndoDirectory = WorkFolder();
    Shell.CommandFileRunning = 1;
    Shell.RasterOpen = (data[0] & 1) != 0 ? 1 : 0;
    Shell.VectorOpen = 0;
    ApplicationDefaults.OcrTextFilePath = WorkFolder() + "/ocrtemp.txt";
    WorkingRaster.BitMapInfo.bmiHeader = {};
    if (Shell.RasterOpen == 1) {
        WorkingRaster.BitMapInfo.bmiHeader.biWidth = 2000;
        WorkingRaster.BitMapInfo.bmiHeader.biHeight = 1500;
    }
    ExportScaleSettings = {};
    VectorStore = {};
    if (ResetVectorWorkFile() != 0) return 0;
    TextStrings.TextStringLast = (data[0] & 16) != 0 ? kTextStringLastMax - 3 : -1;
    HpglImport = {};
    HpglImport.HpglMirrorVertical = (data[0] & 2) != 0 ? 0 : 1;
    HpglImport.HpglMirrorHorizontal = (data[0] & 4) != 0 ? 1 : 0;
    HpglImport.HpglScale = (data[0] & 8) != 0 ? 100.0 / 1016.0 : 1.0;
    SetHpglRecordLimit(2000);
    TextStrings.TextStoreFile.reset();
    std::remove(ApplicationDefaults.OcrTextFilePath.c_str());
    VectorFile = {};
    VectorFile.VectorFileName = path;
    VectorFile.VectorFileTitle = "input.plt";
    VectorFile.VectorTypeTag = "plt";
    (void)OpenVectorFile(platform::gdi::DcHandle{});
    return 0;
}
