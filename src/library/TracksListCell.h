#pragma once

#include <QImage>
#include <QString>

#include "platform/ui/TableViewCell.h"

namespace plastinka::inline platform::ui {
class ImageButton;
class ImageView;
class Label;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

// An image together with the name it is known by ("list1.png"): the name is
// what accessibility reports as the image's description, so a screen
// reader (and a test) can tell which state a row shows.
struct NamedImage {
    QImage image;
    QString name;
};

// One row of a track list: the title, the artist below it, a small status
// image (on the service, downloaded, downloading) and the row button at the
// right edge, at the frames of a 320 × 50 row.
class TracksListCell : public ui::TableViewCell {
  public:
    static inline const QString kReuseIdentifier = QStringLiteral("Cell");

    explicit TracksListCell(QWidget* parent = nullptr);

    ui::Label* label() const { return label_; }
    ui::Label* detail_label() const { return detail_label_; }
    ui::ImageView* status_image() const { return status_image_; }
    ui::ImageButton* button() const { return button_; }

    // Sets the status image; an empty name removes it.
    void setStatusImage(const NamedImage& image);
    void setButtonImage(const NamedImage& image);
    QString statusImageName() const { return statusName_; }
    QString buttonImageName() const { return buttonName_; }

  private:
    ui::Label* label_;
    ui::Label* detail_label_;
    ui::ImageView* status_image_;
    ui::ImageButton* button_;
    QString statusName_;
    QString buttonName_;
};

}  // namespace plastinka::library
