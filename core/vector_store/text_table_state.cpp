// The text store's file and the emptying of the text tables.
#include "core/vector_store/text_table_state.h"

#include "core/settings/state.h"
#include "platform/system/paths.h"

#include <cstdio>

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
