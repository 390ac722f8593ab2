#pragma once

// Helpers shared by the contract tests: decoded JSON answers and a raw
// socket exchange for the faults that an HTTP client would hide.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "LocalService.h"

namespace contract {

using Json = nlohmann::json;
using plastinka::testing::HttpReply;
using plastinka::testing::LocalService;

// GET /method/<method>?<query>&access_token=<token>; the answer must be JSON.
Json callMethod(LocalService& service, const std::string& method, const std::string& query,
                const std::string& token);

// The "response" of a successful call (fails the test on an "error").
Json response(LocalService& service, const std::string& method, const std::string& query,
              const std::string& token);

// The error code of a call that must fail.
int errorCode(const Json& answer);

std::string percentEncode(const std::string& text);

// The aids of a track list, in order.
std::vector<int64_t> aidsOf(const Json& records);

// Sends a raw HTTP/1.1 GET over a plain socket and reads until the server
// closes: answers the head (status line and headers) and the bytes after it.
struct RawReply {
    std::string head;
    std::string body;
};
RawReply rawGet(const std::string& baseUrl, const std::string& pathAndQuery);

// Sends each raw request text in turn on one plain connection, reading after
// each until the server closes or stays quiet for a second; answers all
// bytes received.
std::string rawConversation(const std::string& baseUrl, const std::vector<std::string>& requests);

// A service shared by every test of a suite (started once).
class SharedService : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static LocalService& service() { return *service_; }
    static const std::string& token() { return token_; }

    static LocalService* service_;
    static std::string token_;
};

}  // namespace contract
