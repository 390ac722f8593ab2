#include "Handlers.h"

namespace plastinka::service {

void handleMethod(Context& ctx, const Request& req, Response& res) {
    const std::string method = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    // The query's token wins; the Authorization header is the other way in.
    std::string token = req.get_param_value("access_token");
    if (token.empty()) token = tokenFromAuthorizationHeader(req.get_header_value("Authorization"));
    res.set_content(ctx.api.call(method, req.params, token, ctx.baseUrl),
                    "application/json; charset=utf-8");
}

}  // namespace plastinka::service
