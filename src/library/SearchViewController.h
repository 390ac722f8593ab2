#pragma once

#include <QWidget>
#include <memory>

#include "core/Services.h"
#include "platform/Lifetime.h"
#include "platform/ui/SectionSlide.h"

namespace plastinka {

class CurrentList;
struct Shared;
class TracksListController;

namespace ui {
class NavigationBar;
class SearchBar;
}  // namespace ui

// "Поиск": a search bar over a track list of its own. The search key sends
// the bar's text to the service's catalogue search (a newer search cancels
// an older one still on its way) and shows what it finds; the found rows play
// in the player and their row button adds the track to the user's
// recordings (list mode 4). The query stays in the bar between visits.
class SearchViewController : public QWidget {
  public:
    SearchViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~SearchViewController() override;

    // What the main screen's search button does once the screen is on its
    // way in: empties the list, searches the text left in the bar, gives the
    // bar the keyboard, turns the player's download button into "add"
    // ("top_button12.png") and makes this screen's list the current one in
    // mode 4.
    void prepareToAppear();
    // Slides the screen in and prepares it (the main screen slides it with
    // its own slide, which keeps the player panel on top).
    void present();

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
    void backButtonPress();
    void cancelButtonPress() {}
    void update() {}

    // The main screen's list, which leaving makes current again. Until it is
    // set, the list that was current when the screen was opened.
    void setMainList(TracksListController* list) { mainList_ = list; }

    ui::NavigationBar* top_navbar() const { return top_navbar_; }
    ui::SearchBar* search_Bar() const { return search_Bar_; }
    TracksListController* list() const { return list_.get(); }
    ui::SectionSlide& slide() { return slide_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setDownloadButtonImage(const char* name, bool enable);
    // The network indicator is shown once for the search on its way: a
    // search that a newer one cancels never answers, so its turn of the
    // indicator passes to the newer one.
    void searchStarted();
    void searchEnded();

    Shared& shared_;
    const Services services_;
    ui::SectionSlide slide_;
    ui::NavigationBar* top_navbar_;
    ui::SearchBar* search_Bar_;
    std::unique_ptr<TracksListController> list_;
    TracksListController* mainList_ = nullptr;
    CurrentList* listBefore_ = nullptr;
    bool searching_ = false;
    // Answers still on their way check it: the screen may go first.
    Lifetime lifetime_;
};

}  // namespace plastinka
