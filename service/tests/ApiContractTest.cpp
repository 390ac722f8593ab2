// Answer shapes, the error envelope, token checks and bad input, against the
// real program with its demo data.
#include "ContractSupport.h"

using namespace contract;

namespace {

// All tests in this suite share one running service and one token, set up by SharedService.
class ServiceApi : public SharedService {};

// The demo account 1 must come back as exactly one profile with its demo names. Each photo field
// must then be a URL on the service itself that serves a PNG image.
TEST_F(ServiceApi, ProfilesAndPhotos) {
    const Json profiles = response(service(), "getProfiles", "uid=1", token());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]["uid"], 1);
    EXPECT_EQ(profiles[0]["first_name"], "Алексей");
    EXPECT_EQ(profiles[0]["last_name"], "Смирнов");

    const Json users = response(service(), "users.get",
                                "uids=1&fields=photo,photo_medium,photo_big,photo_rec", token());
    ASSERT_EQ(users.size(), 1u);
    for (const char* field : {"photo", "photo_medium", "photo_big", "photo_rec"}) {
        const std::string url = users[0][field].get<std::string>();
        // An rfind starting at position 0 succeeds only at the start of the string, so this is a
        // starts-with test for the base URL followed by a slash.
        ASSERT_EQ(url.rfind(service().baseUrl() + "/", 0), 0u) << url;
        const HttpReply image = service().get(url.substr(service().baseUrl().size()));
        EXPECT_EQ(image.status, 200) << url;
        EXPECT_EQ(image.header("Content-Type"), "image/png");
        // Compares the first eight bytes against the PNG file signature.
        EXPECT_EQ(image.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    // Fields not asked for are not sent.
    const Json plain = response(service(), "users.get", "uids=1&fields=photo_big", token());
    EXPECT_TRUE(plain[0].contains("photo_big"));
    EXPECT_FALSE(plain[0].contains("photo"));
}

TEST_F(ServiceApi, AudioGetListsRecordsWithTheirKeys) {
    const Json list = response(service(), "audio.get", "uid=1", token());
    ASSERT_TRUE(list.is_array());
    ASSERT_GE(list.size(), 35u);
    // Unlike audio.getAlbums and audio.search, audio.get returns the records alone, with no count
    // in front.
    ASSERT_TRUE(list[0].is_object()) << "audio.get has no leading count";
    int inAlbum = 0, twoDashes = 0, cyrillic = 0;
    for (const Json& r : list) {
        EXPECT_TRUE(r["aid"].is_number_integer());
        EXPECT_EQ(r["owner_id"], 1);
        EXPECT_TRUE(r["artist"].is_string());
        EXPECT_TRUE(r["title"].is_string());
        // Durations must be between 3 and 20 seconds.
        EXPECT_GE(r["duration"].get<int>(), 3);
        EXPECT_LE(r["duration"].get<int>(), 20);
        EXPECT_EQ(r["url"], service().baseUrl() + "/audio/" +
                                std::to_string(r["aid"].get<int64_t>()) + ".mp3");
        if (r.contains("album")) {
            EXPECT_TRUE(r["album"].is_number_integer());
            ++inAlbum;
        }
        const std::string title = r["title"];
        // Different first and last positions of " - " mean the title contains it at least twice.
        if (title.find(" - ") != title.rfind(" - ")) ++twoDashes;
        // A first byte of 0xD0 or above is taken as the start of a two-byte UTF-8 Cyrillic letter.
        if (static_cast<unsigned char>(r["artist"].get<std::string>()[0]) >= 0xD0) ++cyrillic;
    }
    EXPECT_GT(inAlbum, 0);
    // Some records, but not all, must be in an album.
    EXPECT_LT(inAlbum, static_cast<int>(list.size()));
    EXPECT_GT(twoDashes, 0);
    EXPECT_GT(cyrillic, 0);

    // Without uid: the token's own account. With album_id: the members only.
    EXPECT_EQ(response(service(), "audio.get", "", token()), list);
    const Json albums = response(service(), "audio.getAlbums", "uid=1", token());
    // Index 1 is the first album, because index 0 holds the count.
    const int64_t album = albums[1]["album_id"];
    const Json members =
        response(service(), "audio.get", "album_id=" + std::to_string(album) + "&uid=1", token());
    ASSERT_FALSE(members.empty());
    for (const Json& r : members) EXPECT_EQ(r["album"], album);
}

// audio.getAlbums must return a count of 3 followed by three album objects.
TEST_F(ServiceApi, AlbumsAndSearchLeadWithACount) {
    const Json albums = response(service(), "audio.getAlbums", "uid=1", token());
    ASSERT_EQ(albums[0], 3);
    ASSERT_EQ(albums.size(), 4u);
    for (size_t i = 1; i < albums.size(); ++i) {
        EXPECT_TRUE(albums[i]["album_id"].is_number_integer());
        EXPECT_TRUE(albums[i]["title"].is_string());
    }

    // Case-insensitive, Cyrillic included.
    const Json upper =
        response(service(), "audio.search",
                 "q=" + percentEncode("ЗВЕЗДА") + "&count=200&auto_complete=1", token());
    const Json lower =
        response(service(), "audio.search",
                 "q=" + percentEncode("звезда") + "&count=200&auto_complete=1", token());
    // Search must ignore case for Cyrillic as well, so both spellings must give identical answers.
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(lower[0], 15);
    ASSERT_EQ(lower.size(), 16u);
    for (size_t i = 1; i < lower.size(); ++i) EXPECT_EQ(lower[i]["title"], "Звезда");
    // Ё is checked on its own, because it lies outside the main block of Cyrillic capital letters.
    const Json yo = response(service(), "audio.search", "q=" + percentEncode("ЁЖИК"), token());
    EXPECT_EQ(yo[0], 1);
    EXPECT_EQ(yo[1]["title"], "Ёжик в тумане");

    // At most `count`, never more than 200, the leading count is the total.
    const Json all = response(service(), "audio.search", "q=%20&count=500", token());
    EXPECT_GE(all[0].get<int>(), 340);
    EXPECT_EQ(all.size(), 201u);
    const Json few = response(service(), "audio.search",
                              "q=" + percentEncode("Loopbacks") + "&count=1", token());
    // The total counts every match (2) even though count=1 returns only one record.
    EXPECT_EQ(few[0], 2);
    EXPECT_EQ(few.size(), 2u);
    // No match gives only the count 0.
    EXPECT_EQ(response(service(), "audio.search", "q=qwertyuiop", token()), Json::array({0}));
}

// token(1, -1) produces a token for account 1 that has already expired. Every method is tried with
// no token, a malformed one, an unknown one and the expired one. Each attempt must give error 5
// with the same fixed message.
TEST_F(ServiceApi, EveryMethodChecksTheToken) {
    const std::string expired = service().token(1, -1);
    const std::vector<std::pair<std::string, std::string>> methods{
        {"getProfiles", "uid=1"},
        {"users.get", "uids=1"},
        {"audio.get", "uid=1"},
        {"audio.getAlbums", "uid=1"},
        {"audio.search", "q=a"},
        {"audio.add", "aid=41&oid=100"},
        {"audio.delete", "aid=1&oid=1"},
        {"audio.reorder", "aid=1&after=2&before=0"},
        {"audio.moveToAlbum", "album_id=0&aids=1"},
        {"audio.addAlbum", "title=x"},
        {"audio.deleteAlbum", "album_id=1"}};
    for (const auto& [method, query] : methods) {
        for (const std::string& bad :
             {std::string(), std::string("***"), std::string("0123abc"), expired}) {
            const Json answer = callMethod(service(), method, query, bad);
            EXPECT_EQ(errorCode(answer), 5) << method << " with '" << bad << "'";
            EXPECT_EQ(answer["error"]["error_msg"],
                      "User authorization failed: invalid access_token.");
        }
    }
    // The header form works too; a bad one in the header is refused the same.
    const HttpReply good = service().get("/method/getProfiles?uid=1",
                                         {{"Authorization", "Token token=\"" + token() + "\""}});
    EXPECT_TRUE(Json::parse(good.body).contains("response"));
    const HttpReply bad =
        service().get("/method/getProfiles?uid=1", {{"Authorization", "Token token=\"nope\""}});
    EXPECT_EQ(Json::parse(bad.body)["error"]["error_code"], 5);
}

// A call missing aid must give error 100 with a message naming aid. request_params must echo the
// method but never access_token, and the token must not appear anywhere in the answer.
TEST_F(ServiceApi, ErrorEnvelopeNamesTheParameterAndHidesTheToken) {
    const Json answer = callMethod(service(), "audio.delete", "oid=1", token());
    ASSERT_EQ(errorCode(answer), 100);
    EXPECT_NE(answer["error"]["error_msg"].get<std::string>().find("aid"), std::string::npos);
    const Json params = answer["error"]["request_params"];
    bool sawMethod = false;
    for (const Json& p : params) {
        EXPECT_NE(p["key"], "access_token");
        if (p["key"] == "method") sawMethod = p["value"] == "audio.delete";
    }
    EXPECT_TRUE(sawMethod);
    EXPECT_EQ(answer.dump().find(token()), std::string::npos);
}

// Each case gives the expected error code and, unless named is empty, a word the error message
// must contain. Code 100 is expected for bad or missing parameters, 113 for an unknown user, and 3
// for an unknown or empty method.
TEST_F(ServiceApi, BadInputGivesACleanError) {
    struct Case {
        std::string method, query, named;
        int code;
    };
    const std::vector<Case> cases{
        {"audio.get", "uid=abc", "uid", 100},
        {"audio.get", "uid=99999", "", 113},
        {"audio.get", "album_id=12345678", "album_id", 100},
        {"audio.get", "uid=1&count=-5", "count", 100},
        {"audio.search", "count=5", "q", 100},
        {"audio.search", "q=%FF%FE", "q", 100},
        {"audio.addAlbum", "title=%D0", "title", 100},
        {"audio.addAlbum", "title=", "title", 100},
        {"audio.reorder", "aid=1", "after", 100},
        {"audio.reorder", "aid=1&after=99999999", "aid", 100},
        {"audio.moveToAlbum", "album_id=1&aids=1,x", "aids", 100},
        {"audio.moveToAlbum", "album_id=1&aids=,", "aids", 100},
        {"audio.add", "aid=1", "oid", 100},
        {"audio.frobnicate", "", "", 3},
        {"", "", "", 3},
    };
    for (const Case& c : cases) {
        const Json answer = callMethod(service(), c.method, c.query, token());
        EXPECT_EQ(errorCode(answer), c.code) << c.method << "?" << c.query;
        if (!c.named.empty()) {
            EXPECT_NE(answer["error"]["error_msg"].get<std::string>().find(c.named),
                      std::string::npos)
                << answer.dump();
        }
    }
    // Malformed escapes are taken as they stand.
    EXPECT_EQ(response(service(), "audio.search", "q=%ZZ%25%&count=3", token()), Json::array({0}));
    // Unknown paths are 404; an absurdly long query is refused; the service lives on.
    EXPECT_EQ(service().get("/nothing/here").status, 404);
    // A 20000-character query must be refused with a status of 400 or above. The profile call
    // afterwards checks that the service still answers.
    const HttpReply huge = service().get("/method/audio.search?q=" + std::string(20000, 'a') +
                                         "&access_token=" + token());
    EXPECT_GE(huge.status, 400);
    EXPECT_TRUE(response(service(), "getProfiles", "uid=1", token()).is_array());
}

}  // namespace
