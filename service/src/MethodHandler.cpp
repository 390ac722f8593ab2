#include "Handlers.h"
#include "Query.h"

namespace plastinka::service {

Params requestParams(const Request& req) {
    Params params;
    const size_t question = req.target.find('?');
    if (question != std::string::npos) {
        parseQuery(std::string_view(req.target).substr(question + 1), params);
    }
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        parseQuery(req.body, params);
    }
    return params;
}

std::string paramValue(const Params& params, const std::string& key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

void handleMethod(Context& ctx, const Request& req, Response& res) {
    const std::string method = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    // The query's token wins; the Authorization header is the other way in.
    const Params params = requestParams(req);
    std::string token = paramValue(params, "access_token");
    if (token.empty()) token = tokenFromAuthorizationHeader(req.get_header_value("Authorization"));
    // Moved, not copied: a long track list is over a megabyte.
    res.body = ctx.api.call(method, params, token, ctx.baseUrl);
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

}  // namespace plastinka::service
