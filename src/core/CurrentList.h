#pragma once

#include <optional>

namespace plastinka::inline platform::ui {
class TableView;
}  // namespace plastinka::platform::ui

namespace plastinka::inline core {

// The track list on screen (Shared::currentList), as the player, the stores
// and the other screens reach it without knowing which screen made it: the
// main screen's list, search results, a playlist or the album being filled.
// The current position of playback is its selected row. Main thread only.
class CurrentList {
  public:
    virtual ~CurrentList() = default;

    // The current position: a row of Shared::audioGetJSON, or none. It
    // survives reloads.
    virtual std::optional<int> selectedRow() const = 0;
    virtual void setSelectedRow(std::optional<int> row) = 0;

    // Makes `row` the current position and brings it into view, centred when
    // `scroll`. The current track shows by its title's colour, so the
    // table's own highlight is not left on it.
    virtual void showCurrentRow(int row, bool scroll) = 0;

    // Re-reads the shared list state into the rows on screen.
    virtual void reloadData() = 0;

    // The table that shows the rows (its tag tells the main list from the
    // others).
    virtual ui::TableView* tableView() const = 0;
};

}  // namespace plastinka::core
