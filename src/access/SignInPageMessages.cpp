/*
 * Turns the sign-in request and the helper's replies into newline-ended "word value" lines and
 * reads them back. formatRequest and formatGeometry build the lines the player writes.
 * readRequestLine and readGeometry parse them on the helper's side. formatResult and formatError
 * build the helper's answers, and readReply parses them in the player. Numbers go through
 * readNumber, which accepts a number only when a space or the end of the text follows it.
 */
#include "access/SignInPageMessages.h"

#include <charconv>

namespace plastinka::inline access::signin {
namespace {

// A value holding '\r' or '\n' would end its line early and let the rest be read as a line of its
// own.
bool oneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

// Used only for replies. Tabs become spaces as well, so the one tab formatError writes stays the
// only separator between domain and description.
std::string flatten(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return text;
}

// Splits "word rest" at the first space.
std::pair<std::string_view, std::string_view> split(std::string_view line) {
    // With no space the whole line is the word and the value is empty, as for "show".
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return {line, {}};
    return {line.substr(0, space), line.substr(space + 1)};
}

// Skips leading spaces and reads one number. It then leaves `text` at the character after it. For
// "10 20" it reads 10 and leaves " 20". "10x" fails because the next character is neither a space
// nor the end.
template <typename Number>
bool readNumber(std::string_view& text, Number& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [next, failed] = std::from_chars(text.data(), end, out);
    if (failed != std::errc() || (next != end && *next != ' ')) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    return true;
}

}  // namespace

std::optional<std::string> formatRequest(const Request& r) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"url", &r.url},
        {"redirect", &r.redirectURL},
        {"login-address-host", &r.options.loginAddressHost},
        {"login-host", &r.options.loginHost},
        {"ca", &r.options.web.caFile},
        {"profile", &r.options.web.storagePath},
    };
    std::string out;
    for (const auto& [word, value] : texts) {
        // Any rejected value drops the whole request, so no partial request is ever sent.
        if (!oneLine(*value)) return std::nullopt;
        out += std::string(word) + " " + *value + "\n";
    }
    // Flag, parent and geometry are built from numbers, so they cannot hold a line break and need
    // no check.
    out += std::string("forget-cookies ") + (r.options.forgetLoginCookies ? "1" : "0") + "\n";
    out += "parent " + std::to_string(r.parentWindow) + "\n";
    out += formatGeometry(r.x, r.y, r.width, r.height);
    out += "show\n";
    return out;
}

std::string formatGeometry(int x, int y, int width, int height) {
    return "geometry " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) +
           " " + std::to_string(height) + "\n";
}

bool readGeometry(std::string_view line, int& x, int& y, int& width, int& height) {
    auto [word, rest] = split(line);
    if (word != "geometry") return false;
    int values[4];
    for (int& value : values) {
        if (!readNumber(rest, value)) return false;
    }
    // After the four numbers nothing may remain, not even a trailing space. Width and height must
    // be positive: "geometry 5 5 0 10" is rejected.
    if (!rest.empty() || values[2] <= 0 || values[3] <= 0) return false;
    x = values[0], y = values[1], width = values[2], height = values[3];
    return true;
}

// Lines are taken in any order. Every word except "show" returns false, including ones that set
// `error`, so the caller decides whether an error ends the reading.
bool readRequestLine(std::string_view line, Request& r, std::string* error) {
    auto [word, rest] = split(line);
    const std::string value(rest);
    if (word == "show") return true;
    if (word == "url") {
        r.url = value;
    } else if (word == "redirect") {
        r.redirectURL = value;
    } else if (word == "login-address-host") {
        r.options.loginAddressHost = value;
    } else if (word == "login-host") {
        r.options.loginHost = value;
    } else if (word == "ca") {
        r.options.web.caFile = value;
    } else if (word == "profile") {
        r.options.web.storagePath = value;
    } else if (word == "forget-cookies") {
        // Any value other than exactly "1", including "true", reads as false.
        r.options.forgetLoginCookies = value == "1";
    } else if (word == "parent") {
        std::string_view digits = rest;
        if (!readNumber(digits, r.parentWindow) || !digits.empty()) {
            if (error) *error = "unreadable parent window";
        }
    } else if (word == "geometry") {
        // The whole line is passed because readGeometry checks the word again itself.
        if (!readGeometry(line, r.x, r.y, r.width, r.height) && error) {
            *error = "unreadable geometry";
        }
    } else if (error) {
        *error = "unknown word " + std::string(word);
    }
    return false;
}

std::string formatResult(const std::string& result) { return "result " + flatten(result) + "\n"; }

std::string formatError(const ErrorRecord& error) {
    return "error " + std::to_string(error.code) + " " + flatten(error.domain) + "\t" +
           flatten(error.description) + "\n";
}

Reply readReply(std::string_view line) {
    Reply reply;
    auto [word, rest] = split(line);
    if (word == "shown") {
        reply.kind = Reply::Kind::Shown;
    } else if (word == "result") {
        reply.kind = Reply::Kind::Result;
        reply.result = std::string(rest);
    } else if (word == "error") {
        std::string_view text = rest;
        long code = 0;
        // An unreadable code leaves the kind Unknown instead of reporting a half-read error.
        if (!readNumber(text, code)) return reply;
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        const auto tab = text.find('\t');
        reply.kind = Reply::Kind::Error;
        reply.error.code = code;
        // Without a tab the whole text after the code becomes the domain and the description stays
        // empty.
        reply.error.domain = std::string(text.substr(0, tab));
        if (tab != std::string_view::npos)
            reply.error.description = std::string(text.substr(tab + 1));
    }
    return reply;
}

}  // namespace plastinka::access::signin
