// The word list (".smh") that proof-reading checks recognised words against: reading it with
// bounded counts, looking a word up, suggesting similar words and adding a word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* kDefaultWordListName = "MVTDict.smh";
inline constexpr size_t kWordListMaxBytes = 16u << 20;
inline constexpr size_t kWordListMaxWords = 1000000;
inline constexpr size_t kWordMaxLength = 255;
inline constexpr size_t kSuggestionLimit = 51;

enum class WordListFault {
    None,
    CannotOpen,
    TooLarge,     // more bytes or words than the bounds
    NotText,      // a byte that no word list holds (NUL or another control character)
    WordTooLong,
};

// The words of the file in file order, in lower case; a token that holds "***" is passed over.
// A damaged file is refused whole: the list is then empty.
WordListFault ReadWordList(const std::string& path, std::vector<std::string>* words);
// The same rules over the file's bytes.
WordListFault DecodeWordList(const std::string& bytes, std::vector<std::string>* words);

// True when the word is in the list, allowing a plural "s" on either side and a final ".", ",",
// ":" or ";" on the word.
[[nodiscard]] bool LookUpWord(const std::vector<std::string>& words, const std::string& word);

struct Suggestions {
    std::vector<std::string> words; // sorted alphabetically
    std::string best;
};
// The list's words that resemble the word; digits and "?" in the word match nothing.
[[nodiscard]] Suggestions SuggestWords(const std::vector<std::string>& words, const std::string& word);

// Appends the word (a final ".", ",", ":" or ";" removed) as one line; the file is replaced whole
// or left as it was. False when it cannot be written.
bool AddWordToList(const std::string& path, std::string word);
