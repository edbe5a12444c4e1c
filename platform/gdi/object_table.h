// Inside the drawing layer only: the tables that own every drawing object and device context.
// Handles index these tables; an object lives until DeleteObject.
#pragma once

#include "platform/gdi/gdi_types.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::gdi::detail {

enum class ObjectKind : uint8_t { Bitmap, Pen, Brush, Font, Palette, Region };

struct ObjectData {
    explicit ObjectData(ObjectKind k) : kind(k) {}
    virtual ~ObjectData() = default;
    ObjectKind kind;
    int selectedCount = 0; // how many contexts hold it
    bool stock = false;    // shared stock object: DeleteObject leaves it alone
};

struct BitmapData : ObjectData {
    BitmapData() : ObjectData(ObjectKind::Bitmap) {}
    BitmapInfoBlock info;  // header as given, colour table padded to the depth's size
    uint32_t stride = 0;
    std::unique_ptr<uint8_t[], void (*)(void*)> pixels{nullptr, nullptr};
    bool isDib = true;
};

// What a device context holds. The painter adds its drawing state beside these.
struct DcData {
    GdiObject bitmap;
    GdiObject pen;
    GdiObject brush;
    GdiObject font;
    GdiObject palette;
    GdiObject defaultBitmap; // the 1 x 1 monochrome bitmap a new memory context starts with
    std::shared_ptr<void> extra; // the painter's state for this context
    // A printer page's resolution and paper (all 0 for the screen's 96 per inch, no paper).
    int deviceDpiX = 0, deviceDpiY = 0;
    int physicalWidth = 0, physicalHeight = 0, physicalOffsetX = 0, physicalOffsetY = 0;
};

class ObjectTable {
public:
    // Inline: every drawing call asks for the table, a repaint a few times for each line.
    static ObjectTable& Instance() {
        static ObjectTable table;
        return table;
    }

    uint32_t Add(std::unique_ptr<ObjectData> object);
    ObjectData* Find(GdiObject handle, ObjectKind kind);
    ObjectData* Find(GdiObject handle);
    bool Remove(GdiObject handle);
    size_t ObjectCount() const { return objects_.size(); }
    size_t stockCount = 0; // stock objects live for the whole run and are not counted as live

    uint32_t AddDc(std::unique_ptr<DcData> dc);
    DcData* FindDc(DcHandle handle);
    bool RemoveDc(DcHandle handle);
    size_t DcCount() const { return dcs_.size(); }

private:
    // The last object of each kind and the last context found: a repaint asks for the same pen,
    // bitmap and context once for every line it draws. Forgotten whenever a table changes.
    struct Recent {
        uint32_t id = 0;
        ObjectData* data = nullptr;
    };
    static constexpr size_t KindCount = size_t(ObjectKind::Region) + 1;
    void ForgetRecent();
    Recent recent_[KindCount];
    uint32_t recentDcId_ = 0;
    DcData* recentDc_ = nullptr;

    uint32_t nextObject_ = 1;
    uint32_t nextDc_ = 1;
    std::unordered_map<uint32_t, std::unique_ptr<ObjectData>> objects_;
    std::unordered_map<uint32_t, std::unique_ptr<DcData>> dcs_;
};

BitmapData* FindBitmap(GdiObject handle);
// Selects the stock pen, brush, font and palette a new context starts with.
void InitDcDefaults(DcData& dc);

} // namespace platform::gdi::detail
