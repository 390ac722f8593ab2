#include "app/Shared.h"
#include "library/TracksListController.h"
#include "platform/ui/TableView.h"
#include "player/SoundControlController.h"

namespace plastinka {

// The panel works on whichever list is on screen now (Shared::currentList),
// read at each call: the search and playlist screens swap it.
SoundControlController::ListHooks SoundControlController::defaultListHooks(Shared& shared) {
    ListHooks hooks;
    hooks.selectedRow = [&shared]() -> std::optional<int> {
        return shared.currentList ? shared.currentList->selectedRow() : std::nullopt;
    };
    hooks.selectRow = [&shared](int row, bool scroll) {
        TracksListController* list = shared.currentList;
        if (!list) return;
        ui::IndexPath path{0, row};
        if (auto* table = list->tableView()) {
            table->selectRowAtIndexPath(
                path, scroll, scroll ? ui::ScrollPosition::Middle : ui::ScrollPosition::None);
        }
        list->setSelectedRow(row);
        // The current track shows by its title's colour, not by the table's
        // highlight.
        if (auto* table = list->tableView()) table->deselectRowAtIndexPath(path, true);
    };
    hooks.reload = [&shared] {
        if (shared.currentList) shared.currentList->reloadData();
    };
    return hooks;
}

void SoundControlController::showRestoredRow(int row) {
    TracksListController* list = shared_.currentList;
    if (!list) return;
    list->setSelectedRow(row);
    // Highlighted as well as scrolled to: nothing plays yet, so no title
    // shows the current track's colour alone.
    if (auto* table = list->tableView()) {
        table->selectRowAtIndexPath({0, row}, false, ui::ScrollPosition::Middle);
    }
}

void SoundControlController::clearSelectedRow() {
    TracksListController* list = shared_.currentList;
    if (!list) return;
    list->setSelectedRow(std::nullopt);
    if (auto* table = list->tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) {
            table->deselectRowAtIndexPath(*selected, false);
        }
    }
}

}  // namespace plastinka
