// The SmartLF command sets: buffers of each command, the composite status queries and the tone
// curve upload of version 2.
#include "scanning/smartlf_commands.h"

#include "platform/system/clock.h"
#include "scanning/scanner_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace scanning {

namespace {

// Numbers before the transport adds its command base. Names ending in V1 or V2 belong to one
// version; most others are shared, though the buffers sent with them can differ. CmdReadData must
// stay equal to the transport's kReadDataCommand, or scan data would be awaited on the wrong
// network connection.
enum : std::uint32_t {
    CmdSetWindow = 100,
    CmdStopScan = 101,
    CmdScanSpeed = 103,
    CmdStartScan = 104,
    CmdBufferStatus = 113,
    CmdInfoV2 = 120,
    CmdWaitReady = 125,
    CmdDeviceStatus = 126,
    CmdInfoV1 = 130,
    CmdBrightnessV1 = 131,
    CmdThreshold = 132,
    CmdStatusV1 = 133,
    CmdPaperEnd = 136,
    CmdPaperSize = 137,
    CmdOnOffV1 = 144,
    CmdReadData = 150,
    CmdToneColour = 190,
    CmdToneChannel = 191,
    CmdOnOffV2 = 192,
    CmdDetectedPaper = 194,
};

// The array size is not compared with the list, so the caller must pass at most N / 4 words. Bytes
// beyond the last word are left as they were.
template <size_t N>
void Words(std::uint8_t (&buffer)[N], std::initializer_list<std::uint32_t> words) {
    size_t at = 0;
    for (std::uint32_t w : words) {
        PutLe32(buffer + at, w);
        at += 4;
    }
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Models whose "ready" needs word 0 bit 1 set (the others of version 2 need it clear).
bool ReadyNeedsBit1(int model) { return InRange(model, 23, 31) || InRange(model, 35, 37) || InRange(model, 40, 48); }

// Runs one byte through eight steps of the polynomial, highest bit first. For n = 1 seven shifts
// bring the bit to the top and the eighth replaces it with the polynomial, so entry 1 is
// 0x04C11DB7.
std::uint32_t CrcTableEntry(std::uint32_t n) {
    std::uint32_t c = n << 24;
    for (int k = 0; k < 8; ++k)
        c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    return c;
}

} // namespace

// CRC-32 taken highest bit first, starting from all ones and inverted at the end. The common zip
// CRC-32 uses the same polynomial in reflected bit order and gives other values, so a library
// routine for that one cannot replace this. Empty data gives 0.
std::uint32_t ToneTableCrc(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept; the language guarantees a single initialisation even with
    // several threads.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n)
            t[n] = CrcTableEntry(n);
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return ~crc;
}

// ---- base ------------------------------------------------------------------------------------

bool ISmartLFFunctions::Send(std::uint32_t code, const void* input, std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize, std::uint32_t* replySize) {
    // Without a transport *replySize is not written; otherwise it is, and it is 0 when the
    // transport reported no length. A reply with a failure status can still report its length.
    if (!transport_) return false;
    std::uint32_t size = 0;
    const bool ok = transport_->SendCommand(code, input, inputSize, output, outputSize, &size);
    if (replySize) *replySize = size;
    return ok;
}

// These defaults answer for a command set that does not override them. They send nothing and leave
// the output arguments untouched, so callers must set those beforehand.
bool ISmartLFFunctions::GetDeviceStatus(std::uint32_t*, std::uint32_t*, std::uint32_t*) { return false; }
bool ISmartLFFunctions::GetBufferStatus(std::uint32_t*, std::uint32_t*) { return false; }
bool ISmartLFFunctions::SetWindowEx(int, int, int, int, int, int, int) { return false; }
bool ISmartLFFunctions::ReservedQuery(int) { return false; }
bool ISmartLFFunctions::HasExtendedCommands(int) { return false; }

// ---- version 1 -------------------------------------------------------------------------------

bool CSmartLFFunctionsV1::SetWindow(int width, int length, int resolution, int scanType) {
    // The third of the five words is fixed at 0. The scan type goes out unchanged, while version 2
    // first translates it to a colour mode.
    std::uint8_t in[20];
    Words(in, {std::uint32_t(width), std::uint32_t(length), 0, std::uint32_t(resolution), std::uint32_t(scanType)});
    // The one-byte reply only gives the scanner room to answer; its value is ignored and success
    // comes from the reply status. The other setting commands do the same.
    std::uint8_t reply = 0;
    return Send(CmdSetWindow, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV1::StartScan() {
    // Version 1 sends a single byte here and in StopScan, where version 2 sends a 32-bit word.
    std::uint8_t in = 1, reply = 0;
    return Send(CmdStartScan, &in, 1, &reply, 1);
}

bool CSmartLFFunctionsV1::StopScan() {
    std::uint8_t in = 1, reply = 0;
    return Send(CmdStopScan, &in, 1, &reply, 1);
}

bool CSmartLFFunctionsV1::ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) {
    // Five bytes without padding: the count, then a 1. A count of 65536 goes out as 00 00 01 00
    // 01.
    std::uint8_t in[5];
    PutLe32(in, count);
    in[4] = 1;
    std::uint32_t size = 0;
    // The count is also passed as the room for the reply, so buffer must hold count bytes. The
    // block may come back shorter, and *received tells how much of it is filled.
    const bool ok = Send(CmdReadData, in, sizeof in, buffer, count, &size);
    if (received) *received = size;
    return ok;
}

bool CSmartLFFunctionsV1::SetScanSpeed(int speed) {
    int v = speed;
    // Only 1 to 4 and the special value 9 are sent: 0 and negative speeds become 1, and 7 becomes
    // 4.
    if (v != 9) v = std::clamp(v == 0 ? 1 : v, 1, 4);
    std::uint8_t in = std::uint8_t(v), reply = 0;
    return Send(CmdScanSpeed, &in, 1, &reply, 1);
}

bool CSmartLFFunctionsV1::SetPaperEndCondition(int condition) {
    std::uint8_t in[4];
    PutLe32(in, std::uint32_t(condition));
    std::uint8_t reply = 0;
    return Send(CmdPaperEnd, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV1::SetThreshold(int a, int b, int c, int d) {
    std::uint8_t in[16];
    Words(in, {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c), std::uint32_t(d)});
    std::uint8_t reply = 0;
    return Send(CmdThreshold, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV1::GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state,
                                           std::int32_t* flags) {
    std::uint8_t in = 0;
    // Zeroed so that the results read 0 when no reply arrives. The first reply word is not used,
    // and the error result is always 0 in this version.
    std::uint8_t reply[16] = {};
    const bool ok = Send(CmdStatusV1, &in, 1, reply, sizeof reply);
    *error = 0;
    *status = std::int32_t(GetLe32(reply + 4));
    *state = std::int32_t(GetLe32(reply + 8));
    *flags = std::int32_t(GetLe32(reply + 12));
    return ok;
}

bool CSmartLFFunctionsV1::CheckMediaLoaded(int, std::uint8_t* loaded, std::uint8_t* ready) {
    *loaded = 0;
    *ready = 0;
    std::int32_t error = 0, status = 0, state = 0, flags = 0;
    // Loaded needs bits 0 and 1 of the flags together, and ready also needs bit 2 clear. Flags 3
    // mean loaded and ready, 7 loaded but not ready, 1 neither. The model code plays no part in
    // this version.
    const bool ok = GetScannerStatus(&error, &status, &state, &flags);
    *loaded = (flags & 3) == 3;
    *ready = *loaded && (flags & 4) == 0;
    return ok;
}

bool CSmartLFFunctionsV1::GetPaperSize(int query, std::int32_t* width, std::int32_t* length) {
    std::uint8_t in[12];
    Words(in, {std::uint32_t(query), 0, 0});
    std::uint8_t reply[12] = {};
    // Here the width is the second reply word and the length the third; version 2 has them the
    // other way round. Both are stored even when the call fails, and a width of 0 or less counts
    // as failure.
    const bool ok = Send(CmdPaperSize, in, sizeof in, reply, sizeof reply);
    *width = std::int32_t(GetLe32(reply + 4));
    *length = std::int32_t(GetLe32(reply + 8));
    return ok && *width > 0;
}

bool CSmartLFFunctionsV1::SetOnOffOption(bool on) {
    std::uint8_t in[4];
    PutLe32(in, on ? 1 : 0);
    std::uint8_t reply = 0;
    return Send(CmdOnOffV1, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV1::GetScannerInfo(std::int32_t info[3]) {
    // The caller's three words are sent as the input, so info must be initialised before the call.
    // The same block takes the reply; if none arrives, info comes back unchanged.
    std::uint8_t block[12];
    Words(block, {std::uint32_t(info[0]), std::uint32_t(info[1]), std::uint32_t(info[2])});
    const bool ok = Send(CmdInfoV1, block, sizeof block, block, sizeof block);
    for (int i = 0; i < 3; ++i)
        info[i] = std::int32_t(GetLe32(block + 4 * i));
    return ok;
}

bool CSmartLFFunctionsV1::SetBrightness(int offset, int low, int high, float gamma) {
    // The gamma travels as the raw bits of the float: 1.0 is 0x3F800000, sent as 00 00 80 3F. This
    // version leaves the curve to the scanner, while version 2 computes it here.
    std::uint32_t gammaBits = 0;
    std::memcpy(&gammaBits, &gamma, 4);
    std::uint8_t in[16];
    Words(in, {std::uint32_t(offset), std::uint32_t(low), std::uint32_t(high), gammaBits});
    std::uint8_t reply = 0;
    return Send(CmdBrightnessV1, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV1::WaitUntilReady() {
    // The scanner answers 1 once it is ready; a scanner that never is must not hold us for ever.
    const std::uint64_t start = platform::system::GetTickCount64();
    for (;;) {
        // Fresh in each round, because the buffer is also the input and would otherwise send the
        // previous answer back. A failed command ends the wait at once.
        std::uint8_t buffer[4] = {};
        if (!Send(CmdWaitReady, buffer, sizeof buffer, buffer, sizeof buffer)) return false;
        if (GetLe32(buffer) == 1) return true;
        // Checked after an answer, so the scanner is asked at least once whatever the limit. The
        // time of the last command comes on top of it.
        if (platform::system::GetTickCount64() - start >= std::uint64_t(LinkLimits().ReadyTimeoutMs)) return false;
        DelayMilliseconds(250);
    }
}

int CSmartLFFunctionsV1::GetOpticalResolution() {
    std::int32_t info[3] = {};
    // A failed query counts as the lower resolution. The codes 0 to 2 give 400 as well, and any
    // other code gives 600.
    if (!GetScannerInfo(info) || InRange(info[0], 0, 2)) return 400;
    return 600;
}

bool CSmartLFFunctionsV1::GetDetectedPaperSize(std::int32_t*, std::int32_t*) {
    // Lets the caller tell an operation this version lacks from one that failed on the wire.
    if (transport_) transport_->Unsupported = 1;
    return false;
}

// ---- version 2 -------------------------------------------------------------------------------

namespace {

// The colour-mode code of a scan type; -1 for a type version 2 does not have.
int ColourModeOf(int scanType) {
    // Types 3, 4 and 5 have no mode here, and the later ones close the gap: type 6 becomes mode 3,
    // type 8 mode 5.
    switch (scanType) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return -1;
    }
}

} // namespace

bool CSmartLFFunctionsV2::SendWindow(int width, int length, int left, int top, int resolution, int reserved,
                                     int scanType) {
    const int mode = ColourModeOf(scanType);
    // A type without a mode fails before anything is sent, so the scanner keeps its previous
    // window.
    if (mode < 0) return false;
    std::uint8_t in[28];
    Words(in, {std::uint32_t(width), std::uint32_t(length), std::uint32_t(left), std::uint32_t(top),
               std::uint32_t(resolution), std::uint32_t(reserved), std::uint32_t(mode)});
    std::uint8_t reply = 0;
    if (!Send(CmdSetWindow, in, sizeof in, &reply, 1)) return false;
    // Stored only after the scanner accepted the window. SetBrightness picks the layout of its
    // upload by this value, so the window has to be set first.
    CurrentColourMode = mode;
    return true;
}

bool CSmartLFFunctionsV2::SetWindow(int width, int length, int resolution, int scanType) {
    return SendWindow(width, length, 0, 0, resolution, 0, scanType);
}

bool CSmartLFFunctionsV2::SetWindowEx(int width, int length, int left, int top, int resolution, int reserved,
                                      int scanType) {
    return SendWindow(width, length, left, top, resolution, reserved, scanType);
}

bool CSmartLFFunctionsV2::StartScan() {
    std::uint8_t in[4], reply = 0;
    PutLe32(in, 1);
    return Send(CmdStartScan, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::StopScan() {
    std::uint8_t in[4], reply = 0;
    PutLe32(in, 1);
    return Send(CmdStopScan, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::GetDeviceStatus(std::uint32_t* word0, std::uint32_t* flags, std::uint32_t* word2) {
    std::uint8_t in[12] = {};
    std::uint8_t reply[12] = {};
    const bool ok = Send(CmdDeviceStatus, in, sizeof in, reply, sizeof reply);
    // Three bits of the second word are repacked: 16 becomes 1, 64 becomes 4 and 4 becomes 8, so
    // 84 (64 + 16 + 4) gives 13. The other two words pass unchanged. Without a reply all three
    // results are 0, and they are written even when false is returned.
    const std::uint32_t f = GetLe32(reply + 4);
    *word0 = GetLe32(reply);
    *flags = ((f & 16) ? 1u : 0u) + ((f & 64) ? 4u : 0u) + ((f & 4) ? 8u : 0u);
    *word2 = GetLe32(reply + 8);
    return ok;
}

bool CSmartLFFunctionsV2::GetBufferStatus(std::uint32_t* available, std::uint32_t* bufferFlags) {
    std::uint8_t in[8] = {};
    std::uint8_t reply[8] = {};
    // A reply of the count alone leaves the flags at "data coming".
    PutLe32(reply + 4, 2);
    const bool ok = Send(CmdBufferStatus, in, sizeof in, reply, sizeof reply);
    *available = GetLe32(reply);
    *bufferFlags = GetLe32(reply + 4);
    return ok;
}

bool CSmartLFFunctionsV2::ReadScanData(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* received) {
    if (received) *received = 0;
    std::uint32_t available = 0, flags = 0;
    (void)GetBufferStatus(&available, &flags);
    // The scan has ended only when the buffer is empty and flag 1 is set. With 500 bytes left and
    // flag 1 set the rest is still read; with an empty buffer and flags 2 the read is sent too. A
    // status query that got no reply leaves 0 and 2, and so also goes on to the read.
    if (available == 0 && (flags & 1)) return false;
    if (count == 0) return false;
    std::uint8_t in[8];
    Words(in, {count, 1});
    std::uint32_t size = 0;
    const bool ok = Send(CmdReadData, in, sizeof in, buffer, count, &size);
    if (received) *received = size;
    return ok;
}

bool CSmartLFFunctionsV2::SetScanSpeed(int speed) {
    // This version counts speeds from 0 and has one step more than version 1: 1 becomes 0, 5 and
    // above become 4, and the special value 9 becomes 8.
    const int v = speed == 9 ? 8 : std::clamp(speed - 1, 0, 4);
    std::uint8_t in[4], reply = 0;
    PutLe32(in, std::uint32_t(v));
    return Send(CmdScanSpeed, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::SetPaperEndCondition(int condition) {
    std::uint8_t in[4], reply = 0;
    PutLe32(in, std::uint32_t(condition));
    return Send(CmdPaperEnd, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::SetThreshold(int a, int b, int c, int d) {
    std::uint8_t in[16];
    Words(in, {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c), std::uint32_t(d)});
    std::uint8_t reply = 0;
    return Send(CmdThreshold, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::GetScannerStatus(std::int32_t* error, std::int32_t* status, std::int32_t* state,
                                           std::int32_t* flags) {
    *error = *status = *state = *flags = 0;
    std::uint32_t word0 = 0, derived = 0, word2 = 0, available = 0, bufferFlags = 0;
    // Version 2 has no single status command, so two replies are combined, and if either fails all
    // four results stay 0. With word0 = 1 and word2 = 2 the flags are 1 + 4 = 5. In the state,
    // buffer flag 1 wins over 2, and in the error 16 wins over 8: buffer flags 9 give state 1 and
    // error 8.
    if (!GetDeviceStatus(&word0, &derived, &word2) || !GetBufferStatus(&available, &bufferFlags)) return false;
    *flags = std::int32_t(word0 | ((word2 & 2) ? 4u : 0u));
    *status = std::int32_t(derived);
    *state = (bufferFlags & 1) ? 1 : (bufferFlags & 2) ? 2 : 0;
    *error = (bufferFlags & 16) ? 16 : (bufferFlags & 8) ? 8 : 0;
    return true;
}

bool CSmartLFFunctionsV2::CheckMediaLoaded(int modelCode, std::uint8_t* loaded, std::uint8_t* ready) {
    *loaded = 0;
    *ready = 0;
    std::uint32_t word0 = 0, derived = 0, word2 = 0;
    const bool ok = GetDeviceStatus(&word0, &derived, &word2);
    *loaded = (word0 & 1) != 0;
    // Ready is considered only at word2 = 3, and bit 1 of word0 then has opposite meanings by
    // model. Code 21 is ready with word0 = 1, code 24 needs word0 = 3. A code in neither group is
    // never reported ready.
    if (word2 == 3) {
        if (InRange(modelCode, 20, 22) || InRange(modelCode, 32, 34))
            *ready = (word0 & 2) == 0;
        else if (ReadyNeedsBit1(modelCode))
            *ready = (word0 & 2) != 0;
    }
    return ok;
}

bool CSmartLFFunctionsV2::GetPaperSize(int query, std::int32_t* width, std::int32_t* length) {
    std::uint8_t in[12];
    Words(in, {std::uint32_t(query), 0, 0});
    std::uint8_t reply[12] = {};
    // The second word is the length and the third the width, the reverse of version 1 and also of
    // GetDetectedPaperSize below. Sharing the decoding would swap the two.
    const bool ok = Send(CmdPaperSize, in, sizeof in, reply, sizeof reply);
    *length = std::int32_t(GetLe32(reply + 4));
    *width = std::int32_t(GetLe32(reply + 8));
    return ok && *width > 0;
}

bool CSmartLFFunctionsV2::GetDetectedPaperSize(std::int32_t* width, std::int32_t* length) {
    std::uint8_t in[12] = {};
    std::uint8_t reply[12] = {};
    const bool ok = Send(CmdDetectedPaper, in, sizeof in, reply, sizeof reply);
    const std::uint32_t state = GetLe32(reply);
    *width = std::int32_t(GetLe32(reply + 4));
    *length = std::int32_t(GetLe32(reply + 8));
    // The size counts only when the first reply word is 2. Width and length are stored in any
    // case, so use them only after true.
    return ok && *width > 0 && state == 2;
}

bool CSmartLFFunctionsV2::SetOnOffOption(bool on) {
    std::uint8_t in[4], reply = 0;
    PutLe32(in, on ? 1 : 0);
    return Send(CmdOnOffV2, in, sizeof in, &reply, 1);
}

bool CSmartLFFunctionsV2::GetScannerInfo(std::int32_t info[3]) {
    std::uint8_t in[48] = {};
    std::uint8_t reply[48] = {};
    // The input is all zeros, so unlike version 1 the old contents of info do not matter. The
    // reply is rearranged to the same three places: its second word comes first and its first word
    // last. The middle value is built from two bytes: 3 in byte 13 and 5 in byte 12 give 30500.
    const bool ok = Send(CmdInfoV2, in, sizeof in, reply, sizeof reply);
    info[0] = std::int32_t(GetLe32(reply + 4));
    info[1] = reply[13] * 10000 + reply[12] * 100;
    info[2] = std::int32_t(GetLe32(reply));
    return ok;
}

bool CSmartLFFunctionsV2::BuildToneCurve(int offset, int low, int high, float gamma,
                                         std::array<std::uint8_t, 4096>* table) {
    // Written as negated comparisons so that a NaN gamma is refused too. low < high keeps the
    // range above 0, which the division below relies on.
    if (!(low < high) || !(gamma >= 1.0f) || !(gamma <= 3.0f)) return false;
    const int start = low * 16;
    int end = high * 16;
    // The limits are 8-bit levels scaled to the 4096 table entries. The top level 255 would end at
    // 4080, so it is moved to 4096 and the curve runs to the end of the table.
    if (end == 4080) end = 4096;
    const float range = float(end - start);
    const float exponent = 1.0f / gamma;
    // Chosen so that the curve reaches 255 at end. With low 0, high 255 and gamma 2 the range is
    // 4096 and the scale 255 / 64; entry 1024 is then 255 / 64 * 32 = 127.5, rounded to 128 before
    // the offset is added.
    const float scale = 255.0f / std::pow(range, exponent);
    for (int i = 0; i < 4096; ++i) {
        long value = 0;
        // Entries up to start stay 0 and do not get the offset. Entries past end, or pushed out by
        // the offset, are clamped to 0..255 when stored.
        if (i - start > 0) value = offset + long(std::floor(scale * std::pow(float(i - start), exponent) + 0.5f));
        (*table)[size_t(i)] = std::uint8_t(std::clamp(value, 0L, 255L));
    }
    return true;
}

bool CSmartLFFunctionsV2::SetBrightness(int offset, int low, int high, float gamma) {
    std::array<std::uint8_t, 4096> table{};
    // Limits or a gamma out of range fail here, before anything is sent.
    if (!BuildToneCurve(offset, low, high, gamma, &table)) return false;
    return UploadGammaTable(CurrentColourMode, table);
}

bool CSmartLFFunctionsV2::UploadGammaTable(int colourMode, const std::array<std::uint8_t, 4096>& table) {
    // The checksum follows the table highest byte first, unlike the little-endian words of the
    // other commands: 0x12345678 is stored as 12 34 56 78. The buffer must already have four bytes
    // of room after tableBytes.
    const auto withCrc = [](std::vector<std::uint8_t>& buffer, std::size_t tableBytes) {
        const std::uint32_t crc = ToneTableCrc(buffer.data(), tableBytes);
        for (int i = 0; i < 4; ++i)
            buffer[tableBytes + size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    };
    std::uint8_t reply = 0;
    // Mode 0 takes three tables, all filled with the same curve: 3 * 4096 = 12288 bytes, and 4
    // more for one checksum over all of them.
    if (colourMode == 0) {
        std::vector<std::uint8_t> buffer(12292);
        for (int copy = 0; copy < 3; ++copy)
            std::memcpy(buffer.data() + 4096 * copy, table.data(), 4096);
        withCrc(buffer, 12288);
        (void)Send(CmdToneColour, buffer.data(), std::uint32_t(buffer.size()), &reply, 1);
        // The result of the command is dropped, so true means that the upload was attempted, not
        // that the scanner accepted it.
        return true;
    }
    // Modes 1 and 2 take a single table: 4096 bytes and the checksum make 4100.
    if (colourMode == 1 || colourMode == 2) {
        std::vector<std::uint8_t> buffer(4100);
        std::memcpy(buffer.data(), table.data(), 4096);
        withCrc(buffer, 4096);
        (void)Send(CmdToneChannel, buffer.data(), std::uint32_t(buffer.size()), &reply, 1);
        return true;
    }
    // Modes 3 to 5 get no table, and that counts as success; any other value is refused.
    return colourMode >= 3 && colourMode <= 5;
}

bool CSmartLFFunctionsV2::WaitUntilReady() {
    // The delay comes before each query, so even a ready scanner costs 100 ms. The limit is the
    // number of rounds, about 10 seconds plus the time of the commands; ReadyTimeoutMs is not used
    // here.
    for (int poll = 0; poll < 101; ++poll) {
        DelayMilliseconds(100);
        std::uint32_t word0 = 0, derived = 0, word2 = 0;
        const bool ok = GetDeviceStatus(&word0, &derived, &word2);
        // Any of these three values ends the wait. A query that got no reply leaves word2 at 0 and
        // so ends it as well, with ok false.
        if (word2 == 0 || word2 == 1 || word2 == 3) return ok;
    }
    return false;
}

int CSmartLFFunctionsV2::GetOpticalResolution() {
    std::int32_t info[3] = {};
    // The first info value is used as the model code: 25 gives 1200, 33 gives 600. A failed query
    // also gives 600.
    if (GetScannerInfo(info) && ReadyNeedsBit1(info[0])) return 1200;
    return 600;
}

bool CSmartLFFunctionsV2::HasExtendedCommands(int) { return true; }

} // namespace scanning
