// A music folder served as an account's recordings: tags, albums, file-name
// fallbacks, streams equal to their files, rescans that keep aids, accounts
// made from the command line, and nothing outside the folder reachable.
// The folder is made at test time with sox, lame, flac and oggenc.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ContractSupport.h"

using namespace contract;
using plastinka::testing::LocalServiceOptions;
namespace fs = std::filesystem;

namespace {

// Wraps text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command with its output thrown away; a non-zero status fails the test and shows the
// command.
void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// The whole file as raw bytes; a missing file gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The service's own program run once, for --add-user.
int runService(const std::vector<std::string>& args) {
    // Quotes the binary path and each argument, and returns the program's exit code taken from the
    // shell status.
    std::string command = quote(LocalService::binaryPath());
    for (const auto& a : args) command += " " + quote(a);
    return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str()));
}

// One music folder, one data folder and one service are built for the whole suite and shared by
// every test through static members.
class ServiceLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder name carries the process id so separate runs do not collide, and anything
        // left over from an earlier run is removed first.
        base_ = fs::temp_directory_path() / ("plastinka-library-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        music_ = base_ / "music";
        fs::create_directories(music_ / "Альбом" / "CD2");
        fs::create_directories(music_ / "other");
        fs::create_directories(base_ / "outside");
        const std::string wav = (base_ / "tone.wav").string();
        // A 2-second 440 Hz mono tone is the source of every audio file, so each imported duration
        // should be 2.
        run("sox -n -r 44100 -c 1 -b 16 " + quote(wav) + " synth 2 sine 440");
        // Tagged MP3s of one album over two discs, listed out of order on disk.
        run("lame --quiet --ta 'Kino' --tt 'Second' --tl 'Ночь' --tn 2 --tv TPOS=1 " + quote(wav) +
            " " + quote((music_ / "Альбом" / "b.mp3").string()));
        // z.mp3 is track 1 although its name sorts last, and CD2/a.mp3 is disc 2 track 1, so tag
        // order (First, Second, Third) differs from file-name order.
        run("lame --quiet --ta 'Kino' --tt 'First' --tl 'Ночь' --tn 1 --tv TPOS=1 " + quote(wav) +
            " " + quote((music_ / "Альбом" / "z.mp3").string()));
        run("lame --quiet --ta 'Kino' --tt 'Third' --tl 'Ночь' --tn 1 --tv TPOS=2 " + quote(wav) +
            " " + quote((music_ / "Альбом" / "CD2" / "a.mp3").string()));
        // No tags: artist and title come from the (Cyrillic) file name.
        run("lame --quiet " + quote(wav) + " " +
            quote((music_ / "other" / "Кино - Группа крови.mp3").string()));
        // FLAC and Ogg files carry their own tags, which cover the non-MP3 readers.
        run("flac --silent --tag=ARTIST=Floyd --tag=TITLE=Echoes --tag=ALBUM=Meddle " + quote(wav) +
            " -o " + quote((music_ / "other" / "echoes.flac").string()));
        run("oggenc -Q -a Vorbis -t Ogged -o " + quote((music_ / "other" / "o.ogg").string()) +
            " " + quote(wav));
        // Not audio, whatever the name says; a link out; a link loop.
        std::ofstream(music_ / "other" / "notes.mp3") << "these are not the notes you want\n";
        // cover.jpg is another file that is not audio.
        std::ofstream(music_ / "cover.jpg") << "jpeg";
        run("lame --quiet --ta Outside --tt Secret " + quote(wav) + " " +
            quote((base_ / "outside" / "secret.mp3").string()));
        // escape.mp3 and outside-dir point out of the folder, and loop points back to the music
        // root, so a scan that follows links would either leave the folder or meet files twice.
        fs::create_symlink(base_ / "outside" / "secret.mp3", music_ / "escape.mp3");
        fs::create_directory_symlink(base_ / "outside", music_ / "outside-dir");
        fs::create_directory_symlink(music_, music_ / "other" / "loop");

        data_ = base_ / "data";
        // Sign-in below uses "s3cret word", so only the first line of the file is the password.
        std::ofstream(base_ / "password") << "s3cret word\nignored second line\n";
        // Makes the account "music" in the data folder before any service starts, using the
        // program's own command line.
        ASSERT_EQ(runService({"--data", data_.string(), "--add-user", "music", "--password-file",
                              (base_ / "password").string()}),
                  0);
        start();
    }

    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
        fs::remove_all(base_);
    }

    static void start() {
        LocalServiceOptions options;
        // seedDemo=false leaves the account with nothing but the library, which --owner gives to
        // the "music" account; the token is taken for user 1, the uid every listing uses.
        options.seedDemo = false;
        options.dataDir = data_.string();
        options.extraArguments = {"--library", music_.string(), "--owner", "music"};
        service_ = new LocalService(options);
        token_ = service_->token(1);
    }

    static Json list() { return response(*service_, "audio.get", "uid=1", token_); }

    // The first object with that title, or a null Json when there is none; tests check for absence
    // with is_null().
    static Json byTitle(const Json& records, const std::string& title) {
        for (const Json& r : records) {
            if (r.is_object() && r["title"] == title) return r;
        }
        return Json();
    }

    // Strips the service's base URL from the record's url, leaving the path that get() expects.
    static std::string pathOf(const Json& record) {
        const std::string url = record["url"];
        return url.substr(service_->baseUrl().size());
    }

    static inline fs::path base_, music_, data_;
    static inline LocalService* service_ = nullptr;
    static inline std::string token_;
};

TEST_F(ServiceLibrary, ImportsTagsFallsBackToFileNamesAndSkipsWhatIsNotAudio) {
    const Json records = list();
    std::vector<std::string> titles;
    for (const Json& r : records) titles.push_back(r["title"]);
    // Album tracks in disc and track order; nothing from outside the folder,
    // no text file, each file once although a link loops back.
    EXPECT_EQ(records.size(), 6u) << records.dump();

    struct Expected {
        std::string title, artist, extension;
    };
    for (const Expected& e : std::vector<Expected>{{"First", "Kino", "mp3"},
                                                   {"Группа крови", "Кино", "mp3"},
                                                   {"Echoes", "Floyd", "flac"},
                                                   {"Ogged", "Vorbis", "ogg"}}) {
        const Json r = byTitle(records, e.title);
        ASSERT_FALSE(r.is_null()) << e.title << " in " << records.dump();
        EXPECT_EQ(r["artist"], e.artist);
        // Every file is cut from the 2-second tone.
        EXPECT_EQ(r["duration"], 2) << e.title;
        const std::string url = r["url"];
        // The stream URL keeps the file's own extension.
        EXPECT_EQ(url.substr(url.rfind('.') + 1), e.extension);
    }
    EXPECT_TRUE(byTitle(records, "Secret").is_null());

    // The album tag became an album holding its tracks in disc/track order.
    const Json albums = response(*service_, "audio.getAlbums", "uid=1", token_);
    int64_t night = 0;
    for (const Json& a : albums) {
        if (a.is_object() && a["title"] == "Ночь") night = a["album_id"];
    }
    ASSERT_NE(night, 0) << albums.dump();
    const Json members =
        response(*service_, "audio.get", "uid=1&album_id=" + std::to_string(night), token_);
    std::vector<std::string> order;
    for (const Json& r : members) order.push_back(r["title"]);
    // Disc comes first and track second: First (1/1), Second (1/2), Third (2/1).
    EXPECT_EQ(order, (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST_F(ServiceLibrary, StreamsAreTheFilesThemselvesWithTheirTypeAndRanges) {
    const Json records = list();
    struct Case {
        std::string title;
        fs::path file;
        std::string type;
    };
    for (const Case& c :
         std::vector<Case>{{"Echoes", music_ / "other" / "echoes.flac", "audio/flac"},
                           {"Second", music_ / "Альбом" / "b.mp3", "audio/mpeg"},
                           {"Ogged", music_ / "other" / "o.ogg", "audio/ogg"}}) {
        // Each stream must be the file byte for byte, with a content type that matches its format.
        const std::string path = pathOf(byTitle(records, c.title));
        const std::string bytes = readFile(c.file);
        const HttpReply full = service_->get(path);
        ASSERT_EQ(full.status, 200) << c.title;
        EXPECT_EQ(full.header("Content-Type"), c.type);
        EXPECT_EQ(full.header("Content-Length"), std::to_string(bytes.size()));
        EXPECT_TRUE(full.body == bytes) << c.title;

        // An inclusive range of 100-1099 is 1000 bytes, so it is compared with substr(100, 1000).
        const HttpReply part = service_->get(path, {{"Range", "bytes=100-1099"}});
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.header("Content-Range"), "bytes 100-1099/" + std::to_string(bytes.size()));
        EXPECT_TRUE(part.body == bytes.substr(100, 1000)) << c.title;
        // A start equal to the size is past the last byte, so the range cannot be served and the
        // answer is 416.
        const HttpReply beyond =
            service_->get(path, {{"Range", "bytes=" + std::to_string(bytes.size()) + "-"}});
        EXPECT_EQ(beyond.status, 416);
    }
}

TEST_F(ServiceLibrary, NothingOutsideTheFolderCanBeRead) {
    const Json echoes = byTitle(list(), "Echoes");
    const std::string aid = std::to_string(echoes["aid"].get<int64_t>());
    // A real aid with the wrong extension (Echoes is FLAC), plain and percent-encoded "..", an
    // encoded way to the outside file and an encoded NUL byte must all answer 404.
    for (const std::string& path :
         {"/audio/" + aid + ".mp3", std::string("/audio/../../etc/passwd"),
          std::string("/audio/%2e%2e%2f%2e%2e%2fetc%2fpasswd"),
          std::string("/audio/..%2Foutside%2Fsecret.mp3"), std::string("/audio/1.mp3%00.flac")}) {
        EXPECT_EQ(service_->get(path).status, 404) << path;
    }
}

// The file is swapped for a link out after the scan: serving it gives 404, and putting the file
// back gives 200, so links are checked each time a stream is requested.
TEST_F(ServiceLibrary, ALinkSwappedInAfterTheScanIsNotFollowedOut) {
    const fs::path victim = music_ / "other" / "o.ogg";
    const fs::path keep = base_ / "o.ogg.kept";
    const std::string path = pathOf(byTitle(list(), "Ogged"));
    fs::rename(victim, keep);
    fs::create_symlink(base_ / "outside" / "secret.mp3", victim);
    EXPECT_EQ(service_->get(path).status, 404);
    fs::remove(victim);
    fs::rename(keep, victim);
    EXPECT_EQ(service_->get(path).status, 200);
}

TEST_F(ServiceLibrary, SearchFindsArtistTitleAndAlbumWithoutCase) {
    struct Case {
        std::string query;
        std::string title;
    };
    // Matching ignores case in Cyrillic too, and "ki" finds the artist Kino. A size of at least 2
    // means element 0 plus at least one record.
    for (const Case& c : std::vector<Case>{{"ECHO", "Echoes"},
                                           {"meddle", "Echoes"},
                                           {"ночь", "First"},
                                           {"ГРУППА КРОВИ", "Группа крови"},
                                           {"ki", "First"}}) {
        const Json found = response(*service_, "audio.search",
                                    "q=" + percentEncode(c.query) + "&count=200", token_);
        ASSERT_GE(found.size(), 2u) << c.query;
        EXPECT_FALSE(byTitle(found, c.title).is_null()) << c.query << ": " << found.dump();
    }
    // Quotes, OR and * are searched as plain text, not as query syntax, so nothing matches and
    // element 0 is 0.
    const Json none =
        response(*service_, "audio.search", "q=" + percentEncode("\"zz\" OR x*"), token_);
    EXPECT_EQ(none[0], 0) << none.dump();
}

TEST_F(ServiceLibrary, SignInWithTheAccountMadeFromTheCommandLine) {
    const std::string blank = service_->baseUrl() + "/blank.html";
    // A login form like the player's: on success the answer is a 302 redirect carrying the access
    // token after "#".
    const std::string form =
        "client_id=1&scope=audio&redirect_uri=" + percentEncode(blank) +
        "&display=touch&response_type=token&login=music&password=" + percentEncode("s3cret word") +
        "&action=allow";
    const HttpReply ok = service_->post("/login", form, "application/x-www-form-urlencoded");
    ASSERT_EQ(ok.status, 302) << ok.body;
    EXPECT_NE(ok.header("Location").find("#access_token="), std::string::npos);
    const HttpReply wrong =
        service_->post("/login", form.substr(0, form.find("password=")) + "password=x&action=allow",
                       "application/x-www-form-urlencoded");
    EXPECT_NE(wrong.status, 302);

    // Guessing fast from one address is refused for a while, even with the
    // right password.
    int refused = 0;
    // Of 30 quick wrong guesses at least 8 must get 429, and right afterwards even the correct
    // password gets 429.
    for (int i = 0; i < 30; ++i) {
        const HttpReply guess = service_->post(
            "/login", form.substr(0, form.find("password=")) + "password=guess&action=allow",
            "application/x-www-form-urlencoded");
        refused += guess.status == 429;
    }
    EXPECT_GE(refused, 8);
    EXPECT_EQ(service_->post("/login", form, "application/x-www-form-urlencoded").status, 429);
}

// Last: it changes the folder and restarts the service.
TEST_F(ServiceLibrary, RescansAndRestartsKeepTheAidsOfFilesThatStay) {
    const Json before = list();
    const int64_t echoesAid = byTitle(before, "Echoes")["aid"];
    const int64_t secondAid = byTitle(before, "Second")["aid"];
    const int64_t firstAid = byTitle(before, "First")["aid"];

    const std::string wav = (base_ / "tone.wav").string();
    // Retagging b.mp3 changes its title and drops the disc tag, yet its aid must stay the same;
    // o.ogg is removed and new.mp3 is added.
    run("lame --quiet --ta Kino --tt 'Second, retagged' --tl 'Ночь' --tn 2 " + quote(wav) + " " +
        quote((music_ / "Альбом" / "b.mp3").string()));
    fs::remove(music_ / "other" / "o.ogg");
    run("lame --quiet --ta New --tt Arrival " + quote(wav) + " " +
        quote((music_ / "new.mp3").string()));
    // SIGHUP asks for a rescan, which finishes on its own; the loop polls up to 100 times at 50 ms
    // (5 s) until the new file shows and the removed one is gone.
    ASSERT_EQ(::kill(service_->pid(), SIGHUP), 0);

    Json after;
    for (int i = 0; i < 100; ++i) {
        after = list();
        if (!byTitle(after, "Arrival").is_null() && byTitle(after, "Ogged").is_null()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(byTitle(after, "Arrival").is_null()) << after.dump();
    EXPECT_TRUE(byTitle(after, "Ogged").is_null()) << after.dump();
    EXPECT_EQ(byTitle(after, "Echoes")["aid"], echoesAid);
    EXPECT_EQ(byTitle(after, "First")["aid"], firstAid);
    EXPECT_EQ(byTitle(after, "Second, retagged")["aid"], secondAid);

    // Restarting on the same data folder must give the same aids in the same order.
    delete service_;
    service_ = nullptr;
    start();
    const Json restarted = list();
    EXPECT_EQ(aidsOf(restarted), aidsOf(after));
}

}  // namespace
