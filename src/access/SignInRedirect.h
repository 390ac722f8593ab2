#pragma once

#include <optional>
#include <string>

namespace plastinka::inline access {

// What the sign-in page's address tells the sign-in screen once a page has
// loaded. Pure text rules, kept apart from the web view so they can be
// checked on their own.
struct LoadedPageVerdict {
    enum class Action {
        GoBackDenied,  // no address, or the user refused access: back one page
        GoBackLogin,   // the service's own login page: back one page
        Stay,          // any other page: the user goes on there
        Token,         // the redirect page with "access_token=": `result` holds the rest
        NoToken,       // the redirect page without a token
    };
    Action action = Action::Stay;
    std::string result;  // for Token: everything after the first "access_token="
};

// `address` is the loaded page's; `redirectURL` the blank redirect page;
// `loginAddressHost` the service's domain as it stands in an address (with
// its port when it has one), matched with "/login" after it.
LoadedPageVerdict examineLoadedAddress(const std::string& address, const std::string& redirectURL,
                                       const std::string& loginAddressHost);

// The three values of a completed sign-in, taken from the result text
// "TOKEN&expires_in=SECONDS&user_id=ID".
struct SignInValues {
    std::string access_token;
    // Both set, or neither (the text had no "&user_id=").
    std::optional<std::string> expires_in;
    std::optional<std::string> user_id;
};

// Nothing when the text has no "&expires_in=". The user id ends at the next
// '&' or '#', so parameters the service adds after it never become part of
// the id.
std::optional<SignInValues> parseSignInResult(const std::string& result);

}  // namespace plastinka::access
