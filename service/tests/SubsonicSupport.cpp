/*
 * Helpers for the Subsonic tests: shell quoting, command runners, file reading and MD5 hex
 * digests. MusicSetup::make builds a temporary folder of audio made with sox, lame and flac, then
 * uses the service binary's command line to create two users, an app password and an API key in a
 * data folder. start then launches a LocalService on that data and music library, and remove
 * deletes everything once the service has stopped.
 */
#include "SubsonicSupport.h"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace subsonic_test {

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen); for example, it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void run(const std::string& command) {
    // Output is discarded; a nonzero exit fails the test, and the ASSERT returns only from `run`,
    // so the caller carries on.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each argument is quoted separately and stderr is merged into the captured text. Returns the exit
// code, or -1 when popen fails or the process did not exit normally.
int runService(const std::vector<std::string>& args, std::string* output) {
    std::string command = quote(LocalService::binaryPath());
    for (const auto& a : args) command += " " + quote(a);
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // MD5 gives 16 bytes, printed as 32 lowercase hex digits; `hex` holds two digits plus the
    // terminating NUL.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

void MusicSetup::make(const std::string& name) {
    base = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(base);
    music = base / "music";
    data = base / "data";
    fs::create_directories(music / "Kino");
    fs::create_directories(music / "Floyd");
    const std::string wav = (base / "tone.wav").string();
    const std::string picture = (base / "picture.png").string();
    run("sox -n -r 44100 -c 1 -b 16 " + quote(wav) + " synth 2 sine 440");
    // A real PNG of 444x278 pixels: sox draws the tone's spectrogram.
    run("sox " + quote(wav) + " -n spectrogram -x 300 -y 200 -o " + quote(picture));
    // Only the first MP3 embeds the picture through --ti; the FLAC gets cover.png beside it, and
    // the last MP3 has no tags, only its file name.
    run("lame --quiet --ta Kino --tt First --tl 'Ночь' --tn 1 --ty 1986 --tg Rock --ti " +
        quote(picture) + " " + quote(wav) + " " + quote((music / "Kino" / "1.mp3").string()));
    run("lame --quiet --ta Kino --tt Second --tl 'Ночь' --tn 2 --ty 1986 --tg Rock " + quote(wav) +
        " " + quote((music / "Kino" / "2.mp3").string()));
    run("flac --silent --tag=ARTIST=Floyd --tag=TITLE=Echoes --tag=ALBUM=Meddle " + quote(wav) +
        " -o " + quote((music / "Floyd" / "echoes.flac").string()));
    fs::copy_file(picture, music / "Floyd" / "cover.png");
    run("lame --quiet " + quote(wav) + " " + quote((music / "Кино - Группа крови.mp3").string()));

    // Each password file ends in a newline after the password.
    std::ofstream(base / "password") << kPassword << "\n";
    std::ofstream(base / "app") << kAppPassword << "\n";
    std::ofstream(base / "other") << kOtherPassword << "\n";
    const std::string d = data.string();
    ASSERT_EQ(runService({"--data", d, "--add-user", "music", "--password-file",
                          (base / "password").string()}),
              0);
    ASSERT_EQ(runService({"--data", d, "--add-user", "other", "--password-file",
                          (base / "other").string()}),
              0);
    ASSERT_EQ(runService({"--data", d, "--app-password", "music", "--password-file",
                          (base / "app").string()}),
              0);
    std::string printed;
    ASSERT_EQ(runService({"--data", d, "--add-api-key", "music"}, &printed), 0);
    // The key is the first line that --add-api-key prints, and it is expected to be 64 characters
    // long.
    apiKey = printed.substr(0, printed.find('\n'));
    ASSERT_EQ(apiKey.size(), 64u) << printed;
}

// Returns a heap-allocated service the caller must own and delete. Demo seeding is off, so only
// the users made in make exist.
LocalService* MusicSetup::start() const {
    plastinka::testing::LocalServiceOptions options;
    options.seedDemo = false;
    options.dataDir = data.string();
    options.extraArguments = {"--library", music.string(), "--owner", "music"};
    return new LocalService(options);
}

void MusicSetup::remove() const { fs::remove_all(base); }

}  // namespace subsonic_test
