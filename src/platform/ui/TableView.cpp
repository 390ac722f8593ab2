/*
 * Shows a scrolling list of rows grouped in sections, asking a data source for counts, titles and
 * cells and a delegate for heights and editing choices. reloadData lays every row out once as a
 * flat list of global rows (rowTop_, rowHeights_, sections_); indexPathOf and globalRow convert
 * between global rows and section and row pairs. layoutContent keeps cells only for rows in view,
 * recycling the rest into reusable_ by identifier, and places cells, added content views, sticky
 * section headers and the scroll indicator from offset_. Mouse and wheel input run a gesture state
 * (Tracking, Dragging, Wheel, Ignored) that drags with rubber banding past the ends and springs
 * back, selects on a tap, offers delete on a leftward swipe, and moves rows while reordering.
 */
#include "platform/ui/TableView.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {
namespace {

// Measured on the vertical move; the swipe slop on the leftward horizontal move.
constexpr double kDragSlop = 6.0;    // points before a press becomes a drag
constexpr double kSwipeSlop = 30.0;  // points of leftward move that offer delete
// Used when the delegate gives a negative height and the section has a title.
constexpr double kHeaderHeight = 22.0;

}  // namespace

// A section's title strip; it stays at the top while its section scrolls
// under it.
class TableView::HeaderView : public QWidget {
  public:
    explicit HeaderView(QWidget* parent) : QWidget(parent) {
        // Presses on a header fall through to the viewport, so the table handles them as presses
        // on the rows under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleRole(this, QAccessible::Heading);
    }
    QString title;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(0x7C, 0x96, 0xAC));
        fill.setColorAt(1, QColor(0x5F, 0x7A, 0x92));
        painter.fillRect(rect(), fill);
        painter.fillRect(QRect(0, 0, width(), 1), QColor(0x92, 0xB4, 0xD4));
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0x4A, 0x63, 0x7A));
        painter.setFont(Label::systemFont(14, true));
        const QRectF text(12, 0, width() - 24, height());
        painter.setPen(QColor(0, 0, 0, 110));
        // The title is drawn twice: a dark copy one point lower, then white over it.
        painter.drawText(text.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.setPen(Qt::white);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    }
};

TableView::TableView(MainQueue& queue, QWidget* parent)
    : QAbstractScrollArea(parent), queue_(queue), indicator_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    installAccessibility();
    viewport()->setAutoFillBackground(false);
    indicator_->setParent(viewport());
    // Only a flash while scrolling: assistive technology reads the rows.
    indicator_->setObjectName(QStringLiteral("plastinka_scroll_indicator"));
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,120); border-radius: 1px;"));
    indicator_->hide();
    indicatorTimer_.setSingleShot(true);
    indicatorTimer_.setInterval(600);
    // flashIndicator restarts this timer on every scroll step, so the indicator hides 600 ms after
    // the last one.
    connect(&indicatorTimer_, &QTimer::timeout, indicator_, &QWidget::hide);
}

TableView::~TableView() {
    // Both tweens' step callbacks capture this, so they are stopped first.
    spring_.stop();
    fade_.stop();
}

void TableView::setBackgroundColor(const QColor& color) {
    background_ = color;
    viewport()->update();
}

void TableView::setSeparatorColor(const QColor& color) {
    separator_ = color;
    viewport()->update();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    // Every row without a delegate height takes the new height, so all geometry is rebuilt.
    reloadData();
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return sections_[section].rowCount;
}

IndexPath TableView::indexPathOf(int row) const {
    auto it = std::upper_bound(sections_.begin(), sections_.end(), row,
                               [](int r, const Section& s) { return r < s.firstRow; });
    // Empty sections share their firstRow with the next one; step back to
    // the section that really holds the row.
    int section = int(it - sections_.begin()) - 1;
    while (section > 0 && sections_[section].rowCount == 0) --section;
    // The row's place within its section.
    return {section, row - sections_[section].firstRow};
}

int TableView::globalRow(IndexPath indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= numberOfSections()) return -1;
    const Section& section = sections_[indexPath.section];
    if (indexPath.row < 0 || indexPath.row >= section.rowCount) return -1;
    return section.firstRow + indexPath.row;
}

int TableView::firstRowFrom(double y) const {
    auto it = std::upper_bound(rowTop_.begin(), rowTop_.end(), y);
    int row = int(it - rowTop_.begin()) - 1;
    if (row < 0) return 0;
    // A y past the last row's bottom yields rowCount(), which callers treat as no row; a y above
    // the first row yields 0.
    if (rowTop_[row] + rowHeights_[row] <= y) ++row;
    return row;
}

int TableView::rowAtContentY(double y) const {
    if (rowTop_.empty()) return -1;
    const int row = firstRowFrom(y);
    // Also rejects y above the first row, for which firstRowFrom returns 0.
    if (row >= rowCount() || rowTop_[row] > y) return -1;
    return row;
}

void TableView::reloadData() {
    // A reload during a row move would pull the cells from under the drag, so it waits for
    // endReorder.
    if (reordering_) {
        reloadAfterReorder_ = true;
        return;
    }
    reloadAfterReorder_ = false;
    spring_.stop();
    fade_.stop();
    hideDeleteConfirmation();
    // Every visible cell goes back to the pool; layoutContent below asks the data source for fresh
    // ones.
    for (auto& [row, cell] : visible_) recycle(cell);
    visible_.clear();
    // The selection is dropped on reload; endReorder puts it back after its own deferred reload.
    selected_ = -1;
    reordering_ = false;

    sections_.clear();
    rowTop_.clear();
    rowHeights_.clear();
    double y = 0.0;
    const int sectionCount =
        dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView()) : 0;
    for (int s = 0; s < sectionCount; ++s) {
        Section section;
        section.top = y;
        section.firstRow = int(rowTop_.size());
        section.rowCount = std::max(0, dataSource_->numberOfRowsInSection(s));
        section.title = dataSource_->titleForHeaderInSection(s);
        double header = delegate_ ? delegate_->heightForHeaderInSection(s) : -1.0;
        // A negative header height means the default: 22 for a titled section, none for an
        // untitled one.
        if (header < 0) header = section.title.isEmpty() ? 0.0 : kHeaderHeight;
        section.headerHeight = header;
        y += header;
        rowTop_.reserve(rowTop_.size() + section.rowCount);
        rowHeights_.reserve(rowHeights_.size() + section.rowCount);
        for (int r = 0; r < section.rowCount; ++r) {
            double h = delegate_ ? delegate_->heightForRowAtIndexPath({s, r}) : -1.0;
            // A negative row height likewise falls back to rowHeight_.
            if (h < 0) h = rowHeight_;
            rowTop_.push_back(y);
            rowHeights_.push_back(h);
            y += h;
        }
        sections_.push_back(section);
    }
    contentHeight_ = y;
    // During a drag the offset is left alone, so a content change does not jerk the list under the
    // pointer.
    if (!dragging_) offset_ = clampOffset(offset_);
    layoutContent();
    viewport()->update();
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    auto it = reusable_.find(identifier);
    // nullptr when no spare cell of that identifier is waiting; a returned cell gets
    // prepareForReuse before it is handed out.
    if (it == reusable_.end() || it->empty()) return nullptr;
    TableViewCell* cell = it->back();
    it->pop_back();
    cell->prepareForReuse();
    return cell;
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    // An invalid index path gives -1, which is never a key, so the result is nullptr.
    auto it = visible_.find(globalRow(indexPath));
    return it == visible_.end() ? nullptr : it->second;
}

int TableView::visibleRowOf(const TableViewCell* cell) const {
    for (const auto& [row, c] : visible_) {
        if (c == cell) return row;
    }
    return -1;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    const int row = visibleRowOf(cell);
    if (row < 0) return std::nullopt;
    return indexPathOf(row);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(QPointF point) const {
    // The point is in viewport coordinates; adding offset_ makes it a content y.
    const int row = rowAtContentY(point.y() + offset_);
    if (row < 0) return std::nullopt;
    return indexPathOf(row);
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> cells;
    for (const auto& [row, cell] : visible_) cells.push_back(cell);
    return cells;
}

QRectF TableView::rectForRowAtIndexPath(IndexPath indexPath) const {
    const int row = globalRow(indexPath);
    if (row < 0) return {};
    // Content coordinates, not viewport ones.
    return {0, rowTop_[row], double(viewWidth()), rowHeights_[row]};
}

double TableView::maximumContentOffset() const {
    // Content shorter than the view makes both limits the minimum, so it cannot scroll.
    return std::max(minimumContentOffset(), contentHeight_ - viewHeight());
}

double TableView::clampOffset(double y) const {
    return std::clamp(y, minimumContentOffset(), maximumContentOffset());
}

double TableView::rubberBand(double raw) const {
    const double low = minimumContentOffset();
    const double high = maximumContentOffset();
    // Past either limit only half the pull shows: with a low of 0, a raw -40 becomes -20.
    if (raw < low) return low - (low - raw) / 2.0;
    if (raw > high) return high + (raw - high) / 2.0;
    return raw;
}

void TableView::setOffset(double y) {
    // An unchanged offset skips layout and the delegate's scroll notice.
    if (y == offset_) return;
    offset_ = y;
    layoutContent();
    viewport()->update();
    if (delegate_) delegate_->scrollViewDidScroll();
}

void TableView::setContentOffset(double y, bool animated) {
    spring_.stop();
    // Animated moves run 0.3 s from the current offset; any running spring is stopped first so the
    // two don't fight.
    if (!animated) return setOffset(y);
    const double from = offset_;
    spring_.start(queue_, 0.3, [this, from, y](double t) { setOffset(lerp(from, y, t)); });
}

void TableView::setContentInsetTop(double inset, double seconds) {
    insetTop_ = inset;
    // While dragging, only the limit changes; the release's spring back honours it.
    if (dragging_) return;
    if (offset_ != clampOffset(offset_)) {
        springBack(seconds);
    } else {
        layoutContent();
    }
}

void TableView::springBack(double seconds) {
    const double from = offset_;
    const double to = clampOffset(offset_);
    if (from == to) return;
    // Zero or negative seconds jump straight to the limit.
    if (seconds <= 0.0) {
        spring_.stop();
        return setOffset(to);
    }
    spring_.start(
        queue_, seconds, [this, from, to](double t) { setOffset(lerp(from, to, t)); }, {},
        Tween::Curve::EaseOut);
}

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position,
                                       bool animated) {
    const int row = globalRow(indexPath);
    if (row < 0) return;
    const double top = rowTop_[row];
    const double h = rowHeights_[row];
    const double view = viewHeight();
    // Starting from the current offset lets None leave a row already in full view where it is.
    double target = offset_;
    switch (position) {
        case ScrollPosition::Top:
            target = top;
            break;
        case ScrollPosition::Middle:
            target = top + h / 2.0 - view / 2.0;
            break;
        case ScrollPosition::Bottom:
            target = top + h - view;
            break;
        case ScrollPosition::None:
            // Only as far as needed to show the row whole.
            if (top < offset_) {
                target = top;
            } else if (top + h > offset_ + view) {
                target = top + h - view;
            }
            break;
    }
    // Clamped, so Middle or Bottom on an early row does not scroll above the top.
    setContentOffset(clampOffset(target), animated);
}

void TableView::selectRowAtIndexPath(IndexPath indexPath, bool animated, ScrollPosition position) {
    const int row = globalRow(indexPath);
    if (row < 0) return;
    // The previously selected cell, if on screen, loses its highlight at once.
    if (selected_ >= 0 && selected_ != row) {
        if (auto it = visible_.find(selected_); it != visible_.end())
            it->second->setSelectionState(false, 0.0);
    }
    // A running deselection fade stops here.
    if (fading_) fade_.stop();
    selected_ = row;
    if (auto it = visible_.find(row); it != visible_.end())
        it->second->setSelectionState(true, 1.0);
    if (position != ScrollPosition::None) scrollToRowAtIndexPath(indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated) {
    const int row = globalRow(indexPath);
    if (row < 0 || row != selected_) return;
    selected_ = -1;
    auto it = visible_.find(row);
    if (it == visible_.end()) return;
    TableViewCell* cell = it->second;
    if (!animated) return cell->setSelectionState(false, 0.0);
    // The flag drops at once while the highlight fades from 1 to 0 over 0.3 s; the step skips the
    // cell once its flag is set again.
    cell->selected_ = false;
    fading_ = cell;
    fade_.start(queue_, 0.3, [this](double t) {
        if (fading_ && !fading_->selected_) fading_->setHighlight(1.0 - t);
    });
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_ < 0) return std::nullopt;
    return indexPathOf(selected_);
}

void TableView::setEditing(bool editing, bool) {
    if (editing_ == editing) return;
    editing_ = editing;
    hideDeleteConfirmation();
    // Each visible cell is reconfigured to gain or lose its delete and move controls.
    for (auto& [row, cell] : visible_) configure(cell, row);
}

std::optional<IndexPath> TableView::indexPathForDeleteConfirmation() const {
    if (confirmRow_ < 0) return std::nullopt;
    return indexPathOf(confirmRow_);
}

void TableView::showDeleteConfirmation(IndexPath indexPath) {
    const int row = globalRow(indexPath);
    if (row < 0) return;
    // Only one row offers delete at a time.
    hideDeleteConfirmation();
    confirmRow_ = row;
    if (auto it = visible_.find(row); it != visible_.end()) configure(it->second, row);
}

void TableView::hideDeleteConfirmation() {
    if (confirmRow_ < 0) return;
    const int row = confirmRow_;
    confirmRow_ = -1;
    if (auto it = visible_.find(row); it != visible_.end()) configure(it->second, row);
}

void TableView::deleteControlPressed(TableViewCell* cell) {
    const int row = visibleRowOf(cell);
    if (row < 0) return;
    // The delete control toggles: pressed on the row already offering delete, it takes the offer
    // back.
    if (confirmRow_ == row) return hideDeleteConfirmation();
    showDeleteConfirmation(indexPathOf(row));
}

void TableView::deleteConfirmed(TableViewCell* cell) {
    const int row = visibleRowOf(cell);
    if (row < 0) return;
    hideDeleteConfirmation();
    // Only the data source is told; the table's rows stay as they are until reloadData.
    if (dataSource_) dataSource_->commitEditingStyle(EditingStyle::Delete, indexPathOf(row));
}

void TableView::addContentView(QWidget* view, QPointF contentPosition) {
    view->setParent(viewport());
    // Lowered so cells and headers stay over it; layoutContent places it by its content position.
    view->lower();
    view->show();
    contentViews_.emplace_back(view, contentPosition);
    layoutContent();
}

void TableView::adopt(TableViewCell* cell) {
    // A cell already adopted, such as one from the reuse pool, is not counted again in
    // cellsCreated_.
    if (cell->table_ == this && cell->parentWidget() == viewport()) return;
    cell->table_ = this;
    cell->setParent(viewport());
    ++cellsCreated_;
}

void TableView::recycle(TableViewCell* cell) {
    cell->hide();
    cell->setSelectionState(false, 0.0);
    // The fade must not go on dimming a cell that may come back as another row.
    if (cell == fading_) fading_ = nullptr;
    reusable_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::configure(TableViewCell* cell, int row) {
    const IndexPath ip = indexPathOf(row);
    const bool editable = dataSource_ && dataSource_->canEditRowAtIndexPath(ip);
    // Without a delegate, every editable row deletes.
    const bool deletes = editable && (!delegate_ || delegate_->editingStyleForRowAtIndexPath(ip) ==
                                                        EditingStyle::Delete);
    const bool movable = dataSource_ && dataSource_->canMoveRowAtIndexPath(ip);
    cell->setEditingControls(editing_ && deletes, editing_ && movable);
    if (row == confirmRow_) {
        const QString title = delegate_
                                  ? delegate_->titleForDeleteConfirmationButtonForRowAtIndexPath(ip)
                                  : QStringLiteral("Удалить");
        cell->setDeleteConfirmation(true, title);
    } else if (cell->isShowingDeleteConfirmation()) {
        cell->setDeleteConfirmation(false, {});
    }
    // A cell still fading out keeps its fade unless it is the selected row again.
    if (cell != fading_ || row == selected_) {
        cell->setSelectionState(row == selected_, row == selected_ ? 1.0 : 0.0);
    }
}

double TableView::displayTop(int row) const {
    // Rows between the drag's start and target shift one slot toward the start: moving 2 to 5
    // shows rows 3 to 5 at the tops of 2 to 4; moving 5 to 2 shows rows 2 to 4 at the tops of 3 to
    // 5.
    if (!reordering_ || row == reorderFrom_) return rowTop_[row];
    int shown = row;
    if (reorderFrom_ < reorderTo_ && row > reorderFrom_ && row <= reorderTo_) shown = row - 1;
    if (reorderTo_ < reorderFrom_ && row >= reorderTo_ && row < reorderFrom_) shown = row + 1;
    return rowTop_[shown];
}

void TableView::layoutContent() {
    // A call made while a layout is already running returns at once.
    if (inLayout_) return;
    inLayout_ = true;
    const double top = offset_;
    const double bottom = offset_ + viewHeight();
    const int width = viewWidth();
    const int first = firstRowFrom(top);
    int last = first;
    while (last < rowCount() && rowTop_[last] < bottom) ++last;
    // While a row is being moved its neighbours may be drawn one row away.
    const int low = reordering_ ? std::max(0, first - 1) : first;
    const int high = reordering_ ? std::min(rowCount(), last + 1) : last;

    bool rowsChanged = false;
    for (auto it = visible_.begin(); it != visible_.end();) {
        const bool keep =
            (it->first >= low && it->first < high) || (reordering_ && it->first == reorderFrom_);
        if (keep) {
            ++it;
        } else {
            recycle(it->second);
            it = visible_.erase(it);
            rowsChanged = true;
        }
    }
    for (int row = low; row < high; ++row) {
        // Rows already shown keep their cells; without a data source, or when it returns no cell,
        // the row stays empty.
        if (visible_.count(row) || !dataSource_) continue;
        TableViewCell* cell = dataSource_->cellForRowAtIndexPath(indexPathOf(row));
        if (!cell) continue;
        adopt(cell);
        visible_[row] = cell;
        cell->resize(width, int(std::lround(rowHeights_[row])));
        configure(cell, row);
        cell->show();
        // A reused cell now reads as this row.
        notifyNameChanged(cell);
        rowsChanged = true;
    }
    for (auto& [row, cell] : visible_) {
        // The dragged row follows the pointer instead of its slot.
        const double y = (reordering_ && row == reorderFrom_) ? reorderY_ : displayTop(row);
        const QRect frame(0, int(std::lround(y - offset_)), width,
                          int(std::lround(rowHeights_[row])));
        // Only changed frames are set, so an unmoved cell gets no geometry change.
        if (cell->geometry() != frame) cell->setGeometry(frame);
    }
    if (reordering_) {
        // The dragged cell is drawn over its neighbours.
        if (auto it = visible_.find(reorderFrom_); it != visible_.end()) it->second->raise();
    }
    // The frame of a focused table is drawn around its selected row, which
    // may have come into sight or gone out of it.
    if (rowsChanged && hasFocus()) updateFocusFrame();
    if (rowsChanged && QAccessible::isActive()) {
        QAccessibleEvent event(viewport(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    for (auto& [view, position] : contentViews_) {
        // A content view that is gone is skipped.
        if (view)
            view->move(int(std::lround(position.x())), int(std::lround(position.y() - offset_)));
    }
    layoutHeaders(top, bottom);
    inLayout_ = false;
}

void TableView::layoutHeaders(double top, double bottom) {
    size_t used = 0;
    // Sections are few; walk those that reach into the view.
    for (const Section& section : sections_) {
        if (section.headerHeight <= 0) continue;
        // A section ends at its last row's bottom, or at its header's bottom when it has no rows.
        const double end = section.rowCount > 0
                               ? rowTop_[section.firstRow + section.rowCount - 1] +
                                     rowHeights_[section.firstRow + section.rowCount - 1]
                               : section.top + section.headerHeight;
        if (end <= top || section.top >= bottom) continue;
        double y = std::max(section.top, top);
        // The header pins to the view's top but is pushed up by the section's end: top 0, header
        // 22, end 300 and view top 290 give y = 278.
        y = std::min(y, end - section.headerHeight);
        // Header widgets are pooled in order; more are made as needed, and the spare ones are
        // hidden below.
        if (used == headers_.size()) headers_.push_back(new HeaderView(viewport()));
        HeaderView* header = headers_[used++];
        if (header->title != section.title) {
            header->title = section.title;
            header->setAccessibleName(section.title);
            header->update();
        }
        header->setGeometry(0, int(std::lround(y - offset_)), viewWidth(),
                            int(std::lround(section.headerHeight)));
        header->show();
        header->raise();
    }
    for (size_t i = used; i < headers_.size(); ++i) headers_[i]->hide();
    // The indicator stays over the headers.
    if (indicator_->isVisible()) indicator_->raise();
}

void TableView::flashIndicator() {
    const double view = viewHeight();
    if (contentHeight_ <= view || view <= 0) return;
    // Length is in proportion to the visible share, at least 20: a 400 view over 1600 content
    // gives 100.
    const double length = std::max(20.0, view * view / contentHeight_);
    const double travel = view - length;
    const double range = maximumContentOffset() - minimumContentOffset();
    const double t =
        range > 0 ? std::clamp((offset_ - minimumContentOffset()) / range, 0.0, 1.0) : 0.0;
    // A 3 wide bar 5 points in from the right edge, moved over the view's height less its length.
    indicator_->setGeometry(viewWidth() - 5, int(std::lround(t * travel)), 3,
                            int(std::lround(length)));
    indicator_->show();
    indicator_->raise();
    indicatorTimer_.start();
}

void TableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), background_);
    const double top = offset_;
    const double bottom = offset_ + viewHeight();
    const int width = viewWidth();
    int row = firstRowFrom(top);
    double lineY = 0;
    for (; row < rowCount() && rowTop_[row] < bottom; ++row) {
        // Each separator is the row's last pixel line at its shown position, so separators follow
        // rows shifted by a move.
        lineY = displayTop(row) + rowHeights_[row] - 1 - offset_;
        painter.fillRect(QRectF(0, lineY, width, 1), separator_);
    }
    // Below the last row, a plain table goes on with empty rows.
    double y = contentHeight_;
    // With no rows the filler starts at 0, its first line at rowHeight_ - 1.
    if (rowCount() == 0 || y < bottom) {
        for (y += rowHeight_; y - rowHeight_ < bottom; y += rowHeight_) {
            // Filler lines above the viewport's top are skipped.
            if (y - 1 - offset_ >= 0)
                painter.fillRect(QRectF(0, y - 1 - offset_, width, 1), separator_);
        }
    }
}

void TableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A drag or spring in progress keeps its offset; they end at a valid one by themselves.
    if (!dragging_ && !spring_.isRunning()) offset_ = clampOffset(offset_);
    layoutContent();
}

// Scrolling moves offset_ and lays the content out again, so the scroll area's own shift has
// nothing to do.
void TableView::scrollContentsBy(int, int) {}

void TableView::mousePressEvent(QMouseEvent* event) {
    // A press during a touchpad scroll is ignored and passed on.
    if (event->button() != Qt::LeftButton || gesture_ == Gesture::Wheel) return event->ignore();
    event->accept();
    spring_.stop();
    pressPoint_ = event->position();
    // -1 when the press is below the last row.
    pressedRow_ = rowAtContentY(pressPoint_.y() + offset_);
    gesture_ = Gesture::Tracking;
    if (confirmRow_ >= 0) {
        // A touch anywhere else first takes the offered delete back.
        hideDeleteConfirmation();
        // Ignored makes the rest of the press neither scroll nor select.
        gesture_ = Gesture::Ignored;
    }
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    if (gesture_ != Gesture::Tracking && gesture_ != Gesture::Dragging) return;
    const QPointF d = event->position() - pressPoint_;
    if (gesture_ == Gesture::Tracking) {
        // A move of at least 6 points that is no less vertical than horizontal becomes a drag.
        if (std::abs(d.y()) >= kDragSlop && std::abs(d.y()) >= std::abs(d.x())) {
            gesture_ = Gesture::Dragging;
            dragging_ = true;
            pressPoint_ = event->position();
            // Continue from where the content is, even mid spring back.
            const double low = minimumContentOffset();
            const double high = maximumContentOffset();
            // The inverse of rubberBand: an offset of -20 below a low of 0 gives a raw -40, which
            // rubberBand turns back into -20, so the drag starts without a jump; pressPoint_ above
            // restarts the move from here.
            dragStartRaw_ = offset_ < low    ? low - (low - offset_) * 2.0
                            : offset_ > high ? high + (offset_ - high) * 2.0
                                             : offset_;
            if (delegate_) delegate_->scrollViewWillBeginDragging();
            return;
        }
        // A leftward move of at least 30 points, more than twice its vertical move, ends the press
        // as a swipe, offering delete only outside editing and on an editable deleting row.
        if (-d.x() >= kSwipeSlop && std::abs(d.x()) > 2 * std::abs(d.y())) {
            gesture_ = Gesture::Ignored;
            if (!editing_ && pressedRow_ >= 0 && dataSource_) {
                const IndexPath ip = indexPathOf(pressedRow_);
                const bool deletes = !delegate_ || delegate_->editingStyleForRowAtIndexPath(ip) ==
                                                       EditingStyle::Delete;
                if (deletes && dataSource_->canEditRowAtIndexPath(ip)) showDeleteConfirmation(ip);
            }
        }
        return;
    }
    // The content moves against the pointer; beyond the ends it moves half as far.
    setOffset(rubberBand(dragStartRaw_ - d.y()));
    flashIndicator();
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Gesture gesture = gesture_;
    gesture_ = Gesture::None;
    if (gesture == Gesture::Dragging) {
        dragging_ = false;
        if (delegate_) delegate_->scrollViewDidEndDragging(false);
        springBack();
        return;
    }
    // A tap selects only outside editing, on a row, released on the same row it was pressed on.
    if (gesture != Gesture::Tracking || editing_ || pressedRow_ < 0) return;
    const int row = rowAtContentY(event->position().y() + offset_);
    if (row != pressedRow_) return;
    const IndexPath ip = indexPathOf(row);
    selectRowAtIndexPath(ip, false, ScrollPosition::None);
    if (delegate_) delegate_->didSelectRowAtIndexPath(ip);
}

void TableView::wheelEvent(QWheelEvent* event) {
    double dy = event->pixelDelta().y();
    // Without pixel deltas one notch of 120 scrolls one and a half rows: 66 points for 44 point
    // rows.
    if (dy == 0) dy = event->angleDelta().y() / 120.0 * rowHeight_ * 1.5;
    event->accept();
    // A touchpad's two-finger scroll comes in phases and acts as a drag: it
    // may pull the list past its ends, and lifting the fingers lets go.
    switch (event->phase()) {
        case Qt::ScrollBegin:
            // A touchpad scroll that begins during a press is not taken up.
            if (gesture_ != Gesture::None) return;
            spring_.stop();
            hideDeleteConfirmation();
            gesture_ = Gesture::Wheel;
            dragging_ = true;
            dragStartRaw_ = offset_;
            if (delegate_) delegate_->scrollViewWillBeginDragging();
            return;
        case Qt::ScrollUpdate:
            if (gesture_ == Gesture::Wheel) {
                // The raw offset adds up over the updates, so the rubber band applies to the whole
                // pull.
                dragStartRaw_ -= dy;
                setOffset(rubberBand(dragStartRaw_));
                flashIndicator();
                return;
            }
            break;
        case Qt::ScrollEnd:
            if (gesture_ == Gesture::Wheel) {
                gesture_ = Gesture::None;
                dragging_ = false;
                if (delegate_) delegate_->scrollViewDidEndDragging(false);
                springBack();
            }
            return;
        default:
            break;
    }
    // A plain wheel step is clamped, without a rubber band, and does nothing during a drag.
    if (dragging_ || dy == 0) return;
    spring_.stop();
    hideDeleteConfirmation();
    setOffset(clampOffset(offset_ - dy));
    flashIndicator();
}

void TableView::beginReorder(TableViewCell* cell, double viewportY) {
    const int row = visibleRowOf(cell);
    if (row < 0 || !editing_) return;
    spring_.stop();
    hideDeleteConfirmation();
    reordering_ = true;
    reorderFrom_ = reorderTo_ = row;
    // reorderGrab_ is where within the row the pointer caught it, so the row does not jump under
    // the pointer.
    reorderY_ = rowTop_[row];
    reorderGrab_ = viewportY + offset_ - rowTop_[row];
    layoutContent();
}

void TableView::moveReorder(double viewportY) {
    if (!reordering_) return;
    // A moved row stays within its own section.
    const Section& section = sections_[indexPathOf(reorderFrom_).section];
    const int first = section.firstRow;
    const int last = section.firstRow + section.rowCount - 1;
    const double h = rowHeights_[reorderFrom_];
    // Clamped so the row stays between its section's first top and its last bottom.
    reorderY_ = std::clamp(viewportY + offset_ - reorderGrab_, rowTop_[first],
                           rowTop_[last] + rowHeights_[last] - h);
    // The row goes where its middle is.
    const int under = rowAtContentY(reorderY_ + h / 2.0);
    // A middle past every row counts as the section's last row.
    reorderTo_ = std::clamp(under < 0 ? last : under, first, last);
    layoutContent();
    viewport()->update();
}

void TableView::endReorder() {
    if (!reordering_) return;
    const int from = reorderFrom_;
    const int to = reorderTo_;
    // Keep the cells where they were dropped; the data source decides when
    // to reload.
    std::map<int, TableViewCell*> moved;
    // Cells are keyed again by their rows' new indices, the slots displayTop showed them in.
    for (auto& [row, cell] : visible_) {
        int shown = row;
        if (row == from) {
            shown = to;
        } else if (from < to && row > from && row <= to) {
            shown = row - 1;
        } else if (to < from && row >= to && row < from) {
            shown = row + 1;
        }
        moved[shown] = cell;
    }
    visible_ = std::move(moved);
    // The selection follows the move by the same rule.
    if (selected_ == from) {
        selected_ = to;
    } else if (from < to && selected_ > from && selected_ <= to) {
        --selected_;
    } else if (to < from && selected_ >= to && selected_ < from) {
        ++selected_;
    }
    // Cleared before layout, so displayTop stops shifting rows.
    reordering_ = false;
    layoutContent();
    viewport()->update();
    // The data source is told only when the row landed elsewhere.
    if (from != to && dataSource_)
        dataSource_->moveRowAtIndexPath(indexPathOf(from), indexPathOf(to));
    // A reload that came during the drag (the playing track changed, say):
    // the rows as they are now, with the selection that followed the move.
    if (reloadAfterReorder_) {
        const int keep = selected_;
        reloadData();
        // The reloaded data may have fewer rows, so the kept selection is checked against the new
        // count.
        if (keep >= 0 && keep < rowCount())
            selectRowAtIndexPath(indexPathOf(keep), false, ScrollPosition::None);
    }
}

}  // namespace plastinka::platform::ui
