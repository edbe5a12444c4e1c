// The version text of the About screen, which `morvanta --version` prints as well.
#pragma once

#include <string>

namespace resources {

inline constexpr const char* AboutVersionText = "Version 9.0i";

// The text as the About screen paints it: its last letter is "t" while the standard defaults
// are loaded.
inline std::string AboutVersionLine(bool standardDefaultsLoaded) {
    std::string text = AboutVersionText;
    if (standardDefaultsLoaded) text.back() = 't';
    return text;
}

} // namespace resources
