// File > Text > Save: the text strings as an ASCII layout.
#include "recognition/text_drawing/ascii_export.h"

#include "core/vector_store/text_table_state.h"
#include "platform/system/atomic_file.h"
#include "recognition/ocr/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Room of one output line, terminator included; longer lines are cut.
constexpr size_t kLineBytes = 4096;
// The most line breaks between two strings: a distance beyond any drawing is not written out.
constexpr int64_t kMostLineBreaks = 65536;

// The clamp keeps the value within what int64_t can hold, so the cast is defined even for extreme
// coordinates.
int64_t Trunc(double v) {
    return int64_t(std::clamp(std::trunc(v), -9.0e15, 9.0e15));
}

void AppendBlanks(std::string& line, int64_t count) {
    if (count < 1) return;
    // One byte is kept for the terminator, so a line ends at 4095 characters. The inner minimum
    // stops the unsigned subtraction from wrapping.
    const size_t room = kLineBytes - 1 - std::min(line.size(), kLineBytes - 1);
    line.append(size_t(std::min<int64_t>(count, int64_t(room))), ' ');
}

void AppendText(std::string& line, const std::string& chars) {
    const size_t room = kLineBytes - 1 - std::min(line.size(), kLineBytes - 1);
    line.append(chars, 0, std::min(room, chars.size()));
}

} // namespace

// Live strings are laid out in table order without sorting. Neighbours with equal OriginY share a
// line, and positions become character cells. Returns 0 when the file is committed, otherwise -1;
// a cancelled path choice gives -1 without a message.
int SaveTextStringsAsAscii(const std::function<bool(std::string* path)>& choosePath) {
    TextStringsState& texts = TextStrings;
    texts.TextStoreFile.reset(std::fopen(TextStorePath().c_str(), "r+b"));
    if (!texts.TextStoreFile) {
        ShowMessage(FormatMessage("%s\n%s %s", "OCR Strings do not exist", TextStorePath().c_str(),
                                  "has not been opened"),
                    "OCR Temp File Error");
        return -1;
    }
    std::string path;
    if (!choosePath || !choosePath(&path)) return -1;
    platform::system::AtomicFileWriter out;
    if (!out.Open(path)) {
        ShowMessage(FormatMessage("%s %s", path.c_str(), "has not been opened"), "Ascii File Error");
        return -1;
    }

    // Deleted strings are left out of the layout altogether: neighbours are the live strings.
    std::vector<int32_t> live;
    const int32_t last = std::min(texts.TextStringLast, kTextStringLastMax);
    for (int32_t i = 0; i <= last; ++i)
        if (texts.TextStringTable[size_t(i)].Length > 0) live.push_back(i);
    const auto at = [&](size_t k) -> const TextStringRecord& { return texts.TextStringTable[size_t(live[k])]; };

    // The leftmost string sets both the margin and the cell width. A height of 20 gives cells of
    // 14, and the width never drops below 4.
    int64_t margin = 32000;
    for (size_t k = 0; k < live.size(); ++k)
        if (double(margin) > at(k).BoxLeft) {
            margin = Trunc(at(k).BoxLeft);
            Ocr.OcrSpaceWidth = int32_t(std::clamp(Trunc(std::max(4.0, 0.7 * at(k).Height)), int64_t(0), int64_t(INT32_MAX)));
        }
    // If no string set the width, the earlier OcrSpaceWidth is used, and the minimum of 1 prevents
    // a division by zero.
    const double cell = std::max(1, Ocr.OcrSpaceWidth);

    std::string chars;
    TextFontRecord font;
    const auto textOf = [&](size_t k) {
        // A string that cannot be read becomes empty text, and the rest of the layout is still
        // written.
        if (!ReadTextString(live[k], &chars, &font)) chars.clear();
        return chars;
    };
    for (size_t k = 0; k < live.size(); ++k) {
        std::string line;
        // A left edge at 240 with margin 100 and cell 14 gives 10 blanks.
        AppendBlanks(line, Trunc((at(k).BoxLeft - double(margin)) / cell));
        AppendText(line, textOf(k));
        while (k + 1 < live.size() && at(k + 1).OriginY == at(k).OriginY) {
            // The distance runs from left edge to left edge, so the characters already written are
            // subtracted. Edges at 100 and 310 with cell 14 make 15 cells, and a string of 5
            // characters leaves 10 blanks. A result of zero or less adds none, and the texts
            // touch.
            AppendBlanks(line, Trunc((at(k + 1).BoxLeft - at(k).BoxLeft + 1) / cell) - at(k).Length);
            AppendText(line, textOf(k + 1));
            ++k;
        }
        out.Write(line);
        int64_t breaks = 1;
        if (k + 1 < live.size()) {
            const int64_t h = Trunc(std::max(at(k).Height, at(k + 1).Height));
            // Rows at 100 and 160 with height 20 give 3 breaks. Rows that overlap or go upwards
            // still get one, as does a height of 0.
            if (h > 0) breaks = Trunc(std::max(1.0, (at(k + 1).OriginY - at(k).OriginY + 1) / double(h)));
        }
        for (int64_t n = std::min(breaks, kMostLineBreaks); n > 0; --n)
            out.Write("\r\n");
    }
    // This break follows the last line's own, and it is the entire content when no string is live.
    out.Write("\r\n");
    if (texts.TextStoreFile) std::fflush(texts.TextStoreFile.get());
    texts.TextStoreFile.reset();
    if (!out.Commit()) {
        ShowMessage(FormatMessage("%s %s", path.c_str(), "has not been written"), "Ascii File Error");
        return -1;
    }
    return 0;
}
