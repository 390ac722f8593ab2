/*
 * A bottom sheet over a whole view. It dims the view and offers a question and stacked buttons:
 * the destructive one first, then the others, then cancel. Each button's index is its place in
 * that order. showInView reparents the sheet to fill the view and follows the view's resizes. A
 * click, or Escape when there is a cancel button, dismisses the sheet once, deletes it later and
 * passes the index to the clicked_ callback.
 */
#include "platform/ui/ActionSheet.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {
namespace {

enum class Kind { Destructive, Other, Cancel };

// Takes no keyboard focus, so Escape reaches the sheet, which holds StrongFocus.
class SheetButton : public QAbstractButton {
  public:
    SheetButton(const QString& title, Kind kind, QWidget* parent)
        : QAbstractButton(parent), kind_(kind) {
        setText(title);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the one-pixel outline falls on whole pixels.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor top, bottom, text;
        switch (kind_) {
            case Kind::Destructive:
                top = QColor(0xE4, 0x5A, 0x50);
                bottom = QColor(0xC4, 0x2E, 0x24);
                text = Qt::white;
                break;
            case Kind::Other:
                top = QColor(0xFA, 0xFA, 0xFB);
                bottom = QColor(0xE2, 0xE4, 0xE7);
                text = QColor(0x1E, 0x33, 0x47);
                break;
            case Kind::Cancel:
                top = QColor(0x4A, 0x66, 0x80);
                bottom = QColor(0x2F, 0x4C, 0x66);
                text = Qt::white;
                break;
        }
        // While pressed, both gradient ends are darkened to 1/1.25 of their brightness.
        if (isDown()) {
            top = top.darker(125);
            bottom = bottom.darker(125);
        }
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.setPen(QPen(QColor(0, 0, 0, 120), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 8, 8);
        painter.setFont(Label::systemFont(18, true));
        painter.setPen(text);
        painter.drawText(frame, Qt::AlignCenter, this->text());
    }

  private:
    Kind kind_;
};

constexpr int kButtonHeight = 44;
constexpr int kSpacing = 8;
constexpr int kMargin = 20;

}  // namespace

ActionSheet::ActionSheet(const QString& title, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle,
                         const QStringList& otherButtonTitles)
    : title_(title) {
    installAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // The question comes first in the accessibility tree, before the buttons.
    titlePart_ = new TextPart(this);
    titlePart_->setText(title);
    // Hidden when there is no question, so assistive technology finds no empty text.
    titlePart_->setVisible(!title.isEmpty());
    auto add = [this](const QString& text, Kind kind) {
        auto* button = new SheetButton(text, kind, this);
        // The index is taken before the push, so it equals the button's position in buttons_.
        const int index = int(buttons_.size());
        connect(button, &QAbstractButton::clicked, this,
                [this, index] { dismissWithClickedButtonIndex(index, true); });
        buttons_.push_back(button);
        return index;
    };
    if (!destructiveButtonTitle.isEmpty())
        destructiveIndex_ = add(destructiveButtonTitle, Kind::Destructive);
    for (const QString& other : otherButtonTitles) add(other, Kind::Other);
    if (!cancelButtonTitle.isEmpty()) cancelIndex_ = add(cancelButtonTitle, Kind::Cancel);
}

QAbstractButton* ActionSheet::buttonAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return nullptr;
    return buttons_[index];
}

void ActionSheet::showInView(QWidget* view) {
    setParent(view);
    setGeometry(view->rect());
    view->installEventFilter(this);
    layoutSheet();
    show();
    raise();
    setFocus();
}

bool ActionSheet::eventFilter(QObject* watched, QEvent* event) {
    // Returns false so the view still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutSheet();
    }
    return false;
}

void ActionSheet::layoutSheet() {
    const int titleHeight = title_.isEmpty() ? 0 : 38;
    int count = numberOfButtons();
    // Example: a question and three buttons, the last being cancel, give 10 + 38 + 132 + 16 + 20 =
    // 216, plus 8 for the cancel gap, so 224.
    int height = kMargin / 2 + titleHeight + count * kButtonHeight +
                 std::max(0, count - 1) * kSpacing + kMargin;
    if (cancelIndex_ >= 0 && count > 1) height += kSpacing;  // the cancel button stands apart
    panel_ = QRect(0, this->height() - height, width(), height);
    int y = panel_.top() + kMargin / 2 + titleHeight;
    // Without a question the first button starts a full margin below the panel's top, not half.
    if (title_.isEmpty()) y += kMargin / 2;
    titlePart_->setGeometry(titleRect());
    for (int i = 0; i < count; ++i) {
        // In that example the buttons sit at 48 and 100, and cancel at 160 rather than 152. It
        // ends at 204, which leaves 20 at the bottom.
        if (i == cancelIndex_ && i > 0) y += kSpacing;
        buttons_[i]->setGeometry(kMargin, y, width() - 2 * kMargin, kButtonHeight);
        y += kButtonHeight + kSpacing;
    }
    update();
}

QRect ActionSheet::titleRect() const {
    // A 34-high band inside the 38 reserved for the question. paintEvent draws the text here and
    // the TextPart covers it.
    return QRect(kMargin, panel_.top() + kMargin / 2, width() - 2 * kMargin, 34);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    // The flag makes a second click or Escape during the same dismissal do nothing.
    if (closed_) return;
    closed_ = true;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    hide();
    // Deletion is deferred, so the sheet is still alive while the callback below runs.
    deleteLater();
    if (clicked_) clicked_(buttonIndex);
}

void ActionSheet::keyPressEvent(QKeyEvent* event) {
    // Without a cancel button, Escape goes on to QWidget as usual.
    if (event->key() == Qt::Key_Escape && cancelIndex_ >= 0) {
        dismissWithClickedButtonIndex(cancelIndex_, true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ActionSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The translucent black covers the whole view, not only the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    QLinearGradient fill(0, panel_.top(), 0, panel_.bottom());
    fill.setColorAt(0, QColor(0x2F, 0x4C, 0x66, 240));
    fill.setColorAt(1, QColor(0x1E, 0x33, 0x47, 245));
    painter.fillRect(panel_, fill);
    // A one-pixel light line marks the panel's top edge.
    painter.fillRect(QRect(panel_.left(), panel_.top(), panel_.width(), 1),
                     QColor(0x92, 0xB4, 0xD4));
    if (title_.isEmpty()) return;
    painter.setFont(Label::systemFont(14));
    painter.setPen(QColor(0xF2, 0xF2, 0xF3));
    painter.drawText(titleRect(), Qt::AlignCenter | Qt::TextWordWrap, title_);
}

}  // namespace plastinka::platform::ui
