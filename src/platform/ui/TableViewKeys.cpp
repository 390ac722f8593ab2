// The table's keyboard: moving the selected row, acting on it, and telling
// assistive technology which row has the keyboard.
#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/TableView.h"

namespace plastinka::inline platform::ui {

TableViewCell* TableView::focusedCell() const {
    // Null while the keyboard row is scrolled out of sight, even though current_ still names it.
    if (current_ < 0) return nullptr;
    const auto it = visible_.find(current_);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForKeyboardRow() const {
    // current_ can outlast a reload that shrank the table, hence the upper bound.
    if (current_ < 0 || current_ >= rowCount()) return std::nullopt;
    return indexPathOf(current_);
}

bool TableViewCell::hasKeyboardFocus() const {
    // True only when the cell is in a table, that table has focus, and this is the keyboard row's
    // cell on screen.
    return table_ && table_->hasFocus() && table_->focusedCell() == this;
}

void TableView::moveCurrentTo(int row) {
    // An empty table leaves the keyboard row as it is. Otherwise the clamp pins moves past either
    // end: with 10 rows, current 8 plus a page of 9 lands on 9.
    if (rowCount() == 0) return;
    row = std::clamp(row, 0, rowCount() - 1);
    hideDeleteConfirmation();
    current_ = row;
    scrollToRowAtIndexPath(indexPathOf(row), ScrollPosition::None, false);
    announceFocusedRow();
}

void TableView::announceFocusedRow() {
    // Qt tells of the table's own focus after its focus-in handler: the
    // row is told once that is done, so the reader lands on the row.
    if (announcing_) return;
    // Several calls within one event collapse into one deferred notice.
    announcing_ = true;
    QTimer::singleShot(0, this, [this] {
        announcing_ = false;
        updateFocusFrame();
        TableViewCell* cell = focusedCell();
        // By the time the timer fires, focus may have left or the row may have scrolled out.
        if (!hasFocus() || !cell) return;
        notifyFocused(cell);
    });
}

bool TableView::pressRowButton() {
    TableViewCell* cell = focusedCell();
    if (!cell) return false;
    // The row's own button: the first one showing in its content.
    for (auto* button : cell->contentView()->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(cell) && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

bool TableView::deleteByKey() {
    // Works in two steps: the first press shows the confirmation, and a second press on the same
    // row commits. Without a delegate, the editing-style check is skipped. After the commit the
    // row stays until the data source reloads.
    if (current_ < 0 || !dataSource_) return false;
    const IndexPath ip = indexPathOf(current_);
    if (!dataSource_->canEditRowAtIndexPath(ip)) return false;
    if (delegate_ && delegate_->editingStyleForRowAtIndexPath(ip) != EditingStyle::Delete)
        return false;
    if (confirmRow_ == current_) {
        hideDeleteConfirmation();
        dataSource_->commitEditingStyle(EditingStyle::Delete, ip);
        return true;
    }
    scrollToRowAtIndexPath(ip, ScrollPosition::None, false);
    showDeleteConfirmation(ip);
    // The row now reads with its confirmation button.
    if (TableViewCell* cell = focusedCell()) notifyNameChanged(cell);
    return true;
}

void TableView::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // A page is the rows that fit, less one, and never below 1. For example, height 440 with row
    // height 44 gives floor(10) − 1 = 9. The count uses rowHeight_, not per-row heights.
    const int page = std::max(1, int(std::floor(viewHeight() / std::max(1.0, rowHeight_))) - 1);
    // Pulls the keyboard row back inside the table after a shrinking reload; an empty table leaves
    // it at −1.
    if (current_ >= rowCount()) current_ = rowCount() - 1;
    const int current = current_;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Down:
                // With no keyboard row yet, Up and Down both start from the first row in sight.
                return moveCurrentTo(current < 0 ? firstRowFrom(offset_) : current + 1);
            case Qt::Key_Up:
                return moveCurrentTo(current < 0 ? firstRowFrom(offset_) : current - 1);
            case Qt::Key_Home:
                return moveCurrentTo(0);
            case Qt::Key_End:
                return moveCurrentTo(rowCount() - 1);
            case Qt::Key_PageDown:
                return moveCurrentTo(current < 0 ? page : current + page);
            case Qt::Key_PageUp:
                return moveCurrentTo(current < 0 ? 0 : current - page);
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Return first confirms a pending delete on the keyboard row. Auto-repeat is
                // ignored for the tap, so holding Return selects only once.
                if (confirmRow_ >= 0 && confirmRow_ == current_) {
                    deleteByKey();
                } else if (current >= 0 && !event->isAutoRepeat()) {
                    // As a tap on the row.
                    const IndexPath ip = indexPathOf(current);
                    scrollToRowAtIndexPath(ip, ScrollPosition::None, false);
                    selectRowAtIndexPath(ip, false, ScrollPosition::None);
                    if (delegate_) delegate_->didSelectRowAtIndexPath(ip);
                }
                return;
            case Qt::Key_Delete:
                // When no delete applies, the key falls through to ignore() so the parent can use
                // it.
                if (deleteByKey()) return;
                break;
            case Qt::Key_Escape:
                if (confirmRow_ >= 0) return hideDeleteConfirmation();
                break;
            default:
                break;
        }
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_D && pressRowButton()) return;
    // Unhandled keys are ignored so they propagate to the parent.
    event->ignore();
}

void TableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Resets a keyboard row the rows no longer reach. It then starts at the selected row, or else
    // at the first row in sight, which the min keeps inside the table.
    if (current_ >= rowCount()) current_ = -1;
    if (current_ < 0 && rowCount() > 0) {
        current_ = selected_ >= 0 ? selected_ : std::min(firstRowFrom(offset_), rowCount() - 1);
        scrollToRowAtIndexPath(indexPathOf(current_), ScrollPosition::None, false);
    }
    announceFocusedRow();
}

void TableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Hides any delete confirmation on leaving, including one opened by a swipe.
    hideDeleteConfirmation();
}

}  // namespace plastinka::platform::ui
