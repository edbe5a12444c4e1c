// Fuzzes the word list reader (".smh") and the look-up and suggestion rules over what it takes.
// A list that is taken holds only lower-case tokens without blanks, control bytes or "***", each
// within the word length, and each one is found by the look-up.
#include "recognition/ocr/dictionary.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    if (DecodeWordList(bytes, &words) != WordListFault::None) {
        if (!words.empty()) std::abort(); // refused whole
        return 0;
    }
    if (words.size() > kWordListMaxWords) std::abort();
    for (const std::string& w : words) {
        if (w.empty() || w.size() > kWordMaxLength || w.find("***") != std::string::npos) std::abort();
        for (const char c : w) {
            const auto u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u == 0x7F || std::tolower(u) != u) std::abort();
        }
    }
    // The first few words look themselves up and ask for suggestions; the last word of the input,
    // whatever it is, asks too.
    for (size_t i = 0; i < words.size() && i < 8; ++i) {
        if (!LookUpWord(words, words[i])) std::abort();
        const Suggestions s = SuggestWords(words, words[i]);
        if (s.words.size() > kSuggestionLimit) std::abort();
    }
    const size_t cut = bytes.find_last_of(" \n");
    const std::string tail = cut == std::string::npos ? bytes : bytes.substr(cut + 1);
    (void)LookUpWord(words, tail);
    (void)SuggestWords(words, tail.substr(0, kWordMaxLength));
    return 0;
}
