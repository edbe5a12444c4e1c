// HTTP through libcurl: one easy handle per session so that requests share the kept-alive
// connection, plain http only, no redirects, loopback never through a proxy.
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::net {

namespace {

// Runs HTTP transfers through the one curl handle that a session owns. Request and Download each
// reset that handle, set the shared options and then their own, and block in curl_easy_perform,
// which passes arriving bytes to Collect (memory) or WriteFile (the caller's file). Both callbacks
// enforce the size limits by returning 0, which curl takes as a failed write and ends the
// transfer. The constructor does the process-wide curl set-up before it makes a handle, and
// call_once keeps sessions made on several threads from racing there. A session itself has no
// lock, so one thread at a time may use it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// With keep 2047 and limit 1048576, a 5000-byte body is read to its end, seen reaches 5000 and
// text holds the first 2047 bytes.
struct Collector {
    std::string* text = nullptr;
    std::size_t keep = 0;
    std::size_t seen = 0;
    std::size_t limit = 0;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* c = static_cast<Collector*>(user);
    const std::size_t n = size * count;
    c->seen += n;
    if (c->seen > c->limit) return 0; // ends the transfer with a write error
    if (c->text->size() < c->keep) c->text->append(data, std::min(n, c->keep - c->text->size()));
    // The full count goes back even when bytes were dropped, since a smaller one would end the
    // transfer.
    return n;
}

struct FileSink {
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
};

std::size_t WriteFile(char* data, std::size_t size, std::size_t count, void* user) {
    auto* f = static_cast<FileSink*>(user);
    const std::size_t n = size * count;
    // Tested before writing, so the file never grows past the limit.
    if (f->written + n > f->limit) return 0;
    if (std::fwrite(data, 1, n, f->file) != n) return 0;
    f->written += n;
    return n;
}

void CommonOptions(CURL* curl, const std::string& url, const HttpLimits& limits) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs));
}

} // namespace

struct HttpSession::Impl {
    CURL* curl = nullptr;
    std::string agent;
    curl_slist* headers = nullptr;
};

HttpSession::HttpSession(std::string agent) : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->curl = curl_easy_init();
    impl_->agent = std::move(agent);
    // curl does not copy this list, so it has to outlive the handle's transfers.
    impl_->headers = curl_slist_append(nullptr, "Pragma: no-cache");
    impl_->headers = curl_slist_append(impl_->headers, "Cache-Control: no-cache");
}

HttpSession::~HttpSession() {
    if (impl_->curl) curl_easy_cleanup(impl_->curl);
    curl_slist_free_all(impl_->headers);
}

bool HttpSession::Valid() const { return impl_->curl != nullptr; }

HttpReply HttpSession::Request(std::string_view verb, const std::string& url, const HttpLimits& limits) {
    HttpReply reply;
    CURL* curl = impl_->curl;
    if (!curl) {
        reply.error = CURLE_FAILED_INIT;
        reply.errorText = "no connection";
        return reply;
    }
    // Drops the previous transfer's options, such as POST or the pointers to its local sinks, but
    // keeps the live connection.
    curl_easy_reset(curl);
    CommonOptions(curl, url, limits);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, impl_->agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, impl_->headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limits.requestTimeoutMs));
    const std::string method(verb);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Without a body set here, curl would ask its read callback for one, by default from
        // standard input.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    Collector body{&reply.body, limits.keepBytes, 0, limits.maxReplyBytes};
    Collector head{&reply.headers, limits.keepBytes, 0, limits.maxReplyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
    const CURLcode code = curl_easy_perform(curl);
    // An HTTP failure such as 404 still leaves error at 0; callers have to look at status too.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    if (code != CURLE_OK) {
        reply.error = int(code);
        reply.errorText = curl_easy_strerror(code);
    }
    return reply;
}

int HttpSession::Download(const std::string& url, std::FILE* file, const HttpLimits& limits, std::string* why,
                          std::uint64_t* bytes) {
    CURL* curl = impl_->curl;
    if (bytes) *bytes = 0;
    if (!curl || !file) {
        if (why) *why = "no connection";
        return CURLE_FAILED_INIT;
    }
    curl_easy_reset(curl);
    CommonOptions(curl, url, limits);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, impl_->agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, impl_->headers);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl counts whole seconds here, so the time is rounded up: 1500 ms gives 2.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long((limits.stallTimeoutMs + 999) / 1000));
    // Turns a status of 400 or more into a failure, so that an error page does not land in the
    // file as the document.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    FileSink sink{file, 0, limits.maxDownloadBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(curl);
    if (bytes) *bytes = sink.written;
    if (code != CURLE_OK && why) *why = curl_easy_strerror(code);
    return int(code);
}

std::string EscapeQueryValue(std::string_view value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up index the hex table correctly: 0xC3 becomes "%C3".
    for (unsigned char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace platform::net
