#pragma once

#include "core/Services.h"
#include "platform/ui/TableView.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core

namespace plastinka::inline library {

// "Кэш": the downloads in progress, one row each with its percentage, read
// afresh from Shared::downloads and Shared::downloadsStatus at every reload.
// It also keeps the count of downloads on the main screen's badge, so the
// badge is right even while this screen is hidden. Its only control is
// "Назад" (or Escape). Presenting it refreshes it.
class DownloadsViewController : public SectionScreen, private ui::TableViewDataSource {
  public:
    DownloadsViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);

    // The badge shows the number of downloads (hidden at none); the table
    // is reloaded.
    void update();

    ui::NavigationBar* top_navbar() const { return navigationBar(); }
    ui::TableView* list() const { return list_; }

  protected:
    void willAppear() override { update(); }
    void paintEvent(QPaintEvent* event) override;

  private:
    int numberOfRowsInSection(int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath indexPath) override;

    Shared& shared_;
    const Services services_;  // a copy: the bundle may be a temporary of its maker
    ui::TableView* list_;
};

}  // namespace plastinka::library
