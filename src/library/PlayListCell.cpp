/*
 * A reusable table cell showing a playlist title in bold white shadowed text, with an image button
 * at its right edge that configure shows with the given image and tag, or hides when no image is
 * given.
 */
#include "library/PlayListCell.h"

namespace plastinka::inline library {

PlayListCell::PlayListCell(QWidget* parent) : ui::TableViewCell(kReuseIdentifier, parent) {
    label_ = new ui::Label(contentView());
    label_->setGeometry(12, 10, 280, 24);
    label_->setTextColor(Qt::white);
    label_->setFont(ui::Label::systemFont(17, true));
    label_->setShadow(Qt::black, QPointF(0, 1));

    button_ = new ui::ImageButton(contentView());
    button_->setGeometry(270, 0, 46, 46);
    button_->setAccessibleName(QStringLiteral("Добавить записи"));
    button_->hide();
}

void PlayListCell::configure(const QString& title, const QImage* buttonImage, int tag) {
    label_->setText(title);
    // A null image hides the button, so a reused cell drops a button left from its earlier
    // configuration.
    if (buttonImage == nullptr) {
        button_->hide();
        return;
    }
    button_->setImage(*buttonImage);
    button_->setAccessibleDescription(QStringLiteral("top_button13.png"));
    button_->setTag(tag);
    button_->show();
}

}  // namespace plastinka::library
