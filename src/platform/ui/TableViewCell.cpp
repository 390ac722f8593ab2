/*
 * Builds one table row as a widget: a content widget plus three editing parts (a delete control, a
 * reorder grip and a confirm button), each created hidden. The parts forward clicks and drags to
 * the owning table through table_, and do nothing while table_ is null. The table drives the cell
 * through setSelectionState, setEditingControls and setDeleteConfirmation. layoutParts places the
 * content and the parts from which of them are showing, and it runs again on every resize.
 * Painting draws only the selection background; the rest of the row is left to the content.
 */
#include "platform/ui/TableViewCell.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/Accessibility.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace plastinka::inline platform::ui {

// The red round control left of a row in editing mode; its bar stands upright
// while the row's delete confirmation shows.
class TableViewCell::DeleteControl : public QAbstractButton {
  public:
    // NoFocus means a click on the control does not take keyboard focus away from the table and
    // its keyboard row.
    explicit DeleteControl(TableViewCell* cell) : QAbstractButton(cell), cell_(cell) {
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Удалить"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (cell_->table_) cell_->table_->deleteControlPressed(cell_);
        });
    }
    // Set by setDeleteConfirmation: while true, the bar is drawn rotated 90 degrees, standing
    // upright.
    bool turned = false;

  protected:
    // Draws a 20 px circle with a 2 px white ring, then an 11×3 bar centred on the origin after
    // the translate, so rotating it turns it about the circle's centre.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor(0xD9, 0x3B, 0x30));
        painter.drawEllipse(centre, 10, 10);
        painter.translate(centre);
        if (turned) painter.rotate(90);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(-5.5, -1.5, 11, 3), 1, 1);
    }

  private:
    TableViewCell* cell_;
};

// The grip right of a row in editing mode; dragging it moves the row.
class TableViewCell::ReorderControl : public QWidget {
  public:
    explicit ReorderControl(TableViewCell* cell) : QWidget(cell), cell_(cell) {
        setCursor(Qt::SizeVerCursor);
        setAccessibleRole(this, QAccessible::Grip);
        setAccessibleName(QStringLiteral("Переместить"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Draws three bars, 22 wide and 2 high, 5 apart, starting 6 above the middle. For a height
        // of 44 they sit at 16, 21 and 26, so the group spans 16 to 28 around the centre line at
        // 22.
        const qreal x = (width() - 22) / 2.0;
        const qreal y = height() / 2.0 - 6;
        for (int i = 0; i < 3; ++i) {
            painter.fillRect(QRectF(x, y + i * 5, 22, 2), QColor(0xF2, 0xF2, 0xF3, 200));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // An ignored press passes on to the parent, so a right click or a cell outside any table
        // does not start a reorder.
        if (event->button() != Qt::LeftButton || !cell_->table_) return event->ignore();
        cell_->table_->beginReorder(cell_, viewportY(event));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (cell_->table_) cell_->table_->moveReorder(viewportY(event));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (cell_->table_) cell_->table_->endReorder();
    }

  private:
    double viewportY(QMouseEvent* event) const {
        // Maps the pointer into the cell's parent, which is the space beginReorder and moveReorder
        // take as their viewport y.
        return mapTo(cell_->parentWidget(), event->position().toPoint()).y();
    }
    TableViewCell* cell_;
};

// The red button that confirms a delete.
class TableViewCell::ConfirmButton : public QAbstractButton {
  public:
    explicit ConfirmButton(TableViewCell* cell) : QAbstractButton(cell), cell_(cell) {
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (cell_->table_) cell_->table_->deleteConfirmed(cell_);
        });
    }
    QSize sizeHint() const override {
        // Uses the same font the button paints with, so the text fits. For example, text 60 px
        // wide gives an 84×30 button.
        const QFontMetrics metrics(Label::systemFont(14, true));
        return {metrics.horizontalAdvance(text()) + 24, 30};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px border on pixel centres so it is not smeared over two
        // pixels.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(0x8E, 0x1F, 0x18), 1));
        painter.setBrush(isDown() ? QColor(0xA8, 0x2A, 0x22) : QColor(0xD9, 0x3B, 0x30));
        painter.drawRoundedRect(frame, 5, 5);
        painter.setFont(Label::systemFont(14, true));
        // A dark translucent copy one pixel higher, under the white text, gives the title an inset
        // look.
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawText(frame.translated(0, -1), Qt::AlignCenter, text());
        painter.setPen(Qt::white);
        painter.drawText(frame, Qt::AlignCenter, text());
    }

  private:
    TableViewCell* cell_;
};

TableViewCell::TableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent),
      reuseIdentifier_(reuseIdentifier),
      content_(new QWidget(this)),
      deleteControl_(new DeleteControl(this)),
      reorderControl_(new ReorderControl(this)),
      confirmButton_(new ConfirmButton(this)) {
    installAccessibility();
    deleteControl_->hide();
    reorderControl_->hide();
    confirmButton_->hide();
    // Gives the cell a starting size until the table sizes it.
    resize(320, 44);
}

void TableViewCell::setSelectedBackgroundColor(const QColor& color) {
    selectedColor_ = color;
    update();
}

bool TableViewCell::isShowingDeleteControl() const { return !deleteControl_->isHidden(); }
bool TableViewCell::isShowingReorderControl() const { return !reorderControl_->isHidden(); }
bool TableViewCell::isShowingDeleteConfirmation() const { return !confirmButton_->isHidden(); }
QString TableViewCell::deleteConfirmationTitle() const { return confirmButton_->text(); }

void TableViewCell::setSelectionState(bool selected, qreal highlight) {
    // Accessibility is told only when the selection actually flips, while the highlight is applied
    // every time. state.selected marks which state changed, not its new value.
    const bool changed = selected_ != selected;
    selected_ = selected;
    setHighlight(highlight);
    if (changed) {
        QAccessible::State state;
        state.selected = true;
        notifyStateChanged(this, state);
    }
}

void TableViewCell::setHighlight(qreal highlight) {
    // An exact match skips a needless repaint.
    if (highlight_ == highlight) return;
    highlight_ = highlight;
    update();
}

void TableViewCell::setEditingControls(bool deleteControl, bool reorderControl) {
    // Nothing changes, so the layout pass is skipped.
    if (isShowingDeleteControl() == deleteControl && isShowingReorderControl() == reorderControl) {
        return;
    }
    deleteControl_->setVisible(deleteControl);
    reorderControl_->setVisible(reorderControl);
    layoutParts();
}

void TableViewCell::setDeleteConfirmation(bool shown, const QString& title) {
    // The title is set even when hiding, and layoutParts runs because the button's width follows
    // the title.
    confirmButton_->setText(title);
    confirmButton_->setVisible(shown);
    deleteControl_->turned = shown;
    deleteControl_->update();
    layoutParts();
}

void TableViewCell::layoutParts() {
    const int h = height();
    // The delete control and the grip each take 38 px. For example, at width 320 with both
    // showing, the content is placed at x 38 with width 244. The confirm button sits 10 px left of
    // the grip or the right edge: 84 wide with no grip gives x 226, y 7 at height 44. Raising the
    // parts keeps them above the content, with the confirm button on top.
    const int left = isShowingDeleteControl() ? 38 : 0;
    const int right = isShowingReorderControl() ? 38 : 0;
    content_->setGeometry(left, 0, width() - left - right, h);
    deleteControl_->setGeometry(0, 0, 38, h);
    reorderControl_->setGeometry(width() - 38, 0, 38, h);
    const QSize confirm = confirmButton_->sizeHint();
    confirmButton_->setGeometry(width() - right - confirm.width() - 10, (h - confirm.height()) / 2,
                                confirm.width(), confirm.height());
    deleteControl_->raise();
    reorderControl_->raise();
    confirmButton_->raise();
}

void TableViewCell::resizeEvent(QResizeEvent*) { layoutParts(); }

void TableViewCell::paintEvent(QPaintEvent*) {
    // With no highlight or a fully transparent colour, nothing is drawn and the table's background
    // shows through. The highlight value is used directly as the opacity.
    if (highlight_ <= 0.0 || selectedColor_.alpha() == 0) return;
    QPainter painter(this);
    painter.setOpacity(highlight_);
    // The row's last line is the table's separator.
    painter.fillRect(QRect(0, 0, width(), height() - 1), selectedColor_);
}

}  // namespace plastinka::platform::ui
