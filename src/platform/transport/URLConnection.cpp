/*
 * Runs one HTTP(S) exchange as a libcurl easy handle on the shared network thread and reports it
 * to a delegate. create builds the public URLConnection and its Impl in one shared block. start
 * configures a pooled handle and hands it to the thread's loop; the loop's callbacks onHeader and
 * onData then parse each response's header block and pass body chunks on. The loop ends with
 * transferDone, which either finishes or turns the curl result, the recorded abort reason and the
 * OS errno into a URL error. The ended flag lets finish, fail and cancel report at most once, and
 * the handle is released before the delegate hears of the end.
 */
#include "platform/transport/URLConnection.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/Log.h"
#include "platform/transport/CurlErrors.h"
#include "platform/transport/NetworkThreadImpl.h"
#include "platform/transport/URLError.h"

namespace plastinka::inline platform::inline transport {

namespace {

// The whole header block of one exchange (all responses of its redirects)
// may not grow past this; a server that sends more is treated as broken.
constexpr std::size_t kMaximumHeaderBytes = 256 * 1024;
// Passed as CURLOPT_MAXREDIRS, so curl ends the transfer with an error on the next redirect.
constexpr long kMaximumRedirects = 16;
// Large downloads (tracks) move several times faster with fewer, larger
// reads. Kept under malloc's 128 KB mmap threshold: curl allocates it for
// every transfer, and a mapped buffer would cost each small request an
// mmap, a munmap and a TLB shootdown across the process's threads.
constexpr long kReceiveBufferSize = 100 * 1024;

// Strips spaces, tabs, CR and LF from both ends, and an all-blank view becomes empty. For "
// text/html \r\n", first is 1 and last is 9, so substr(1, 9) gives "text/html".
std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string_view text) {
    std::string lowered(text);
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// An absent field gives an empty view, which callers treat like an empty value. The view points
// into the map, so it is valid only while the map is unchanged.
std::string_view field(const HeaderFields& fields, std::string_view name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

// Also the CurlTransfer that the loop calls back: configure stores it as CURLOPT_PRIVATE, and
// transferDone and cancelTransfer arrive through it.
struct URLConnection::Impl final : CurlTransfer {
    // Shared with whoever made the connection (an operation keeps the same
    // request), so starting a connection copies nothing.
    std::shared_ptr<const URLRequest> requestPointer;
    // Valid because requestPointer is declared first, so it is initialised first, and nothing here
    // resets it.
    const URLRequest& request = *requestPointer;
    std::shared_ptr<URLConnectionDelegate> delegate;
    // Set by create. transferDone locks it so that the block outlives delegate calls that may drop
    // the last outside owner.
    std::weak_ptr<URLConnection> self;

    CURL* easy = nullptr;
    std::shared_ptr<curl_slist> headerList;  // curl reads it until the reset
    bool started = false;
    bool ended = false;
    bool responseDelivered = false;
    CurlAbort abortReason = CurlAbort::None;
    // curl writes its own message here through CURLOPT_ERRORBUFFER, and transferDone prefers it
    // when its first byte is set.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The response whose header block is being read (the last one wins after
    // redirects and interim answers).
    long status = 0;
    HeaderFields headers;
    // Never cleared on a new status line, so all responses of a redirect chain share one limit.
    std::size_t headerBytes = 0;
    std::int64_t bodyBytes = 0;

    explicit Impl(std::shared_ptr<const URLRequest> shared) : requestPointer(std::move(shared)) {}
    ~Impl() override { release(); }

    // The handle leaves the loop before it goes back to the pool. The header list is dropped only
    // after that, because curl reads it until then. A second call leaves the handle alone.
    void release() {
        if (easy) {
            auto& loop = NetworkThread::shared().impl();
            loop.removeTransfer(easy);
            loop.returnEasyHandle(easy);
            easy = nullptr;
        }
        headerList.reset();
    }

    bool configure();
    void start();
    void cancel();
    void transferDone(CURLcode result) override;
    void cancelTransfer() override { cancel(); }
    void fail(const ErrorRecord& error);
    URLResponse makeResponse();
    void deliverResponse();
    std::size_t onHeader(const char* data, std::size_t length);
    std::size_t onData(const char* data, std::size_t length);

    // The userdata set through HEADERDATA and WRITEDATA is this Impl. Returning a count other than
    // size*count makes curl abort the transfer.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* impl) {
        return static_cast<Impl*>(impl)->onHeader(data, size * count);
    }
    static std::size_t dataCallback(char* data, std::size_t size, std::size_t count, void* impl) {
        return static_cast<Impl*>(impl)->onData(data, size * count);
    }
};

// Takes a pooled handle that matches the request's cookie setting and sets every option. It
// returns false only when no handle is available.
bool URLConnection::Impl::configure() {
    auto& loop = NetworkThread::shared().impl();
    easy = loop.takeEasyHandle(request.handleCookies);
    if (!easy) return false;
    curlSetopt(easy, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
    curlSetopt(easy, CURLOPT_URL, request.url.c_str());
    curlSetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curlSetopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Both the first address and every redirect target are limited to http and https, so any other
    // scheme fails instead of being fetched.
    curlSetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curlSetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curlSetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curlSetopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    // Asking for gzip also makes curl decode any compressed body it receives.
    curlSetopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curlSetopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curlSetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curlSetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // An extra CA file; the system's certificate folder stays trusted.
    if (!request.caFile.empty()) curlSetopt(easy, CURLOPT_CAINFO, request.caFile.c_str());

    // The interval bounds connecting and every silence after it, not the
    // whole exchange, so a long download is not cut off while it flows.
    double interval = request.timeoutInterval > 0 ? request.timeoutInterval : 60.0;
    // With timeoutInterval 2.5, connecting may take 2500 ms, and a transfer slower than 1 byte per
    // second for ceil(2.5) = 3 seconds fails. An interval of zero or less falls back to 60
    // seconds.
    curlSetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(interval * 1000));
    curlSetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curlSetopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(interval))));
    // curl rejects a larger announced size; onData also counts the bytes actually received.
    if (request.maximumBodyLength > 0) {
        curlSetopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.maximumBodyLength));
    }

    // Any method other than HEAD and GET is sent as a custom verb.
    if (request.method == "HEAD") {
        curlSetopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curlSetopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty()) {
        curlSetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // POSTFIELDS does not copy, so curl reads request.body in place; requestPointer keeps the
        // body alive.
        curlSetopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    // Held in headerList so that curl can read it until release. The flag tells listFor whether a
    // body is sent.
    headerList = loop.headerLists.listFor(request.headers, !request.body.empty());
    if (headerList) curlSetopt(easy, CURLOPT_HTTPHEADER, headerList.get());

    curlSetopt(easy, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    curlSetopt(easy, CURLOPT_HEADERDATA, this);
    curlSetopt(easy, CURLOPT_WRITEFUNCTION, &Impl::dataCallback);
    curlSetopt(easy, CURLOPT_WRITEDATA, this);
    return true;
}

// Runs only once: a second call, or a call after cancel, does nothing. Each failure before the
// handle is queued goes through fail, so the delegate hears of it within start itself.
void URLConnection::Impl::start() {
    if (started || ended) return;
    started = true;
    if (NetworkThread::shared().isStopping()) {
        // The transport is closing down: nothing new goes out.
        fail(makeURLError(URLErrorCancelled, request.url));
        return;
    }
    if (!NetworkThread::shared().curlAvailable()) {
        // libcurl could not be loaded (the log said why when it was tried).
        fail(makeURLError(URLErrorUnknown, request.url, NetworkThread::shared().curlLoadError()));
        return;
    }
    if (!configure()) {
        fail(makeURLError(URLErrorUnknown, request.url, "libcurl could not make a transfer"));
        return;
    }
    // From here the loop drives the transfer and calls the callbacks below.
    NetworkThread::shared().impl().addTransfer(easy);
}

// Releases the handle even in the middle of a transfer. A later transferDone is ignored because
// ended is set.
void URLConnection::Impl::cancel() {
    if (ended) return;
    fail(makeURLError(URLErrorCancelled, request.url));
}

// ended is set and the handle released before the delegate is called, so a delegate that calls
// back into the connection finds it already over. Moving the delegate out drops the connection's
// hold on it once the call returns.
void URLConnection::Impl::fail(const ErrorRecord& error) {
    if (ended) return;
    ended = true;
    release();
    auto target = std::move(delegate);
    if (target) target->connectionDidFail(error);
}

// curl's effective URL is the address after redirects. Without a handle, or when curl gives none,
// the request's own URL is used.
URLResponse URLConnection::Impl::makeResponse() {
    URLResponse response;
    char* effective = nullptr;
    if (easy && curlGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        response.url = effective;
    } else {
        response.url = request.url;
    }
    response.statusCode = status;
    // Headers after this point can only be trailers, which are not reported.
    response.headerFields = std::move(headers);
    const HeaderFields& fields = response.headerFields;
    std::string_view type = field(fields, "Content-Type");
    // For 'Text/HTML; Charset="UTF-8"', mimeType becomes "text/html" and textEncodingName "utf-8".
    // Every parameter is examined, so a later charset replaces an earlier one.
    auto semicolon = type.find(';');
    response.mimeType = lower(trim(type.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        auto next = type.find(';', semicolon + 1);
        std::string_view parameter = trim(type.substr(
            semicolon + 1, next == std::string_view::npos ? next : next - semicolon - 1));
        if (parameter.size() >= 8 && lower(parameter.substr(0, 8)) == "charset=") {
            std::string_view charset = trim(parameter.substr(8));
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
                charset = charset.substr(1, charset.size() - 2);
            }
            response.textEncodingName = lower(charset);
        }
        semicolon = next;
    }
    std::string encoding = lower(trim(field(fields, "Content-Encoding")));
    std::string_view length = trim(field(fields, "Content-Length"));
    bool decoded = !encoding.empty() && encoding != "identity";
    // Content-Length counts encoded bytes, but curl hands over the decoded body, so any encoding
    // except identity keeps -1. Only all-digit values shorter than 19 digits are read, so stoll
    // cannot overflow; "-5", "12a" or "" keep -1.
    if (!decoded && !length.empty() &&
        length.find_first_not_of("0123456789") == std::string_view::npos && length.size() < 19) {
        response.expectedContentLength = std::stoll(std::string(length));
    }
    return response;
}

// Runs once: before the first data chunk or, for an empty body, just before finishing.
void URLConnection::Impl::deliverResponse() {
    if (responseDelivered) return;
    responseDelivered = true;
    if (delegate) delegate->connectionDidReceiveResponse(makeResponse());
}

// curl calls this once per header line of every response, including status lines and the blank
// line that ends each block.
std::size_t URLConnection::Impl::onHeader(const char* data, std::size_t length) {
    headerBytes += length;
    // Returning 0 makes curl abort, and abortReason tells transferDone why.
    if (headerBytes > kMaximumHeaderBytes) {
        abortReason = CurlAbort::HeadersTooLarge;
        return 0;
    }
    std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response begins (after an interim answer or a redirect).
        headers.clear();
        headers.reserve(8);
        auto space = line.find(' ');
        // For "HTTP/1.1 404 Not Found", the three characters after the first space give 404. A
        // line without a space gives 0.
        status = space == std::string_view::npos
                     ? 0
                     : std::atol(std::string(line.substr(space + 1, 3)).c_str());
        return length;
    }
    // Lines without a colon, such as the blank end line, are skipped. Repeats of a name are
    // joined, so lines "a" and "b" become "a, b".
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = trim(line.substr(0, colon));
        std::string_view value = trim(line.substr(colon + 1));
        if (auto it = headers.find(name); it != headers.end()) {
            it->second.append(", ").append(value);
        } else {
            headers.emplace(std::string(name), std::string(value));
        }
    }
    return length;
}

std::size_t URLConnection::Impl::onData(const char* data, std::size_t length) {
    if (ended) return 0;
    bodyBytes += static_cast<std::int64_t>(length);
    // The total is checked before anything is passed on. With a limit of 1000 and two chunks of
    // 600, the second chunk brings the total to 1200, and it aborts without being delivered.
    if (request.maximumBodyLength > 0 && bodyBytes > request.maximumBodyLength) {
        abortReason = CurlAbort::BodyTooLarge;
        return 0;
    }
    deliverResponse();
    if (delegate && length > 0 && !delegate->connectionDidReceiveData(data, length)) {
        abortReason = CurlAbort::ReceiverStopped;
        return 0;
    }
    return length;
}

void URLConnection::Impl::transferDone(CURLcode result) {
    if (ended) return;
    // keepAlive holds the connection while the delegate runs, because the delegate may drop the
    // last outside reference.
    auto keepAlive = self.lock();
    if (result == CURLE_OK) {
        deliverResponse();
        ended = true;
        release();
        auto target = std::move(delegate);
        if (target) target->connectionDidFinishLoading();
        return;
    }
    long osErrno = 0;
    // The handle is still held here, so the socket's errno is read before fail releases it.
    curlGetinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    long code = urlErrorCodeForCurl(result, abortReason, static_cast<int>(osErrno));
    std::string detail = errorBuffer[0] ? errorBuffer : curl().easy_strerror(result);
    log::info("network: " + request.method + " " + request.url + " failed: " + detail);
    fail(makeURLError(code, request.url, detail));
}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::create(
    URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate) {
    return create(std::make_shared<const URLRequest>(std::move(request)), std::move(delegate));
}

// Impl comes first in Block, so it is built before the URLConnection that points at it. The
// returned pointer shares ownership of block, so the whole block lives as long as any copy.
std::shared_ptr<URLConnection> URLConnection::create(
    std::shared_ptr<const URLRequest> request, std::shared_ptr<URLConnectionDelegate> delegate) {
    // The connection and its state in one allocation.
    struct Block {
        Impl impl;
        URLConnection connection{impl};
        explicit Block(std::shared_ptr<const URLRequest> shared) : impl(std::move(shared)) {}
    };
    auto block = std::make_shared<Block>(std::move(request));
    block->impl.delegate = std::move(delegate);
    std::shared_ptr<URLConnection> connection(block, &block->connection);
    // Weak, so the Impl does not keep its own block alive.
    block->impl.self = connection;
    return connection;
}

void URLConnection::start() { impl_->start(); }

void URLConnection::cancel() { impl_->cancel(); }

const URLRequest& URLConnection::request() const { return impl_->request; }

}  // namespace plastinka::platform::transport
