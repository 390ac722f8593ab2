/*
 * Orders header names without regard to case, and slices the request's url string to find its path
 * and extension.
 */
#include "platform/net/URLRequest.h"

#include <algorithm>
#include <cctype>

namespace plastinka {

namespace {

// ASCII only, as header names are; no locale lookup per character.
inline unsigned char lowerAscii(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

}  // namespace

// Compares byte by byte after ASCII lowercasing, so "Content-Type" and "content-type" count as the
// same key; on a shared prefix the shorter name sorts first.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::string URLRequest::path() const {
    auto scheme = url.find("://");
    std::size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string::npos) return {};
    auto end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string URLRequest::pathExtension() const {
    std::string p = path();
    auto slash = p.rfind('/');
    std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    auto dot = last.rfind('.');
    // A name that starts with its only dot, such as ".mp3", has no extension; "/a/Song.MP3?x=1"
    // gives "mp3".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = last.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace plastinka
