// The PDF tokenizer and object parser: a cursor over a bounded range of bytes.
#include "pdf/pdf_objects.h"

#include <cmath>

namespace pdf {

// Turns a bounded stretch of PDF bytes into PdfObject values by recursive descent over one shared
// cursor, pos_. ReadObject and ReadIndirect both go through ReadValue, which skips white space and
// comments, picks a reader by the first character and calls itself for the contents of arrays and
// dictionaries. The token readers expect the cursor to stand on their first character already, so
// the space has to be skipped before them. A false result means the bytes did not parse; some
// readers then put the cursor back, while others leave it past the bad byte so that a repeated
// read moves on.
bool IsPdfWhite(unsigned char c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
// Delimiters end a name, keyword or number without any white space, which is how "/Type/Page"
// comes apart into two names.
bool IsPdfDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Linear search in file order, so the first of duplicate keys wins. It tests the dictionary
// pointer and not the type, so streams answer as well. A key stored with a null value gives a
// pointer to a null object, whereas an absent key gives nullptr. The pointer refers into the
// dictionary and lasts only as long as that stays alive and unchanged.
const PdfObject* PdfObject::Get(std::string_view key) const {
    if (!dict) return nullptr;
    for (const auto& [k, v] : *dict)
        if (k == key) return &v;
    return nullptr;
}
PdfObject PdfObject::MakeInt(int64_t v) {
    PdfObject o;
    o.type = PdfType::Int;
    o.integer = v;
    // The value is kept as a double too, so code that accepts either kind of number can read real
    // without testing the type.
    o.real = double(v);
    return o;
}
PdfObject PdfObject::MakeName(std::string name) {
    PdfObject o;
    o.type = PdfType::Name;
    o.text = std::move(name);
    return o;
}
PdfObject PdfObject::MakeRef(int64_t number, int64_t generation) {
    PdfObject o;
    o.type = PdfType::Ref;
    // A reference keeps its object number in integer, the field that holds the value of an Int;
    // the type has to be tested before the field is used.
    o.integer = number;
    o.generation = generation;
    return o;
}

// The range is clamped to the bytes, and a begin beyond the end gives an empty range instead of an
// error. Positions stay offsets into the whole of bytes, not into the range.
PdfParser::PdfParser(std::string_view bytes, uint64_t begin, uint64_t end) : bytes_(bytes) {
    end_ = end > bytes.size() ? bytes.size() : end;
    begin_ = begin > end_ ? end_ : begin;
    pos_ = begin_;
}

void PdfParser::SkipSpace() {
    while (pos_ < end_) {
        const unsigned char c = uint8_t(bytes_[pos_]);
        if (IsPdfWhite(c)) {
            ++pos_;
        } else if (c == '%') {
            // Stops at the line break, which the outer loop then takes as white space.
            while (pos_ < end_ && bytes_[pos_] != '\n' && bytes_[pos_] != '\r')
                ++pos_;
        } else {
            break;
        }
    }
}

bool PdfParser::ReadKeyword(std::string& word) {
    SkipSpace();
    word.clear();
    while (pos_ < end_) {
        const unsigned char c = uint8_t(bytes_[pos_]);
        if (IsPdfWhite(c) || IsPdfDelimiter(c)) break;
        // Characters past 256 are dropped but still stepped over, so the cursor ends behind the
        // whole token and its tail is not read as another word.
        if (word.size() < 256) word.push_back(char(c));
        ++pos_;
    }
    return !word.empty();
}

// Compares a whole token, so "object" does not pass for "obj". On a mismatch the cursor returns to
// where it was before the skipped space.
bool PdfParser::TakeKeyword(std::string_view word) {
    const uint64_t save = pos_;
    std::string got;
    if (ReadKeyword(got) && got == word) return true;
    pos_ = save;
    return false;
}

bool PdfParser::ReadNumberToken(PdfObject& out) {
    // sign, digits, one point; anything else ends the token
    const uint64_t start = pos_;
    bool negative = false, point = false, digits = false;
    if (pos_ < end_ && (bytes_[pos_] == '+' || bytes_[pos_] == '-')) negative = bytes_[pos_++] == '-';
    double value = 0, scale = 1;
    int64_t whole = 0;
    bool wholeFits = true;
    while (pos_ < end_) {
        const char c = bytes_[pos_];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                scale /= 10;
                value += (c - '0') * scale;
            } else {
                value = value * 10 + (c - '0');
                // Checked before multiplying: at the limit, 922337203685477579, times 10 plus 9
                // still fits in 64 bits. Once passed, whole stops growing and the number comes out
                // as a Real from value; INT64_MAX itself already does.
                if (whole > (INT64_MAX - 9) / 10)
                    wholeFits = false;
                else
                    whole = whole * 10 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++pos_;
    }
    // A bare sign or point is not a number; the cursor goes back so that the caller decides how to
    // move on.
    if (!digits) {
        pos_ = start;
        return false;
    }
    // Stray characters glued to a number ("12abc") end the token here; the next read sees them.
    if (!point && wholeFits) {
        out = PdfObject::MakeInt(negative ? -whole : whole);
    } else {
        out = PdfObject{};
        out.type = PdfType::Real;
        // A run of digits too long for a double reaches infinity and is stored as 0.
        out.real = std::isfinite(value) ? (negative ? -value : value) : 0;
    }
    return true;
}

bool PdfParser::ReadLiteralString(std::string& out) {
    // at '('
    ++pos_;
    // Counts open parentheses, so balanced ones need no escape: "(a(b)c)" gives "a(b)c". Escaped
    // ones arrive through the default case below and leave the count alone.
    int depth = 1;
    out.clear();
    while (pos_ < end_) {
        char c = bytes_[pos_++];
        if (c == '\\') {
            if (pos_ >= end_) return false;
            c = bytes_[pos_++];
            switch (c) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case '\r':
                // A backslash before a line end joins the two lines, and CR LF counts as one line
                // end.
                if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
                break;
            case '\n':
                break;
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    // Up to three octal digits in all: \101 gives 65, "A". Three digits can reach
                    // 511, so the value is cut to its low byte below.
                    for (int k = 0; k < 2 && pos_ < end_ && bytes_[pos_] >= '0' && bytes_[pos_] <= '7'; ++k)
                        v = v * 8 + (bytes_[pos_++] - '0');
                    out.push_back(char(v & 0xFF));
                } else {
                    out.push_back(c);
                }
            }
        } else if (c == '(') {
            ++depth;
            out.push_back(c);
        } else if (c == ')') {
            if (--depth == 0) return true;
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return false;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool PdfParser::ReadHexString(std::string& out) {
    ++pos_; // '<'
    out.clear();
    int high = -1;
    while (pos_ < end_) {
        const char c = bytes_[pos_++];
        if (c == '>') {
            // An odd last digit is taken as if a 0 followed: "<486>" gives the bytes 48 and 60
            // hex.
            if (high >= 0) out.push_back(char(high << 4));
            return true;
        }
        const int v = HexDigit(c);
        if (v < 0) {
            if (IsPdfWhite(uint8_t(c))) continue;
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high << 4 | v));
            high = -1;
        }
    }
    return false;
}

bool PdfParser::ReadName(std::string& out) {
    ++pos_; // '/'
    out.clear();
    while (pos_ < end_) {
        const unsigned char c = uint8_t(bytes_[pos_]);
        if (IsPdfWhite(c) || IsPdfDelimiter(c)) break;
        ++pos_;
        if (c == '#') {
            // Both digits must lie within the range before either is consumed: "A#20B" becomes "A
            // B", while in "A#2" the "#" stays as an ordinary character.
            const int h = pos_ < end_ ? HexDigit(bytes_[pos_]) : -1;
            const int l = pos_ + 1 < end_ ? HexDigit(bytes_[pos_ + 1]) : -1;
            if (h >= 0 && l >= 0) {
                out.push_back(char(h << 4 | l));
                pos_ += 2;
                continue;
            }
        }
        if (out.size() < 4096) out.push_back(char(c));
    }
    return true;
}

bool PdfParser::ReadObject(PdfObject& out) {
    return ReadValue(out, 0, false);
}

// Keywords that are not true, false or null come back as type Keyword with a true result, leaving
// the caller to judge them. inArray turns off the look-ahead for references, because the array
// loop folds them itself. On failure out may hold a partly read value.
bool PdfParser::ReadValue(PdfObject& out, int depth, bool inArray) {
    // Bounds the recursion, so deeply nested input fails instead of exhausting the stack.
    if (depth > kPdfMaxNesting) return false;
    SkipSpace();
    if (pos_ >= end_) return false;
    out = PdfObject{};
    const char c = bytes_[pos_];
    if (c == '/') {
        out.type = PdfType::Name;
        return ReadName(out.text);
    }
    if (c == '(') {
        out.type = PdfType::String;
        return ReadLiteralString(out.text);
    }
    if (c == '<') {
        if (pos_ + 1 < end_ && bytes_[pos_ + 1] == '<') {
            pos_ += 2;
            out.type = PdfType::Dict;
            out.dict = std::make_shared<PdfDict>();
            for (;;) {
                SkipSpace();
                if (pos_ >= end_) return false;
                if (bytes_[pos_] == '>') {
                    if (pos_ + 1 < end_ && bytes_[pos_ + 1] == '>') {
                        pos_ += 2;
                        return true;
                    }
                    return false;
                }
                if (bytes_[pos_] != '/') {
                    // A damaged key: skip the stray token so that the rest can still be read.
                    PdfObject junk;
                    const uint64_t before = pos_;
                    // The cursor must have advanced, or the loop would meet the same token for
                    // ever.
                    if (!ReadValue(junk, depth + 1, false) || pos_ == before) return false;
                    continue;
                }
                std::string key;
                ReadName(key);
                PdfObject value;
                SkipSpace();
                // A key directly before the closing brackets has no value; it is stored as null
                // and the loop then handles the ">".
                if (pos_ < end_ && bytes_[pos_] == '>') {
                    out.dict->emplace_back(std::move(key), PdfObject{});
                    continue;
                }
                if (!ReadValue(value, depth + 1, false)) return false;
                // An operator or "endobj" in a value's place means the dictionary was never
                // closed, so it is refused as a whole.
                if (value.type == PdfType::Keyword && value.text != "null") return false;
                if (value.type == PdfType::Keyword) value = PdfObject{};
                out.dict->emplace_back(std::move(key), std::move(value));
            }
        }
        out.type = PdfType::String;
        return ReadHexString(out.text);
    }
    if (c == '[') {
        ++pos_;
        out.type = PdfType::Array;
        out.array = std::make_shared<PdfArray>();
        for (;;) {
            SkipSpace();
            if (pos_ >= end_) return false;
            if (bytes_[pos_] == ']') {
                ++pos_;
                return true;
            }
            PdfObject item;
            if (!ReadValue(item, depth + 1, true)) return false;
            if (item.type == PdfType::Keyword) {
                // In "[1 2 3 0 R]" the four integers are already stored when R arrives; the last
                // two become the reference 3 0, leaving 1, 2 and the reference.
                if (item.text == "R" && out.array->size() >= 2) {
                    // "n g R" inside an array: fold the two integers before it.
                    PdfObject gen = out.array->back();
                    out.array->pop_back();
                    PdfObject num = out.array->back();
                    out.array->pop_back();
                    if (num.type != PdfType::Int || gen.type != PdfType::Int) return false;
                    out.array->push_back(PdfObject::MakeRef(num.integer, gen.integer));
                    continue;
                }
                if (item.text == "null")
                    item = PdfObject{};
                else
                    return false;
            }
            out.array->push_back(std::move(item));
        }
    }
    if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
        // The stray closer is consumed before failing, so a caller that reads again does not stop
        // at it.
        ++pos_;
        return false;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
        if (!ReadNumberToken(out)) {
            ++pos_;
            return false;
        }
        if (out.type == PdfType::Int && out.integer >= 0 && !inArray) {
            // Outside an array a reference is folded here: look ahead for "g R".
            const uint64_t save = pos_;
            SkipSpace();
            PdfObject gen;
            if (pos_ < end_ && bytes_[pos_] >= '0' && bytes_[pos_] <= '9' && ReadNumberToken(gen) &&
                gen.type == PdfType::Int && gen.integer >= 0) {
                SkipSpace();
                // R has to stand alone: "1 0 0 RG" must stay numbers followed by an operator.
                if (pos_ < end_ && bytes_[pos_] == 'R' &&
                    (pos_ + 1 >= end_ || IsPdfWhite(uint8_t(bytes_[pos_ + 1])) ||
                     IsPdfDelimiter(uint8_t(bytes_[pos_ + 1])))) {
                    ++pos_;
                    out = PdfObject::MakeRef(out.integer, gen.integer);
                    return true;
                }
            }
            // No reference after all: the cursor returns to just behind the first integer, so that
            // the next number is read as a value of its own.
            pos_ = save;
        }
        return true;
    }
    std::string word;
    if (!ReadKeyword(word)) {
        ++pos_;
        return false;
    }
    if (word == "true" || word == "false") {
        out.type = PdfType::Bool;
        out.boolean = word == "true";
        return true;
    }
    if (word == "null") return true;
    out.type = PdfType::Keyword;
    out.text = std::move(word);
    return true;
}

// Reads "12 0 obj" and the value after it. A closing "endobj" is not consumed or required after a
// value.
bool PdfParser::ReadIndirect(int64_t& number, int64_t& generation, PdfObject& out) {
    PdfObject num, gen;
    SkipSpace();
    if (!ReadNumberToken(num) || num.type != PdfType::Int) return false;
    SkipSpace();
    if (!ReadNumberToken(gen) || gen.type != PdfType::Int) return false;
    if (!TakeKeyword("obj")) return false;
    // Set before the value is read, so the caller learns which object it was even when the value
    // fails.
    number = num.integer;
    generation = gen.integer;
    const uint64_t start = pos_;
    if (!ReadValue(out, 0, false)) {
        pos_ = start;
        return false;
    }
    if (out.type == PdfType::Keyword) {
        // An object with nothing between "obj" and "endobj" counts as null.
        if (out.text == "endobj") {
            out = PdfObject{};
            return true;
        }
        return false;
    }
    if (out.type == PdfType::Dict) {
        const uint64_t save = pos_;
        if (TakeKeyword("stream")) {
            // The data begin after CR LF or LF (a lone CR is taken as well, as damaged files have it).
            if (pos_ < end_ && bytes_[pos_] == '\r') ++pos_;
            if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
            // The dictionary stays in place under the new type. Only the offset where the data
            // begin is recorded, counted from the start of bytes; the length is not worked out
            // here, and the cursor is left at the data.
            out.type = PdfType::Stream;
            out.streamOffset = pos_;
            return true;
        }
        pos_ = save;
    }
    return true;
}

} // namespace pdf
