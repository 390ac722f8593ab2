/*
 * HTTP handlers for the service's /_admin/ switches. Each reads query parameters or a JSON body,
 * reads or changes the shared Context (the request log, the fault rules, the account store) and
 * answers through sendJson. Bad input gets a JSON object with an "error" field and a 400 or 404
 * status. isLoopback tells whether a peer address belongs to the local machine.
 */
#include <nlohmann/json.hpp>

#include "Handlers.h"

namespace plastinka::service {
namespace {

using Json = nlohmann::ordered_json;

// The replace handler puts replacement characters in place of invalid UTF-8 in recorded data,
// where dump would otherwise throw.
void sendJson(Response& res, const Json& value, int status = 200) {
    res.status = status;
    res.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// Only the whole text counts: "12x" stops stoll after 2 of 3 characters and gives nullopt. The cap
// of 18 characters keeps every accepted value inside int64_t.
std::optional<int64_t> integerParam(const Request& req, const char* name) {
    const std::string text = req.get_param_value(name);
    if (text.empty() || text.size() > 18) return std::nullopt;
    size_t used = 0;
    try {
        const int64_t value = std::stoll(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The id given by the fault list is included; "body" appears only when set.
Json ruleJson(const FaultRule& r) {
    Json j{{"id", r.id},
           {"path", r.pathPrefix},
           {"times", r.times},
           {"delay_ms", r.delayMs},
           {"status", r.status},
           {"content_type", r.contentType},
           {"not_json", r.notJson},
           {"cut_after", r.cutAfter},
           {"drop_after", r.dropAfter},
           {"no_content_length", r.noContentLength}};
    if (r.body) j["body"] = *r.body;
    return j;
}

}  // namespace

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1" ||
           address.rfind("127.", 0) == 0;
}

// An empty prefix matches every path; a path shorter than the prefix fails the compare. Repeated
// header names are joined into one value, such as "a, b".
void handleAdminRequests(Context& ctx, const Request& req, Response& res) {
    const std::string prefix = req.get_param_value("path_prefix");
    Json list = Json::array();
    for (const RecordedRequest& r : ctx.requests.all()) {
        if (r.path.compare(0, prefix.size(), prefix) != 0) continue;
        Json headers = Json::object();
        for (const auto& [name, value] : r.headers) {
            if (headers.contains(name)) {
                headers[name] = headers[name].get<std::string>() + ", " + value;
            } else {
                headers[name] = value;
            }
        }
        list.push_back(Json{{"sequence", r.sequence},
                            {"method", r.method},
                            {"path", r.path},
                            {"query", r.query},
                            {"headers", headers}});
    }
    sendJson(res, list);
}

// A missing, unparsable or unknown user_id gives 404; a missing or unparsable expires_in falls
// back to 86400, and a negative one is passed on, giving an expired token.
void handleAdminToken(Context& ctx, const Request& req, Response& res) {
    const auto user = integerParam(req, "user_id");
    if (!user || !ctx.store.account(*user)) {
        sendJson(res, Json{{"error", "unknown user_id"}}, 404);
        return;
    }
    const int64_t lifetime = integerParam(req, "expires_in").value_or(86400);
    sendJson(res, Json{{"access_token", ctx.store.issueToken(*user, lifetime)},
                       {"user_id", *user},
                       {"expires_in", lifetime}});
}

void handleAdminReset(Context& ctx, const Request&, Response& res) {
    ctx.requests.clear();
    ctx.faults.clear();
    sendJson(res, Json{{"ok", true}});
}

void handleAdminFaultsList(Context& ctx, const Request&, Response& res) {
    Json list = Json::array();
    for (const FaultRule& rule : ctx.faults.list()) list.push_back(ruleJson(rule));
    sendJson(res, list);
}

// Parsing runs without exceptions, but the typed getters below throw on wrong types, and that is
// answered with 400.
void handleAdminFaultsAdd(Context& ctx, const Request& req, Response& res) {
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("path") || !body["path"].is_string()) {
        sendJson(res, Json{{"error", "expected a JSON object with \"path\""}}, 400);
        return;
    }
    FaultRule rule;
    try {
        rule.pathPrefix = body["path"].get<std::string>();
        rule.times = body.value("times", int64_t{1});
        rule.delayMs = body.value("delay_ms", int64_t{0});
        rule.status = body.value("status", 0);
        rule.contentType = body.value("content_type", std::string());
        if (body.contains("body")) rule.body = body["body"].get<std::string>();
        rule.notJson = body.value("not_json", false);
        rule.cutAfter = body.value("cut_after", int64_t{-1});
        rule.dropAfter = body.value("drop_after", int64_t{-1});
        rule.noContentLength = body.value("no_content_length", false);
    } catch (const Json::exception& e) {
        sendJson(res, Json{{"error", std::string("bad fault rule: ") + e.what()}}, 400);
        return;
    }
    // times may be -1 but not 0; status 0 leaves the status unchanged, otherwise it must be
    // 100-599; delay_ms must be 0-120000.
    if (rule.times == 0 || (rule.status != 0 && (rule.status < 100 || rule.status > 599)) ||
        rule.delayMs < 0 || rule.delayMs > 120000) {
        sendJson(res, Json{{"error", "times, status or delay_ms out of range"}}, 400);
        return;
    }
    rule.id = ctx.faults.add(rule);
    sendJson(res, ruleJson(rule));
}

void handleAdminFaultsClear(Context& ctx, const Request&, Response& res) {
    ctx.faults.clear();
    sendJson(res, Json{{"ok", true}});
}

// user_id must be positive and count 0-1000000; a missing account is made first with an empty
// login and password.
void handleAdminPopulate(Context& ctx, const Request& req, Response& res) {
    const auto user = integerParam(req, "user_id");
    const auto count = integerParam(req, "count");
    if (!user || *user <= 0 || !count || *count < 0 || *count > 1000000) {
        sendJson(res, Json{{"error", "user_id and count are required"}}, 400);
        return;
    }
    if (!ctx.store.account(*user)) ctx.store.addAccount(*user, "", "", "Нагрузочный", "Тест");
    ctx.store.populate(*user, *count);
    sendJson(res, Json{{"ok", true}, {"user_id", *user}, {"added", *count}});
}

}  // namespace plastinka::service
