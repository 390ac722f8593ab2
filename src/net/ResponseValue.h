#pragma once

#include <string>

class QImage;

namespace plastinka::json {
class Value;
}  // namespace plastinka::json

namespace plastinka::inline net {

// What a request operation hands to its success callback, depending on its
// kind: the raw body (HTTP kind), the decoded JSON value or none (JSON
// kind), the decoded image (image kind). The pointers stay valid while the
// operation lives.
struct ResponseValue {
    const std::string* data = nullptr;
    const json::Value* json = nullptr;
    const QImage* image = nullptr;

    // Whether the kind produced a value at all (a JSON body that did not
    // parse, or an empty one, gives none: callers treat that as a failed
    // answer).
    bool hasValue() const { return data || json || image; }
};

}  // namespace plastinka::net
