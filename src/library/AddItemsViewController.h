#pragma once

#include <memory>

#include "core/Services.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core

namespace plastinka::inline library {

class TracksListController;

// "Добавить": the user's recordings, each with a check mark when it is
// already in the album (mode 7) or local playlist (mode 8) being filled; a
// row's button adds the recording.
class AddItemsViewController : public SectionScreen {
  public:
    AddItemsViewController(Shared& shared, const Services& services, QWidget* parent);
    ~AddItemsViewController() override;

    ui::NavigationBar* topNavbar() const { return navigationBar(); }
    TracksListController* list() const { return list_.get(); }

  protected:
    // Presenting the screen makes its list the current one and reloads it.
    void willAppear() override;

  private:
    Shared& shared_;
    const Services services_;
    std::unique_ptr<TracksListController> list_;
};

}  // namespace plastinka::library
