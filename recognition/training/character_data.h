// The character data file beside a raster: the raw result of the last labelling and recognition
// (the raster object table with its character records), so a recognised page can be reopened
// without recognising it again.
//
// "<raster stem>_OCRCharData.dat" (little-endian, no padding between entries): int32 last index,
// then one 72-byte entry per object 0 .. last: the seed (x, y int32; colour index int16; two
// zero bytes; colour uint32), the character record (Char, Confidence, Class, WordState bytes;
// OrderKey int32; Angle, Height float64; SpaceWidth, BaseLine, TextArea int32; four zero bytes)
// and the box (left, top, right, bottom int32). The previous file is kept as "_OCRCharData.old".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int CharacterDataEntrySize = 72;

// The two file names for a raster path: its extension (from the file name's last ".") removed.
std::string CharacterDataPath(const std::string& rasterPath);
std::string CharacterDataOldPath(const std::string& rasterPath);

// The file image of objects 0 .. last of the table.
std::vector<uint8_t> EncodeCharacterData(int last);
// Fills the table from a file image; false (table untouched) when the image is damaged: a last
// index beyond the table, a size that does not match it, a number that is not finite.
bool DecodeCharacterData(const std::vector<uint8_t>& bytes);

// Ctrl+Alt+1: 0 when saved, -1 when there was nothing to save or the file could not be written.
int SaveCharacterData();
// Ctrl+Alt+2: 0 when loaded, -1 otherwise. displayStrings is the OCR settings' display mode: when
// it is 1 the main window is sent the command that switches it to the Chars display.
int LoadCharacterData(int displayStrings);
