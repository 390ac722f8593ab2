#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <map>
#include <optional>
#include <vector>

#include "platform/MainQueue.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewProtocols.h"
#include "platform/ui/Tween.h"

namespace plastinka::inline platform::ui {

// A list of rows in sections, in the manner of a phone's table: the data
// source gives the rows and their cells, the delegate the heights and hears
// about taps and scrolling. Only the rows on screen have cells, so a table of
// 100 000 rows scrolls as cheaply as one of 100; cells leaving the screen are
// kept for reuse by their identifier.
//
// The user scrolls by dragging the content, with a touchpad (which drags
// too) or with the wheel. A drag may
// pull the content past its ends, with resistance; let go, it springs back.
// The content offset is the content's y at the top of the view: it is below
// zero while the list is pulled down past its top, and never goes above the
// top inset when at rest (minimum offset = −top inset).
//
// Editing mode shows a delete control on editable rows and a reorder grip on
// movable rows; out of it, a swipe to the left on an editable row offers the
// delete confirmation button, whose title the delegate gives.
class TableView : public QAbstractScrollArea {
  public:
    explicit TableView(MainQueue& queue, QWidget* parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }

    // Looks.
    void setBackgroundColor(const QColor& color);
    const QColor& backgroundColor() const { return background_; }
    void setSeparatorColor(const QColor& color);
    const QColor& separatorColor() const { return separator_; }
    void setRowHeight(double height);
    double rowHeight() const { return rowHeight_; }
    // The number screens attach to a table to tell it apart.
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    // Rows and cells.
    void reloadData();
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell of a row on screen, or none.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(QPointF viewportPoint) const;
    std::vector<TableViewCell*> visibleCells() const;
    QRectF rectForRowAtIndexPath(IndexPath indexPath) const;  // content coordinates
    double contentHeight() const { return contentHeight_; }

    // Selection.
    void selectRowAtIndexPath(IndexPath indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    void scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);

    // Scrolling.
    double contentOffset() const { return offset_; }
    void setContentOffset(double y, bool animated = false);
    double contentInsetTop() const { return insetTop_; }
    // The new inset holds at once. When the table is not being dragged and
    // the offset now lies outside the allowed range, it moves back into it,
    // over `seconds` (0: at once).
    void setContentInsetTop(double inset, double seconds = 0.0);
    double minimumContentOffset() const { return -insetTop_; }
    double maximumContentOffset() const;
    bool isDragging() const { return dragging_; }

    // Editing.
    void setEditing(bool editing, bool animated);
    bool isEditing() const { return editing_; }
    // The row whose delete confirmation shows, if any.
    std::optional<IndexPath> indexPathForDeleteConfirmation() const;
    void showDeleteConfirmation(IndexPath indexPath);
    void hideDeleteConfirmation();

    // A view that scrolls with the content, placed at `contentPosition`
    // (content coordinates: a header above the first row sits at y < 0).
    void addContentView(QWidget* view, QPointF contentPosition);

    // The keyboard: while the table has it, Up, Down, Home, End, Page Up and
    // Page Down move its keyboard row (scrolling to it), Return acts as a
    // tap on that row, Ctrl+D presses the row's button and Delete asks the
    // row's delete confirmation (Delete or Return again confirms, Escape
    // takes it back) where the screen allows deleting. The keyboard row is
    // apart from the selection, which screens use for the playing track; it
    // starts at the selected row, or the first row in sight, and is kept
    // across reloads. Its cell, when on screen, is what has the keyboard
    // for assistive technology, and wears the focus frame.
    TableViewCell* focusedCell() const;
    std::optional<IndexPath> indexPathForKeyboardRow() const;

    // Counters for the benchmarks: cells made by the data source (not reused).
    int cellsCreated() const { return cellsCreated_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    friend class TableViewCell;
    class HeaderView;

    struct Section {
        double top = 0.0;
        double headerHeight = 0.0;
        int firstRow = 0;  // global row index
        int rowCount = 0;
        QString title;
    };

    enum class Gesture { None, Tracking, Dragging, Ignored, Wheel };

    // Cell controls report here.
    void deleteControlPressed(TableViewCell* cell);
    void deleteConfirmed(TableViewCell* cell);
    void beginReorder(TableViewCell* cell, double viewportY);
    void moveReorder(double viewportY);
    void endReorder();

    int rowCount() const { return int(rowTop_.size()); }
    IndexPath indexPathOf(int row) const;
    int globalRow(IndexPath indexPath) const;  // -1 when out of range
    int rowAtContentY(double y) const;         // -1 when none
    int firstRowFrom(double y) const;
    int visibleRowOf(const TableViewCell* cell) const;
    void setOffset(double y);
    void layoutContent();
    void layoutHeaders(double top, double bottom);
    void configure(TableViewCell* cell, int row);
    void adopt(TableViewCell* cell);
    void recycle(TableViewCell* cell);
    void springBack(double seconds = 0.35);
    double clampOffset(double y) const;
    // The visible area. The table has no frame and no scroll bars, so it is
    // the table's own size, which is right even while a resize made when
    // hidden has not reached the viewport yet.
    int viewWidth() const { return width(); }
    int viewHeight() const { return height(); }
    double rubberBand(double raw) const;
    double displayTop(int row) const;
    void flashIndicator();
    // Keyboard (TableViewKeys.cpp).
    void moveCurrentTo(int row);
    bool pressRowButton();
    bool deleteByKey();
    // Tells assistive technology and the focus frame which row has the
    // keyboard, once the current event is done.
    void announceFocusedRow();

    MainQueue& queue_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    QColor background_ = Qt::white;
    QColor separator_ = QColor(0xE0, 0xE0, 0xE0);
    double rowHeight_ = 44.0;
    int tag_ = 0;

    std::vector<Section> sections_;
    std::vector<double> rowTop_;  // content y of each row, by global index
    std::vector<double> rowHeights_;
    double contentHeight_ = 0.0;

    std::map<int, TableViewCell*> visible_;  // global row → cell on screen
    QHash<QString, std::vector<TableViewCell*>> reusable_;
    std::vector<HeaderView*> headers_;
    std::vector<std::pair<QPointer<QWidget>, QPointF>> contentViews_;
    QWidget* indicator_;
    QTimer indicatorTimer_;

    double offset_ = 0.0;
    double insetTop_ = 0.0;
    int selected_ = -1;
    int confirmRow_ = -1;
    bool editing_ = false;
    bool dragging_ = false;

    Gesture gesture_ = Gesture::None;
    QPointF pressPoint_;
    double dragStartRaw_ = 0.0;
    int pressedRow_ = -1;

    bool reordering_ = false;
    // A reload asked for while the user drags a row waits for the drop: it
    // would take the row from under the pointer and drop the drag.
    bool reloadAfterReorder_ = false;
    int reorderFrom_ = -1;
    int reorderTo_ = -1;
    double reorderGrab_ = 0.0;
    double reorderY_ = 0.0;

    Tween spring_;
    Tween fade_;
    QPointer<TableViewCell> fading_;
    int cellsCreated_ = 0;
    bool inLayout_ = false;
    bool announcing_ = false;
    int current_ = -1;  // the keyboard row
};

}  // namespace plastinka::platform::ui
