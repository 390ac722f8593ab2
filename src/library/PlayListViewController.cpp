#include "library/PlayListViewController.h"

#include <QKeyEvent>

#include "core/Services.h"
#include "core/Shared.h"
#include "library/TrackListScreenFrame.h"
#include "library/TracksListController.h"
#include "platform/ui/BarButton.h"
#include "platform/ui/NavigationBar.h"

namespace plastinka {

PlayListViewController::PlayListViewController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : QWidget(parent), shared_(shared), services_(services), slide_(*services.mainQueue) {
    setObjectName(QStringLiteral("PlayListViewController"));
    top_navbar_ =
        frameTrackListScreen(this, QStringLiteral("Плейлист"), [this] { backButtonPress(); });

    list_ = std::make_unique<TracksListController>(shared, services, this);
    list_->tableView()->setGeometry(0, 46, 320, 350);
    list_->tableView()->setTag(TracksListController::kOtherListTag);
    setEditing(false);

    hide();
    ui::SectionSlide::setCentre(this, ui::SectionSlide::kHiddenCentre);
}

void PlayListViewController::setTitle(const QString& title) {
    // A screen reader names the screen by the playlist it shows.
    setAccessibleName(title);
    list_->tableView()->setAccessibleName(title);
    top_navbar_->setTitle(title);
}

QString PlayListViewController::title() const { return top_navbar_->title(); }

PlayListViewController::~PlayListViewController() = default;

void PlayListViewController::present() {
    shared_.currentList = list_.get();
    list_->reloadData();
    if (!isVisible() || slide_.isSliding(this)) {
        slide_.slideIn(this);
        keepPlayerPanelAbove(shared_);
    }
}

void PlayListViewController::setEditing(bool editing) {
    editing_ = editing;
    if (list_) {
        list_->tableView()->setEditing(editing, true);
        list_->reloadData();
    }
    // The bar shows Edit, or Done while editing.
    auto* button = top_navbar_->setRightSystemButton(editing ? ui::BarButton::SystemItem::Done
                                                             : ui::BarButton::SystemItem::Edit);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (editing_)
            doneButtonPress();
        else
            editButtonPress();
    });
}

void PlayListViewController::editButtonPress() { setEditing(true); }

void PlayListViewController::doneButtonPress() { setEditing(false); }

void PlayListViewController::backButtonPress() {
    if (editing_) setEditing(false);
    slide_.slideOut(this, true);
}

void PlayListViewController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        backButtonPress();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace plastinka
