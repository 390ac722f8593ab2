/*
 * Checks that log output hides secrets: redact masks access_token values and each occurrence of
 * the secret set through setSecret. The log calls pass every line through that masking, a
 * timestamp and a minimum-level filter before handing it to the sink. The parameterised suite
 * gives redact one line at a time, and the second test installs a capturing sink and reads what
 * reaches it. Both restore the global secret and sink afterwards, so later tests see neither.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Log.h"

namespace plastinka::log {
namespace {

// One case: the secret installed first, the input line, and the exact text redact must return.
struct RedactionCase {
    const char* secret;
    const char* line;
    const char* expected;
};

class RedactionTest : public ::testing::TestWithParam<RedactionCase> {
  protected:
    // The secret is process-wide state, so it is cleared after every case to keep it out of the
    // next one.
    void TearDown() override { setSecret(""); }
};

TEST_P(RedactionTest, HidesTokens) {
    setSecret(GetParam().secret);
    EXPECT_EQ(redact(GetParam().line), GetParam().expected);
}

// Cases of note: an empty access_token value stays empty rather than turning into ***.
// "s3cr3ts3cr3t" becomes six stars, one *** per occurrence. A secret equal to the mask leaves the
// line unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, RedactionTest,
    ::testing::Values(
        RedactionCase{"", "GET /method/audio.get?uid=1&access_token=abc123&v=5",
                      "GET /method/audio.get?uid=1&access_token=***&v=5"},
        RedactionCase{
            "",
            "webView.request.URL https://h/blank.html#access_token=tok&expires_in=86400&user_id=1",
            "webView.request.URL https://h/blank.html#access_token=***&expires_in=86400&user_id=1"},
        RedactionCase{"", "two access_token=a and access_token=b",
                      "two access_token=*** and access_token=***"},
        RedactionCase{"", "empty access_token=&x=1", "empty access_token=&x=1"},
        RedactionCase{"s3cr3t", "Authorization: Token token=\"s3cr3t\"",
                      "Authorization: Token token=\"***\""},
        RedactionCase{"s3cr3t", "s3cr3ts3cr3t at both ends s3cr3t", "****** at both ends ***"},
        RedactionCase{"***", "a *** b", "a *** b"},
        RedactionCase{"", "nothing secret here", "nothing secret here"}));

TEST(Log, EveryLineIsRedactedTimestampedAndFilteredByLevel) {
    std::vector<std::string> lines;
    // The sink receives the fully formatted line; the level argument is ignored here.
    setSink([&](Level, const std::string& line) { lines.push_back(line); });
    setSecret("tok-42");
    // With Info as the minimum, the debug call must yield no line, which leaves exactly two.
    setMinimumLevel(Level::Info);
    debug("hidden tok-42");
    info("loaded /method/users.get?access_token=tok-42");
    error("token tok-42 rejected");
    // Sink and secret are reset before any ASSERT can return early, so the sink never outlives the
    // captured vector.
    setSink({});
    setSecret("");

    ASSERT_EQ(lines.size(), 2u);
    // find rather than equality, because each line starts with a timestamp that differs from run
    // to run.
    EXPECT_NE(lines[0].find("[info] loaded /method/users.get?access_token=***"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[error] token *** rejected"), std::string::npos) << lines[1];
    // The raw secret must vanish everywhere, not only after access_token=.
    EXPECT_EQ(lines[0].find("tok-42"), std::string::npos);
    // ISO date first: 2026-12-12T21:00:00.000Z
    EXPECT_EQ(lines[0][4], '-');
    EXPECT_EQ(lines[0][10], 'T');
}

}  // namespace
}  // namespace plastinka::log
