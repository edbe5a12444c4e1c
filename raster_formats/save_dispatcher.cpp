// The raster save dispatcher: the save type reconciled with the name's extension, the depth
// refusals, the writer chosen by the extension and its result turned into a message.
#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "platform/system/paths.h"
#include "raster_formats/bmp_codec.h"
#include "raster_formats/group4_files.h"
#include "raster_formats/raster_codecs.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/raster_results.h"
#include "raster_formats/state.h"
#include "raster_formats/tiff_codec.h"
#include "services/services.h"

#include <map>

namespace {

// The function-local static is built on the first call, so a writer may be registered from another
// file's start-up code before this file's globals exist. Keys are lower-case extensions without
// the dot.
std::map<std::string, RasterWriterFunction>& ExtraWriters() {
    static std::map<std::string, RasterWriterFunction> writers;
    return writers;
}

// Indexed by the save type, so the order must follow the kRasterSave values. Raising
// kRasterSaveLastFilter without adding a string would leave a null pointer at the end, which
// SaveRasterFile would append to the name.
constexpr const char* SaveTypeExtensions[kRasterSaveLastFilter + 1] = {
    "bmp", "bmp", "pcx", "tif", "tif",  "tif", "tif", "img", "cal", "gp4",
    "cg4", "mil", "jpg", "jpe", "jpeg", "gif", "png", "cit", "pdf"};

void InvalidType() {
    ShowMessage("Invalid Raster File Type", "Raster File Error");
}

void OneBitOnly() {
    ShowMessage2("Reduce the current color depth", "to 1 Bit Mono and try again.", "Raster File Error");
}

// Replaces the text from the last "." (searched down to the second character) by ".bmp".
void ToBmpName(std::string& name) {
    // The first character is never tested: ".plan" becomes ".plan.bmp", while "a.jp2" becomes
    // "a.bmp". An empty name skips the loop and ends as ".bmp".
    for (size_t i = name.size(); i-- > 1;)
        if (name[i] == '.') {
            name.resize(i);
            break;
        }
    name += ".bmp";
}

} // namespace

void SetRasterFormatWriter(const std::string& extension, RasterWriterFunction writer) {
    // The built-in writers go in first; registered later, they would overwrite the one set here.
    EnsureRasterCodecsRegistered();
    ExtraWriters()[extension] = std::move(writer);
}

bool HasRasterFormatWriter(const std::string& extension) {
    EnsureRasterCodecsRegistered();
    const std::string ext = platform::system::ToLowerAscii(extension);
    // SaveRasterFile calls the writers of these extensions directly, so they have no need of a map
    // entry. "img" is left to the map because its writer is a registered one. Keep this list in
    // step with the branches there.
    if (ext == "bmp" || ext == "tif" || ext == "cal" || ext == "gp4" || ext == "cg4" || ext == "mil" ||
        ext == "cit")
        return true;
    const std::string key = ext == "jpe" || ext == "jpeg" ? "jpg" : ext;
    return ExtraWriters().count(key) != 0;
}

// Works in two steps: the name's own extension and the save type are first brought into agreement,
// then RasterSaveExtension, not the type, picks the writer. The type still matters for TIFF, where
// it selects the compression.
int SaveRasterFile(platform::ui::WindowHandle) {
    EnsureRasterCodecsRegistered();
    RasterFormatsState& rf = RasterFormats;
    // Both are references into the global records, so the corrections below reach the writers and
    // remain after the call, even when the save fails.
    int& type = RasterDocumentNames.RasterSaveType;
    std::string& name = rf.RasterSaveName;
    // Only the file's own extension says its type: a folder "set.jp2.d" or an earlier dot
    // ("plan.j2k.png") names nothing. ".tiff" and ".jpeg" begin as ".tif" and ".jpe" do.
    const std::string ownExtension = "." + platform::system::ToLowerAscii(platform::system::FileExtension(name));
    // A prefix test: ".jpeg" satisfies both ".jpe" and ".jpeg".
    auto has = [&](const char* ext) { return ownExtension.size() > 1 && ownExtension.rfind(ext, 0) == 0; };
    static const char* const listed[] = {".bmp", ".pcx", ".tif", ".img",  ".cal", ".gp4", ".cg4",
                                         ".mil", ".jpg", ".jpe", ".jpeg", ".gif", ".png", ".cit",
                                         ".pdf", ".j2k", ".jp2", ".jpt",  ".j2c", ".jbg", ".jb2"};
    bool any = false;
    for (const char* ext : listed)
        any = any || has(ext);
    // An extension the caller has already set is kept, even if the name ends differently.
    if (rf.RasterSaveExtension.empty() && any) rf.RasterSaveExtension = platform::system::FileExtension(name);

    if (any) {
        static const std::pair<const char*, int> kept[] = {
            {".pcx", kRasterSavePcx}, {".img", kRasterSaveImg}, {".cal", kRasterSaveCals},
            {".gp4", kRasterSaveGp4}, {".cg4", kRasterSaveCg4}, {".mil", kRasterSaveMil},
            {".jpg", kRasterSaveJpg}, {".jpe", kRasterSaveJpe}, {".jpeg", kRasterSaveJpeg},
            {".gif", kRasterSaveGif}, {".png", kRasterSavePng}, {".cit", kRasterSaveCit},
            {".pdf", kRasterSavePdf}};
        bool done = false;
        if (has(".bmp")) {
            if (type > kRasterSaveBmp) type = kRasterSaveBmp;
            done = true;
        }
        for (const auto& [ext, t] : kept)
            if (!done && has(ext) && type == t) done = true;
        if (!done && has(".tif")) {
            // A loaded TIFF's own Deflate, JPEG or LZW stays: a colour page cannot go as Group 4.
            const bool loadedCoding =
                type == kRasterSaveTiffDeflate || type == kRasterSaveTiffJpeg || type == kRasterSaveTiffLzw;
            // Any other type outside the None to Group 4 range falls back to Group 4, which the
            // depth test below then refuses for a raster deeper than 1 bit.
            if (!loadedCoding && (type < kRasterSaveTiffNone || type > kRasterSaveTiffGroup4))
                type = kRasterSaveTiffGroup4;
            done = true;
        }
        if (!done &&
            (has(".j2k") || has(".jp2") || has(".jpt") || has(".j2c") || has(".jbg") || has(".jb2"))) {
            // JPEG 2000 and JBIG names are saved as BMP. Name, title, extension and type must
            // change together, or the BMP writer would not be chosen or the file would keep its
            // old ending: "plan.jp2" becomes "plan.bmp".
            ToBmpName(name);
            ToBmpName(rf.RasterSaveTitle);
            rf.RasterSaveExtension = "bmp";
            type = kRasterSaveBmp;
        }
    } else {
        // Only a dot after the last slash counts. "set.d/plan" has no extension and gets one from
        // the type, "plan." loses its dot first, and "plan.xyz" is refused.
        const size_t dot = name.find_last_of('.');
        const size_t slash = name.find_last_of('/');
        const bool dotInName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        if (dotInName && dot + 1 != name.size()) {
            InvalidType();
            return -1;
        }
        if (dotInName) name.pop_back();
        if (!rf.RasterSaveTitle.empty() && rf.RasterSaveTitle.back() == '.') rf.RasterSaveTitle.pop_back();
        // This range check guards the index into SaveTypeExtensions.
        if (type < kRasterSaveByExtension || type > kRasterSaveLastFilter) {
            InvalidType();
            return -1;
        }
        name += std::string(".") + SaveTypeExtensions[type];
        rf.RasterSaveTitle += std::string(".") + SaveTypeExtensions[type];
        rf.RasterSaveExtension = SaveTypeExtensions[type];
    }

    WaitCursorScope wait;
    const std::string ext = platform::system::ToLowerAscii(rf.RasterSaveExtension);
    const int bits = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    int result = 0;
    if (ext == "tif") {
        // Group 3 and Group 4 code only two-level pixels, so a deeper raster is turned away before
        // the writer starts.
        if (bits != 1 && (type == kRasterSaveTiffGroup3 || type == kRasterSaveTiffGroup4)) {
            OneBitOnly();
            return -1;
        }
        result = WriteTiffFile();
    } else if (ext == "bmp") {
        result = WriteBmpFile();
    } else if (ext == "img" || ext == "cal" || ext == "gp4" || ext == "cg4" || ext == "mil" || ext == "cit") {
        if (bits != 1) {
            OneBitOnly();
            return -1;
        }
        // The count test before the "img" call matters: operator[] alone would insert an empty
        // function, which throws when called and would make HasRasterFormatWriter answer true.
        if (ext == "cit")
            result = WriteCitFile();
        else if (ext == "img")
            result = ExtraWriters().count("img") ? ExtraWriters()["img"]() : kRasterNoSuchFormat;
        else
            result = WriteCalsFile();
    } else if (ext == "gif" && bits == 24) {
        // A GIF colour table holds at most 256 entries, so 24-bit pixels cannot be stored
        // directly.
        ShowMessage2("Reduce the current color depth from 24 Bit", "to 8 Bits or less and try again.",
                     "Raster File Error");
        return -1;
    } else {
        // The same aliases as in HasRasterFormatWriter; change both together or its answer stops
        // matching what a save does.
        std::string key = ext == "jpe" || ext == "jpeg" ? "jpg" : ext;
        auto it = ExtraWriters().find(key);
        result = it != ExtraWriters().end() ? it->second() : kRasterNoSuchFormat;
    }
    // Converted before the switch because the value 1 is no RasterWriteResult and would be
    // reported there as an unrecognised error.
    if (result == kRasterNoSuchFormat) {
        InvalidType();
        return kRasterWriteReported;
    }
    // A writer that returns kRasterWriteReported has had its say, so no second message appears.
    // Codes outside the list, such as kRasterUnlistedFailure, reach the default and are returned
    // unchanged.
    switch (result) {
    case kRasterWriteOk:
    case kRasterWriteReported:
        break;
    case kRasterWriteNoMemory:
        ShowMessage2(name, "Unable to allocate Encode memory", "Raster File Error");
        break;
    case kRasterWriteEncodingFailed:
        ShowMessage2(name, "Error Encoding Image", "Raster File Error");
        break;
    case kRasterWriteFailed:
        ShowMessage2(name, "Error writing to Raster file", "Raster File Error");
        break;
    default:
        ShowMessage2(name, "Unrecognised error in Encoding Raster file", "Raster File Error");
        break;
    }
    return result;
}
