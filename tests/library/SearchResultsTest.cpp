#include <gtest/gtest.h>

#include "json/JSONDeserializer.h"
#include "library/SearchResults.h"

namespace plastinka {
namespace {

// The aids of the records, "?" for a record without one.
std::string aids(const json::Value& records) {
    std::string text;
    for (const json::Value& record : records.asList()) {
        const json::Value* aid = record.find("aid");
        text += (aid ? aid->numberText() : std::string("?")) + ",";
    }
    return text;
}

TEST(SearchResults, LeadingCountDroppedAndOnlyRecordsKept) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"response":[2,{"aid":5,"title":"a"},{"aid":7}]})", "5,7,"},
        {R"({"response":[0]})", ""},
        {R"({"response":[]})", ""},
        // Records missing keys stay (the list shows what they have); entries
        // that are not records go.
        {R"({"response":[4,{"title":"no aid"},17,"x",null,[1],{"aid":9}]})", "?,9,"},
        {R"({"response":{"count":1}})", ""},
        {R"({"response":"0"})", ""},
        {R"({"error":{"error_code":5,"error_msg":"User authorization failed"}})", ""},
        {R"([1,{"aid":3}])", ""},
        {R"("response")", ""},
    };
    for (const auto& [body, expected] : cases) {
        auto answer = json::deserialize(body);
        ASSERT_TRUE(answer) << body;
        json::Value records = searchResults(answer);
        ASSERT_TRUE(records.isList()) << body;
        EXPECT_EQ(aids(records), expected) << body;
    }
    // A body that was not JSON reaches the screen as no value.
    EXPECT_EQ(searchResults(std::nullopt).size(), 0u);
}

}  // namespace
}  // namespace plastinka
