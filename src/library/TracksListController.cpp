#include "library/TracksListController.h"

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "core/MainScreen.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "library/TrackFile.h"
#include "library/TrackRecord.h"
#include "platform/Log.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NetworkActivityIndicator.h"

namespace plastinka {

namespace {

const QColor kSeparator(0x6E, 0x88, 0x9E);
const QColor kCurrentTitle(0x92, 0xB4, 0xD4);

// The image keeps its name, which accessibility reports as what the row
// shows.
NamedImage named(const QImage& image) {
    return {image, image.text(QString::fromLatin1(ui::kImageNameKey))};
}

// A service answer counts only when it holds "response"; anything else is
// logged with what it held, a body that is not JSON included.
bool answered(const std::optional<json::Value>& answer) {
    const ServiceAnswer read = ServiceAnswer::read(answer);
    if (!read.ok()) log::error("error: " + read.failure);
    return read.ok();
}

}  // namespace

TracksListController::TracksListController(Shared& shared, const Services& services,
                                           QWidget* parent)
    : RefreshableListController(*services.mainQueue, parent), shared_(shared), services_(services) {
    images_ = {named(artwork::list_status_web()),
               named(artwork::list_status_local()),
               named(artwork::list_status_download()),
               named(artwork::plus_list()),
               named(artwork::checked_list()),
               named(artwork::unchecked_list()),
               named(artwork::empty_list())};

    ui::TableView* table = tableView();
    table->setBackgroundColor(ui::playerBlue());
    table->setSeparatorColor(kSeparator);
    table->setRowHeight(kRowHeight);
    table->setAccessibleName(QStringLiteral("Мои аудиозаписи"));
    refreshLabel()->setTextColor(Qt::white);
    refreshLabel()->setShadow(Qt::black, QPointF(0.9, 1.2));
    refreshSpinner()->setColor(Qt::white);
}

TracksListController::~TracksListController() {
    lifetime_.end();
    refreshTimer_.cancel();
}

const json::Value* TracksListController::recordAt(int row) const {
    if (row < 0 || !shared_.audioGetJSON || !shared_.audioGetJSON->isList()) return nullptr;
    auto records = shared_.audioGetJSON->asList();
    return std::size_t(row) < records.size() ? &records[std::size_t(row)] : nullptr;
}

int TracksListController::count() const {
    if (!shared_.audioGetJSON || !shared_.audioGetJSON->isList()) return 0;
    return int(shared_.audioGetJSON->size());
}

bool TracksListController::isMainList() const {
    return !shared_.currentList || shared_.currentList->tableView()->tag() != kOtherListTag;
}

void TracksListController::reloadData() {
    tableView()->reloadData();
    if (PlayerControl* player = soundControl()) player->currentListChanged();
}

void TracksListController::showCurrentRow(int row, bool scroll) {
    const ui::IndexPath path{0, row};
    tableView()->selectRowAtIndexPath(
        path, scroll, scroll ? ui::ScrollPosition::Middle : ui::ScrollPosition::None);
    setSelectedRow(row);
    // The current track shows by its title's colour, not by the table's
    // highlight.
    tableView()->deselectRowAtIndexPath(path, true);
}

int TracksListController::numberOfRowsInSection(int) { return count(); }

ui::TableViewCell* TracksListController::cellForRowAtIndexPath(ui::IndexPath indexPath) {
    auto* cell = static_cast<TracksListCell*>(
        tableView()->dequeueReusableCellWithIdentifier(TracksListCell::kReuseIdentifier));
    if (!cell) {
        cell = new TracksListCell;
        cell->setStatusImage(images_.web);
        cell->setButtonImage(images_.plus);
        cell->button()->setAction(
            ui::ImageButton::Trigger::TouchDown,
            [this](ui::ImageButton& button) { addButtonPress(button.tag()); });
    }
    configure(cell, indexPath.row);
    return cell;
}

bool TracksListController::isTrackLocal(int row) const {
    const json::Value* record = recordAt(row);
    if (!record) return false;
    const auto aid = TrackRecord(*record).aidText();
    return aid && isTrackFileThere(shared_.documentsDirectory, *aid);
}

bool TracksListController::inTempAlbum(const std::string& aid) const {
    if (!shared_.tempAlbumArray.isList()) return false;
    for (const json::Value& member : shared_.tempAlbumArray.asList()) {
        if (TrackRecord(member).aidText() == aid) return true;
    }
    return false;
}

void TracksListController::configure(TracksListCell* cell, int row) {
    const json::Value* record = recordAt(row);
    // A row beyond the list keeps what it showed.
    if (!record) return;
    TrackRecord track(*record);
    cell->label()->setText(QString::fromStdString(track.title()));
    cell->detail_label()->setText(QString::fromStdString(track.artist()));

    const NamedImage* status = isTrackLocal(row) ? &images_.local : &images_.web;
    QString state =
        status == &images_.local ? QStringLiteral("загружено") : QStringLiteral("в сети");
    if (auto url = track.url(); url && shared_.downloads.count(*url)) {
        status = &images_.download;
        const auto percent = shared_.downloadsStatus.find(*url);
        state = QStringLiteral("загружается %1 %")
                    .arg(percent == shared_.downloadsStatus.end() ? 0 : percent->second);
    }

    cell->button()->setVisible(!rowButtonsHidden_);
    cell->button()->setTag(row);
    const NamedImage* button = &images_.empty;
    QString action = QStringLiteral("Загрузить");
    switch (shared_.plMode) {
        case ListMode::SearchResults:
            status = nullptr;
            button = &images_.plus;
            action = QStringLiteral("Добавить");
            break;
        case ListMode::FillingServiceAlbum:
        case ListMode::FillingLocalPlaylist: {
            status = nullptr;
            auto aid = track.aidText();
            button = aid && inTempAlbum(*aid) ? &images_.checked : &images_.unchecked;
            action = QStringLiteral("Добавить в плейлист");
            break;
        }
        default:
            break;
    }
    cell->setStatusImage(status ? *status : NamedImage{});
    // The row reads with its state in words; the image's name stays in its
    // description.
    cell->status_image()->setAccessibleName(status ? state : QString());
    ui::setReadWithRow(cell->status_image());
    cell->setButtonImage(*button);
    cell->button()->setAccessibleName(action);

    auto aid = track.aidText();
    const bool current = aid && shared_.currentAid == aid;
    cell->label()->setTextColor(current ? kCurrentTitle : QColor(Qt::white));
}

PlayerControl* TracksListController::soundControl() const {
    return soundControl_ ? soundControl_ : shared_.controller;
}

void TracksListController::didSelectRowAtIndexPath(ui::IndexPath indexPath) {
    selectedRow_ = indexPath.row;
    if (PlayerControl* player = soundControl()) player->busyPlay();
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

std::shared_ptr<ui::NetworkActivity> TracksListController::startActivity() {
    return ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
}

void TracksListController::getMyMusic() {
    if (shared_.viewController) shared_.viewController->getMyMusic();
}

void TracksListController::reopenAlbum(const std::string& albumId) {
    if (reloads_.reopenAlbum) reloads_.reopenAlbum(albumId);
}

void TracksListController::repeatSearch() {
    if (reloads_.repeatSearch) reloads_.repeatSearch();
}

void TracksListController::addButtonPress(int row) {
    if (shared_.currentList) shared_.currentList->setSelectedRow(row);
    const json::Value* record = recordAt(row);
    switch (shared_.plMode) {
        case ListMode::FillingLocalPlaylist:
            if (record && services_.playlists) services_.playlists->appendPlaylistItem(*record);
            if (shared_.currentList) shared_.currentList->reloadData();
            return;
        case ListMode::FillingServiceAlbum: {
            if (!record || !services_.api) return;
            auto moving = startActivity();
            services_.api->audioMoveToAlbum(
                shared_.plSomeId, TrackRecord(*record).aidText(), shared_.access_token,
                lifetime_.guard([this, moving](const std::optional<json::Value>& answer) {
                    moving->done();
                    if (!answered(answer)) return;
                    auto fetching = startActivity();
                    services_.api->audioGetAlbum(
                        shared_.plSomeId, shared_.user_id, shared_.access_token,
                        ServiceApi::Client::Own,
                        lifetime_.guard(
                            [this, fetching](const std::optional<json::Value>& members) {
                                fetching->done();
                                const ServiceAnswer read = ServiceAnswer::read(members);
                                if (!read.ok()) {
                                    log::error("error: " + read.failure);
                                    return;
                                }
                                shared_.tempAlbumArray = *read.response;
                                if (shared_.currentList) shared_.currentList->reloadData();
                            }),
                        lifetime_.guard([this, fetching](const ErrorRecord& error) {
                            fetching->done();
                            log::info(failureLine(error));
                        }));
                }),
                lifetime_.guard([this, moving](const ErrorRecord& error) {
                    moving->done();
                    log::info(failureLine(error));
                }));
            return;
        }
        default:
            if (PlayerControl* player = soundControl()) player->downloadButtonPress();
            return;
    }
}

void TracksListController::refresh() {
    refreshTimer_.cancel();
    refreshTimer_ = queue().after(kRefreshDelay, [this] { refreshSelector(); });
}

void TracksListController::refreshSelector() {
    const ListMode mode = shared_.plMode;
    const std::string albumId = shared_.plSomeId.value_or(std::string());
    if (mode == ListMode::ServiceAlbum || mode == ListMode::LocalPlaylist) {
        reopenAlbum(albumId);
    } else if (mode == ListMode::FillingServiceAlbum || mode == ListMode::FillingLocalPlaylist) {
        getMyMusic();
    } else if (!isMainList()) {
        repeatSearch();
    } else if (mode != ListMode::OwnRecordings && mode != ListMode::Downloaded) {
        reopenAlbum(albumId);
    } else {
        getMyMusic();
    }
    // The list shows its loading state only until the reload is under way.
    stopLoading();
}

bool TracksListController::canEditRowAtIndexPath(ui::IndexPath) {
    const ListMode mode = shared_.plMode;
    return (isMainList() && (mode == ListMode::OwnRecordings || mode == ListMode::Downloaded)) ||
           mode == ListMode::ServiceAlbum || mode == ListMode::LocalPlaylist;
}

TracksListController::Neighbours TracksListController::reorderNeighbours(
    int from, int to, const std::string& targetAid) {
    if (to == 0 || to < from) return {"0", targetAid};
    return {targetAid, "0"};
}

void TracksListController::moveRowAtIndexPath(ui::IndexPath from, ui::IndexPath to) {
    const int f = from.row;
    const int t = to.row;
    switch (shared_.plMode) {
        case ListMode::ServiceAlbum: {
            // The neighbours come from the array as it still is: it changes only
            // when the album is fetched again.
            const json::Value* moved = recordAt(f);
            const json::Value* target = recordAt(t);
            if (!moved || !target || !services_.api) return;
            Neighbours n = reorderNeighbours(f, t, TrackRecord(*target).aidText().value_or(""));
            auto activity = startActivity();
            services_.api->audioReorder(
                TrackRecord(*moved).aidText(), n.after, n.before, shared_.access_token,
                lifetime_.guard([this, activity](const std::optional<json::Value>& answer) {
                    activity->done();
                    if (answered(answer)) reopenAlbum(shared_.plSomeId.value_or(std::string()));
                }),
                lifetime_.guard([this, activity](const ErrorRecord& error) {
                    activity->done();
                    log::info(failureLine(error));
                }));
            return;
        }
        case ListMode::LocalPlaylist:
            if (services_.playlists) services_.playlists->movePlaylistItem(f, t);
            return;
        default:
            return;
    }
}

void TracksListController::commitEditingStyle(ui::EditingStyle style, ui::IndexPath indexPath) {
    if (style != ui::EditingStyle::Delete) return;
    const int row = indexPath.row;
    const json::Value* record = recordAt(row);
    if (!record) return;
    TrackRecord track(*record);
    const auto aid = track.aidText();
    const std::string albumText = track.albumText().value_or("(null)");
    const auto owner = track.ownerText();
    // The failure callback of a request that holds `activity`.
    auto failure = [this](std::shared_ptr<ui::NetworkActivity> activity) {
        return lifetime_.guard([this, activity](const ErrorRecord& error) {
            activity->done();
            log::info(failureLine(error));
        });
    };

    switch (shared_.plMode) {
        case ListMode::ServiceAlbum: {
            if (!services_.api) return;
            auto activity = startActivity();
            std::string aids;
            for (const json::Value& other : shared_.audioGetJSON->asList()) {
                if (aid && TrackRecord(other).aidText() == aid) aids += *aid + ",";
            }
            services_.api->audioMoveToAlbum(
                "0", aids, shared_.access_token,
                lifetime_.guard(
                    [this, activity, albumText](const std::optional<json::Value>& answer) {
                        activity->done();
                        if (answered(answer)) reopenAlbum(albumText);
                    }),
                failure(activity));
            return;
        }
        case ListMode::LocalPlaylist:
            if (services_.playlists && aid) services_.playlists->removePlaylistItem(*aid);
            return;
        case ListMode::OwnRecordings:
        case ListMode::Downloaded: {
            // Downloaded means its file exists (the player's own rule, read here).
            const bool local = isTrackLocal(row);
            if (shared_.plMode == ListMode::Downloaded) {
                // The downloaded list: only the file and its offline entry go; the
                // recording stays in the user's account. An entry whose file is
                // already gone is removed all the same, or it could never leave
                // the list.
                if (aid && services_.offline) {
                    if (local) services_.offline->removeTrackFile(*aid);
                    services_.offline->removeOfflineTrack(*aid);
                }
                getMyMusic();
                return;
            }
            if (local && aid && services_.offline) {
                services_.offline->removeTrackFile(*aid);
                services_.offline->removeOfflineTrack(*aid);
                getMyMusic();
            }
            if (!isMainList() || !services_.api) return;
            auto activity = startActivity();
            services_.api->audioDelete(
                aid, owner, shared_.access_token,
                lifetime_.guard([this, activity](const std::optional<json::Value>& answer) {
                    activity->done();
                    if (answered(answer)) getMyMusic();
                }),
                failure(activity));
            return;
        }
        default:
            return;
    }
}

}  // namespace plastinka
