#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/transport/URLRequest.h"

namespace plastinka::inline platform::inline transport {

// The curl header lists of the header sets requests send. A client sends its
// same default headers with every request, so each set is built (and checked
// for line breaks) once and shared by the transfers that send it; a list
// stays alive while a transfer holds it, even after it leaves the cache.
// Network thread only.
class CurlHeaderLists {
  public:
    // The list for `headers`, with "Expect:" added when the request has a
    // body (curl would otherwise wait for a "100 Continue"); nullptr when
    // there is nothing to send.
    std::shared_ptr<curl_slist> listFor(const HeaderFields& headers, bool withBody);

  private:
    struct Entry {
        HeaderFields headers;
        bool withBody = false;
        std::shared_ptr<curl_slist> list;
    };
    // A handful of sets is all a player sends (API, images, downloads).
    static constexpr std::size_t kMaximumEntries = 8;
    std::vector<Entry> entries_;  // the most recently used last
};

}  // namespace plastinka::platform::transport
