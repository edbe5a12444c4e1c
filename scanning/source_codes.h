// Names of the source's return and condition codes, and the text of the message that reports an
// operation with both.
#pragma once

#include "platform/scanning/source_manager.h"

#include <cstdint>
#include <string>

namespace scanning {

struct CodeName {
    std::uint16_t code;
    const char* name;
};

// True when the code is listed (its name copied to *out); otherwise *out is left as it was.
bool LookupCodeName(const CodeName* table, int count, std::uint16_t code, std::string* out);

// The listed name, or an empty text for a code that is not listed.
std::string ReturnCodeName(std::uint16_t code);
std::string ConditionCodeName(std::uint16_t code);

// The caption of that message.
inline constexpr const char* kCodesMessageCaption = "Operation Status";

} // namespace scanning
