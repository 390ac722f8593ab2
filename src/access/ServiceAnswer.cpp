/*
 * Sorts one decoded service answer into a response, a refusal, a body that was not JSON, or
 * neither. It checks "response" before "error", so a dictionary holding both counts as a response.
 */
#include "access/ServiceAnswer.h"

namespace plastinka::inline access {

ServiceAnswer ServiceAnswer::read(const std::optional<json::Value>& answer) {
    ServiceAnswer read;
    if (!answer) {
        read.kind = Kind::NotJson;
        read.failure = "the answer is not JSON";
        return read;
    }
    if (answer->isDictionary()) {
        if (const json::Value* response = answer->find("response")) {
            read.kind = Kind::Response;
            read.response = response;
            return read;
        }
        if (const json::Value* error = answer->find("error")) {
            read.kind = Kind::Error;
            const json::Value* message = error->find("error_msg");
            read.failure = message ? message->textForm() : std::string("(null)");
            return read;
        }
    }
    // Reached both by JSON that is not a dictionary, such as an array, and by a dictionary with
    // neither key.
    read.kind = Kind::Neither;
    read.failure = "the answer holds neither \"response\" nor \"error\"";
    return read;
}

}  // namespace plastinka::access
