/*
 * Shows Shared::audioGetJSON as a table of TracksListCell rows and forwards each gesture to a
 * TrackListActions. Each row is configured from its record every time it is shown: title and
 * artist, a status image from file presence and active downloads, a button chosen by list mode,
 * and a highlighted title for Shared::currentAid. Selecting a row asks the player to play; the row
 * button, pull to refresh, moves and deletes go to the actions together with whether the current
 * list is the main one. Each reload of the table is also reported to the player.
 */
#include "library/TracksListController.h"

#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/TrackFile.h"
#include "library/TrackRecord.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"

namespace plastinka::inline library {

namespace {

const QColor kSeparator(0x6E, 0x88, 0x9E);
const QColor kCurrentTitle(0x92, 0xB4, 0xD4);

// The image keeps its name, which accessibility reports as what the row
// shows.
NamedImage named(const QImage& image) {
    return {image, image.text(QString::fromLatin1(ui::kImageNameKey))};
}

}  // namespace

TracksListController::TracksListController(Shared& shared, const Services& services,
                                           QWidget* parent)
    : RefreshableListController(*services.mainQueue, parent),
      shared_(shared),
      actions_(shared, services) {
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

// The pending refresh is cancelled because its callback captures this.
TracksListController::~TracksListController() { refreshTimer_.cancel(); }

const json::Value* TracksListController::recordAt(int row) const {
    return trackAt(shared_.audioGetJSON, row);
}

int TracksListController::count() const { return trackCount(shared_.audioGetJSON); }

bool TracksListController::isMainList() const {
    // Decided by the shared current list's table tag, not this list's: no current list, or any tag
    // other than kOtherListTag, counts as main.
    return !shared_.currentList || shared_.currentList->tableView()->tag() != kOtherListTag;
}

void TracksListController::reloadData() {
    tableView()->reloadData();
    // The player hears of every reload, whichever caller started it.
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
    // A new cell gets default images and its press handler once; a reused cell keeps its handler,
    // which reads the row from the button tag that configure sets on each use.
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
    // A row beyond the list, or a record without an aid, is never local.
    return aid && isTrackFileThere(shared_.documentsDirectory, *aid);
}

bool TracksListController::inTempAlbum(const std::string& aid) const {
    if (!shared_.tempAlbumArray.isList()) return false;
    for (const json::Value& member : shared_.tempAlbumArray.asList()) {
        // Aids are compared as text, so a member with the number 5 matches a row whose aid is the
        // string "5".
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

    // The status starts from file presence; a download in progress for the record's url overrides
    // it, with the percent from downloadsStatus or 0 when none is recorded yet, e.g. 40 reads
    // "загружается 40 %".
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
    // Reset each time, since a reused cell may have shown another row.
    cell->button()->setTag(row);
    const NamedImage* button = &images_.empty;
    QString action = QStringLiteral("Загрузить");
    // By default the button shows the empty image with the download action. Search results show a
    // plus, and the filling modes show checked or unchecked by membership in tempAlbumArray; both
    // drop the status image.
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
    // An empty NamedImage removes the status image.
    cell->setStatusImage(status ? *status : NamedImage{});
    // The row reads with its state in words; the image's name stays in its
    // description.
    cell->status_image()->setAccessibleName(status ? state : QString());
    ui::setReadWithRow(cell->status_image());
    cell->setButtonImage(*button);
    cell->button()->setAccessibleName(action);

    auto aid = track.aidText();
    // The title's colour marks the playing track; a record without an aid is never current.
    const bool current = aid && shared_.currentAid == aid;
    cell->label()->setTextColor(current ? kCurrentTitle : QColor(Qt::white));
}

PlayerControl* TracksListController::soundControl() const {
    // A control set on this list takes precedence over the shared controller; with neither,
    // selection and the row button reach no player.
    return soundControl_ ? soundControl_ : shared_.controller;
}

void TracksListController::didSelectRowAtIndexPath(ui::IndexPath indexPath) {
    selectedRow_ = indexPath.row;
    if (PlayerControl* player = soundControl()) player->busyPlay();
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void TracksListController::addButtonPress(int row) { actions_.addButtonPress(row, soundControl()); }

void TracksListController::refresh() {
    // Each pull restarts the delay, so several pulls within kRefreshDelay lead to one
    // refreshSelector call.
    refreshTimer_.cancel();
    refreshTimer_ = queue().after(kRefreshDelay, [this] { refreshSelector(); });
}

void TracksListController::refreshSelector() {
    actions_.refreshSelector(isMainList());
    // The list shows its loading state only until the reload is under way.
    stopLoading();
}

bool TracksListController::canEditRowAtIndexPath(ui::IndexPath) {
    // The answer depends on the mode only, the same for every row.
    return actions_.canEditRow(isMainList());
}

void TracksListController::moveRowAtIndexPath(ui::IndexPath from, ui::IndexPath to) {
    actions_.moveRow(from.row, to.row);
}

void TracksListController::commitEditingStyle(ui::EditingStyle style, ui::IndexPath indexPath) {
    // Only the delete style acts; any other style is ignored.
    if (style == ui::EditingStyle::Delete) actions_.deleteRow(indexPath.row, isMainList());
}

}  // namespace plastinka::library
