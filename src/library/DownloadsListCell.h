#pragma once

#include <QString>

#include "platform/ui/TableViewCell.h"

namespace plastinka::inline platform::ui {
class ImageView;
class Label;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

// A row of the downloads screen: the title, the artist below it, the
// progress in percent on the right of the second line, and a faded status
// image. Rows take no touches.
class DownloadsListCell : public ui::TableViewCell {
  public:
    static inline const QString kReuseIdentifier = QStringLiteral("Cell");

    explicit DownloadsListCell(const QImage& statusImage, QWidget* parent = nullptr);

    ui::Label* label() const { return label_; }
    ui::Label* detail_label() const { return detail_label_; }
    ui::ImageView* status_image() const { return status_image_; }
    ui::Label* num_label() const { return num_label_; }

  private:
    ui::Label* label_;
    ui::Label* detail_label_;
    ui::ImageView* status_image_;
    ui::Label* num_label_;
};

}  // namespace plastinka::library
