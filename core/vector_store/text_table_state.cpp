// The text store's file and the emptying of the text tables.
#include "core/vector_store/text_table_state.h"

#include "core/settings/state.h"
#include "core/vector_store/little_endian.h"
#include "platform/system/paths.h"

#include <climits>
#include <cstdio>

const std::string& TextStorePath() {
    return ApplicationDefaults.OcrTextFilePath;
}

std::string PaddedTextFace(const std::string& face) {
    std::string padded = face.substr(0, kTextFaceNameBytes);
    padded.resize(kTextFaceNameBytes, ' ');
    return padded;
}

int64_t AppendTextStoreEntry(std::FILE* f, std::string_view text, const TextFontRecord& font) {
    if (f == nullptr || fseeko(f, 0, SEEK_END) != 0) return -1;
    const int64_t offset = int64_t(ftello(f));
    if (offset < 0 || offset > INT32_MAX - int64_t(text.size() + kTextFontRecordSize)) return -1;
    std::string bytes(text);
    bytes += PaddedTextFace(font.FaceName);
    uint8_t weight[4];
    StoreLE32(weight, font.Weight);
    bytes.append(reinterpret_cast<const char*>(weight), 4);
    bytes += char(font.Italic);
    bytes += char(font.Underline);
    bytes += char(font.StrikeOut);
    bytes += char(font.CharSet);
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0) return offset;
    // Should the cut fail too, the tail is only dead bytes: no string's offset reaches it.
    std::clearerr(f);
    (void)platform::system::TruncateOpenFile(f, offset);
    return -1;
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
