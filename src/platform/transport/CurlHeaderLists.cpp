/*
 * Builds curl header lists from HeaderFields and keeps the eight most recently used sets, so a
 * repeated set reuses one list. Shared ownership keeps an evicted list alive until its last
 * transfer lets go.
 */
#include "platform/transport/CurlHeaderLists.h"

#include <algorithm>
#include <string>

#include "platform/Log.h"
#include "platform/transport/CurlLibrary.h"

namespace plastinka::inline platform::inline transport {

namespace {

std::shared_ptr<curl_slist> buildList(const HeaderFields& headers, bool withBody) {
    curl_slist* list = nullptr;
    // An empty "Expect:" line removes curl's own Expect header, which is what skips the 100
    // Continue wait.
    if (withBody) list = curl().slist_append(list, "Expect:");
    std::string line;
    for (const auto& [name, value] : headers) {
        // A colon in a name, or a line break in either part, would let one field turn into several
        // lines, so the field is left out.
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            log::warning("network: header \"" + name + "\" holds a line break and is not sent");
            continue;
        }
        line.assign(name);
        // "Name;" is how curl sends a header with an empty value.
        line.append(value.empty() ? ";" : ": ");
        line.append(value);
        list = curl().slist_append(list, line.c_str());
    }
    return std::shared_ptr<curl_slist>(list, curl().slist_free_all);
}

}  // namespace

std::shared_ptr<curl_slist> CurlHeaderLists::listFor(const HeaderFields& headers, bool withBody) {
    if (headers.empty() && !withBody) return nullptr;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->withBody != withBody || it->headers != headers) continue;
        // Moves the hit to the back, making it most recently used while the others keep their
        // order.
        std::rotate(it, it + 1, entries_.end());
        return entries_.back().list;
    }
    // The front is the least recently used set: a ninth distinct set evicts it.
    if (entries_.size() >= kMaximumEntries) entries_.erase(entries_.begin());
    entries_.push_back(Entry{headers, withBody, buildList(headers, withBody)});
    return entries_.back().list;
}

}  // namespace plastinka::platform::transport
