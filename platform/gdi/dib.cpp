// Bitmap sections and memory contexts.
#include "platform/gdi/dib.h"

#include "platform/gdi/object_table.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gdi {

using namespace detail;

namespace {

// Creates bitmap sections and memory contexts, and tracks which objects a context holds.
// MakeBitmap checks a header, allocates zeroed pixels and a colour table, and puts them in the
// shared ObjectTable, where later calls find them by handle. An object's selectedCount ties the
// rest together: SelectObject raises it for the new object and lowers it for the old, DeleteDc
// gives back what the context held, and DeleteObject refuses an object while the count is above
// zero.
size_t TableSizeFor(uint16_t bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

BitmapHandle MakeBitmap(const BitmapInfoBlock& info, uint8_t** bits) {
    if (bits)
        *bits = nullptr;
    const BitmapInfoHeader& h = info.bmiHeader;
    uint16_t depth = h.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        return {};
    // A negative height is a legal top-down header and is kept as it is. INT32_MIN is refused
    // because its magnitude does not fit the header's own type.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return {};
    uint64_t height = static_cast<uint64_t>(h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight));
    uint64_t stride = DibStride(static_cast<uint64_t>(h.biWidth), depth);
    // Dividing the limit by the stride tests the total size before anything is multiplied. The
    // width is at least 1 here, so the stride is at least 4 and the division is defined.
    if (stride > 0xFFFFFFFFull || height > MaxDibImageBytes / stride)
        return {};
    uint64_t bytes = stride * height;
    auto data = std::make_unique<BitmapData>();
    data->info.bmiHeader = h;
    size_t tableSize = TableSizeFor(depth);
    // An indexed depth gets its full table even from a short list: 2 colours at 8 bits become 256
    // entries, so every pixel value has one. Extra colours are kept up to 256.
    size_t keep = std::max(tableSize, std::min<size_t>(info.bmiColors.size(), 256));
    if (!platform::system::TryAllocate([&] { data->info.bmiColors.assign(keep, RgbQuad{}); })) return {};
    std::copy_n(info.bmiColors.begin(), std::min(keep, info.bmiColors.size()), data->info.bmiColors.begin());
    void* pixels = std::calloc(static_cast<size_t>(bytes), 1);
    if (!pixels)
        return {};
    // The block comes from calloc, so its deleter has to be free and not delete[].
    data->pixels = std::unique_ptr<uint8_t[], void (*)(void*)>(static_cast<uint8_t*>(pixels), std::free);
    data->stride = static_cast<uint32_t>(stride);
    // The section keeps ownership; the caller's pointer lasts as long as the section does.
    if (bits)
        *bits = data->pixels.get();
    BitmapHandle handle;
    handle.value = ObjectTable::Instance().Add(std::move(data));
    return handle;
}

} // namespace

BitmapHandle CreateDibSection(DcHandle, const BitmapInfoBlock& info, uint8_t** bits) { return MakeBitmap(info, bits); }

uint8_t* GetDibBits(BitmapHandle bitmap) {
    BitmapData* data = FindBitmap(bitmap);
    return data ? data->pixels.get() : nullptr;
}

const BitmapInfoBlock* GetDibInfo(BitmapHandle bitmap) {
    BitmapData* data = FindBitmap(bitmap);
    return data ? &data->info : nullptr;
}

uint32_t GetDibStride(BitmapHandle bitmap) {
    BitmapData* data = FindBitmap(bitmap);
    return data ? data->stride : 0;
}

// The caller keeps x inside the row, as nothing is checked here. At 1 bit, x = 10 reads bit 5 of
// byte 1; at 4 bits, x = 5 reads the low nibble of byte 2.
uint32_t ReadRowPixel(const uint8_t* row, int32_t x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8:
        return row[x];
    case 24: {
        const uint8_t* p = row + int64_t(x) * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    case 32: {
        const uint8_t* p = row + int64_t(x) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    default:
        return 0;
    }
}

int SetDibColorTable(DcHandle dc, uint32_t start, uint32_t count, const RgbQuad* colors) {
    DcData* d = ObjectTable::Instance().FindDc(dc);
    BitmapData* bmp = d ? FindBitmap(d->bitmap) : nullptr;
    if (!bmp || !colors)
        return 0;
    uint32_t n = 0;
    // Stops at the end of the table: start 250 and count 10 on 256 entries set 6 colours and
    // return 6.
    for (; n < count && start + n < bmp->info.bmiColors.size(); ++n)
        bmp->info.bmiColors[start + n] = colors[n];
    return static_cast<int>(n);
}

DcHandle CreateCompatibleDc(DcHandle) {
    BitmapInfoBlock mono;
    mono.bmiHeader.biWidth = 1;
    mono.bmiHeader.biHeight = 1;
    mono.bmiHeader.biBitCount = 1;
    mono.bmiColors = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
    BitmapHandle def = MakeBitmap(mono, nullptr);
    if (!def)
        return {};
    auto dc = std::make_unique<DcData>();
    dc->bitmap = def;
    dc->defaultBitmap = def;
    // The context takes this bitmap without going through SelectObject, so its count is set by
    // hand; DeleteDc and SelectObject lower it later.
    FindBitmap(def)->selectedCount = 1;
    InitDcDefaults(*dc);
    DcHandle handle;
    handle.value = ObjectTable::Instance().AddDc(std::move(dc));
    return handle;
}

bool DeleteDc(DcHandle dc) {
    ObjectTable& table = ObjectTable::Instance();
    DcData* d = table.FindDc(dc);
    if (!d)
        return false;
    for (GdiObject* slot : {&d->bitmap, &d->pen, &d->brush, &d->font, &d->palette})
        if (ObjectData* o = table.Find(*slot))
            --o->selectedCount;
    // The handle is copied out first because the context data is not to be used after RemoveDc.
    GdiObject def = d->defaultBitmap;
    table.RemoveDc(dc);
    // The default bitmap belongs to the context and goes with it, unless it was deleted earlier or
    // another context holds it.
    if (ObjectData* o = table.Find(def); o && o->selectedCount == 0)
        table.Remove(def);
    return true;
}

BitmapHandle SelectObject(DcHandle dc, BitmapHandle bitmap) {
    // The cast picks the general overload; without it this function would call itself.
    GdiObject previous = SelectObject(dc, static_cast<GdiObject>(bitmap));
    BitmapHandle result;
    result.value = previous.value;
    return result;
}

GdiObject SelectObject(DcHandle dc, GdiObject object) {
    ObjectTable& table = ObjectTable::Instance();
    DcData* d = table.FindDc(dc);
    ObjectData* o = table.Find(object);
    if (!d || !o)
        return {};
    GdiObject* slot = nullptr;
    switch (o->kind) {
    case ObjectKind::Bitmap: slot = &d->bitmap; break;
    case ObjectKind::Pen: slot = &d->pen; break;
    case ObjectKind::Brush: slot = &d->brush; break;
    case ObjectKind::Font: slot = &d->font; break;
    case ObjectKind::Palette: slot = &d->palette; break;
    case ObjectKind::Region: return {}; // regions are copied by SelectClipRgn, never held
    }
    // A bitmap can be selected into one context at a time.
    if (o->kind == ObjectKind::Bitmap && o->selectedCount > 0 && *slot != object)
        return {};
    GdiObject previous = *slot;
    // Selecting the object already held changes no counts, so one context never counts twice for
    // the same slot.
    if (previous == object)
        return previous;
    if (ObjectData* p = table.Find(previous))
        --p->selectedCount;
    ++o->selectedCount;
    *slot = object;
    return previous;
}

BitmapHandle GetCurrentBitmap(DcHandle dc) {
    DcData* d = ObjectTable::Instance().FindDc(dc);
    BitmapHandle h;
    if (d)
        h.value = d->bitmap.value;
    return h;
}

bool DeleteObject(GdiObject object) {
    ObjectTable& table = ObjectTable::Instance();
    ObjectData* o = table.Find(object);
    // Stock objects report success but stay in the table.
    if (o && o->stock)
        return true;
    if (!o || o->selectedCount > 0)
        return false;
    return table.Remove(object);
}

size_t LiveObjectCount() {
    ObjectTable& table = ObjectTable::Instance();
    return table.ObjectCount() - table.stockCount;
}
size_t LiveDcCount() { return ObjectTable::Instance().DcCount(); }

} // namespace platform::gdi
