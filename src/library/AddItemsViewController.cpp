#include "library/AddItemsViewController.h"

#include <QKeyEvent>

#include "core/Services.h"
#include "core/Shared.h"
#include "library/TrackListScreenFrame.h"
#include "library/TracksListController.h"
#include "platform/ui/NavigationBar.h"

namespace plastinka {

AddItemsViewController::AddItemsViewController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : QWidget(parent), shared_(shared), services_(services), slide_(*services.mainQueue) {
    setObjectName(QStringLiteral("AddItemsViewController"));
    top_navbar_ =
        frameTrackListScreen(this, QStringLiteral("Добавить"), [this] { backButtonPress(); });

    list_ = std::make_unique<TracksListController>(shared, services, this);
    list_->tableView()->setGeometry(0, 46, 320, 350);
    list_->tableView()->setTag(TracksListController::kOtherListTag);
    list_->tableView()->setAccessibleName(QStringLiteral("Записи для плейлиста"));

    hide();
    ui::SectionSlide::setCentre(this, ui::SectionSlide::kHiddenCentre);
}

AddItemsViewController::~AddItemsViewController() = default;

void AddItemsViewController::present() {
    shared_.currentList = list_.get();
    list_->reloadData();
    if (!isVisible() || slide_.isSliding(this)) {
        slide_.slideIn(this);
        keepPlayerPanelAbove(shared_);
    }
}

void AddItemsViewController::backButtonPress() { slide_.slideOut(this, true); }

void AddItemsViewController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        backButtonPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace plastinka
