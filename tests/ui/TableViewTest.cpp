/*
 * Exercises ui::TableView, a list that builds cells only for rows in view and recycles them
 * through a data source and delegate. It is driven with real Qt mouse, key and wheel events, with
 * a ManualMainQueue for animations and spring-backs. Rows plays both roles for numbered 50-point
 * rows and records every delete, move, selection and drag begin or end the table reports.
 * TableFixture adds helpers that drag a cell's reorder grip and click a child of a cell. Tests
 * cover reuse across 100000 rows, edit-mode and swipe deletes, reordering with a reload mid-drag,
 * the keyboard row, selection, pulls past the top, sections with headers, wheel scrolling and
 * sizing while hidden.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "platform/ManualMainQueue.h"
#include "platform/ui/TableView.h"

namespace plastinka::ui {
namespace {

// A table of numbered rows that records what the table tells it.
class Rows : public TableViewDataSource, public TableViewDelegate {
  public:
    // Sets up both roles, 50-point rows and a 320×350 size before reloading, so seven rows fit on
    // screen.
    Rows(TableView& table, int count) : table_(table), count(count) {
        table.setDataSource(this);
        table.setDelegate(this);
        table.setRowHeight(50);
        table.resize(320, 350);
        table.show();
        table.reloadData();
    }
    int numberOfRowsInSection(int) override { return count; }
    // Reuses a queued cell when there is one; the object name records the row so tests can tell
    // which row a recycled cell now shows.
    TableViewCell* cellForRowAtIndexPath(IndexPath ip) override {
        TableViewCell* cell = table_.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = new TableViewCell("Cell");
        cell->setObjectName(QString::number(ip.row));
        return cell;
    }
    // With lockedRow at -1 every row is editable; the tests set it to one row that may not be
    // deleted.
    bool canEditRowAtIndexPath(IndexPath ip) override { return ip.row != lockedRow; }
    bool canMoveRowAtIndexPath(IndexPath) override { return true; }
    // Only records the row; the data itself is left as it is.
    void commitEditingStyle(EditingStyle style, IndexPath ip) override {
        deleted.push_back(ip.row);
        EXPECT_EQ(style, EditingStyle::Delete);
    }
    void moveRowAtIndexPath(IndexPath from, IndexPath to) override {
        moves.push_back({from.row, to.row});
    }
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(IndexPath) override {
        return "Удалить";
    }
    void didSelectRowAtIndexPath(IndexPath ip) override { selected.push_back(ip.row); }
    void scrollViewWillBeginDragging() override { ++dragBegins; }
    void scrollViewDidEndDragging(bool) override { ++dragEnds; }

    TableView& table_;
    int count;
    int lockedRow = -1;
    std::vector<int> deleted;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> selected;
    int dragBegins = 0;
    int dragEnds = 0;
};

struct TableFixture : testing::Test {
    // Drags the row's reorder grip from one height of the list to another in
    // steps of 10 px, calling `midway` halfway; false when the row shows no
    // grip.
    bool dragGrip(TableViewCell* cell, int fromY, int toY,
                  const std::function<void()>& midway = {}) {
        // The grip is looked for at x 300 in the middle of the 50-point row; without a child
        // there, no drag is made.
        QWidget* grip = cell->childAt(QPoint(300, 25));
        if (!grip) return false;
        // Points are given in list coordinates but sent to the grip, which moves with the drag, so
        // each one is mapped afresh.
        auto at = [&](int y) { return grip->mapFrom(table.viewport(), QPoint(300, y)); };
        QTest::mousePress(grip, Qt::LeftButton, {}, at(fromY));
        const int half = (fromY + toY) / 2;
        // midway runs on the one step that crosses the halfway line. For 75 to 175, half is 125,
        // and it fires at y 125 because 115 < 125 ≤ 125.
        for (int y = fromY + 10; y <= toY; y += 10) {
            QTest::mouseMove(grip, at(y));
            if (midway && y - 10 < half && y >= half) midway();
        }
        QTest::mouseRelease(grip, Qt::LeftButton, {}, at(toY));
        return true;
    }
    void clickChildAt(TableViewCell* cell, QPoint point) {
        QWidget* target = cell->childAt(point);
        // A failing ASSERT here only returns from this helper, not from the calling test.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(cell, point));
    }
    ManualMainQueue queue;
    TableView table{queue};
};

TEST_F(TableFixture, BuildsOnlyTheRowsOnScreenAndReusesCells) {
    Rows rows(table, 100000);
    EXPECT_EQ(table.visibleCells().size(), 7u);  // 350 / 50
    // Jumps through the content in 1234-point steps; the table builds at most ten cells in all,
    // reusing the rest.
    for (double y = 0; y < 200000; y += 1234) table.setContentOffset(y);
    EXPECT_LE(table.cellsCreated(), 10);
    // Eight when partial rows show at both edges.
    EXPECT_LE(table.visibleCells().size(), 8u);
    table.setContentOffset(table.maximumContentOffset());
    // 100000 rows × 50 = 5,000,000, less the 350-point view.
    EXPECT_DOUBLE_EQ(table.maximumContentOffset(), 100000 * 50.0 - 350);
    ASSERT_NE(table.cellForRowAtIndexPath({0, 99999}), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 99999})->objectName(), "99999");
    // At the bottom, the last row sits at 350 − 50 = 300 in the viewport.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 99999})->geometry(), QRect(0, 300, 320, 50));
}

TEST_F(TableFixture, EditingDeleteReportsTheRowAfterConfirmation) {
    Rows rows(table, 10);
    table.setEditing(true, true);
    TableViewCell* cell = table.cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell->isShowingDeleteControl());
    ASSERT_TRUE(cell->isShowingReorderControl());
    // The first click, on the delete control at the left, only asks; nothing is reported yet.
    clickChildAt(cell, QPoint(19, 25));
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(cell->deleteConfirmationTitle(), "Удалить");
    EXPECT_TRUE(rows.deleted.empty());
    // The confirmation button is found at x 250 in the row, and its own centre is clicked.
    const QRect confirm = cell->childAt(QPoint(250, 25))->geometry();
    clickChildAt(cell, confirm.center());
    ASSERT_EQ(rows.deleted, std::vector<int>{2});
    EXPECT_FALSE(cell->isShowingDeleteConfirmation());
}

TEST_F(TableFixture, SwipeLeftOffersDeleteOnEditableRowsOnly) {
    Rows rows(table, 10);
    rows.lockedRow = 4;
    QWidget* viewport = table.viewport();
    // A 50-point swipe left at y 125 hits row 2 (125 / 50 = 2.5); it offers delete but selects
    // nothing.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(250, 125));
    QTest::mouseMove(viewport, QPoint(200, 127));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 127));
    ASSERT_TRUE(table.indexPathForDeleteConfirmation().has_value());
    EXPECT_EQ(table.indexPathForDeleteConfirmation()->row, 2);
    EXPECT_TRUE(rows.selected.empty());
    // A touch elsewhere takes the offer back without selecting.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_FALSE(table.indexPathForDeleteConfirmation().has_value());
    EXPECT_TRUE(rows.selected.empty());

    // y 225 is row 4, the locked row, so no offer appears.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(250, 225));
    QTest::mouseMove(viewport, QPoint(200, 227));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 227));
    EXPECT_FALSE(table.indexPathForDeleteConfirmation().has_value());
}

TEST_F(TableFixture, ReorderReportsFromAndToAndKeepsTheMovedRowOnScreen) {
    Rows rows(table, 10);
    table.setEditing(true, false);
    TableViewCell* moving = table.cellForRowAtIndexPath({0, 1});
    // The pointer goes from y 75 to y 175 of the list; the grip moves along.
    ASSERT_TRUE(dragGrip(moving, 75, 175));
    ASSERT_EQ(rows.moves.size(), 1u);
    // The pointer goes from row 1 (75 / 50) to row 3 (175 / 50), and the delegate is told 1 → 3.
    EXPECT_EQ(rows.moves[0], std::make_pair(1, 3));
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 3}), moving);
    // The moved cell sits at row 3's top, 3 × 50.
    EXPECT_EQ(moving->geometry().top(), 150);
    // The cell that showed row 2 moved up into row 1; Rows only records moves, so the table
    // shifted its cells itself.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->objectName(), "2");
}

// A reload during the drag (the playing track changes and the list shows
// it) waits for the drop, so the drag goes on and the move is reported.
TEST_F(TableFixture, AReloadDuringADragWaitsForTheDrop) {
    Rows rows(table, 10);
    table.setEditing(true, false);
    // A selection is set up front to check that it survives the held-back reload.
    table.selectRowAtIndexPath({0, 0}, false, ScrollPosition::None);
    TableViewCell* moving = table.cellForRowAtIndexPath({0, 1});
    // The reload runs at the halfway step, while the grip is still held.
    ASSERT_TRUE(dragGrip(moving, 75, 175, [&] {
        table.reloadData();
        EXPECT_TRUE(moving->isVisible()) << "the dragged row stays under the pointer";
    }));
    ASSERT_EQ(rows.moves.size(), 1u);
    EXPECT_EQ(rows.moves[0], std::make_pair(1, 3));
    // Reloaded after the drop, the selection kept.
    EXPECT_EQ(table.indexPathForSelectedRow().value_or(IndexPath{0, -1}).row, 0);
    EXPECT_TRUE(rows.selected.empty()) << "the drop is no tap";
}

// The keyboard row moves past the rows in sight (the table scrolls to it),
// stays apart from the selection, and Return, Delete and Escape act on it.
TEST_F(TableFixture, KeysMoveTheKeyboardRowAndActOnIt) {
    Rows rows(table, 40);
    // The last row is locked so that Delete on it can be checked to do nothing.
    rows.lockedRow = 39;
    table.setFocus();
    auto row = [&] { return table.indexPathForKeyboardRow().value_or(IndexPath{0, -1}).row; };
    struct Step {
        Qt::Key key;
        int row;
    };
    // The first Down starts at row 0. End goes to 39, and PageUp and PageDown move by six rows
    // here (39 → 33, 0 → 6 → 12).
    for (const Step& step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_End, 39},
                             Step{Qt::Key_PageUp, 33}, Step{Qt::Key_Up, 32}, Step{Qt::Key_Home, 0},
                             Step{Qt::Key_PageDown, 6}, Step{Qt::Key_PageDown, 12}}) {
        QTest::keyClick(&table, step.key);
        ASSERT_EQ(row(), step.row) << "after key " << step.key;
        // Its row is on screen, and is the cell that has the keyboard.
        TableViewCell* cell = table.focusedCell();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->objectName(), QString::number(step.row));
        // After every key the keyboard row's cell lies wholly inside the 320×350 view, so the
        // table scrolled to it.
        EXPECT_TRUE(QRect(0, 0, 320, 350).contains(cell->geometry()));
    }
    EXPECT_FALSE(table.indexPathForSelectedRow()) << "moving selects nothing";
    EXPECT_TRUE(rows.selected.empty());

    // Return reports the keyboard row, 12, as selected.
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(rows.selected, std::vector<int>{12});

    // Delete asks first; Escape takes the question back; Delete twice deletes.
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_TRUE(table.focusedCell()->isShowingDeleteConfirmation());
    QTest::keyClick(&table, Qt::Key_Escape);
    EXPECT_FALSE(table.focusedCell()->isShowingDeleteConfirmation());
    QTest::keyClick(&table, Qt::Key_Delete);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(rows.deleted, std::vector<int>{12});
    // A row the screen does not let go is not asked about.
    QTest::keyClick(&table, Qt::Key_End);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_FALSE(table.focusedCell()->isShowingDeleteConfirmation());
    EXPECT_EQ(rows.deleted, std::vector<int>{12});
}

TEST_F(TableFixture, TapSelectsAndAnimatedDeselectFades) {
    Rows rows(table, 10);
    // y 210 falls in row 4 (210 / 50 = 4.2).
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(100, 210));
    ASSERT_EQ(rows.selected, std::vector<int>{4});
    ASSERT_TRUE(table.indexPathForSelectedRow().has_value());
    TableViewCell* cell = table.cellForRowAtIndexPath({0, 4});
    EXPECT_TRUE(cell->isSelected());
    // An animated deselect clears the index at once; the cell's highlight fades out within 0.4 s.
    table.deselectRowAtIndexPath({0, 4}, true);
    EXPECT_FALSE(table.indexPathForSelectedRow().has_value());
    queue.advance(0.4);
    EXPECT_FALSE(cell->isSelected());
}

TEST_F(TableFixture, SelectAndScrollToTheMiddle) {
    Rows rows(table, 1000);
    table.selectRowAtIndexPath({0, 500}, false, ScrollPosition::Middle);
    // Middle centres the row: top 25000, plus half a row 25, minus half the view 175, gives 24850.
    EXPECT_DOUBLE_EQ(table.contentOffset(), 500 * 50 + 25 - 175);
    EXPECT_TRUE(table.cellForRowAtIndexPath({0, 500})->isSelected());
}

TEST_F(TableFixture, PullingPastTheTopGoesBelowZeroAndSpringsBackToTheInset) {
    Rows rows(table, 30);
    QWidget* viewport = table.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(160, 10));
    // A 120 px drag down from the top; the offset moves less than that because of the resistance
    // past the top.
    for (int y = 20; y <= 130; y += 10) QTest::mouseMove(viewport, QPoint(160, y));
    EXPECT_EQ(rows.dragBegins, 1);
    EXPECT_TRUE(table.isDragging());
    EXPECT_LT(table.contentOffset(), -40);  // pulled with resistance
    EXPECT_GT(table.contentOffset(), -120);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(160, 130));
    EXPECT_EQ(rows.dragEnds, 1);
    EXPECT_TRUE(rows.selected.empty());
    // After release the offset springs back to 0 within 0.5 s, and the drag counts as no tap.
    queue.advance(0.5);
    EXPECT_DOUBLE_EQ(table.contentOffset(), 0);

    // A top inset lowers the minimum offset to -52, so a spring-back from -90 stops at -52 rather
    // than 0.
    table.setContentInsetTop(52);
    EXPECT_DOUBLE_EQ(table.minimumContentOffset(), -52);
    table.setContentOffset(-90);
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(160, 10));
    QTest::mouseMove(viewport, QPoint(160, 30));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(160, 30));
    queue.advance(0.5);
    EXPECT_DOUBLE_EQ(table.contentOffset(), -52);
}

TEST_F(TableFixture, SectionsAndHeaders) {
    class Sections : public TableViewDataSource {
      public:
        explicit Sections(TableView& t) : table(t) {}
        int numberOfSectionsInTableView() override { return 3; }
        // Section 1 has no rows, but its title still gives it a header.
        int numberOfRowsInSection(int s) override { return s == 1 ? 0 : 2; }
        QString titleForHeaderInSection(int s) override {
            // A null title gives no header; sections 1 and 2 get 22-point headers.
            return s == 0 ? QString() : "S" + QString::number(s);
        }
        TableViewCell* cellForRowAtIndexPath(IndexPath) override {
            TableViewCell* cell = table.dequeueReusableCellWithIdentifier("c");
            return cell ? cell : new TableViewCell("c");
        }
        TableView& table;
    } sections(table);
    table.setDataSource(&sections);
    table.setRowHeight(46);
    table.resize(320, 350);
    table.show();
    table.reloadData();
    EXPECT_EQ(table.numberOfRowsInSection(1), 0);
    // Section 0: two rows; section 1: header only; section 2: header and two rows.
    EXPECT_DOUBLE_EQ(table.contentHeight(), 46 * 2 + 22 + 22 + 46 * 2);
    EXPECT_EQ(table.rectForRowAtIndexPath({2, 0}).top(), 46 * 2 + 22 + 22);
    // 92 + 44 + 10 = 146 is 10 points into section 2's first row.
    EXPECT_EQ(table.indexPathForRowAtPoint(QPointF(10, 46 * 2 + 44 + 10)), (IndexPath{2, 0}));
    // 97 lies in section 1's header, which belongs to no row.
    EXPECT_FALSE(table.indexPathForRowAtPoint(QPointF(10, 46 * 2 + 5)).has_value());
}

}  // namespace
}  // namespace plastinka::ui

namespace plastinka::ui {
namespace {

// Sends a wheel event straight to the viewport with a pixel delta of dy and an angle delta of 8 ×
// dy in the given phase.
void wheel(QWidget* viewport, double dy, Qt::ScrollPhase phase) {
    QWheelEvent event(QPointF(160, 100), viewport->mapToGlobal(QPointF(160, 100)),
                      QPoint(0, int(dy)), QPoint(0, int(dy * 8)), Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(viewport, &event);
}

TEST_F(TableFixture, TouchpadScrollPullsLikeADragAndTheWheelStaysInBounds) {
    Rows rows(table, 30);
    QWidget* viewport = table.viewport();
    // A touchpad's ScrollBegin counts as a drag begin, and ScrollEnd as a drag end.
    wheel(viewport, 0, Qt::ScrollBegin);
    EXPECT_EQ(rows.dragBegins, 1);
    for (int i = 0; i < 10; ++i) wheel(viewport, 12, Qt::ScrollUpdate);
    // Ten updates of 12 make 120 pulled past the top, which lands at -60.
    EXPECT_DOUBLE_EQ(table.contentOffset(), -60);  // 120 pulled, with resistance
    wheel(viewport, 0, Qt::ScrollEnd);
    EXPECT_EQ(rows.dragEnds, 1);
    EXPECT_FALSE(table.isDragging());
    queue.advance(0.5);
    // Like a mouse drag, it springs back to 0 once the scroll ends.
    EXPECT_DOUBLE_EQ(table.contentOffset(), 0);

    // A mouse wheel has no phases: it scrolls within the content only.
    wheel(viewport, 120, Qt::NoScrollPhase);
    // At the top, an upward wheel is clamped at 0 instead of pulling.
    EXPECT_DOUBLE_EQ(table.contentOffset(), 0);
    wheel(viewport, -40, Qt::NoScrollPhase);
    EXPECT_DOUBLE_EQ(table.contentOffset(), 40);
    // A phaseless wheel reports no drag to the delegate.
    EXPECT_EQ(rows.dragBegins, 1);
}

}  // namespace
}  // namespace plastinka::ui

namespace plastinka::ui {
namespace {

// A table sized while never shown must lay out from its own size, matching a shown table of the
// same size.
TEST(TableViewHidden, ATableSizedWhileHiddenBuildsTheRightRows) {
    ManualMainQueue queue;
    TableView table(queue);
    Rows rows(table, 100);  // sized 320 × 350 and shown
    TableView hidden(queue);
    hidden.resize(320, 350);
    class Source : public TableViewDataSource {
      public:
        explicit Source(TableView& t) : table(t) {}
        int numberOfRowsInSection(int) override { return 100; }
        TableViewCell* cellForRowAtIndexPath(IndexPath) override {
            TableViewCell* cell = table.dequeueReusableCellWithIdentifier("c");
            return cell ? cell : new TableViewCell("c");
        }
        TableView& table;
    } source(hidden);
    hidden.setDataSource(&source);
    hidden.setRowHeight(50);
    EXPECT_EQ(hidden.visibleCells().size(), table.visibleCells().size());
    EXPECT_DOUBLE_EQ(hidden.maximumContentOffset(), 100 * 50.0 - 350);
    // The cell width is taken from the size set while hidden.
    EXPECT_EQ(hidden.cellForRowAtIndexPath({0, 0})->width(), 320);
}

}  // namespace
}  // namespace plastinka::ui
