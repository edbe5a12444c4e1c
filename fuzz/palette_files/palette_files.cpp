// Fuzzes the palette file text (".pal"): the numbers of each line, the line ends, the entry count.
// A text not marked damaged must give components the raster's colour table can take.
#include "raster_edit/palette_files.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PaletteFileText palette = ParsePaletteText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (palette.damaged) return 0;
    for (const auto& entry : palette.entries)
        for (const int16_t component : entry)
            if (component < 0 || component > 255) __builtin_trap();
    return 0;
}
