#pragma once

#include <QString>
#include <memory>

#include "core/Services.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline platform::ui {
class BarButton;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

class TracksListController;

// The playlist screen: the tracks of one album at the service (mode 5) or one
// local playlist (mode 6) on the shared track list, played, reordered and
// removed there. Its Edit button puts the list into editing mode.
class PlayListViewController : public SectionScreen {
  public:
    PlayListViewController(Shared& shared, const Services& services, QWidget* parent);
    ~PlayListViewController() override;

    // The playlist's name in the bar ("Плейлист" until the first choice).
    void setTitle(const QString& title);
    QString title() const;

    void editButtonPress();
    void doneButtonPress();
    // Ends editing first, then slides the screen out and hides it.
    void backButtonPress() override;

    bool isEditing() const { return editing_; }
    ui::NavigationBar* topNavbar() const { return navigationBar(); }
    // The shared track list on this screen (its table has the tag 1024).
    TracksListController* list() const { return list_.get(); }

  protected:
    // Presenting the screen makes its list the current one and reloads it.
    void willAppear() override;

  private:
    void setEditing(bool editing);

    Shared& shared_;
    const Services services_;
    std::unique_ptr<TracksListController> list_;
    bool editing_ = false;
};

}  // namespace plastinka::library
