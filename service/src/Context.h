#pragma once

#include <string>

#include "Api.h"
#include "Database.h"
#include "Faults.h"
#include "RequestLog.h"
#include "Store.h"
#include "ToneCache.h"

namespace plastinka::service {

// Everything the request handlers share. Made once at start; the members are
// safe to use from the server's worker threads.
struct Context {
    explicit Context(const std::string& dataDir)
        : db(dataDir + "/service.sqlite3"), store(db), api(store), tones(dataDir + "/audio") {}

    Database db;
    Store store;
    Api api;
    ToneCache tones;
    FaultRules faults;
    RequestLog requests;
    std::string baseUrl;  // scheme://host:port, no trailing slash
    bool tls = false;
};

}  // namespace plastinka::service
