/*
 * Builds one track list row on a 320 × 50 cell: a bold white title over a smaller artist line,
 * both with the same dark shadow, a half-transparent status image at the top right and a 46-point
 * button at the right edge. Setting either image also records its name, which the name getters
 * return for accessibility and tests.
 */
#include "library/TracksListCell.h"

#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace plastinka::inline library {

namespace {

// Both labels use this shadow colour and offset, so the title and artist lines match.
const QColor kShadow = Qt::black;
constexpr QPointF kShadowOffset{0.9, 1.2};

}  // namespace

TracksListCell::TracksListCell(QWidget* parent)
    : ui::TableViewCell(kReuseIdentifier, parent),
      label_(new ui::Label(QStringLiteral("Label"), contentView())),
      detail_label_(new ui::Label(QStringLiteral("Label"), contentView())),
      status_image_(new ui::ImageView(contentView())),
      button_(new ui::ImageButton(contentView())) {
    resize(320, 50);
    // The selected row takes the same blue-grey the list uses for its separators.
    setSelectedBackgroundColor(QColor(0x6E, 0x88, 0x9E));

    label_->setGeometry(8, 6, 265, 24);
    label_->setFont(ui::Label::systemFont(17, true));
    label_->setTextColor(Qt::white);
    label_->setBackgroundColor(Qt::transparent);
    label_->setShadow(kShadow, kShadowOffset);

    detail_label_->setGeometry(9, 28, 265, 14);
    detail_label_->setFont(ui::Label::systemFont(10));
    detail_label_->setTextColor(QColor(0xF2, 0xF2, 0xF3));
    detail_label_->setBackgroundColor(Qt::transparent);
    detail_label_->setShadow(kShadow, kShadowOffset);

    status_image_->setGeometry(294, 10, 14, 14);
    status_image_->setAlpha(0.5);
    status_image_->setAccessibleName(QStringLiteral("Состояние"));

    // The button spans 270 to 316, covering the status image at 294 to 308 and the last few points
    // of each label.
    button_->setGeometry(270, 0, 46, 46);
    button_->setAccessibleName(QStringLiteral("Действие"));
}

void TracksListCell::setStatusImage(const NamedImage& image) {
    // The name is kept beside the image, since the widget holds only the image and the name
    // getters read this copy.
    statusName_ = image.name;
    status_image_->setImage(image.image);
}

void TracksListCell::setButtonImage(const NamedImage& image) {
    buttonName_ = image.name;
    button_->setImage(image.image);
}

}  // namespace plastinka::library
