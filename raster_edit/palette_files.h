// Palette files (".pal"): plain text, one "red, green, blue" line per colour, entry 0 first.
// Reading fills Colour.UserPalette, which Palette > Select Palette > Load Palette maps the raster
// to; writing saves the working raster's colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What reading a palette text gave: the entries (red, green, blue), and whether it was usable.
struct PaletteFileText {
    int16_t entries[256][3] = {};
    bool damaged = false;    // a component outside 0..255 or a NUL byte
    bool reachedEnd = false; // the reading ran to the end of the text
};

// Reads the text the way the program always has: red and green each end at a comma, the blanks
// and other non-digits after them are skipped, blue runs to the line end; a malformed number is 0;
// entries beyond the text stay white, entry 0 is black, and when exactly 16 or 256 lines end with
// a line end the last of them is white. At most 256 entries are read.
[[nodiscard]] PaletteFileText ParsePaletteText(std::string_view text);

// Reads the palette file at path into Colour.UserPalette. 0; -1 with a message when the file
// cannot be opened or is damaged (then UserPalette is as it was).
int LoadUserPalette(const std::string& path);

// True when the working raster has colours to save: a colour table, or a segmentation palette of
// a 24-bit raster. Otherwise shows "No Palette exists".
[[nodiscard]] bool CheckPaletteToSave();

// The text of the working raster's colours: the first segmentColourCount entries of the
// segmentation palette of a segmented 24-bit raster, else one line per used entry of its colour
// table.
[[nodiscard]] std::string CurrentPaletteText(int segmentColourCount);

// Writes the text to path, replacing any file of that name only when the whole text is written.
// 0; -1 with "<path> has not been opened" when the file cannot be written.
[[nodiscard]] int WritePaletteFile(const std::string& path, std::string_view text);
