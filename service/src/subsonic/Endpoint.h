#pragma once

#include <httplib.h>

namespace plastinka::service {
struct Context;
}

namespace plastinka::service::subsonic {

// GET|POST /rest/<name> and /rest/<name>.view: signs the caller in, runs the
// call and answers in XML, or JSON with f=json. Every failure, including an
// unknown call and an unexpected one, is the API's own error answer.
void handleRest(Context& ctx, const httplib::Request& req, httplib::Response& res);

// The answer to a form body too large or too slow to read: the API's error.
void refuseTooLarge(const httplib::Request& req, httplib::Response& res);

}  // namespace plastinka::service::subsonic
