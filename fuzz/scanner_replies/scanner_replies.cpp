// Fuzzes what a scanner sends back, through the code that takes it in, with no device: the first
// byte picks the reader. 0: the transfer bitmap file; 1: an image source announcing a layout and
// handing over rows; 2 and 3: a wide-format scanner answering each command of the version 1 or 2
// command set; 4: the Designjet's status text. The rest of the input is what the device says.
#include "scanning/hp_scan.h"
#include "scanning/image_transfer.h"
#include "scanning/scanner_transport.h"
#include "scanning/smartlf_commands.h"
#include "scanning/transfer_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace ps = ::platform::scanning;

const std::filesystem::path& WorkFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvanta_fuzz_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::filesystem::path(made ? made : ".");
    }();
    return folder;
}

// Reads the device's side of the talk from the input; past its end every read gives zeros.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Take(size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    size_t Copy(void* out, size_t n) {
        const size_t k = std::min(n, size_ - at_);
        if (k) std::memcpy(out, data_ + at_, k);
        at_ += k;
        return k;
    }
    bool Empty() const { return at_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A channel whose replies come from the input, framed as the wire channels frame them: a status
// word and a reply size; a size past the caller's room is refused as the channels refuse it.
class ReplayedChannel : public scanning::IScannerCommand {
  public:
    explicit ReplayedChannel(Bytes& in, int version) : in_(in) { Version = version; }
    bool Open() override { return true; }
    void Close() override {}
    bool SendCommand(uint32_t, const void*, uint32_t, void* output, uint32_t outputSize,
                     uint32_t* replySize) override {
        if (in_.Empty()) return false;
        const auto status = int32_t(in_.Take(4));
        const uint32_t size = in_.Take(2);
        if (size > outputSize) return false;
        if (size > 0) {
            std::memset(output, 0, size);
            in_.Copy(output, size);
        }
        if (replySize) *replySize = size;
        return scanning::ReplySucceeded(status);
    }

  private:
    Bytes& in_;
};

// An image source that announces the input's layout and hands over the input's rows.
class ReplayedSource : public ps::ImageSource {
  public:
    explicit ReplayedSource(Bytes& in) : in_(in) {}
    const ps::SourceIdentity& Identity() const override { return identity_; }
    ps::Outcome Capabilities(ps::SourceCapabilities*) override { return {}; }
    ps::Outcome Configure(const ps::SourceSettings&) override { return {}; }
    ps::Outcome SetNamedOption(const std::string&, const std::string&) override { return {}; }
    ps::Outcome StartImage(ps::ImageLayout* layout) override {
        // Pages up to 8192 pixels a side keep each run's memory small; the bound on larger pages
        // is one comparison before the allocation.
        layout->width = int32_t(in_.Take(4)) % 8193;
        layout->length = int32_t(in_.Take(4)) % 8193;
        layout->bytesPerRow = int32_t(in_.Take(4)) % 40000;
        layout->bitsPerPixel = int(in_.Take(1));
        layout->pixelType = ps::PixelType(in_.Take(1) % 4);
        layout->flavour = ps::PixelFlavour(in_.Take(1) % 3);
        layout->xResolution = double(int16_t(in_.Take(2)));
        layout->yResolution = double(int16_t(in_.Take(2)));
        return {};
    }
    // Each block says its rows, its row bytes and how it ends; its bytes are what input is left.
    ps::Outcome ReadRows(int64_t maxRows, ps::RowBlock* block) override {
        if (cancelled_) return {ps::ReturnCode::Cancel, ps::ConditionCode::Success};
        if (in_.Empty()) return ps::Outcome::Failed(ps::ConditionCode::OperationError);
        const uint32_t code = in_.Take(1);
        block->firstRow = row_;
        block->rows = std::min<int64_t>(maxRows, int64_t(in_.Take(2)));
        block->bytesPerRow = int64_t(in_.Take(3)) % 40000;
        block->bytes.assign(size_t(std::max<int64_t>(0, block->rows) * block->bytesPerRow), 0);
        in_.Copy(block->bytes.data(), block->bytes.size());
        row_ += block->rows;
        switch (code % 4) {
        case 0: return {};
        case 1: return {ps::ReturnCode::XferDone, ps::ConditionCode::Success};
        case 2: return {ps::ReturnCode::Cancel, ps::ConditionCode::Success};
        default: return ps::Outcome::Failed(ps::ConditionCode::OperationError);
        }
    }
    void CancelImage() override { cancelled_ = true; }
    void EndImage() override { ended_ = true; }
    bool ended_ = false;

  private:
    Bytes& in_;
    ps::SourceIdentity identity_{"fuzz", "", "", ""};
    int64_t row_ = 0;
    bool cancelled_ = false;
};

void CheckBitmap(const scanning::TransferResult& result) {
    if (result.outcome.code != ps::ReturnCode::XferDone && !result.bitmap.empty()) __builtin_trap();
    if (result.outcome.code == ps::ReturnCode::XferDone && result.bitmap.size() < 40) __builtin_trap();
}

void TalkToScanner(Bytes& in, int version) {
    ReplayedChannel channel(in, version);
    std::unique_ptr<scanning::ISmartLFFunctions> set;
    if (version == 1)
        set = std::make_unique<scanning::CSmartLFFunctionsV1>(&channel);
    else
        set = std::make_unique<scanning::CSmartLFFunctionsV2>(&channel);
    std::vector<uint8_t> buffer(1 << 16);
    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        int32_t a = 0, b = 0, c = 0, d = 0, info[3] = {};
        uint32_t u = 0, v = 0, w = 0;
        uint8_t loaded = 0, ready = 0;
        switch (in.Take(1) % 18) {
        case 0: (void)set->SetWindow(int(in.Take(2)), int(in.Take(2)), int(in.Take(2)), int(in.Take(1))); break;
        case 1: (void)set->CheckMediaLoaded(int(in.Take(1)), &loaded, &ready); break;
        case 2: (void)set->StartScan(); break;
        case 3: (void)set->StopScan(); break;
        case 4: {
            const uint32_t count = in.Take(2);
            uint32_t received = 0;
            if (set->ReadScanData(buffer.data(), count, &received) && received > count) __builtin_trap();
            break;
        }
        case 5: (void)set->SetScanSpeed(int(in.Take(1))); break;
        case 6: (void)set->SetPaperEndCondition(int(in.Take(1))); break;
        case 7: (void)set->SetThreshold(int(in.Take(1)), int(in.Take(1)), int(in.Take(1)), int(in.Take(1))); break;
        case 8: (void)set->GetScannerStatus(&a, &b, &c, &d); break;
        case 9: (void)set->GetPaperSize(int(in.Take(1)), &a, &b); break;
        case 10: (void)set->SetOnOffOption(in.Take(1) & 1); break;
        case 11: (void)set->GetScannerInfo(info); break;
        case 12:
            (void)set->SetBrightness(int(int8_t(in.Take(1))), int(in.Take(2)), int(in.Take(2)),
                                     float(in.Take(1)) / 50.0f);
            break;
        case 13: (void)set->GetOpticalResolution(); break;
        case 14: (void)set->GetDetectedPaperSize(&a, &b); break;
        case 15: (void)set->GetDeviceStatus(&u, &v, &w); break;
        case 16: (void)set->GetBufferStatus(&u, &v); break;
        case 17:
            (void)set->SetWindowEx(int(in.Take(2)), int(in.Take(2)), int(in.Take(2)), int(in.Take(2)),
                                   int(in.Take(2)), 0, int(in.Take(1)));
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Bytes in(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        const std::filesystem::path path = WorkFolder() / scanning::kTransferFileName;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
        if (std::fclose(f) != 0 || !written) return 0;
        CheckBitmap(scanning::ReadBitmapTransferFile(path));
        break;
    }
    case 1: {
        ReplayedSource source(in);
        CheckBitmap(scanning::AcquireBitmap(source, 1 + int64_t(data[0] >> 3)));
        if (!source.ended_) __builtin_trap(); // the image is ended whatever happened
        break;
    }
    case 2: TalkToScanner(in, 1); break;
    case 3: TalkToScanner(in, 2); break;
    case 4: {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        std::string value;
        for (const char* key : {"ScannerStatus", "Status", "\"", ""}) {
            const int code = ParseHpStatusCode(text, key, &value);
            if (code < -1 || code > 13 || value.size() > 31) __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
