// Object access of a PDF file held in memory: cross-reference sections newest first, objects and
// object streams read on demand and kept, the page tree, and the repair scan.
#include "pdf/pdf_document.h"

#include "pdf/pdf_filters.h"

#include <algorithm>
#include <cstring>

namespace pdf {

namespace {

// Deepest chain of stream decodes that call each other (an object stream whose /Length sits in
// another object stream ...).
constexpr int kMaxStreamDepth = 8;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A real such as 8.0 is not converted: any type other than Int gives the fallback, so callers
// choose a fallback that either is a usable default or fails their next range check.
int64_t IntOf(const PdfObject& o, int64_t fallback) {
    return o.type == PdfType::Int ? o.integer : fallback;
}

} // namespace

// Accepts an array longer than n and ignores the rest. On false, the values before the first
// non-number have already been written, so a caller must not use the buffer then.
bool ReadNumberArray(const PdfObject& array, double* values, size_t n) {
    if (array.type != PdfType::Array || !array.array || array.array->size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!(*array.array)[i].IsNumber()) return false;
        values[i] = (*array.array)[i].real;
    }
    return true;
}

int PdfDocument::Open(std::string bytes) {
    bytes_ = std::move(bytes);
    xref_.clear();
    cache_.clear();
    objectStreams_.clear();
    pages_.clear();
    pagesRead_ = false;
    repaired_ = false;
    damage_.clear();
    trailer_ = PdfObject{};
    encrypted_ = false;
    encryptNumber_ = -1;
    clearStreams_.clear();
    // The whole marker has to lie within the first 1024 bytes; other bytes may come before it.
    const size_t head = bytes_.substr(0, 1024).find("%PDF-");
    if (head == std::string::npos) {
        message_ = "Not a PDF file";
        return -1;
    }
    bool chainOk = false;
    // Each update appends its own startxref, so the search runs from the end to get the newest.
    // The 9 added below is the length of the keyword.
    const size_t sx = bytes_.rfind("startxref");
    if (sx != std::string::npos) {
        PdfParser p(bytes_, sx + 9, bytes_.size());
        PdfObject offset;
        if (p.ReadObject(offset) && offset.type == PdfType::Int && offset.integer >= 0 &&
            uint64_t(offset.integer) < bytes_.size())
            chainOk = ReadXrefChain(uint64_t(offset.integer));
    }
    // Asked once after the chain and again after a repair, since a chain can read without error
    // and still lead to no catalogue. Resolve goes through GetObject, so this already fills the
    // cache.
    auto rootUsable = [&]() {
        const PdfObject* root = trailer_.Get("Root");
        if (!root) return false;
        const PdfObject catalog = Resolve(*root);
        return catalog.IsDict();
    };
    // The order matters: the root is looked up only when the chain gave a trailer. A repair
    // replaces both xref_ and trailer_, so the second check tests the rebuilt tables, not the old
    // ones.
    if (!chainOk || !rootUsable()) {
        cache_.clear();
        if (!Reconstruct() || !rootUsable()) {
            message_ = "No cross-reference or catalogue could be found";
            return -3;
        }
    }
    if (const PdfObject* encrypt = trailer_.Get("Encrypt"); encrypt && !encrypt->IsNull()) {
        // Kept so that ReadObjectAt leaves this object alone: its strings are the input to the key
        // and must still read in the clear after encrypted_ is set.
        if (encrypt->type == PdfType::Ref) encryptNumber_ = encrypt->integer;
        const PdfObject dict = Resolve(*encrypt);
        std::string id;
        if (const PdfObject* ids = trailer_.Get("ID"); ids && ids->type == PdfType::Array && ids->array &&
                                                      !ids->array->empty() &&
                                                      (*ids->array)[0].type == PdfType::String)
            id = (*ids->array)[0].text;
        // Runs while encrypted_ is still false, so the dictionary and the ID reach the handler
        // exactly as the file has them. A missing ID is passed as an empty string.
        if (security_.Open(dict, id) != 0) {
            message_ = security_.Message();
            return -2;
        }
        // What was read to find the catalogue was read in the clear: read it again decrypted.
        encrypted_ = true;
        cache_.clear();
        objectStreams_.clear();
    }
    return 0;
}

void PdfDocument::NoteDamage(std::string what) {
    if (damage_.empty()) damage_ = std::move(what);
}

// Numbers outside 0 to kPdfMaxObjectNumber are dropped without failing the section. Because
// emplace keeps what is there, sections must be added newest first.
void PdfDocument::AddEntry(int64_t number, const PdfXrefEntry& entry) {
    if (number < 0 || number > kPdfMaxObjectNumber) return;
    // Sections are read newest first: an entry already known belongs to a later update.
    xref_.emplace(number, entry);
}

// Follows the Prev offsets from the newest section to the oldest. A failure in the first section
// returns false and leads to the repair scan; a failure further back returns true and keeps what
// was read so far.
bool PdfDocument::ReadXrefChain(uint64_t start) {
    std::set<uint64_t> seen;
    uint64_t offset = start;
    bool first = true;
    for (int section = 0; section < kPdfMaxXrefSections; ++section) {
        // The set of visited offsets ends a Prev loop, for example a section at 5000 naming 9000
        // that names 5000 again.
        if (offset >= bytes_.size() || !seen.insert(offset).second) return !first;
        PdfObject trailer;
        PdfParser p(bytes_, offset, bytes_.size());
        bool ok;
        // No "xref" keyword means a cross-reference stream, which is read from the offset itself
        // because its "num gen obj" line has to be parsed too.
        if (p.TakeKeyword("xref"))
            ok = ReadXrefTable(p.Position(), trailer);
        else
            ok = ReadXrefStream(offset, trailer);
        if (!ok) return !first;
        if (first) {
            // The newest trailer becomes the base; older ones below may only add keys it lacks, so
            // its Root wins over theirs.
            trailer_ = trailer;
            first = false;
        } else if (trailer.dict) {
            // Keys an update left out stay as the older trailer had them.
            for (const auto& [k, v] : *trailer.dict)
                if (!trailer_.Get(k)) trailer_.dict->emplace_back(k, v);
        }
        // A hybrid file's table names a cross-reference stream with the objects of its update.
        if (const PdfObject* xs = trailer.Get("XRefStm"); xs && xs->type == PdfType::Int && xs->integer > 0 &&
                                                          uint64_t(xs->integer) < bytes_.size() &&
                                                          seen.insert(uint64_t(xs->integer)).second) {
            PdfObject ignored;
            (void)ReadXrefStream(uint64_t(xs->integer), ignored);
        }
        // Taken from this section's own trailer. The merged trailer_ keeps the newest Prev and
        // would point back to a section already visited.
        const PdfObject* prev = trailer.Get("Prev");
        if (!prev || !prev->IsNumber()) return true;
        const double v = prev->real;
        // Checked as a double before the conversion, since turning a negative or too large double
        // into an unsigned integer is undefined.
        if (v < 0 || v >= double(bytes_.size())) return true;
        offset = uint64_t(v);
    }
    return true;
}

// Reads subsections of the form "first count" followed by count entries, until "trailer" turns up.
// Entries go into xref_ as they are read, so those before a syntax error stay there even when this
// returns false.
bool PdfDocument::ReadXrefTable(uint64_t offset, PdfObject& trailer) {
    PdfParser p(bytes_, offset, bytes_.size());
    for (;;) {
        if (p.TakeKeyword("trailer")) break;
        PdfObject first, count;
        if (!p.ReadObject(first) || first.type != PdfType::Int || !p.ReadObject(count) ||
            count.type != PdfType::Int)
            return false;
        if (first.integer < 0 || count.integer < 0 || first.integer > kPdfMaxObjectNumber) return false;
        // Each entry takes at least 18 bytes; a count beyond what the file holds is cut to it.
        const uint64_t remaining = bytes_.size() - std::min<uint64_t>(p.Position(), bytes_.size());
        // The smallest of three bounds. With 100 bytes left, at most 100 / 18 + 1 = 6 entries are
        // tried; with first = 8388600, at most 8388608 - 8388600 = 8. A huge count therefore
        // cannot drive the loop.
        const int64_t n = std::min<int64_t>(
            {count.integer, int64_t(remaining / 18 + 1), kPdfMaxObjectNumber + 1 - first.integer});
        for (int64_t i = 0; i < n; ++i) {
            PdfObject off, gen;
            std::string kind;
            if (!p.ReadObject(off) || !p.ReadObject(gen) || !p.ReadKeyword(kind)) return false;
            if (off.type != PdfType::Int || gen.type != PdfType::Int) return false;
            // Starts as type 0, and stays so for "f" and for an "n" whose offset is 0 or past the
            // end.
            PdfXrefEntry e;
            if (kind == "n" && off.integer > 0 && uint64_t(off.integer) < bytes_.size()) {
                e.type = 1;
                e.offset = uint64_t(off.integer);
                e.generation = gen.integer;
            } else if (kind != "n" && kind != "f") {
                return false;
            }
            // Free entries are stored as well: an object deleted by a newer update must hide the
            // definition an older section still lists.
            AddEntry(first.integer + i, e);
        }
    }
    return p.ReadObject(trailer) && trailer.type == PdfType::Dict;
}

// The entries are packed binary rows in the stream's data, and the stream's own dictionary doubles
// as the trailer.
bool PdfDocument::ReadXrefStream(uint64_t offset, PdfObject& trailer) {
    PdfParser p(bytes_, offset, bytes_.size());
    int64_t number = 0, generation = 0;
    PdfObject stream;
    if (!p.ReadIndirect(number, generation, stream) || stream.type != PdfType::Stream) return false;
    const PdfObject* type = stream.Get("Type");
    if (!type || !type->IsName("XRef")) return false;
    // Must come before decoding, which takes the raw data by streamLength. If Length is a
    // reference to an object not listed yet, it resolves to null and the end is found by searching
    // for "endstream".
    SettleStreamLength(stream);
    std::string data;
    if (DecodeStream(stream, kPdfDefaultDecodeLimit, data) < 0) return false;
    double w[3];
    const PdfObject* wObj = stream.Get("W");
    if (!wObj || !ReadNumberArray(*wObj, w, 3)) return false;
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        // Eight bytes is the most that field() can shift into its 64-bit value without losing the
        // top ones.
        if (w[i] < 0 || w[i] > 8) return false;
        widths[i] = int(w[i]);
    }
    const int row = widths[0] + widths[1] + widths[2];
    // A row of zero bytes would never advance through the data, so the bound against data.size()
    // could not end the loop.
    if (row <= 0) return false;
    const int64_t size = stream.Get("Size") ? IntOf(*stream.Get("Size"), 0) : 0;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    const PdfObject* index = stream.Get("Index");
    if (index && index->type == PdfType::Array && index->array) {
        // Index holds pairs of first number and count; an odd value at the end is ignored. A value
        // that is not an integer becomes -1 and fails the range check below.
        for (size_t i = 0; i + 1 < index->array->size(); i += 2)
            ranges.emplace_back(IntOf((*index->array)[i], -1), IntOf((*index->array)[i + 1], -1));
    } else {
        // Without Index the rows cover the objects from 0 up to Size.
        ranges.emplace_back(0, size);
    }
    size_t at = 0;
    // Reads a big-endian number and moves the shared cursor, so the three fields have to be read
    // in order. With W [1 2 1] the row 01 01 0A 00 gives type 1, offset 0x010A = 266 and
    // generation 0. The caller checks that a full row is left.
    auto field = [&](int width) {
        uint64_t v = 0;
        for (int k = 0; k < width; ++k)
            v = v << 8 | uint8_t(data[at++]);
        return v;
    };
    for (const auto& [first, count] : ranges) {
        if (first < 0 || count < 0 || first > kPdfMaxObjectNumber) return false;
        for (int64_t i = 0; i < count && first + i <= kPdfMaxObjectNumber; ++i) {
            // Data that end early are not an error: the rows read so far are kept.
            if (at + size_t(row) > data.size()) break;
            // A type field of width 0 means every row is type 1, an object at an offset.
            const uint64_t t = widths[0] == 0 ? 1 : field(widths[0]);
            const uint64_t f2 = field(widths[1]);
            const uint64_t f3 = field(widths[2]);
            // Type 0, an unknown type or an offset outside the file leaves the default type 0
            // entry, which is still added and hides older ones.
            PdfXrefEntry e;
            if (t == 1 && f2 > 0 && f2 < bytes_.size()) {
                e.type = 1;
                e.offset = f2;
                e.generation = int64_t(std::min<uint64_t>(f3, 65535));
            } else if (t == 2 && f2 <= uint64_t(kPdfMaxObjectNumber)) {
                e.type = 2;
                e.offset = f2;
                e.generation = int64_t(std::min<uint64_t>(f3, uint64_t(kPdfMaxObjectNumber)));
            }
            AddEntry(first + i, e);
        }
    }
    // Turned into a plain dictionary so that the chain can treat Root, Prev and the rest as it
    // does for a table's trailer.
    trailer = stream;
    trailer.type = PdfType::Dict;
    return true;
}

// Rebuilds xref_ by searching the bytes for "num gen obj" lines, then looks for a trailer, then
// lists the contents of object streams. The entries must be in place before the later steps, as
// these load objects through GetObject.
bool PdfDocument::Reconstruct() {
    repaired_ = true;
    xref_.clear();
    cache_.clear();
    objectStreams_.clear();
    std::map<int64_t, PdfXrefEntry> found;
    size_t at = 0;
    while ((at = bytes_.find("obj", at)) != std::string::npos) {
        const size_t objAt = at;
        at += 3;
        // Refuses longer words such as "object" but takes "obj<<", where a delimiter follows
        // directly.
        if (at < bytes_.size() && !IsPdfWhite(uint8_t(bytes_[at])) && !IsPdfDelimiter(uint8_t(bytes_[at])))
            continue;
        // Walk back over "num gen " before "obj".
        size_t q = objAt;
        // The two helpers move q backwards and return how many characters they passed. Their
        // limits of 16 and 12 keep the work for each hit small, and 12 digits fit easily in 64
        // bits.
        auto skipWhiteBack = [&]() {
            size_t n = 0;
            while (q > 0 && IsPdfWhite(uint8_t(bytes_[q - 1])) && n < 16) {
                --q;
                ++n;
            }
            return n;
        };
        auto digitsBack = [&]() {
            size_t n = 0;
            while (q > 0 && IsDigit(bytes_[q - 1]) && n < 12) {
                --q;
                ++n;
            }
            return n;
        };
        // "endobj" drops out here, as no white space stands before its "obj". For "12 0 obj" at
        // offset 0, q goes from 5 to 4 to 3, where genAt is set, then to 2 and 0, giving number
        // 12, generation 0 and offset 0.
        if (skipWhiteBack() == 0 || digitsBack() == 0) continue;
        const size_t genAt = q;
        if (skipWhiteBack() == 0 || digitsBack() == 0) continue;
        // Whatever stands before the number must separate it; this also rejects a number of more
        // than 12 digits, whose tail alone would otherwise be taken.
        if (q > 0 && !IsPdfWhite(uint8_t(bytes_[q - 1])) && !IsPdfDelimiter(uint8_t(bytes_[q - 1]))) continue;
        const int64_t number = std::strtoll(bytes_.c_str() + q, nullptr, 10);
        const int64_t gen = std::strtoll(bytes_.c_str() + genAt, nullptr, 10);
        if (number <= 0 || number > kPdfMaxObjectNumber) continue;
        PdfXrefEntry e;
        e.type = 1;
        e.offset = q;
        e.generation = gen;
        found[number] = e; // the last definition in the file is the newest
    }
    // Needed before the GetObject calls below, which find objects through xref_.
    xref_ = found;
    // The newest trailer naming a catalogue, else a cross-reference stream's dictionary.
    PdfObject best;
    at = 0;
    while ((at = bytes_.find("trailer", at)) != std::string::npos) {
        PdfParser p(bytes_, at + 7, bytes_.size());
        PdfObject t;
        // Overwritten by each later match, so the last trailer in the file with a Root wins; one
        // without a Root is passed over.
        if (p.ReadObject(t) && t.type == PdfType::Dict && t.Get("Root")) best = t;
        at += 7;
    }
    // Walks found rather than xref_, because entries for compressed objects are added to xref_
    // inside the loop and need no visit themselves.
    for (const auto& [number, e] : found) {
        (void)e;
        PdfObject o = GetObject(number);
        if (o.type == PdfType::Stream && o.Get("Type") && o.Get("Type")->IsName("XRef") && o.Get("Root") &&
            best.IsNull()) {
            // Reached only while no trailer has been chosen, so a "trailer" dictionary with a Root
            // takes precedence over a cross-reference stream.
            best = o;
            best.type = PdfType::Dict;
        }
        if (o.type == PdfType::Stream && o.Get("Type") && o.Get("Type")->IsName("ObjStm")) {
            // Objects inside object streams have no "obj" line: list them from the stream's header.
            PdfObject ignored;
            (void)ReadFromObjectStream(number, 0, -1, ignored);
            const auto it = objectStreams_.find(number);
            if (it != objectStreams_.end())
                for (size_t i = 0; i < it->second.second.size(); ++i) {
                    PdfXrefEntry inner;
                    inner.type = 2;
                    inner.offset = uint64_t(number);
                    inner.generation = int64_t(i);
                    // emplace leaves an object that has its own "obj" line as it is; only numbers
                    // not yet known are taken from the stream.
                    xref_.emplace(it->second.second[i].first, inner);
                }
        }
    }
    if (best.IsNull()) {
        // No trailer at all: a catalogue found among the objects will do.
        for (const auto& [number, e] : xref_) {
            (void)e;
            PdfObject o = GetObject(number);
            if (o.IsDict() && o.Get("Type") && o.Get("Type")->IsName("Catalog")) {
                // The made-up trailer holds nothing but Root, which is enough for Open and Pages
                // to reach the page tree.
                best.type = PdfType::Dict;
                best.dict = std::make_shared<PdfDict>();
                best.dict->emplace_back("Root", PdfObject::MakeRef(number, 0));
                break;
            }
        }
    }
    if (best.IsNull()) return false;
    trailer_ = best;
    return true;
}

// Sets streamLength from Length when that agrees with the file, otherwise by search. It has to run
// before RawStreamData is used on a freshly parsed stream.
void PdfDocument::SettleStreamLength(PdfObject& stream) {
    const uint64_t start = stream.streamOffset;
    if (start > bytes_.size()) {
        stream.streamOffset = bytes_.size();
        stream.streamLength = 0;
        return;
    }
    const PdfObject* lengthKey = stream.Get("Length");
    int64_t length = -1;
    if (lengthKey) {
        // May load another object, even one inside an object stream. If the reference leads back
        // to the stream GetObject is reading now, it yields null and the search below takes over.
        const PdfObject l = Resolve(*lengthKey);
        if (l.type == PdfType::Int) length = l.integer;
    }
    // Compared with the bytes left after start instead of adding first, so a huge length cannot
    // overflow the sum.
    if (length >= 0 && uint64_t(length) <= bytes_.size() - start) {
        // Trust the length when "endstream" follows it (after an optional line end).
        size_t e = size_t(start + uint64_t(length));
        while (e < bytes_.size() && e < start + uint64_t(length) + 4 && IsPdfWhite(uint8_t(bytes_[e])))
            ++e;
        if (bytes_.compare(e, 9, "endstream") == 0) {
            stream.streamLength = uint64_t(length);
            return;
        }
    }
    // A wrong or missing length: the data run to the next "endstream", less its line end.
    size_t e = bytes_.find("endstream", size_t(start));
    // No end marker at all: everything up to the end of the file is taken, and streamCut lets
    // DecodeStream report the loss later.
    if (e == std::string::npos) {
        e = bytes_.size();
        stream.streamCut = true;
    }
    size_t end = e;
    // Testing "\n" before "\r" removes a full "\r\n" pair, and also either one alone, but no more
    // than one line end, since further ones may belong to the data.
    if (end > start && bytes_[end - 1] == '\n') --end;
    if (end > start && bytes_[end - 1] == '\r') --end;
    stream.streamLength = end - start;
}

// The header at the offset has to carry the number asked for; a cross-reference entry pointing at
// some other object is refused rather than returned under the wrong number.
bool PdfDocument::ReadObjectAt(uint64_t offset, int64_t number, PdfObject& out) {
    if (offset >= bytes_.size()) return false;
    PdfParser p(bytes_, offset, bytes_.size());
    int64_t n = 0, g = 0;
    if (!p.ReadIndirect(n, g, out) || n != number) return false;
    if (out.type == PdfType::Stream) SettleStreamLength(out);
    if (encrypted_ && number != encryptNumber_) {
        const PdfObject* type = out.Get("Type");
        // Cross-reference streams are never encrypted, metadata only when the file says so.
        if (type && type->IsName("XRef")) return true;
        // Uses the number and generation from the object's own header, not the generation in the
        // cross-reference entry.
        security_.DecryptObject(out, n, g);
        // The decrypted bytes are kept by stream offset because the object itself only records a
        // place in the file. Streams left out here, such as clear metadata, get no entry, and
        // RawStreamData then falls back to the file's bytes.
        if (out.type == PdfType::Stream && !(type && type->IsName("Metadata") && !security_.EncryptsMetadata()) &&
            !clearStreams_.count(out.streamOffset))
            clearStreams_.emplace(out.streamOffset, security_.DecryptStream(RawStreamData(out), n, g));
    }
    return true;
}

// Decodes the container once, keeps its data and number list, and parses single objects from it on
// demand. Nothing is decrypted here: in an encrypted file GetObject has already decrypted the
// container as a whole.
bool PdfDocument::ReadFromObjectStream(int64_t streamNumber, int64_t index, int64_t number, PdfObject& out) {
    auto it = objectStreams_.find(streamNumber);
    if (it == objectStreams_.end()) {
        const PdfObject stream = GetObject(streamNumber);
        if (stream.type != PdfType::Stream) return false;
        const PdfObject* type = stream.Get("Type");
        if (!type || !type->IsName("ObjStm")) return false;
        std::string data;
        if (DecodeStream(stream, kPdfDefaultDecodeLimit, data) < 0) return false;
        const int64_t n = stream.Get("N") ? IntOf(*stream.Get("N"), 0) : 0;
        const int64_t first = stream.Get("First") ? IntOf(*stream.Get("First"), -1) : -1;
        if (n < 0 || first < 0 || uint64_t(first) > data.size()) return false;
        std::vector<std::pair<int64_t, uint64_t>> list;
        // The header parser stops at First, so a wrong N cannot make it read object data as number
        // and offset pairs.
        PdfParser header(data, 0, uint64_t(first));
        for (int64_t i = 0; i < n && i < int64_t(data.size()); ++i) {
            PdfObject num, off;
            if (!header.ReadObject(num) || !header.ReadObject(off) || num.type != PdfType::Int ||
                off.type != PdfType::Int)
                break;
            // Skipping a bad pair shifts the later slots, so the index from the cross-reference
            // may no longer fit; the search by number below makes up for that.
            if (num.integer < 0 || off.integer < 0 || uint64_t(off.integer) > data.size() - uint64_t(first))
                continue;
            // Stored as a position in the decoded data: with First 20 and the header "11 0 12 35",
            // object 12 starts at 55.
            list.emplace_back(num.integer, uint64_t(first) + uint64_t(off.integer));
        }
        it = objectStreams_.emplace(streamNumber, std::make_pair(std::move(data), std::move(list))).first;
    }
    if (number < 0) return true;
    const auto& [data, list] = it->second;
    size_t slot = list.size();
    // The index is only a hint. It is used when the slot holds the wanted number; otherwise the
    // first slot with that number is taken.
    if (index >= 0 && size_t(index) < list.size() && list[size_t(index)].first == number)
        slot = size_t(index);
    else
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].first == number) {
                slot = i;
                break;
            }
    if (slot == list.size()) return false;
    PdfParser p(data, list[slot].second, data.size());
    if (!p.ReadObject(out)) return false;
    // An object stream holds no streams and no bare operators.
    return out.type != PdfType::Keyword;
}

// The central way to an object: cache first, then the file or an object stream according to the
// entry's type. Failure of any kind comes back as null.
PdfObject PdfDocument::GetObject(int64_t number) {
    if (auto c = cache_.find(number); c != cache_.end()) return c->second;
    const auto e = xref_.find(number);
    // Not cached, so a number asked for while the chain is still being read can be found once an
    // older section has listed it.
    if (e == xref_.end() || e->second.type == 0) return {};
    // The inner call of a cycle gets null without caching it; the outer call still finishes and
    // stores the real result.
    if (!resolving_.insert(number).second) return {}; // a cycle: this object is being read already
    PdfObject out;
    bool ok = false;
    // Other entries are compressed and name their container in offset; one that names itself as
    // its container is refused by the test below.
    if (e->second.type == 1) {
        ok = ReadObjectAt(e->second.offset, number, out);
    } else if (int64_t(e->second.offset) != number) {
        ok = ReadFromObjectStream(int64_t(e->second.offset), e->second.generation, number, out);
    }
    resolving_.erase(number);
    if (!ok) out = PdfObject{};
    // Failures are cached too, so a broken object is parsed once and not at each reference to it.
    cache_[number] = out;
    return out;
}

// Goes by the object number alone; the generation in the reference is not compared.
PdfObject PdfDocument::Resolve(const PdfObject& object) {
    PdfObject o = object;
    // resolving_ cannot stop two objects that are bare references to each other, as each GetObject
    // call has finished before the next. The hop limit does, and the result is then null.
    for (int hops = 0; o.type == PdfType::Ref && hops < 32; ++hops)
        o = GetObject(o.integer);
    if (o.type == PdfType::Ref) return {};
    return o;
}

PdfObject PdfDocument::Lookup(const PdfObject& dict, std::string_view key) {
    const PdfObject* v = dict.Get(key);
    return v ? Resolve(*v) : PdfObject{};
}

// The view points into bytes_ or a clearStreams_ entry. Adding entries to the map does not move
// the others, so the view holds until Open replaces the contents.
std::string_view PdfDocument::RawStreamData(const PdfObject& stream) const {
    if (stream.type != PdfType::Stream || stream.streamOffset > bytes_.size()) return {};
    if (encrypted_)
        if (const auto it = clearStreams_.find(stream.streamOffset); it != clearStreams_.end()) return it->second;
    const uint64_t n = std::min<uint64_t>(stream.streamLength, bytes_.size() - stream.streamOffset);
    return std::string_view(bytes_).substr(size_t(stream.streamOffset), size_t(n));
}

int PdfDocument::DecodeStream(const PdfObject& stream, size_t limit, std::string& out,
                              std::string* imageFilter, PdfObject* imageParams) {
    out.clear();
    if (stream.type != PdfType::Stream) return -1;
    if (stream.streamCut) NoteDamage("a stream runs to the end of the file, which is cut short");
    return DecodeFilters(stream, std::string(RawStreamData(stream)), limit, out, imageFilter, imageParams);
}

int PdfDocument::DecodeFilters(const PdfObject& stream, std::string data, size_t limit, std::string& out,
                               std::string* imageFilter, PdfObject* imageParams) {
    out.clear();
    if (imageFilter) imageFilter->clear();
    if (!stream.IsDict()) return -1;
    // Tested before the first Lookup, because resolving Filter or its parameters can itself decode
    // an object stream and come back here. The guard lowers the count again on every return path.
    if (streamDepth_ >= kMaxStreamDepth) return -1;
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(streamDepth_);
    std::vector<PdfObject> filters, params;
    PdfObject f = Lookup(stream, "Filter");
    if (f.IsNull()) f = Lookup(stream, "F");
    if (f.type == PdfType::Name)
        filters.push_back(f);
    else if (f.type == PdfType::Array && f.array)
        for (const auto& x : *f.array)
            filters.push_back(Resolve(x));
    PdfObject dp = Lookup(stream, "DecodeParms");
    if (dp.IsNull()) dp = Lookup(stream, "DP");
    // Parameters pair with filters by position. For two filters with [null <<...>>], the
    // dictionary goes to the second; a single dictionary outside an array goes to the first, and
    // filters without a partner get null.
    if (dp.type == PdfType::Array && dp.array)
        for (const auto& x : *dp.array)
            params.push_back(Resolve(x));
    else
        params.push_back(dp);
    // Caps how many expansions in a row one stream can ask for.
    if (filters.size() > 8) return -1;
    int result = 0;
    for (size_t i = 0; i < filters.size(); ++i) {
        if (filters[i].type != PdfType::Name) return -1;
        const std::string& name = filters[i].text;
        const PdfObject param = i < params.size() ? params[i] : PdfObject{};
        // Only what the last filter gives is bounded by the caller's need; a filter before it may
        // expand up to the general limit.
        const size_t stepLimit = i + 1 == filters.size() ? limit : std::max(limit, kPdfDefaultDecodeLimit);
        std::string next;
        if (name == "FlateDecode" || name == "Fl" || name == "LZWDecode" || name == "LZW") {
            const bool flate = name[0] == 'F';
            PdfPredictorParams pp;
            if (param.IsDict()) {
                // Clamped while still 64 bits wide, then narrowed: a Columns of 5000000000 becomes
                // 16777216 instead of wrapping to some other int.
                pp.predictor = int(std::clamp<int64_t>(IntOf(Lookup(param, "Predictor"), 1), 0, 15));
                pp.colors = int(std::clamp<int64_t>(IntOf(Lookup(param, "Colors"), 1), 1, 32));
                pp.bitsPerComponent =
                    int(std::clamp<int64_t>(IntOf(Lookup(param, "BitsPerComponent"), 8), 1, 16));
                pp.columns = int(std::clamp<int64_t>(IntOf(Lookup(param, "Columns"), 1), 1, 1 << 24));
            }
            std::string raw;
            if (flate) {
                // With a predictor the limit applies after it, since the inflated data are larger:
                // a PNG row of 100 RGB pixels takes 301 bytes and yields 300. Cutting at 3000
                // bytes here would lose part of the tenth row.
                const int rc =
                    InflatePdfData(data, pp.predictor >= 2 ? kPdfDefaultDecodeLimit : stepLimit, raw);
                if (rc < 0) return -1;
                if (rc == 1) NoteDamage("compressed data are damaged or end early");
                if (rc > 0) result = 1;
            } else {
                // Defaults to 1 when absent; any other nonzero integer counts as 1 too.
                const int early = param.IsDict() ? int(IntOf(Lookup(param, "EarlyChange"), 1) != 0) : 1;
                if (!DecodeLzwData(data, early, pp.predictor >= 2 ? kPdfDefaultDecodeLimit : stepLimit, raw))
                    return -1;
            }
            if (pp.predictor >= 2) {
                if (!DecodePdfPredictor(pp, raw, stepLimit, next)) return -1;
            } else {
                next = std::move(raw);
            }
        } else if (name == "ASCIIHexDecode" || name == "AHx") {
            // Input that is not empty but decodes to 0 is reported as damaged, not as a failure,
            // so the remaining filters still run.
            if (DecodeAsciiHexStream(data, stepLimit, next) == 0 && !data.empty()) result = 1;
        } else if (name == "ASCII85Decode" || name == "A85") {
            if (DecodeAscii85Stream(data, stepLimit, next) == 0 && !data.empty()) result = 1;
        } else if (name == "RunLengthDecode" || name == "RL") {
            (void)DecodeRunLengthData(data, stepLimit, next);
        } else if (name == "Crypt") {
            next = std::move(data);
        } else if (name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "CCITTFaxDecode" ||
                   name == "CCF" || name == "JBIG2Decode") {
            // Decoding stops at an image filter, and filters listed after it are not run. A caller
            // that gave no imageFilter cannot be told the data are still encoded, so it gets -1.
            // Otherwise the data are handed over without the cut to limit.
            if (!imageFilter) return -1;
            *imageFilter = name == "DCT" ? "DCTDecode" : name == "CCF" ? "CCITTFaxDecode" : name;
            if (imageParams) *imageParams = param;
            out = std::move(data);
            return result;
        } else {
            return -1;
        }
        if (next.size() > stepLimit) {
            next.resize(stepLimit);
            result = 1;
        }
        data = std::move(next);
    }
    // Matters for a stream without filters, whose data have met no limit so far.
    if (data.size() > limit) {
        data.resize(limit);
        result = 1;
    }
    out = std::move(data);
    return result;
}

// pagesRead_ is set before the walk, so a file with no page tree gives an empty list at once on
// later calls until Open resets it.
const std::vector<PdfPage>& PdfDocument::Pages() {
    if (pagesRead_) return pages_;
    pagesRead_ = true;
    const PdfObject catalog = Lookup(trailer_, "Root");
    const PdfObject* pages = catalog.Get("Pages");
    if (!pages) return pages_;
    std::set<int64_t> seen;
    // Passes the reference itself and not the resolved node, so that the root's number enters seen
    // and a kid pointing back to it is caught.
    WalkPages(*pages, 0, seen, PdfPage{});
    return pages_;
}

// Depth-first in the order of Kids, which gives the page order. seen is shared by the whole walk,
// so a page referenced twice is listed once, at its first place.
void PdfDocument::WalkPages(const PdfObject& nodeRef, int depth, std::set<int64_t>& seen,
                            const PdfPage& inherited) {
    if (depth > kPdfMaxPageTreeDepth || pages_.size() >= kPdfMaxPages) return;
    if (nodeRef.type == PdfType::Ref && !seen.insert(nodeRef.integer).second) return; // a cycle
    const PdfObject node = Resolve(nodeRef);
    if (!node.IsDict()) return;
    // A copy for each node: what it sets reaches its own kids through the recursion but not its
    // siblings.
    PdfPage here = inherited;
    double box[4];
    const PdfObject mb = Lookup(node, "MediaBox");
    if (ReadNumberArray(mb, box, 4)) {
        // The corners may come in any order: [612 792 0 0] is stored as 0 0 612 792.
        here.box[0] = std::min(box[0], box[2]);
        here.box[1] = std::min(box[1], box[3]);
        here.box[2] = std::max(box[0], box[2]);
        here.box[3] = std::max(box[1], box[3]);
    }
    const PdfObject res = Lookup(node, "Resources");
    if (res.IsDict()) here.resources = res;
    const PdfObject rot = Lookup(node, "Rotate");
    // Brings any integer to 0, 90, 180 or 270. -90 gives (-90 + 360) % 360 = 270; 450 gives 90;
    // 100 is rounded down to 90. The added 360 is needed because % keeps the sign of a negative
    // value.
    if (rot.type == PdfType::Int) here.rotate = int(((rot.integer % 360) + 360) % 360) / 90 * 90;
    const PdfObject kids = Lookup(node, "Kids");
    const PdfObject type = Lookup(node, "Type");
    // Kids decide what is an inner node, so one with a missing Type is still walked; a node marked
    // Page is a leaf even if it has Kids.
    if (kids.type == PdfType::Array && kids.array && !type.IsName("Page")) {
        for (const auto& kid : *kids.array) {
            if (kid.type != PdfType::Ref) continue; // kids are always indirect
            WalkPages(kid, depth + 1, seen, here);
        }
        return;
    }
    // The dictionary is stored as the file has it. Inherited values are found only in box, rotate
    // and resources, so users of a page should read those fields and not look the keys up in dict.
    here.dict = node;
    pages_.push_back(here);
}

} // namespace pdf
