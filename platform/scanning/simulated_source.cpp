/*
 * Scans computed pages in memory, so code written against SourceManager and ImageSource can run
 * without a device. The manager copies a spec into each source it opens and lends it a pointer to
 * its open-source counter, which is how Close knows to refuse. An image runs from StartImage
 * through ReadRows to EndImage, and until EndImage both Configure and StartImage answer SeqError.
 * Each pixel depends on its column and row alone, so received pages can be compared with the three
 * pattern functions whatever block sizes were read.
 */
#include "platform/scanning/simulated_source.h"

#include <algorithm>
#include <cmath>

namespace platform::scanning {

// Each channel keeps its low byte and so wraps: (40, 2) gives red 286 & 255 = 30, green 40 ^ 2 =
// 42 and blue 44.
std::array<std::uint8_t, 3> SimulatedColour(std::int64_t x, std::int64_t y) {
    return {static_cast<std::uint8_t>((x * 7 + y * 3) & 255), static_cast<std::uint8_t>((x ^ y) & 255),
            static_cast<std::uint8_t>((x + 2 * y) & 255)};
}

std::uint8_t SimulatedGrey(std::int64_t x, std::int64_t y) {
    return static_cast<std::uint8_t>((x * 5 + y) & 255);
}

// A checkerboard of 4 by 4 pixel squares with white at the top left: (3, 0) sums to 0, white, (4,
// 0) to 1, black, (4, 4) to 2, white again.
bool SimulatedBlack(std::int64_t x, std::int64_t y) {
    return ((x / 4 + y / 4) & 1) == 1;
}

namespace {

class SimulatedSource final : public ImageSource {
  public:
    SimulatedSource(SimulatedSourceSpec spec, int* openCount)
        : spec_(std::move(spec)), openCount_(openCount) {
        ++*openCount_;
        pagesLeft_ = spec_.feederPages;
    }
    ~SimulatedSource() override { --*openCount_; }

    const SourceIdentity& Identity() const override { return spec_.identity; }

    Outcome Capabilities(SourceCapabilities* out) override {
        *out = spec_.capabilities;
        return Outcome::Succeeded();
    }

    Outcome Configure(const SourceSettings& settings) override {
        if (started_) return Outcome::Failed(ConditionCode::SeqError);
        const auto& types = spec_.capabilities.pixelTypes;
        if (std::find(types.begin(), types.end(), settings.pixelType) == types.end()) {
            return Outcome::Failed(ConditionCode::BadValue);
        }
        // The negated test also refuses a NaN resolution, for which both comparisons are false;
        // the two limits themselves pass.
        if (!(settings.resolution >= spec_.capabilities.minResolution &&
              settings.resolution <= spec_.capabilities.maxResolution)) {
            return Outcome::Failed(ConditionCode::BadValue);
        }
        if (settings.useFeeder && !spec_.capabilities.hasFeeder) {
            return Outcome::Failed(ConditionCode::CapUnsupported);
        }
        settings_ = settings;
        return Outcome::Succeeded();
    }

    Outcome SetNamedOption(const std::string&, const std::string&) override {
        return Outcome::Failed(ConditionCode::CapUnsupported);
    }

    Outcome StartImage(ImageLayout* layout) override {
        if (started_) return Outcome::Failed(ConditionCode::SeqError);
        // The feeder is never refilled: with 3 pages the fourth start gives DataNotAvailable,
        // while flatbed starts ignore the count.
        if (settings_.useFeeder && pagesLeft_ <= 0)
            return {ReturnCode::DataNotAvailable, ConditionCode::Success};
        ImageLayout l;
        l.pixelType = settings_.pixelType;
        l.bitsPerPixel = settings_.pixelType == PixelType::BlackWhite ? 1
                         : settings_.pixelType == PixelType::Grey     ? 8
                                                                      : 24;
        l.flavour = PixelFlavour::Vanilla;
        l.xResolution = l.yResolution = settings_.resolution;
        width_ = static_cast<std::int64_t>(std::floor(spec_.widthInches * settings_.resolution));
        length_ = static_cast<std::int64_t>(std::floor(spec_.lengthInches * settings_.resolution));
        // An announced size changes only the layout; width_ and length_ keep the real size that
        // ReadRows delivers, so the two can differ.
        l.width = spec_.announcedWidth ? spec_.announcedWidth : width_;
        l.length = spec_.announcedLength ? spec_.announcedLength : length_;
        const std::int64_t row = PackedRowBytes(l.width, l.bitsPerPixel);
        if (row < 0) return Outcome::Failed(ConditionCode::BadValue);
        l.bytesPerRow = row;
        layout_ = l;
        started_ = true;
        done_ = false;
        cancelled_ = false;
        next_ = 0;
        if (settings_.useFeeder) --pagesLeft_;
        *layout = l;
        return Outcome::Succeeded();
    }

    Outcome ReadRows(std::int64_t maxRows, RowBlock* block) override {
        *block = RowBlock{};
        if (!started_) return Outcome::Failed(ConditionCode::SeqError);
        if (cancelled_) return {ReturnCode::Cancel, ConditionCode::Success};
        if (done_) return {ReturnCode::XferDone, ConditionCode::Success};
        if (spec_.stopAfterRows >= 0 && next_ >= spec_.stopAfterRows) {
            if (spec_.stopIsCancel) return {ReturnCode::Cancel, ConditionCode::Success};
            return Outcome::Failed(ConditionCode::OperationError);
        }
        // A request of 0 or less still gives one row, and one beyond the page's end gives the rows
        // left.
        std::int64_t rows = std::clamp<std::int64_t>(maxRows, 1, length_ - next_);
        // The block is cut at the stop row so the failure falls exactly there: with stopAfterRows
        // 10 and reads of 8, the reads give 8 rows, 2 rows, then the stop.
        if (spec_.stopAfterRows >= 0)
            rows = std::min(rows, std::max<std::int64_t>(1, spec_.stopAfterRows - next_));
        const std::int64_t bpr = PackedRowBytes(width_, layout_.bitsPerPixel);
        block->firstRow = next_;
        block->rows = rows;
        block->bytesPerRow = bpr;
        // The zero fill matters for 1-bit pages, where only black pixels are written, by setting
        // bits; white and padding bits stay 0.
        block->bytes.assign(static_cast<std::size_t>(rows * bpr), 0);
        for (std::int64_t r = 0; r < rows; ++r) {
            std::uint8_t* out = block->bytes.data() + r * bpr;
            const std::int64_t y = next_ + r;
            for (std::int64_t x = 0; x < width_; ++x) {
                switch (layout_.pixelType) {
                case PixelType::BlackWhite:
                    // Leftmost pixel in the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                    if (SimulatedBlack(x, y)) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                    break;
                case PixelType::Grey:
                    out[x] = SimulatedGrey(x, y);
                    break;
                case PixelType::Rgb: {
                    const auto c = SimulatedColour(x, y);
                    std::copy(c.begin(), c.end(), out + 3 * x);
                    break;
                }
                }
            }
        }
        next_ += rows;
        // The last rows arrive together with XferDone, so a receiver must take the block before
        // acting on the code; a further read repeats XferDone with an empty block.
        if (next_ >= length_) {
            done_ = true;
            return {ReturnCode::XferDone, ConditionCode::Success};
        }
        return Outcome::Succeeded();
    }

    void CancelImage() override {
        if (started_ && !done_) cancelled_ = true;
    }

    void EndImage() override { started_ = false; }

  private:
    SimulatedSourceSpec spec_;
    // Borrowed from the manager, which must therefore outlive the source.
    int* openCount_;
    SourceSettings settings_;
    ImageLayout layout_;
    int pagesLeft_ = 0;
    bool started_ = false;
    bool done_ = false;
    bool cancelled_ = false;
    std::int64_t width_ = 0;
    std::int64_t length_ = 0;
    std::int64_t next_ = 0;
};

class SimulatedManager final : public SourceManager {
  public:
    explicit SimulatedManager(std::vector<SimulatedSourceSpec> sources) : sources_(std::move(sources)) {}

    Outcome Open() override {
        open_ = true;
        return Outcome::Succeeded();
    }
    Outcome Close() override {
        if (!open_ || openSources_ > 0) return Outcome::Failed(ConditionCode::SeqError);
        open_ = false;
        return Outcome::Succeeded();
    }
    bool IsOpen() const override { return open_; }
    int OpenSourceCount() const override { return openSources_; }

    Outcome ListSources(std::vector<SourceIdentity>* out) override {
        out->clear();
        if (!open_) return Outcome::Failed(ConditionCode::SeqError);
        for (const auto& s : sources_)
            out->push_back(s.identity);
        return Outcome::Succeeded();
    }

    Outcome OpenSource(const std::string& id, std::unique_ptr<ImageSource>* out) override {
        // Releasing the old source first lowers the count if it came from this manager, and leaves
        // null on every failure.
        out->reset();
        if (!open_) return Outcome::Failed(ConditionCode::SeqError);
        // An empty source list makes begin() equal end(), so an empty id then gives NoDs too; of
        // duplicate ids the first wins.
        auto it = id.empty()
                      ? sources_.begin()
                      : std::find_if(sources_.begin(), sources_.end(),
                                     [&](const SimulatedSourceSpec& s) { return s.identity.id == id; });
        if (it == sources_.end()) return Outcome::Failed(ConditionCode::NoDs);
        *out = std::make_unique<SimulatedSource>(*it, &openSources_);
        return Outcome::Succeeded();
    }

  private:
    std::vector<SimulatedSourceSpec> sources_;
    bool open_ = false;
    int openSources_ = 0;
};

} // namespace

std::unique_ptr<SourceManager> MakeSimulatedSourceManager(std::vector<SimulatedSourceSpec> sources) {
    return std::make_unique<SimulatedManager>(std::move(sources));
}

} // namespace platform::scanning
