/*
 * Shows one playlist's tracks on a TracksListController of its own and switches that list in and
 * out of editing. The constructor builds the list and calls setEditing(false) to put up the Edit
 * button. willAppear makes the list the shared current one. The bar button, back button and
 * setEditing keep editing_, the table's editing state and the bar button in step.
 */
#include "library/PlayListViewController.h"

#include "core/Services.h"
#include "core/Shared.h"
#include "library/TracksListController.h"
#include "platform/ui/BarButton.h"
#include "platform/ui/Colors.h"
#include "platform/ui/NavigationBar.h"

namespace plastinka::inline library {

PlayListViewController::PlayListViewController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : SectionScreen(*services.mainQueue,
                    {.title = QStringLiteral("Плейлист"), .background = ui::playerBlue()}, parent),
      shared_(shared),
      services_(services) {
    setObjectName(QStringLiteral("PlayListViewController"));

    // Built before setEditing below, so that call also reaches the table; the tag marks it as a
    // list other than the main one.
    list_ = std::make_unique<TracksListController>(shared, services, this);
    list_->tableView()->setGeometry(0, 46, 320, 350);
    list_->tableView()->setTag(TracksListController::kOtherListTag);
    setEditing(false);
}

void PlayListViewController::setTitle(const QString& title) {
    // A screen reader names the screen by the playlist it shows.
    setAccessibleName(title);
    list_->tableView()->setAccessibleName(title);
    navigationBar()->setTitle(title);
}

QString PlayListViewController::title() const { return navigationBar()->title(); }

PlayListViewController::~PlayListViewController() = default;

void PlayListViewController::willAppear() {
    // Track actions that go through shared state act on whichever list is current, so this one
    // takes over on each presentation.
    shared_.currentList = list_.get();
    list_->reloadData();
}

void PlayListViewController::setEditing(bool editing) {
    editing_ = editing;
    if (list_) {
        list_->tableView()->setEditing(editing, true);
        list_->reloadData();
    }
    // The bar shows Edit, or Done while editing.
    auto* button = navigationBar()->setRightSystemButton(editing ? ui::BarButton::SystemItem::Done
                                                                 : ui::BarButton::SystemItem::Edit);
    // Each call puts up a fresh bar button. The lambda reads editing_ at click time, so one
    // handler serves both Edit and Done.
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
    // Editing ends first so the table is back in its normal state before the screen slides out.
    if (editing_) setEditing(false);
    dismiss();
}

}  // namespace plastinka::library
