// plastinka-http as a user runs it, against a real local server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "SharedCertificates.h"
#include "TestServer.h"

namespace plastinka {
namespace {

using test::TestServer;

// Captured standard output and exit status of one tool run; exitCode stays -1 when popen fails or
// the child did not exit normally.
struct Run {
    std::string out;
    int exitCode = -1;
    // std::getline drops the trailing newline without yielding an empty last element, so "a\nb\n"
    // gives {"a", "b"}.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) result.push_back(line);
        return result;
    }
};

// Wraps text in single quotes for /bin/sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and spaces, $ or ? reach the tool unchanged.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Runs the tool; its standard error goes to `errors` when given.
Run tool(const std::vector<std::string>& args, const std::string& errors = "/dev/null") {
    std::string command = PLASTINKA_HTTP_TOOL;
    for (const auto& arg : args) command += " " + quoted(arg);
    // Only standard output reaches the pipe; standard error goes to the named file, truncated on
    // each run, or is discarded by default.
    command += " 2>" + quoted(errors);
    Run run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    int status = ::pclose(pipe);
    // pclose returns a wait status; WEXITSTATUS is meaningful only when WIFEXITED holds.
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

class HttpToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The same audio.get handler is on the plain and the HTTPS server, so HttpsNeedsTheCA can
        // expect the same body.
        for (auto* s : {&server.server(), &secure.server()}) {
            s->Get(R"(/method/audio\.get)",
                   [](const httplib::Request& req, httplib::Response& res) {
                       std::string auth;
                       // Escapes double quotes so the echoed header stays valid JSON: Token
                       // token="T0K" becomes Token token=\"T0K\"; a request without the header
                       // echoes "".
                       for (char c : req.get_header_value("Authorization"))
                           auth += c == '"' ? std::string("\\\"") : std::string(1, c);
                       res.set_content("{\"response\":[2,{\"aid\":7}],\"auth\":\"" + auth + "\"}",
                                       "application/json");
                   });
        }
        server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            // Truncated JSON; the tool still reports success, with json none.
            res.set_content("[1,2", "application/json");
        });
        server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>no</html>", "text/html");
        });
        server.server().Get("/track.mp3", [](const httplib::Request&, httplib::Response& res) {
            // No Content-Length is sent, so the tool sees expected size -1; four 25000-byte chunks
            // end at offset 100000.
            res.set_chunked_content_provider("audio/mpeg",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= 100000) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::string part(25000, 'a');
                                                 sink.write(part.data(), part.size());
                                                 return true;
                                             });
        });
        // Answers spread over 0.4 s, so that some finish while the tool
        // is on its way out.
        server.server().Get("/staggered", [this](const httplib::Request&, httplib::Response& res) {
            // Each request gets a distinct n, and n % 10 spreads the waits from 0 to 0.36 s in
            // steps of 0.04 s.
            int n = staggered++;
            server.waitForRelease(0.04 * (n % 10));
            res.set_content("{\"n\":" + std::to_string(n) + "}", "application/json");
        });
        server.server().Get("/slow.mp3", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "audio/mpeg", [this](size_t offset, httplib::DataSink& sink) {
                    // Up to 100 chunks of 4000 bytes, each after a wait of up to 0.02 s, so the
                    // body is still streaming well after the 150 ms --quit-after; a true result
                    // from waitForRelease ends it early.
                    if (offset >= 400000 || server.waitForRelease(0.02)) {
                        sink.done();
                        return true;
                    }
                    std::string part(4000, 'a');
                    sink.write(part.data(), part.size());
                    return true;
                });
        });
        server.server().Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            server.waitForRelease(30);
            res.set_content("[]", "application/json");
        });
        server.start();
        secure.start();
    }
    // Runs before the members are destroyed, so handlers still waiting in waitForRelease are let
    // go first.
    void TearDown() override { server.release(); }

    TestServer server;
    TestServer secure{TestServer::Scheme::Https};
    // Atomic because the handlers that increment it run on the server's threads.
    std::atomic<int> staggered{0};
};

TEST_F(HttpToolTest, PrintsTheDecodedAnswer) {
    // The tool combines the base URL with the relative "audio.get?uid=1"; the expected output
    // shows auth before response and integers printed as int32(...).
    auto run = tool({"--token", "T0K", server.url("/method/"), "audio.get?uid=1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              "success json {\"auth\":\"Token "
              "token=\\\"T0K\\\"\",\"response\":[int32(2),{\"aid\":int32(7)}]}\n");
    auto broken = tool({server.url("/broken")});
    EXPECT_EQ(broken.exitCode, 0);
    EXPECT_EQ(broken.out, "success json none\n");
}

TEST_F(HttpToolTest, RawDownloadWithProgress) {
    auto run = tool({"--raw", "--progress", server.url("/track.mp3")});
    EXPECT_EQ(run.exitCode, 0);
    auto lines = run.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "success 100000");
    long sum = 0;
    // Every line but the last must be a progress line whose running total equals the sum of the
    // chunks so far, with no expected size.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        long chunk = 0, total = 0, expected = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "progress %ld %ld %ld", &chunk, &total, &expected),
                  3)
            << lines[i];
        sum += chunk;
        EXPECT_EQ(total, sum);
        EXPECT_EQ(expected, -1);
    }
    EXPECT_EQ(sum, 100000);
}

TEST_F(HttpToolTest, ReportsFailuresAndCancellation) {
    auto missing = tool({server.url("/missing")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out,
              "failure -1011 org.plastinka.networking.error: Expected status code in (200-299), "
              "got 404\n");

    // /hold would wait 30 s; --cancel-after 100 cancels it and the tool exits with 2.
    auto cancelled = tool({"--cancel-after", "100", server.url("/hold")});
    EXPECT_EQ(cancelled.exitCode, 2);
    EXPECT_EQ(cancelled.out, "cancelled\n");

    auto usage = tool({});
    // 64 is the sysexits usage code for missing arguments.
    EXPECT_EQ(usage.exitCode, 64);
}

TEST_F(HttpToolTest, LeavesCleanlyWithTransfersInFlight) {
    // Twenty list requests (some answered while the tool leaves, some held)
    // and a download still streaming when the event loop ends.
    for (const char* path : {"/staggered", "/hold"}) {
        SCOPED_TRACE(path);
        // One file reused for both paths; the shell redirect truncates it on each run.
        std::string errors = std::string(PLASTINKA_BINARY_DIR) + "/http-tool-exit.err";
        // Twenty requests to path plus one download of /slow.mp3, quitting 150 ms in.
        auto run = tool({"--repeat", "20", "--download", server.url("/slow.mp3"), "--quit-after",
                         "150", server.url(path)},
                        errors);
        EXPECT_EQ(run.exitCode, 0);
        auto lines = run.lines();
        ASSERT_FALSE(lines.empty());
        long loading = -1;
        ASSERT_EQ(std::sscanf(lines.back().c_str(), "quit with %ld loading", &loading), 1)
            << run.out;
        EXPECT_GT(loading, 0);  // the exit did happen with transfers running
        std::ifstream file(errors);
        std::string stderrText((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        // Sanitizer reports, undefined-behaviour runtime errors and std::terminate messages must
        // be absent from standard error.
        for (const char* report : {"Sanitizer", "runtime error", "terminate called"}) {
            EXPECT_EQ(stderrText.find(report), std::string::npos) << stderrText;
        }
    }
}

TEST_F(HttpToolTest, HttpsNeedsTheCA) {
    auto trusted =
        tool({"--ca", test::sharedCertificates().trusted.caFile, secure.url("/method/audio.get")});
    EXPECT_EQ(trusted.exitCode, 0);
    EXPECT_EQ(trusted.out,
              "success json {\"auth\":\"\",\"response\":[int32(2),{\"aid\":int32(7)}]}\n");
    // Without --ca the server's certificate is refused, giving -1202 and exit code 1.
    auto untrusted = tool({secure.url("/method/audio.get")});
    EXPECT_EQ(untrusted.exitCode, 1);
    EXPECT_EQ(untrusted.out,
              "failure -1202 URLErrorDomain: The certificate for this server is invalid.\n");
}

}  // namespace
}  // namespace plastinka
