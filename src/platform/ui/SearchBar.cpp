/*
 * Lays out a gradient bar holding a rounded text field and an optional cancel button, and forwards
 * the field's events to the Delegate's callbacks. Return calls the search handler, each text
 * change calls textDidChange, and the cancel button calls its handler. An event filter on the
 * field asks searchBarShouldBeginEditing on each focus-in and clears focus when refused. The clear
 * button is added on the bar's first showEvent.
 */
#include "platform/ui/SearchBar.h"

#include <QAction>
#include <QFocusEvent>
#include <QLinearGradient>
#include <QPainter>

namespace plastinka::inline platform::ui {
namespace {

// A 32×32 magnifier: a ring of radius 8 around (13,13) and a round-capped handle from (19,19) to
// (27,27).
QIcon magnifier() {
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x6E, 0x88, 0x9E), 3.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QPointF(13, 13), 8, 8);
    painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent),
      field_(new TextField(this)),
      cancel_(new BarButton(QStringLiteral("Отмена"), BarButton::Style::Bordered, this)) {
    resize(320, 40);
    setAccessibleName(QStringLiteral("Поиск"));
    field_->setAccessibleName(QStringLiteral("Поиск"));
    field_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; color: #1E3347; border: 1px solid #2F4C66;"
        " border-radius: 14px; padding: 1px 6px; selection-background-color: #92B4D4; }"));
    // The field's two icons are buttons to accessibility: give them names.
    field_->addAction(magnifier(), QLineEdit::LeadingPosition)->setText(QStringLiteral("Поиск"));
    // The clear button comes with the first showing (showEvent): its icon is
    // looked up in the desktop's icon theme, which costs more than the rest
    // of the bar, and a bar hidden at start need not pay it then.
    field_->installEventFilter(this);
    field_->setShouldReturn([this](TextField&) {
        if (delegate_.searchBarSearchButtonClicked) delegate_.searchBarSearchButtonClicked(*this);
        return true;
    });
    // textChanged fires for setText calls as well as typing, so the delegate hears both.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (delegate_.textDidChange) delegate_.textDidChange(*this, text);
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (delegate_.searchBarCancelButtonClicked) delegate_.searchBarCancelButtonClicked(*this);
    });
    // Hidden until asked for, so layoutParts gives the field the full width.
    cancel_->hide();
    layoutParts();
}

void SearchBar::setShowsCancelButton(bool shows, bool) {
    showsCancel_ = shows;
    cancel_->setVisible(shows);
    layoutParts();
}

void SearchBar::showEvent(QShowEvent* event) {
    // An enabled clear button marks that this work is done, so only the first showing pays for it.
    if (!field_->isClearButtonEnabled()) {
        field_->setClearButtonEnabled(true);
        // Named like the magnifier, as a button to accessibility.
        if (auto* clear = field_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
            clear->setText(QStringLiteral("Очистить"));
        }
    }
    QWidget::showEvent(event);
}

void SearchBar::becomeFirstResponder() { field_->setFocus(Qt::OtherFocusReason); }

void SearchBar::resignFirstResponder() { field_->clearFocus(); }

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    // askingToBegin_ ignores a FocusIn raised while the handler is still being asked. With no
    // handler, editing always begins.
    if (watched == field_ && event->type() == QEvent::FocusIn && !askingToBegin_) {
        askingToBegin_ = true;
        const bool begin =
            !delegate_.searchBarShouldBeginEditing || delegate_.searchBarShouldBeginEditing(*this);
        askingToBegin_ = false;
        if (!begin) field_->clearFocus();
    }
    // Returns false so the field still gets the event itself.
    return false;
}

void SearchBar::layoutParts() {
    // At width 320 without cancel, the field spans x 6 to 314. A 60-wide cancel goes to x 254, and
    // the field shrinks to width 242.
    const int fieldHeight = 30;
    int right = width() - 6;
    if (showsCancel_) {
        cancel_->resize(cancel_->sizeHint());
        cancel_->move(width() - 6 - cancel_->width(), (height() - cancel_->height()) / 2);
        right = cancel_->x() - 6;
    }
    field_->setGeometry(6, (height() - fieldHeight) / 2, right - 6, fieldHeight);
}

void SearchBar::resizeEvent(QResizeEvent*) { layoutParts(); }

void SearchBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0x6E, 0x88, 0x9E));
    fill.setColorAt(1, QColor(0x4E, 0x6B, 0x86));
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0x2F, 0x4C, 0x66));
}

}  // namespace plastinka::platform::ui
