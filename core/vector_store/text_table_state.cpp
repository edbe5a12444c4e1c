// Encoding of the 88-byte text string record and the emptying of the text tables.
#include "core/vector_store/text_table_state.h"

#include "core/settings/state.h"
#include "core/vector_store/little_endian.h"
#include "platform/system/byte_reader.h"
#include "platform/system/paths.h"

#include <cstdio>

namespace {
constexpr size_t kOffMark = 0, kOffStoreOffset = 4, kOffLength = 8, kOffAngle = 16, kOffHeight = 24,
                 kOffBox = 32, kOffOriginY = 64, kOffOriginZ = 72, kOffRed = 80, kOffGreen = 82,
                 kOffBlue = 84, kOffIndex = 86;
static_assert(kOffIndex + 2 == kTextStringRecordSize);
static_assert(kOffBox + 4 * 8 == kOffOriginY);
} // namespace

TextStringRecordBytes EncodeTextStringRecord(const TextStringRecord& t) {
    TextStringRecordBytes b{};
    uint8_t* p = b.data();
    StoreLE16(p + kOffMark, t.Mark);
    StoreLE32(p + kOffStoreOffset, t.StoreOffset);
    StoreLE32(p + kOffLength, t.Length);
    StoreLEDouble(p + kOffAngle, t.Angle);
    StoreLEDouble(p + kOffHeight, t.Height);
    StoreLEDouble(p + kOffBox, t.BoxLeft);
    StoreLEDouble(p + kOffBox + 8, t.BoxTop);
    StoreLEDouble(p + kOffBox + 16, t.BoxRight);
    StoreLEDouble(p + kOffBox + 24, t.BoxBottom);
    StoreLEDouble(p + kOffOriginY, t.OriginY);
    StoreLEDouble(p + kOffOriginZ, t.OriginZ);
    StoreLE16(p + kOffRed, t.Red);
    StoreLE16(p + kOffGreen, t.Green);
    StoreLE16(p + kOffBlue, t.Blue);
    StoreLE16(p + kOffIndex, t.ColourIndex);
    return b;
}

TextStringRecord DecodeTextStringRecord(const uint8_t* bytes) {
    platform::system::ByteReader in(bytes, kTextStringRecordSize);
    auto i16 = [&](size_t off) {
        in.Seek(off);
        return in.I16LE();
    };
    auto i32 = [&](size_t off) {
        in.Seek(off);
        return in.I32LE();
    };
    auto f64 = [&](size_t off) {
        in.Seek(off);
        return in.F64LE();
    };
    TextStringRecord t;
    t.Mark = i16(kOffMark);
    t.StoreOffset = i32(kOffStoreOffset);
    t.Length = i32(kOffLength);
    t.Angle = f64(kOffAngle);
    t.Height = f64(kOffHeight);
    t.BoxLeft = f64(kOffBox);
    t.BoxTop = f64(kOffBox + 8);
    t.BoxRight = f64(kOffBox + 16);
    t.BoxBottom = f64(kOffBox + 24);
    t.OriginY = f64(kOffOriginY);
    t.OriginZ = f64(kOffOriginZ);
    t.Red = i16(kOffRed);
    t.Green = i16(kOffGreen);
    t.Blue = i16(kOffBlue);
    t.ColourIndex = i16(kOffIndex);
    return t;
}

const std::string& TextStorePath() {
    return ApplicationDefaults.OcrTextFilePath;
}

void RemoveTextStore() {
    // Closed first: a stream left on a deleted file would take the next strings with it.
    TextStrings.TextStoreFile.reset();
    const std::string& path = TextStorePath();
    // A bare name (no work folder known yet) would be a file of the user's start folder: never ours to delete.
    if (path.empty() || path.front() != '/') return;
    if (!platform::system::FileExists(path) || platform::system::RemoveFile(path)) return;
    // A store that cannot be deleted (locked, or its folder read-only) is at least left empty.
    if (std::FILE* f = std::fopen(path.c_str(), "r+b")) {
        std::fclose(f);
        if (std::FILE* g = std::fopen(path.c_str(), "wb")) std::fclose(g);
    }
}

void ClearTextStringTable() {
    TextStrings.TextStringLast = -1;
    TextStrings.RasterObjectLast = -1;
    TextStrings.RecognitionFirst = -1;
    TextStrings.RecognitionLast = -1;
}
