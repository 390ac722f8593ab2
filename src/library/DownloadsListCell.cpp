/*
 * Builds a downloads row: three labels and a status image inside the cell's content view.
 * makeLabel gives every label the same transparent background and black shadow, so they differ
 * only in frame, font and colour.
 */
#include "library/DownloadsListCell.h"

#include <QColor>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace plastinka::inline library {
namespace {

const QColor kDetailColour(0xF2, 0xF2, 0xF3);
constexpr QPointF kShadowOffset(0.9, 1.2);

ui::Label* makeLabel(QWidget* parent, const QRect& frame, const QFont& font, const QColor& colour) {
    auto* label = new ui::Label(parent);
    label->setGeometry(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setBackgroundColor(Qt::transparent);
    label->setShadow(Qt::black, kShadowOffset);
    return label;
}

}  // namespace

DownloadsListCell::DownloadsListCell(const QImage& statusImage, QWidget* parent)
    : ui::TableViewCell(kReuseIdentifier, parent) {
    QWidget* content = contentView();
    label_ = makeLabel(content, QRect(8, 6, 280, 24), ui::Label::systemFont(17, true), Qt::white);
    detail_label_ =
        makeLabel(content, QRect(9, 28, 300, 14), ui::Label::systemFont(10), kDetailColour);
    num_label_ =
        makeLabel(content, QRect(200, 28, 110, 14), ui::Label::systemFont(10), kDetailColour);
    num_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The percentage label shows 0.0 until the screen's data source writes the real value in the
    // form "N %".
    num_label_->setText(QStringLiteral("0.0"));

    status_image_ = new ui::ImageView(statusImage, content);
    status_image_->setGeometry(294, 10, 14, 14);
    status_image_->setAlpha(0.5);
    status_image_->setAccessibleName(QStringLiteral("Состояние"));

    // A transparent selected background keeps a selected row looking the same as an unselected
    // one.
    setSelectedBackgroundColor(Qt::transparent);
}

}  // namespace plastinka::library
