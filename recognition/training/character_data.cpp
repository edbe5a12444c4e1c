// Character data files: written through a temporary file, read whole and checked before the
// table changes.
#include "recognition/training/character_data.h"

#include "core/raster/state.h"
#include "core/vector_store/text_table_state.h"
#include "platform/system/atomic_file.h"
#include "platform/system/byte_reader.h"
#include "platform/ui/window.h"
#include "recognition/ocr/state.h"
#include "services/services.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr const char* kFileError = "Training Set File Error";
constexpr const char* kDoneCaption = "Morvanta cOCRCharDataFile Message";
constexpr unsigned kEnterVectorEditCommand = 172;
constexpr unsigned kCharsDisplayCommand = 247;

// A dot before the last slash belongs to a folder name and is left alone: "a/page.tif" gives
// "a/page", while "a.b/page" comes back whole.
std::string Stem(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Writes the low byte first whatever the machine's own byte order, so 0x01020304 goes out as 04 03
// 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}
void PutF64(std::vector<uint8_t>& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
}

} // namespace

std::string CharacterDataPath(const std::string& rasterPath) {
    return Stem(rasterPath) + "_OCRCharData.dat";
}

std::string CharacterDataOldPath(const std::string& rasterPath) {
    return Stem(rasterPath) + "_OCRCharData.old";
}

// DecodeCharacterData reads the fields back in this same order, so a change to one must be made in
// both. The seed takes 16 bytes, the character record 40 and the box 16, which must add up to
// CharacterDataEntrySize. A last index outside the table gives an empty vector, which
// SaveCharacterData treats as a failure.
std::vector<uint8_t> EncodeCharacterData(int last) {
    std::vector<uint8_t> out;
    if (last < 0 || last > kRasterObjectLastMax) return out;
    out.reserve(4 + static_cast<size_t>(CharacterDataEntrySize) * (last + 1));
    Put32(out, static_cast<uint32_t>(last));
    for (int i = 0; i <= last; ++i) {
        const ObjectSeedRecord& seed = Ocr.ObjectSeed[i];
        Put32(out, static_cast<uint32_t>(seed.x));
        Put32(out, static_cast<uint32_t>(seed.y));
        // The cast to unsigned keeps the bit pattern of a negative index: -1 is written as FF FF
        // and read back as -1.
        const auto ci = static_cast<uint16_t>(seed.ColourIndex);
        out.push_back(static_cast<uint8_t>(ci & 0xff));
        out.push_back(static_cast<uint8_t>(ci >> 8));
        out.push_back(0);
        out.push_back(0);
        Put32(out, seed.Colour);
        const CharacterRecord& c = Ocr.Characters[i];
        out.push_back(c.Char);
        out.push_back(c.Confidence);
        out.push_back(c.Class);
        out.push_back(c.WordState);
        Put32(out, static_cast<uint32_t>(c.OrderKey));
        PutF64(out, c.Angle);
        PutF64(out, c.Height);
        Put32(out, static_cast<uint32_t>(c.SpaceWidth));
        Put32(out, static_cast<uint32_t>(c.BaseLine));
        Put32(out, static_cast<uint32_t>(c.TextArea));
        Put32(out, 0);
        const ObjectBoxRecord& box = Ocr.ObjectBox[i];
        Put32(out, static_cast<uint32_t>(box.left));
        Put32(out, static_cast<uint32_t>(box.top));
        Put32(out, static_cast<uint32_t>(box.right));
        Put32(out, static_cast<uint32_t>(box.bottom));
    }
    return out;
}

// Everything is read into a separate list and checked there; the shared table is filled only after
// the last check has passed.
bool DecodeCharacterData(const std::vector<uint8_t>& bytes) {
    platform::system::ByteReader in(bytes);
    const int32_t last = in.I32LE();
    if (!in.Ok() || last < 0 || last > kRasterObjectLastMax) return false;
    // The size must match exactly, so both a cut file and one with extra bytes are refused. A last
    // index of 9 needs 4 + 72 * 10 = 724 bytes.
    if (bytes.size() != 4 + static_cast<size_t>(CharacterDataEntrySize) * (static_cast<size_t>(last) + 1)) return false;
    struct Entry {
        ObjectSeedRecord seed;
        CharacterRecord character;
        ObjectBoxRecord box;
    };
    std::vector<Entry> entries(static_cast<size_t>(last) + 1);
    for (Entry& e : entries) {
        e.seed.x = in.I32LE();
        e.seed.y = in.I32LE();
        e.seed.ColourIndex = in.I16LE();
        in.Skip(2);
        e.seed.Colour = in.U32LE();
        e.character.Char = in.U8();
        e.character.Confidence = in.U8();
        e.character.Class = in.U8();
        e.character.WordState = in.U8();
        e.character.OrderKey = in.I32LE();
        e.character.Angle = in.F64LE();
        e.character.Height = in.F64LE();
        e.character.SpaceWidth = in.I32LE();
        e.character.BaseLine = in.I32LE();
        e.character.TextArea = in.I32LE();
        in.Skip(4);
        e.box.left = in.I32LE();
        e.box.top = in.I32LE();
        e.box.right = in.I32LE();
        e.box.bottom = in.I32LE();
        // Any bit pattern can be read as a double, so infinities and NaN have to be caught here
        // before they reach the table.
        if (!std::isfinite(e.character.Angle) || !std::isfinite(e.character.Height)) return false;
    }
    if (!in.Ok()) return false;
    for (int i = 0; i <= last; ++i) {
        Ocr.ObjectSeed[i] = entries[i].seed;
        Ocr.Characters[i] = entries[i].character;
        Ocr.ObjectBox[i] = entries[i].box;
    }
    // The last index marks how much of the table counts; records beyond it keep their former
    // contents.
    TextStrings.RasterObjectLast = last;
    return true;
}

// A last index below 1 returns -1 without a message, so a table holding object 0 alone is not
// saved.
int SaveCharacterData() {
    if (Shell.RasterOpen == 0 || TextStrings.RasterObjectLast < 1) return -1;
    const std::string& raster = RasterDocumentNames.RasterFileName;
    const std::string dat = CharacterDataPath(raster), old = CharacterDataOldPath(raster);
    const std::vector<uint8_t> bytes = EncodeCharacterData(TextStrings.RasterObjectLast);
    platform::system::AtomicFileWriter out;
    // The writer is opened before the backup is made, so a save that cannot start leaves the
    // ".old" file as it was.
    if (bytes.empty() || !out.Open(dat)) {
        ShowMessage2(dat, "has not been opened", kFileError);
        return -1;
    }
    // The earlier file becomes the ".old" one; the ".dat" is replaced only once the new one is whole.
    std::error_code ec;
    if (std::filesystem::exists(dat, ec)) {
        // copy_file without options fails when its target exists, so the former backup is removed
        // first. Copying instead of renaming keeps the ".dat" in place should the commit fail.
        // Errors of the backup do not stop the save.
        std::filesystem::remove(old, ec);
        std::filesystem::copy_file(dat, old, ec);
    }
    out.Write(bytes.data(), bytes.size());
    if (!out.Commit()) {
        ShowMessage2(dat, "has not been written", kFileError);
        return -1;
    }
    ShowMessage("OCRCharData Saved", kDoneCaption);
    return 0;
}

// Replaces the object table with the file's contents. A file that cannot be read or is damaged
// gives a message and leaves the table as it was.
int LoadCharacterData(int displayStrings) {
    if (Shell.RasterOpen == 0) return -1;
    const std::string dat = CharacterDataPath(RasterDocumentNames.RasterFileName);
    // This command goes out before the file is read, so it has been sent even when the load then
    // fails.
    if (Shell.VectorOpen == 0)
        platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND, kEnterVectorEditCommand);
    std::vector<uint8_t> bytes;
    // The size of an image with one entry for each object the table has room for; the read is
    // limited to one byte more.
    const uint64_t limit = 4 + static_cast<uint64_t>(CharacterDataEntrySize) * kRasterObjectCapacity;
    if (!platform::system::ReadWholeFile(dat, bytes, limit + 1)) {
        ShowMessage2(dat, "has not been opened", kFileError);
        return -1;
    }
    if (!DecodeCharacterData(bytes)) {
        ShowMessage2(dat, "is damaged and has not been loaded", kFileError);
        return -1;
    }
    // The display command follows the decoding, so the window switches with the loaded characters
    // already in the table.
    if (displayStrings == 1)
        platform::ui::SendMessage(Shell.MainWindowHandle, platform::ui::WM_COMMAND, kCharsDisplayCommand);
    ShowMessage("OCRCharData Loaded", kDoneCaption);
    return 0;
}
