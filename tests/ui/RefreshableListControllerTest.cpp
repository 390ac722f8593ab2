/*
 * Drives RefreshableListController through its pull-to-refresh cycle, using a ManualMainQueue as
 * the clock so that hold times and animation ends are reached by advancing the queue. Each test
 * begins a drag, sets the table's content offset directly or through mouse events, and advances
 * time. It then ends the drag and checks the refresh count, the loading state, the header inset
 * and the header's label, arrow and spinner. CountingList replaces refresh() with a counter, so
 * loading started by a pull stays on until a test calls stopLoading().
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QtTest/QTest>
#include <numbers>

#include "platform/ManualMainQueue.h"
#include "views/RefreshableListController.h"

namespace plastinka {
namespace {

// Counts refresh() calls instead of running the base version, which the last-but-one test shows
// stops loading by itself after two seconds.
class CountingList : public RefreshableListController {
  public:
    using RefreshableListController::RefreshableListController;
    void refresh() override { ++refreshes; }
    int refreshes = 0;
};

struct PullFixture : testing::Test {
    // The table is sized and loaded before any drag so the 52-point header and the offsets below
    // have real geometry to act on.
    PullFixture() {
        list.tableView()->resize(320, 350);
        list.tableView()->reloadData();
    }
    // One user drag: begin, pull to `y`, hold for `seconds`, let go.
    void pull(double y, double seconds) {
        list.scrollViewWillBeginDragging();
        list.tableView()->setContentOffset(y);
        queue.advance(seconds);
        list.scrollViewDidEndDragging(false);
    }
    ManualMainQueue queue;
    // Declared after queue, so the queue is constructed first and outlives the list that holds a
    // reference to it.
    CountingList list{queue};
};

TEST_F(PullFixture, RefreshesOnlyAfterALongEnoughPullPastTheHeader) {
    struct Case {
        double y;
        double seconds;
        bool refreshes;
    };
    // Two edges are tested. At a 60-point pull, 0.5 s is too short and 0.7 s is enough. With
    // one-second holds, -52 (the header height) refreshes and -51 does not.
    const Case cases[] = {{-60, 0.5, false}, {-60, 0.7, true}, {-52, 1.0, true}, {-51, 1.0, false}};
    for (const Case& c : cases) {
        // A fresh queue and list per case, so loading left on by one case cannot block the next.
        ManualMainQueue q;
        CountingList l(q);
        l.tableView()->resize(320, 350);
        l.tableView()->reloadData();
        l.scrollViewWillBeginDragging();
        l.tableView()->setContentOffset(c.y);
        q.advance(c.seconds);
        l.scrollViewDidEndDragging(false);
        EXPECT_EQ(l.refreshes, c.refreshes ? 1 : 0) << c.y << " after " << c.seconds;
        EXPECT_EQ(l.isLoading(), c.refreshes);
        EXPECT_FALSE(l.isDragging());
        if (c.refreshes) {
            // While loading, the top inset equals the header height, which keeps the header in
            // view.
            EXPECT_DOUBLE_EQ(l.tableView()->contentInsetTop(), 52);
            EXPECT_EQ(l.refreshLabel()->text(), "Загрузка...");
            EXPECT_TRUE(l.refreshSpinner()->isAnimating());
            EXPECT_TRUE(l.refreshArrow()->isHidden());
            // The measured span equals the hold time, so the controller times from drag begin to
            // drag end on the queue's clock.
            EXPECT_DOUBLE_EQ(l.endtime() - l.starttime(), c.seconds);
        }
    }
}

TEST_F(PullFixture, LabelAndArrowFollowTheOffsetDuringOneDrag) {
    list.scrollViewWillBeginDragging();
    list.tableView()->setContentOffset(-30);
    EXPECT_EQ(list.refreshLabel()->text(), "Потяните вниз чтобы обновить...");
    list.tableView()->setContentOffset(-53);
    EXPECT_EQ(list.refreshLabel()->text(), "Отпустите чтобы обновить...");
    // arrowRotation() is the target, set at once. The arrow itself reaches it only after the 0.25
    // s animation.
    EXPECT_DOUBLE_EQ(list.arrowRotation(), std::numbers::pi);
    queue.advance(0.25);
    EXPECT_NEAR(list.refreshArrow()->rotation(), std::numbers::pi, 1e-9);
    list.tableView()->setContentOffset(-40);
    EXPECT_EQ(list.refreshLabel()->text(), "Потяните вниз чтобы обновить...");
    // Going back above the line turns the arrow on by another half turn to 2π, rather than back to
    // 0.
    EXPECT_DOUBLE_EQ(list.arrowRotation(), 2 * std::numbers::pi);
    // Without a drag the label stays.
    list.scrollViewDidEndDragging(false);
    // With no drag in progress, offset changes no longer update the label, even past the line.
    list.tableView()->setContentOffset(-70);
    EXPECT_EQ(list.refreshLabel()->text(), "Потяните вниз чтобы обновить...");
}

TEST_F(PullFixture, WhileLoadingTheHeaderInsetFollowsScrollingAndDragsDoNothing) {
    // startLoading() calls refresh() directly, without any drag.
    list.startLoading();
    EXPECT_EQ(list.refreshes, 1);
    list.tableView()->setContentOffset(-20);
    // The inset tracks the pulled distance: -20 gives 20, and a positive offset gives 0.
    EXPECT_DOUBLE_EQ(list.tableView()->contentInsetTop(), 20);
    list.tableView()->setContentOffset(5);
    EXPECT_DOUBLE_EQ(list.tableView()->contentInsetTop(), 0);
    // Drags neither start nor end anything while loading.
    list.scrollViewWillBeginDragging();
    EXPECT_FALSE(list.isDragging());
    list.tableView()->setContentOffset(-80);
    // Held for a second well past the line, yet the refresh count stays at 1.
    queue.advance(1.0);
    list.scrollViewDidEndDragging(false);
    EXPECT_EQ(list.refreshes, 1);
}

TEST_F(PullFixture, StopLoadingRestoresTheHeaderAfterItsAnimation) {
    pull(-60, 0.7);
    ASSERT_TRUE(list.isLoading());
    // The inset drops at once, but the header's label, arrow and spinner reset only when the 0.3 s
    // animation finishes.
    list.stopLoading();
    EXPECT_FALSE(list.isLoading());
    EXPECT_DOUBLE_EQ(list.tableView()->contentInsetTop(), 0);
    EXPECT_EQ(list.refreshLabel()->text(), "Загрузка...");  // until the animation ends
    queue.advance(0.31);
    EXPECT_EQ(list.refreshLabel()->text(), "Потяните вниз чтобы обновить...");
    EXPECT_FALSE(list.refreshArrow()->isHidden());
    EXPECT_FALSE(list.refreshSpinner()->isAnimating());
    // The offset also returns to the top once the inset is gone.
    EXPECT_DOUBLE_EQ(list.tableView()->contentOffset(), 0);
}

TEST(RefreshableList, DefaultRefreshStopsLoadingAfterTwoSeconds) {
    ManualMainQueue queue;
    RefreshableListController list(queue);
    list.tableView()->resize(320, 350);
    list.startLoading();
    // The default refresh ends loading somewhere between 1.9 s and 2.1 s.
    queue.advance(1.9);
    EXPECT_TRUE(list.isLoading());
    queue.advance(0.2);
    EXPECT_FALSE(list.isLoading());
}

TEST(RefreshableList, TheHeaderSitsAboveTheContentWithItsParts) {
    ManualMainQueue queue;
    RefreshableListController list(queue);
    list.tableView()->resize(320, 350);
    // An offset of -52 brings the whole header into view; the geometries below are in header
    // coordinates.
    list.tableView()->setContentOffset(-52);
    EXPECT_EQ(list.refreshHeaderView()->geometry(), QRect(0, 0, 320, 52));
    EXPECT_EQ(list.refreshArrow()->geometry(), QRect(12, 4, 27, 44));
    EXPECT_EQ(list.refreshSpinner()->geometry(), QRect(16, 16, 20, 20));
    EXPECT_TRUE(list.refreshLabel()->font().bold());
}

// The whole road: mouse events on the table make the drag events.
TEST(RefreshableList, AMouseDragHeldPastTheLineRefreshesAndSpringsBackToTheHeader) {
    ManualMainQueue queue;
    CountingList list(queue);
    QWidget* viewport = list.tableView()->viewport();
    list.tableView()->resize(320, 350);
    list.tableView()->reloadData();
    // The press at y 20 and moves to y 160 drag 140 px down, enough to pass -52 despite any
    // resistance.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(160, 20));
    for (int y = 30; y <= 160; y += 10) QTest::mouseMove(viewport, QPoint(160, y));
    EXPECT_TRUE(list.isDragging());
    EXPECT_LT(list.tableView()->contentOffset(), -52);
    // 0.8 s is longer than the 0.7 s that refreshed in the table test.
    queue.advance(0.8);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(160, 160));
    EXPECT_EQ(list.refreshes, 1);
    queue.advance(0.5);
    // After release the table springs back to the 52-point inset, not to 0, because loading holds
    // the header open.
    EXPECT_DOUBLE_EQ(list.tableView()->contentOffset(), -52);
    list.stopLoading();
    queue.advance(0.5);
    // stopLoading() removes the inset, and the next spring-back goes to 0.
    EXPECT_DOUBLE_EQ(list.tableView()->contentOffset(), 0);
}

}  // namespace
}  // namespace plastinka
