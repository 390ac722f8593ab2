#pragma once

#include <optional>

#include "core/CurrentList.h"
#include "core/PlayerControl.h"

namespace plastinka::testing {

// The player panel as a list sees it: it only counts what it is asked.
struct RecordingPlayer : PlayerControl {
    void busyPlay() override { ++busyPlays; }
    bool existLocal(int) const override { return false; }
    void downloadButtonPress() override { ++downloads; }
    void playButtonPress() override {}
    void forwardButtonPress() override {}
    void backwardButtonPress() override {}
    void updateSelectedCell(int, bool) override {}
    ui::ImageButton* downloadButton() const override { return nullptr; }
    bool downloadEnabledByPlayer() const override { return true; }
    int busyPlays = 0;
    int downloads = 0;
};

// The list on screen as the loading and the row actions see it: its current
// row and how often it was reloaded.
struct RecordingList : CurrentList {
    std::optional<int> selectedRow() const override { return selected; }
    void setSelectedRow(std::optional<int> row) override { selected = row; }
    void showCurrentRow(int, bool) override {}
    void reloadData() override { ++reloads; }
    ui::TableView* tableView() const override { return nullptr; }
    std::optional<int> selected;
    int reloads = 0;
};

}  // namespace plastinka::testing
