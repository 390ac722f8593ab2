// The address rules of the sign-in screen and the reading of its result.
#include <gtest/gtest.h>

#include "access/SignInRedirect.h"

namespace plastinka {
namespace {

using Action = LoadedPageVerdict::Action;

TEST(SignInRedirect, LoadedAddressesTable) {
    const std::string redirect = "https://127.0.0.1:8443/blank.html";
    const std::string host = "127.0.0.1:8443";
    struct Case {
        std::string address;
        Action action;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"", Action::GoBackDenied, ""},
        {redirect + "#error=access_denied&error_reason=user_denied&error_description=x",
         Action::GoBackDenied, ""},
        {"https://127.0.0.1:8443/login", Action::GoBackLogin, ""},
        {"https://127.0.0.1:8443/login?err=1", Action::GoBackLogin, ""},
        // Another port is another site: not the service's login page.
        {"https://127.0.0.1:9999/login", Action::Stay, ""},
        // The authorization page names the redirect page in its query: shown,
        // not taken for it.
        {"https://127.0.0.1:8443/authorize?client_id=1&redirect_uri=" + redirect +
             "#access_token=stolen&expires_in=1&user_id=2",
         Action::Stay, ""},
        {"https://evil.example/?next=" + redirect + "#access_token=x", Action::Stay, ""},
        {redirect + "#access_token=abc&expires_in=86400&user_id=7", Action::Token,
         "abc&expires_in=86400&user_id=7"},
        {redirect + "?test=" + redirect + "#access_token=abc&expires_in=86400&user_id=7",
         Action::Token, "abc&expires_in=86400&user_id=7"},
        // The rest after the first "access_token=".
        {redirect + "#access_token=a&access_token=b", Action::Token, "a&access_token=b"},
        {redirect, Action::NoToken, ""},
        {redirect + "#expires_in=86400", Action::NoToken, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        LoadedPageVerdict verdict = examineLoadedAddress(c.address, redirect, host);
        EXPECT_EQ(verdict.action, c.action);
        EXPECT_EQ(verdict.result, c.result);
    }
}

TEST(SignInRedirect, ResultPiecesTable) {
    struct Case {
        std::string result;
        bool parsed;
        std::string token;
        std::optional<std::string> expires, user;
    };
    const std::vector<Case> cases = {
        {"abc&expires_in=86400&user_id=7", true, "abc", "86400", "7"},
        {"abc&expires_in=0&user_id=123456789", true, "abc", "0", "123456789"},
        // No lifetime: nothing is taken.
        {"abc&user_id=7", false, "", std::nullopt, std::nullopt},
        {"abc", false, "", std::nullopt, std::nullopt},
        // No user id: the token alone.
        {"abc&expires_in=86400", true, "abc", std::nullopt, std::nullopt},
        // Whatever follows the id is not part of it.
        {"abc&expires_in=86400&user_id=7&state=x", true, "abc", "86400", "7"},
        {"abc&expires_in=86400&user_id=7#more", true, "abc", "86400", "7"},
        {"&expires_in=86400&user_id=7", true, "", "86400", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        auto values = parseSignInResult(c.result);
        ASSERT_EQ(values.has_value(), c.parsed);
        if (!values) continue;
        EXPECT_EQ(values->access_token, c.token);
        EXPECT_EQ(values->expires_in, c.expires);
        EXPECT_EQ(values->user_id, c.user);
    }
}

}  // namespace
}  // namespace plastinka
