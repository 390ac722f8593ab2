#pragma once

#include <QWidget>
#include <memory>

#include "core/Services.h"
#include "platform/ui/SectionSlide.h"

namespace plastinka {

struct Shared;
class TracksListController;

namespace ui {
class NavigationBar;
}

// "Добавить": the user's recordings, each with a check mark when it is
// already in the album (mode 7) or local playlist (mode 8) being filled; a
// row's button adds the recording.
class AddItemsViewController : public QWidget {
  public:
    AddItemsViewController(Shared& shared, const Services& services, QWidget* parent);
    ~AddItemsViewController() override;

    // Makes this screen's list the current one, reloads it and slides the
    // screen in when it is not showing.
    void present();
    void backButtonPress();

    ui::NavigationBar* topNavbar() const { return top_navbar_; }
    TracksListController* list() const { return list_.get(); }
    ui::SectionSlide& slide() { return slide_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    Shared& shared_;
    const Services services_;
    ui::SectionSlide slide_;
    ui::NavigationBar* top_navbar_;
    std::unique_ptr<TracksListController> list_;
};

}  // namespace plastinka
