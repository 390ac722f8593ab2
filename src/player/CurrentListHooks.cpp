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

}  // namespace plastinka
