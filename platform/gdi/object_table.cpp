// The object and context tables of the drawing layer.
#include "platform/gdi/object_table.h"

namespace platform::gdi::detail {

// Clears both caches. Add, Remove, AddDc and RemoveDc call it before touching a table, so no
// cached pointer outlives the object it points to.
void ObjectTable::ForgetRecent() {
    for (Recent& r : recent_)
        r = {};
    recentDcId_ = 0;
    recentDc_ = nullptr;
}

uint32_t ObjectTable::Add(std::unique_ptr<ObjectData> object) {
    ForgetRecent();
    uint32_t id = nextObject_++;
    // When the counter overflows it restarts at 1, so 0 is not given out as a handle.
    if (nextObject_ == 0)
        nextObject_ = 1;
    objects_[id] = std::move(object);
    return id;
}

// Looks up an object of any kind and bypasses the cache, which is kept by kind.
ObjectData* ObjectTable::Find(GdiObject handle) {
    auto it = objects_.find(handle.value);
    return it == objects_.end() ? nullptr : it->second.get();
}

// Returns null for an unknown handle and for an object of another kind. Only hits are cached, so
// the static_cast in FindBitmap gets a real bitmap or null.
ObjectData* ObjectTable::Find(GdiObject handle, ObjectKind kind) {
    Recent& recent = recent_[size_t(kind)];
    if (recent.data && recent.id == handle.value) return recent.data;
    ObjectData* data = Find(handle);
    if (!data || data->kind != kind) return nullptr;
    recent = {handle.value, data};
    return data;
}

bool ObjectTable::Remove(GdiObject handle) {
    ForgetRecent();
    return objects_.erase(handle.value) != 0;
}

uint32_t ObjectTable::AddDc(std::unique_ptr<DcData> dc) {
    ForgetRecent();
    uint32_t id = nextDc_++;
    if (nextDc_ == 0)
        nextDc_ = 1;
    dcs_[id] = std::move(dc);
    return id;
}

// The pointer belongs to the table and is valid until RemoveDc.
DcData* ObjectTable::FindDc(DcHandle handle) {
    if (recentDc_ && recentDcId_ == handle.value) return recentDc_;
    auto it = dcs_.find(handle.value);
    if (it == dcs_.end()) return nullptr;
    recentDcId_ = handle.value;
    recentDc_ = it->second.get();
    return recentDc_;
}

bool ObjectTable::RemoveDc(DcHandle handle) {
    ForgetRecent();
    return dcs_.erase(handle.value) != 0;
}

BitmapData* FindBitmap(GdiObject handle) {
    return static_cast<BitmapData*>(ObjectTable::Instance().Find(handle, ObjectKind::Bitmap));
}

} // namespace platform::gdi::detail
