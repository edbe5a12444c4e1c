// Reading "dealer.inf" and decoding its Base64 lines.
#include "core/settings/dealer_file.h"

#include "core/settings/defaults_file.h"
#include "core/settings/value_text.h"
#include "platform/system/line_reader.h"
#include "platform/system/paths.h"
#include "services/services.h"

#include <cstdint>

namespace {

// Maps one Base64 character to its 6-bit value, for example 'A' to 0, 'b' to 27 and '9' to 61. No
// character is reported as an error.
int SymbolValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0; // '=' and anything outside the alphabet count as zero
}

constexpr size_t EncodedLineSize = 1024;

} // namespace

// Collects four 6-bit symbols into 24 bits and emits them as three bytes, high byte first. "TWFu"
// gives "Man", and the two positions added to its length of 4 form an unfinished group that is
// dropped. With the 7 characters "TWFuQUI" the first of the two added positions completes the
// second group, so the result is "ManAB".
std::string DecodeBase64(const std::string& text) {
    std::string padded = text;
    // The added positions count as symbols of value 0; they can complete a group.
    while (padded.size() % 3 != 0)
        padded.push_back('\0');
    std::string out;
    out.reserve(padded.size() / 4 * 3 + 1);
    uint32_t group = 0;
    int symbols = 0;
    for (char ch : padded) {
        unsigned char c = static_cast<unsigned char>(ch);
        // White space is skipped before counting, so a line break inside the text does not shift
        // the grouping.
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        group = (group << 6) | static_cast<uint32_t>(SymbolValue(c));
        if (++symbols == 4) {
            for (int shift = 16; shift >= 0; shift -= 8) {
                char byte = static_cast<char>((group >> shift) & 0xFF);
                // Dropping zero bytes is also what removes the '=' padding: "QUI=" decodes to 'A',
                // 'B' and a zero byte, and two characters remain.
                if (byte != 0) out.push_back(byte);
            }
            group = 0;
            symbols = 0;
        }
    }
    return out;
}

void ReadDealerInfo() {
    platform::system::LineReader reader(EncodedLineSize - 1);
    std::string path =
        settings_text::FindFileNoCase(platform::system::JoinPath(Shell.ProgramDirectory, "dealer.inf"));
    if (!reader.Open(path)) {
        DealerInfo.DealerInfoPresent = 0;
        return;
    }
    // The first non-empty line must be exactly "~". Otherwise texts from an earlier read are
    // cleared as well.
    std::string first;
    ReadTextLine(first, DealerTextCapacities[0], reader);
    if (first != "~") {
        DealerInfo.DealerTexts = {};
        DealerInfo.DealerInfoPresent = 0;
        return;
    }
    // One physical line per text, so an empty text cannot move the ones after it.
    for (size_t i = 0; i < DealerInfo.DealerTexts.size(); ++i) {
        std::string line;
        // A file with too few lines gives empty texts for the rest and still counts as present.
        if (!reader.Next(line)) line.clear();
        std::string decoded = DecodeBase64(line);
        if (decoded.size() > DealerTextCapacities[i] - 1) decoded.resize(DealerTextCapacities[i] - 1);
        DealerInfo.DealerTexts[i] = decoded;
    }
    DealerInfo.DealerInfoPresent = 1;
}

bool IsAllowedUrl(const std::string& url) {
    for (char ch : url) {
        // The unsigned cast keeps bytes from 0x80 up out of the control-character test where char
        // is signed.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == ' ') return false;
    }
    std::string lower = platform::system::ToLowerAscii(url);
    auto hasBody = [&](const std::string& prefix) {
        return lower.rfind(prefix, 0) == 0 && lower.size() > prefix.size();
    };
    return hasBody("http://") || hasBody("https://") || hasBody("mailto:");
}

std::string DealerContactUrl() {
    if (DealerInfo.DealerInfoPresent != 1) return {};
    const std::string& url = DealerInfo.DealerTexts[5];
    return IsAllowedUrl(url) ? url : std::string();
}
