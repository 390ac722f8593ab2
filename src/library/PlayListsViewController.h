#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Services.h"
#include "json/Value.h"
#include "platform/ui/TableView.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform
namespace plastinka::inline platform::ui {
class ImageButton;
class NetworkActivityIndicator;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

// "Плейлисты": the way to every list other than the main one. Section 0 has
// the user's recordings and the downloaded ones, section 1 the local
// playlists, section 2 the user's albums at the service. Choosing a row
// opens that list on the playlist screen; a row's edit button opens the
// add-items screen to fill it; a swipe deletes a playlist or an album.
class PlayListsViewController : public SectionScreen,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    // Tags of the row buttons: an album's row, or a local playlist's row
    // minus this (so every negative tag is a local playlist).
    static constexpr int kLocalTagOffset = 9999999;

    PlayListsViewController(Shared& shared, const Services& services, QWidget* parent);

    // The screens this one opens, made and handed over by the main screen:
    // the playlist screen (with the way to name it after the list it
    // shows), the add-items screen that fills a playlist and the
    // new-playlist screen. One left unset is not opened.
    struct Neighbours {
        SectionScreen* playlist = nullptr;
        std::function<void(const QString& title)> setPlaylistTitle = {};
        SectionScreen* addItems = nullptr;
        SectionScreen* addPlayList = nullptr;
    };
    void setNeighbours(Neighbours neighbours) { neighbours_ = std::move(neighbours); }

    // Reads the local playlists (shown at once) and asks the service for the
    // user's albums.
    void getMyAlbums();
    // Opens an album (mode 5) or a local playlist (mode 6) on the playlist
    // screen; other modes do nothing.
    void getAlbum(const json::Value& albumId);
    // A row's edit button: opens the add-items screen for its playlist.
    void editButtonPress(const ui::ImageButton& button);
    void addNewPLButtonPress();
    // Leaves the screen; after a playlist mode the main list comes back.
    void backButtonPress() override;

    ui::TableView* list() const { return list_; }
    ui::NavigationBar* topNavbar() const { return navigationBar(); }

    // The table's questions.
    int numberOfSectionsInTableView() override { return 3; }
    int numberOfRowsInSection(int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath indexPath) override;
    QString titleForHeaderInSection(int section) override;
    bool canEditRowAtIndexPath(ui::IndexPath indexPath) override;
    void commitEditingStyle(ui::EditingStyle style, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::IndexPath indexPath) override;

  protected:
    // Presenting the screen loads both lists.
    void willAppear() override { getMyAlbums(); }

  private:
    // The entry of a row of section 1 or 2, if there is one.
    const json::Value* entryAt(ui::IndexPath indexPath) const;
    std::string domainName() const;
    void showPlaylistScreen();
    // The main screen's list loading for the present plMode.
    void getMyMusic();
    // The main list becomes the current list again.
    void showMainList();

    Shared& shared_;
    const Services services_;
    Neighbours neighbours_;
    ui::TableView* list_;
};

// The track or album identifier as text: a string's text, a number's digits,
// "" for anything else.
std::string identifierText(const json::Value* value);

}  // namespace plastinka::library
