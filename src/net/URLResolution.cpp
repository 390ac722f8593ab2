#include "net/URLResolution.h"

#include <cctype>

namespace plastinka {

namespace {

struct Parts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
};

Parts split(const std::string& text) {
    Parts parts;
    std::string rest = text;
    auto hash = rest.find('#');
    if (hash != std::string::npos) rest.erase(hash);
    // A scheme is letters, digits, "+", "-", "." before the first ":" that
    // comes before any "/", "?".
    auto colon = rest.find(':');
    auto delimiter = rest.find_first_of("/?");
    if (colon != std::string::npos && colon > 0 &&
        (delimiter == std::string::npos || colon < delimiter) &&
        std::isalpha(static_cast<unsigned char>(rest[0]))) {
        bool valid = true;
        for (std::size_t i = 0; i < colon; ++i) {
            char c = rest[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                valid = false;
        }
        if (valid) {
            parts.scheme = rest.substr(0, colon);
            rest.erase(0, colon + 1);
        }
    }
    if (rest.compare(0, 2, "//") == 0) {
        parts.hasAuthority = true;
        auto end = rest.find_first_of("/?", 2);
        parts.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
    }
    auto question = rest.find('?');
    if (question != std::string::npos) {
        parts.hasQuery = true;
        parts.query = rest.substr(question + 1);
        rest.erase(question);
    }
    parts.path = rest;
    return parts;
}

std::string removeDotSegments(std::string input) {
    std::string output;
    auto popSegment = [&] {
        auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0) {
            input.replace(0, 4, "/");
            popSegment();
        } else if (input == "/..") {
            input = "/";
            popSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            auto next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string merge(const Parts& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty()) return "/" + path;
    auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return path;
    return base.path.substr(0, slash + 1) + path;
}

std::string join(const Parts& parts) {
    std::string text;
    if (!parts.scheme.empty()) text += parts.scheme + ":";
    if (parts.hasAuthority) text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery) text += "?" + parts.query;
    return text;
}

}  // namespace

std::string resolveURL(const std::string& base, const std::string& reference) {
    Parts b = split(base);
    Parts r = split(reference);
    Parts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery ? true : b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                t.path = r.path[0] == '/' ? removeDotSegments(r.path)
                                          : removeDotSegments(merge(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
    }
    return join(t);
}

}  // namespace plastinka
