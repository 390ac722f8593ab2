// The sign-in address the player sends, through the player's own transport
// (libcurl, which follows the redirect on the same kept-alive connection
// when the server lets it), over HTTP and HTTPS.
#include <gtest/gtest.h>

#include "LocalService.h"
#include "OperationTestSupport.h"
#include "net/HTTPRequestOperation.h"

namespace plastinka {
namespace {

TEST(ServiceRedirectTest, SignInPageAnswersTheRawAddressOnAKeptAliveConnection) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        testing::LocalServiceOptions options;
        options.tls = tls;
        testing::LocalService service(options);
        const std::string base = service.baseUrl();
        // redirect_uri is sent unescaped, with a second "?", as the sign-in
        // flow has it.
        const std::string address =
            base + "/authorize?client_id=1&scope=audio,offline&redirect_uri=" + base +
            "/blank.html?test=" + base + "/blank.html&display=touch&response_type=token";
        ManualMainQueue main;
        // Twice: the second time the connection cache holds a connection.
        for (int attempt = 0; attempt < 2; ++attempt) {
            URLRequest request;
            request.url = address;
            request.caFile = service.caFile();
            test::Outcome outcome;
            auto operation = HTTPRequestOperation::create(main, request);
            operation->setCompletionBlockWithSuccess(outcome.success(), outcome.failure());
            operation->start();
            ASSERT_TRUE(main.runUntil([&] { return outcome.calls() > 0; }, 30));
            ASSERT_EQ(outcome.successes, 1) << outcome.error.description;
            EXPECT_EQ(operation->response()->statusCode, 200);
            EXPECT_NE(outcome.data->find("<form method=\"post\" action=\"/login\">"),
                      std::string::npos);
        }
        // The service saw the query as the player sent it.
        auto requests = service.requests("/authorize");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().param("redirect_uri"),
                  base + "/blank.html?test=" + base + "/blank.html");
    }
}

}  // namespace
}  // namespace plastinka
