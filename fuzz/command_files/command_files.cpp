// Fuzzes the reading side of command files: line splitting at newlines and apostrophes, keyword
// matching and the number arguments. Keywords are not run, so no input can make the fuzzer write
// files where it points.
#include "platform/system/paths.h"
#include "shell/automation/command_reader.h"
#include "shell/automation/keywords.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CommandFileReader reader;
    reader.OpenText(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    size_t steps = 0;
    while (!reader.AtEnd() && steps++ < 100000) {
        if (!reader.ReadLine(line)) break;
        const Keyword k = MatchKeyword(platform::system::ToUpperAscii(line));
        // Keywords with arguments take numbers or a path; alternate the kinds to reach every reader.
        if (k == Keyword::None || k == Keyword::Remark) continue;
        int i = 0;
        double r = 0;
        if ((static_cast<int>(k) & 3) == 0)
            (void)reader.ReadInteger(i);
        else if ((static_cast<int>(k) & 3) == 1)
            (void)reader.ReadReal(r);
        else if ((static_cast<int>(k) & 3) == 2)
            (void)platform::system::NormalizePath(line);
        (void)reader.LineNumber();
        const size_t at = reader.Position();
        reader.Seek(at);
    }
    return 0;
}
