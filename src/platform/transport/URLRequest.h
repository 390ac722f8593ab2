#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/transport/HeaderFields.h"

namespace plastinka::inline platform::inline transport {

// One HTTP request: what the URL connection sends.
struct URLRequest {
    std::string method = "GET";
    std::string url;
    HeaderFields headers;
    std::string body;
    // Seconds without any progress (connecting, or waiting for the next bytes)
    // after which the request fails with "timed out".
    double timeoutInterval = 60.0;
    // Whether the shared cookie store is used for this request.
    bool handleCookies = true;
    // An extra CA certificate file (PEM) trusted besides the system's; empty
    // for the system's CAs only. Verification of the server is always on.
    std::string caFile;
    // A body longer than this (announced or received) fails the request
    // instead of filling memory.
    std::int64_t maximumBodyLength = std::int64_t(1) << 30;

    // The path part of the address without query and fragment ("" when none).
    std::string path() const;
    // The last path component's extension, lower case, without the dot.
    std::string pathExtension() const;
};

// What the server answered, known before the body arrives.
struct URLResponse {
    std::string url;  // the final address, after redirects
    long statusCode = 0;
    std::string mimeType;          // lower case, without parameters; "" when not declared
    std::string textEncodingName;  // the charset parameter, lower case; "" when none
    HeaderFields headerFields;     // repeated fields are joined with ", "
    // Content-Length, or -1 when the length is not known in advance (no
    // Content-Length, or a compressed body that arrives decoded).
    std::int64_t expectedContentLength = -1;
};

}  // namespace plastinka::platform::transport
