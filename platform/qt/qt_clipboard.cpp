// The desktop's clipboard: bitmaps and text handed both ways, a bitmap from elsewhere checked
// against its header before the program gets it.
#include "platform/gdi/dib.h"
#include "platform/gdi/gdi.h"
#include "platform/qt/clipboard_check.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/common_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>
#include <cstdlib>

namespace platform::qt::detail {

using namespace platform::ui;

// Any of the depths the program keeps (1, 4, 8 with their colour tables, 24, 32) as an image.
QImage ImageOfBitmap(gdi::BitmapHandle bitmap) {
    // A null image is the answer to a missing section, a size CheckClipboardPictureSize objects
    // to, or a depth not handled below; publishBitmap and ButtonIcon both test for it.
    const gdi::BitmapInfoBlock* info = gdi::GetDibInfo(bitmap);
    const uint8_t* bits = gdi::GetDibBits(bitmap);
    if (!info || !bits) return {};
    const int width = info->bmiHeader.biWidth;
    const int height = std::abs(info->bmiHeader.biHeight);
    const int depth = info->bmiHeader.biBitCount;
    const size_t stride = gdi::GetDibStride(bitmap);
    if (!CheckClipboardPictureSize(width, height).empty()) return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    // A positive biHeight means the rows are stored bottom row first, so they are read in reverse:
    // with a height of 3, output row 0 comes from stored row 2.
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + size_t(bottomUp ? height - 1 - y : y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            if (depth == 24 || depth == 32) {
                const uint8_t* p = row + size_t(x) * size_t(depth / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else if (depth == 1 || depth == 4 || depth == 8) {
                const size_t bit = size_t(x) * size_t(depth);
                // Pixels are packed from the high bit of each byte down. At depth 4, x = 3 gives
                // bit 12, which is byte 1 with a shift of 8 - 4 - 4 = 0, so the low four bits are
                // the index.
                const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                // An index past the end of the colour table stays black, except in a 1-bit
                // picture, where a missing entry falls back to black for 0 and white for 1.
                if (index < info->bmiColors.size()) {
                    const gdi::RgbQuad& q = info->bmiColors[index];
                    r = q.rgbRed;
                    g = q.rgbGreen;
                    b = q.rgbBlue;
                } else if (depth == 1) {
                    r = g = b = index ? 255 : 0;
                }
            } else {
                return {};
            }
            out[x] = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
        }
    }
    return image;
}

namespace {

// Set by the clipboard's change signal and cleared by Fetch, so one change on the desktop is
// offered to the program once.
bool desktopChanged = false;
// True while this program writes to the clipboard itself; a change signal that arrives meanwhile
// is then not taken for another program's data.
bool publishing = false;

// A 24-bit section of an image that passed the size check.
gdi::BitmapHandle BitmapOfImage(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    gdi::BitmapInfoBlock info;
    info.bmiHeader.biWidth = image.width();
    // A negative height makes the section top-down, so row y of the section is row y of the image
    // and nothing has to be flipped.
    info.bmiHeader.biHeight = -image.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    uint8_t* bits = nullptr;
    gdi::BitmapHandle bitmap = gdi::CreateDibSection(gdi::DcHandle{}, info, &bits);
    if (!bitmap || !bits) return {};
    const size_t stride = gdi::GetDibStride(bitmap);
    // The output pointer starts anew from the stride for each row, because rows are padded: five
    // pixels take 15 bytes, but a bitmap row is a multiple of four, here 16.
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint8_t* out = bits + size_t(y) * stride;
        for (int x = 0; x < image.width(); ++x, out += 3) {
            out[0] = uint8_t(in[x]);
            out[1] = uint8_t(in[x] >> 8);
            out[2] = uint8_t(in[x] >> 16);
        }
    }
    return bitmap;
}

// Hands over what the desktop holds if it changed since the last call: a picture if there is one,
// otherwise text. False leaves the program with what it has.
bool Fetch(gdi::BitmapHandle* bitmap, std::string* text, bool* isText) {
    if (!desktopChanged) return false;
    // Cleared before anything is read, so a refused picture is reported once and not again at each
    // call until the clipboard changes.
    desktopChanged = false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    if (data->hasImage()) {
        // A device-independent bitmap put there by another program is read by its header first:
        // a header that does not match its bytes is refused whole.
        for (const char* kind : {"image/bmp", "image/x-bmp",
                                 "application/x-qt-windows-mime;value=\"DeviceIndependentBitmap\""}) {
            if (!data->hasFormat(kind)) continue;
            const QByteArray bytes = data->data(kind);
            const bool fileHeader = bytes.startsWith("BM");
            const std::string problem = CheckClipboardBitmap(
                reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), fileHeader);
            if (!problem.empty()) {
                std::fprintf(stderr, "Clipboard: the picture is not used: %s\n", problem.c_str());
                return false;
            }
        }
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) return false;
        // The decoded image is measured too, since a picture may arrive in none of the formats
        // checked above.
        if (std::string problem = CheckClipboardPictureSize(image.width(), image.height());
            !problem.empty()) {
            std::fprintf(stderr, "Clipboard: the picture is not used: %s\n", problem.c_str());
            return false;
        }
        *bitmap = BitmapOfImage(image);
        *isText = false;
        return bool(*bitmap);
    }
    if (data->hasText()) {
        *text = FromQt(data->text());
        *isText = true;
        return true;
    }
    return false;
}

} // namespace

void InstallClipboardBackend() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] {
        if (!publishing) desktopChanged = true;
    });
    desktopChanged = true; // what the desktop holds at start is offered too
    ClipboardBackend backend;
    backend.publishBitmap = [](gdi::BitmapHandle bitmap) {
        // A bitmap that cannot be turned into an image is not published, and the desktop clipboard
        // keeps what it held.
        QImage image = ImageOfBitmap(bitmap);
        if (image.isNull()) return;
        publishing = true;
        QGuiApplication::clipboard()->setImage(image);
        publishing = false;
    };
    backend.publishText = [](const std::string& text) {
        publishing = true;
        QGuiApplication::clipboard()->setText(ToQt(text));
        publishing = false;
    };
    backend.publishEmpty = [] {
        publishing = true;
        QGuiApplication::clipboard()->clear();
        publishing = false;
    };
    backend.fetch = &Fetch;
    SetClipboardBackend(std::move(backend));
}

} // namespace platform::qt::detail
