// The acquisition source behind the scanning commands: a manager that lists and opens image
// sources, and a source that describes its capabilities, takes settings and hands over each image
// as blocks of rows, top row first. Results carry a return code and a condition code so that the
// scanning commands can name what failed in the terms their reports use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::scanning {

enum class ReturnCode : std::uint16_t {
    Success = 0,
    Failure = 1,
    CheckStatus = 2,
    Cancel = 3,
    DsEvent = 4,
    NotDsEvent = 5,
    XferDone = 6,
    EndOfList = 7,
    InfoNotSupported = 8,
    DataNotAvailable = 9,
};

enum class ConditionCode : std::uint16_t {
    Success = 0,
    Bummer = 1,
    LowMemory = 2,
    NoDs = 3,
    MaxConnections = 4,
    OperationError = 5,
    BadCap = 6,
    BadProtocol = 9,
    BadValue = 10,
    SeqError = 11,
    BadDest = 12,
    CapUnsupported = 13,
    CapBadOperation = 14,
    CapSeqError = 15,
};

struct Outcome {
    ReturnCode code = ReturnCode::Success;
    ConditionCode condition = ConditionCode::Success;

    bool Ok() const { return code == ReturnCode::Success; }
    static Outcome Succeeded() { return {}; }
    static Outcome Failed(ConditionCode why) { return {ReturnCode::Failure, why}; }
};

enum class PixelType : std::uint16_t { BlackWhite = 0, Grey = 1, Rgb = 2 };

// How a 1-bit source reads its bits: Chocolate means 0 is black, Vanilla means 0 is white.
enum class PixelFlavour : std::uint16_t { Chocolate = 0, Vanilla = 1 };

struct SourceIdentity {
    std::string id; // what OpenSource takes
    std::string manufacturer;
    std::string productFamily;
    std::string productName;
};

struct SourceCapabilities {
    std::vector<PixelType> pixelTypes;
    // Either a list of resolutions (dots per inch) or, when the list is empty, a range.
    std::vector<double> resolutions;
    double minResolution = 0;
    double maxResolution = 0;
    bool hasFeeder = false;
};

struct SourceSettings {
    double resolution = 100;
    PixelType pixelType = PixelType::BlackWhite;
    bool useFeeder = false;
};

// The coming image as the source announces it. Rows are packed: 1 bit per pixel with the most
// significant bit leftmost, 1 byte per grey pixel, red-green-blue byte triples; bytesPerRow may be
// larger than the pixels need. A length of -1 means the source does not know it beforehand.
struct ImageLayout {
    std::int64_t width = 0;
    std::int64_t length = 0;
    std::int64_t bytesPerRow = 0;
    int bitsPerPixel = 0;
    PixelType pixelType = PixelType::BlackWhite;
    PixelFlavour flavour = PixelFlavour::Chocolate;
    double xResolution = 0;
    double yResolution = 0;
};

struct RowBlock {
    std::int64_t firstRow = 0; // index of the block's first row in the image, top row 0
    std::int64_t rows = 0;
    std::int64_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes; // rows × bytesPerRow
};

// Bytes one row of `width` pixels of `bitsPerPixel` needs, or -1 when the figures are out of range.
std::int64_t PackedRowBytes(std::int64_t width, int bitsPerPixel);

class ImageSource {
  public:
    virtual ~ImageSource() = default;
    virtual const SourceIdentity& Identity() const = 0;
    virtual Outcome Capabilities(SourceCapabilities* out) = 0;
    virtual Outcome Configure(const SourceSettings& settings) = 0;
    // A device-specific setting by its own name and value text (the source's own dialog).
    virtual Outcome SetNamedOption(const std::string& name, const std::string& value) = 0;
    // Starts the next image; Cancel when the user stopped it, Failure with NoDs-like conditions
    // when no page is there (an empty feeder gives DataNotAvailable as its code).
    virtual Outcome StartImage(ImageLayout* layout) = 0;
    // Up to maxRows rows of the started image. Success while rows follow, XferDone with the last
    // rows, Cancel after CancelImage, Failure on a device fault. The block holds whole rows only.
    virtual Outcome ReadRows(std::int64_t maxRows, RowBlock* block) = 0;
    // Asks the running image to stop; the next ReadRows gives Cancel.
    virtual void CancelImage() = 0;
    // Ends the current image (done or not); the source is ready for the next StartImage.
    virtual void EndImage() = 0;
};

// One manager at a time; a source must be released before its manager closes or is destroyed.
class SourceManager {
  public:
    virtual ~SourceManager() = default;
    virtual Outcome Open() = 0;
    // Refused with SeqError while a source is open.
    virtual Outcome Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual Outcome ListSources(std::vector<SourceIdentity>* out) = 0;
    // An empty id opens the first source listed.
    virtual Outcome OpenSource(const std::string& id, std::unique_ptr<ImageSource>* out) = 0;
    virtual int OpenSourceCount() const = 0;
};

// The system's scanner interface (SANE on Linux); null when the program is built without it.
std::unique_ptr<SourceManager> MakeSystemSourceManager();

} // namespace platform::scanning
