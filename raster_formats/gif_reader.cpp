// GIF reader: the blocks up to the first image descriptor, then variable-width LZW codes read
// least significant bit first from the image's data sub-blocks. Interlaced rows are put in place
// as they are decoded, so no second copy of the image is needed.
#include "core/raster/state.h"
#include "platform/system/byte_reader.h"
#include "raster_formats/codec_support.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/gif_codec.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "services/services.h"

#include <algorithm>
#include <cstring>
#include <string>

using platform::gdi::RgbQuad;
using platform::system::ByteReader;

namespace {

// The most pixels one byte of LZW data can give: a table of 4096 codes whose strings grow by one
// pixel per code yields about 1400 pixels per byte; a header that claims more is not a real image.
constexpr uint64_t GifPixelsPerByteLimit = 1500;

void ShowGifError(const std::string& text) {
    ShowMessage(text, "GIF Error Message");
}

// A fatal error: the decoding stops and the reader reports it once.
struct GifFatal {
    std::string text;
};

// Turns the image's sub-blocks into colour indexes, one per ReadLzwByte call. ReadGifCode
// assembles codes from bytes that ReadGifDataBlock fetches, and the table is rebuilt from the
// codes as they arrive: each entry is a prefix code plus one suffix pixel. The code size must be 2
// to 11, as StartGifInput ensures: at 11 the first codes are already 12 bits wide, and a larger
// size would run past the 4096-entry tables.
class GifLzwDecoder {
  public:
    GifLzwDecoder(ByteReader& in, int codeSize) : in_(in), codeSize_(codeSize) {
        // With code size 8 the clear code is 256, the end code 257, the first free code 258 and
        // the first width 9 bits.
        clearCode_ = 1 << codeSize;
        endCode_ = clearCode_ + 1;
        ResetLzwTable();
        afterClear_ = true;
    }

    // The next decoded colour index.
    int ReadLzwByte() {
        // Pixels left over from the last string go out before another code is read.
        if (sp_ > 0) return stack_[--sp_];
        // After the end code the remaining pixels of the image come out as index 0, so an image
        // that stops early is still completed.
        if (ended_) {
            Warn("Premature end of GIF image");
            return 0;
        }
        int code = ReadGifCode();
        // Several clear codes in a row are accepted; each resets the table again.
        while (code == clearCode_) {
            ResetLzwTable();
            afterClear_ = true;
            code = ReadGifCode();
        }
        if (code == endCode_) {
            ended_ = true;
            Warn("Premature end of GIF image");
            return 0;
        }
        // The first code after a clear has no predecessor, so it must be a plain pixel and defines
        // no table entry.
        if (afterClear_) {
            afterClear_ = false;
            if (code >= clearCode_) {
                Warn("Corrupt data in GIF file");
                code = 0;
            }
            oldCode_ = code;
            firstByte_ = code;
            return code;
        }
        int inCode = code;
        // A code equal to nextCode_ names the entry about to be defined: the previous string
        // followed by its own first pixel. That pixel is pushed first so that it comes out last,
        // and the previous string is then expanded. A higher code cannot occur in good data and is
        // replaced by 0.
        if (code >= nextCode_) {
            if (code > nextCode_) {
                Warn("Corrupt data in GIF file");
                inCode = code = 0;
            } else {
                stack_[sp_++] = uint8_t(firstByte_);
                code = oldCode_;
            }
        }
        // Following the prefixes yields the string backwards, hence the stack. Each prefix is
        // lower than the code that holds it, so the walk ends at a plain pixel, which is returned
        // directly while the rest wait on the stack.
        while (code >= clearCode_ && sp_ < int(sizeof(stack_)) - 1) {
            stack_[sp_++] = suffix_[code];
            code = prefix_[code];
        }
        firstByte_ = code;
        // The new entry is the previous string plus the first pixel of this one. Once 4096 codes
        // exist the table stays as it is until a clear code. At code size 8, defining code 511
        // makes nextCode_ 512 and the next code is read with 10 bits.
        if (nextCode_ < 4096) {
            prefix_[nextCode_] = uint16_t(oldCode_);
            suffix_[nextCode_] = uint8_t(firstByte_);
            ++nextCode_;
            if (nextCode_ >= (1 << codeWidth_) && codeWidth_ < 12) ++codeWidth_;
        }
        oldCode_ = inCode;
        return firstByte_;
    }

    int Warnings() const { return warnings_; }

  private:
    void ResetLzwTable() {
        codeWidth_ = codeSize_ + 1;
        nextCode_ = clearCode_ + 2;
        sp_ = 0;
    }

    // For damage that decoding can survive; it shows the first message and just counts later ones.
    // A file that ends inside a sub-block throws GifFatal instead, and ReadGifFile then gives up
    // the image.
    void Warn(const char* text) {
        if (warnings_++ == 0) ShowGifError(text);
    }

    // The next data sub-block; false at the block terminator.
    bool ReadGifDataBlock() {
        const uint8_t count = in_.U8();
        if (!in_.Ok()) throw GifFatal{"Premature EOF in GIF file"};
        if (count == 0) return false;
        if (!in_.Read(block_, count)) throw GifFatal{"Premature EOF in GIF file"};
        blockLength_ = count;
        blockPos_ = 0;
        return true;
    }

    // Codes may straddle bytes and sub-blocks. At 9 bits the bytes 0 and 1 give 256, with 7 bits
    // kept for the next code. At most 11 bits are waiting when a byte is added, so the 32-bit
    // buffer has room.
    int ReadGifCode() {
        while (bitCount_ < codeWidth_) {
            if (blockPos_ >= blockLength_) {
                // Running into the terminator is reported as an end code, which makes ReadLzwByte
                // fill the rest with 0.
                if (blocksEnded_ || !ReadGifDataBlock()) {
                    blocksEnded_ = true;
                    Warn("Ran out of GIF bits");
                    return endCode_;
                }
            }
            bitBuffer_ |= uint32_t(block_[blockPos_++]) << bitCount_;
            bitCount_ += 8;
        }
        const int code = int(bitBuffer_ & ((1u << codeWidth_) - 1));
        bitBuffer_ >>= codeWidth_;
        bitCount_ -= codeWidth_;
        return code;
    }

    ByteReader& in_;
    int codeSize_;
    int clearCode_ = 0, endCode_ = 0, codeWidth_ = 0, nextCode_ = 0;
    int oldCode_ = 0, firstByte_ = 0;
    bool afterClear_ = true, ended_ = false, blocksEnded_ = false;
    uint16_t prefix_[4096] = {};
    uint8_t suffix_[4096] = {};
    uint8_t stack_[4097] = {};
    int sp_ = 0;
    uint8_t block_[256] = {};
    int blockLength_ = 0, blockPos_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    int warnings_ = 0;
};

bool ReadGifColorMap(ByteReader& in, int count, RgbQuad* map) {
    for (int i = 0; i < count; ++i) {
        const uint8_t* rgb = in.Take(3);
        if (!rgb) return false;
        // The file stores red, green, blue, while RgbQuad starts with blue. The count is at most
        // 256, the size of the map.
        map[i] = RgbQuad{rgb[2], rgb[1], rgb[0], 0};
    }
    return true;
}

// Returns quietly when the data end; StartGifInput tests the reader itself on its next byte.
void SkipGifDataBlocks(ByteReader& in) {
    for (;;) {
        const uint8_t count = in.U8();
        if (!in.Ok() || count == 0) return;
        if (!in.Skip(count)) return;
    }
}

// Image row of the r-th row stored in an interlaced image of the height.
int InterlacedRow(int stored, int height) {
    // The passes hold rows 0, 8, ..; 4, 12, ..; 2, 6, ..; and the odd rows. For height 10 they
    // have 2, 1, 2 and 5 rows, so stored row 3 is image row 2 and stored row 5 is image row 1.
    const int pass1 = (height + 7) / 8;
    const int pass2 = (height + 3) / 8;
    const int pass3 = (height + 1) / 4;
    if (stored < pass1) return stored * 8;
    stored -= pass1;
    if (stored < pass2) return 4 + stored * 8;
    stored -= pass2;
    if (stored < pass3) return 2 + stored * 4;
    stored -= pass3;
    return 1 + stored * 2;
}

struct GifImage {
    int Width = 0, Height = 0, Interlaced = 0, CodeSize = 0, ColourCount = 0;
    RgbQuad Map[256] = {};
};

// Parses the file up to the image data. 0, -1 refused (reported), -2 a PNG file (reported).
int StartGifInput(ByteReader& in, GifImage& image) {
    const uint8_t* magic = in.Take(6);
    if (!magic || std::memcmp(magic, "GIF", 3) != 0) {
        if (magic && std::memcmp(magic + 1, "PNG", 3) == 0) {
            ShowMessage(FormatMessage("%s\n%s\n%s", "Not a GIF encoded file.", "It may contain PNG encoding.",
                                      "Will attempt to load as a PNG filetype."),
                        "GIF Error Message");
            return -2;
        }
        ShowGifError("Not a GIF encoded file.");
        return -1;
    }
    const uint8_t* screen = in.Take(7);
    if (!screen) {
        ShowGifError("Premature EOF in GIF file.");
        return -1;
    }
    const int screenFlags = screen[4];
    if (screenFlags & 0x80) {
        // Gives 2 to 256 entries. Without any colour map the count stays 0 and ReadGifFile makes
        // the whole table white.
        image.ColourCount = 2 << (screenFlags & 7);
        if (!ReadGifColorMap(in, image.ColourCount, image.Map)) {
            ShowGifError("Premature EOF in GIF file.");
            return -1;
        }
    }
    for (;;) {
        const uint8_t c = in.U8();
        if (!in.Ok()) {
            ShowGifError("Premature EOF in GIF file.");
            return -1;
        }
        if (c == ';') {
            ShowGifError("Too few images in GIF file.");
            return -1;
        }
        if (c == '!') {
            in.U8(); // label: every extension is skipped
            SkipGifDataBlocks(in);
            continue;
        }
        // Bytes that start no known block are stepped over one at a time.
        if (c != ',') continue;
        const uint8_t* d = in.Take(9);
        if (!d) {
            ShowGifError("Premature EOF in GIF file.");
            return -1;
        }
        // Sizes are stored low byte first: 64, 1 is 320. The image's position on the screen, in
        // the first four bytes, is not used.
        image.Width = d[4] | d[5] << 8;
        image.Height = d[6] | d[7] << 8;
        const int flags = d[8];
        image.Interlaced = (flags & 0x40) ? 1 : 0;
        if (flags & 0x80) {
            // A local map replaces the count of the global one as well. After a local map of 4
            // entries, what is left of a larger global map is ignored.
            image.ColourCount = 2 << (flags & 7);
            if (!ReadGifColorMap(in, image.ColourCount, image.Map)) {
                ShowGifError("Premature EOF in GIF file.");
                return -1;
            }
        }
        image.CodeSize = in.U8();
        if (!in.Ok() || image.CodeSize < 2 || image.CodeSize > 11) {
            ShowGifError("Bogus codesize.");
            return -1;
        }
        return 0;
    }
}

} // namespace

int ReadGifFile(platform::gdi::DcHandle dc, const std::vector<uint8_t>& bytes) {
    RasterFormats.SavePartTop = 0;
    ByteReader in(bytes);
    GifImage image;
    const int start = StartGifInput(in, image);
    if (start != 0) return start;
    DecodedRaster raster;
    auto fatal = [](const std::string& text) {
        ShowMessage("gif_error_exit", "GIF Error Message");
        ShowGifError(text);
        ShowProgressStep(0);
        // The reader has said why; any other code would add a second, wrong box.
        return kRasterReadRefused;
    };
    if (!raster.Describe(image.Width, image.Height, 8, 256))
        return fatal("GIF Error\nProblem in RasterImageHandle");
    // Every colour keeps its entry, two-colour images too; the entries past the map are white.
    auto& table = raster.Info().bmiColors;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = i < image.ColourCount ? image.Map[i] : RgbQuad{255, 255, 255, 0};
    // Tested on the whole image before the tile prompt and the allocation, so a tiny file claiming
    // huge sizes costs no memory.
    if (!FitsCompressionRatio(uint64_t(image.Width) * uint64_t(image.Height), in.Remaining(),
                              GifPixelsPerByteLimit))
        return fatal("Premature EOF in GIF file");
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (PromptTiledLoad(raster, &x0, &x1, &y0, &y1) != 0)
        return fatal("GIF Error\nProblem in OSDrawingLimit");
    ShowStatusMessage("Allocating Image Memory ..");
    if (raster.Allocate(dc) != 0) return fatal("GIF Error\nProblem in RasterImageHandle");
    const int progressEvery = std::max(1, (y1 + 10) / 10);
    ShowProgressStep(0);
    ShowStatusMessage("Reading Raster File ..");
    std::vector<uint8_t> row(size_t(image.Width));
    const int keep = x1 - x0 + 1;
    try {
        GifLzwDecoder decoder(in, image.CodeSize);
        // Interlaced rows come in pass order, so every row must be decoded to find the tile's.
        const int storedRows = image.Interlaced ? image.Height : y1 + 1;
        for (int stored = 0; stored < storedRows; ++stored) {
            // The full image width is decoded even for a tile, because the codes run on across row
            // ends.
            for (int x = 0; x < image.Width; ++x)
                row[size_t(x)] = uint8_t(decoder.ReadLzwByte());
            const int r = image.Interlaced ? InterlacedRow(stored, image.Height) : stored;
            if (r >= y0 && r <= y1) std::memcpy(raster.Row(r - y0), row.data() + x0, size_t(keep));
            if (stored % progressEvery == 0 || stored == storedRows - 1) ShowProgressStep(1);
        }
    } catch (const GifFatal& error) {
        return fatal(error.text);
    }
    ShowProgressStep(0);
    return raster.Adopt(dc, raster.Stride()) == 0 ? 0 : 1;
}
