#include "library/SearchResults.h"

#include <vector>

namespace plastinka {

json::Value searchResults(const std::optional<json::Value>& answer) {
    std::vector<json::Value> records;
    const json::Value* response =
        answer && answer->isDictionary() ? answer->find("response") : nullptr;
    if (response && response->isList()) {
        auto items = response->asList();
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (items[i].isDictionary()) records.push_back(items[i]);
        }
    }
    return json::Value::list(std::move(records));
}

}  // namespace plastinka
