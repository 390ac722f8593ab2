/*
 * Builds the screen that lists recordings to add around a TracksListController, whose table sits
 * below the navigation bar. Presenting the screen points Shared::currentList at that controller
 * and reloads it.
 */
#include "library/AddItemsViewController.h"

#include "core/Services.h"
#include "core/Shared.h"
#include "library/TracksListController.h"
#include "platform/ui/Colors.h"

namespace plastinka::inline library {

AddItemsViewController::AddItemsViewController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : SectionScreen(*services.mainQueue,
                    {.title = QStringLiteral("Добавить"), .background = ui::playerBlue()}, parent),
      shared_(shared),
      services_(services) {
    setObjectName(QStringLiteral("AddItemsViewController"));

    list_ = std::make_unique<TracksListController>(shared, services, this);
    list_->tableView()->setGeometry(0, 46, 320, 350);
    list_->tableView()->setTag(TracksListController::kOtherListTag);
    list_->tableView()->setAccessibleName(QStringLiteral("Записи для плейлиста"));
}

AddItemsViewController::~AddItemsViewController() = default;

void AddItemsViewController::willAppear() {
    // Set before the reload, so any later reload of the current list (such as
    // ListLoading::reloadCurrentList) reaches this screen's table.
    shared_.currentList = list_.get();
    list_->reloadData();
}

}  // namespace plastinka::library
