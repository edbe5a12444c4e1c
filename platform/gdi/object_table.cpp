// The object and context tables of the drawing layer.
#include "platform/gdi/object_table.h"

namespace platform::gdi::detail {

ObjectTable& ObjectTable::Instance() {
    static ObjectTable table;
    return table;
}

uint32_t ObjectTable::Add(std::unique_ptr<ObjectData> object) {
    uint32_t id = nextObject_++;
    if (nextObject_ == 0)
        nextObject_ = 1;
    objects_[id] = std::move(object);
    return id;
}

ObjectData* ObjectTable::Find(GdiObject handle) {
    auto it = objects_.find(handle.value);
    return it == objects_.end() ? nullptr : it->second.get();
}

ObjectData* ObjectTable::Find(GdiObject handle, ObjectKind kind) {
    ObjectData* data = Find(handle);
    return data && data->kind == kind ? data : nullptr;
}

bool ObjectTable::Remove(GdiObject handle) { return objects_.erase(handle.value) != 0; }

uint32_t ObjectTable::AddDc(std::unique_ptr<DcData> dc) {
    uint32_t id = nextDc_++;
    if (nextDc_ == 0)
        nextDc_ = 1;
    dcs_[id] = std::move(dc);
    return id;
}

DcData* ObjectTable::FindDc(DcHandle handle) {
    auto it = dcs_.find(handle.value);
    return it == dcs_.end() ? nullptr : it->second.get();
}

bool ObjectTable::RemoveDc(DcHandle handle) { return dcs_.erase(handle.value) != 0; }

BitmapData* FindBitmap(GdiObject handle) {
    return static_cast<BitmapData*>(ObjectTable::Instance().Find(handle, ObjectKind::Bitmap));
}

} // namespace platform::gdi::detail
