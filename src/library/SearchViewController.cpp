#include "library/SearchViewController.h"

#include "access/ServiceApi.h"
#include "core/MainScreen.h"
#include "core/PlayerControl.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/DownloadedSearch.h"
#include "library/OfflineStore.h"
#include "library/SearchResults.h"
#include "library/TrackRecord.h"
#include "library/TracksListController.h"
#include "platform/Log.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/SearchBar.h"

namespace plastinka::inline library {

namespace {
constexpr const char* kAddImage = "top_button12.png";
constexpr const char* kDownloadImage = "top_button9.png";
}  // namespace

SearchViewController::SearchViewController(Shared& shared, const Services& services,
                                           QWidget* parent)
    : SectionScreen(*services.mainQueue,
                    {.title = QStringLiteral("Поиск"),
                     .barHeight = 46,
                     .background = artwork::darkGrayColor()},
                    parent),
      shared_(shared),
      services_(services) {
    setFocusPolicy(Qt::StrongFocus);

    search_Bar_ = new ui::SearchBar(this);
    search_Bar_->setGeometry(0, 46, 320, 40);
    search_Bar_->setAccessibleName(QStringLiteral("Строка поиска"));
    search_Bar_->setDelegate({
        .searchBarSearchButtonClicked = [this](ui::SearchBar&) { searchBarSearchButtonClicked(); },
        .searchBarShouldBeginEditing =
            [this](ui::SearchBar&) { return searchBarShouldBeginEditing(); },
        .searchBarCancelButtonClicked = [this](ui::SearchBar&) { searchBarCancelButtonClicked(); },
        .textDidChange = [this](ui::SearchBar&, const QString&) { textDidChange(); },
    });

    list_ = std::make_unique<TracksListController>(shared, services, this);
    list_->tableView()->setTag(TracksListController::kOtherListTag);
    list_->tableView()->setGeometry(0, 86, 320, 310);
    list_->tableView()->setAccessibleName(QStringLiteral("Найденные записи"));
}

SearchViewController::~SearchViewController() {
    lifetime_.end();
    typingTimer_.cancel();
}

void SearchViewController::prepareToAppear() {
    shared_.audioGetJSON.reset();
    list_->reloadData();
    searchBarSearchButtonClicked();
    search_Bar_->becomeFirstResponder();
    setDownloadButtonImage(kAddImage, true);
    if (shared_.currentList != list_.get()) listBefore_ = shared_.currentList;
    shared_.currentList = list_.get();
    shared_.plMode = ListMode::SearchResults;
}

void SearchViewController::searchBarSearchButtonClicked() {
    search_Bar_->resignFirstResponder();
    search_Bar_->setShowsCancelButton(false, true);
    runSearch();
}

void SearchViewController::runSearch() {
    typingTimer_.cancel();
    if (!isReachable()) {
        searchDownloaded();
        return;
    }
    const std::uint64_t number = ++searchNumber_;
    showDownloadedRows(false);
    if (!services_.api) return;
    searchStarted();
    const std::string query = search_Bar_->text().toStdString();
    // The API escapes the query and, on the shared client, cancels the
    // search before it: only the latest one answers.
    services_.api->audioSearch(
        query, shared_.access_token,
        lifetime_.guard([this, number](const std::optional<json::Value>& answer) {
            searchEnded();
            if (number != searchNumber_) {
                log::info("search answer after a newer search, dropped");
                return;
            }
            // An answer that arrives after the user has left must not replace
            // the list that is on screen now.
            if (shared_.plMode != ListMode::SearchResults || shared_.currentList != list_.get()) {
                log::info("search answer after leaving the search, dropped");
                return;
            }
            shared_.audioGetJSON = searchResults(answer);
            log::info("found " + std::to_string(shared_.audioGetJSON->size()));
            if (shared_.currentList) shared_.currentList->reloadData();
            ui::announce(this, QStringLiteral("Найдено %1").arg(shared_.audioGetJSON->size()));
        }),
        lifetime_.guard([this](const ErrorRecord& error) {
            log::info(failureLine(error));
            searchEnded();
        }));
}

bool SearchViewController::searchBarShouldBeginEditing() {
    search_Bar_->setShowsCancelButton(true, true);
    return true;
}

void SearchViewController::searchBarCancelButtonClicked() {
    search_Bar_->resignFirstResponder();
    search_Bar_->setShowsCancelButton(false, true);
}

void SearchViewController::backButtonPress() {
    search_Bar_->resignFirstResponder();
    typingTimer_.cancel();
    // The main list's request that follows cancels a search still on its
    // way, which then never answers.
    searchEnded();
    shared_.currentList = mainList_ ? mainList_ : listBefore_;
    shared_.plMode = ListMode::OwnRecordings;
    if (shared_.currentList) shared_.currentList->reloadData();
    if (shared_.viewController) shared_.viewController->getMyMusic();
    // The button gets back its image and the state the player gave it: a
    // downloaded track's button stays disabled.
    setDownloadButtonImage(kDownloadImage,
                           !shared_.controller || shared_.controller->downloadEnabledByPlayer());
    dismiss();
}

void SearchViewController::setDownloadButtonImage(const char* name, bool enable) {
    if (!shared_.controller) return;
    ui::ImageButton* button = shared_.controller->downloadButton();
    if (!button) return;
    button->setImage(artwork::image(name));
    button->setAccessibleDescription(QString::fromLatin1(name));
    // Named for what it does here: adds the found track to the user's own.
    button->setAccessibleName(name == kAddImage ? QStringLiteral("Добавить в мои аудиозаписи")
                                                : QStringLiteral("Загрузить"));
    button->setEnabled(enable);
}

bool SearchViewController::isShown() const {
    return shared_.plMode == ListMode::SearchResults && shared_.currentList == list_.get();
}

void SearchViewController::textDidChange() {
    // With network, a query goes out on the search key only (each one is a
    // request); the downloaded recordings are searched as the user types.
    if (isReachable()) return;
    typingTimer_.cancel();
    typingTimer_ = services_.mainQueue->after(kTypingPauseSeconds, lifetime_.guard([this] {
        if (!isShown() || isReachable()) return;
        searchDownloaded();
    }));
}

void SearchViewController::searchDownloaded() {
    typingTimer_.cancel();
    // An answer from the service still on its way is of an older search.
    ++searchNumber_;
    searchEnded();
    showDownloadedRows(true);
    const std::string query = search_Bar_->text().toStdString();
    std::optional<json::Value> downloaded;
    std::function<bool(const json::Value&)> playable;
    if (OfflineStore* offline = services_.offline) {
        downloaded = offline->readOfflineList();
        // Only a recording whose file is there plays without network.
        playable = [offline](const json::Value& record) {
            auto aid = TrackRecord(record).aidText();
            return aid && offline->isDownloaded(*aid);
        };
    }
    shared_.audioGetJSON = DownloadedSearch(query).results(downloaded, playable);
    log::info("found " + std::to_string(shared_.audioGetJSON->size()) + " downloaded");
    // Before the screen is current (it searches as it comes in) the rows
    // are its own list's all the same.
    list_->reloadData();
}

void SearchViewController::showDownloadedRows(bool downloaded) {
    showsDownloaded_ = downloaded;
    // The panel's button stays as the screen set it: the rows found are
    // all downloaded, and for those it does nothing.
    list_->setRowButtonsHidden(downloaded);
}

void SearchViewController::networkChanged() {
    if (isShown()) runSearch();
}

void SearchViewController::searchStarted() {
    if (searching_) return;
    searching_ = true;
    if (services_.networkIndicator) services_.networkIndicator->show();
}

void SearchViewController::searchEnded() {
    if (!searching_) return;
    searching_ = false;
    if (services_.networkIndicator) services_.networkIndicator->hide();
}

}  // namespace plastinka::library
