#pragma once

#include <QWidget>

#include "core/Services.h"
#include "platform/ui/SectionSlide.h"
#include "platform/ui/TableView.h"

namespace plastinka {

struct Shared;

namespace ui {
class NavigationBar;
}

// "Кэш": the downloads in progress, one row each with its percentage, read
// afresh from Shared::downloads and Shared::downloadsStatus at every reload.
// It also keeps the count of downloads on the main screen's badge, so the
// badge is right even while this screen is hidden. Its only control is
// "Назад" (or Escape).
class DownloadsViewController : public QWidget, private ui::TableViewDataSource {
  public:
    DownloadsViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);

    // Slides the screen in from the right and refreshes it.
    void present();
    // The badge shows the number of downloads (hidden at none); the table
    // is reloaded.
    void update();
    // Slides the screen out to the right.
    void backButtonPress();

    ui::NavigationBar* top_navbar() const { return top_navbar_; }
    ui::TableView* list() const { return list_; }
    ui::SectionSlide& slide() { return slide_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int numberOfRowsInSection(int section) override;
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath indexPath) override;

    Shared& shared_;
    const Services services_;  // a copy: the bundle may be a temporary of its maker
    ui::SectionSlide slide_;
    ui::NavigationBar* top_navbar_;
    ui::TableView* list_;
};

}  // namespace plastinka
