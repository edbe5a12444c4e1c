// Fuzzes the text store as the table and proof-reading read it back: the input is a few string
// records (offset, length, angle) and then the store file's bytes. Each string is read, split
// into words, given a suggestion in its words' case and a reading direction; a string read whole
// is appended again and must read back as it was.
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/ocr/proofreading.h"
#include "recognition/text_strings/text_strings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The folder is made on the first call and kept for the process. mkdtemp fills in the X's in place
// and returns null on failure, which falls back to the current directory. The closing slash lets
// callers append a bare file name.
const std::string& WorkFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".") + "/";
    }();
    return folder;
}

// Joins the bytes as unsigned, so a high top byte is not shifted into a sign bit; FF FF FF FF
// comes out as -1, which lets records carry negative offsets and lengths.
int32_t Le32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// Four bytes of offset, four of length and one that picks the angle.
constexpr size_t kRecordBytes = 9;

} // namespace

// Fills the string table and the store file from the input, then checks each string that can be
// read. A broken rule traps, while an input too short for its records is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t count = data[0] % 16;
    if (size < 1 + count * kRecordBytes) return 0;
    ApplicationDefaults.OcrTextFilePath = WorkFolder() + "OCRTEMP.TXT";
    // Lets go of the last store before its file is rewritten below.
    TextStrings.TextStoreFile.reset();
    // With two records the store's bytes start at 19.
    const size_t storeAt = 1 + count * kRecordBytes;
    FILE* f = std::fopen(TextStorePath().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data + storeAt, 1, size - storeAt, f) == size - storeAt;
    if (std::fclose(f) != 0 || !written) return 0;

    // Besides quarter turns, the list has negative, full-turn and huge angles to test the
    // direction's range.
    static const double kAngles[] = {0, 900, 1800, 2700, -900, 3600, 450, -1e300, 1e300};
    // This is the last index, not a count, so no records gives -1.
    TextStrings.TextStringLast = int32_t(count) - 1;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = data + 1 + i * kRecordBytes;
        TextStringRecord t;
        t.StoreOffset = Le32(r);
        t.Length = Le32(r + 4);
        t.Angle = kAngles[r[8] % (sizeof kAngles / sizeof kAngles[0])];
        TextStrings.TextStringTable[i] = t;
        TextStrings.TextInkBoxTable[i] = {};
    }
    for (size_t i = 0; i < count; ++i) {
        std::string text;
        TextFontRecord font;
        if (!ReadTextString(int(i), &text, &font)) continue;
        if (text.size() > size_t(kTextStringMaxLength)) __builtin_trap();
        const int direction = ReadingDirectionOf(TextStrings.TextStringTable[i].Angle);
        if (direction < 0 || direction >= 360) __builtin_trap();
        const std::vector<WordSpan> words = SplitWords(text);
        if (words.size() > kProofreadWordLimit) __builtin_trap();
        for (const WordSpan& w : words) {
            if (w.first < 0 || w.last < w.first || size_t(w.last) >= text.size()) __builtin_trap();
            // The span's last index is inclusive: 2 to 4 is three characters.
            const std::string word = text.substr(size_t(w.first), size_t(w.last - w.first + 1));
            if (word.find(' ') != std::string::npos) __builtin_trap();
            // The result takes its length from the second argument, the suggestion, not from the
            // word.
            if (MatchWordCase(word, text).size() != text.size()) __builtin_trap();
        }
        // A string read back must survive another trip through the store unchanged.
        if (TextStrings.TextStringLast >= kTextStringLastMax || !TextStrings.TextStoreFile) continue;
        const int64_t offset = AppendTextStoreEntry(TextStrings.TextStoreFile.get(), text, font);
        if (offset < 0) continue;
        // The copy borrows the slot after the last string; the limit check above keeps the index
        // within bounds.
        const int32_t copy = ++TextStrings.TextStringLast;
        TextStringRecord t;
        t.StoreOffset = int32_t(offset);
        t.Length = int32_t(text.size());
        TextStrings.TextStringTable[size_t(copy)] = t;
        std::string again;
        TextFontRecord fontAgain;
        if (!text.empty() && !ReadTextString(copy, &again, &fontAgain)) __builtin_trap();
        if (!text.empty() && (again != text || fontAgain.Weight != font.Weight ||
                              fontAgain.CharSet != font.CharSet || fontAgain.Italic != font.Italic))
            __builtin_trap();
        // Gives the slot back, so the next string's copy uses the same one.
        TextStrings.TextStringTable[size_t(copy)] = {};
        --TextStrings.TextStringLast;
    }
    TextStrings.TextStoreFile.reset();
    TextStrings.TextStringLast = -1;
    return 0;
}
