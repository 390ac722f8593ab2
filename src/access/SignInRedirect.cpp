#include "access/SignInRedirect.h"

namespace plastinka::inline access {
namespace {

// The pieces of `text` around the first two occurrences of `separator`, as a
// split into components would give its first and second piece.
struct Pieces {
    std::string first;
    std::optional<std::string> second;
};

Pieces splitOnce(const std::string& text, const std::string& separator) {
    auto at = text.find(separator);
    if (at == std::string::npos) return {text, std::nullopt};
    std::size_t from = at + separator.size();
    auto next = text.find(separator, from);
    return {text.substr(0, at),
            text.substr(from, next == std::string::npos ? std::string::npos : next - from)};
}

}  // namespace

LoadedPageVerdict examineLoadedAddress(const std::string& address, const std::string& redirectURL,
                                       const std::string& loginAddressHost) {
    using Action = LoadedPageVerdict::Action;
    if (address.empty() || address.find("error_reason=user_denied") != std::string::npos) {
        return {Action::GoBackDenied, {}};
    }
    if (!loginAddressHost.empty() &&
        address.find(loginAddressHost + "/login") != std::string::npos) {
        return {Action::GoBackLogin, {}};
    }
    // Only an address that begins with the redirect page counts: one that
    // merely mentions it (in a query, say) is an ordinary page.
    if (redirectURL.empty() || address.compare(0, redirectURL.size(), redirectURL) != 0) {
        return {Action::Stay, {}};
    }
    static const std::string key = "access_token=";
    auto at = address.find(key);
    if (at == std::string::npos) return {Action::NoToken, {}};
    return {Action::Token, address.substr(at + key.size())};
}

std::optional<SignInValues> parseSignInResult(const std::string& result) {
    Pieces outer = splitOnce(result, "&expires_in=");
    if (!outer.second) return std::nullopt;
    SignInValues values;
    values.access_token = outer.first;
    Pieces inner = splitOnce(*outer.second, "&user_id=");
    if (inner.second) {
        values.expires_in = inner.first;
        std::string id = *inner.second;
        id = id.substr(0, id.find_first_of("&#"));
        values.user_id = id;
    }
    return values;
}

}  // namespace plastinka::access
