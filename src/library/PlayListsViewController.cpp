/*
 * Drives the playlists screen: a three-section table fed from shared state, and the actions that
 * choose which list the rest of the player shows. The table reads shared_.localAlbumsJSON and
 * shared_.albumsJSON through entryAt; the latter is filled here from audioGetAlbums. Choosing or
 * editing a row writes shared_.plMode and shared_.plSomeId before it presents a neighbouring
 * screen or asks the main screen to load, because those loads depend on the mode and identifier.
 * Each network call starts a NetworkActivity that both of its callbacks end.
 */
#include "library/PlayListsViewController.h"

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/MainScreen.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/LocalPlaylistStore.h"
#include "library/PlayListCell.h"
#include "library/TracksListController.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"

namespace plastinka::inline library {

namespace {

const QColor kSeparator(0x6E, 0x88, 0x9E);

QString titleOf(const json::Value& entry) {
    const json::Value* title = entry.find("title");
    return title ? QString::fromStdString(title->textForm()) : QString();
}

// The service's list of albums: its records, without the count the service
// puts in front of them.
json::Value albumRecords(const json::Value& response) {
    // Keeps only dictionary items, so an answer like [3, {…}, {…}] becomes a two-record list; a
    // list with no records becomes empty.
    std::vector<json::Value> records;
    for (const auto& item : response.asList())
        if (item.isDictionary()) records.push_back(item);
    return json::Value::list(std::move(records));
}

}  // namespace

// Null, and any value other than a string or number (such as the empty Value that
// didSelectRowAtIndexPath passes for a row without album_id), gives an empty identifier.
std::string identifierText(const json::Value* value) {
    if (value == nullptr) return {};
    if (value->isString() || value->isNumber()) return value->textForm();
    return {};
}

PlayListsViewController::PlayListsViewController(Shared& shared, const Services& services,
                                                 QWidget* parent)
    : SectionScreen(*services.mainQueue,
                    {.title = QStringLiteral("Плейлисты"), .background = ui::playerBlue()}, parent),
      shared_(shared),
      services_(services) {
    setObjectName(QStringLiteral("PlayListsViewController"));
    connect(navigationBar()->setRightSystemButton(ui::BarButton::SystemItem::Add),
            &QAbstractButton::clicked, this, [this] { addNewPLButtonPress(); });

    list_ = new ui::TableView(*services.mainQueue, this);
    list_->setGeometry(0, 46, 320, 350);
    list_->setBackgroundColor(ui::playerBlue());
    list_->setSeparatorColor(kSeparator);
    list_->setRowHeight(46);
    list_->setAccessibleName(QStringLiteral("Список плейлистов"));
    list_->setDataSource(this);
    list_->setDelegate(this);

    // After the track list moved or removed a record of a local playlist,
    // the playlist is shown again from its file.
    if (services.playlists != nullptr)
        services.playlists->setReopenPlaylist(
            [this](const std::string& id) { getAlbum(json::Value::string(id)); });
}

std::string PlayListsViewController::domainName() const {
    // Empty without a service config; the section headers are then built with an empty domain.
    return services_.config ? services_.config->domainName : std::string();
}

void PlayListsViewController::getMyAlbums() {
    // The local playlists load and the table reloads before any request, so section 1 appears even
    // when the API is absent or the answer never comes.
    if (services_.playlists != nullptr) services_.playlists->loadLocalPlaylists();
    list_->reloadData();
    if (services_.api == nullptr) return;

    // Both callbacks capture the activity, so it is ended on success and on failure alike.
    auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
    services_.api->audioGetAlbums(
        shared_.user_id, shared_.access_token,
        [this, activity](const std::optional<json::Value>& answer) {
            activity->done();
            const ServiceAnswer read = ServiceAnswer::read(answer);
            // A failed or non-list answer leaves the previous shared_.albumsJSON and the table as
            // they were.
            if (!read.ok() || !read.response->isList()) return;
            shared_.albumsJSON = albumRecords(*read.response);
            list_->reloadData();
        },
        [this, activity](const ErrorRecord& error) {
            activity->done();
            log::error(failureLine(error));
        });
}

void PlayListsViewController::getAlbum(const json::Value& albumId) {
    const std::string id = identifierText(&albumId);
    // The caller sets plMode first. Only ServiceAlbum and LocalPlaylist act, so the reopen
    // callback set in the constructor does nothing in any other mode.
    if (shared_.plMode == ListMode::ServiceAlbum) {
        shared_.plSomeId = id;
        if (services_.api == nullptr) return;
        auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
        services_.api->audioGetAlbum(
            id, shared_.user_id, shared_.access_token, ServiceApi::Client::Shared,
            [this, activity](const std::optional<json::Value>& answer) {
                activity->done();
                const ServiceAnswer read = ServiceAnswer::read(answer);
                if (!read.ok() || !read.response->isList()) return;
                shared_.audioGetJSON = *read.response;
                // The user may have gone on to fill an album meanwhile.
                if (shared_.plMode == ListMode::FillingServiceAlbum) return;
                shared_.plMode = ListMode::ServiceAlbum;
                showPlaylistScreen();
            },
            [this, activity](const ErrorRecord& error) {
                activity->done();
                log::error(failureLine(error));
            });
    } else if (shared_.plMode == ListMode::LocalPlaylist) {
        shared_.plSomeId = id;
        // The main screen's load for LocalPlaylist depends on plSomeId, which is why it is set
        // just above.
        getMyMusic();
        showPlaylistScreen();
    }
}

void PlayListsViewController::showPlaylistScreen() {
    if (neighbours_.playlist != nullptr) neighbours_.playlist->present();
}

void PlayListsViewController::editButtonPress(const ui::ImageButton& button) {
    const int tag = button.tag();
    const json::Value* entry = nullptr;
    // Non-negative tags index service albums directly; negative ones are local playlists. Local
    // row 2 gets the tag 2 - 9999999 = -9999997, and -9999997 + 9999999 gives index 2 back. A tag
    // out of range leaves entry null and the press does nothing.
    if (tag >= 0) {
        if (shared_.albumsJSON && std::size_t(tag) < shared_.albumsJSON->size())
            entry = &shared_.albumsJSON->asList()[std::size_t(tag)];
    } else {
        const long index = long(tag) + kLocalTagOffset;
        if (shared_.localAlbumsJSON && index >= 0 &&
            std::size_t(index) < shared_.localAlbumsJSON->size())
            entry = &shared_.localAlbumsJSON->asList()[std::size_t(index)];
    }
    if (entry == nullptr) return;
    const std::string id = identifierText(entry->find("album_id"));
    // Only a local playlist's identifier must pass the store's check; a service album's identifier
    // goes on unchecked.
    if (tag < 0 && !LocalPlaylistStore::isSafeIdentifier(id)) {
        log::warning("local playlist \"" + titleOf(*entry).toStdString() +
                     "\" has no usable identifier; it cannot be filled");
        return;
    }
    // Mode and identifier are written before the add-items screen is presented and before
    // getMyMusic, whose load depends on them.
    shared_.plMode = tag >= 0 ? ListMode::FillingServiceAlbum : ListMode::FillingLocalPlaylist;
    shared_.plSomeId = id;
    if (neighbours_.addItems != nullptr) neighbours_.addItems->present();
    getMyMusic();
}

void PlayListsViewController::addNewPLButtonPress() {
    if (neighbours_.addPlayList != nullptr) neighbours_.addPlayList->present();
}

void PlayListsViewController::getMyMusic() {
    if (shared_.viewController != nullptr) shared_.viewController->getMyMusic();
}

void PlayListsViewController::showMainList() {
    if (shared_.viewController == nullptr) return;
    TracksListController* mainList = shared_.viewController->list();
    shared_.currentList = mainList;
    if (mainList != nullptr) mainList->reloadData();
}

void PlayListsViewController::backButtonPress() {
    // Only after a playlist mode is the main list restored; leaving from OwnRecordings or
    // Downloaded keeps it as it is. The mode is reset first so the reload and the load both run in
    // OwnRecordings.
    if (shared_.plMode != ListMode::OwnRecordings && shared_.plMode != ListMode::Downloaded) {
        shared_.plMode = ListMode::OwnRecordings;
        showMainList();
        getMyMusic();
    }
    dismiss();
}

// --- The table -------------------------------------------------------------

const json::Value* PlayListsViewController::entryAt(ui::IndexPath indexPath) const {
    // Section 1 reads local playlists and section 2 service albums; section 0 and any other
    // section have no entry, and rows out of range give null.
    const std::optional<json::Value>* source = indexPath.section == 1   ? &shared_.localAlbumsJSON
                                               : indexPath.section == 2 ? &shared_.albumsJSON
                                                                        : nullptr;
    if (source == nullptr || !source->has_value()) return nullptr;
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= (*source)->size()) return nullptr;
    return &(*source)->asList()[std::size_t(indexPath.row)];
}

int PlayListsViewController::numberOfRowsInSection(int section) {
    switch (section) {
        case 0:
            return 2;
        case 1:
            return shared_.localAlbumsJSON ? int(shared_.localAlbumsJSON->size()) : 0;
        case 2:
            return shared_.albumsJSON ? int(shared_.albumsJSON->size()) : 0;
        default:
            return 0;
    }
}

QString PlayListsViewController::titleForHeaderInSection(int section) {
    const QString domain = QString::fromStdString(domainName());
    switch (section) {
        case 0:
            return domain;
        case 1:
            return QStringLiteral("Локальные плейлисты");
        default:
            // Every section past 1 gets the albums header with the domain filled in.
            return QStringLiteral("Альбомы на %1").arg(domain);
    }
}

ui::TableViewCell* PlayListsViewController::cellForRowAtIndexPath(ui::IndexPath indexPath) {
    auto* cell = static_cast<PlayListCell*>(
        list_->dequeueReusableCellWithIdentifier(PlayListCell::kReuseIdentifier));
    if (cell == nullptr) {
        // The edit action is attached only when a cell is created. A reused cell keeps it, and the
        // press reads the tag that configure set for the row shown now.
        cell = new PlayListCell();
        cell->button()->setAction(ui::ImageButton::Trigger::TouchDown,
                                  [this](ui::ImageButton& button) { editButtonPress(button); });
    }
    if (indexPath.section == 0) {
        // Section 0 rows get no button image, so they have no edit button.
        cell->configure(
            indexPath.row == 0 ? QStringLiteral("Мои аудиозаписи") : QStringLiteral("Закачанные"),
            nullptr, 0);
        return cell;
    }
    const json::Value* entry = entryAt(indexPath);
    const QImage image = artwork::pic_edit();
    // Album rows use their row as tag; local rows are shifted negative by kLocalTagOffset so
    // editButtonPress can tell the sections apart. Row 0 of section 1, for example, gets -9999999.
    const int tag = indexPath.section == 2 ? indexPath.row : indexPath.row - kLocalTagOffset;
    cell->configure(entry ? titleOf(*entry) : QString(), &image, tag);
    return cell;
}

bool PlayListsViewController::canEditRowAtIndexPath(ui::IndexPath indexPath) {
    return indexPath.section == 1 || indexPath.section == 2;
}

void PlayListsViewController::commitEditingStyle(ui::EditingStyle style, ui::IndexPath indexPath) {
    // Only deletion is handled; section 0 rows give no entry, so they are ignored here.
    if (style != ui::EditingStyle::Delete) return;
    const json::Value* entry = entryAt(indexPath);
    if (entry == nullptr) return;
    const std::string id = identifierText(entry->find("album_id"));
    // A local playlist is removed through the store and both lists reload at once; a service album
    // needs a request and reloads only when that request succeeds.
    if (indexPath.section == 1) {
        if (services_.playlists != nullptr) services_.playlists->removeLocalPlaylist(id);
        getMyAlbums();
        return;
    }
    if (services_.api == nullptr) return;
    auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
    services_.api->audioDeleteAlbum(
        id, shared_.access_token,
        [this, activity](const std::optional<json::Value>& answer) {
            activity->done();
            const ServiceAnswer read = ServiceAnswer::read(answer);
            if (read.ok()) {
                getMyAlbums();
                return;
            }
            // On a failed answer the album's row stays until the next load.
            log::error("error: " + read.failure);
        },
        [this, activity](const ErrorRecord& error) {
            activity->done();
            log::error(failureLine(error));
        });
}

void PlayListsViewController::didSelectRowAtIndexPath(ui::IndexPath indexPath) {
    if (indexPath.section == 0) {
        // The mode is set before the main list is made current and loaded, so the load fetches
        // recordings or downloads as chosen; the screen then closes.
        shared_.plMode = indexPath.row == 0 ? ListMode::OwnRecordings : ListMode::Downloaded;
        showMainList();
        getMyMusic();
        list_->deselectRowAtIndexPath(indexPath, true);
        dismiss();
        return;
    }
    const json::Value* entry = entryAt(indexPath);
    if (entry != nullptr) {
        const json::Value* albumId = entry->find("album_id");
        // plMode is set before getAlbum, which branches on it, and the playlist screen gets its
        // title before its tracks are asked for.
        shared_.plMode = indexPath.section == 1 ? ListMode::LocalPlaylist : ListMode::ServiceAlbum;
        if (neighbours_.setPlaylistTitle) neighbours_.setPlaylistTitle(titleOf(*entry));
        getAlbum(albumId ? *albumId : json::Value());
    }
    list_->deselectRowAtIndexPath(indexPath, true);
}

}  // namespace plastinka::library
