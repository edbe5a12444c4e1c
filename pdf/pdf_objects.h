// PDF objects and the tokenizer/parser that reads them from a byte range. Every read is bounded
// by the range it is given, nesting is limited, and nothing is followed here: references stay
// references until the document resolves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf {

enum class PdfType { Null, Bool, Int, Real, String, Name, Array, Dict, Ref, Stream, Keyword };

struct PdfObject;
using PdfArray = std::vector<PdfObject>;
using PdfDict = std::vector<std::pair<std::string, PdfObject>>;

// Deepest nesting of arrays and dictionaries accepted; deeper input is refused, never recursed.
inline constexpr int kPdfMaxNesting = 64;

struct PdfObject {
    PdfType type = PdfType::Null;
    bool boolean = false;
    int64_t integer = 0;    // Int; the object number of a Ref
    double real = 0;        // Real (also set for Int)
    int64_t generation = 0; // Ref
    std::string text;       // String bytes, Name without its slash, Keyword
    std::shared_ptr<PdfArray> array;
    std::shared_ptr<PdfDict> dict; // Dict and Stream
    // Stream: where its data start in the bytes it was read from, and how many bytes they take.
    uint64_t streamOffset = 0;
    uint64_t streamLength = 0;
    bool streamCut = false; // no "endstream" followed: the data run to the end of a cut file

    bool IsNull() const { return type == PdfType::Null; }
    bool IsNumber() const { return type == PdfType::Int || type == PdfType::Real; }
    bool IsName(std::string_view name) const { return type == PdfType::Name && text == name; }
    bool IsDict() const { return type == PdfType::Dict || type == PdfType::Stream; }
    // A dictionary's (or stream dictionary's) value for the key, or nullptr.
    const PdfObject* Get(std::string_view key) const;
    double Number(double fallback = 0) const { return IsNumber() ? real : fallback; }

    static PdfObject MakeInt(int64_t v);
    static PdfObject MakeName(std::string name);
    static PdfObject MakeRef(int64_t number, int64_t generation);
};

// Reads tokens and objects from bytes[begin, end). Positions are offsets into the whole buffer.
class PdfParser {
  public:
    PdfParser(std::string_view bytes, uint64_t begin, uint64_t end);
    PdfParser(std::string_view bytes) : PdfParser(bytes, 0, bytes.size()) {}

    uint64_t Position() const { return pos_; }
    void Seek(uint64_t pos) { pos_ = pos < begin_ ? begin_ : pos > end_ ? end_ : pos; }
    bool AtEnd() {
        SkipSpace();
        return pos_ >= end_;
    }
    // Skips white space and comments.
    void SkipSpace();
    // Reads one object (with "n g R" folded into a reference). An operator or other bare word comes
    // back as a Keyword. False at the end, on malformed input or too deep nesting.
    bool ReadObject(PdfObject& out);
    // Reads "n g obj" and the object after it; a dictionary followed by "stream" becomes a Stream
    // whose data start is set (its length is left for the document to settle).
    bool ReadIndirect(int64_t& number, int64_t& generation, PdfObject& out);
    // Reads a bare word at the position (after white space): "xref", "trailer", "endobj" ...
    bool ReadKeyword(std::string& word);
    // True when the next token is this keyword (consumed); otherwise the position is kept.
    bool TakeKeyword(std::string_view word);

  private:
    bool ReadValue(PdfObject& out, int depth, bool inArray);
    bool ReadNumberToken(PdfObject& out);
    bool ReadLiteralString(std::string& out);
    bool ReadHexString(std::string& out);
    bool ReadName(std::string& out);

    std::string_view bytes_;
    uint64_t begin_ = 0;
    uint64_t end_ = 0;
    uint64_t pos_ = 0;
};

bool IsPdfWhite(unsigned char c);
bool IsPdfDelimiter(unsigned char c);

} // namespace pdf
