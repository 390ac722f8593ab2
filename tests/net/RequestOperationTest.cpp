// Request operations against a real local server: judgement of status and
// content type, JSON decoding, progress, states, notifications and
// cancellation at every stage.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "OperationTestSupport.h"
#include "TestServer.h"
#include "net/HTTPRequestOperation.h"
#include "net/JSONRequestOperation.h"
#include "net/NotificationCenter.h"
#include "net/OutputStream.h"
#include "platform/transport/URLError.h"

namespace plastinka {
namespace {

using test::Outcome;
using test::TestServer;

// Each test gets its own TestServer with fixed routes and its own ManualMainQueue, so completion
// callbacks are delivered when the test pumps main.
class RequestOperationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& s = server.server();
        // Registers a fixed GET reply; status, body and type are captured by value because the
        // handler runs on the server's side after SetUp has returned.
        auto reply = [&s](const char* path, int status, std::string body, const char* type) {
            s.Get(path, [=](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(body, type);
            });
        };
        // Well-formed JSON, used raw and decoded; its typed text later shows the integers as
        // int32.
        reply("/list", 200, R"({"response":[3,{"aid":1,"title":"Песня"}]})", "application/json");
        reply("/missing", 404, "<html><body>Not Found</body></html>", "text/html");
        reply("/html", 200, "<html>hello</html>", "text/html");
        reply("/html-empty", 200, "", "text/html");
        // A truncated JSON body and an empty one: the cases below expect them to succeed with no
        // decoded value rather than fail.
        reply("/cut-short", 200, "[1,2", "application/json");
        reply("/empty-json", 200, "", "application/json");
        reply("/javascript", 200, "[true]", "text/javascript; charset=utf-8");
        // Body bytes in a single-byte encoding, named by the charset parameter for
        // DecodesTheDeclaredTextEncoding.
        reply("/cp1251", 200, std::string("\xcf\xf0\xe8\xe2\xe5\xf2"),
              "text/plain; charset=windows-1251");
        // Served chunked, so the reply carries no Content-Length; the provider is called with the
        // offset reached so far.
        s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "audio/mpeg", [this](size_t offset, httplib::DataSink& sink) {
                    if (offset >= streamLength) {
                        sink.done();
                        return true;
                    }
                    // At most 9000 bytes per call: with streamLength 250000 that is 27 chunks of
                    // 9000 and a last one of 7000, after which offset 250000 ends the body.
                    std::string part(std::min<size_t>(9000, streamLength - offset), 'm');
                    sink.write(part.data(), part.size());
                    return true;
                });
        });
        s.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            // Counted first, so a test can tell the request is inside the server; the handler then
            // blocks until the test calls release, with 30 as the wait limit.
            ++held;
            server.waitForRelease(30);
            res.set_content("[\"late\"]", "application/json");
        });
        // Started only after every route is registered, so no request can find a route missing.
        server.start();
    }

    URLRequest get(const std::string& path) {
        URLRequest request;
        request.url = server.url(path);
        request.headers["Accept-Encoding"] = "gzip";
        return request;
    }

    // Starts an operation of the kind `Op` and runs the main queue until one
    // callback came.
    template <typename Op>
    std::shared_ptr<Op> run(const std::string& path, Outcome& outcome) {
        // Both operation kinds are built the same way; the outcome's callbacks are made here, on
        // the thread that pumps main.
        auto operation = Op::create(main, get(path));
        operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
        operation->start();
        // EXPECT rather than ASSERT, so the operation is still returned on timeout and the caller
        // sees calls() of 0.
        EXPECT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
        return operation;
    }

    ManualMainQueue main;
    TestServer server;
    // Atomic because the /hold handler increments it on the server's side while tests poll it.
    std::atomic<int> held{0};
    // Read by the /stream provider on every call; tests compare received sizes with it.
    std::size_t streamLength = 250000;
};

TEST_F(RequestOperationTest, RawSuccessHandsOverTheBody) {
    Outcome outcome;
    auto operation = run<HTTPRequestOperation>("/list", outcome);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.data, R"({"response":[3,{"aid":1,"title":"Песня"}]})");
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->response()->statusCode, 200);
    EXPECT_EQ(operation->responseString(), *outcome.data);
    EXPECT_FALSE(operation->error());
}

TEST_F(RequestOperationTest, JudgesStatusAndContentType) {
    struct Case {
        const char* path;
        bool json;
        int successes;
        long code;
        std::string description;
        std::string value;
    };
    // Status is judged before content type: a 404 fails with -1011 for both kinds, while a 200
    // text/html reply fails with -1016 only for the JSON kind. Bodies that do not decode, whether
    // empty or truncated, still succeed and their value shows as none.
    const std::vector<Case> cases = {
        {"/missing", false, 0, -1011, "Expected status code in (200-299), got 404", ""},
        {"/missing", true, 0, -1011, "Expected status code in (200-299), got 404", ""},
        {"/html", true, 0, -1016,
         "Expected content type {(\n    \"application/json\",\n    \"text/json\",\n    "
         "\"text/javascript\"\n)}, "
         "got text/html",
         ""},
        {"/html", false, 1, 0, "", ""},  // the plain kind accepts any type
        {"/html-empty", true, 1, 0, "", "none"},
        {"/cut-short", true, 1, 0, "", "none"},
        {"/empty-json", true, 1, 0, "", "none"},
        {"/javascript", true, 1, 0, "", "[true]"},
        {"/list", true, 1, 0, "", R"({"response":[int32(3),{"aid":int32(1),"title":"Песня"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.json ? " as JSON" : " raw"));
        Outcome outcome;
        // The JSON operation is held through its base pointer so both kinds share the checks
        // below.
        std::shared_ptr<HTTPRequestOperation> operation =
            c.json
                ? std::shared_ptr<HTTPRequestOperation>(run<JSONRequestOperation>(c.path, outcome))
                : run<HTTPRequestOperation>(c.path, outcome);
        // Drains anything still queued, so a second callback for the same operation would push
        // calls() above 1.
        main.runPending();
        EXPECT_EQ(outcome.calls(), 1);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_TRUE(outcome.onMainThread);
        if (c.successes == 0) {
            EXPECT_EQ(outcome.error.domain, "org.plastinka.networking.error");
            EXPECT_EQ(outcome.error.code, c.code);
            EXPECT_EQ(outcome.error.description, c.description);
            // The failing-URL detail is the full address the request was sent to.
            EXPECT_EQ(outcome.error.detail(kURLErrorFailingURLStringKey), server.url(c.path));
        } else if (c.json) {
            EXPECT_EQ(outcome.json, c.value);
        }
    }
}

TEST_F(RequestOperationTest, ConnectionFailureReachesFailureUnchanged) {
    Outcome outcome;
    URLRequest request;
    // Port 1 on loopback is expected to refuse; the transport's error reaches the failure callback
    // in its own domain, not rewritten into the networking error domain.
    request.url = "http://127.0.0.1:1/x";
    auto operation = HTTPRequestOperation::create(main, request);
    operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
    operation->start();
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.error.domain, kURLErrorDomain);
    EXPECT_EQ(outcome.error.code, URLErrorCannotConnectToHost);
}

TEST_F(RequestOperationTest, ProgressSumsToTheBodyWithUnknownLength) {
    std::int64_t sum = 0;
    std::int64_t lastTotal = 0;
    std::int64_t expected = 0;
    bool onNetworkThread = true;
    auto mainThread = std::this_thread::get_id();
    Outcome outcome;
    auto operation = HTTPRequestOperation::create(main, get("/stream"));
    operation->setDownloadProgressBlock(
        [&](std::uint64_t chunk, std::int64_t total, std::int64_t length) {
            sum += static_cast<std::int64_t>(chunk);
            lastTotal = total;
            expected = length;
            onNetworkThread = onNetworkThread && std::this_thread::get_id() != mainThread;
        });
    operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
    operation->start();
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    EXPECT_EQ(outcome.successes, 1);
    // -1 because the chunked reply declares no length.
    EXPECT_EQ(expected, -1);
    EXPECT_EQ(sum, static_cast<std::int64_t>(streamLength));
    // The running total is cumulative: its last value equals the sum of all chunks, 250000 after
    // the final 7000-byte chunk.
    EXPECT_EQ(lastTotal, sum);
    EXPECT_EQ(operation->totalBytesRead(), sum);
    // Without an output stream the whole body is kept in memory.
    EXPECT_EQ(operation->responseData().size(), streamLength);
    EXPECT_TRUE(onNetworkThread);
}

std::string temporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "plastinka-stream-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place; an empty string means the folder could
    // not be made, which callers assert against.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Read in binary mode so the bytes come back unchanged; a missing file yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RequestOperationTest, FileStreamReceivesTheBodyInsteadOfMemory) {
    auto folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    auto path = folder + "/track.mp3";
    Outcome outcome;
    auto operation = HTTPRequestOperation::create(main, get("/stream"));
    // Setting the stream succeeds before start; from then on the body is written to the file
    // instead of kept in memory.
    ASSERT_TRUE(operation->setOutputStream(std::make_shared<FileOutputStream>(path)));
    operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
    operation->start();
    // Once started, the stream stays.
    EXPECT_FALSE(operation->setOutputStream(std::make_shared<MemoryOutputStream>()));
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(fileContent(path), std::string(streamLength, 'm'));
    // Nothing stayed in memory, yet the body length still counts the 250000 bytes that went to the
    // file.
    EXPECT_TRUE(operation->responseData().empty());
    EXPECT_EQ(operation->responseBodyLength(), streamLength);

    // The content type is judged on the body that went to the file.
    Outcome judged;
    auto json = JSONRequestOperation::create(main, get("/html"));
    json->setOutputStream(std::make_shared<FileOutputStream>(folder + "/page"));
    json->setCompletionBlockWithSuccess(judged.success(), judged.failure());
    json->start();
    ASSERT_TRUE(main.runUntil([&] { return judged.calls() > 0; }, 30));
    EXPECT_EQ(judged.failures, 1);
    // Fails with the cannot-decode code, just as a JSON operation does when a text/html body is
    // kept in memory.
    EXPECT_EQ(judged.error.code, URLErrorCannotDecodeContentData);
    std::filesystem::remove_all(folder);
}

TEST_F(RequestOperationTest, AFailingFileStreamFailsTheOperationWithItsError) {
    struct Case {
        const char* path;
        int code;
    };
    // A folder that does not exist; a device that is always full.
    for (auto [path, code] :
         {Case{"/nonexistent-plastinka/track.mp3", ENOENT}, Case{"/dev/full", ENOSPC}}) {
        // ENOENT comes from opening a file in a missing folder and ENOSPC from the first write to
        // /dev/full; both arrive in the POSIX domain with the path named in the description.
        SCOPED_TRACE(path);
        Outcome outcome;
        auto operation = HTTPRequestOperation::create(main, get("/stream"));
        operation->setOutputStream(std::make_shared<FileOutputStream>(path));
        operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
        operation->start();
        ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error.domain, kPOSIXErrorDomain);
        EXPECT_EQ(outcome.error.code, code);
        EXPECT_NE(outcome.error.description.find(path), std::string::npos);
        // The exchange stopped at the first refused chunk.
        EXPECT_LT(operation->totalBytesRead(), static_cast<std::int64_t>(streamLength));
    }
}

// Both stream kinds keep one contract: restart discards what was written, so after a first body
// only the 5 bytes written after the second open remain and bytesWritten counts those alone.
TEST(OutputStream, RestartDropsTheEarlierResponse) {
    auto folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    FileOutputStream file(folder + "/body");
    MemoryOutputStream memory;
    for (OutputStream* stream :
         {static_cast<OutputStream*>(&file), static_cast<OutputStream*>(&memory)}) {
        ASSERT_TRUE(stream->open(3));
        ASSERT_TRUE(stream->write("redirect", 8));
        ASSERT_TRUE(stream->restart());
        ASSERT_TRUE(stream->open(5));
        ASSERT_TRUE(stream->write("final", 5));
        EXPECT_EQ(stream->bytesWritten(), 5u);
        EXPECT_TRUE(stream->close());
    }
    EXPECT_EQ(fileContent(folder + "/body"), "final");
    EXPECT_EQ(memory.takeData(), "final");
    std::filesystem::remove_all(folder);
}

TEST_F(RequestOperationTest, DecodesTheDeclaredTextEncoding) {
    Outcome outcome;
    auto operation = run<HTTPRequestOperation>("/cp1251", outcome);
    // The charset parameter of the Content-Type is parsed into textEncodingName, and
    // responseString converts the body from that encoding.
    EXPECT_EQ(operation->response()->textEncodingName, "windows-1251");
    EXPECT_EQ(operation->responseString(), "Привет");
}

TEST_F(RequestOperationTest, StatesAndNotificationsFollowTheTable) {
    NotificationCenter center;
    std::vector<std::string> names;
    std::mutex namesMutex;
    // An empty name subscribes to every notification; names is touched only under namesMutex, here
    // and in the final check.
    center.addObserver("", [&](const Notification& n) {
        std::lock_guard lock(namesMutex);
        names.push_back(n.name);
    });
    std::vector<std::string> keys;
    Outcome outcome;
    auto operation = JSONRequestOperation::create(main, get("/list"));
    operation->setNotificationCenter(&center);
    operation->addStateObserver(
        [&](URLConnectionOperation&, std::string_view key) { keys.emplace_back(key); });
    EXPECT_TRUE(operation->isReady());
    operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
    operation->start();
    operation->start();  // a second start is ignored
    ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
    // One ready change, two executing changes and one finished change make a single run; the
    // ignored second start adds no keys.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"isReady", "isExecuting", "isExecuting", "isFinished"}));
    std::lock_guard lock(namesMutex);
    EXPECT_EQ(names, (std::vector<std::string>{"org.plastinka.networking.operation.start",
                                               "org.plastinka.networking.operation.finish"}));
}

// Cancels at three moments (before start, during the exchange, after it but before delivery), and
// in none of them may a callback run.
TEST_F(RequestOperationTest, CancelledOperationsCallNothing) {
    // Before start: finishes at start, without a request.
    Outcome before;
    auto early = JSONRequestOperation::create(main, get("/list"));
    early->setCompletionBlockWithSuccess(before.success(), before.failure());
    early->cancel();
    // Cancelling before start leaves the operation ready; start then finishes it at once without
    // sending a request.
    EXPECT_TRUE(early->isReady());
    early->start();
    // Polling without pumping keeps any queued callback from running before the later checks.
    ASSERT_TRUE(test::waitWithoutPumping([&] { return early->isFinished(); }));

    // While the server holds the request.
    Outcome during;
    auto running = JSONRequestOperation::create(main, get("/hold"));
    running->setCompletionBlockWithSuccess(during.success(), during.failure());
    running->start();
    // Waits until the server holds the request, so the cancel falls in the middle of the exchange.
    ASSERT_TRUE(test::waitWithoutPumping([&] { return held.load() == 1; }));
    running->cancel();
    ASSERT_TRUE(test::waitWithoutPumping([&] { return running->isFinished(); }));
    // The cancelled error is recorded on the operation even though no callback reports it.
    EXPECT_EQ(running->error()->code, URLErrorCancelled);

    // After the exchange ended but before its callback ran on the main thread.
    Outcome after;
    auto late = HTTPRequestOperation::create(main, get("/list"));
    late->setCompletionBlockWithSuccess(after.success(), after.failure());
    late->start();
    // Finished while main is not pumped, so its callback is still queued when cancel comes.
    ASSERT_TRUE(test::waitWithoutPumping([&] { return late->isFinished(); }));
    late->cancel();

    // A control operation proves the main queue was pumped past all of them.
    Outcome control;
    auto last = HTTPRequestOperation::create(main, get("/list"));
    last->setCompletionBlockWithSuccess(control.success(), control.failure());
    last->start();
    ASSERT_TRUE(main.runUntil([&] { return control.calls() > 0; }, 30));
    // Drains any task queued after the control's callback.
    main.runPending();
    EXPECT_EQ(before.calls(), 0);
    EXPECT_EQ(during.calls(), 0);
    EXPECT_EQ(after.calls(), 0);
    EXPECT_EQ(server.requestCount(), 3u);  // the early one never reached the server
    // Lets the blocked /hold handler return instead of waiting out its limit.
    server.release();
}

}  // namespace
}  // namespace plastinka
