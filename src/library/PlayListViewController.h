#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "core/Services.h"
#include "platform/ui/SectionSlide.h"

namespace plastinka {

struct Shared;
class TracksListController;

namespace ui {
class BarButton;
class NavigationBar;
}  // namespace ui

// The playlist screen: the tracks of one album at the service (mode 5) or one
// local playlist (mode 6) on the shared track list, played, reordered and
// removed there. Its Edit button puts the list into editing mode.
class PlayListViewController : public QWidget {
  public:
    PlayListViewController(Shared& shared, const Services& services, QWidget* parent);
    ~PlayListViewController() override;

    // The playlist's name in the bar ("Плейлист" until the first choice).
    void setTitle(const QString& title);
    QString title() const;

    // Makes this screen's list the current one, reloads it and slides the
    // screen in when it is not showing.
    void present();

    void editButtonPress();
    void doneButtonPress();
    // Ends editing first, then slides the screen out and hides it.
    void backButtonPress();

    bool isEditing() const { return editing_; }
    ui::NavigationBar* topNavbar() const { return top_navbar_; }
    // The shared track list on this screen (its table has the tag 1024).
    TracksListController* list() const { return list_.get(); }
    ui::SectionSlide& slide() { return slide_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void setEditing(bool editing);

    Shared& shared_;
    const Services services_;
    ui::SectionSlide slide_;
    ui::NavigationBar* top_navbar_;
    std::unique_ptr<TracksListController> list_;
    bool editing_ = false;
};

}  // namespace plastinka
