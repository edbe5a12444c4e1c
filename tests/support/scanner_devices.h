// Simulated devices on 127.0.0.1 for the scanning tests: a SmartLF network scanner that answers the
// command set of version 2 on a command and a data port and streams a known page, and a small web
// server standing for the HP Designjet's. Each runs on its own thread, started and stopped by the
// test, and gives up by itself after a bounded time and number of connections.
#pragma once

#include "platform/usb/usb_device.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvanta::test {

// The page the simulated scanner streams: white paper with dark horizontal bands every quarter
// inch, one fiftieth of an inch thick, tilted by the skew. Pixel (x, y) at the resolution.
bool SimulatedPageInk(int x, int y, int dpi, double skewDegrees);
// Paper and ink of a colour scan (red, green, blue) and of a grey scan.
constexpr std::uint8_t kPaperRgb[3] = {250, 240, 230};
constexpr std::uint8_t kInkRgb[3] = {10, 20, 200};
constexpr std::uint8_t kPaperGrey = 245;
constexpr std::uint8_t kInkGrey = 12;

class SimulatedSmartLf {
  public:
    struct Script {
        int modelCode = 25;          // probe and info reply
        std::uint32_t failCode = 0;  // this command (without the base) answers with a failure status
        std::uint32_t stallCode = 0; // this command is never answered
        std::uint32_t lieCode = 0;   // this command announces a reply larger than the room given
        int stopAfterRows = -1;      // the page ends here with a jam in the buffer flags
        std::uint32_t maxChunk = 0;  // data replies of at most this many bytes (0: as asked)
        bool mediaLoaded = true;
        bool ready = true;
        std::uint32_t autoWidth = 0; // paper measured by Auto Size, in 1/600 inch (0: none)
        std::uint32_t autoLength = 0;
        double skewDegrees = 0.0;
    };
    struct Window {
        std::uint32_t width = 0, length = 0, left = 0, top = 0, resolution = 0, reserved = 0, mode = 0;
    };

    explicit SimulatedSmartLf(Script script);
    ~SimulatedSmartLf();
    SimulatedSmartLf(const SimulatedSmartLf&) = delete;
    SimulatedSmartLf& operator=(const SimulatedSmartLf&) = delete;

    std::uint16_t CommandPort() const { return commandPort_; }
    std::uint16_t DataPort() const { return dataPort_; }

    // What the scanner was told (command codes without the base, in order).
    std::vector<std::uint32_t> Commands() const;
    Window LastWindow() const;
    std::vector<std::uint32_t> LastThreshold() const;
    std::uint32_t LastPaperEnd() const;
    std::uint32_t LastSpeed() const;
    int ToneUploads() const;   // tone tables that came with a correct CRC
    int BadToneUploads() const;
    int Sessions() const;

  private:
    void Serve();
    bool ServeConnection(int commandFd);
    bool Answer(int commandFd, std::uint32_t code, const std::vector<std::uint8_t>& input, std::uint32_t room);
    std::vector<std::uint8_t> PageBytes(std::uint64_t from, std::uint32_t count) const;
    std::uint64_t PageTotal() const;

    Script script_;
    int commandListen_ = -1, dataListen_ = -1, dataFd_ = -1;
    std::uint16_t commandPort_ = 0, dataPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> commands_;
    Window window_;
    std::vector<std::uint32_t> threshold_;
    std::uint32_t paperEnd_ = 0, speed_ = 0;
    int toneUploads_ = 0, badTones_ = 0, sessions_ = 0;
    // The page being streamed.
    bool scanning_ = false;
    std::uint64_t sent_ = 0;
};

// A SmartLF SC42 on USB as the host sees it: the request frames the transport writes to its bulk
// OUT endpoint are answered on its bulk IN endpoint, a few bytes per transfer. Set it with
// platform::usb::UseSimulatedDevice; it runs on the caller's thread.
class SimulatedSc42Usb : public platform::usb::BulkEndpoints {
  public:
    struct Script {
        std::string manufacturer = "Colortrac Ltd";
        int modelCode = 42;        // the probe's answer (an SC42 answers 40 to 48)
        std::size_t inChunk = 7;   // at most this many bytes per IN transfer
        bool lie = false;          // every reply after the probe announces one byte more than its room
        int stallAfterFrames = -1; // after this many frames nothing more comes back
    };
    struct Frame {
        std::uint32_t code = 0, inputSize = 0, room = 0;
    };
    explicit SimulatedSc42Usb(Script script) : script_(std::move(script)) {}

    std::string Manufacturer() const override { return script_.manufacturer; }
    std::string Product() const override { return "SmartLF SC42"; }
    int BulkOut(const std::uint8_t* data, std::size_t size, int timeoutMs) override;
    int BulkIn(std::uint8_t* data, std::size_t size, int timeoutMs) override;

    const std::vector<Frame>& Frames() const { return frames_; }
    // The byte at `at` of the data the read command (150) streams.
    static std::uint8_t DataByte(std::uint64_t at) { return std::uint8_t((at * 7 + at / 251) & 0xFF); }

  private:
    Script script_;
    std::vector<std::uint8_t> received_;
    std::vector<std::uint8_t> pending_;
    std::size_t pendingAt_ = 0;
    std::vector<Frame> frames_;
    std::uint64_t streamed_ = 0;
};

class MockHttpServer {
  public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // after '?', as sent
    };
    struct Response {
        int status = 200;
        std::string body;
        long announcedLength = -1; // a Content-Length other than the body's (a lie)
        bool stallAfterHeaders = false; // send the headers and part of the body, then nothing
    };
    using Handler = std::function<Response(const Request&)>;

    explicit MockHttpServer(Handler handler);
    ~MockHttpServer();
    MockHttpServer(const MockHttpServer&) = delete;
    MockHttpServer& operator=(const MockHttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::vector<Request> Requests() const;

  private:
    void Serve();
    bool ServeConnection(int fd);

    Handler handler_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace morvanta::test
