// USB devices through libusb-1.0: one context per open device, the first interface claimed, bulk
// transfers with time-outs. A simulated device set by a test takes the place of the system's.
#include "platform/usb/usb_device.h"

#include <chrono>
#include <functional>
#include <mutex>

#ifdef MORVANTA_HAVE_LIBUSB
#include <libusb.h>
#endif

namespace platform::usb {

namespace {

// A function-local static is built on first use, so a device can be set from another file's static
// initialisation whatever the order. The lock guards the slot in Simulated() alone: transfers call
// the device without holding it.
std::mutex& SimulatedMutex() {
    static std::mutex m;
    return m;
}
// The slot is handed out by reference, so whoever reads or replaces it must hold SimulatedMutex
// for as long as the reference is used.
std::shared_ptr<BulkEndpoints>& Simulated() {
    static std::shared_ptr<BulkEndpoints> device;
    return device;
}

// One transfer of at most `size` bytes: the bytes moved, 0 for none in time, -1 on an error.
using OneTransfer = std::function<int(unsigned char* at, std::size_t size, int timeoutMs)>;

// Moves all `size` bytes in transfers of at most 1 MiB, within one deadline for the whole
// transfer; false on an error, the deadline or a transfer that moves nothing.
bool TransferAll(const OneTransfer& one, unsigned char* at, std::size_t size, int timeoutMs) {
    // The steady clock keeps the deadline unmoved when the system time is changed. All chunks
    // share it: with 1000 ms for 3 MiB, a first chunk that takes 400 ms leaves at most 600 ms for
    // the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        // The rest is cut to whole milliseconds, so less than 1 ms left counts as expired. This
        // also keeps 0 from reaching libusb, which takes a time-out of 0 as no limit. A call with
        // size 0 never gets here and succeeds whatever the time-out.
        if (left <= 0) return false;
        // The cap keeps the length well within the int that libusb takes. 2.5 MiB goes as 1, 1 and
        // 0.5 MiB when each transfer is filled.
        const std::size_t chunk = size > (std::size_t(1) << 20) ? (std::size_t(1) << 20) : size;
        const int done = one(at, chunk, int(left));
        // A count above the chunk is refused because size is unsigned: subtracting too much would
        // wrap it and let the loop run past the buffer.
        if (done <= 0 || std::size_t(done) > chunk) return false;
        // A short transfer is normal and the next one goes on from where it stopped. After a later
        // failure the bytes already moved stay moved, and the caller is not told how many there
        // were.
        at += done;
        size -= std::size_t(done);
    }
    return true;
}

} // namespace

// Takes effect at the next OpenFirst. A UsbDevice already open on the earlier simulated device
// shares its ownership and goes on using it.
void UseSimulatedDevice(std::shared_ptr<BulkEndpoints> device) {
    const std::lock_guard<std::mutex> lock(SimulatedMutex());
    Simulated() = std::move(device);
}

#ifdef MORVANTA_HAVE_LIBUSB

// Either `simulated` is set or the libusb members are, not both, since OpenFirst closes before it
// fills one side. An endpoint address of 0 means none, as endpoint 0 is the control endpoint and
// can't be a bulk one.
struct UsbDevice::Impl {
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
    unsigned char in = 0;
    unsigned char out = 0;
    bool claimed = false;
    std::shared_ptr<BulkEndpoints> simulated;
};

namespace {

std::string StringDescriptor(libusb_device_handle* h, std::uint8_t index) {
    // In a device descriptor, string index 0 means that the device has no such string.
    if (index == 0) return {};
    unsigned char text[256] = {};
    const int n = libusb_get_string_descriptor_ascii(h, index, text, sizeof text - 1);
    // A negative n is a libusb error code. It gives the same empty result as a missing string, so
    // a device whose maker can't be read fails the name test like any other mismatch.
    return n > 0 ? std::string(reinterpret_cast<char*>(text), size_t(n)) : std::string();
}

// The bulk endpoints of interface 0, setting 0.
bool FindBulkEndpoints(libusb_device* device, unsigned char* in, unsigned char* out) {
    libusb_config_descriptor* config = nullptr;
    // Fails for a device that is not configured. From here on the descriptor belongs to this
    // function, so each path must reach the free below.
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config) return false;
    *in = *out = 0;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
        const libusb_interface_descriptor& d = config->interface[0].altsetting[0];
        for (int e = 0; e < d.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = d.endpoint[e];
            if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
            // The top bit of the address holds the direction: 0x81 is IN endpoint 1, 0x02 is OUT
            // endpoint 2. The first of each direction is kept and later ones are ignored.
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

// The returned function holds the bare handle, so it must not outlive the open device. Write and
// ReadExact use it up within one call.
OneTransfer LibusbTransfer(libusb_device_handle* handle, unsigned char endpoint) {
    return [handle, endpoint](unsigned char* at, std::size_t size, int timeoutMs) {
        int done = 0;
        const int r = libusb_bulk_transfer(handle, endpoint, at, int(size), &done, unsigned(timeoutMs));
        // A time-out can come after part of the data has moved, so it is reported through `done`
        // and not as an error. If nothing moved, the 0 makes TransferAll give up.
        if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return -1;
        return done;
    };
}

} // namespace

UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}
UsbDevice::~UsbDevice() {
    Close();
}

bool UsbDevice::IsOpen() const {
    return impl_->handle != nullptr || impl_->simulated != nullptr;
}

// The order matters: the interface is released through the handle, and the handle must be closed
// before its context ends. Resetting the whole Impl lets a second call, or the destructor, find
// nothing left to free.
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
    {
        const std::lock_guard<std::mutex> lock(SimulatedMutex());
        if (const std::shared_ptr<BulkEndpoints> device = Simulated()) {
            // A simulated device that doesn't match ends the search; the system's devices are not
            // tried after it.
            if (device->Manufacturer().find(maker) == std::string::npos) return false;
            impl_->simulated = device;
            if (product) *product = device->Product();
            return true;
        }
    }
    if (libusb_init(&impl_->context) != 0) {
        impl_->context = nullptr;
        return false;
    }
    libusb_device** list = nullptr;
    // On an error the count is negative and the list stays null, so the loop is skipped and the
    // call ends as if no device had been found.
    const ssize_t count = libusb_get_device_list(impl_->context, &list);
    for (ssize_t i = 0; i < count && !impl_->handle; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
        libusb_device_handle* h = nullptr;
        // A device that can't be opened, for instance for lack of rights, is passed over so that a
        // later one can still match.
        if (libusb_open(list[i], &h) != 0 || !h) continue;
        const std::string manufacturer = StringDescriptor(h, d.iManufacturer);
        unsigned char in = 0, out = 0;
        // The maker's name can only be read through an open handle, so each candidate is opened
        // first and closed again when it doesn't fit.
        if (manufacturer.find(maker) == std::string::npos || !FindBulkEndpoints(list[i], &in, &out)) {
            libusb_close(h);
            continue;
        }
        (void)libusb_set_auto_detach_kernel_driver(h, 1);
        // With automatic detaching asked for just above, the claim also takes the interface from a
        // kernel driver, and the release in Close gives it back, on platforms that support this.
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
    // Drops the list's reference to each device. The opened one stays valid because its handle
    // holds a reference of its own.
    if (list) libusb_free_device_list(list, 1);
    if (!impl_->handle) {
        // No handle was kept, but the context from libusb_init is still there and has to be ended.
        Close();
        return false;
    }
    return true;
}

bool UsbDevice::Write(const void* data, std::size_t size, int timeoutMs) {
    // libusb takes one buffer type for both directions; an OUT transfer only reads it.
    auto* at = static_cast<unsigned char*>(const_cast<void*>(data));
    // The local copy keeps the simulated device alive until the last chunk has been moved.
    if (const std::shared_ptr<BulkEndpoints> device = impl_->simulated) {
        return TransferAll([&](unsigned char* p, std::size_t n, int ms) { return device->BulkOut(p, n, ms); },
                           at, size, timeoutMs);
    }
    if (!impl_->handle) return false;
    return TransferAll(LibusbTransfer(impl_->handle, impl_->out), at, size, timeoutMs);
}

bool UsbDevice::ReadExact(void* data, std::size_t size, int timeoutMs) {
    auto* at = static_cast<unsigned char*>(data);
    if (const std::shared_ptr<BulkEndpoints> device = impl_->simulated) {
        return TransferAll([&](unsigned char* p, std::size_t n, int ms) { return device->BulkIn(p, n, ms); },
                           at, size, timeoutMs);
    }
    if (!impl_->handle) return false;
    return TransferAll(LibusbTransfer(impl_->handle, impl_->in), at, size, timeoutMs);
}

#else

// Without libusb only a simulated device is there.
struct UsbDevice::Impl {
    std::shared_ptr<BulkEndpoints> simulated;
};
UsbDevice::UsbDevice() : impl_(std::make_unique<Impl>()) {}
// Defined here, after Impl is complete, because the unique_ptr needs the full type to delete it.
UsbDevice::~UsbDevice() = default;
bool UsbDevice::IsOpen() const {
    return impl_->simulated != nullptr;
}
void UsbDevice::Close() {
    impl_->simulated.reset();
}
bool UsbDevice::OpenFirst(std::string_view maker, std::string* product) {
    // Closing first means that a failed search leaves the object closed and not on its former
    // device.
    Close();
    const std::lock_guard<std::mutex> lock(SimulatedMutex());
    const std::shared_ptr<BulkEndpoints> device = Simulated();
    if (!device || device->Manufacturer().find(maker) == std::string::npos) return false;
    impl_->simulated = device;
    if (product) *product = device->Product();
    return true;
}
bool UsbDevice::Write(const void* data, std::size_t size, int timeoutMs) {
    const std::shared_ptr<BulkEndpoints> device = impl_->simulated;
    if (!device) return false;
    return TransferAll([&](unsigned char* p, std::size_t n, int ms) { return device->BulkOut(p, n, ms); },
                       static_cast<unsigned char*>(const_cast<void*>(data)), size, timeoutMs);
}
bool UsbDevice::ReadExact(void* data, std::size_t size, int timeoutMs) {
    const std::shared_ptr<BulkEndpoints> device = impl_->simulated;
    if (!device) return false;
    return TransferAll([&](unsigned char* p, std::size_t n, int ms) { return device->BulkIn(p, n, ms); },
                       static_cast<unsigned char*>(data), size, timeoutMs);
}

#endif

} // namespace platform::usb
