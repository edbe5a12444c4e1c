// A fixed-size work buffer whose allocation reports failure instead of throwing, for the big pixel
// copies and planes of the raster passes.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

template <typename T> class WorkBuffer {
  public:
    // Replaces the contents with count uninitialised elements; false (and empty) when the memory
    // cannot be had.
    [[nodiscard]] bool Allocate(size_t count) {
        data_.reset();
        size_ = 0;
        if (count == 0) return true;
        if (count > size_t(-1) / sizeof(T)) return false;
        data_.reset(new (std::nothrow) T[count]);
        if (!data_) return false;
        size_ = count;
        return true;
    }
    void Release() {
        data_.reset();
        size_ = 0;
    }
    [[nodiscard]] T* data() { return data_.get(); }
    [[nodiscard]] const T* data() const { return data_.get(); }
    [[nodiscard]] size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

  private:
    std::unique_ptr<T[]> data_;
    size_t size_ = 0;
};
