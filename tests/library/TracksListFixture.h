#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "RecordingParts.h"
#include "core/MainScreen.h"
#include "core/PlayerControl.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/TracksListCell.h"
#include "library/TracksListController.h"
#include "platform/Files.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/NetworkActivityIndicator.h"

namespace plastinka::testing {

// The main screen as the list sees it: counts list reloads it is asked for.
struct RecordingMainScreen : MainScreen {
    void checkAuth() override {}
    void getMyMusic() override { ++loads; }
    void readLocalJSON() override {}
    BadgeView* badge() const override { return nullptr; }
    PlayerControl* soundController() const override { return nullptr; }
    TracksListController* list() const override { return nullptr; }
    int loads = 0;
};

inline json::Value parseJson(std::string_view text) {
    auto value = json::deserialize(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// A main list's surroundings over a fresh documents folder: the shared
// state, the panel and main screen as the list sees them, and the list made
// on the services a fixture gives.
struct TracksListParts {
    TracksListParts() {
        char pattern[] = "/tmp/plastinka-tracks-XXXXXX";
        documents = ::mkdtemp(pattern);
        shared.documentsDirectory = documents;
        shared.offline_json_path = (documents / "offline.json").string();
        shared.offline_pl_json_path = (documents / "offline_pl.json").string();
        shared.viewController = &mainScreen;
    }
    ~TracksListParts() {
        list.reset();
        std::filesystem::remove_all(documents);
    }
    // Makes the list (after the test has set up the services it needs).
    TracksListController& makeList(const Services& services) {
        list = std::make_unique<TracksListController>(shared, services);
        list->tableView()->resize(320, 350);
        list->setSoundControl(&player);
        shared.currentList = list.get();
        shared.controller = &player;
        return *list;
    }
    TracksListCell* cell(int row) {
        return static_cast<TracksListCell*>(list->tableView()->cellForRowAtIndexPath({0, row}));
    }

    std::filesystem::path documents;
    Shared shared;
    RecordingPlayer player;
    RecordingMainScreen mainScreen;
    std::unique_ptr<TracksListController> list;
};

// A main list with the manual clock and no service.
struct TracksListFixture : ::testing::Test, TracksListParts {
    TracksListFixture() {
        services.mainQueue = &queue;
        services.networkIndicator = &indicator;
    }
    // The list goes before the queue and services it uses.
    ~TracksListFixture() override { list.reset(); }
    TracksListController& makeList() { return TracksListParts::makeList(services); }
    void show(std::string_view records) {
        shared.audioGetJSON = parseJson(records);
        list->reloadData();
    }

    ManualMainQueue queue;
    ui::NetworkActivityIndicator indicator;
    Services services;
};

}  // namespace plastinka::testing
