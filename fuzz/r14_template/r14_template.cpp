// Fuzzes the template the R14 DXF writer copies ("R14.DAT"): its lines, markers and the handle
// seed, under a small fixed drawing of three lines and a text. A save the writer
// reports as done must have left the file; a refused one leaves no file at all, and neither
// leaves a temporary beside it.
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/text_table_state.h"
#include "core/vector_store/vector_record.h"
#include "core/vector_store/vector_work_file.h"
#include "platform/ui/message_box.h"
#include "raster_formats/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"
#include "vector_formats/dxf_writers.h"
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
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".") + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ui::SetMessageBoxEcho(false);
    platform::ui::ClearMessageBoxLog();
    const std::string templatePath = WorkFolder() + "R14.DAT";
    FILE* f = std::fopen(templatePath.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;

    Shell.WorkDirectory = WorkFolder();
    Shell.UndoDirectory = WorkFolder();
    Shell.CommandFileRunning = 1;
    Shell.RasterOpen = 0;
    Shell.VectorOpen = 0;
    ApplicationDefaults.OcrTextFilePath = WorkFolder() + "OCRTEMP.TXT";
    ApplicationDefaults.R14FilePath = templatePath;
    WorkingRaster.BitMapInfo.bmiHeader = {};
    WorkingRaster.BitMapInfo.bmiHeader.biWidth = 1000;
    WorkingRaster.BitMapInfo.bmiHeader.biHeight = 800;
    WorkingRaster.RasterDpi[0] = 300;
    ExportScaleSettings = {};
    DashPatternTable = {};
    VectorStore = {};
    VectorDrawingState.VectorPenWidth = 0.0;
    TextStrings.TextStoreFile.reset();
    std::remove(ApplicationDefaults.OcrTextFilePath.c_str());
    TextStrings.TextStringLast = -1;
    if (ResetVectorWorkFile() != 0) return 0;
    SeekVectorWorkFileEnd();
    if (AppendVectorRecord(1, 10, 10, 200, 150, 1) != 0) return 0;
    (void)AppendVectorRecord(1, 300, 300, 340, 300, 1);
    (void)AppendVectorRecord(1, 500, 500, 560, 420, 1);
    (void)AddTextString("A-1", 12, 100, 100, 0);

    const std::string out = WorkFolder() + "out.dxf";
    std::remove(out.c_str());
    VectorFile = {};
    VectorFile.VectorFileName = out;
    VectorFile.VectorFileTitle = "out.dxf";
    VectorFile.VectorTypeTag = "dxf";
    VectorFile.VectorSaveType = 2;
    const int result = SaveVectorFile({}, {});
    const bool exists = std::filesystem::exists(out);
    if (result != 0 && exists) __builtin_trap(); // a refused save leaves nothing behind
    if (result == 0 && !exists) __builtin_trap();
    // Nor does any save leave its temporary beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(WorkFolder()))
        if (entry.path().filename().string().rfind(".out.dxf", 0) == 0) __builtin_trap();
    CloseVectorWorkFile(true);
    TextStrings.TextStoreFile.reset();
    return 0;
}
