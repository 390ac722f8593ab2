// The lines between the player and plastinka-signin: a request read back
// whole, a value with a line break refused (it would smuggle in another
// word), and the answers, the token's text kept exactly.
#include <gtest/gtest.h>

#include <sstream>

#include "access/SignInPageMessages.h"

namespace plastinka::signin {
namespace {

// Feeds the request text to readRequestLine one line at a time, as the reading side gets it.
// sawShow ends true if any line returned true. The call is written before `||` so every line is
// still read after one has returned true. Error keeps whatever the calls left in it.
Request readBack(const std::string& text, bool* sawShow, std::string* error) {
    Request out;
    std::istringstream lines(text);
    std::string line;
    *sawShow = false;
    while (std::getline(lines, line)) *sawShow = readRequestLine(line, out, error) || *sawShow;
    return out;
}

// The request has a space inside caFile, a negative x and a parent window number, so the round
// trip must keep spaces within a value, signs, and all four geometry numbers.
TEST(SignInPageMessagesTest, ARequestIsReadBackWhole) {
    Request r;
    r.url = "https://127.0.0.1:8443/authorize?client_id=1&scope=audio,offline";
    r.redirectURL = "https://127.0.0.1:8443/blank.html";
    r.options.loginAddressHost = "127.0.0.1:8443";
    r.options.loginHost = "127.0.0.1";
    r.options.web.caFile = "/tmp/ca dir/ca.pem";
    r.options.web.storagePath = "/home/u/.cache/plastinka/web";
    r.options.forgetLoginCookies = true;
    r.parentWindow = 0x2a00007;
    r.x = -5, r.y = 40, r.width = 320, r.height = 460;
    auto text = formatRequest(r);
    // An empty result means formatRequest refused the request, as the next test shows.
    ASSERT_TRUE(text);
    bool show = false;
    std::string error;
    Request back = readBack(*text, &show, &error);
    EXPECT_TRUE(show);
    EXPECT_EQ(error, "");
    EXPECT_EQ(back.url, r.url);
    EXPECT_EQ(back.redirectURL, r.redirectURL);
    EXPECT_EQ(back.options.loginAddressHost, r.options.loginAddressHost);
    EXPECT_EQ(back.options.loginHost, r.options.loginHost);
    EXPECT_EQ(back.options.web.caFile, r.options.web.caFile);
    EXPECT_EQ(back.options.web.storagePath, r.options.web.storagePath);
    EXPECT_TRUE(back.options.forgetLoginCookies);
    EXPECT_EQ(back.parentWindow, r.parentWindow);
    EXPECT_EQ((std::vector<int>{back.x, back.y, back.width, back.height}),
              (std::vector<int>{-5, 40, 320, 460}));
}

TEST(SignInPageMessagesTest, AValueWithALineBreakIsRefused) {
    // Both a line feed and a carriage return make formatRequest give nothing. Either would end the
    // line early and let the rest be read as a word of its own, such as "profile".
    for (std::string bad : {"https://a/\nprofile /etc", "x\ry"}) {
        Request r;
        r.url = "https://a/";
        r.options.web.caFile = bad;
        EXPECT_FALSE(formatRequest(r)) << bad;
    }
    std::string error;
    Request r;
    // A line that starts with a word the reader does not know puts that word into the error text.
    readRequestLine("bogus 1", r, &error);
    EXPECT_EQ(error, "unknown word bogus");
    int x, y, w, h;
    // Each of these fails: three numbers, a zero width, a non-number, five numbers, and the wrong
    // leading word.
    for (const char* line : {"geometry 1 2 3", "geometry 1 2 0 4", "geometry a 2 3 4",
                             "geometry 1 2 3 4 5", "size 1 2 3 4"}) {
        EXPECT_FALSE(readGeometry(line, x, y, w, h)) << line;
    }
    // A negative y is accepted here, unlike the zero width above.
    EXPECT_TRUE(readGeometry("geometry 10 -20 640 920", x, y, w, h));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, -20, 640, 920}));
}

TEST(SignInPageMessagesTest, AnswersAreReadAsSent) {
    const std::string result = "0123abcd&expires_in=86400&user_id=1";
    // formatResult ends its line with a newline, which is cut off because readReply takes a line
    // without its end. The ampersands and equal signs must come back unchanged.
    Reply r = readReply(formatResult(result).substr(0, formatResult(result).size() - 1));
    EXPECT_EQ(r.kind, Reply::Kind::Result);
    EXPECT_EQ(r.result, result);

    // The line break in the description comes back as a space, so the error stays on one line.
    ErrorRecord e{"WebViewErrorDomain", -201, "certificate\nrefused", {}};
    std::string line = formatError(e);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    r = readReply(line);
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_EQ(r.error.domain, "WebViewErrorDomain");
    EXPECT_EQ(r.error.code, -201);
    EXPECT_EQ(r.error.description, "certificate refused");

    EXPECT_EQ(readReply("shown").kind, Reply::Kind::Shown);
    // "error" with too few fields reads as Unknown, the same as a word the reader does not know.
    EXPECT_EQ(readReply("error x").kind, Reply::Kind::Unknown);
    EXPECT_EQ(readReply("hello").kind, Reply::Kind::Unknown);
}

}  // namespace
}  // namespace plastinka::signin
