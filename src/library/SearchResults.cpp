/*
 * Turns a service search answer into a list value that callers store as the shown track list.
 */
#include "library/SearchResults.h"

#include <vector>

#include "access/ServiceAnswer.h"

namespace plastinka::inline library {

json::Value searchResults(const std::optional<json::Value>& answer) {
    std::vector<json::Value> records;
    const ServiceAnswer read = ServiceAnswer::read(answer);
    if (read.ok() && read.response->isList()) {
        auto items = read.response->asList();
        // Starts at 1, so [5, {a}, "x", {b}] yields [{a}, {b}].
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (items[i].isDictionary()) records.push_back(items[i]);
        }
    }
    return json::Value::list(std::move(records));
}

}  // namespace plastinka::library
