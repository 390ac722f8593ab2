/*
 * Builds the screen that names a new playlist. The Добавить bar button or Return in the name field
 * calls addButtonPress, which puts up a sheet with two choices. The chosen index reaches
 * clickedButtonAtIndex, which either asks the local playlist store or sends an album request to
 * the service. A success runs created, which calls the lists-changed handler and leaves the
 * screen. While the sheet is open, sheet_ holds it, so a second press does nothing.
 */
#include "library/AddPlayListViewController.h"

#include <QPointer>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "library/LocalPlaylistStore.h"
#include "platform/Log.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/TextField.h"

namespace plastinka::inline library {

AddPlayListViewController::AddPlayListViewController(Shared& shared, const Services& services,
                                                     QWidget* parent)
    : SectionScreen(*services.mainQueue,
                    {.title = QStringLiteral("Новый"), .background = QBrush(Qt::white)}, parent),
      shared_(shared),
      services_(services) {
    setObjectName(QStringLiteral("AddPlayListViewController"));
    auto* add = new ui::BarButton(QStringLiteral("Добавить"), ui::BarButton::Style::Done);
    navigationBar()->setRightButton(add);
    connect(add, &QAbstractButton::clicked, this, [this] { addButtonPress(); });

    text_Field_ = new ui::TextField(this);
    text_Field_->setGeometry(10, 55, 300, 50);
    text_Field_->setPlaceholderText(QStringLiteral("Наименование"));
    text_Field_->setAccessibleName(QStringLiteral("Наименование"));
    // Return offers the choice; an empty field keeps the focus and does
    // nothing.
    text_Field_->setShouldReturn([this](ui::TextField& field) {
        if (field.text().isEmpty()) return false;
        addButtonPress();
        return true;
    });
}

void AddPlayListViewController::willAppear() {
    text_Field_->clear();
    text_Field_->becomeFirstResponder();
}

ui::ActionSheet* AddPlayListViewController::actionSheet() const {
    return static_cast<ui::ActionSheet*>(sheet_.data());
}

void AddPlayListViewController::addButtonPress() {
    // A name of spaces only is a name; only an empty one is refused.
    if (text_Field_->text().isEmpty() || sheet_ != nullptr) return;
    const QString domain =
        QString::fromStdString(services_.config ? services_.config->domainName : "");
    auto* sheet = new ui::ActionSheet(
        QStringLiteral("Добавить плейлист"), QStringLiteral("Назад"), QString(),
        {QStringLiteral("Локальный"), QStringLiteral("Альбом на %1").arg(domain)});
    sheet_ = sheet;
    sheet->setDelegate([this](int index) {
        sheet_ = nullptr;  // closed; it deletes itself later
        clickedButtonAtIndex(index);
    });
    sheet->showInView(this);
}

void AddPlayListViewController::clickedButtonAtIndex(int buttonIndex) {
    // The name is read when the choice is made, not when the sheet opened; if the field was
    // emptied in between, no playlist is made.
    const std::string name = text_Field_->text().toStdString();
    if (name.empty()) return;
    if (buttonIndex == kLocalIndex) {
        if (services_.playlists == nullptr) return;
        if (!services_.playlists->addLocalPlaylist(name)) {
            // Logged by the store; the name stays so the user can retry.
            if (listsChanged_) listsChanged_();
            return;
        }
        created();
        return;
    }
    if (buttonIndex != kServiceAlbumIndex || services_.api == nullptr) return;
    // Both callbacks hold the activity handle, so whichever of them runs marks the network
    // activity done.
    auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
    // If this screen is destroyed before the answer arrives, the QPointer turns null and both
    // callbacks return at once without touching the screen.
    QPointer<AddPlayListViewController> self(this);
    services_.api->audioAddAlbum(
        name, shared_.access_token,
        [self, activity](const std::optional<json::Value>& answer) {
            if (!self) return;
            activity->done();
            const ServiceAnswer read = ServiceAnswer::read(answer);
            if (read.ok()) {
                self->created();
                return;
            }
            // The service refused: the screen stays with the name in it.
            log::error("error: " + read.failure);
        },
        [self, activity](const ErrorRecord& error) {
            if (!self) return;
            activity->done();
            // A transport failure is only logged; the screen stays up with the name still in the
            // field.
            log::error(failureLine(error));
        });
}

void AddPlayListViewController::created() {
    if (listsChanged_) listsChanged_();
    // Leaving goes through backButtonPress, so the field gives up the focus before the screen is
    // dismissed.
    backButtonPress();
}

void AddPlayListViewController::backButtonPress() {
    text_Field_->resignFirstResponder();
    dismiss();
}

}  // namespace plastinka::library
