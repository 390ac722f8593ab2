#pragma once

#include <QString>
#include <vector>

#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "views/RefreshableListController.h"

namespace plastinka::gallery {

// A row in the track list's look: title, artist, status image, row button.
class SampleTrackCell : public ui::TableViewCell {
  public:
    SampleTrackCell();
    ui::Label* label;
    ui::Label* detail_label;
    ui::ImageView* status_image;
    ui::ImageButton* button;
};

struct SampleTrack {
    QString title;
    QString artist;
    int status;  // 0 web, 1 local, 2 downloading
};

// A pull-to-refresh list of made-up tracks, styled as the player's track
// list, for the gallery and the benchmarks.
class SampleTrackList : public RefreshableListController {
  public:
    SampleTrackList(MainQueue& queue, int rows, QWidget* parent = nullptr);

    int numberOfRowsInSection(int) override { return rows_; }
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath indexPath) override;
    double heightForRowAtIndexPath(ui::IndexPath) override { return 50; }
    bool canEditRowAtIndexPath(ui::IndexPath) override { return true; }
    bool canMoveRowAtIndexPath(ui::IndexPath) override { return true; }
    void refresh() override {}

    static SampleTrack track(int row, bool numbered = true);
    int currentRow = 2;  // the row drawn as the track now playing
    // Titles past the first eight carry their round number, "(2)" and on;
    // benchmarks turn that off so every stretch of the list draws alike.
    bool numberTitles = true;

  private:
    int rows_;
    QImage statusImages_[3];
    QImage emptyMark_;
};

}  // namespace plastinka::gallery
