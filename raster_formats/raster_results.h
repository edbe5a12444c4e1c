// The result codes of the raster readers and writers: one list for every format, the dispatchers
// and their callers. A reader's header names only the codes it can give.
#pragma once

enum RasterReadResult : int {
    kRasterReadOk = 0,
    kRasterReadRefused = -1,        // the reader has said why, or there was nothing to say
    kRasterReadNoDecodeMemory = -2, // no memory for the decoding buffers
    kRasterReadNoImageMemory = -3,  // the bitmap could not be made
    kRasterReadUnreadable = -4,
    kRasterReadHandled = -5, // cancelled or handled; nothing more to say
    kRasterReadStopped = -6, // stopped silently
    kRasterReadIsPdf = -9,   // the tag is PDF: the PDF import takes the file
};

enum RasterWriteResult : int {
    kRasterWriteOk = 0,
    kRasterWriteReported = -1, // the writer has said why, or there was nothing to say
    kRasterWriteNoMemory = -2, // no memory for encoding
    kRasterWriteEncodingFailed = -3,
    kRasterWriteFailed = -4, // the file could not be written
};

// The GIF reader alone: the data are a PNG file under a GIF name (nothing read yet).
inline constexpr int kGifReadIsPng = -2;

// A failure no list above names (the PNG codec's refusals, a GIF codec's fatal error), already
// reported by the codec: the dispatchers report it as an unrecognised error.
inline constexpr int kRasterUnlistedFailure = -7;

// What a dispatcher's format lookup gives when no reader or writer takes the tag or extension.
inline constexpr int kRasterNoSuchFormat = 1;
