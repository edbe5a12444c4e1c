// Palette files: the tolerant line reader older files depend on, bounded and checked, and the
// writer of the raster's colours.
#include "raster_edit/palette_files.h"

#include "core/raster/state.h"
#include "platform/system/atomic_file.h"
#include "platform/system/paths.h"
#include "raster_edit/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A palette of 256 generous lines is far below this; more text before the 256th entry is not a
// palette file.
constexpr size_t MaxPaletteBytes = size_t(1) << 20;

// A character stream with the end-of-file flag a formatted scan sets: a scan that runs into the
// end of the text sets it, one that stops on a character does not.
struct Scanner {
    std::string_view text;
    size_t pos = 0;
    bool atEnd = false;
    bool sawNul = false;

    template <class Keep> std::string_view Scan(Keep keep) {
        const size_t start = pos;
        while (pos < text.size() && keep(text[pos])) {
            if (text[pos] == '\0') sawNul = true;
            ++pos;
        }
        if (pos >= text.size()) atEnd = true;
        return text.substr(start, pos - start);
    }
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number as atoi reads it (blanks skipped, a sign allowed, 0 for none), with
// the magnitude held below overflow: any value past 255 is refused later anyway.
int LeadingNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        value = std::min(value * 10 + (s[i] - '0'), 100000);
    return negative ? -value : value;
}

} // namespace

PaletteFileText ParsePaletteText(std::string_view text) {
    PaletteFileText out;
    for (int i = 0; i < 256; ++i)
        out.entries[i][0] = out.entries[i][1] = out.entries[i][2] = i == 0 ? 0 : 255;
    Scanner in{text};
    auto store = [&](int entry, int component, int value) {
        if (value < 0 || value > 255) {
            out.damaged = true;
            value = std::clamp(value, 0, 255);
        }
        out.entries[entry][component] = int16_t(value);
    };
    const auto notComma = [](char c) { return c != ',' && c != '\''; };
    const auto notDigit = [](char c) { return !IsDigit(c); };
    int last = -1;
    for (int i = 0; !in.atEnd && i < 256; ++i) {
        // Red and green run to the next comma, across line ends too.
        store(i, 0, LeadingNumber(in.Scan(notComma)));
        (void)in.Scan(notDigit);
        if (in.atEnd) break;
        store(i, 1, LeadingNumber(in.Scan(notComma)));
        (void)in.Scan(notDigit);
        if (in.atEnd) break;
        const std::string_view blue = in.Scan([](char c) { return c != '\n' && c != '\''; });
        if (!in.atEnd) last = i;
        store(i, 2, LeadingNumber(blue));
        (void)in.Scan([](char c) { return c == '\n' || c == '\''; });
    }
    out.entries[0][0] = out.entries[0][1] = out.entries[0][2] = 0;
    if (last == 15 || last == 255) out.entries[last][0] = out.entries[last][1] = out.entries[last][2] = 255;
    out.reachedEnd = in.atEnd;
    if (in.sawNul) out.damaged = true;
    return out;
}

int LoadUserPalette(const std::string& path) {
    // A folder would read as an empty palette and a pipe would wait for ever for its writer.
    if (platform::system::IsNotRegularFile(path)) {
        ShowMessage2(path, "is not a regular file (a folder, pipe or device); the palette was not loaded",
                     "User Palette File Error");
        return -1;
    }
    std::FILE* file = platform::system::OpenRegularFileForReading(path);
    if (!file) {
        ShowMessage2(path, "User Palette file not found in current directory", "User Palette File Error");
        return -1;
    }
    std::vector<char> bytes(MaxPaletteBytes + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        ShowMessage2(path, "could not be read; the palette was not loaded", "User Palette File Error");
        return -1;
    }
    const bool truncated = got > MaxPaletteBytes;
    const PaletteFileText parsed = ParsePaletteText(std::string_view(bytes.data(), std::min(got, MaxPaletteBytes)));
    if (parsed.damaged || (truncated && parsed.reachedEnd)) {
        ShowMessage2(path, "is not a valid palette file", "User Palette File Error");
        return -1;
    }
    std::memcpy(Colour.UserPalette, parsed.entries, sizeof Colour.UserPalette);
    return 0;
}

bool CheckPaletteToSave() {
    const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
    const bool plain24 = header.biBitCount == 24 && Colour.SegmentedPaletteValid == 0 && WorkingRaster.ColorTable24 == 0;
    const size_t tableEntries = std::min<size_t>(header.biClrUsed, WorkingRaster.BitMapInfo.bmiColors.size());
    if (plain24 || (header.biBitCount != 24 && tableEntries == 0)) {
        ShowMessage("No Palette exists", "Palette File Error");
        return false;
    }
    return true;
}

std::string CurrentPaletteText(int segmentColourCount) {
    std::string text;
    char line[48];
    auto put = [&](const platform::gdi::RgbQuad& q) {
        (void)std::snprintf(line, sizeof line, "%d, %d, %d\n", q.rgbRed, q.rgbGreen, q.rgbBlue);
        text += line;
    };
    const auto& info = WorkingRaster.BitMapInfo;
    if (info.bmiHeader.biBitCount == 24 && Colour.SegmentedPaletteValid == 1) {
        for (int i = 0; i < std::clamp(segmentColourCount, 0, 256); ++i)
            put(Colour.QuantisedPalette[i]);
        return text;
    }
    // The header's count, never past the entries the table really has.
    const size_t count = std::min<size_t>(info.bmiHeader.biClrUsed, info.bmiColors.size());
    for (size_t i = 0; i < std::min<size_t>(count, 256); ++i)
        put(info.bmiColors[i]);
    return text;
}

int WritePaletteFile(const std::string& path, std::string_view text) {
    platform::system::AtomicFileWriter writer;
    if (!writer.Open(path) || !writer.Write(text) || !writer.Commit()) {
        writer.Abandon();
        ShowMessage(FormatMessage("%s %s", path.c_str(), "has not been opened"), "Palette File Error");
        return -1;
    }
    return 0;
}
