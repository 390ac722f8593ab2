#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Api.h"
#include "Database.h"
#include "Faults.h"
#include "MusicLibrary.h"
#include "RateLimiter.h"
#include "RequestLog.h"
#include "Store.h"
#include "ToneCache.h"
#include "subsonic/Auth.h"
#include "subsonic/Catalogue.h"
#include "subsonic/Credentials.h"

namespace plastinka::service {

// Everything the request handlers share. Made once at start; the members are
// safe to use from the server's worker threads.
struct Context {
    explicit Context(const std::string& dataDir)
        : db(dataDir + "/service.sqlite3"),
          store(db),
          api(store),
          tones(dataDir + "/audio"),
          subsonicCredentials(db, dataDir),
          subsonicAuth(store, subsonicCredentials),
          catalogue(db) {}

    Database db;
    Store store;
    Api api;
    ToneCache tones;
    FaultRules faults;
    RequestLog requests;
    std::string baseUrl;  // scheme://host:port, no trailing slash
    bool tls = false;
    // A music folder served as one account's recordings; none without one.
    std::unique_ptr<MusicLibrary> library;
    // Sign-in attempts per client address: 20 at once, then one every 3 s.
    RateLimiter signInAttempts{20, std::chrono::milliseconds(3000)};
    // The Subsonic face (/rest/): its extra secrets, sign-in and catalogue.
    subsonic::Credentials subsonicCredentials;
    subsonic::Authenticator subsonicAuth;
    subsonic::Catalogue catalogue;
};

}  // namespace plastinka::service
