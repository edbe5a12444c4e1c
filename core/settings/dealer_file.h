// "dealer.inf": a reseller's contact texts, stored Base64-encoded beside the program.
#pragma once

#include "core/settings/state.h"

#include <string>

// Reads ProgramDirectory + "dealer.inf" into DealerInfo; a missing or invalid file leaves the
// maker's addresses in force.
void ReadDealerInfo();

// Decodes Base64 text; encoded zero bytes never reach the output, an incomplete last group is dropped.
std::string DecodeBase64(const std::string& text);

// The reseller's contact page when the file gave one that may be opened: only an http, https or
// mailto address is returned, so a text from the file can never name a program or a local file.
std::string DealerContactUrl();
// True for an address with one of the schemes above and no control characters.
bool IsAllowedUrl(const std::string& url);
