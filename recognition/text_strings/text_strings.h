// Adding text strings to the table and the TextStore, reading them back, and measuring them with
// their own fonts.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <string>

// Longest text a string may have; longer texts are cut when added and when read.
inline constexpr int32_t kTextStringMaxLength = 4094;

// Appends one string at (x, y), angle in whole degrees clockwise as displayed. 0 (also when text
// is null or the table is full); -1 when the store cannot be opened or written, the table as before.
int AddTextString(const char* text, double height, double x, double y, int32_t angle);

// The colour AddTextString gives a new string in the current drawing colour state.
void FillTextStringColour(TextStringRecord& t);

// A string's characters and font record from the store; false when it cannot be read.
[[nodiscard]] bool ReadTextString(int index, std::string* text, TextFontRecord* font);

// The box {min x, min y, max x, max y} of string last, measuring first to last; rotate 1 gives
// the rotated bounding box, 0 the unrotated one.
void MeasureTextStrings(double box[4], platform::gdi::DcHandle dc, int first, int last, int rotate);

// Lets the vector store's extents measure strings through MeasureTextStrings.
void InstallTextStringMeasurer();
