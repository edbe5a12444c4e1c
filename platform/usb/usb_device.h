// A USB device reached by its bulk endpoints: found by the maker's name in its descriptors, every
// transfer bounded in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::usb {

class UsbDevice {
  public:
    UsbDevice();
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // Opens the first device whose manufacturer string contains `maker` and that has a bulk IN
    // and a bulk OUT endpoint on its first interface; its product string goes to *product. False
    // when USB is not there, no such device is attached or it cannot be claimed.
    [[nodiscard]] bool OpenFirst(std::string_view maker, std::string* product);
    [[nodiscard]] bool Write(const void* data, std::size_t size, int timeoutMs);
    // Reads exactly `size` bytes (in as many transfers as the device gives them) within the time.
    [[nodiscard]] bool ReadExact(void* data, std::size_t size, int timeoutMs);
    void Close();
    bool IsOpen() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::usb
