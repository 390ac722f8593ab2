#pragma once

#include <QImage>

#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace plastinka::inline library {

// A row of the playlists screen: the list's title on the left and, for
// playlists and albums, the edit button on the right that opens the list for
// filling. The button reacts when the finger lands.
class PlayListCell : public ui::TableViewCell {
  public:
    static inline const QString kReuseIdentifier = QStringLiteral("PlayListCell");

    explicit PlayListCell(QWidget* parent = nullptr);

    ui::Label* label() const { return label_; }
    ui::ImageButton* button() const { return button_; }

    // Fills the row: its title, and the edit button (with its tag) or none.
    void configure(const QString& title, const QImage* buttonImage, int tag);

  private:
    ui::Label* label_;
    ui::ImageButton* button_;
};

}  // namespace plastinka::library
