// A PDF file opened for reading: its cross-reference (tables and streams, the /Prev chain of
// incremental updates, hybrid files), objects inside object streams, the page tree, and a repair
// scan for files whose cross-reference is missing or damaged. Every offset, length, object number
// and generation from the file is checked against the file in 64-bit arithmetic; reference
// cycles and deep nesting are refused.
#pragma once

#include "pdf/pdf_objects.h"
#include "pdf/pdf_security.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// Largest object number taken from a file; a cross-reference naming more is cut there.
inline constexpr int64_t kPdfMaxObjectNumber = 8'388'607;
// Longest /Prev chain followed.
inline constexpr int kPdfMaxXrefSections = 1024;
// Deepest page tree walked, and the most pages listed.
inline constexpr int kPdfMaxPageTreeDepth = 64;
inline constexpr size_t kPdfMaxPages = 100'000;

struct PdfXrefEntry {
    int type = 0;           // 0 free or unknown, 1 at an offset, 2 inside an object stream
    uint64_t offset = 0;    // type 1: byte offset; type 2: the object stream's number
    int64_t generation = 0; // type 1: generation; type 2: index inside the stream
};

struct PdfPage {
    PdfObject dict;                   // the page dictionary
    double box[4] = {0, 0, 612, 792}; // the media box, inherited where the page has none
    int rotate = 0;                   // 0, 90, 180 or 270
    PdfObject resources;              // inherited where the page has none
};

class PdfDocument {
  public:
    // Takes the whole file. 0 opened; -1 not a PDF; -2 encrypted in a way we cannot open (a user
    // password, another handler); -3 no usable cross-reference or catalogue even after the repair
    // scan. Message() says why. A file encrypted with an empty user password is decrypted as read.
    [[nodiscard]] int Open(std::string bytes);
    const std::string& Message() const { return message_; }
    // The file the bytes came from, for messages (empty when they came from elsewhere).
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Repaired() const { return repaired_; }
    // The first loss met while decoding since the last ClearDamage (empty when none): data that
    // stop early, a content stream that is missing. What was read before it is kept, so the
    // reader can say the page is incomplete instead of passing part of it off as all of it.
    const std::string& Damage() const { return damage_; }
    void NoteDamage(std::string what);
    void ClearDamage() { damage_.clear(); }

    const PdfObject& Trailer() const { return trailer_; }
    size_t ObjectCount() const { return xref_.size(); }
    const std::map<int64_t, PdfXrefEntry>& Xref() const { return xref_; }

    // The object with this number (null when absent or unreadable).
    PdfObject GetObject(int64_t number);
    // Follows references (a chain at most 32 long) to a direct object.
    PdfObject Resolve(const PdfObject& object);
    // The value of a dictionary's key, resolved.
    PdfObject Lookup(const PdfObject& dict, std::string_view key);

    // The stream's raw data (before any filter), bounded by the file.
    std::string_view RawStreamData(const PdfObject& stream) const;
    // The stream's data with its filters undone, up to the limit. Image filters (DCT, JPX, CCITT,
    // JBIG2) are left in place: *imageFilter names the first such filter (empty when none) and
    // *imageParams holds its decode parameters; the data returned are what that filter takes.
    // 0 decoded; 1 decoded but cut at the limit or damaged; -1 a filter failed or is unknown.
    [[nodiscard]] int DecodeStream(const PdfObject& stream, size_t limit, std::string& out,
                                   std::string* imageFilter = nullptr, PdfObject* imageParams = nullptr);

    // The same for data given apart from a stream (an inline image): the filters and their
    // parameters come from the dictionary (abbreviated names are taken too).
    [[nodiscard]] int DecodeFilters(const PdfObject& dict, std::string data, size_t limit, std::string& out,
                                    std::string* imageFilter = nullptr, PdfObject* imageParams = nullptr);

    // The pages in order (the tree walked once, cycles and depth refused).
    const std::vector<PdfPage>& Pages();

    std::string_view Bytes() const { return bytes_; }

  private:
    bool ReadXrefChain(uint64_t start);
    bool ReadXrefTable(uint64_t offset, PdfObject& trailer);
    bool ReadXrefStream(uint64_t offset, PdfObject& trailer);
    void AddEntry(int64_t number, const PdfXrefEntry& entry);
    bool Reconstruct();
    bool ReadObjectAt(uint64_t offset, int64_t number, PdfObject& out);
    bool ReadFromObjectStream(int64_t streamNumber, int64_t index, int64_t number, PdfObject& out);
    void SettleStreamLength(PdfObject& stream);
    void WalkPages(const PdfObject& node, int depth, std::set<int64_t>& seen, const PdfPage& inherited);

    std::string bytes_;
    std::string message_;
    std::string name_;
    std::string damage_;
    std::map<int64_t, PdfXrefEntry> xref_;
    PdfObject trailer_;
    std::map<int64_t, PdfObject> cache_;
    std::set<int64_t> resolving_;
    std::map<int64_t, std::pair<std::string, std::vector<std::pair<int64_t, uint64_t>>>> objectStreams_;
    std::vector<PdfPage> pages_;
    // Encryption: the handler, the object that holds its dictionary (never encrypted), and the
    // decrypted data of each stream read, by where the stream starts in the file.
    bool encrypted_ = false;
    PdfSecurity security_;
    int64_t encryptNumber_ = -1;
    std::map<uint64_t, std::string> clearStreams_;
    bool pagesRead_ = false;
    bool repaired_ = false;
    int streamDepth_ = 0;
};

// The numbers of an array of at most n numbers (resolved by the caller); false when it is not one.
bool ReadNumberArray(const PdfObject& array, double* values, size_t n);

} // namespace pdf
