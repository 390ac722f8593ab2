#include "ContractSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace contract {

LocalService* SharedService::service_ = nullptr;
std::string SharedService::token_;

// Must run before any test uses service() or token(). TearDownTestSuite deletes the service and
// resets the pointer.
void SharedService::SetUpTestSuite() {
    service_ = new LocalService();
    token_ = service_->token();
}

void SharedService::TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
}

// Letters, digits and - _ . ~ are kept as they are. Every other byte becomes %XX in uppercase hex,
// so a space becomes %20 and the two UTF-8 bytes of Ж become %D0%96.
std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

Json callMethod(LocalService& service, const std::string& method, const std::string& query,
                const std::string& token) {
    std::string path = "/method/" + method + "?" + query;
    // The token is joined with & only when there is a query. An empty token sends no access_token
    // at all, which the tests use for the missing-token case.
    if (!token.empty()) path += (query.empty() ? "" : "&") + std::string("access_token=") + token;
    const HttpReply reply = service.get(path);
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << path;
    // With exceptions disabled, malformed JSON gives a discarded value instead of throwing, and
    // the check below reports it.
    Json json = Json::parse(reply.body, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << reply.body;
    return json;
}

Json response(LocalService& service, const std::string& method, const std::string& query,
              const std::string& token) {
    Json answer = callMethod(service, method, query, token);
    EXPECT_TRUE(answer.contains("response")) << method << "?" << query << ": " << answer.dump();
    // Returns a null Json when there is no response member, so the calling test keeps running
    // after the recorded failure.
    return answer.contains("response") ? answer["response"] : Json();
}

// Also checks the shape of the error envelope. It returns 0 and records a failure when the answer
// holds no error.
int errorCode(const Json& answer) {
    if (!answer.contains("error")) {
        ADD_FAILURE() << "expected an error, got " << answer.dump();
        return 0;
    }
    const Json& error = answer["error"];
    EXPECT_TRUE(error["error_msg"].is_string());
    EXPECT_TRUE(error["request_params"].is_array());
    return error["error_code"].get<int>();
}

std::vector<int64_t> aidsOf(const Json& records) {
    std::vector<int64_t> out;
    for (const Json& r : records) {
        // Skips non-object entries such as the leading count in audio.getAlbums and audio.search.
        if (r.is_object()) out.push_back(r["aid"].get<int64_t>());
    }
    return out;
}

// Sends Connection: close, so reading until end of stream collects the whole reply. A 30-second
// receive timeout ends the loop if the server stalls. head keeps the CRLF that ends the last
// header line, and body starts after the blank line. With no blank line, everything goes into
// head.
RawReply rawGet(const std::string& baseUrl, const std::string& pathAndQuery) {
    const size_t colon = baseUrl.rfind(':');
    const int port = std::stoi(baseUrl.substr(colon + 1));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    RawReply reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        ADD_FAILURE() << "cannot connect to " << baseUrl;
        return reply;
    }
    const std::string request =
        "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos) {
        reply.head = all;
    } else {
        reply.head = all.substr(0, end + 2);
        reply.body = all.substr(end + 4);
    }
    return reply;
}

// Sends each request in turn over one connection. After each, it reads until the 1-second receive
// timeout shows the server is idle, or until the server closes. Once the server has closed, no
// further requests are sent. Returns all received bytes joined together.
std::string rawConversation(const std::string& baseUrl, const std::vector<std::string>& requests) {
    const int port = std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string all;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        ADD_FAILURE() << "cannot connect to " << baseUrl;
        return all;
    }
    bool open = true;
    for (const std::string& request : requests) {
        if (!open) break;
        // MSG_NOSIGNAL makes a send to a connection the server has closed return an error instead
        // of raising SIGPIPE.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // A timeout shows up as EAGAIN or EWOULDBLOCK and leaves the connection usable. End of
            // stream, or any other error, marks it closed.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
            if (got <= 0) break;
            all.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    return all;
}

}  // namespace contract
