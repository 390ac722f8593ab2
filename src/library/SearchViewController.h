#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/Services.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
class CurrentList;
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline platform::ui {
class SearchBar;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

class TracksListController;

// "Поиск": a search bar over a track list of its own. The search key sends
// the bar's text to the service's catalogue search (a newer search cancels
// an older one still on its way) and shows what it finds; the found rows play
// in the player and their row button adds the track to the user's
// recordings (list mode 4). The query stays in the bar between visits.
//
// Without network no request could succeed: the screen then searches the
// downloaded recordings instead, by artist and title, as the user types
// (after a short pause) as well as on the search key. The rows play as
// found rows do; their row button is hidden, since nothing can be added
// offline. When the network comes back, searching goes to the service again.
class SearchViewController : public SectionScreen {
  public:
    SearchViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~SearchViewController() override;

    // What presenting the screen does once it is on its way in: empties the
    // list, searches the text left in the bar, gives the bar the keyboard,
    // turns the player's download button into "add" ("top_button12.png")
    // and makes this screen's list the current one in mode 4.
    void prepareToAppear();

    // The search key (Return), the list's pull-to-refresh in mode 4 and
    // present(): runs the bar's text as a query. An empty text is searched
    // like any other.
    void searchBarSearchButtonClicked();
    // Editing may begin; the cancel button appears.
    bool searchBarShouldBeginEditing();
    // Hides the keyboard and the cancel button.
    void searchBarCancelButtonClicked();
    // "Назад" (and Escape): back to the user's recordings in mode 0, the
    // player's download button back to "top_button9.png", the screen slides
    // out.
    void backButtonPress() override;
    void cancelButtonPress() {}
    void update() {}

    // Whether the service can be reached now (the main screen's monitor).
    // Unset: it can.
    void setNetworkReachable(std::function<bool()> reachable) {
        networkReachable_ = std::move(reachable);
    }
    // The network came or went: while the screen is up, the bar's text is
    // searched again where it can be now.
    void networkChanged();
    // Whether the rows on screen are downloaded recordings found offline.
    bool showsDownloaded() const { return showsDownloaded_; }

    // The pause after the last key before a search of the downloaded
    // recordings runs.
    static constexpr double kTypingPauseSeconds = 0.3;

    // The main screen's list, which leaving makes current again. Until it is
    // set, the list that was current when the screen was opened.
    void setMainList(TracksListController* list) { mainList_ = list; }

    ui::NavigationBar* top_navbar() const { return navigationBar(); }
    ui::SearchBar* search_Bar() const { return search_Bar_; }
    TracksListController* list() const { return list_.get(); }

  protected:
    void willAppear() override { prepareToAppear(); }

  private:
    void setDownloadButtonImage(const char* name, bool enable);
    // The network indicator is shown once for the search on its way: a
    // search that a newer one cancels never answers, so its turn of the
    // indicator passes to the newer one.
    void searchStarted();
    void searchEnded();
    bool isReachable() const { return !networkReachable_ || networkReachable_(); }
    bool isShown() const;
    // The bar's text as a query: to the service, or without network among
    // the downloaded recordings. The bar keeps the keyboard.
    void runSearch();
    // Fills the list with the downloaded recordings that match the bar.
    void searchDownloaded();
    void textDidChange();
    void showDownloadedRows(bool downloaded);

    Shared& shared_;
    const Services services_;
    ui::SearchBar* search_Bar_;
    std::unique_ptr<TracksListController> list_;
    TracksListController* mainList_ = nullptr;
    CurrentList* listBefore_ = nullptr;
    bool searching_ = false;
    bool showsDownloaded_ = false;
    // Each search's number: an answer from the service is taken only when
    // no search has run since it was asked (a search of the downloaded
    // recordings sends nothing, so nothing else would drop it).
    std::uint64_t searchNumber_ = 0;
    std::function<bool()> networkReachable_;
    TimerHandle typingTimer_;
    // Answers still on their way check it: the screen may go first.
    Lifetime lifetime_;
};

}  // namespace plastinka::library
