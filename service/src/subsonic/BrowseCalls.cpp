// Answers about the server, the user and the library's contents.
#include <algorithm>
#include <filesystem>

#include "Call.h"
#include "Context.h"
#include "Ids.h"

namespace plastinka::service::subsonic {
namespace {

// These are sent to clients as the articles that indexLetter skips, and the two lists must stay in
// step.
constexpr const char* kIgnoredArticles = "The El La Los Las Le Les";
// 2^40 is the upper bound for every offset parameter below.
constexpr int64_t kMaxOffset = int64_t{1} << 40;

// "The Beatles" is filed under B, as the ignored articles say.
std::string indexLetter(const std::string& name) {
    std::string_view text = name;
    // Only an exact-case article followed by more text is skipped. "The Beatles" goes to B, "the
    // beatles" to T, and a name that is just "The " keeps its T.
    for (std::string_view article : {"The ", "El ", "La ", "Los ", "Las ", "Le ", "Les "}) {
        if (text.size() > article.size() && text.substr(0, article.size()) == article) {
            text.remove_prefix(article.size());
            break;
        }
    }
    // An empty name, or one that was only an article, files under #.
    if (text.empty()) return "#";
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) {
        // ASCII letters are returned as capitals. Digits and punctuation all share #.
        if (first >= 'a' && first <= 'z') return std::string(1, static_cast<char>(first - 32));
        if (first >= 'A' && first <= 'Z') return std::string(1, static_cast<char>(first));
        return "#";
    }
    // One whole UTF-8 character; Cyrillic а..я and ё filed as capitals.
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    // std::min stops a name that ends mid-character from being read past its end.
    std::string letter(text.substr(0, std::min(length, text.size())));
    // D0 B0..BF is а..п, and subtracting 0x20 from the second byte gives D0 90..9F, А..П.
    if (letter.size() == 2 && static_cast<unsigned char>(letter[0]) == 0xD0 &&
        static_cast<unsigned char>(letter[1]) >= 0xB0 &&
        static_cast<unsigned char>(letter[1]) <= 0xBF) {
        letter[1] = static_cast<char>(static_cast<unsigned char>(letter[1]) - 0x20);
    } else if (letter.size() == 2 && static_cast<unsigned char>(letter[0]) == 0xD1 &&
               static_cast<unsigned char>(letter[1]) >= 0x80 &&
               static_cast<unsigned char>(letter[1]) <= 0x8F) {
        letter[0] = static_cast<char>(0xD0);
        letter[1] = static_cast<char>(static_cast<unsigned char>(letter[1]) + 0x20);
    } else if (letter == "ё") {
        letter = "Ё";
    }
    return letter;
}

Json indexed(const Json& artists) {
    // Artists come sorted by name; filed by letter, "The Beatles" moves to B.
    std::vector<std::pair<std::string, const Json*>> filed;
    for (const Json& artist : artists) {
        filed.emplace_back(indexLetter(artist["name"].get<std::string>()), &artist);
    }
    // Byte-wise order puts # before A and multi-byte letters after Z. The stable sort keeps each
    // letter's artists in their incoming name order.
    std::stable_sort(filed.begin(), filed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Json index = Json::array();
    for (const auto& [letter, entry] : filed) {
        const Json& artist = *entry;
        // After sorting, equal letters are next to each other, so each letter gets exactly one
        // group.
        if (index.empty() || index.back()["name"] != letter) {
            index.push_back(Json{{"name", letter}, {"artist", Json::array()}});
        }
        index.back()["artist"].push_back(artist);
    }
    return index;
}

}  // namespace

void ping(Call&) {}

void getLicense(Call& call) { call.body["license"] = Json{{"valid", true}}; }

void getOpenSubsonicExtensions(Call& call) {
    // Transcoding is not offered: stream and download send each file as it
    // is, so no transcoding extension is listed.
    call.body["openSubsonicExtensions"] = Json::array({
        Json{{"name", "apiKeyAuthentication"}, {"versions", Json::array({1})}},
        Json{{"name", "formPost"}, {"versions", Json::array({1})}},
    });
}

// The login comes from the authenticated caller, whichever way it signed in.
void tokenInfo(Call& call) { call.body["tokenInfo"] = Json{{"username", call.caller.login}}; }

void getUser(Call& call) {
    // Each account sees only itself.
    if (call.required("username") != call.caller.login) {
        throw ApiError{errors::kNotAuthorized, "User is not authorized to see other users"};
    }
    // The roles are fixed: streaming, downloads, playlists, cover art and scrobbling are on and
    // the rest are off. The user can reach only folder 1.
    call.body["user"] = Json{{"username", call.caller.login},
                             {"scrobblingEnabled", true},
                             {"adminRole", false},
                             {"settingsRole", false},
                             {"downloadRole", true},
                             {"uploadRole", false},
                             {"playlistRole", true},
                             {"coverArtRole", true},
                             {"commentRole", false},
                             {"podcastRole", false},
                             {"streamRole", true},
                             {"jukeboxRole", false},
                             {"shareRole", false},
                             {"videoConversionRole", false},
                             {"folder", Json::array({1})}};
}

void getMusicFolders(Call& call) {
    // The one folder, id 1, is named after the last part of the library root, or Music when no
    // library is open.
    const std::string name =
        call.ctx.library ? std::filesystem::path(call.ctx.library->root()).filename().string()
                         : std::string("Music");
    call.body["musicFolders"] =
        Json{{"musicFolder", Json::array({Json{{"id", 1}, {"name", name}}})}};
}

void getIndexes(Call& call) {
    // lastModified stays 0, and the index is rebuilt from the catalogue on every call.
    call.body["indexes"] = Json{{"lastModified", 0},
                                {"ignoredArticles", kIgnoredArticles},
                                {"index", indexed(call.ctx.catalogue.artists(call.caller.userId))}};
}

void getArtists(Call& call) {
    call.body["artists"] = Json{{"ignoredArticles", kIgnoredArticles},
                                {"index", indexed(call.ctx.catalogue.artists(call.caller.userId))}};
}

void getArtist(Call& call) {
    auto artist = call.ctx.catalogue.artist(call.caller.userId, call.id("id", kArtist));
    // A missing artist is reported as error Not found.
    if (!artist) throw ApiError{errors::kNotFound, "Artist not found"};
    call.body["artist"] = std::move(*artist);
}

void getAlbum(Call& call) {
    auto album = call.ctx.catalogue.album(call.caller.userId, call.id("id", kAlbum), true);
    if (!album) throw ApiError{errors::kNotFound, "Album not found"};
    call.body["album"] = std::move(*album);
}

void getSong(Call& call) {
    auto song = call.ctx.catalogue.song(call.caller.userId, call.id("id", kSong));
    if (!song) throw ApiError{errors::kNotFound, "Song not found"};
    call.body["song"] = std::move(*song);
}

// Folder-style browsing over the same tree: an artist holds its albums, an
// album its songs (clients that browse by getIndexes ask for these).
void getMusicDirectory(Call& call) {
    const std::string id = call.required("id");
    const int64_t owner = call.caller.userId;
    // An id that parses as an artist lists that artist's albums. Any other id is tried as an
    // album, and one that is neither gets Not found.
    if (const auto artistId = parseId(id, kArtist)) {
        auto artist = call.ctx.catalogue.artist(owner, *artistId);
        if (!artist) throw ApiError{errors::kNotFound, "Directory not found"};
        Json children = Json::array();
        for (const Json& album : (*artist)["album"]) {
            // Each album is copied and given the directory fields that folder clients read: parent
            // is the requested id, and title and album repeat the album name.
            Json child = album;
            child["parent"] = id;
            child["isDir"] = true;
            child["title"] = album["name"];
            child["album"] = album["name"];
            children.push_back(std::move(child));
        }
        call.body["directory"] = Json{{"id", id}, {"name", (*artist)["name"]}, {"child", children}};
        return;
    }
    const auto albumId = parseId(id, kAlbum);
    auto album = albumId ? call.ctx.catalogue.album(owner, *albumId, true) : std::nullopt;
    if (!album) throw ApiError{errors::kNotFound, "Directory not found"};
    // The album's artist id becomes the parent so a client can walk back up, and the album's songs
    // are the children.
    call.body["directory"] = Json{{"id", id},
                                  {"parent", (*album)["artistId"]},
                                  {"name", (*album)["name"]},
                                  {"child", (*album)["song"]}};
}

void getAlbumList2(Call& call) {
    Catalogue::AlbumQuery q;
    q.type = call.required("type");
    // size defaults to 10 within 0..500, and offset defaults to 0 within 0..2^40.
    q.size = call.integer("size", 10, 0, 500);
    q.offset = call.integer("offset", 0, 0, kMaxOffset);
    if (q.type == "byYear") {
        // The default -1 lies below the allowed minimum, so a negative value after the call means
        // the parameter was absent.
        q.fromYear = call.integer("fromYear", -1, 0, 9999);
        q.toYear = call.integer("toYear", -1, 0, 9999);
        if (q.fromYear < 0 || q.toYear < 0) {
            throw ApiError{errors::kMissingParameter, "byYear needs fromYear and toYear"};
        }
    } else if (q.type == "byGenre") {
        // byGenre needs a genre. Any other type goes to the catalogue without extra parameters.
        q.genre = call.required("genre");
    }
    call.body["albumList2"] = Json{{"album", call.ctx.catalogue.albumList(call.caller.userId, q)}};
}

void getRandomSongs(Call& call) {
    // Returns up to 500 songs. When the parameters are absent, genre is empty and both years are
    // 0.
    const int64_t size = call.integer("size", 10, 0, 500);
    const std::string genre = call.optional("genre").value_or("");
    const int64_t fromYear = call.integer("fromYear", 0, 0, 9999);
    const int64_t toYear = call.integer("toYear", 0, 0, 9999);
    call.body["randomSongs"] =
        Json{{"song",
              call.ctx.catalogue.randomSongs(call.caller.userId, size, genre, fromYear, toYear)}};
}

void getGenres(Call& call) {
    call.body["genres"] = Json{{"genre", call.ctx.catalogue.genres(call.caller.userId)}};
}

void search3(Call& call) {
    Catalogue::SearchQuery q;
    q.text = call.optional("query").value_or("");
    // Sync clients ask for the whole library with an empty query, written
    // as nothing or as two double quotes.
    if (q.text == "\"\"") q.text.clear();
    // The limit counts bytes, not characters.
    if (q.text.size() > 1000) throw ApiError{errors::kGeneric, "The query is too long"};
    // Each of the three result kinds is paged on its own: 20 by default, at most 1000, with an
    // offset of up to 2^40. A count of 0 is allowed.
    q.artistCount = call.integer("artistCount", 20, 0, 1000);
    q.artistOffset = call.integer("artistOffset", 0, 0, kMaxOffset);
    q.albumCount = call.integer("albumCount", 20, 0, 1000);
    q.albumOffset = call.integer("albumOffset", 0, 0, kMaxOffset);
    q.songCount = call.integer("songCount", 20, 0, 1000);
    q.songOffset = call.integer("songOffset", 0, 0, kMaxOffset);
    call.body["searchResult3"] = call.ctx.catalogue.search(call.caller.userId, q);
}

}  // namespace plastinka::service::subsonic
