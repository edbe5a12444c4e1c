// The two SmartLF command-set dialects: the scanner's operations as numbered commands with
// little-endian buffers, sent through one transport. Version 1 serves the older models, version 2
// the GXp, Ci and SC42 ones; version 2 also uploads tone curves with a CRC.
#pragma once

#include "scanning/scanner_transport.h"

#include <array>
#include <cstdint>

namespace scanning {

// CRC-32/BZIP2 of the bytes (polynomial 0x04C11DB7, most significant bit first, initial value
// all ones, result complemented), as the scanner checks its tone tables with.
std::uint32_t ToneTableCrc(const std::uint8_t* data, std::size_t size);

class ISmartLFFunctions {
  public:
    explicit ISmartLFFunctions(IScannerCommand* transport) : transport_(transport) {}
    virtual ~ISmartLFFunctions() = default;

    virtual bool SetWindow(int width, int length, int resolution, int scanType) = 0;
    virtual bool CheckMediaLoaded(int modelCode, std::uint8_t* loaded, std::uint8_t* ready) = 0;
    virtual bool StartScan() = 0;
    virtual bool StopScan() = 0;
    virtual bool ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) = 0;
    virtual bool SetScanSpeed(int speed) = 0;
    virtual bool SetPaperEndCondition(int condition) = 0;
    virtual bool SetThreshold(int a, int b, int c, int d) = 0;
    virtual bool GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state,
                                  std::int32_t* flags) = 0;
    virtual bool GetPaperSize(int query, std::int32_t* width, std::int32_t* length) = 0;
    virtual bool SetOnOffOption(bool on) = 0;
    virtual bool GetScannerInfo(std::int32_t info[3]) = 0;
    virtual bool SetBrightness(int offset, int low, int high, float gamma) = 0;
    virtual bool WaitUntilReady() = 0;
    virtual int GetOpticalResolution() = 0;
    virtual bool GetDetectedPaperSize(std::int32_t* width, std::int32_t* length) = 0;
    virtual bool GetDeviceStatus(std::uint32_t* word0, std::uint32_t* flags, std::uint32_t* word2);
    virtual bool GetBufferStatus(std::uint32_t* available, std::uint32_t* bufferFlags);
    virtual bool SetWindowEx(int width, int length, int left, int top, int resolution, int reserved, int scanType);
    virtual bool ReservedQuery(int unused);
    virtual bool HasExtendedCommands(int unused);

    IScannerCommand* Transport() const { return transport_; }

  protected:
    // One command with a 4-byte reply-size variable; false without a transport.
    bool Send(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
              std::uint32_t outputSize, std::uint32_t* replySize = nullptr);

    IScannerCommand* transport_;
};

class CSmartLFFunctionsV1 : public ISmartLFFunctions {
  public:
    using ISmartLFFunctions::ISmartLFFunctions;
    bool SetWindow(int width, int length, int resolution, int scanType) override;
    bool CheckMediaLoaded(int modelCode, std::uint8_t* loaded, std::uint8_t* ready) override;
    bool StartScan() override;
    bool StopScan() override;
    bool ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) override;
    bool SetScanSpeed(int speed) override;
    bool SetPaperEndCondition(int condition) override;
    bool SetThreshold(int a, int b, int c, int d) override;
    bool GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state, std::int32_t* flags) override;
    bool GetPaperSize(int query, std::int32_t* width, std::int32_t* length) override;
    bool SetOnOffOption(bool on) override;
    bool GetScannerInfo(std::int32_t info[3]) override;
    bool SetBrightness(int offset, int low, int high, float gamma) override;
    bool WaitUntilReady() override;
    int GetOpticalResolution() override;
    bool GetDetectedPaperSize(std::int32_t* width, std::int32_t* length) override;
};

class CSmartLFFunctionsV2 : public ISmartLFFunctions {
  public:
    using ISmartLFFunctions::ISmartLFFunctions;
    bool SetWindow(int width, int length, int resolution, int scanType) override;
    bool CheckMediaLoaded(int modelCode, std::uint8_t* loaded, std::uint8_t* ready) override;
    bool StartScan() override;
    bool StopScan() override;
    bool ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) override;
    bool SetScanSpeed(int speed) override;
    bool SetPaperEndCondition(int condition) override;
    bool SetThreshold(int a, int b, int c, int d) override;
    bool GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state, std::int32_t* flags) override;
    bool GetPaperSize(int query, std::int32_t* width, std::int32_t* length) override;
    bool SetOnOffOption(bool on) override;
    bool GetScannerInfo(std::int32_t info[3]) override;
    bool SetBrightness(int offset, int low, int high, float gamma) override;
    bool WaitUntilReady() override;
    int GetOpticalResolution() override;
    bool GetDetectedPaperSize(std::int32_t* width, std::int32_t* length) override;
    bool GetDeviceStatus(std::uint32_t* word0, std::uint32_t* flags, std::uint32_t* word2) override;
    bool GetBufferStatus(std::uint32_t* available, std::uint32_t* bufferFlags) override;
    bool SetWindowEx(int width, int length, int left, int top, int resolution, int reserved, int scanType) override;
    bool HasExtendedCommands(int unused) override;

    // The tone table of 4096 entries, sent as the colour (three copies) or one-channel command
    // by the colour-mode code; modes 3-5 need none (true), any other mode fails.
    bool UploadGammaTable(int colourMode, const std::array<std::uint8_t, 4096>& table);
    // The curve SetBrightness uploads; false for a range or gamma it refuses.
    static bool BuildToneCurve(int offset, int low, int high, float gamma, std::array<std::uint8_t, 4096>* table);

    std::int32_t CurrentColourMode = 9999;

  private:
    bool SendWindow(int width, int length, int left, int top, int resolution, int reserved, int scanType);
};

} // namespace scanning
