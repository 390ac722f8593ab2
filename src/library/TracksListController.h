#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CurrentList.h"
#include "core/Services.h"
#include "json/Value.h"
#include "library/TrackListActions.h"
#include "library/TracksListCell.h"
#include "views/RefreshableListController.h"

namespace plastinka::inline core {
struct Shared;
class PlayerControl;
}  // namespace plastinka::core

namespace plastinka::inline library {

// The track list: shows the current track array (Shared::audioGetJSON) one
// record per row, hands a tapped row to the player, and hands the row
// button, pull-to-refresh, reordering and deleting on to TrackListActions,
// which knows what each does in the current list mode. It never loads a list
// itself: whoever loads one replaces audioGetJSON, points
// Shared::currentList at the list on screen and reloads it. Four instances
// live for the whole program: the main screen's (tag 0) and those of the
// search, playlist and add-items screens (tag 1024).
class TracksListController : public RefreshableListController, public CurrentList {
  public:
    // The tag of every list that is not the main screen's.
    static constexpr int kOtherListTag = 1024;
    static constexpr double kRowHeight = 50.0;
    static constexpr double kRefreshDelay = 0.2;

    TracksListController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~TracksListController() override;

    // The current position: a row of audioGetJSON, or none. It survives
    // reloads; a row tap, the row button and the player change it.
    std::optional<int> selectedRow() const override { return selectedRow_; }
    void setSelectedRow(std::optional<int> row) override { selectedRow_ = row; }
    void showCurrentRow(int row, bool scroll) override;
    ui::TableView* tableView() const override { return RefreshableListController::tableView(); }

    // The player this list's taps and row button go to: the one set, else
    // the program's player panel (Shared::controller), so that every list
    // plays, whichever screen made it.
    PlayerControl* soundControl() const;
    void setSoundControl(PlayerControl* control) { soundControl_ = control; }

    // Hides every row's button (the search screen's rows found offline,
    // which cannot be added). Takes effect at the next reload.
    void setRowButtonsHidden(bool hidden) { rowButtonsHidden_ = hidden; }

    // Re-reads audioGetJSON, plMode, tempAlbumArray, downloads and
    // currentAid into the rows on screen.
    void reloadData() override;

    // Data source and delegate.
    int numberOfRowsInSection(int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath indexPath) override;
    double heightForRowAtIndexPath(ui::IndexPath) override { return kRowHeight; }
    void didSelectRowAtIndexPath(ui::IndexPath indexPath) override;
    bool canMoveRowAtIndexPath(ui::IndexPath) override { return true; }
    bool canEditRowAtIndexPath(ui::IndexPath indexPath) override;
    void moveRowAtIndexPath(ui::IndexPath from, ui::IndexPath to) override;
    void commitEditingStyle(ui::EditingStyle style, ui::IndexPath indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(ui::IndexPath) override {
        return QStringLiteral("Удалить");
    }

    // The row button of row `row` (pressed: it acts on touch-down).
    void addButtonPress(int row);
    // Whether the record at `row` is downloaded (its MP3 file exists).
    bool isTrackLocal(int row) const;
    // Pull-to-refresh: refreshSelector() runs 0.2 s later.
    void refresh() override;
    void refreshSelector();

    // What this list's actions ask of other screens to show records afresh
    // (TrackListActions::Reloads), as the main screen links it.
    using Reloads = TrackListActions::Reloads;
    void setReloads(Reloads reloads) { actions_.setReloads(std::move(reloads)); }

  private:
    struct Images {
        NamedImage web, local, download, plus, checked, unchecked, empty;
    };

    const json::Value* recordAt(int row) const;
    int count() const;
    void configure(TracksListCell* cell, int row);
    bool inTempAlbum(const std::string& aid) const;
    // Whether the list on screen is the main screen's: some actions differ.
    bool isMainList() const;

    Shared& shared_;
    TrackListActions actions_;
    PlayerControl* soundControl_ = nullptr;
    std::optional<int> selectedRow_;
    bool rowButtonsHidden_ = false;
    Images images_;
    TimerHandle refreshTimer_;
};

}  // namespace plastinka::library
