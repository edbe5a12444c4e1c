// Plain HTTP requests to a device's embedded web server over one kept-alive connection, each
// bounded in time and size, and downloads of a document into a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform::net {

struct HttpLimits {
    int connectTimeoutMs = 10000;
    int requestTimeoutMs = 30000; // a whole request with its reply
    // A download is ended when fewer than one byte a second arrives for this long; its length is
    // not known beforehand, so it has no overall limit but the size.
    int stallTimeoutMs = 30000;
    std::size_t keepBytes = 2047;          // of headers and of body, the rest is read and dropped
    std::size_t maxReplyBytes = 1 << 20;   // a reply longer than this is refused
    std::uint64_t maxDownloadBytes = std::uint64_t(4) << 30;
};

struct HttpReply {
    int error = 0;         // 0, or the library's failure code
    std::string errorText; // why, when error is not 0
    long status = 0;       // the HTTP status
    std::string headers;   // the raw response headers, CR LF lines, cut at keepBytes
    std::string body;      // cut at keepBytes
};

class HttpSession {
  public:
    explicit HttpSession(std::string agent);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    bool Valid() const;
    // One request with no body; the verb is GET, POST or DELETE.
    HttpReply Request(std::string_view verb, const std::string& url, const HttpLimits& limits);
    // Copies the document into the open file; 0, or the library's failure code with the reason.
    int Download(const std::string& url, std::FILE* file, const HttpLimits& limits, std::string* why,
                 std::uint64_t* bytes);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-escapes everything but letters, digits and "-._~".
std::string EscapeQueryValue(std::string_view value);

} // namespace platform::net
