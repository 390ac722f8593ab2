/*
 * Derives parts of a request's address by plain string search.
 */
#include "platform/transport/URLRequest.h"

#include <algorithm>
#include <cctype>

namespace plastinka::inline platform::inline transport {

std::string URLRequest::path() const {
    auto scheme = url.find("://");
    std::size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string::npos) return {};
    auto end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// That path gives "mp3". A name that starts with its only dot, such as ".hidden", gives "".
std::string URLRequest::pathExtension() const {
    std::string p = path();
    auto slash = p.rfind('/');
    std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = last.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace plastinka::platform::transport
