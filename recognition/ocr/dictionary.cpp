// Word list reading and the look-up and suggestion rules of proof-reading.
#include "recognition/ocr/dictionary.h"

#include "platform/system/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace {

// The cast matters: tolower is undefined for a negative char other than EOF, which bytes from 0x80
// up give where char is signed.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A single final "s" (not "ss") on a word of two characters or more.
bool SingleS(const std::string& w) {
    // The size test runs first, so size() - 2 cannot wrap on an empty or one-letter word.
    return w.size() >= 2 && w.back() == 's' && w[w.size() - 2] != 's';
}

bool EndsInStop(const std::string& w) {
    return !w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == ':' || w.back() == ';');
}

bool ReadWhole(const std::string& path, std::string* bytes, WordListFault* fault) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return *fault = WordListFault::CannotOpen, false;
    char buffer[65536];
    size_t n;
    // fread returns 0 at the end of the file and on an error alike, so ferror decides between them
    // after the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        // Tested before the append, so the buffer never grows past the bound.
        if (bytes->size() + n > kWordListMaxBytes) return *fault = WordListFault::TooLarge, false;
        bytes->append(buffer, n);
    }
    if (std::ferror(f.get())) return *fault = WordListFault::CannotOpen, false;
    return true;
}

} // namespace

WordListFault ReadWordList(const std::string& path, std::vector<std::string>* words) {
    words->clear();
    std::string bytes;
    WordListFault fault = WordListFault::None;
    if (!ReadWhole(path, &bytes, &fault)) return fault;
    return DecodeWordList(bytes, words);
}

WordListFault DecodeWordList(const std::string& bytes, std::vector<std::string>* words) {
    words->clear();
    if (bytes.size() > kWordListMaxBytes) return WordListFault::TooLarge;
    WordListFault fault = WordListFault::None;
    std::vector<std::string> list;
    std::string token;
    // Ends the current token. The length is tested before the "***" filter, so an overlong token
    // is a fault even if it would have been passed over. Runs of white space arrive here with an
    // empty token and add nothing.
    auto flush = [&]() {
        if (token.empty()) return WordListFault::None;
        if (token.size() > kWordMaxLength) return WordListFault::WordTooLong;
        if (token.find("***") == std::string::npos) {
            if (list.size() >= kWordListMaxWords) return WordListFault::TooLarge;
            list.push_back(Lower(token));
        }
        token.clear();
        return WordListFault::None;
    };
    for (unsigned char c : bytes) {
        // White space has to be tested before the control bytes, since tab and newline also lie
        // below 0x20.
        if (Space(c)) {
            if ((fault = flush()) != WordListFault::None) return fault;
            continue;
        }
        if (c < 0x20 || c == 0x7F) return WordListFault::NotText;
        // Stops a file without white space early: the token reaches at most 256 bytes, and flush
        // refuses one of exactly that length.
        if (token.size() > kWordMaxLength) return WordListFault::WordTooLong;
        token += char(c);
    }
    // The last word may have no white space after it.
    if ((fault = flush()) != WordListFault::None) return fault;
    *words = std::move(list);
    return WordListFault::None;
}

bool LookUpWord(const std::vector<std::string>& words, const std::string& word) {
    std::string w = Lower(word);
    // A word the list holds as it stands is found, whatever words come before it (the final stop
    // below is dropped for good once seen, which would miss a listed "etc.").
    if (std::find(words.begin(), words.end(), w) != words.end()) return true;
    for (const std::string& d : words) {
        if (w == d) return true;
        if (SingleS(d)) {
            // A listed "cats" finds "cat".
            if (w == d.substr(0, d.size() - 1)) return true;
            continue; // that comparison alone decides for this word of the list
        }
        if (SingleS(w)) {
            if (w.substr(0, w.size() - 1) == d) return true;
            continue;
        }
        if (EndsInStop(w)) {
            // With the list dog, cat and the word "cat.", the stop goes at dog and the plain
            // comparison then succeeds at cat.
            w.pop_back(); // removed for good
            if (w == d) return true;
        }
    }
    return false;
}

// Compares letters position by position first, then searches for them in order if too few agree.
// For 8 letters, listed words of 4 to 16 letters are considered and 6 matches are needed; for 5
// letters, 2 to 10 and 3.
Suggestions SuggestWords(const std::vector<std::string>& words, const std::string& word) {
    Suggestions out;
    const std::string w = Lower(word);
    const size_t L = w.size();
    const size_t low = (2 * L) / 4, high = 2 * L;
    const int need = int(1.5 * double((2 * L) / 4));
    std::vector<bool> free(L);
    for (size_t i = 0; i < L; ++i) free[i] = std::isdigit(static_cast<unsigned char>(w[i])) || w[i] == '?';
    int bestM = -1, bestMisses = 0;
    for (const std::string& d : words) {
        if (d.size() < low || d.size() > high) continue;
        int m = 0;
        for (size_t i = 0; i < L && i < d.size(); ++i)
            if (!free[i] && w[i] == d[i]) ++m;
        int misses = 0;
        // The second try allows for letters the word lacks: "hose" agrees with "horse" in only two
        // places, but the ordered search finds all four letters and passes over one, the r.
        if (m <= 2 || m < need) {
            m = 0;
            size_t at = 0;
            for (size_t i = 0; i < L && misses <= 2 && at < d.size(); ++i) {
                if (free[i]) continue;
                const size_t hit = d.find(w[i], at);
                if (hit == std::string::npos) {
                    misses += int(d.size() - at); // the search passed over the rest
                    break;
                }
                misses += int(hit - at);
                if (misses > 2) break;
                ++m;
                at = hit + 1;
            }
        }
        // At least three matches are needed whatever the length, so an empty word or one with
        // fewer than three usable letters gets no suggestions.
        if (misses > 2 || m < 3 || m < need) continue;
        out.words.push_back(d);
        // On equal matches, either fewer misses or a shorter word replaces the best; a full tie
        // keeps the earlier one.
        if (m > bestM || (m == bestM && misses < bestMisses) || (m == bestM && d.size() < out.best.size()))
            bestM = m, bestMisses = misses, out.best = d;
        // The limit applies in list order, before sorting, so later words are not considered for
        // best either.
        if (out.words.size() >= kSuggestionLimit) break;
    }
    std::sort(out.words.begin(), out.words.end());
    return out;
}

bool AddWordToList(const std::string& path, std::string word) {
    if (EndsInStop(word)) word.pop_back();
    std::string bytes;
    // The handle lives only within this if, so the file is closed before the writer opens the same
    // path. An oversized file or a failed read returns before any writing starts.
    if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose); f) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
            if (bytes.size() + n > kWordListMaxBytes) return false;
            bytes.append(buffer, n);
        }
        if (std::ferror(f.get())) return false;
    }
    // The word keeps its case in the file; DecodeWordList lowers it on reading.
    bytes += word;
    bytes += '\n';
    platform::system::AtomicFileWriter writer;
    if (!writer.Open(path)) return false;
    writer.Write(bytes);
    return writer.Commit();
}
