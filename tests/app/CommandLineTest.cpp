/*
 * Checks CommandLine::parse and what follows from it. Each option is read into its field, with
 * defaults when it is absent. Each rejection comes with its exact error text, and the usage text
 * has a described line for every option. serviceConfig turns --service into an API base under
 * /method/, or refuses an address it cannot use.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace plastinka {
namespace {

TEST(CommandLine, ReadsEveryOption) {
    std::string error;
    auto line = CommandLine::parse(
        {"--service", "https://127.0.0.1:8443", "--ca", "/d/ca.pem", "--home", "/h", "--sink",
         "wav:/tmp/o.wav", "--screenshot", "/tmp/s.png", "--after", "2.5", "--quit-after", "4"},
        &error);
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_EQ(line->service, "https://127.0.0.1:8443");
    EXPECT_EQ(line->caFile, "/d/ca.pem");
    EXPECT_EQ(line->home, "/h");
    EXPECT_EQ(line->sink, "wav:/tmp/o.wav");
    EXPECT_EQ(line->screenshot, "/tmp/s.png");
    EXPECT_DOUBLE_EQ(line->screenshotAfter, 2.5);
    // "4" is read as 4.0 seconds, the same type as --after.
    EXPECT_EQ(line->quitAfter, 4.0);

    auto defaults = CommandLine::parse({}, &error);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->sink, "auto");
    // With no arguments the sink defaults to "auto" while service and quitAfter stay empty, so
    // both test false.
    EXPECT_FALSE(defaults->service || defaults->quitAfter);
}

TEST(CommandLine, RejectsWhatItCannotUseAndSaysWhy) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An unknown option followed by a value reports the option, not the value as a stray argument.
    // Negative seconds are refused in the same way as words.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--service"}, "missing value for --service"},
        {{"--sink", "alsa"}, "unknown sink alsa (auto, fake or wav:PATH)"},
        {{"--after", "soon"}, "not a number of seconds for --after: soon"},
        {{"--quit-after", "-1"}, "not a number of seconds for --quit-after: -1"},
        {{"stray"}, "unexpected argument stray"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The first argument names the failing case in the output.
        EXPECT_FALSE(CommandLine::parse(c.arguments, &error).has_value()) << c.arguments[0];
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, TheHelpSaysWhatEveryOptionDoes) {
    const std::string help = CommandLine::usage();
    for (const char* option :
         {"--service URL", "--ca FILE", "--home DIR", "--sink SINK", "--screenshot FILE",
          "--after SECONDS", "--quit-after SECONDS", "--help", "--version"}) {
        // One line per option: the option, then what it does.
        const size_t at = help.find(std::string("\n  ") + option + " ");
        ASSERT_NE(at, std::string::npos) << option << "\n" << help;
        // The line runs from just after its newline to the next one. Requiring 20 characters
        // beyond the option's own text means a description follows it.
        const size_t end = help.find('\n', at + 1);
        const std::string line = help.substr(at + 1, end - at - 1);
        EXPECT_GT(line.size(), std::string(option).size() + 20) << line;
    }
    std::string error;
    // The short form -h is accepted and sets help rather than failing as an unknown option.
    auto line = CommandLine::parse({"-h"}, &error);
    ASSERT_TRUE(line.has_value()) << error;
    EXPECT_TRUE(line->help);
}

TEST(CommandLine, NamesTheServiceAndItsAuthority) {
    std::string error;
    auto line =
        CommandLine::parse({"--service", "https://127.0.0.1:9000", "--ca", "/tmp/ca.pem"}, &error);
    ASSERT_TRUE(line) << error;
    auto config = line->serviceConfig(&error);
    ASSERT_TRUE(config) << error;
    // "/method/" is appended to the service address to form the API base.
    EXPECT_EQ(config->apiBase, "https://127.0.0.1:9000/method/");
    EXPECT_EQ(config->caFile, "/tmp/ca.pem");

    auto plain = CommandLine::parse({}, &error);
    ASSERT_TRUE(plain);
    auto defaults = plain->serviceConfig(&error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->apiBase, ServiceConfig::defaults().apiBase);
    // Without --ca the CA file stays empty.
    EXPECT_EQ(defaults->caFile, "");

    auto bad = CommandLine::parse({"--service", "nowhere"}, &error);
    ASSERT_TRUE(bad);
    // parse accepts "nowhere"; only serviceConfig refuses it, so the address is checked when the
    // config is built.
    EXPECT_FALSE(bad->serviceConfig(&error));
}

}  // namespace
}  // namespace plastinka
