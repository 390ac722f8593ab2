#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace plastinka::service::subsonic {

using Json = nlohmann::ordered_json;

// The protocol version answered and the server's own name and version.
constexpr const char* kApiVersion = "1.16.1";
constexpr const char* kServerType = "plastinka";
constexpr const char* kServerVersion = "1.0";

enum class Format { Xml, Json };

// A failure the client is told about: one of the API's error codes.
struct ApiError {
    int code;
    std::string message;
};

namespace errors {
constexpr int kGeneric = 0;
constexpr int kMissingParameter = 10;
constexpr int kWrongCredentials = 40;
constexpr int kTokenNotSupported = 41;
constexpr int kMechanismNotSupported = 42;
constexpr int kConflictingMechanisms = 43;
constexpr int kInvalidApiKey = 44;
constexpr int kNotAuthorized = 50;
constexpr int kNotFound = 70;
}  // namespace errors

// The whole answer, "subsonic-response" around the body's members. The body
// is written once and rendered either way: in JSON as it stands, in XML with
// scalar members as attributes, objects as child elements, arrays as repeated
// elements and a "value" member as the element's text.
std::string renderOk(const Json& body, Format format);
std::string renderError(const ApiError& error, Format format);

std::string contentTypeOf(Format format);

}  // namespace plastinka::service::subsonic
