// UTF-8 checks, case folding, JSON string output and the command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "Options.h"
#include "RateLimiter.h"
#include "TagReader.h"
#include "Utf8.h"

using namespace plastinka::service;

TEST(ServiceUtf8, ValidityAndFolding) {
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("Ёжик в тумане"));
    EXPECT_FALSE(isValidUtf8("\xD0"));              // cut-short sequence
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    // Folding lowers Cyrillic (including Ё and Ђ) and Latin letters with accents, not only ASCII.
    EXPECT_EQ(foldCase("ЁЖИК ABC Ђ Çà"), "ёжик abc ђ çà");
    // A byte that is not valid UTF-8 is left as it is rather than dropped or replaced.
    EXPECT_EQ(foldCase("bad \xFF byte"), "bad \xFF byte");
}

TEST(ServiceJsonText, EscapesAndRepairsStrings) {
    const struct {
        // The explicit length 12 keeps the embedded NUL: "nul " (4) + NUL (1) + " bell " (6) + BEL
        // (1). Without it the string would end at the NUL.
        std::string in, parsed;
    } cases[] = {
        {"quote \" back \\ tab \t", "quote \" back \\ tab \t"},
        {std::string("nul \0 bell \x07", 12), std::string("nul \0 bell \x07", 12)},
        {"Привет", "Привет"},
        {"bad \xD0 end", "bad \xEF\xBF\xBD end"},
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        // The output is checked by parsing it back with nlohmann, not by comparing escape
        // spellings.
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.parsed) << out;
    }
}

TEST(ServiceOptions, ParsesAndRefuses) {
    std::string error;
    const auto options = parseOptions(
        {"--data", "/d", "--port", "8080", "--tls", "--seed", "demo", "--admin"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->dataDir, "/d");
    EXPECT_EQ(options->host, "127.0.0.1");
    EXPECT_EQ(options->port, 8080);
    EXPECT_TRUE(options->tls && options->admin);
    EXPECT_EQ(options->seed, "demo");

    // Each set must be refused with a message. "--cert", "--library" and "--rescan 0" fail here,
    // yet pass in the next test with "--key", "--owner" and 60.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"--data"},
                                               {"--data", "/d", "--port", "70000"},
                                               {"--data", "/d", "--port", "1x"},
                                               {"--data", "/d", "--seed", "other"},
                                               {"--data", "/d", "--what"},
                                               {"--data", "/d", "--cert", "c.pem"},
                                               {"--data", "/d", "--library", "/m"},
                                               {"--data", "/d", "--owner", "me"},
                                               {"--data", "/d", "--add-user", "me"},
                                               {"--data", "/d", "--rescan", "0"}}) {
        error.clear();
        EXPECT_FALSE(parseOptions(bad, error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

TEST(ServiceOptions, MusicFolderAndOwnCertificate) {
    std::string error;
    const auto options =
        parseOptions({"--data", "/d", "--library", "/music", "--owner", "me", "--cert", "c.pem",
                      "--key", "k.pem", "--host", "0.0.0.0", "--rescan", "60"},
                     error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->libraryDir, "/music");
    EXPECT_EQ(options->owner, "me");
    // tls is true even though "--tls" was not passed.
    EXPECT_TRUE(options->tls);  // a certificate of one's own means HTTPS
    EXPECT_EQ(options->rescanSeconds, 60);
}

TEST(ServiceTags, FileNamesInAnyEncodingBecomeArtistAndTitle) {
    struct Case {
        std::string stem, artist, title;
    };
    // The split happens at the first " - " only, so "A - B - C" keeps "B - C" as the title. A stem
    // without the separator gives an empty artist.
    for (const Case& c : std::vector<Case>{
             {"Кино - Звезда по имени Солнце", "Кино", "Звезда по имени Солнце"},
             {"Just a title", "", "Just a title"},
             {"A - B - C", "A", "B - C"},
             {"\xCA\xE8\xED\xEE - \xC7\xE2\xE5\xE7\xE4\xE0", "Кино", "Звезда"},  // Windows-1251
             {"tab\there - x", "tab here", "x"},
         }) {
        const auto [artist, title] = artistAndTitleFromName(c.stem);
        EXPECT_EQ(artist, c.artist) << c.stem;
        EXPECT_EQ(title, c.title) << c.stem;
        // Every result must be valid UTF-8, including the one decoded from the Windows-1251 bytes.
        EXPECT_TRUE(isValidUtf8(artist + title));
    }
}

TEST(ServiceRateLimiter, AllowsABurstThenOneAttemptPerInterval) {
    // Three attempts at once, then one more back per 1000 ms, counted separately for each address.
    RateLimiter limiter(3, std::chrono::milliseconds(1000));
    const auto t0 = RateLimiter::Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("10.0.0.1", t0)) << i;
    EXPECT_FALSE(limiter.allow("10.0.0.1", t0));
    EXPECT_TRUE(limiter.allow("10.0.0.2", t0));  // each address on its own
    // 2.1 s later two attempts have come back, not three.
    const auto later = t0 + std::chrono::milliseconds(2100);
    EXPECT_TRUE(limiter.allow("10.0.0.1", later));
    EXPECT_TRUE(limiter.allow("10.0.0.1", later));
    EXPECT_FALSE(limiter.allow("10.0.0.1", later));
}
