// The service under hostile or broken clients: header floods, slow clients
// holding connections open. Its memory must stay flat and normal requests
// must keep being answered promptly.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LocalService.h"

namespace {

using plastinka::testing::LocalService;
using Clock = std::chrono::steady_clock;

// The service is built like this test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int portOf(const std::string& baseUrl) { return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1)); }

int connectTo(const std::string& baseUrl) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(portOf(baseUrl)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The status of the first answer on the connection, 0 when none came.
int readStatus(int fd) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        head.append(buffer, static_cast<size_t>(n));
    }
    auto space = head.find(' ');
    return space == std::string::npos ? 0 : std::atoi(head.c_str() + space + 1);
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

TEST(ServerLimitsTest, HeaderFloodsAreRefusedAndNotKept) {
    LocalService service;
    // Sizes a real client sends are accepted; far beyond them, 431.
    struct Case {
        int count;
        size_t length;
        int status;
    };
    for (const Case& c :
         {Case{20, 100, 200}, Case{1000, 8000, 431}, Case{400, 10, 431}, Case{10, 7000, 431}}) {
        SCOPED_TRACE(std::to_string(c.count) + " headers of " + std::to_string(c.length));
        int fd = connectTo(service.baseUrl());
        ASSERT_GE(fd, 0);
        std::string request = "GET /blank.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < c.count; ++i) {
            request += "X-Fill-" + std::to_string(i) + ": " + std::string(c.length, 'f') + "\r\n";
        }
        ASSERT_TRUE(sendAll(fd, request + "\r\n"));
        EXPECT_EQ(readStatus(fd), c.status);
        ::close(fd);
    }

    // Rounds of twelve floods at once: the memory they take while read is
    // given back, and nothing of them stays in the request log.
    auto flood = [&] {
        std::vector<std::thread> senders;
        std::atomic<int> refused{0};
        for (int i = 0; i < 12; ++i) {
            senders.emplace_back([&] {
                int fd = connectTo(service.baseUrl());
                if (fd < 0) return;
                std::string request = "GET /method/audio.get?uid=1 HTTP/1.1\r\nHost: x\r\n";
                const std::string value(8000, 'v');
                for (int h = 0; h < 1000; ++h) {
                    request += "X-Flood-" + std::to_string(h) + ": " + value + "\r\n";
                }
                if (sendAll(fd, request + "\r\n") && readStatus(fd) == 431) ++refused;
                ::close(fd);
            });
        }
        for (auto& sender : senders) sender.join();
        return refused.load();
    };
    const long before = residentKilobytes(service.pid());
    EXPECT_EQ(flood(), 12);
    const long afterOne = residentKilobytes(service.pid());
    EXPECT_EQ(flood(), 12);
    const long afterTwo = residentKilobytes(service.pid());
    std::printf("service memory: %ld KB before, %ld KB after one round, %ld KB after two\n", before,
                afterOne, afterTwo);
    // Twenty-four floods of 8 MB each: the memory taken to read them goes
    // back; what stays is small and does not grow from round to round. (A
    // sanitizer build keeps freed memory in quarantine on purpose.)
    if (!kSanitized) {
        EXPECT_LT(afterOne - before, 48 * 1024);
        EXPECT_LT(afterTwo - afterOne, 24 * 1024);
    }
    for (const auto& request : service.requests()) {
        std::size_t bytes = 0;
        for (const auto& [name, value] : request.headers) bytes += name.size() + value.size();
        EXPECT_LT(bytes, 20000u) << request.path;
    }
}

TEST(ServerLimitsTest, NormalRequestsAreAnsweredWhileSlowClientsTrickle) {
    LocalService service;
    const std::string token = service.token();
    // Forty clients announce a body and send it one byte a second.
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    std::atomic<int> connected{0};
    for (int i = 0; i < 40; ++i) {
        slow.emplace_back([&] {
            int fd = connectTo(service.baseUrl());
            if (fd < 0) return;
            ++connected;
            sendAll(fd,
                    "POST /method/audio.get HTTP/1.1\r\nHost: x\r\nContent-Type: "
                    "application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\n");
            for (int second = 0; second < 6 && !done; ++second) {
                if (!sendAll(fd, "a")) break;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            ::close(fd);
        });
    }
    // One more sends its body steadily, a byte every 0.2 s, until the
    // server gives up on it: within the body time limit, however steady.
    std::atomic<double> cutAfter{-1};
    std::atomic<int> cutStatus{0};
    std::thread steady([&] {
        int fd = connectTo(service.baseUrl());
        if (fd < 0) return;
        timeval wait{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        auto start = Clock::now();
        sendAll(fd,
                "POST /method/audio.get HTTP/1.1\r\nHost: x\r\nContent-Type: "
                "application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\n");
        char buffer[256];
        while (Clock::now() - start < std::chrono::seconds(30)) {
            if (!sendAll(fd, "a")) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
            if (n == 0) break;
            if (n > 0) {
                buffer[n] = 0;
                cutStatus = std::atoi(buffer + 9);  // "HTTP/1.1 408 …"
                break;
            }
        }
        cutAfter = std::chrono::duration<double>(Clock::now() - start).count();
        ::close(fd);
    });
    while (connected < 40) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    double slowest = 0;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        auto reply = service.get("/method/audio.get?uid=1&access_token=" + token);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("\"response\""), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    done = true;
    for (auto& thread : slow) thread.join();
    steady.join();
    std::printf(
        "slowest normal request beside 40 slow clients: %.3f s; steady sender cut after "
        "%.1f s\n",
        slowest, cutAfter.load());
    EXPECT_LT(slowest, 2.0);
    EXPECT_EQ(cutStatus.load(), 408);
    EXPECT_LT(cutAfter.load(), 15.0);
}

}  // namespace
