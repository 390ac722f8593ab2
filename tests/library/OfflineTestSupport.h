#pragma once

#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/MainScreen.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "library/OfflineStore.h"
#include "platform/Log.h"
#include "platform/ManualMainQueue.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUD.h"

namespace plastinka::testing {

// Collects the log lines written while it lives (from any thread).
class LogCapture {
  public:
    LogCapture() {
        log::setSink([this](log::Level, const std::string& line) {
            std::lock_guard guard(lock_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { log::setSink({}); }

    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    // Whether some line holds `text`.
    bool contains(const std::string& text) const {
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string all() const {
        std::string text;
        for (const auto& line : lines()) text += line + "\n";
        return text;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The main screen as far as the downloads screen reaches it: its badge.
class BadgeOnlyMainScreen : public MainScreen {
  public:
    explicit BadgeOnlyMainScreen(QWidget* parent) : badge_(new BadgeView(parent)) {
        badge_->setGeometry(225, 0, 30, 20);
    }
    void checkAuth() override {}
    void getMyMusic() override {}
    void readLocalJSON() override {}
    BadgeView* badge() const override { return badge_; }
    PlayerControl* soundController() const override { return nullptr; }
    TracksListController* list() const override { return nullptr; }

  private:
    BadgeView* badge_;
};

// A fresh documents folder, the shared state and services around it, the
// manual clock, the overlay, and the store.
struct StoreWorld {
    QTemporaryDir home;
    ManualMainQueue queue;
    QWidget window;
    RnProgressHUD hud{queue, &window, nullptr};
    Shared shared;
    Services services;
    std::unique_ptr<OfflineStore> store;

    StoreWorld() {
        window.resize(320, 460);
        shared.documentsDirectory = home.path().toStdString();
        shared.offline_json_path = (shared.documentsDirectory / "offline.json").string();
        services.mainQueue = &queue;
        services.hud = &hud;
        services.offline = nullptr;
        store = std::make_unique<OfflineStore>(shared, services);
        services.offline = store.get();
    }

    files::Path path(const std::string& name) const { return shared.documentsDirectory / name; }
    // The overlay's text now, or "" when it is not shown.
    std::string overlayText() const {
        return hud.isVisible() && hud.overlay() ? hud.overlay()->status().toStdString()
                                                : std::string();
    }
};

}  // namespace plastinka::testing
