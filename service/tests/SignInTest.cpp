// The sign-in pages: the form, allow and deny redirects, a wrong password,
// the session cookie, and refusal of foreign redirect addresses.
#include "ContractSupport.h"

using namespace contract;
using plastinka::testing::LocalServiceOptions;

namespace {

std::string authorizeQuery(const std::string& redirect) {
    // As the player sends it: redirect_uri not percent-escaped.
    return "client_id=3021&scope=audio,offline&redirect_uri=" + redirect + "?test=" + redirect +
           "&display=touch&response_type=token";
}

std::string formOf(const std::string& redirect, const std::string& action,
                   const std::string& login = "", const std::string& password = "") {
    return "client_id=3021&scope=audio%2Coffline&redirect_uri=" +
           percentEncode(redirect + "?test=" + redirect) +
           "&display=touch&response_type=token&login=" + percentEncode(login) +
           "&password=" + percentEncode(password) + "&action=" + action;
}

// Opens the page as a browser would: the unescaped query first draws a
// redirect to its escaped form, which is then followed.
HttpReply openAuthorize(LocalService& service, const std::string& query,
                        const std::string& cookie = "") {
    std::multimap<std::string, std::string> headers;
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    HttpReply reply = service.get("/authorize?" + query, headers);
    if (reply.status != 302) return reply;
    // The client hands over the Location decoded; escape each value again.
    std::string escaped;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        const size_t equals = part.find('=');
        escaped += (escaped.empty() ? "" : "&") + part.substr(0, equals) + "=" +
                   percentEncode(part.substr(equals + 1));
        start = end + 1;
    }
    const std::string location = reply.header("Location");
    EXPECT_EQ(location, "/authorize?" + query);
    return service.get("/authorize?" + escaped, headers);
}

void checkFlow(LocalService& service) {
    const std::string blank = service.baseUrl() + "/blank.html";
    const HttpReply page = openAuthorize(service, authorizeQuery(blank));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    for (const char* text : {"Разрешить", "Отмена", "Логин", "Пароль", "demo", "plastinka"}) {
        EXPECT_NE(page.body.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(page.body.find("<script"), std::string::npos);

    // Allow with the right password: a 302 to the blank page with the token.
    const std::string form = "application/x-www-form-urlencoded";
    const HttpReply allowed =
        service.post("/login", formOf(blank, "allow", "demo", "plastinka"), form);
    ASSERT_EQ(allowed.status, 302) << allowed.body;
    const std::string location = allowed.header("Location");
    const std::string prefix = blank + "?test=" + blank + "#access_token=";
    ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
    const std::string rest = location.substr(prefix.size());
    const size_t expires = rest.find("&expires_in=86400&user_id=1");
    ASSERT_NE(expires, std::string::npos) << location;
    EXPECT_EQ(expires + std::string("&expires_in=86400&user_id=1").size(), rest.size());
    const std::string token = rest.substr(0, expires);
    EXPECT_TRUE(response(service, "getProfiles", "uid=1", token).is_array());

    // The session cookie lets the next visit skip the password.
    const std::string setCookie = allowed.header("Set-Cookie");
    EXPECT_NE(setCookie.find("HttpOnly"), std::string::npos);
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    const HttpReply again = openAuthorize(service, authorizeQuery(blank), cookie);
    EXPECT_NE(again.body.find("Вы вошли как Алексей Смирнов"), std::string::npos);
    const HttpReply quick =
        service.post("/login", formOf(blank, "allow"), form, {{"Cookie", cookie}});
    ASSERT_EQ(quick.status, 302);
    EXPECT_NE(quick.header("Location").find("#access_token="), std::string::npos);

    // Deny: back to the blank page with the refusal.
    const HttpReply denied = service.post("/login", formOf(blank, "deny"), form);
    ASSERT_EQ(denied.status, 302);
    const std::string refusal = blank + "?test=" + blank +
                                "#error=access_denied&error_reason=user_denied&error_description=";
    EXPECT_EQ(denied.header("Location").rfind(refusal, 0), 0u) << denied.header("Location");

    // A wrong password: a page at /login, no redirect, no token.
    const HttpReply wrong = service.post("/login", formOf(blank, "allow", "demo", "nope"), form);
    EXPECT_EQ(wrong.status, 200);
    EXPECT_NE(wrong.body.find("Неверный логин или пароль"), std::string::npos);
    EXPECT_EQ(wrong.header("Location"), "");
    EXPECT_EQ(wrong.header("Set-Cookie"), "");

    EXPECT_EQ(service.get("/blank.html").status, 200);
}

TEST(ServiceSignIn, AllowDenyAndWrongPasswordOverHttp) {
    LocalService service;
    checkFlow(service);
}

TEST(ServiceSignIn, WorksOverHttpsWithTheGeneratedCa) {
    LocalServiceOptions options;
    options.tls = true;
    LocalService service(options);
    ASSERT_EQ(service.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    ASSERT_FALSE(service.caFile().empty());
    checkFlow(service);  // every request verifies the certificate against caFile()
    const std::string blank = service.baseUrl() + "/blank.html";
    const HttpReply allowed = service.post("/login", formOf(blank, "allow", "demo", "plastinka"),
                                           "application/x-www-form-urlencoded");
    EXPECT_NE(allowed.header("Set-Cookie").find("Secure"), std::string::npos);
}

TEST(ServiceSignIn, UnescapedPageAddressIsRedirectedToItsEscapedForm) {
    LocalService service;
    const std::string blank = service.baseUrl() + "/blank.html";
    // The library refuses this request line; the headers after it must not
    // be answered as requests of their own, and the connection stays usable.
    const std::string all = rawConversation(
        service.baseUrl(),
        {"GET /authorize?" + authorizeQuery(blank) +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\nCookie: a=b\r\n\r\n",
         "GET /blank.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
    EXPECT_EQ(all.find("HTTP/1.1 302"), 0u) << all;
    EXPECT_EQ(all.find(" 400 "), std::string::npos) << all;
    EXPECT_NE(all.find("HTTP/1.1 200 OK"), std::string::npos) << all;
    EXPECT_NE(all.find("Location: /authorize?client_id=3021&scope=audio%2Coffline&redirect_uri="),
              std::string::npos)
        << all;
}

TEST(ServiceSignIn, RefusesToSendTheTokenElsewhere) {
    LocalService service;
    for (const std::string& target :
         {std::string("http://evil.example/blank.html"), service.baseUrl() + "/other.html",
          service.baseUrl() + "/blank.html.evil.example", std::string()}) {
        EXPECT_EQ(openAuthorize(service, authorizeQuery(target)).status, 400) << target;
        const HttpReply reply = service.post("/login", formOf(target, "allow", "demo", "plastinka"),
                                             "application/x-www-form-urlencoded");
        EXPECT_EQ(reply.status, 400) << target;
        EXPECT_EQ(reply.header("Location"), "");
    }
}

}  // namespace
