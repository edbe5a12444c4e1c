// The simulated SmartLF scanner and the mock web server: loopback sockets, one connection at a time,
// every wait bounded so that a test that goes wrong still ends.
#include "tests/support/scanner_devices.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvanta::test {

namespace {

using Clock = std::chrono::steady_clock;
// Both Serve loops check this limit only between connections; inside a connection the socket waits
// and stop_ set the bounds.
constexpr auto kLifetime = std::chrono::seconds(60);
constexpr int kMaxConnections = 64;

// Gives a listening descriptor that the caller must close, or -1 with port left unwritten.
int ListenLoopback(std::uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system pick a free port, which getsockname reads back below, so test
    // programs running side by side do not clash.
    a.sin_port = 0;
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Waits up to ms for the descriptor to be readable; false on time-out or when stopping.
bool Readable(int fd, int ms, const std::atomic<bool>& stop) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 20 ms lets a stop request be seen soon, even within a wait of a
        // minute. A closed or broken connection also counts as readable here, so callers must
        // still check what recv gives.
        const int n = ::poll(&p, 1, 20);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
    }
    return false;
}

// False when the client closes, on an error, on stopping, or after 5 seconds of silence. The 5
// seconds start anew for each piece received, so a slow but steady sender is not cut off.
bool ReadExact(int fd, void* data, size_t size, const std::atomic<bool>& stop) {
    auto* at = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        if (!Readable(fd, 5000, stop)) return false;
        const ssize_t n = ::recv(fd, at, size, 0);
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error result; without it
        // SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

// The bytes 10 27 00 00 (hex) give 10000. The top byte is widened to unsigned before its shift, so
// it never reaches the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
// Overwrites four bytes in place without growing the vector, so v must already hold at least at +
// 4 bytes.
void PutLe32(std::vector<std::uint8_t>& v, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = std::uint8_t(value >> (8 * i));
}

// The offset a model adds to its command codes, which ServeConnection takes off again: model 25
// sends command 100 as 700, model 20 sends it as 900. Models outside these ranges add nothing.
int BaseOf(int model) {
    if ((model >= 20 && model <= 22) || (model >= 32 && model <= 34)) return 800;
    if ((model >= 23 && model <= 31) || (model >= 35 && model <= 37)) return 600;
    return 0;
}

// CRC-32 taken with the most significant bit first, starting from all ones and inverted at the
// end. The result differs from zlib's crc32, which works on reflected bits.
std::uint32_t Crc(const std::uint8_t* data, size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

// Replies go out in two writes (header, then data); without this each would wait for the
// client's delayed acknowledgement.
int Accept(int listenFd) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        const int one = 1;
        (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

} // namespace

// Horizontal lines a quarter inch apart, tilted by the skew. At 200 dpi without skew the period is
// 50 rows and the thickness 4, so rows 0 to 3 are ink, 4 to 49 paper, and row 50 is ink again. The
// result depends on the arguments alone, so a test can work out the expected page with the same
// function.
bool SimulatedPageInk(int x, int y, int dpi, double skewDegrees) {
    const double period = dpi / 4.0;
    const double thickness = std::max(2.0, dpi / 50.0);
    // The added 1000 periods leave the pattern unchanged but keep yy positive on skewed pages;
    // fmod of a negative number is negative and would count as ink.
    const double yy = y - std::tan(skewDegrees * M_PI / 180.0) * x + 1000.0 * period;
    return std::fmod(yy, period) < thickness;
}

// ---- SmartLF SC42 on USB ------------------------------------------------------------------------

int SimulatedSc42Usb::BulkOut(const std::uint8_t* data, std::size_t size, int) {
    received_.insert(received_.end(), data, data + size);
    // Each whole frame (code, input size, room, then the input) is answered in the order it came.
    for (;;) {
        // An incomplete header or input stays in received_ until a later transfer completes it, so
        // the client may split frames anywhere.
        if (received_.size() < 12) break;
        Frame f{Le32(received_.data()), Le32(received_.data() + 4), Le32(received_.data() + 8)};
        if (received_.size() - 12 < f.inputSize) break;
        received_.erase(received_.begin(), received_.begin() + 12 + std::ptrdiff_t(f.inputSize));
        frames_.push_back(f);
        // A frame past the limit is recorded but gets no reply: with stallAfterFrames at 2 the
        // third frame is the first left unanswered. A negative value switches this off.
        if (script_.stallAfterFrames >= 0 && int(frames_.size()) > script_.stallAfterFrames) continue;
        std::vector<std::uint8_t> reply;
        if (f.code == 1) {
            reply.push_back(std::uint8_t(script_.modelCode));
        } else if (f.code == 1000 + 150) {
            // streamed_ runs on from frame to frame, so successive data replies join into one
            // continuous byte sequence.
            for (std::uint32_t i = 0; i < f.room; ++i)
                reply.push_back(DataByte(streamed_++));
        } else {
            reply.assign(std::min<std::uint32_t>(f.room, 4), 0);
        }
        std::vector<std::uint8_t> header(8, 0);
        // A lying reply announces one byte more than the client has room for and sends no data
        // after the header. Code 1 stays honest, so the model can still be read.
        const bool lie = script_.lie && f.code != 1;
        PutLe32(header, 4, lie ? f.room + 1 : std::uint32_t(reply.size()));
        pending_.insert(pending_.end(), header.begin(), header.end());
        if (!lie) pending_.insert(pending_.end(), reply.begin(), reply.end());
    }
    return int(size);
}

int SimulatedSc42Usb::BulkIn(std::uint8_t* data, std::size_t size, int timeoutMs) {
    if (pendingAt_ >= pending_.size()) {
        // Nothing to send: the transfer waits its time (briefly here) and moves nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 20)));
        return 0;
    }
    // Replies are cut without regard to their structure: with inChunk at 5, the 9 bytes that
    // answer code 1 arrive as 5 and then 4, which splits the header.
    const std::size_t n = std::min({size, script_.inChunk, pending_.size() - pendingAt_});
    std::memcpy(data, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
    // The buffer is emptied only once it is fully read; until then BulkOut may append further
    // replies behind pendingAt_ without disturbing the offset.
    if (pendingAt_ == pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
    }
    return int(n);
}

// ---- SmartLF ---------------------------------------------------------------------------------

SimulatedSmartLf::SimulatedSmartLf(Script script) : script_(script) {
    // Both sockets listen before the thread starts, so a client can connect as soon as the
    // constructor returns and waits in the backlog until served.
    commandListen_ = ListenLoopback(&commandPort_);
    dataListen_ = ListenLoopback(&dataPort_);
    thread_ = std::thread([this] { Serve(); });
}

SimulatedSmartLf::~SimulatedSmartLf() {
    // The flag must be set before the join, since the thread's waits end early only through it.
    // The sockets are closed after the join because the thread uses them until then.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : {commandListen_, dataListen_, dataFd_})
        if (fd >= 0) ::close(fd);
}

void SimulatedSmartLf::Serve() {
    const auto end = Clock::now() + kLifetime;
    for (int n = 0; n < kMaxConnections && !stop_ && Clock::now() < end; ++n) {
        if (!Readable(commandListen_, 60000, stop_)) continue;
        const int fd = Accept(commandListen_);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            ++sessions_;
        }
        (void)ServeConnection(fd);
        ::close(fd);
        // The data connection and the running scan belong to one command session, so the next
        // client starts without them. The window, threshold, counters and command list are kept
        // for the test to read.
        if (dataFd_ >= 0) ::close(dataFd_);
        dataFd_ = -1;
        scanning_ = false;
    }
}

bool SimulatedSmartLf::ServeConnection(int fd) {
    for (;;) {
        std::uint8_t header[12];
        // Each command starts with three little-endian words: code, input size, and the room the
        // client has for the reply. A client that closes or stays silent for 5 seconds ends the
        // session here.
        if (!ReadExact(fd, header, sizeof header, stop_)) return false;
        const std::uint32_t sent = Le32(header);
        const std::uint32_t inSize = Le32(header + 4);
        const std::uint32_t room = Le32(header + 8);
        // Bounds the allocation below to 1 MiB when the size word is garbage.
        if (inSize > (1u << 20)) return false;
        std::vector<std::uint8_t> input(inSize);
        if (inSize && !ReadExact(fd, input.data(), inSize, stop_)) return false;
        // Codes 1 and 2 come without the model offset. With it removed from the others, Answer and
        // the recorded list use the same numbers for every model.
        const std::uint32_t code = sent == 1 || sent == 2 ? sent : sent - std::uint32_t(BaseOf(script_.modelCode));
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(code);
        }
        // A stallCode of 0 stalls nothing, as code 0 is excluded.
        if (code == script_.stallCode && code != 0) {
            // Never answers; the connection stays until the client gives up.
            while (Readable(fd, 100000, stop_)) {
                std::uint8_t junk[256];
                if (::recv(fd, junk, sizeof junk, 0) <= 0) return false;
            }
            return false;
        }
        if (!Answer(fd, code, input, room)) return false;
    }
}

// The bytes a whole scan delivers, from the row size of the mode: a width of 1001 takes 3003 bytes
// in colour, 126 in packed mono (rounded up to whole bytes) and 1001 in grey.
std::uint64_t SimulatedSmartLf::PageTotal() const {
    const Window& w = window_;
    const std::uint64_t line = w.mode == 0 || w.mode == 3 || w.mode == 4 ? std::uint64_t(w.width) * 3
                               : w.mode == 2                           ? (std::uint64_t(w.width) + 7) / 8
                                                                       : w.width;
    std::uint64_t rows = w.length;
    if (script_.stopAfterRows >= 0) rows = std::min<std::uint64_t>(rows, std::uint64_t(script_.stopAfterRows));
    return line * rows;
}

// Computes the bytes from their offset in the page, so no page is stored and a chunk may start in
// mid-pixel. In colour at width 1000 a row is 3000 bytes, and offset 3004 is row 1, pixel 1,
// second component. The width must not be 0 when count is above 0.
std::vector<std::uint8_t> SimulatedSmartLf::PageBytes(std::uint64_t from, std::uint32_t count) const {
    const Window& w = window_;
    const bool colour = w.mode == 0 || w.mode == 3 || w.mode == 4;
    const bool mono = w.mode == 2;
    const std::uint64_t line = colour ? std::uint64_t(w.width) * 3 : mono ? (std::uint64_t(w.width) + 7) / 8 : w.width;
    std::vector<std::uint8_t> out(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = from + i;
        const int y = int(at / line);
        const int b = int(at % line);
        if (colour) {
            const bool ink = SimulatedPageInk(b / 3, y, int(w.resolution), script_.skewDegrees);
            out[i] = ink ? kInkRgb[b % 3] : kPaperRgb[b % 3];
        } else if (mono) {
            std::uint8_t byte = 0;
            // A set bit is paper and the leftmost pixel sits in the top bit, so a byte without ink
            // is FF hex.
            for (int k = 0; k < 8; ++k)
                if (!SimulatedPageInk(b * 8 + k, y, int(w.resolution), script_.skewDegrees)) byte |= std::uint8_t(0x80 >> k);
            out[i] = byte;
        } else {
            out[i] = SimulatedPageInk(b, y, int(w.resolution), script_.skewDegrees) ? kInkGrey : kPaperGrey;
        }
    }
    return out;
}

bool SimulatedSmartLf::Answer(int fd, std::uint32_t code, const std::vector<std::uint8_t>& input, std::uint32_t room) {
    std::vector<std::uint8_t> reply;
    std::int32_t status = 0;
    bool viaData = false;
    // A word the input is too short for reads as 0, so short commands need no checks of their own.
    const auto word = [&](size_t i) { return input.size() >= 4 * i + 4 ? Le32(input.data() + 4 * i) : 0u; };
    // Held until the reply is sent, so a getter called meanwhile waits, and one called after the
    // client has its reply sees the command's effect. PageTotal and PageBytes take no lock
    // themselves and rely on this one.
    std::lock_guard lock(mutex_);
    switch (code) {
    case 1: reply = {std::uint8_t(script_.modelCode)}; break;
    case 2: reply = {0}; break;
    case 120:
        reply.assign(48, 0);
        PutLe32(reply, 0, 7);
        PutLe32(reply, 4, std::uint32_t(script_.modelCode));
        reply[12] = 5;
        reply[13] = 2;
        break;
    case 100:
        window_ = {word(0), word(1), word(2), word(3), word(4), word(5), word(6)};
        reply = {1};
        break;
    case 103: speed_ = word(0); reply = {1}; break;
    case 136: paperEnd_ = word(0); reply = {1}; break;
    case 132: threshold_ = {word(0), word(1), word(2), word(3)}; reply = {1}; break;
    case 190:
    case 191: {
        const size_t table = code == 190 ? 12288 : 4096;
        // The size is compared first so that the checksum is read only from an input long enough.
        // The checksum follows the table with its highest byte first, unlike the other words. A
        // bad table is still answered with 1; only the BadToneUploads count shows it.
        const bool ok = input.size() == table + 4 &&
                        Crc(input.data(), table) == (std::uint32_t(input[table]) << 24 | input[table + 1] << 16 |
                                                     input[table + 2] << 8 | input[table + 3]);
        (ok ? toneUploads_ : badTones_)++;
        reply = {1};
        break;
    }
    case 126: {
        reply.assign(12, 0);
        std::uint32_t word0 = script_.mediaLoaded ? 1 : 0;
        const int m = script_.modelCode;
        // Bit 1 has opposite meanings by model. With media loaded, model 25 reports 3 when ready
        // and 1 when not, while model 20 reports 1 when ready and 3 when not.
        const bool needsBit1 = (m >= 23 && m <= 31) || (m >= 35 && m <= 37) || (m >= 40 && m <= 48);
        if (script_.ready && needsBit1) word0 |= 2;
        if (!script_.ready && !needsBit1) word0 |= 2;
        PutLe32(reply, 0, word0);
        PutLe32(reply, 8, script_.ready ? 3 : 2);
        break;
    }
    case 113: {
        reply.assign(8, 0);
        const std::uint64_t left = scanning_ ? PageTotal() - sent_ : 0;
        // The jam shows only after the rows before the stop have all been sent. The second word is
        // thus 2 while bytes remain, 1 at a normal end or without a scan, and 17 when jammed.
        const bool jammed = script_.stopAfterRows >= 0 && left == 0 && scanning_;
        PutLe32(reply, 0, std::uint32_t(std::min<std::uint64_t>(left, 0xFFFFFFFFu)));
        PutLe32(reply, 4, left > 0 ? 2u : jammed ? (1u | 16u) : 1u);
        break;
    }
    case 104: scanning_ = true; sent_ = 0; reply = {1}; break;
    case 101: scanning_ = false; reply = {1}; break;
    case 137:
        reply.assign(12, 0);
        PutLe32(reply, 4, script_.autoLength);
        PutLe32(reply, 8, script_.autoWidth);
        break;
    case 150: {
        const std::uint64_t left = scanning_ ? PageTotal() - sent_ : 0;
        // The smallest limit wins: with 5000 bytes left, 4096 asked for, room for 8192 and
        // maxChunk 1000, the reply has 1000 bytes and the next starts where it ended. A maxChunk
        // of 0 sets no limit, and a finished page gives an empty reply.
        std::uint32_t n = std::uint32_t(std::min<std::uint64_t>({left, word(0), room}));
        if (script_.maxChunk) n = std::min(n, script_.maxChunk);
        reply = PageBytes(sent_, n);
        sent_ += n;
        viaData = true;
        break;
    }
    default: reply = {1}; break;
    }
    // Only the status changes; the command has taken effect and its reply data still goes out.
    if (code == script_.failCode) status = -2147467259; // E_FAIL
    std::uint32_t announced = std::uint32_t(std::min<size_t>(reply.size(), room));
    // The header promises more than the room allows, while the payload stays what the reply really
    // holds: with room 4 and a one-byte reply, 104 bytes are announced and 1 is sent.
    if (code == script_.lieCode) announced = room + 100;
    std::vector<std::uint8_t> head(8);
    PutLe32(head, 0, std::uint32_t(status));
    PutLe32(head, 4, announced);
    if (!WriteAll(fd, head.data(), head.size())) return false;
    const size_t payload = std::min<size_t>(reply.size(), announced);
    if (viaData) {
        if (dataFd_ < 0) {
            // The header has already gone out on the command connection; the pixels travel on the
            // data connection, which the client gets 5 seconds to open.
            if (!Readable(dataListen_, 5000, stop_)) return false;
            dataFd_ = Accept(dataListen_);
            if (dataFd_ < 0) return false;
        }
        return WriteAll(dataFd_, reply.data(), payload);
    }
    // The data connection is taken as soon as the client makes it.
    if (dataFd_ < 0) {
        // A time-out of 0 only takes a look, so commands do not wait for a client that has not
        // opened a data connection.
        pollfd p{dataListen_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) dataFd_ = Accept(dataListen_);
    }
    return WriteAll(fd, reply.data(), payload);
}

// Like the getters below, this returns a copy made under the lock, because the server thread may
// still be adding to the record.
std::vector<std::uint32_t> SimulatedSmartLf::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}
SimulatedSmartLf::Window SimulatedSmartLf::LastWindow() const {
    std::lock_guard lock(mutex_);
    return window_;
}
std::vector<std::uint32_t> SimulatedSmartLf::LastThreshold() const {
    std::lock_guard lock(mutex_);
    return threshold_;
}
std::uint32_t SimulatedSmartLf::LastPaperEnd() const {
    std::lock_guard lock(mutex_);
    return paperEnd_;
}
std::uint32_t SimulatedSmartLf::LastSpeed() const {
    std::lock_guard lock(mutex_);
    return speed_;
}
int SimulatedSmartLf::ToneUploads() const {
    std::lock_guard lock(mutex_);
    return toneUploads_;
}
int SimulatedSmartLf::BadToneUploads() const {
    std::lock_guard lock(mutex_);
    return badTones_;
}
int SimulatedSmartLf::Sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

// ---- web server ------------------------------------------------------------------------------

MockHttpServer::MockHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = ListenLoopback(&port_);
    thread_ = std::thread([this] { Serve(); });
}

MockHttpServer::~MockHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
}

std::vector<MockHttpServer::Request> MockHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void MockHttpServer::Serve() {
    const auto end = Clock::now() + kLifetime;
    for (int n = 0; n < kMaxConnections && !stop_ && Clock::now() < end; ++n) {
        if (!Readable(listen_, 60000, stop_)) continue;
        const int fd = Accept(listen_);
        if (fd < 0) continue;
        (void)ServeConnection(fd);
        ::close(fd);
    }
}

// Serves requests one after another on the same connection until the client closes, a wait runs
// out or a reply is meant to break off. Bytes past one request's headers stay in pending as the
// start of the next, so requests must come without a body.
bool MockHttpServer::ServeConnection(int fd) {
    std::string pending;
    for (int requests = 0; requests < 1000; ++requests) {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > 65536 || !Readable(fd, 10000, stop_)) return false;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
        }
        const std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        Request r;
        const size_t sp1 = head.find(' ');
        // Without a first space, sp1 + 1 wraps to 0 and this search fails too, so the check below
        // covers both cases.
        const size_t sp2 = head.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
        r.method = head.substr(0, sp1);
        const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        // "GET /scan?page=2 HTTP/1.1" gives the path "/scan" and the query "page=2". Without a
        // question mark q is npos, and the path takes the whole target.
        const size_t q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        // The handler runs on the server thread, so data it shares with the test needs its own
        // protection. The lock is already released, so it may call Requests().
        const Response a = handler_(r);
        // A negative announcedLength means the true size. For a body of 100 bytes, announcing 40
        // sends only 40, and announcing 150 sends all 100 and then closes.
        const size_t length = a.announcedLength >= 0 ? size_t(a.announcedLength) : a.body.size();
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + (a.status == 200 ? " OK" : " Error") +
                          "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
        if (a.stallAfterHeaders) {
            out += a.body.substr(0, a.body.size() / 2);
            if (!WriteAll(fd, out.data(), out.size())) return false;
            // Nothing more comes; the client must give up by itself.
            while (Readable(fd, 100000, stop_)) {
                char junk[256];
                if (::recv(fd, junk, sizeof junk, 0) <= 0) return false;
            }
            return false;
        }
        out += a.body.substr(0, std::min(a.body.size(), length));
        if (!WriteAll(fd, out.data(), out.size())) return false;
        // Closing is what tells the client that the rest will not come; on an open connection it
        // would wait for the missing bytes.
        if (a.announcedLength >= 0 && size_t(a.announcedLength) > a.body.size()) return false; // closes short
    }
    return false;
}

} // namespace morvanta::test
