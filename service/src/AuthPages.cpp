/*
 * Serves the sign-in pages for a token grant that returns the token in the address fragment.
 * handleAuthorize checks the query and shows a form. That form posts back to /login with the grant
 * fields hidden, and handleLogin checks them again. handleLogin then handles a refusal, limits
 * login attempts per address, checks the password or the session cookie, sets a session cookie on
 * a password login, issues a token and redirects to the blank page with it. Every page goes
 * through page(), which forbids caching and framing.
 */
#include "Handlers.h"
#include "ServiceLog.h"

namespace plastinka::service {
namespace {

constexpr const char* kSessionCookie = "plastinka_session";
// Both lifetimes are in seconds: a token lasts one day and a session seven.
constexpr int64_t kTokenLifetime = 86400;
constexpr int64_t kSessionLifetime = 7 * 86400;

// Escapes the five characters that matter in text and in quoted attribute values. Every other
// byte, multi-byte UTF-8 included, is copied unchanged.
std::string escapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The token goes only to this server's own blank page: a redirect_uri
// elsewhere would hand the user's token to whoever owns that address.
bool isOwnBlankPage(const Context& ctx, const Request& req, const std::string& uri) {
    // Refuses space, control bytes, DEL and '#' anywhere in the address before any prefix is
    // compared.
    for (unsigned char c : uri) {
        if (c <= 0x20 || c == 0x7F || c == '#') return false;  // no header or fragment games
    }
    const std::string scheme = ctx.tls ? "https://" : "http://";
    // Two origins are accepted: the configured baseUrl and the scheme plus the request's own Host
    // header.
    for (const std::string& origin : {ctx.baseUrl, scheme + req.get_header_value("Host")}) {
        const std::string page = origin + "/blank.html";
        if (uri.compare(0, page.size(), page) != 0) continue;
        if (uri.size() == page.size() || uri[page.size()] == '?') return true;
    }
    return false;
}

std::string cookie(const Request& req, const std::string& name) {
    // Returns the value of the first part named exactly name=, with leading spaces trimmed and no
    // unquoting. The result is empty when the cookie is absent.
    const std::string header = req.get_header_value("Cookie");
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string_view part(header.data() + start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.substr(0, name.size() + 1) == name + "=") {
            return std::string(part.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

// These fields go back as hidden inputs, so the POST to /login carries the same query that
// checkOAuthQuery tests again.
const char* kOAuthKeys[] = {"client_id", "scope", "redirect_uri", "display", "response_type"};

// Only the title is escaped here. body is inserted as it is, so each caller escapes any request or
// stored text before passing it in.
void page(Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(
        "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
            escapeHtml(title) +
            "</title>"
            "<style>body{font-family:sans-serif;background:#F2F2F3;margin:0;padding:16px;}"
            "h1{font-size:20px;color:#3B5E7C}label{display:block;margin:8px 0 2px}"
            "input{width:100%;box-sizing:border-box;padding:6px}button{margin:12px 8px 0 0;"
            "padding:8px 16px}.error{color:#b00020}.hint{color:#6E889E;font-size:13px}</style>"
            "</head><body>\n" +
            body + "\n</body></html>\n",
        "text/html; charset=utf-8");
}

void loginPage(Context& ctx, const Request& req, const Params& params, Response& res, int status,
               const std::string& error) {
    const auto user = ctx.store.userForSession(cookie(req, kSessionCookie));
    std::string body = "<h1>Доступ к аудиозаписям</h1>\n";
    if (!error.empty()) body += "<p class=\"error\">" + escapeHtml(error) + "</p>\n";
    body += "<p>Приложение «" + escapeHtml(paramValue(params, "client_id")) +
            "» запрашивает доступ к вашим аудиозаписям.</p>\n"
            "<form method=\"post\" action=\"/login\">\n";
    for (const char* key : kOAuthKeys) {
        body += "<input type=\"hidden\" name=\"" + std::string(key) + "\" value=\"" +
                escapeHtml(paramValue(params, key)) + "\">\n";
    }
    const auto account = user ? ctx.store.account(*user) : std::nullopt;
    // With a session cookie that names an existing account, the form has no login fields. The post
    // then arrives with an empty login and handleLogin uses the session.
    if (account) {
        body += "<p>Вы вошли как " + escapeHtml(account->firstName + " " + account->lastName) +
                ".</p>\n";
    } else {
        body +=
            "<label for=\"login\">Логин</label><input id=\"login\" name=\"login\" "
            "autocomplete=\"username\">\n"
            "<label for=\"password\">Пароль</label><input id=\"password\" name=\"password\" "
            "type=\"password\" autocomplete=\"current-password\">\n";
        const auto login = ctx.store.meta("login_hint_login");
        const auto password = ctx.store.meta("login_hint_password");
        // The demo hint appears only when both meta values are stored.
        if (login && password) {
            body += "<p class=\"hint\">Демо-вход: логин <b>" + escapeHtml(*login) +
                    "</b>, пароль <b>" + escapeHtml(*password) + "</b></p>\n";
        }
    }
    body +=
        "<button type=\"submit\" name=\"action\" value=\"allow\">Разрешить</button>"
        "<button type=\"submit\" name=\"action\" value=\"deny\">Отмена</button>\n</form>";
    page(res, status, "Вход", body);
}

void badRequest(Response& res, const std::string& why) {
    page(res, 400, "Ошибка", "<h1>Ошибка</h1><p>" + escapeHtml(why) + "</p>");
}

// On failure this has already written a 400 page into res, so the caller must return without
// touching the response.
bool checkOAuthQuery(Context& ctx, const Request& req, const Params& params, Response& res) {
    if (!isOwnBlankPage(ctx, req, paramValue(params, "redirect_uri"))) {
        badRequest(res, "Неверный адрес возврата (redirect_uri).");
        return false;
    }
    if (paramValue(params, "response_type") != "token") {
        badRequest(res, "Неверный тип ответа (response_type).");
        return false;
    }
    return true;
}

void redirect(Response& res, const std::string& location) {
    res.status = 302;
    res.set_header("Location", location);
    res.set_header("Cache-Control", "no-store");
}

}  // namespace

void handleAuthorize(Context& ctx, const Request& req, Response& res) {
    const Params params = requestParams(req);
    if (!checkOAuthQuery(ctx, req, params, res)) return;
    loginPage(ctx, req, params, res, 200, "");
}

void handleLogin(Context& ctx, const Request& req, Response& res) {
    const Params params = requestParams(req);
    if (!checkOAuthQuery(ctx, req, params, res)) return;
    const std::string redirectUri = paramValue(params, "redirect_uri");
    if (paramValue(params, "action") == "deny") {
        // A refusal is redirected even when a login was typed, without checking any password.
        redirect(res, redirectUri +
                          "#error=access_denied&error_reason=user_denied&error_description="
                          "User%20denied%20your%20request");
        return;
    }
    std::optional<int64_t> user;
    const std::string login = paramValue(params, "login");
    // Password guesses from one address are slowed down; a person who
    // mistypes a few times never notices.
    if (!login.empty() && !ctx.signInAttempts.allow(req.remote_addr)) {
        logLine("warning", "sign-in attempts from one address are coming too fast; refused");
        res.set_header("Retry-After", "3");
        page(res, 429, "Вход",
             "<h1>Слишком много попыток</h1><p>Подождите немного и "
             "попробуйте войти снова.</p>");
        return;
    }
    if (login.empty()) {
        // An empty login falls back to the session cookie, which is how the "signed in as" form
        // gets through.
        user = ctx.store.userForSession(cookie(req, kSessionCookie));
    } else {
        user = ctx.store.checkPassword(login, paramValue(params, "password"));
        if (user) {
            std::string setCookie = std::string(kSessionCookie) + "=" +
                                    ctx.store.openSession(*user, kSessionLifetime) +
                                    "; Path=/; HttpOnly; SameSite=Lax";
            // The Secure flag is added only under TLS, so the cookie still works over plain HTTP.
            if (ctx.tls) setCookie += "; Secure";
            res.set_header("Set-Cookie", setCookie);
        }
    }
    if (!user) {
        logLine("info", "sign-in refused: wrong login or password");
        // A failure shows the same form again with the error. The status stays 200, and the hidden
        // fields keep the query intact.
        loginPage(ctx, req, params, res, 200, "Неверный логин или пароль.");
        return;
    }
    const std::string token = ctx.store.issueToken(*user, kTokenLifetime);
    // For user 5 this gives <redirect_uri>#access_token=<token>&expires_in=86400&user_id=5.
    redirect(res, redirectUri + "#access_token=" + token + "&expires_in=" +
                      std::to_string(kTokenLifetime) + "&user_id=" + std::to_string(*user));
}

void handleLoginPage(Context&, const Request&, Response& res) {
    page(res, 200, "Вход", "<h1>Вход</h1><p>Начните вход заново из приложения.</p>");
}

// The page is empty: the token is in the fragment of the address that led here, and browsers do
// not send fragments to the server.
void handleBlank(Context&, const Request&, Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title></head>"
        "<body></body></html>\n",
        "text/html; charset=utf-8");
}

}  // namespace plastinka::service
