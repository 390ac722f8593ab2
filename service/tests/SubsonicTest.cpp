// The Subsonic face of the service over HTTP against a music folder made at
// test time: sign-in of every kind and its refusals, browsing, search paging,
// streams equal to their files, cover art, plays, stars, playlists shared
// with the service's own API, ids that outlive rescans and restarts, and the
// command line's --help.
#include <signal.h>

#include <set>
#include <thread>

#include "SubsonicSupport.h"

using namespace subsonic_test;
using contract::percentEncode;

namespace {

// One suite-wide fixture: every test shares the same folder and running service, so stars, plays
// and playlists made by one test are still there for the tests after it.
class Subsonic : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite: builds the folder and accounts, then starts
    // the service on them.
    static void SetUpTestSuite() {
        setup_.make("plastinka-subsonic");
        service_ = setup_.start();
    }
    // Runs once after the last test: the service is deleted before its folder is removed, so
    // nothing is removed under a running service.
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
        setup_.remove();
    }

    // The "subsonic-response" of a call signed in with the API key.
    static Json rest(const std::string& call, const std::string& query = "") {
        // Adds f=json so the answer comes back as JSON. An extra query is joined with "&" only
        // when it is not empty.
        return raw(call,
                   "apiKey=" + setup_.apiKey + "&f=json" + (query.empty() ? "" : "&" + query));
    }
    // Sends the query exactly as given, with no sign-in added, so callers can test refused or
    // unauthenticated calls. Subsonic errors still arrive with status 200.
    static Json raw(const std::string& call, const std::string& query) {
        const HttpReply reply = service_->get("/rest/" + call + "?" + query);
        EXPECT_EQ(reply.status, 200) << call << "?" << query;
        // With exceptions off, a body that is not JSON parses to a discarded value instead of
        // throwing. The check below then fails and an empty Json is returned.
        const Json json = Json::parse(reply.body, nullptr, false);
        EXPECT_TRUE(json.is_object() && json.contains("subsonic-response")) << reply.body;
        return json.is_object() && json.contains("subsonic-response") ? json["subsonic-response"]
                                                                      : Json();
    }
    // Answers -1 when the answer holds no error, the same value the sign-in cases use to mean
    // "ok".
    static int code(const Json& answer) {
        return answer.contains("error") ? answer["error"]["code"].get<int>() : -1;
    }
    // A missing "status" reads as an empty string, so an empty Json counts as not ok.
    static bool ok(const Json& answer) { return answer.value("status", "") == "ok"; }

    // search3 may return several near matches, so only an exact title match is taken. With no
    // match it records a non-fatal failure and returns null.
    static Json songByTitle(const std::string& title) {
        const Json found = rest("search3", "query=" + percentEncode(title));
        for (const Json& s : found["searchResult3"]["song"]) {
            if (s["title"] == title) return s;
        }
        ADD_FAILURE() << "no song " << title;
        return Json();
    }

    // Both are inline statics so the one setup and service outlive each test object. They are only
    // valid between SetUpTestSuite and TearDownTestSuite.
    static inline MusicSetup setup_;
    static inline LocalService* service_ = nullptr;
};

TEST_F(Subsonic, EveryKindOfSignInAndItsRefusals) {
    // The same salt serves the good and the wrong tokens, so only the password inside the md5
    // differs.
    const std::string salt = "c0ffee12";
    // Builds the "enc:" form, two lowercase hex digits per byte of the password; 's' (0x73)
    // becomes "73".
    const std::string hexPassword = [] {
        std::string out;
        char two[3];
        for (unsigned char c : std::string(MusicSetup::kPassword)) {
            // A buffer of 3 holds the two digits and the terminating NUL.
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    }();
    // Each case pairs a ping query with the error code it must get. Both wrong passwords and the
    // unknown user get the same 40, so a refusal does not reveal whether the account exists.
    struct Case {
        std::string query;
        int expected;  // -1: ok
    } cases[] = {
        {"u=music&p=" + percentEncode(MusicSetup::kPassword), -1},
        {"u=music&p=enc:" + hexPassword, -1},
        {"u=music&p=" + percentEncode(MusicSetup::kAppPassword), -1},
        {"u=music&t=" + md5Hex(std::string(MusicSetup::kAppPassword) + salt) + "&s=" + salt, -1},
        {"apiKey=" + setup_.apiKey, -1},
        {"u=music&p=wrong", 40},
        {"u=nobody&p=wrong", 40},
        {"u=music&p=enc:zz", 40},
        {"u=music&t=" + md5Hex("wrong" + salt) + "&s=" + salt, 40},
        // The account password is a one-way hash: no token sign-in for it.
        {"u=other&t=" + md5Hex(std::string(MusicSetup::kOtherPassword) + salt) + "&s=" + salt, 41},
        {"apiKey=" + std::string(64, 'a'), 44},
        {"apiKey=" + setup_.apiKey + "&u=music", 43},
        {"u=music&p=x&t=y&s=z", 43},
        {"", 10},
        {"p=" + percentEncode(MusicSetup::kPassword), 10},
        {"u=music", 10},
    };
    // An empty query still gets "&f=json", which yields "?&f=json"; the service must accept the
    // leading "&".
    for (const Case& c : cases) {
        const Json answer = raw("ping", c.query + "&f=json");
        if (c.expected < 0) {
            EXPECT_TRUE(ok(answer)) << c.query << ": " << answer.dump();
        } else {
            // A refusal must carry status "failed" as well as the code, not only an error object.
            EXPECT_EQ(answer.value("status", ""), "failed") << c.query;
            EXPECT_EQ(code(answer), c.expected) << c.query << ": " << answer.dump();
        }
    }
}

// Without f the answer is XML. The envelope attributes are looked up as substrings, so their order
// in the tag is free.
TEST_F(Subsonic, AnswersInXmlByDefaultAndJsonWhenAskedWithTheEnvelopeFields) {
    const HttpReply xml = service_->get("/rest/ping.view?apiKey=" + setup_.apiKey);
    EXPECT_EQ(xml.header("Content-Type"), "text/xml; charset=utf-8");
    for (const char* part :
         {"<subsonic-response ", "status=\"ok\"", "version=\"1.16.1\"", "type=\"plastinka\"",
          "serverVersion=", "openSubsonic=\"true\"", "xmlns=\"http://subsonic.org/restapi\""}) {
        EXPECT_NE(xml.body.find(part), std::string::npos) << part << " in " << xml.body;
    }
    // getAlbum without an id must fail with code 10 inside the XML envelope, not with an HTTP
    // error.
    const HttpReply failed = service_->get("/rest/getAlbum?apiKey=" + setup_.apiKey);
    EXPECT_NE(failed.body.find("<error code=\"10\""), std::string::npos) << failed.body;

    const Json json = rest("ping");
    EXPECT_EQ(json["version"], "1.16.1");
    EXPECT_EQ(json["openSubsonic"], true);
    EXPECT_EQ(json["type"], "plastinka");
    // The same call by POST with a form body, as the formPost extension says.
    const HttpReply posted =
        service_->post("/rest/getUser", "apiKey=" + setup_.apiKey + "&f=json&username=music",
                       "application/x-www-form-urlencoded");
    EXPECT_EQ(Json::parse(posted.body)["subsonic-response"]["user"]["username"], "music");
    // Called with no sign-in at all. The set comparison demands exactly these two extension names,
    // no more and no fewer.
    const Json extensions = raw("getOpenSubsonicExtensions", "f=json");
    std::set<std::string> names;
    for (const Json& e : extensions["openSubsonicExtensions"]) names.insert(e["name"]);
    EXPECT_EQ(names, (std::set<std::string>{"apiKeyAuthentication", "formPost"}));
}

TEST_F(Subsonic, ArtistsLeadToAlbumsAndAlbumsToTheirSongsInOrder) {
    // Artists come grouped under index entries, so every group is walked to map each name to its
    // id.
    const Json artists = rest("getArtists")["artists"]["index"];
    std::map<std::string, std::string> artistIds;
    for (const Json& index : artists) {
        for (const Json& a : index["artist"]) artistIds[a["name"]] = a["id"];
    }
    // "Кино" has no tags, so its artist name can only come from its file name.
    ASSERT_TRUE(artistIds.count("Kino") && artistIds.count("Floyd") && artistIds.count("Кино"))
        << artists.dump();
    const Json kino = rest("getArtist", "id=" + artistIds["Kino"])["artist"];
    ASSERT_EQ(kino["album"].size(), 1u);
    EXPECT_EQ(kino["album"][0]["name"], "Ночь");
    EXPECT_EQ(kino["album"][0]["year"], 1986);
    EXPECT_EQ(kino["album"][0]["songCount"], 2);
    // The id is taken as a std::string because a Json value cannot be concatenated to a string
    // directly.
    const Json album = rest("getAlbum", "id=" + kino["album"][0]["id"].get<std::string>())["album"];
    ASSERT_EQ(album["song"].size(), 2u);
    EXPECT_EQ(album["song"][0]["title"], "First");
    EXPECT_EQ(album["song"][1]["title"], "Second");
    EXPECT_EQ(album["song"][0]["genre"], "Rock");
    const Json song = rest("getSong", "id=" + album["song"][1]["id"].get<std::string>())["song"];
    EXPECT_EQ(song["track"], 2);
    EXPECT_EQ(song["suffix"], "mp3");
    EXPECT_EQ(song["artistId"], artistIds["Kino"]);

    // The same tree as folders, as getIndexes clients browse it.
    const Json folder = rest("getMusicDirectory", "id=" + artistIds["Kino"])["directory"];
    ASSERT_EQ(folder["child"].size(), 1u);
    EXPECT_EQ(folder["child"][0]["isDir"], true);
    const Json inner =
        rest("getMusicDirectory", "id=" + folder["child"][0]["id"].get<std::string>())["directory"];
    ASSERT_EQ(inner["child"].size(), 2u);
    EXPECT_EQ(inner["child"][1]["title"], "Second");

    const Json genres = rest("getGenres")["genres"]["genre"];
    ASSERT_EQ(genres.size(), 1u);
    EXPECT_EQ(genres[0]["value"], "Rock");
    EXPECT_EQ(genres[0]["songCount"], 2);
    // getIndexes must group the artists into as many indexes as getArtists does.
    EXPECT_EQ(rest("getIndexes")["indexes"]["index"].size(), artists.size());
    EXPECT_EQ(rest("getMusicFolders")["musicFolders"]["musicFolder"].size(), 1u);
    EXPECT_EQ(rest("getRandomSongs", "size=2")["randomSongs"]["song"].size(), 2u);
    // The API-key account asks about another account and must be refused with 50.
    EXPECT_EQ(code(rest("getUser", "username=other")), 50);
    EXPECT_EQ(rest("getAlbumList2", "type=byGenre&genre=Rock")["albumList2"]["album"].size(), 1u);
    EXPECT_EQ(rest("getAlbumList2", "type=byYear&fromYear=1980&toYear=1990")["albumList2"]["album"]
                  .size(),
              1u);
    // Alphabetical listing has no filter, so it returns every album, three in all.
    EXPECT_EQ(rest("getAlbumList2", "type=alphabeticalByName")["albumList2"]["album"].size(), 3u);
}

TEST_F(Subsonic, SearchPagesThroughTheWholeLibraryWithAnEmptyQuery) {
    // Tries a truly empty query and a pair of double quotes; both must act as "match everything".
    for (const char* empty : {"", "%22%22"}) {
        std::set<std::string> seen;
        // Pages of two songs: with four songs the pages hold 2, 2 and then 0, and the empty page
        // ends the loop.
        for (int offset = 0;; offset += 2) {
            const Json page = rest("search3", std::string("query=") + empty +
                                                  "&songCount=2&artistCount=0&albumCount=0"
                                                  "&songOffset=" +
                                                  std::to_string(offset));
            const Json songs = page["searchResult3"]["song"];
            // insert() answers false for an id already seen, so a song repeated across pages fails
            // here.
            for (const Json& s : songs) EXPECT_TRUE(seen.insert(s["id"]).second) << s.dump();
            if (songs.size() < 2) break;
        }
        EXPECT_EQ(seen.size(), 4u) << empty;
    }
    // A lowercase, partial Cyrillic query must still find the album "Ночь" and its two songs, so
    // matching folds case.
    const Json found = rest("search3", "query=" + percentEncode("ноч"))["searchResult3"];
    EXPECT_EQ(found["album"].size(), 1u);
    EXPECT_EQ(found["song"].size(), 2u);
    EXPECT_EQ(rest("search3", "query=floyd")["searchResult3"]["artist"].size(), 1u);
}

TEST_F(Subsonic, StreamsAreTheFilesAndCoverArtComesFromTagsOrBesideThem) {
    const std::string id = songByTitle("Echoes")["id"];
    const std::string file = readFile(setup_.music / "Floyd" / "echoes.flac");
    const std::string auth = "apiKey=" + setup_.apiKey;
    // With format=raw, both calls must return the FLAC bytes unchanged, whatever maxBitRate asks
    // for.
    for (const char* call : {"stream", "download"}) {
        const HttpReply whole = service_->get(std::string("/rest/") + call + "?" + auth +
                                              "&id=" + id + "&format=raw&maxBitRate=320");
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.body, file) << call;
        EXPECT_EQ(whole.header("Content-Type"), "audio/flac");
    }
    // Byte ranges are inclusive: 100-199 is 100 bytes from offset 100, hence substr(100, 100) and
    // status 206.
    const HttpReply part =
        service_->get("/rest/stream?" + auth + "&id=" + id, {{"Range", "bytes=100-199"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, file.substr(100, 100));

    // The same PNG was put both in the tags of "First" and beside the FLAC as cover.png.
    const std::string picture = readFile(setup_.base / "picture.png");
    const std::string first = songByTitle("First")["id"];
    const HttpReply embedded = service_->get("/rest/getCoverArt?" + auth + "&id=" + first);
    EXPECT_EQ(embedded.header("Content-Type"), "image/png");
    EXPECT_EQ(embedded.body, picture);
    // Made smaller on request: a JPEG whose frame header says 64 pixels wide.
    const HttpReply small =
        service_->get("/rest/getCoverArt?" + auth + "&id=" + first + "&size=64");
    EXPECT_EQ(small.header("Content-Type"), "image/jpeg");
    // Finds the JPEG baseline frame marker FF C0. After it come a two-byte length and a one-byte
    // precision, then height and width as big-endian 16-bit values at offsets 5 and 7.
    const size_t frame = small.body.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const int height = (static_cast<unsigned char>(small.body[frame + 5]) << 8) |
                       static_cast<unsigned char>(small.body[frame + 6]);
    const int width = (static_cast<unsigned char>(small.body[frame + 7]) << 8) |
                      static_cast<unsigned char>(small.body[frame + 8]);
    EXPECT_EQ(width, 64);
    // The height keeps the picture's proportion in integer arithmetic: 64 * 278 / 444 = 17792 /
    // 444, truncated to 40.
    EXPECT_EQ(height, 64 * 278 / 444);
    const std::string meddle = songByTitle("Echoes")["albumId"];
    // An album id finds the cover.png file beside its songs.
    EXPECT_EQ(service_->get("/rest/getCoverArt?" + auth + "&id=" + meddle).body, picture);
    // The untagged file has no picture in tags or beside it, so the answer is an error, not an
    // empty image.
    EXPECT_EQ(
        code(rest("getCoverArt", "id=" + songByTitle("Группа крови")["id"].get<std::string>())),
        70);
}

TEST_F(Subsonic, StarsAndPlaysFeedTheAlbumLists) {
    const Json second = songByTitle("Second");
    const Json echoes = songByTitle("Echoes");
    // One star call marks a song and an album together.
    ASSERT_TRUE(ok(rest("star", "id=" + second["id"].get<std::string>() +
                                    "&albumId=" + echoes["albumId"].get<std::string>())));
    const Json starred = rest("getStarred2")["starred2"];
    ASSERT_EQ(starred["song"].size(), 1u);
    EXPECT_EQ(starred["song"][0]["title"], "Second");
    ASSERT_EQ(starred["album"].size(), 1u);
    EXPECT_EQ(starred["album"][0]["name"], "Meddle");
    EXPECT_EQ(rest("getAlbumList2", "type=starred")["albumList2"]["album"][0]["name"], "Meddle");

    // Three plays of "Second" and one counted play of "Echoes". The submission=false call must not
    // count, which is why frequent[1] expects 1, not 2.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ok(rest("scrobble", "id=" + second["id"].get<std::string>())));
    ASSERT_TRUE(ok(rest("scrobble", "id=" + echoes["id"].get<std::string>())));
    ASSERT_TRUE(
        ok(rest("scrobble", "id=" + echoes["id"].get<std::string>() + "&submission=false")));
    const Json frequent = rest("getAlbumList2", "type=frequent")["albumList2"]["album"];
    ASSERT_EQ(frequent.size(), 2u);
    EXPECT_EQ(frequent[0]["name"], "Ночь");
    EXPECT_EQ(frequent[0]["playCount"], 3);
    EXPECT_EQ(frequent[1]["playCount"], 1);
    // Echoes was played last (its time is the same second or later).
    const Json recent = rest("getAlbumList2", "type=recent")["albumList2"]["album"];
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(rest("getSong", "id=" + second["id"].get<std::string>())["song"]["playCount"], 3);

    ASSERT_TRUE(ok(rest("unstar", "id=" + second["id"].get<std::string>())));
    EXPECT_EQ(rest("getStarred2")["starred2"]["song"].size(), 0u);
}

TEST_F(Subsonic, PlaylistsAreTheAlbumsOfTheServicesOwnApi) {
    // Token for the service's own API, used by the contract calls below.
    const std::string token = service_->token(1);
    const Json first = songByTitle("First"), echoes = songByTitle("Echoes");
    // Made by the Subsonic client, seen by the player's API as an album.
    const Json made =
        rest("createPlaylist", "name=Road%20Trip&songId=" + first["id"].get<std::string>() +
                                   "&songId=" + echoes["id"].get<std::string>());
    ASSERT_TRUE(ok(made)) << made.dump();
    EXPECT_EQ(made["playlist"]["entry"].size(), 2u);
    const std::string playlistId = made["playlist"]["id"];
    const int64_t albumId = std::stoll(playlistId.substr(3));
    const Json albums = contract::response(*service_, "audio.getAlbums", "", token);
    bool listed = false;
    for (const Json& a : albums)
        listed |= a.is_object() && a["album_id"] == albumId && a["title"] == "Road Trip";
    EXPECT_TRUE(listed) << albums.dump();
    const Json members =
        contract::response(*service_, "audio.get", "album_id=" + std::to_string(albumId), token);
    EXPECT_EQ(members.size(), 2u) << members.dump();

    // Made by the player's API, seen as a playlist.
    const Json added = contract::response(*service_, "audio.addAlbum", "title=Evening", token);
    const int64_t evening = added["album_id"];
    // A song id minus its three-character prefix is the aid the service's own API expects.
    const std::string secondAid = songByTitle("Second")["id"].get<std::string>().substr(3);
    contract::response(*service_, "audio.moveToAlbum",
                       "album_id=" + std::to_string(evening) + "&aids=" + secondAid, token);
    const Json listedPlaylists = rest("getPlaylists")["playlists"]["playlist"];
    bool seen = false;
    for (const Json& p : listedPlaylists) seen |= p["name"] == "Evening" && p["songCount"] == 1;
    EXPECT_TRUE(seen) << listedPlaylists.dump();
    const Json evening2 = rest("getPlaylist", "id=pl-" + std::to_string(evening))["playlist"];
    ASSERT_EQ(evening2["entry"].size(), 1u);
    EXPECT_EQ(evening2["entry"][0]["title"], "Second");

    ASSERT_TRUE(
        ok(rest("updatePlaylist", "playlistId=" + playlistId + "&name=Trip&songIndexToRemove=0")));
    const Json updated = rest("getPlaylist", "id=" + playlistId)["playlist"];
    EXPECT_EQ(updated["name"], "Trip");
    EXPECT_EQ(updated["entry"].size(), 1u);
    ASSERT_TRUE(ok(rest("deletePlaylist", "id=" + playlistId)));
    // A deleted playlist must answer code 70, the same code the missing cover art gets.
    EXPECT_EQ(code(rest("getPlaylist", "id=" + playlistId)), 70);
}

// Hostile and broken parameters on every call: always the API's own error
// (or a plain answer), never a 500, an HTML page or a file from elsewhere.
TEST_F(Subsonic, BadInputIsRefusedWithTheApisErrors) {
    // 1 << 20 = 1048576 bytes in one value.
    const std::string huge(1 << 20, 'x');
    const std::vector<std::string> calls = {
        "ping",           "getLicense",     "getMusicFolders", "getIndexes",   "getMusicDirectory",
        "getArtists",     "getArtist",      "getAlbum",        "getSong",      "getAlbumList2",
        "getRandomSongs", "getGenres",      "search3",         "getUser",      "stream",
        "download",       "getCoverArt",    "scrobble",        "getPlaylists", "getPlaylist",
        "createPlaylist", "updatePlaylist", "deletePlaylist",  "star",         "unstar",
        "getStarred2",    "tokenInfo",      "noSuchCall"};
    const std::vector<std::string> hostile = {
        "",
        "id=../../../../etc/passwd",
        "id=tr-..%2F..%2Fetc%2Fpasswd",
        "id=%2Fetc%2Fpasswd",
        "id=tr-1'%20OR%201=1--",
        "id=al-1%3BDROP%20TABLE%20recordings",
        "id=tr-99999999999999999999",
        "id=tr--5&albumId=al-0&artistId=ar-x",
        "id=tr-1&size=-1&count=abc&offset=1e9&type=random%27",
        "type=byYear&fromYear=abc&toYear=%00",
        "query=%22%27%3B--&songCount=-3",
        "query=%FF%FE&name=%C0%80",
        "playlistId=pl-1&songIndexToRemove=99999&songIdToAdd=../x",
        "username=%27%20OR%20%271%27=%271",
        "size=999999999999999999999&submission=maybe&time=-1",
    };
    // Every call meets every hostile set: 28 calls by 15 sets is 420 GETs, plus three large POSTs
    // per call.
    for (const std::string& call : calls) {
        for (const std::string& params : hostile) {
            const HttpReply reply =
                service_->get("/rest/" + call + "?apiKey=" + setup_.apiKey + "&f=json&" + params);
            // ASSERT stops the test at the first non-200, naming the call and the parameters that
            // caused it.
            ASSERT_EQ(reply.status, 200) << call << "?" << params;
            // rfind(prefix, 0) == 0 is a prefix test, so a charset after the media type still
            // passes.
            if (reply.header("Content-Type").rfind("application/json", 0) != 0) {
                // Only a real stream or picture may be something else.
                EXPECT_TRUE(call == "stream" || call == "download" || call == "getCoverArt")
                    << call << "?" << params << ": " << reply.header("Content-Type");
                // A body containing "root:" would mean the system password file was served through
                // a path id.
                EXPECT_EQ(reply.body.find("root:"), std::string::npos);
                continue;
            }
            const Json json = Json::parse(reply.body, nullptr, false);
            ASSERT_TRUE(json.is_object() && json.contains("subsonic-response"))
                << call << "?" << params << ": " << reply.body.substr(0, 200);
        }
        // A megabyte in one value, by POST: refused by the API, nothing else.
        for (const char* key : {"id", "query", "name"}) {
            // The megabyte goes into the form body, where a URL-length limit cannot be what stops
            // it.
            const HttpReply big = service_->post(
                "/rest/" + call, "apiKey=" + setup_.apiKey + "&f=json&" + key + "=" + huge,
                "application/x-www-form-urlencoded");
            EXPECT_EQ(big.status, 200) << call << " " << key;
            EXPECT_NE(big.body.find("subsonic-response"), std::string::npos) << call << " " << key;
        }
    }
    // A body past the 2 MB limit is not read, and still answered by the API.
    const HttpReply tooLarge =
        service_->post("/rest/ping?f=json", "u=music&p=" + huge + huge + huge,
                       "application/x-www-form-urlencoded");
    EXPECT_EQ(tooLarge.status, 200);
    // value() with a default keeps code() from failing when the body does not parse: it then
    // answers -1, not 0.
    EXPECT_EQ(code(Json::parse(tooLarge.body, nullptr, false).value("subsonic-response", Json())),
              0)
        << tooLarge.body.substr(0, 200);
    // A megabyte in the user name: refused as a wrong sign-in.
    const HttpReply bigUser =
        service_->post("/rest/ping", "f=json&p=x&u=" + huge, "application/x-www-form-urlencoded");
    EXPECT_EQ(code(Json::parse(bigUser.body)["subsonic-response"]), 40);
    // The library is still whole afterwards.
    EXPECT_EQ(rest("search3", "query=")["searchResult3"]["song"].size(), 4u);
}

// Last: restarts the service.
TEST_F(Subsonic, IdsOutliveRescansAndRestarts) {
    // Ids and names are recorded in alphabetical order, so they can be compared index by index
    // after the restart.
    const Json before = rest("getAlbumList2", "type=alphabeticalByName")["albumList2"]["album"];
    const Json artistsBefore = rest("getArtists")["artists"];
    // A changed file is read again by the rescan, and placed again.
    const fs::path changed = setup_.music / "Kino" / "2.mp3";
    // Moving the modification time 5 s forward makes the file look changed to the rescan, so it is
    // read and placed again.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(5));
    // SIGHUP starts a rescan in the running service. The sleep gives the rescan time before the
    // service is stopped.
    ASSERT_EQ(::kill(service_->pid(), SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    delete service_;
    // Starts a new process on the same data folder, so ids must come back from what was stored,
    // not from memory.
    service_ = setup_.start();
    const Json after = rest("getAlbumList2", "type=alphabeticalByName")["albumList2"]["album"];
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]["id"], before[i]["id"]);
        EXPECT_EQ(after[i]["name"], before[i]["name"]);
    }
    // Comparing the dumps checks names, ids and grouping at once.
    EXPECT_EQ(rest("getArtists")["artists"]["index"].dump(), artistsBefore["index"].dump());
}

TEST(SubsonicCommandLine, HelpListsEveryOptionAndUnknownOptionsAreNamed) {
    std::string help;
    EXPECT_EQ(runService({"--help"}, &help), 0);
    for (const char* option :
         {"--data DIR", "--host", "--port", "--tls", "--cert", "--key", "--seed", "--admin",
          "--library", "--owner", "--rescan", "--add-user", "--password-file", "--app-password",
          "--add-api-key", "--help"}) {
        // One line each, the option first and what it does after it.
        const std::string line = std::string("\n  ") + option;
        const size_t at = help.find(line);
        ASSERT_NE(at, std::string::npos) << option << " in\n" << help;
        const size_t end = help.find('\n', at + 1);
        // The line must run at least ten characters past the option, so an option listed without
        // its description fails.
        EXPECT_GT(end - at, line.size() + 10) << option;
    }
    std::string refused;
    // An unknown option exits with 2 and names that option in the output.
    EXPECT_EQ(runService({"--bogus"}, &refused), 2);
    EXPECT_NE(refused.find("unknown option --bogus"), std::string::npos) << refused;
    // "--port" given with no value is refused with the same exit code.
    EXPECT_EQ(runService({"--data", "/tmp/x", "--port"}, &refused), 2);
}

// Uses its own folder and service so the refusals below cannot lock the shared suite service out
// for the other tests.
TEST(SubsonicRateLimit, FailedSignInsAreLimitedAndRightOnesAreNot) {
    MusicSetup setup;
    setup.make("plastinka-subsonic-limit");
    std::unique_ptr<LocalService> service(setup.start());
    const auto ping = [&](const std::string& query) {
        return Json::parse(service->get("/rest/ping?f=json&" + query).body)["subsonic-response"];
    };
    const std::string right = "apiKey=" + setup.apiKey;
    // Successes cost nothing.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(ping(right)["status"], "ok");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ping("u=music&p=guess" + std::to_string(i))["error"]["code"], 40);
    // After twenty wrong passwords, even the right key is refused with a "Too many" message. The
    // limit applies to the sender, not to the account.
    const Json blocked = ping(right);
    EXPECT_EQ(blocked["status"], "failed");
    EXPECT_NE(blocked["error"]["message"].get<std::string>().find("Too many"), std::string::npos);
    // After 3.1 s the right key works again, so the block wears off with time.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    EXPECT_EQ(ping(right)["status"], "ok");
    service.reset();
    setup.remove();
}

}  // namespace
