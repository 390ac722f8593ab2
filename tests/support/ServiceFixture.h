#pragma once

// A screen test's world around the real local service: one plastinka-service
// for the whole test suite (started once; its recorded requests and fault
// switches forgotten before each test), a ServiceApi to it on the manual
// clock, a fresh token for the demo user, and a network indicator to wait on.
// Link `plastinka_service_fixture`.
//
//   class MyScreenTest : public plastinka::testing::ServiceFixture {
//       void SetUp() override { ServiceFixture::SetUp(); ... services ... }
//   };
//   service->setFault(fault("/method/audio.search", [](FaultRule& f) { f.delayMs = 800; }));
//   ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "LocalService.h"
#include "access/ServiceApi.h"
#include "core/MainScreen.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/NetworkActivityIndicator.h"

namespace plastinka::testing {

// A fault switch for the next answer to paths starting with `path`, shaped
// by `shape`.
inline FaultRule fault(const std::string& path, const std::function<void(FaultRule&)>& shape) {
    FaultRule rule;
    rule.path = path;
    rule.times = 1;
    shape(rule);
    return rule;
}

// The main screen as the other screens see it: it counts what it is asked.
struct CountingMainScreen : MainScreen {
    void checkAuth() override { ++checks; }
    void getMyMusic() override { ++loads; }
    void readLocalJSON() override {}
    BadgeView* badge() const override { return nullptr; }
    PlayerControl* soundController() const override { return nullptr; }
    TracksListController* list() const override { return nullptr; }
    int checks = 0;
    int loads = 0;
};

class ServiceFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = new LocalService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        service->reset();
        std::string error;
        auto made = ServiceConfig::forService(service->baseUrl(), &error);
        ASSERT_TRUE(made) << error;
        config = *made;
        api = std::make_unique<ServiceApi>(queue, config);
        services.mainQueue = &queue;
        services.api = api.get();
        services.config = &config;
        services.networkIndicator = &indicator;
        token = service->token();
    }
    void TearDown() override {
        // Answers still on their way reach the main queue through the
        // network and decoding threads: let them arrive before it goes.
        waitFor([this] { return indicator.count() == 0; });
        settle(0.2);
    }

    // Runs the main queue until `done` holds (true) or `seconds` pass (false).
    bool waitFor(const std::function<bool()>& done, double seconds = 10.0) {
        return queue.runUntil(done, seconds);
    }
    // Runs the main queue for `seconds`, so late answers can arrive.
    void settle(double seconds) {
        queue.runUntil([] { return false; }, seconds);
    }

    inline static LocalService* service = nullptr;
    ManualMainQueue queue;
    ui::NetworkActivityIndicator indicator;
    ServiceConfig config;
    std::unique_ptr<ServiceApi> api;
    Services services;
    std::string token;
};

}  // namespace plastinka::testing
