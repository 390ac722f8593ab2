// ServiceApi against a real local service: what reaches the wire for every
// method, the escaping of typed texts, refused identifiers, the shared
// client's cancellation, and every kind of broken answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "LocalService.h"
#include "Waiting.h"
#include "access/ServiceApi.h"
#include "net/HTTPClient.h"
#include "platform/QtMainQueue.h"
#include "platform/transport/URLError.h"

namespace plastinka::testing {
namespace {

// What one request reported.
struct Outcome {
    // Each callback increments this, so run() can check that exactly one of success or failure
    // fired for a request.
    int calls = 0;
    // Starts true and is ANDed with every callback's thread check, so a single call delivered off
    // the main thread leaves it false.
    bool onMainThread = true;
    bool succeeded = false;
    // Set only by the success callback; it stays empty on failure, and it can also be empty on a
    // success whose body gave no value (see the broken-answer cases).
    std::optional<json::Value> answer;
    ErrorRecord error;

    bool done() const { return calls > 0; }
    // False both when no answer arrived and when the answer lacks the key, so a test can check for
    // "response" or "error" without first checking that a value exists.
    bool has(const char* key) const { return answer && answer->find(key); }
};

// One LocalService and its token are shared by the whole suite. Each test resets the service first
// and gets its own ServiceApi bound to this fixture's queue_.
class ServiceApiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static so that argc and argv outlive the application object, as QCoreApplication
        // requires.
        static int argc = 1;
        static char name[] = "access-api-tests";
        static char* argv[] = {name, nullptr};
        // Qt needs a core application before threads and the queue are used; another suite in the
        // same process may already have made one, so at most one is created.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        service_ = new LocalService();
        // Read once; every test passes token_ as the account's access token.
        token_ = service_->token();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        // Reset before the config is built, so requests recorded by the previous test are not
        // counted here.
        service_->reset();
        std::string error;
        // forService derives the API base from the local service's address; on refusal it fills
        // error, which the assertion prints.
        auto config = ServiceConfig::forService(service_->baseUrl(), &error);
        ASSERT_TRUE(config) << error;
        // A fresh ServiceApi for each test, so nothing pending in one test's client can answer
        // into the next.
        api_ = std::make_unique<ServiceApi>(queue_, *config);
    }

    // Callbacks that record into a fresh outcome.
    std::pair<ServiceApi::Success, ServiceApi::Failure> record(std::shared_ptr<Outcome>& out) {
        // A new Outcome on every call. The lambdas capture the shared_ptr by value, so a callback
        // that arrives late still writes into live memory.
        out = std::make_shared<Outcome>();
        // The application's thread counts as the main thread that every answer must be delivered
        // on.
        QThread* main = QCoreApplication::instance()->thread();
        auto success = [out, main](const std::optional<json::Value>& answer) {
            ++out->calls;
            out->onMainThread &= QThread::currentThread() == main;
            out->succeeded = true;
            out->answer = answer;
        };
        auto failure = [out, main](const ErrorRecord& error) {
            ++out->calls;
            out->onMainThread &= QThread::currentThread() == main;
            out->error = error;
        };
        return {success, failure};
    }

    // Runs one call to its end.
    std::shared_ptr<Outcome> run(
        const std::function<void(ServiceApi&, ServiceApi::Success, ServiceApi::Failure)>& call) {
        std::shared_ptr<Outcome> out;
        auto [success, failure] = record(out);
        call(*api_, success, failure);
        // waitUntil returns false if the outcome never completes. EXPECT rather than ASSERT still
        // returns out, so the caller can inspect it.
        EXPECT_TRUE(waitUntil([&] { return out->done(); })) << "no answer";
        // Exactly one callback: a request must never report both success and failure, or report
        // twice.
        EXPECT_EQ(out->calls, 1);
        EXPECT_TRUE(out->onMainThread);
        return out;
    }

    static LocalService* service_;
    static std::string token_;
    QtMainQueue queue_;
    std::unique_ptr<ServiceApi> api_;
};

LocalService* ServiceApiTest::service_ = nullptr;
std::string ServiceApiTest::token_;

TEST_F(ServiceApiTest, EveryMethodSendsItsExactPathQueryAndHeader) {
    const std::string T = token_;
    // Real identifiers of the demo account first.
    auto list = run([&](ServiceApi& api, auto s, auto f) { api.audioGet("1", T, s, f); });
    // The list supplies real identifiers. aid and next are the first two recordings, because
    // reorder needs two different ones; oid is the first recording's owner.
    ASSERT_TRUE(list->has("response"));
    const json::Value& first = list->answer->find("response")->asList()[0];
    const std::string aid = first.find("aid")->numberText();
    const std::string next = list->answer->find("response")->asList()[1].find("aid")->numberText();
    const std::string oid = first.find("owner_id")->numberText();
    auto albums = run([&](ServiceApi& api, auto s, auto f) { api.audioGetAlbums("1", T, s, f); });
    ASSERT_TRUE(albums->has("response"));
    // The album ids are read from the second entry of the album list, so at least two entries must
    // exist.
    ASSERT_GE(albums->answer->find("response")->size(), 2u);
    const std::string album =
        albums->answer->find("response")->asList()[1].find("album_id")->numberText();

    // One method call, together with the exact path and query (in parameter order) the service
    // must receive, and whether the token also travels in an Authorization header.
    struct Row {
        std::function<void(ServiceApi&, ServiceApi::Success, ServiceApi::Failure)> call;
        std::string path;
        std::string query;
        bool tokenHeader;
    };
    // Only getProfiles and audioDelete add the Authorization header; all the other methods carry
    // the token in the query alone. audioGetAlbum sends the same request through the Own client
    // and through the Shared client.
    const std::vector<Row> rows = {
        {[&](ServiceApi& a, auto s, auto f) { a.getProfiles("1", T, s, f); }, "/method/getProfiles",
         "uid=1&access_token=" + T, true},
        {[&](ServiceApi& a, auto s, auto f) { a.audioGet("1", T, s, f); }, "/method/audio.get",
         "uid=1&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) {
             a.audioGetAlbum(album, "1", T, ServiceApi::Client::Own, s, f);
         },
         "/method/audio.get", "album_id=" + album + "&uid=1&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) {
             a.audioGetAlbum(album, "1", T, ServiceApi::Client::Shared, s, f);
         },
         "/method/audio.get", "album_id=" + album + "&uid=1&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioGetAlbums("1", T, s, f); },
         "/method/audio.getAlbums", "uid=1&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioSearch("road", T, s, f); },
         "/method/audio.search", "q=road&access_token=" + T + "&count=200&auto_complete=1", false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioAdd(aid, oid, T, s, f); }, "/method/audio.add",
         "aid=" + aid + "&oid=" + oid + "&access_token=" + T + "&count=50", false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioReorder(aid, next, "0", T, s, f); },
         "/method/audio.reorder", "aid=" + aid + "&after=" + next + "&before=0&access_token=" + T,
         false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioMoveToAlbum(album, aid + ",", T, s, f); },
         "/method/audio.moveToAlbum", "album_id=" + album + "&aids=" + aid + ",&access_token=" + T,
         false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioAddAlbum("Новый", T, s, f); },
         "/method/audio.addAlbum", "title=%D0%9D%D0%BE%D0%B2%D1%8B%D0%B9&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) { a.audioDeleteAlbum(album, T, s, f); },
         "/method/audio.deleteAlbum", "album_id=" + album + "&access_token=" + T, false},
        {[&](ServiceApi& a, auto s, auto f) { a.usersGet("1", T, s, f); }, "/method/users.get",
         "uids=1&access_token=" + T + "&fields=photo,photo_medium,photo_big,photo_rec", false},
        // Last: it takes a recording away from the account.
        {[&](ServiceApi& a, auto s, auto f) { a.audioDelete(aid, oid, T, s, f); },
         "/method/audio.delete", "aid=" + aid + "&oid=" + oid + "&access_token=" + T + "&count=50",
         true},
    };
    // Each row starts from a reset service, so requests("/method/") holds that row's single
    // request and nothing else.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + "?" + row.query);
        service_->reset();
        auto out = run(row.call);
        // The service accepted every request as it was formed.
        EXPECT_TRUE(out->has("response")) << out->error.description;
        auto received = service_->requests("/method/");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, "GET");
        EXPECT_EQ(received[0].path, row.path);
        EXPECT_EQ(received[0].query, row.query);
        // With the header expected, its value is Token token="<token>" including the quotes;
        // otherwise it is compared with an empty string.
        EXPECT_EQ(received[0].header("Authorization"),
                  row.tokenHeader ? "Token token=\"" + T + "\"" : "");
    }
}

// Typed text is percent-encoded as a whole. For example, "a&count=1" must arrive as a%26count%3D1,
// giving one q value and no second count. The unreserved characters (letters, digits, '-', '_',
// '.', '~') pass through unchanged, and an empty text gives an empty value.
TEST_F(ServiceApiTest, TypedTextsAreEscapedWholeAndArriveUnchanged) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"a&count=1", "a%26count%3D1"},
        {"x+y#z?w", "x%2By%23z%3Fw"},
        {"два слова", "%D0%B4%D0%B2%D0%B0%20%D1%81%D0%BB%D0%BE%D0%B2%D0%B0"},
        {"100% / 50", "100%25%20%2F%2050"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        service_->reset();
        // Both methods that take typed text are checked with the same text: audioSearch puts it in
        // q, and audioAddAlbum puts it in title.
        run([&](ServiceApi& a, auto s, auto f) { a.audioSearch(c.text, token_, s, f); });
        run([&](ServiceApi& a, auto s, auto f) { a.audioAddAlbum(c.text, token_, s, f); });
        auto search = service_->requests("/method/audio.search");
        auto album = service_->requests("/method/audio.addAlbum");
        ASSERT_EQ(search.size(), 1u);
        ASSERT_EQ(album.size(), 1u);
        // The query is cut at &access_token= so that only the escaped part is compared. For
        // "x+y#z?w" that part is q=x%2By%23z%3Fw.
        EXPECT_EQ(search[0].query.substr(0, search[0].query.find("&access_token=")),
                  "q=" + c.escaped);
        EXPECT_EQ(album[0].query.substr(0, album[0].query.find("&access_token=")),
                  "title=" + c.escaped);
        // Nothing typed added or replaced a parameter.
        EXPECT_EQ(search[0].param("q"), c.text);
        // count is still 200 even for the text a&count=1, which shows the typed '&' did not split
        // the query.
        EXPECT_EQ(search[0].param("count"), "200");
        EXPECT_EQ(album[0].param("title"), c.text);
    }
}

TEST_F(ServiceApiTest, UnsafeIdentifiersAreRefusedAndNeverSent) {
    using Call = std::function<void(ServiceApi&, ServiceApi::Success, ServiceApi::Failure)>;
    const std::string T = token_;
    // Each case places a separator, a path, an empty or absent value, a sign, a space, letters or
    // a line break in an identifier. Identifiers must be plain digits, and aids a comma list with
    // no empty items.
    const std::vector<std::pair<std::string, Call>> cases = {
        {"aid with a parameter",
         [&](ServiceApi& a, auto s, auto f) { a.audioAdd("12&oid=3", "1", T, s, f); }},
        {"aid as a path",
         [&](ServiceApi& a, auto s, auto f) { a.audioDelete("../1", "1", T, s, f); }},
        {"empty aid", [&](ServiceApi& a, auto s, auto f) { a.audioDelete("", "1", T, s, f); }},
        {"absent aid",
         [&](ServiceApi& a, auto s, auto f) { a.audioAdd(std::nullopt, "1", T, s, f); }},
        {"negative aid", [&](ServiceApi& a, auto s, auto f) { a.audioAdd("-5", "1", T, s, f); }},
        {"oid with a space",
         [&](ServiceApi& a, auto s, auto f) { a.audioDelete("5", "1 2", T, s, f); }},
        {"uid with a parameter",
         [&](ServiceApi& a, auto s, auto f) { a.audioGet("1&uid=2", T, s, f); }},
        {"uid of letters", [&](ServiceApi& a, auto s, auto f) { a.getProfiles("me", T, s, f); }},
        {"album with a fragment",
         [&](ServiceApi& a, auto s, auto f) {
             a.audioGetAlbum("3#x", "1", T, ServiceApi::Client::Own, s, f);
         }},
        {"album id as text",
         [&](ServiceApi& a, auto s, auto f) { a.audioDeleteAlbum("abc", T, s, f); }},
        {"reorder neighbour",
         [&](ServiceApi& a, auto s, auto f) { a.audioReorder("1", "0", "2;3", T, s, f); }},
        {"aids with a gap",
         [&](ServiceApi& a, auto s, auto f) { a.audioMoveToAlbum("0", "1,,2", T, s, f); }},
        {"aids starting with a comma",
         [&](ServiceApi& a, auto s, auto f) { a.audioMoveToAlbum("0", ",1", T, s, f); }},
        {"aids with a letter",
         [&](ServiceApi& a, auto s, auto f) { a.audioMoveToAlbum("0", "1,a", T, s, f); }},
        {"aid with a line break",
         [&](ServiceApi& a, auto s, auto f) {
             // A line break inside an identifier must not produce a second log line that looks
             // like a separate error report.
             a.audioAdd("1\nError Code: 0 - forged", "1", T, s, f);
         }},
        {"users with a parameter",
         [&](ServiceApi& a, auto s, auto f) { a.usersGet("1&fields=x", T, s, f); }},
    };
    // Captures log output for the whole loop, so the refusal lines of all cases can be counted
    // afterwards.
    LogCapture log;
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        std::shared_ptr<Outcome> out;
        auto [success, failure] = record(out);
        call(*api_, success, failure);
        // Reported like an answer: later, on the main thread.
        EXPECT_EQ(out->calls, 0);
        ASSERT_TRUE(waitUntil([&] { return out->done(); }));
        EXPECT_FALSE(out->succeeded);
        EXPECT_EQ(out->error.domain, ServiceApi::kServiceApiErrorDomain);
        // Refusals use the API's own domain with kInvalidArgument, so they can be told apart from
        // transport errors.
        EXPECT_EQ(out->error.code, ServiceApi::kInvalidArgument);
    }
    auto refusals = log.matching("refused to send");
    // Exactly one "refused to send" line for each case, with none missing and none extra.
    EXPECT_EQ(refusals.size(), cases.size());
    // A value cannot break the log into forged lines.
    for (const std::string& line : refusals) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // requests() without a path covers every path, so no refused call reached the service.
    EXPECT_TRUE(service_->requests().empty());
}

TEST_F(ServiceApiTest, WithoutTokenOrUserTheServiceAnswersWithAnError) {
    // A first start: nothing stored yet. The request still goes out, and the
    // service's refusal is what sends the user to the sign-in page.
    auto out =
        run([](ServiceApi& a, auto s, auto f) { a.getProfiles(std::nullopt, std::nullopt, s, f); });
    // Missing token and user are not refused on the client side: the call succeeds and carries the
    // service's error envelope.
    ASSERT_TRUE(out->succeeded);
    EXPECT_TRUE(out->has("error"));
    auto received = service_->requests("/method/");
    ASSERT_EQ(received.size(), 1u);
    // Absent values are sent as empty parameters rather than left out.
    EXPECT_EQ(received[0].query, "uid=&access_token=");
}

// audioGet and audioSearch go through the shared client, so the newer search cancels the older,
// held list request. The Own-client album request is left to finish.
TEST_F(ServiceApiTest, OnlyTheNewestSharedRequestAnswers) {
    FaultRule late;
    late.path = "/method/audio.get";
    // Each matching request is held for 600 ms before its answer, long enough for the search to
    // overtake it.
    late.delayMs = 600;
    // Every list request is held: the album request below goes to the same
    // path, and may reach the service first.
    late.times = -1;
    service_->setFault(late);
    std::shared_ptr<Outcome> older, newer, own;
    auto [s1, f1] = record(older);
    auto [s2, f2] = record(newer);
    auto [s3, f3] = record(own);
    api_->audioGet("1", token_, s1, f1);
    // An own-client request is never cancelled by the shared one.
    api_->audioGetAlbum("1", "1", token_, ServiceApi::Client::Own, s3, f3);
    // Gives the first two requests 0.1 s to go out before the search replaces the older one.
    spin(0.1);
    api_->audioSearch("road", token_, s2, f2);
    ASSERT_TRUE(waitUntil([&] { return newer->done() && own->done(); }));
    spin(0.8);  // longer than the older one's delay
    // Zero calls: a cancelled request reports neither success nor failure.
    EXPECT_EQ(older->calls, 0);
    EXPECT_TRUE(newer->has("response"));
    EXPECT_EQ(own->calls, 1);
    EXPECT_TRUE(own->succeeded);
}

// Which callback each broken answer reaches. Problems in the body (an error envelope, non-JSON, a
// truncated body) still succeed, the last two with no value. A 500 status, a wrong content type
// and a dropped connection fail.
TEST_F(ServiceApiTest, BrokenAnswersReachTheRightCallback) {
    struct Case {
        std::string name;
        FaultRule rule;
        bool succeeds;
        bool hasValue;
        long code;  // of the failure
    };
    const std::string path = "/method/getProfiles";
    // Builds a rule aimed at getProfiles, with the fields changed by set.
    auto rule = [&](const std::function<void(FaultRule&)>& set) {
        FaultRule r;
        r.path = path;
        set(r);
        return r;
    };
    const std::vector<Case> cases = {
        {"error envelope",
         rule([](FaultRule& r) { r.body = R"({"error":{"error_code":5,"error_msg":"no"}})"; }),
         true, true, 0},
        {"not JSON", rule([](FaultRule& r) { r.notJson = true; }), true, false, 0},
        {"cut short", rule([](FaultRule& r) { r.cutAfter = 5; }), true, false, 0},
        {"status 500", rule([](FaultRule& r) { r.status = 500; }), false, false,
         URLErrorBadServerResponse},
        {"wrong content type", rule([](FaultRule& r) { r.contentType = "text/html"; }), false,
         false, URLErrorCannotDecodeContentData},
        {"dropped connection", rule([](FaultRule& r) { r.dropAfter = 3; }), false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->reset();
        service_->setFault(c.rule);
        auto out = run([&](ServiceApi& a, auto s, auto f) { a.getProfiles("1", token_, s, f); });
        EXPECT_EQ(out->succeeded, c.succeeds) << out->error.description;
        EXPECT_EQ(out->answer.has_value(), c.hasValue);
        // Only the error envelope carries a value; the service's message must pass through
        // unchanged.
        if (c.name == "error envelope") {
            EXPECT_EQ(out->answer->find("error")->find("error_msg")->asString(), "no");
        }
        if (!c.succeeds) {
            EXPECT_FALSE(out->error.description.empty());
            // A code of 0 leaves the failure code unchecked, so the dropped connection is checked
            // only for having a description.
            if (c.code != 0) {
                EXPECT_EQ(out->error.code, c.code);
            }
        }
    }
}

// Outside the fixture, so it creates its own application if none exists yet and its own
// TLS-enabled local service.
TEST(ServiceApiTls, SpeaksHttpsWithTheConfiguredAuthority) {
    static int argc = 1;
    static char name[] = "access-api-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    LocalServiceOptions options;
    options.tls = true;
    LocalService secure(options);
    std::string error;
    auto config = ServiceConfig::forService(secure.baseUrl(), &error);
    ASSERT_TRUE(config) << error;
    // The https scheme of the service's address is kept in the API base.
    ASSERT_EQ(config->apiBase.rfind("https://", 0), 0u);
    QtMainQueue queue;

    // Without the authority the certificate is refused.
    std::optional<ErrorRecord> refused;
    // With no caFile set, the local service's certificate is not accepted, so the failure callback
    // must fire.
    ServiceApi untrusting(queue, *config);
    untrusting.getProfiles(
        "1", secure.token(), [](auto&) {}, [&](const ErrorRecord& e) { refused = e; });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));

    // Pointing the same config at the local service's authority file lets the next client through.
    config->caFile = secure.caFile();
    ServiceApi api(queue, *config);
    std::optional<json::Value> answer;
    bool answered = false;
    api.audioGet(
        "1", secure.token(),
        [&](const std::optional<json::Value>& a) { answer = a, answered = true; },
        [&](const ErrorRecord& e) { ADD_FAILURE() << e.description, answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    ASSERT_TRUE(answer && answer->find("response"));
    // The local service's list for user 1 has 40 entries.
    EXPECT_EQ(answer->find("response")->size(), 40u);
}

}  // namespace
}  // namespace plastinka::testing
