// A USB device reached by its bulk endpoints: found by the maker's name in its descriptors, every
// transfer bounded in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::usb {

// A device's first interface as the host sees it: its two strings and single bulk transfers in
// either direction. The system's devices are reached through libusb; a test puts a simulated one in
// their place (UseSimulatedDevice).
class BulkEndpoints {
  public:
    virtual ~BulkEndpoints() = default;
    virtual std::string Manufacturer() const = 0;
    virtual std::string Product() const = 0;
    // One transfer of at most `size` bytes within the time: the bytes moved (0 when none moved in
    // time), or -1 when the transfer failed.
    virtual int BulkOut(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
    virtual int BulkIn(std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
};

// While a device is set, OpenFirst considers it alone instead of the system's devices; null puts
// the system's back.
void UseSimulatedDevice(std::shared_ptr<BulkEndpoints> device);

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
