// Each fault switch, the request log and the admin guard.
#include <chrono>

#include "ContractSupport.h"

using namespace contract;
using plastinka::testing::FaultRule;
using plastinka::testing::LocalServiceOptions;

namespace {

// The suite shares one service, so SetUp resets it before each test; the request-log test below
// counts exactly three requests and depends on this reset.
class ServiceFaults : public SharedService {
  protected:
    void SetUp() override { service().reset(); }
    std::string profilesPath() { return "/method/getProfiles?uid=1&access_token=" + token(); }
    HttpReply profiles() { return service().get(profilesPath()); }
    // Reads the number after "Content-Length: ", which is 16 characters long, so "Content-Length:
    // 10" gives 10; the result is npos when that exact header text is absent.
    size_t contentLength(const std::string& head) {
        const size_t at = head.find("Content-Length: ");
        return at == std::string::npos ? std::string::npos : std::stoul(head.substr(at + 16));
    }
};

TEST_F(ServiceFaults, DelayStatusAndContentTypeForTheGivenTimes) {
    const std::string normal = profiles().body;

    FaultRule delay;
    delay.path = "/method/getProfiles";
    // A 400 ms delay is checked against 380 ms to leave room for clock granularity; the body must
    // stay the same.
    delay.delayMs = 400;
    service().setFault(delay);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(profiles().body, normal);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(380));

    FaultRule status;
    status.path = "/method/";
    status.status = 503;
    // times=2 makes the first two matching requests answer 503, and the third gets the normal 200.
    status.times = 2;
    service().setFault(status);
    EXPECT_EQ(profiles().status, 503);
    EXPECT_EQ(profiles().status, 503);
    EXPECT_EQ(profiles().status, 200);

    FaultRule type;
    type.path = "/method/getProfiles";
    type.contentType = "text/html";
    // Only the header changes and the body stays the same; the request after it has the JSON type
    // again, so this rule lasted for one request.
    service().setFault(type);
    const HttpReply typed = profiles();
    EXPECT_EQ(typed.header("Content-Type"), "text/html");
    EXPECT_EQ(typed.body, normal);
    EXPECT_EQ(profiles().header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(ServiceFaults, RulesMatchByPathPrefixAndCanBeCleared) {
    FaultRule always;
    always.path = "/method/audio.get";
    always.status = 500;
    // times=-1 keeps the rule until clearFaults(): all three audio.get calls get 500, while
    // getProfiles does not start with the rule's path and stays 200.
    always.times = -1;
    service().setFault(always);
    EXPECT_EQ(profiles().status, 200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(service().get("/method/audio.get?access_token=" + token()).status, 500);
    }
    // "/method/audio.get" is also a prefix of "/method/audio.getAlbums".
    EXPECT_EQ(service().get("/method/audio.getAlbums?access_token=" + token()).status, 500);
    service().clearFaults();
    EXPECT_EQ(service().get("/method/audio.get?access_token=" + token()).status, 200);
}

TEST_F(ServiceFaults, BodiesThatAreNotJsonOrCutShort) {
    FaultRule notJson;
    notJson.path = "/method/getProfiles";
    // The status and JSON content type stay normal, but the body does not parse; parse without
    // exceptions returns a discarded value.
    notJson.notJson = true;
    service().setFault(notJson);
    const HttpReply html = profiles();
    EXPECT_EQ(html.status, 200);
    EXPECT_EQ(html.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(Json::parse(html.body, nullptr, false).is_discarded());

    FaultRule cut;
    cut.path = "/method/getProfiles";
    // cutAfter makes a short answer that is still consistent: Content-Length says 10 and exactly
    // the first 10 bytes follow.
    cut.cutAfter = 10;
    service().setFault(cut);
    const RawReply raw = rawGet(service().baseUrl(), profilesPath());
    EXPECT_EQ(contentLength(raw.head), 10u);
    EXPECT_EQ(raw.body, profiles().body.substr(0, 10));

    FaultRule given;
    given.path = "/method/getProfiles";
    // body replaces the whole answer with the given text.
    given.body = "[1,2";
    service().setFault(given);
    EXPECT_EQ(profiles().body, "[1,2");
}

TEST_F(ServiceFaults, DroppedConnectionAndMissingLength) {
    const std::string full = profiles().body;

    FaultRule drop;
    drop.path = "/method/getProfiles";
    // dropAfter announces the full length in the head but closes after 7 bytes; rawGet reads until
    // the close, so it sees just those 7.
    drop.dropAfter = 7;
    service().setFault(drop);
    const RawReply dropped = rawGet(service().baseUrl(), profilesPath());
    EXPECT_NE(dropped.head.find("200 OK"), std::string::npos) << dropped.head;
    EXPECT_EQ(contentLength(dropped.head), full.size());
    EXPECT_EQ(dropped.body, full.substr(0, 7));

    FaultRule unsized;
    unsized.path = "/audio/";
    // With no length the stream is sent chunked; the raw read shows the chunked header, and the
    // client fetch below must decode it into the same bytes as a plain fetch.
    unsized.noContentLength = true;
    service().setFault(unsized);
    const RawReply chunked = rawGet(service().baseUrl(), "/audio/1.mp3");
    EXPECT_EQ(contentLength(chunked.head), std::string::npos) << chunked.head;
    EXPECT_NE(chunked.head.find("Transfer-Encoding: chunked"), std::string::npos);
    service().setFault(unsized);
    const HttpReply decoded = service().get("/audio/1.mp3");
    EXPECT_EQ(decoded.body, service().get("/audio/1.mp3").body);
    // More than 10000 bytes, so the match compares a real stream and not two empty bodies.
    EXPECT_GT(decoded.body.size(), 10000u);
}

TEST_F(ServiceFaults, RequestsAreRecordedInOrderWithHeaders) {
    // Three requests in order; header lookups ignore case, as "authorization" finds
    // "Authorization".
    profiles();
    service().get("/method/audio.get?uid=1&access_token=" + token(),
                  {{"Authorization", "Token token=\"abc\""}, {"Accept-Language", "ru"}});
    service().get("/blank.html");
    const auto all = service().requests();
    ASSERT_EQ(all.size(), 3u);  // admin calls are not recorded
    EXPECT_EQ(all[0].path, "/method/getProfiles");
    EXPECT_EQ(all[1].method, "GET");
    EXPECT_EQ(all[1].path, "/method/audio.get");
    EXPECT_EQ(all[1].param("uid"), "1");
    EXPECT_EQ(all[1].header("authorization"), "Token token=\"abc\"");
    EXPECT_EQ(all[1].header("Accept-Language"), "ru");
    EXPECT_EQ(all[2].path, "/blank.html");
    EXPECT_LT(all[0].sequence, all[1].sequence);
    // requests() with an argument keeps only paths starting with that prefix.
    EXPECT_EQ(service().requests("/method/audio").size(), 1u);
}

// Without the admin flag the admin paths answer 404, and token() throws.
TEST(ServiceAdmin, AbsentWithoutTheAdminFlag) {
    LocalServiceOptions options;
    options.admin = false;
    LocalService service(options);
    EXPECT_EQ(service.get("/_admin/token?user_id=1").status, 404);
    EXPECT_EQ(service.get("/_admin/requests").status, 404);
    EXPECT_THROW(service.token(), std::runtime_error);
}

}  // namespace
