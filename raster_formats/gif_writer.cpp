// GIF writer: GIF87a with one image and a 256-entry colour table, rows in file order or in the
// four interlace passes, LZW codes packed least significant bit first into 255-byte packets.
#include "core/colour/palette_sort.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "platform/system/atomic_file.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/gif_codec.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>

namespace {

// Being prime matters for probing: any step from 1 to 5002 then visits all slots before repeating.
// At most 3838 codes are in the table at 8 bits, so a search meets a free slot.
constexpr int HashSize = 5003; // a prime a little above 4096 x 1.2
constexpr int MaxCodes = 4096;

// Compresses pixels one at a time into the caller's vector. The constructor emits the opening
// clear code, CompressGifPixel is called for each pixel in file order, and FlushGifCompressor must
// follow once at the end. The string in progress and unfinished bits and packets stay in the
// object between calls, so the caller may write out and empty the vector at any time, but the
// vector has to outlive the encoder.
class GifLzwEncoder {
  public:
    GifLzwEncoder(int codeSize, std::vector<uint8_t>& out) : out_(out), initBits_(codeSize + 1) {
        clearCode_ = 1 << codeSize;
        endCode_ = clearCode_ + 1;
        width_ = initBits_;
        maxCode_ = (1 << width_) - 1;
        ClearGifHash();
        nextCode_ = clearCode_ + 2;
        OutputGifCode(clearCode_);
    }

    void CompressGifPixel(int pixel) {
        // Negative until the first pixel arrives; afterwards it is the code of the longest known
        // string matched so far.
        if (prefix_ < 0) {
            prefix_ = pixel;
            return;
        }
        // A prefix is below 4096, so the key is unique to its pair: pixel 5 after prefix 258 gives
        // 20738, and the search starts at slot 80 ^ 258 = 338.
        const int key = (pixel << 12) + prefix_;
        int i = (pixel << 4) ^ prefix_; // below 4096 + 255 x 16, folded into the table
        if (i >= HashSize) i -= HashSize;
        if (hashKey_[i] == key) {
            prefix_ = hashCode_[i];
            return;
        }
        if (hashKey_[i] >= 0) {
            // Slot 0 needs its own step, since HashSize - 0 would come back to the same slot
            // forever.
            const int step = i == 0 ? 1 : HashSize - i;
            for (;;) {
                i -= step;
                if (i < 0) i += HashSize;
                if (hashKey_[i] == key) {
                    prefix_ = hashCode_[i];
                    return;
                }
                if (hashKey_[i] < 0) break;
            }
        }
        // The code goes out before the new pair is numbered. The decoder defines an entry one code
        // later than the encoder, so numbering first would widen the codes one too early and the
        // two would lose step. The unmatched pixel then starts the next string, also across a
        // table clear.
        OutputGifCode(prefix_);
        prefix_ = pixel;
        if (nextCode_ < MaxCodes) {
            hashCode_[i] = nextCode_++;
            hashKey_[i] = key;
        } else {
            ClearGifTable();
        }
    }

    void FlushGifCompressor() {
        if (prefix_ >= 0) OutputGifCode(prefix_);
        OutputGifCode(endCode_);
        // OutputGifCode leaves fewer than 8 bits, so one byte, padded with zero bits, takes the
        // rest.
        if (bitCount_ > 0) PutPacketByte(uint8_t(bitBuffer_));
        bitBuffer_ = 0;
        bitCount_ = 0;
        FlushGifPacket();
        out_.push_back(0); // block terminator
    }

  private:
    void ClearGifHash() { std::fill(std::begin(hashKey_), std::end(hashKey_), -1); }

    void ClearGifTable() {
        ClearGifHash();
        nextCode_ = clearCode_ + 2;
        // The flag defers the return to the first width until after the clear code is packed,
        // because the decoder is still reading at the old width when it meets that code.
        clearPending_ = true;
        OutputGifCode(clearCode_);
    }

    void OutputGifCode(int code) {
        // At most 7 bits are waiting and a code adds up to 12, well within 32.
        bitBuffer_ |= uint32_t(code) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            PutPacketByte(uint8_t(bitBuffer_));
            bitBuffer_ >>= 8;
            bitCount_ -= 8;
        }
        // The width follows the codes the decoder will have defined when it reads the next one.
        if (clearPending_) {
            width_ = initBits_;
            maxCode_ = (1 << width_) - 1;
            clearPending_ = false;
        } else if (nextCode_ > maxCode_) {
            ++width_;
            // At 12 bits the limit becomes 4096, which nextCode_ does not pass, so the codes grow
            // no wider.
            maxCode_ = width_ >= 12 ? MaxCodes : (1 << width_) - 1;
            width_ = std::min(width_, 12);
        }
    }

    void PutPacketByte(uint8_t b) {
        packet_[packetLength_++] = b;
        if (packetLength_ == 255) FlushGifPacket();
    }

    void FlushGifPacket() {
        // An empty packet would be written as a lone 0, which readers take for the end of the
        // image data.
        if (packetLength_ == 0) return;
        out_.push_back(uint8_t(packetLength_));
        out_.insert(out_.end(), packet_, packet_ + packetLength_);
        packetLength_ = 0;
    }

    std::vector<uint8_t>& out_;
    int initBits_;
    int clearCode_ = 0, endCode_ = 0, width_ = 0, maxCode_ = 0, nextCode_ = 0;
    int prefix_ = -1;
    bool clearPending_ = false;
    int hashKey_[HashSize];
    int hashCode_[HashSize] = {};
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    uint8_t packet_[255] = {};
    int packetLength_ = 0;
};

// Low byte first: 320 is written as 64, 1.
void PutGifWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

} // namespace

int WriteGifFile() {
    RasterSaveArea area;
    if (!GetRasterSaveArea(&area) || area.Bits > 8) return -3;
    const RasterFormatsState& rf = RasterFormats;
    const auto& table = WorkingRaster.BitMapInfo.bmiColors;
    const int colours = SaveColourCount();
    // A grey table is written as the identity ramp with each pixel's grey level as its index, so
    // other readers see plain grey levels; any other table is written as it stands. Both hold for
    // 1-bit rasters too, so a white-first or coloured two-entry table keeps its colours.
    const bool grey = IsGreyPalette(table.data(), colours) == 1;
    uint8_t indexOf[256];
    // If entry 5 of a grey table has level 85, its pixels are written as index 85 of the ramp.
    // Indexes past the table become 255, white.
    for (int i = 0; i < 256; ++i)
        indexOf[i] = grey ? (i < colours ? table[size_t(i)].rgbRed : uint8_t(255)) : uint8_t(i);

    std::vector<uint8_t> pending;
    try {
        // The blocks before the pixels take 792 bytes, and a pixel costs at most about a 12-bit
        // code, so one row normally fits without growing the vector.
        pending.reserve(size_t(area.Width) * 2 + 1024);
    } catch (const std::bad_alloc&) {
        ShowMessage("Problem with allocating RGBDecodedBuffer", "JPEG Error",
                    platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        return -1;
    }
    platform::system::AtomicFileWriter out;
    if (!out.Open(rf.RasterSaveName)) {
        ShowMessage2(rf.RasterSaveName, "Raster File has not been opened", "Raster File Error");
        return -1;
    }
    // Header, screen descriptor with a global table of 256 entries, one image descriptor.
    const int b = 8;
    const char signature[] = "GIF87a";
    pending.insert(pending.end(), signature, signature + 6);
    PutGifWord(pending, area.Width);
    PutGifWord(pending, area.Height);
    // 247: a global table is present, with 8 bits per colour and 2 << 7 = 256 entries.
    pending.push_back(uint8_t(128 + (b - 1) * 16 + (b - 1)));
    pending.push_back(0);
    pending.push_back(0);
    for (int i = 0; i < 256; ++i) {
        if (grey) {
            pending.insert(pending.end(), 3, uint8_t(i));
        } else if (i < colours) {
            pending.push_back(table[size_t(i)].rgbRed);
            pending.push_back(table[size_t(i)].rgbGreen);
            pending.push_back(table[size_t(i)].rgbBlue);
        } else {
            pending.insert(pending.end(), 3, uint8_t(255));
        }
    }
    const bool interlace = ApplicationDefaults.GifInterlace == 1;
    pending.push_back(',');
    PutGifWord(pending, 0);
    PutGifWord(pending, 0);
    PutGifWord(pending, area.Width);
    PutGifWord(pending, area.Height);
    pending.push_back(interlace ? 64 : 0);
    pending.push_back(uint8_t(b));

    const int rowsPerStep = std::max(1, (area.Height + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Writing Raster File");
    // The encoder appends to the vector that already holds the header blocks, so the first row
    // written carries them out as well.
    GifLzwEncoder encoder(b, pending);
    int delivered = 0;
    auto putRow = [&](int r) {
        const uint8_t* src = area.Row(r);
        for (int x = 0; x < area.Width; ++x)
            encoder.CompressGifPixel(indexOf[PackedPixelIndex(src, x, area.Bits)]);
        out.Write(pending.data(), pending.size());
        pending.clear();
        // Progress counts delivered rows and not r, which jumps about when interlaced.
        if (delivered % rowsPerStep == 0 || delivered == area.Height - 1) ShowProgressStep(1);
        ++delivered;
    };
    if (interlace) {
        static const int passStart[4] = {0, 4, 2, 1};
        static const int passStep[4] = {8, 8, 4, 2};
        // For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, the one InterlacedRow undoes.
        // In a low image a pass may have no rows.
        for (int pass = 0; pass < 4; ++pass)
            for (int r = passStart[pass]; r < area.Height; r += passStep[pass])
                putRow(r);
    } else {
        for (int r = 0; r < area.Height; ++r)
            putRow(r);
    }
    // Must come before the trailer: the last string, the end code and the block terminator are
    // still to be added.
    encoder.FlushGifCompressor();
    pending.push_back(';');
    out.Write(pending.data(), pending.size());
    ShowProgressStep(0);
    if (!out.Commit()) {
        ShowMessage("Output file write error --- out of disk space?", "GIF Error Message");
        return -1;
    }
    return 0;
}
