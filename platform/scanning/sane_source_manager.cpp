/*
 * Reads scanned pages through the SANE library and hands them out as blocks of rows with the
 * program's own outcomes and pixel types. The manager starts the library, lists the devices and
 * opens one as a source. A source is configured first; then each page takes StartImage, ReadRows
 * until it reports XferDone, and EndImage, with options refused while a page is started. Each
 * source counts itself in a counter of its manager, which will not close while that counter is
 * above zero. Built without SANE, both factory functions return null.
 */
#include "platform/scanning/sane_source_manager.h"

#ifdef MORVANTA_HAVE_SANE

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include <poll.h>

namespace platform::scanning {
namespace {

// Blocks of rows are kept below this so that a wide colour page is still read in pieces.
constexpr std::int64_t kMaxBlockBytes = std::int64_t{64} << 20;
// The longest a page may keep us waiting for its next bytes: a lamp warming up or a sheet being
// pulled in takes seconds, a device that has stopped answering never ends.
constexpr int kReadWaitMs = 60'000;

// sane_init and sane_exit act on the whole process, so this flag is shared by all managers: while
// one holds the library open, Open on another fails with MaxConnections.
bool g_saneActive = false;

// NO_DOCS becomes DataNotAvailable rather than a failure, so an empty feeder can be told apart
// from a fault. Jams, an open cover, a busy device and I/O errors have no case of their own and
// end as OperationError.
Outcome FromStatus(SANE_Status status) {
    switch (status) {
    case SANE_STATUS_GOOD:
        return Outcome::Succeeded();
    case SANE_STATUS_CANCELLED:
        return {ReturnCode::Cancel, ConditionCode::Success};
    case SANE_STATUS_EOF:
        return {ReturnCode::XferDone, ConditionCode::Success};
    case SANE_STATUS_NO_DOCS:
        return {ReturnCode::DataNotAvailable, ConditionCode::Success};
    case SANE_STATUS_NO_MEM:
        return Outcome::Failed(ConditionCode::LowMemory);
    case SANE_STATUS_INVAL:
        return Outcome::Failed(ConditionCode::BadValue);
    case SANE_STATUS_UNSUPPORTED:
        return Outcome::Failed(ConditionCode::CapUnsupported);
    default:
        return Outcome::Failed(ConditionCode::OperationError);
    }
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// SANE leaves source names to each backend, so this matches on parts of the name in any case: "ADF
// Duplex" and "Automatic Document Feeder" count as feeders, "Flatbed" does not.
bool IsFeederName(const std::string& name) {
    const std::string low = Lower(name);
    return low.find("adf") != std::string::npos || low.find("feeder") != std::string::npos;
}

class SaneManager;

// One open device. Two states overlap here: started_ covers a single page from StartImage to
// EndImage, while batch_ covers the SANE scan, which stays open across the pages of a feeder until
// sane_cancel ends it.
class SaneSource final : public ImageSource {
  public:
    // Takes over the handle and closes it in the destructor. The counter belongs to the manager,
    // which must outlive the source.
    SaneSource(SANE_Handle handle, SourceIdentity identity, int* openCount)
        : handle_(handle), identity_(std::move(identity)), openCount_(openCount) {
        ++*openCount_;
    }
    // A batch left open between feeder pages is cancelled before the handle is closed.
    ~SaneSource() override {
        if (batch_) sane_cancel(handle_);
        sane_close(handle_);
        --*openCount_;
    }

    const SourceIdentity& Identity() const override { return identity_; }

    // Works from the constraints the device's options publish and changes no setting. A device
    // without an active resolution option fails with CapUnsupported, even though the pixel types
    // are already filled in by then.
    Outcome Capabilities(SourceCapabilities* out) override {
        *out = SourceCapabilities{};
        const auto modes = StringList(SANE_NAME_SCAN_MODE);
        const auto depths = WordList(SANE_NAME_BIT_DEPTH);
        // One bit must be listed outright, while a missing depth list counts as eight bits: many
        // backends offer no choice of depth.
        const bool hasDepth1 = std::find(depths.begin(), depths.end(), 1) != depths.end();
        const bool hasDepth8 = depths.empty() || std::find(depths.begin(), depths.end(), 8) != depths.end();
        auto has = [&](const char* mode) {
            return std::find(modes.begin(), modes.end(), mode) != modes.end();
        };
        // Black and white comes either from a line art mode or from grey at one bit; Configure
        // makes the same choice in the same order.
        if (has(SANE_VALUE_SCAN_MODE_LINEART) || (has(SANE_VALUE_SCAN_MODE_GRAY) && hasDepth1)) {
            out->pixelTypes.push_back(PixelType::BlackWhite);
        }
        if (has(SANE_VALUE_SCAN_MODE_GRAY) && hasDepth8) out->pixelTypes.push_back(PixelType::Grey);
        if (has(SANE_VALUE_SCAN_MODE_COLOR) && hasDepth8) out->pixelTypes.push_back(PixelType::Rgb);

        int index = 0;
        const SANE_Option_Descriptor* res = Find(SANE_NAME_SCAN_RESOLUTION, &index);
        if (!res) return Outcome::Failed(ConditionCode::CapUnsupported);
        // SANE's fixed-point words carry 16 fraction bits, so 300 dpi arrives as 19660800 and has
        // to be converted, while an integer option holds 300 as it is.
        auto value = [&](SANE_Word w) { return res->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        if (res->constraint_type == SANE_CONSTRAINT_RANGE && res->constraint.range) {
            out->minResolution = value(res->constraint.range->min);
            out->maxResolution = value(res->constraint.range->max);
        } else if (res->constraint_type == SANE_CONSTRAINT_WORD_LIST && res->constraint.word_list) {
            // Entry 0 of a SANE word list is the number of values after it: {3, 100, 300, 600}
            // gives three resolutions, with 100 as the lowest and 600 as the highest.
            for (SANE_Int i = 1; i <= res->constraint.word_list[0]; ++i) {
                out->resolutions.push_back(value(res->constraint.word_list[i]));
            }
            if (!out->resolutions.empty()) {
                out->minResolution = *std::min_element(out->resolutions.begin(), out->resolutions.end());
                out->maxResolution = *std::max_element(out->resolutions.begin(), out->resolutions.end());
            }
        }
        for (const auto& s : StringList(SANE_NAME_SCAN_SOURCE)) {
            if (IsFeederName(s)) out->hasFeeder = true;
        }
        return Outcome::Succeeded();
    }

    // Sets mode, depth, resolution and source in that order and stops at the first failure; the
    // options set before it keep their new values.
    Outcome Configure(const SourceSettings& settings) override {
        if (started_) return Outcome::Failed(ConditionCode::SeqError);
        const auto modes = StringList(SANE_NAME_SCAN_MODE);
        auto has = [&](const char* mode) {
            return std::find(modes.begin(), modes.end(), mode) != modes.end();
        };
        Outcome o;
        switch (settings.pixelType) {
        case PixelType::BlackWhite:
            if (has(SANE_VALUE_SCAN_MODE_LINEART)) {
                o = SetString(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
            } else {
                o = SetString(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
                // Grey mode gives one-bit data only once the depth is set, so a device that
                // refuses the depth fails the whole call.
                if (o.Ok()) o = SetNumber(SANE_NAME_BIT_DEPTH, 1);
            }
            break;
        case PixelType::Grey:
        case PixelType::Rgb:
            o = SetString(SANE_NAME_SCAN_MODE, settings.pixelType == PixelType::Grey
                                                   ? SANE_VALUE_SCAN_MODE_GRAY
                                                   : SANE_VALUE_SCAN_MODE_COLOR);
            // The depth is looked up after the mode is set, because a mode can switch that option
            // on or off. Where it is absent, the device's own depth stands and StartImage checks
            // what really comes.
            if (o.Ok() && Find(SANE_NAME_BIT_DEPTH, nullptr)) o = SetNumber(SANE_NAME_BIT_DEPTH, 8);
            break;
        default:
            return Outcome::Failed(ConditionCode::BadValue);
        }
        if (!o.Ok()) return o;
        o = SetNumber(SANE_NAME_SCAN_RESOLUTION, settings.resolution);
        if (!o.Ok()) return o;
        const auto sources = StringList(SANE_NAME_SCAN_SOURCE);
        if (!sources.empty()) {
            // The first source of the wanted kind wins, in the order the device lists them.
            auto it = std::find_if(sources.begin(), sources.end(), [&](const std::string& s) {
                return IsFeederName(s) == settings.useFeeder;
            });
            if (it == sources.end()) {
                // A missing feeder is an error, but when the flatbed is wanted and only feeders
                // are listed, the device's current source is left alone.
                if (settings.useFeeder) return Outcome::Failed(ConditionCode::CapUnsupported);
            } else {
                o = SetString(SANE_NAME_SCAN_SOURCE, *it);
            }
        } else if (settings.useFeeder) {
            return Outcome::Failed(ConditionCode::CapUnsupported);
        }
        return o;
    }

    // Turns text into the type the option declares. Buttons and groups carry no value to set, so
    // they end as CapUnsupported.
    Outcome SetNamedOption(const std::string& name, const std::string& value) override {
        if (started_) return Outcome::Failed(ConditionCode::SeqError);
        int index = 0;
        const SANE_Option_Descriptor* d = Find(name.c_str(), &index);
        if (!d) return Outcome::Failed(ConditionCode::CapUnsupported);
        switch (d->type) {
        case SANE_TYPE_STRING:
            return SetString(name.c_str(), value);
        case SANE_TYPE_BOOL: {
            const std::string v = Lower(value);
            SANE_Word b;
            if (v == "yes" || v == "true" || v == "1")
                b = SANE_TRUE;
            else if (v == "no" || v == "false" || v == "0")
                b = SANE_FALSE;
            else
                return Outcome::Failed(ConditionCode::BadValue);
            return Control(index, &b);
        }
        case SANE_TYPE_INT:
        case SANE_TYPE_FIXED: {
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // The whole text must be a number: "300" passes, while "300dpi" stops at the d and is
            // refused. Empty text needs its own test, since strtod then stops right at the
            // terminator and would look like a full match. Text such as "inf" or "nan" parses but
            // is refused as well.
            if (value.empty() || *end != '\0' || !std::isfinite(number)) {
                return Outcome::Failed(ConditionCode::BadValue);
            }
            return SetNumber(name.c_str(), number);
        }
        default:
            return Outcome::Failed(ConditionCode::CapUnsupported);
        }
    }

    // Starts one page and fills the layout from what the device reports, not from what Configure
    // asked for. On failure no page is started and the batch is over, so the next call begins
    // afresh.
    Outcome StartImage(ImageLayout* layout) override {
        if (started_) return Outcome::Failed(ConditionCode::SeqError);
        // Options cannot be read while a scan runs, so the resolution is taken first.
        double xResolution = 0;
        double yResolution = 0;
        if (!batch_) {
            // The common resolution serves for both axes unless the device has separate options.
            // With 300 common and 600 for y alone, the page is 300 by 600. A resolution that
            // cannot be read stays 0.
            if (!ReadNumber(SANE_NAME_SCAN_RESOLUTION, &xResolution)) xResolution = 0;
            yResolution = xResolution;
            double value = 0;
            if (ReadNumber(SANE_NAME_SCAN_X_RESOLUTION, &value)) xResolution = value;
            if (ReadNumber(SANE_NAME_SCAN_Y_RESOLUTION, &value)) yResolution = value;
            batchResolution_ = {xResolution, yResolution};
        } else {
            // Later pages of a batch reuse the values read before the first one, as the scan is
            // still open.
            xResolution = batchResolution_[0];
            yResolution = batchResolution_[1];
        }
        const SANE_Status status = sane_start(handle_);
        if (status != SANE_STATUS_GOOD) {
            // This also ends the batch when the feeder runs out of sheets, the usual way for a run
            // of pages to finish.
            sane_cancel(handle_);
            batch_ = false;
            return FromStatus(status);
        }
        started_ = true;
        batch_ = true;
        cancelRequested_ = false;
        // Where the backend offers a descriptor that turns readable with data, reads wait on it
        // with a bound. It also keeps a fault from being answered (and the backend's reader
        // stopped) while that reader is still setting itself up: stopped inside its allocator it
        // would hold the allocator's lock for good.
        SANE_Int fd = -1;
        selectFd_ = sane_get_select_fd(handle_, &fd) == SANE_STATUS_GOOD && fd >= 0 ? fd : -1;
        finished_ = false;
        rowsDelivered_ = 0;
        carry_.clear();
        SANE_Parameters p{};
        if (sane_get_parameters(handle_, &p) != SANE_STATUS_GOOD) return Abort(ConditionCode::OperationError);
        ImageLayout l;
        if (!p.last_frame) return Abort(ConditionCode::BadValue); // three-pass colour is not taken
        if (p.format == SANE_FRAME_GRAY && p.depth == 1) {
            l.pixelType = PixelType::BlackWhite;
            l.bitsPerPixel = 1;
            l.flavour = PixelFlavour::Vanilla; // SANE's line art marks black with 1
        } else if (p.format == SANE_FRAME_GRAY && p.depth == 8) {
            l.pixelType = PixelType::Grey;
            l.bitsPerPixel = 8;
        } else if (p.format == SANE_FRAME_RGB && p.depth == 8) {
            l.pixelType = PixelType::Rgb;
            l.bitsPerPixel = 24;
        } else {
            return Abort(ConditionCode::BadValue);
        }
        l.width = p.pixels_per_line;
        // SANE gives a negative line count when the length is not known beforehand, as with hand
        // scanners; -1 then makes ReadRows go by the end of the data instead.
        l.length = p.lines < 0 ? -1 : p.lines;
        l.bytesPerRow = p.bytes_per_line;
        const std::int64_t needed = PackedRowBytes(l.width, l.bitsPerPixel);
        // Rows longer than their pixels need are taken, since a backend may pad them, and
        // bytesPerRow carries the true stride. Shorter rows would leave pixels without data, and a
        // row above the block limit could not be read within it.
        if (needed < 0 || l.bytesPerRow < needed || l.bytesPerRow > kMaxBlockBytes || l.length == 0) {
            return Abort(ConditionCode::BadValue);
        }
        l.xResolution = xResolution;
        l.yResolution = yResolution;
        layout_ = l;
        *layout = l;
        return Outcome::Succeeded();
    }

    // Fills one block with whole rows, calling sane_read as often as that takes. The block that
    // completes the page comes back with XferDone together with its rows, so its data must be used
    // before stopping; further calls give XferDone and an empty block.
    Outcome ReadRows(std::int64_t maxRows, RowBlock* block) override {
        *block = RowBlock{};
        if (!started_) return Outcome::Failed(ConditionCode::SeqError);
        if (cancelRequested_) return {ReturnCode::Cancel, ConditionCode::Success};
        if (finished_) return {ReturnCode::XferDone, ConditionCode::Success};
        const std::int64_t bpr = layout_.bytesPerRow;
        // At least one row is asked for, even when maxRows is zero or negative. A colour row of
        // 7650 bytes allows at most 8772 rows in a block.
        std::int64_t rows =
            std::clamp<std::int64_t>(maxRows, 1, std::max<std::int64_t>(1, kMaxBlockBytes / bpr));
        // With 3300 rows announced and 3200 delivered, a request for 256 is cut to 100, so the
        // read does not go past the page.
        if (layout_.length > 0) rows = std::min(rows, layout_.length - rowsDelivered_);
        block->firstRow = rowsDelivered_;
        block->bytesPerRow = bpr;
        block->bytes = std::move(carry_);
        carry_.clear();
        const std::size_t want = static_cast<std::size_t>(rows * bpr);
        bool eof = false;
        std::size_t have = block->bytes.size();
        block->bytes.resize(std::max(want, have));
        // sane_read may return fewer bytes than asked and split a row anywhere, so reading goes on
        // until the block is full or the page ends.
        while (have < want) {
            if (!WaitForData()) {
                block->bytes.clear();
                return Outcome::Failed(ConditionCode::OperationError);
            }
            SANE_Int got = 0;
            // Each read asks for at most 1 MiB, which fits SANE_Int.
            const std::size_t room = std::min<std::size_t>(want - have, std::size_t{1} << 20);
            const SANE_Status status =
                sane_read(handle_, block->bytes.data() + have, static_cast<SANE_Int>(room), &got);
            if (status == SANE_STATUS_EOF) {
                eof = true;
                break;
            }
            if (status != SANE_STATUS_GOOD) {
                // A cancel noticed by the backend comes through here as Cancel, with no rows. The
                // page does not count as finished, so EndImage will stop the batch.
                block->bytes.clear();
                return FromStatus(status);
            }
            // A count beyond the room offered would push the fill position past the buffer.
            if (got < 0 || static_cast<std::size_t>(got) > room) {
                block->bytes.clear();
                return Outcome::Failed(ConditionCode::OperationError);
            }
            have += static_cast<std::size_t>(got);
        }
        // Bytes of an incomplete last row are dropped: 20000 bytes at 7650 a row give 2 rows.
        const std::int64_t whole = static_cast<std::int64_t>(have) / bpr;
        block->rows = whole;
        block->bytes.resize(static_cast<std::size_t>(whole * bpr));
        rowsDelivered_ += whole;
        // A page of known length is complete once its rows are in, without waiting for the end of
        // the data. One of unknown length is complete at that end, so its last block may hold no
        // rows.
        const bool complete = layout_.length > 0 ? rowsDelivered_ >= layout_.length : eof;
        if (eof && !complete) {
            // The page ended short of the rows announced: a fault of the device, not an image.
            block->bytes.clear();
            block->rows = 0;
            return Outcome::Failed(ConditionCode::OperationError);
        }
        if (complete) {
            finished_ = true;
            return {ReturnCode::XferDone, ConditionCode::Success};
        }
        return Outcome::Succeeded();
    }

    // Stops the device but leaves the page started: ReadRows reports Cancel until EndImage is
    // called. A page already read to its end is left alone, which keeps the batch open.
    void CancelImage() override {
        if (started_ && !finished_) {
            cancelRequested_ = true;
            sane_cancel(handle_);
            batch_ = false;
        }
    }

    // Must follow each successful StartImage, also after a failed or cancelled read, before
    // options can be set or another page started.
    void EndImage() override {
        if (!started_) return;
        // After the whole of a page the batch stays open for the next page of a feeder; a page
        // left part-way is stopped, which ends the batch.
        if (!finished_) {
            if (!cancelRequested_) sane_cancel(handle_);
            batch_ = false;
        }
        started_ = false;
        finished_ = false;
        cancelRequested_ = false;
        carry_.clear();
    }

  private:
    // False when the device has sent nothing within the bound (or its descriptor failed).
    bool WaitForData() const {
        // Without a descriptor there is nothing to wait on, so sane_read does its own waiting,
        // without this bound.
        if (selectFd_ < 0) return true;
        pollfd p{selectFd_, POLLIN, 0};
        for (;;) {
            const int ready = poll(&p, 1, kReadWaitMs);
            if (ready > 0) return true; // data, or an end or error that sane_read will tell
            if (ready == 0) return false;
            // A signal only interrupts the wait; polling starts again with the full bound.
            if (errno != EINTR) return false;
        }
    }

    // Gives up a page that started but cannot be taken. The state is reset here, so the caller
    // need not call EndImage after the failed StartImage.
    Outcome Abort(ConditionCode why) {
        sane_cancel(handle_);
        started_ = false;
        batch_ = false;
        return Outcome::Failed(why);
    }

    // Looks the option up afresh on each call, because setting one option can change which others
    // are active. An inactive option counts as absent.
    const SANE_Option_Descriptor* Find(const char* name, int* indexOut) {
        SANE_Int count = 0;
        // Option 0 of each SANE device holds the number of options, itself included, so the search
        // starts at 1.
        if (sane_control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) {
            return nullptr;
        }
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
            if (d && d->name && std::strcmp(d->name, name) == 0) {
                if (!SANE_OPTION_IS_ACTIVE(d->cap)) return nullptr;
                if (indexOut) *indexOut = i;
                return d;
            }
        }
        return nullptr;
    }

    // Empty when the option is absent, inactive or not limited to a list of strings; callers take
    // that as no choice offered. The list ends with a null pointer.
    std::vector<std::string> StringList(const char* name) {
        std::vector<std::string> out;
        const SANE_Option_Descriptor* d = Find(name, nullptr);
        if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* s = d->constraint.string_list; s && *s; ++s)
                out.emplace_back(*s);
        }
        return out;
    }

    // Holds only integer options with a word list, so a depth given as a range also comes out
    // empty.
    std::vector<int> WordList(const char* name) {
        std::vector<int> out;
        const SANE_Option_Descriptor* d = Find(name, nullptr);
        if (d && d->type == SANE_TYPE_INT && d->constraint_type == SANE_CONSTRAINT_WORD_LIST &&
            d->constraint.word_list) {
            for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
                out.push_back(d->constraint.word_list[i]);
        }
        return out;
    }

    // The backend may round a value to the nearest it supports and still report success, so a good
    // outcome does not promise the exact value.
    Outcome Control(int index, void* value) {
        SANE_Int info = 0;
        return FromStatus(sane_control_option(handle_, index, SANE_ACTION_SET_VALUE, value, &info));
    }

    Outcome SetString(const char* name, const std::string& value) {
        int index = 0;
        const SANE_Option_Descriptor* d = Find(name, &index);
        if (!d) return Outcome::Failed(ConditionCode::CapUnsupported);
        if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) {
            return Outcome::Failed(ConditionCode::CapBadOperation);
        }
        // The option's size counts the terminating zero: with a size of 16, a text of 15
        // characters fits and one of 16 is refused.
        if (d->size <= 0 || value.size() >= static_cast<std::size_t>(d->size)) {
            return Outcome::Failed(ConditionCode::BadValue);
        }
        // The backend may read, and even write, the full size of the option, so it gets a buffer
        // of that size padded with zeros.
        std::vector<char> buffer(static_cast<std::size_t>(d->size), '\0');
        std::memcpy(buffer.data(), value.data(), value.size());
        return Control(index, buffer.data());
    }

    // Takes options of a single word only; a larger size means an array, which one number cannot
    // fill. Integer options get the value rounded, so 299.6 is set as 300.
    Outcome SetNumber(const char* name, double value) {
        int index = 0;
        const SANE_Option_Descriptor* d = Find(name, &index);
        if (!d) return Outcome::Failed(ConditionCode::CapUnsupported);
        if ((d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word) ||
            !SANE_OPTION_IS_SETTABLE(d->cap)) {
            return Outcome::Failed(ConditionCode::CapBadOperation);
        }
        // A fixed-point word reaches just below 32768, so the bound keeps the conversion from
        // overflowing. It holds for integer options too.
        if (!std::isfinite(value) || std::fabs(value) > 32000)
            return Outcome::Failed(ConditionCode::BadValue);
        SANE_Word w =
            d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
        return Control(index, &w);
    }

    // Returns false and leaves the output untouched when the option is absent, is not a single
    // number or cannot be read.
    bool ReadNumber(const char* name, double* out) {
        int index = 0;
        const SANE_Option_Descriptor* d = Find(name, &index);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word)) {
            return false;
        }
        SANE_Word w = 0;
        if (sane_control_option(handle_, index, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
            return false;
        *out = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
        return true;
    }

    SANE_Handle handle_;
    SourceIdentity identity_;
    int* openCount_;
    bool started_ = false;
    int selectFd_ = -1; // the backend's readable-with-data descriptor of the page, -1 none
    // A SANE scan is open, possibly between two pages; sane_cancel has to end it.
    bool batch_ = false;
    std::array<double, 2> batchResolution_{0, 0};
    // The page was read to its end, as opposed to merely stopped; EndImage keeps the batch open
    // only in this case.
    bool finished_ = false;
    bool cancelRequested_ = false;
    std::int64_t rowsDelivered_ = 0;
    ImageLayout layout_;
    std::vector<std::uint8_t> carry_;
};

// Holds the SANE library open between Open and Close and hands out the sources.
class SaneManager final : public SourceManager {
  public:
    ~SaneManager() override {
        if (open_ && openSources_ == 0) {
            sane_exit();
            g_saneActive = false;
        }
    }

    // Opening twice is harmless: the second call succeeds without starting the library again, and
    // one Close is still enough.
    Outcome Open() override {
        if (open_) return Outcome::Succeeded();
        if (g_saneActive) return Outcome::Failed(ConditionCode::MaxConnections);
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        if (status != SANE_STATUS_GOOD) return FromStatus(status);
        open_ = true;
        g_saneActive = true;
        return Outcome::Succeeded();
    }

    Outcome Close() override {
        if (!open_) return Outcome::Failed(ConditionCode::SeqError);
        // sane_exit closes every open handle, so sources have to be destroyed first.
        if (openSources_ > 0) return Outcome::Failed(ConditionCode::SeqError);
        sane_exit();
        open_ = false;
        g_saneActive = false;
        return Outcome::Succeeded();
    }

    bool IsOpen() const override { return open_; }
    int OpenSourceCount() const override { return openSources_; }

    Outcome ListSources(std::vector<SourceIdentity>* out) override {
        out->clear();
        if (!open_) return Outcome::Failed(ConditionCode::SeqError);
        const SANE_Device** list = nullptr;
        // SANE_FALSE asks for network scanners as well as local ones. The list stays SANE's
        // property and lasts only until the next such call or sane_exit, so its texts are copied.
        const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
        if (status != SANE_STATUS_GOOD) return FromStatus(status);
        for (int i = 0; list && list[i]; ++i) {
            const SANE_Device* d = list[i];
            auto text = [](const char* s) { return std::string(s ? s : ""); };
            out->push_back({text(d->name), text(d->vendor), text(d->type), text(d->model)});
        }
        return Outcome::Succeeded();
    }

    // Lists the devices anew on each call, so the id is checked against what is connected now. An
    // empty id takes the first device; no match, or no device at all, gives NoDs.
    Outcome OpenSource(const std::string& id, std::unique_ptr<ImageSource>* out) override {
        out->reset();
        if (!open_) return Outcome::Failed(ConditionCode::SeqError);
        std::vector<SourceIdentity> sources;
        Outcome o = ListSources(&sources);
        if (!o.Ok()) return o;
        auto it = id.empty() ? sources.begin()
                             : std::find_if(sources.begin(), sources.end(),
                                            [&](const SourceIdentity& s) { return s.id == id; });
        if (it == sources.end()) return Outcome::Failed(ConditionCode::NoDs);
        SANE_Handle handle = nullptr;
        const SANE_Status status = sane_open(it->id.c_str(), &handle);
        if (status != SANE_STATUS_GOOD || !handle) {
            // For sane_open, INVAL means the device name is not valid, so it is reported as a
            // missing source rather than a bad value.
            return status == SANE_STATUS_INVAL ? Outcome::Failed(ConditionCode::NoDs) : FromStatus(status);
        }
        *out = std::make_unique<SaneSource>(handle, *it, &openSources_);
        return Outcome::Succeeded();
    }

  private:
    bool open_ = false;
    // Changed by the sources themselves, through the pointer each one gets, as they are made and
    // destroyed.
    int openSources_ = 0;
};

} // namespace

std::unique_ptr<SourceManager> MakeSaneSourceManager() {
    return std::make_unique<SaneManager>();
}
std::unique_ptr<SourceManager> MakeSystemSourceManager() {
    return MakeSaneSourceManager();
}

} // namespace platform::scanning

#else

namespace platform::scanning {
// Null tells the caller that scanning is not available in this build, so the result has to be
// tested before use.
std::unique_ptr<SourceManager> MakeSaneSourceManager() {
    return nullptr;
}
std::unique_ptr<SourceManager> MakeSystemSourceManager() {
    return nullptr;
}
} // namespace platform::scanning

#endif
