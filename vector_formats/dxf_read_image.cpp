// The DXF reader's raster image link: the IMAGE entity's pixel size and image size become the
// read's scale and drawing box, and the raster its IMAGEDEF names is handed to the raster loader
// when it exists and is a raster file by its extension and its first bytes.
#include "vector_formats/dxf_reader.h"

#include "platform/system/paths.h"
#include "services/services.h"
#include "vector_formats/export_scale.h"
#include "vector_formats/state.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

DxfRasterLinkLoader rasterLoader;

constexpr size_t kMaxPath = 259;
// A pixel smaller than this many drawing units, or larger than its inverse, is no scale.
constexpr double kSmallestPixel = 1e-9;

// The extensions of the raster types the program opens.
bool IsRasterExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = platform::system::ToLowerAscii(path.substr(dot + 1));
    for (const char* known : {"tif", "tiff", "bmp", "pcx", "jpg", "jpeg", "jpe", "png", "gif", "jp2", "j2k",
                              "cal", "cit", "rle", "tga"})
        if (ext == known) return true;
    return false;
}

// A regular file whose first bytes are those of a raster format (or of one without a signature
// of its own, which the extension alone names).
bool IsRasterFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < 4) return false;
    const std::string ext = platform::system::ToLowerAscii(path.substr(path.find_last_of('.') + 1));
    const bool tiff = (head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                      (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42);
    const bool bmp = head[0] == 'B' && head[1] == 'M';
    const bool png = std::memcmp(head, "\x89PNG", 4) == 0;
    const bool jpeg = head[0] == 0xFF && head[1] == 0xD8;
    const bool gif = std::memcmp(head, "GIF8", 4) == 0;
    const bool jp2 = (head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 12) ||
                     (head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51);
    const bool pcx = head[0] == 0x0A;
    if (ext == "tif" || ext == "tiff") return tiff;
    if (ext == "bmp") return bmp;
    if (ext == "png") return png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return jpeg;
    if (ext == "gif") return gif;
    if (ext == "jp2" || ext == "j2k") return jp2;
    if (ext == "pcx") return pcx;
    return true;
}

// The value of the pair after `i` when it has the code; -1 otherwise.
bool TakeNumber(const DxfPairStream& in, size_t i, double& value) {
    value = DxfNumber(in.Value(i));
    return std::isfinite(value);
}

} // namespace

void SetDxfRasterLinkLoader(DxfRasterLinkLoader loader) {
    rasterLoader = std::move(loader);
}

bool ReadDxfImageLink(DxfReadContext& c, platform::gdi::DcHandle hdc, DxfImageLink& link) {
    link = {};
    const DxfPairStream& in = c.in;
    size_t i = 0;
    while (i < in.Size() && !in.Is(i, 2, "ENTITIES"))
        ++i;
    // The first IMAGE of the section with its four groups after its subclass marker.
    for (; i < in.Size() && !in.Is(i, 0, "ENDSEC"); ++i) {
        if (!in.Is(i, 0, "IMAGE")) continue;
        const size_t end = DxfEntityEnd(in, i + 1);
        size_t k = i + 1;
        while (k < end && !in.Is(k, 100, "AcDbRasterImage"))
            ++k;
        double u = 0, v = 0, w = 0, h = 0;
        int met = 0;
        bool haveU = false, haveV = false, haveW = false, haveH = false;
        for (; k < end && met < 4; ++k) {
            double value = 0;
            if (!TakeNumber(in, k, value)) continue;
            switch (in.Code(k)) {
            case 11:
                if (!haveU) u = value, haveU = true, ++met;
                break;
            case 22:
                if (!haveV) v = value, haveV = true, ++met;
                break;
            case 13:
                if (!haveW) w = std::trunc(value), haveW = true, ++met;
                break;
            case 23:
                if (!haveH) h = std::trunc(value), haveH = true, ++met;
                break;
            default:
                break;
            }
        }
        if (met == 4) {
            link.groups = true;
            link.pixelX = u, link.pixelY = v, link.width = w, link.height = h;
        }
        break;
    }
    if (!link.groups) return false;
    // A scale from the file is used only when it can be inverted into a sane factor, and a box
    // only when it is one.
    const double limit = 1.0 / kSmallestPixel;
    if (!(link.pixelX > kSmallestPixel && link.pixelX < limit && link.pixelY > kSmallestPixel &&
          link.pixelY < limit && link.width > 0 && link.height > 0 && link.width < 2147483647.0 &&
          link.height < 2147483647.0)) {
        link.groups = false;
        return false;
    }
    size_t j = i;
    while (j < in.Size() && !in.Is(j, 2, "OBJECTS"))
        ++j;
    for (; j < in.Size() && !in.Is(j, 0, "ENDSEC"); ++j) {
        if (!in.Is(j, 0, "IMAGEDEF")) continue;
        const size_t end = DxfEntityEnd(in, j + 1);
        size_t k = j + 1;
        while (k < end && !in.Is(k, 100, "AcDbRasterImageDef"))
            ++k;
        while (k < end && in.Code(k) != 1)
            ++k;
        if (k < end) {
            link.path = std::string(in.Value(k).substr(0, kMaxPath));
            link.havePath = true;
        }
        break;
    }
    if (!link.havePath) return true;
    // The title is the name after the folder, whichever separator the file was written with.
    const size_t slash = link.path.find_last_of("\\/");
    link.title = slash == std::string::npos ? link.path : link.path.substr(slash + 1);
    if (!IsRasterExtension(link.path)) return true;
    if (!IsRasterFile(link.path)) {
        // The drawing still loads whole, in the image's box: a notice, not a failure of the read.
        ShowMessage(FormatMessage("%s\n%s%s\n", "Could not Load Raster File associated in DXF file.",
                                  "RasterFile = ", link.path.c_str()),
                    "Raster from DXF", platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        return true;
    }
    if (rasterLoader) {
        // The raster's load must not change the factors of the read.
        const ExportScaleSettingsState kept = ExportScaleSettings;
        link.loaded = rasterLoader(link.path, link.title, hdc) == 0;
        ExportScaleSettings = kept;
        if (link.loaded) VectorFile.DxfLinkedRaster = link.path;
    }
    return true;
}

void ListDxfReaderHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "vector_formats", "SetDxfRasterLinkLoader", true,
                                   static_cast<bool>(rasterLoader));
}
