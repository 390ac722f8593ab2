// Where the service lives: the real service's defaults and the addresses
// derived from --service.
#include <gtest/gtest.h>

#include "core/ServiceConfig.h"

namespace plastinka {
namespace {

// defaults() must use https for all three pages. The authorization URL lists client_id, scope,
// redirect_uri (with the redirect page repeated after ?test=), display and response_type in that
// order.
TEST(ServiceConfig, DefaultsAreTheRealServiceOverHttps) {
    ServiceConfig config = ServiceConfig::defaults();
    for (const std::string& address : {config.apiBase, config.authorizePage, config.redirectPage}) {
        EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    }
    EXPECT_EQ(config.apiBase, "https://api.vk.com/method/");
    EXPECT_EQ(config.domainName, "vk.com");
    EXPECT_EQ(config.authorizationURL(),
              "https://oauth.vk.com/authorize?client_id=" + config.clientId +
                  "&scope=audio,offline&redirect_uri=https://oauth.vk.com/blank.html?test="
                  "https://oauth.vk.com/blank.html&display=touch&response_type=token");
}

// A trailing slash is dropped from the base, and a path such as /api stays in it. domainName and
// loginHost get the bare host, without brackets or port. loginAddressHost keeps the port and the
// IPv6 brackets.
TEST(ServiceConfig, AServiceAddressGivesEveryAddressAndHost) {
    struct Case {
        std::string url, base, host, loginAddressHost;
    };
    const std::vector<Case> cases = {
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443", "127.0.0.1", "127.0.0.1:8443"},
        {"http://127.0.0.1:40123/", "http://127.0.0.1:40123", "127.0.0.1", "127.0.0.1:40123"},
        {"https://[::1]:8443", "https://[::1]:8443", "::1", "[::1]:8443"},
        {"https://music.example.org/api", "https://music.example.org/api", "music.example.org",
         "music.example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        auto config = ServiceConfig::forService(c.url, &error);
        ASSERT_TRUE(config) << error;
        EXPECT_EQ(config->apiBase, c.base + "/method/");
        EXPECT_EQ(config->authorizePage, c.base + "/authorize");
        EXPECT_EQ(config->redirectPage, c.base + "/blank.html");
        EXPECT_EQ(config->domainName, c.host);
        EXPECT_EQ(config->loginHost, c.host);
        EXPECT_EQ(config->loginAddressHost, c.loginAddressHost);
    }
}

// A missing scheme, a non-http scheme, an empty host, a query, user info or an unclosed bracket is
// refused, and each refused address must appear in the error text so the rejected value can be
// seen.
TEST(ServiceConfig, UnusableServiceAddressesAreRefusedWithAReason) {
    for (const std::string url : {"127.0.0.1:8443", "ftp://127.0.0.1", "http://", "http://:80",
                                  "https://host?x=1", "https://user@host", "https://[::1"}) {
        SCOPED_TRACE(url);
        std::string error;
        EXPECT_FALSE(ServiceConfig::forService(url, &error));
        EXPECT_NE(error.find(url), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace plastinka
