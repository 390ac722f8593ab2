/*
 * Resolves a reference against a base address by the steps of RFC 3986, section 5.2. split() cuts
 * each text into views of scheme, authority, path and query, and drops the fragment. resolveURL()
 * takes each part of the target from the reference or from the base; merge() joins a relative path
 * to the base's folder, and removeDotSegments() rewrites "." and ".." segments. The target's parts
 * stay views into the inputs or into local strings until they are joined into one result.
 */
#include "net/URLResolution.h"

#include <algorithm>
#include <string_view>

namespace plastinka::inline net {

namespace {

// URL schemes are ASCII; std::isalpha would follow the user's locale.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The parts of an address, viewed in place: a client resolves an address
// for every request, and only the result needs a string of its own.
struct Parts {
    std::string_view scheme;
    bool hasAuthority = false;
    std::string_view authority;
    std::string_view path;
    bool hasQuery = false;
    std::string_view query;
};

Parts split(std::string_view rest) {
    Parts parts;
    // Everything from the first "#" on is the fragment, which no result keeps.
    rest = rest.substr(0, rest.find('#'));
    // A scheme is letters, digits, "+", "-", "." before the first ":" that
    // comes before any "/", "?".
    auto colon = rest.find(':');
    auto delimiter = rest.find_first_of("/?");
    // A colon after a "/" or "?" belongs to the path or query, as in "/a:b". A name with a
    // character outside the allowed set, as in "a_b:c", leaves no scheme, and the whole text stays
    // a path.
    if (colon != std::string_view::npos && colon > 0 &&
        (delimiter == std::string_view::npos || colon < delimiter) && isAsciiLetter(rest[0])) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) {
            char c = rest[i];
            if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
                valid = false;
        }
        if (valid) {
            parts.scheme = rest.substr(0, colon);
            rest.remove_prefix(colon + 1);
        }
    }
    // The authority runs from after "//" to the next "/", "?" or the end: "//host/p" gives "host"
    // and path "/p". hasAuthority tells an empty authority ("///p") from none.
    if (rest.substr(0, 2) == "//") {
        parts.hasAuthority = true;
        auto end = std::min(rest.find_first_of("/?", 2), rest.size());
        parts.authority = rest.substr(2, end - 2);
        rest.remove_prefix(end);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.hasQuery = true;
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    parts.path = rest;
    return parts;
}

bool hasDotSegments(std::string_view path) {
    // Empty segments are visited too: start reaches path.size() after a trailing "/", so "a/."
    // counts. A path with no dot segment is copied unchanged by removeDotSegments().
    for (std::size_t start = 0; start <= path.size();) {
        auto end = std::min(path.find('/', start), path.size());
        auto segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

// Trace of "/a/b/../c": "/a" and "/b" are appended, "/../c" becomes "/c" and pops "/b", then "/c"
// is appended, giving "/a/c".
void removeDotSegments(std::string_view input, std::string& output) {
    if (!hasDotSegments(input)) {
        output.assign(input);
        return;
    }
    output.clear();
    // Drops the last "/" and what follows it. With no "/" left it empties the output, so a ".."
    // above the root is lost.
    auto popSegment = [&] {
        auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            input.remove_prefix(2);  // keeps the "/" that follows
        } else if (input == "/.") {
            input = "/";
        } else if (input.substr(0, 4) == "/../") {
            input.remove_prefix(3);
            popSegment();
        } else if (input == "/..") {
            input = "/";
            popSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            auto next = std::min(input.find('/', input[0] == '/' ? 1 : 0), input.size());
            output.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
}

void merge(const Parts& base, std::string_view path, std::string& merged) {
    if (base.hasAuthority && base.path.empty()) {
        merged.assign("/").append(path);
        return;
    }
    auto slash = base.path.rfind('/');
    if (slash == std::string_view::npos) {
        merged.assign(path);
        return;
    }
    merged.assign(base.path.substr(0, slash + 1)).append(path);
}

}  // namespace

std::string resolveURL(const std::string& base, const std::string& reference) {
    Parts b = split(base);
    Parts r = split(reference);
    Parts t;
    std::string path;  // the target's path, when it is not one of the two
    std::string merged;
    if (!r.scheme.empty()) {
        t = r;
        removeDotSegments(r.path, path);
        t.path = path;
    } else {
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            removeDotSegments(r.path, path);
            t.path = path;
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            // An empty reference path keeps the base path, and keeps the base query unless the
            // reference brings one: against "/p?q", "" gives "/p?q" and "?r" gives "/p?r".
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    removeDotSegments(r.path, path);
                } else {
                    merge(b, r.path, merged);
                    removeDotSegments(merged, path);
                }
                t.path = path;
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
    }
    std::string text;
    text.reserve(t.scheme.size() + t.authority.size() + t.path.size() + t.query.size() + 4);
    if (!t.scheme.empty()) text.append(t.scheme).append(":");
    if (t.hasAuthority) text.append("//").append(t.authority);
    text.append(t.path);
    if (t.hasQuery) text.append("?").append(t.query);
    return text;
}

}  // namespace plastinka::net
