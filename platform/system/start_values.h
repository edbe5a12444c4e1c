// Putting a global record back to its start values without giving up its memory.
#pragma once

#include <memory>

namespace platform::system {

// Copies a kept pristine instance over the record. A record built anew allocates its fixed tables
// anew, and under the sanitizers fresh memory is fresh pages every time (freed blocks wait in
// quarantine), so the clean start before and after every test cost a tenth of a second; the copy
// reuses the record's own buffers. Only for records whose start values depend on nothing but their
// type.
template <class T>
void ResetToStartValues(T& record) {
    static const T start{};
    record = start;
}

// A large fixed table kept on the heap that copies as a value, so that a record holding one can be
// reset by copy (above) and the table is overwritten in place.
template <class T>
class HeapValue {
  public:
    HeapValue() : value_(std::make_unique<T>()) {}
    HeapValue(const HeapValue& other) : value_(std::make_unique<T>(*other.value_)) {}
    HeapValue& operator=(const HeapValue& other) {
        if (this != &other) *value_ = *other.value_;
        return *this;
    }
    ~HeapValue() = default;
    T& operator*() const { return *value_; }
    T* operator->() const { return value_.get(); }

  private:
    std::unique_ptr<T> value_;
};

} // namespace platform::system
