// Fuzzes the DXF reader through the vector open dispatcher: the first byte picks DXF or template
// (bit 0) and a text table with room for only three more strings (bit 1), the rest is the file;
// every input starts from an empty drawing without raster, read with a record limit small enough
// for the refusal of a drawing that does not fit to be reached.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "services/services.h"
#include "vector_formats/dxf_reader.h"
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
    const bool templateFile = (data[0] & 1) != 0;
    const std::string path = WorkFolder() + (templateFile ? "/input.txf" : "/input.dxf");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    Shell.WorkDirectory = WorkFolder() + "/";
    Shell.UndoDirectory = WorkFolder();
    Shell.CommandFileRunning = 1;
    Shell.RasterOpen = 0;
    Shell.VectorOpen = 0;
    ApplicationDefaults.OcrTextFilePath = WorkFolder() + "/ocrtemp.txt";
    WorkingRaster.BitMapInfo.bmiHeader = {};
    ExportScaleSettings = {};
    DashPatternTable = {};
    VectorStore = {};
    if (ResetVectorWorkFile() != 0) return 0;
    TextStrings.TextStringLast = (data[0] & 2) != 0 ? kTextStringLastMax - 3 : -1;
    SetDxfRecordLimit(500);
    TextStrings.TextStoreFile.reset();
    std::remove(ApplicationDefaults.OcrTextFilePath.c_str());
    VectorFile = {};
    VectorFile.VectorFileName = path;
    VectorFile.VectorFileTitle = templateFile ? "input.txf" : "input.dxf";
    VectorFile.VectorTypeTag = templateFile ? "txf" : "dxf";
    (void)OpenVectorFile(platform::gdi::DcHandle{});
    return 0;
}
