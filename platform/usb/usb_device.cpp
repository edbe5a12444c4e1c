// USB devices through libusb-1.0: one context per open device, the first interface claimed, bulk
// transfers with time-outs.
#include "platform/usb/usb_device.h"

#include <chrono>

#ifdef MORVANTA_HAVE_LIBUSB
#include <libusb.h>
#endif

namespace platform::usb {

#ifdef MORVANTA_HAVE_LIBUSB

struct UsbDevice::Impl {
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    unsigned char in = 0;
    unsigned char out = 0;
    bool claimed = false;
};

namespace {

std::string StringDescriptor(libusb_device_handle* h, std::uint8_t index) {
    if (index == 0) return {};
    unsigned char text[256] = {};
    const int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text - 1);
    return n > 0 ? std::string(reinterpret_cast<char*>(text), size_t(n)) : std::string();
}

// The bulk endpoints of interface 0, setting 0.
bool FindBulkEndpoints(libusb_device* device, unsigned char* in, unsigned char* out) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) return false;
    *in = *out = 0;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& d = config->interface[0].altsetting[0];
        for (int e = 0; e < d.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = d.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                if (!*in) *in = ep.bEndpointAddress;
            } else if (!*out) {
                *out = ep.bEndpointAddress;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return *in && *out;
}

// Moves all `size` bytes through a bulk endpoint in chunks of at most 1 MiB, within one deadline
// for the whole transfer; false on an error, the deadline or a transfer that moves nothing.
bool BulkTransferAll(libusb_device_handle* handle, unsigned char endpoint, unsigned char* at, std::size_t size,
                     int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        int done = 0;
        const int chunk = size > (1u << 20) ? (1 << 20) : int(size);
        const int r = libusb_bulk_transfer(handle, endpoint, at, chunk, &done, unsigned(left));
        if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return false;
        if (done <= 0) return false;
        at += done;
        size -= size_t(done);
    }
    return true;
}

} // namespace

UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}
UsbDevice::~UsbDevice() { Close(); }

bool UsbDevice::IsOpen() const { return impl_->handle != nullptr; }

void UsbDevice::Close() {
    if (impl_->handle) {
        if (impl_->claimed) (void)libusb_release_interface(impl_->handle, 0);
        libusb_close(impl_->handle);
    }
    if (impl_->context) libusb_exit(impl_->context);
    *impl_ = Impl{};
}

bool UsbDevice::OpenFirst(std::string_view maker, std::string* product) {
    Close();
    if (libusb_init(&impl_->context) != 0) {
        impl_->context = nullptr;
        return false;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(impl_->context, &list);
    for (ssize_t i = 0; i < count && !impl_->handle; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
        libusb_device_handle* h = nullptr;
        if (libusb_open(list[i], &h) != 0 || !h) continue;
        const std::string manufacturer = StringDescriptor(h, d.iManufacturer);
        unsigned char in = 0, out = 0;
        if (manufacturer.find(maker) == std::string::npos || !FindBulkEndpoints(list[i], &in, &out)) {
            libusb_close(h);
            continue;
        }
        (void)libusb_set_auto_detach_kernel_driver(h, 1);
        if (libusb_claim_interface(h, 0) != 0) {
            libusb_close(h);
            continue;
        }
        impl_->handle = h;
        impl_->in = in;
        impl_->out = out;
        impl_->claimed = true;
        if (product) *product = StringDescriptor(h, d.iProduct);
    }
    if (list) libusb_free_device_list(list, 1);
    if (!impl_->handle) {
        Close();
        return false;
    }
    return true;
}

bool UsbDevice::Write(const void* data, std::size_t size, int timeoutMs) {
    if (!impl_->handle) return false;
    // libusb takes one buffer type for both directions; an OUT transfer only reads it.
    return BulkTransferAll(impl_->handle, impl_->out, static_cast<unsigned char*>(const_cast<void*>(data)), size,
                           timeoutMs);
}

bool UsbDevice::ReadExact(void* data, std::size_t size, int timeoutMs) {
    if (!impl_->handle) return false;
    return BulkTransferAll(impl_->handle, impl_->in, static_cast<unsigned char*>(data), size, timeoutMs);
}

#else

struct UsbDevice::Impl {};
UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}
UsbDevice::~UsbDevice() = default;
bool UsbDevice::IsOpen() const { return false; }
void UsbDevice::Close() {}
bool UsbDevice::OpenFirst(std::string_view, std::string*) { return false; }
bool UsbDevice::Write(const void*, std::size_t, int) { return false; }
bool UsbDevice::ReadExact(void*, std::size_t, int) { return false; }

#endif

} // namespace platform::usb
