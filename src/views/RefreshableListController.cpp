/*
 * Builds a pull-to-refresh header above a table and drives it from the table's scroll callbacks. A
 * drag start records the time, and each scroll then swaps the label and turns the arrow as the
 * pull crosses the header height. A drag end starts loading only if the list is still pulled past
 * that line and the drag lasted long enough. startLoading pins the header open with a top inset
 * and calls refresh(). stopLoading, reached from the default timer or from a subclass, animates
 * the inset and arrow back and restores the header when its tween ends. isLoading_ changes how all
 * three scroll handlers behave.
 */
#include "views/RefreshableListController.h"

#include <numbers>

#include "images/Artwork.h"

namespace plastinka::inline views {

RefreshableListController::RefreshableListController(MainQueue& queue, QWidget* parent)
    : queue_(queue), tableView_(new ui::TableView(queue, parent)) {
    // The controller answers the table as both data source and delegate, which is why the
    // destructor clears both pointers.
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    // Runs after tableView_ exists, because the header is added into the table's content.
    addPullToRefreshHeader();
}

RefreshableListController::~RefreshableListController() {
    // Cancels the pending delayed stopLoading, whose callback captures this, so it cannot fire
    // after destruction.
    refreshTimer_.cancel();
    // The table may outlive the controller inside its parent; it must not
    // call back into a dead controller.
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
    // A table that no screen took in goes with its controller.
    if (!tableView_->parent()) delete tableView_;
}

void RefreshableListController::addPullToRefreshHeader() {
    refreshHeaderView_ = new QWidget;
    refreshHeaderView_->resize(int(kRefreshHeaderWidth), int(kRefreshHeaderHeight));
    // Touches on the header pass through to the table beneath it.
    refreshHeaderView_->setAttribute(Qt::WA_TransparentForMouseEvents);

    refreshLabel_ = new ui::Label(refreshHeaderView_);
    refreshLabel_->setGeometry(0, 0, int(kRefreshHeaderWidth), int(kRefreshHeaderHeight));
    refreshLabel_->setFont(ui::Label::systemFont(12, true));
    refreshLabel_->setAlignment(Qt::AlignCenter);
    refreshLabel_->setText(textPull);

    refreshArrow_ =
        new ui::ImageView(artwork::image(QStringLiteral("arrow.png")), refreshHeaderView_);
    refreshArrow_->setGeometry(12, 4, 27, 44);

    refreshSpinner_ =
        new ui::ActivityIndicatorView(ui::ActivityIndicatorView::Style::Gray, refreshHeaderView_);
    refreshSpinner_->setGeometry(16, 16, 20, 20);

    // Placed at y = -52 in the table's content, so it lies just above the content's top edge.
    tableView_->addContentView(refreshHeaderView_, QPointF(0, -kRefreshHeaderHeight));
}

void RefreshableListController::turnArrow(double radians, double seconds) {
    // scrollViewDidScroll calls this on every scroll event, so repeating the current target is
    // ignored rather than restarting the tween.
    if (radians == arrowTarget_) return;
    arrowTarget_ = radians;
    const double from = refreshArrow_->rotation();
    // A whole turn and no turn look the same: go the short way to rest.
    double to = radians;
    // Example: after a pull the arrow rests at 2π, and stopLoading asks for 0. Since from = 2π >
    // π, it tweens to 2π and does not spin a full turn.
    if (radians == 0.0 || radians == 2 * std::numbers::pi) {
        to = from > std::numbers::pi ? 2 * std::numbers::pi : 0.0;
    }
    // The tween starts from the arrow's current rotation, so an interrupted turn continues from
    // where it stopped.
    arrowTween_.start(queue_, seconds, [this, from, to](double t) {
        refreshArrow_->setRotation(ui::lerp(from, to, t));
    });
}

void RefreshableListController::scrollViewWillBeginDragging() {
    if (isLoading_) return;
    isDragging_ = true;
    // Read from the queue's clock and compared with the time at drag end.
    starttime_ = queue_.now();
}

void RefreshableListController::scrollViewDidScroll() {
    const double y = tableView_->contentOffset();
    if (isLoading_) {
        // Keep the header in view only as far as the list is pulled.
        if (y > 0) {
            tableView_->setContentInsetTop(0);
        } else if (y >= -kRefreshHeaderHeight) {
            tableView_->setContentInsetTop(-y);
        }
        return;
    }
    if (isDragging_ && y < 0) {
        // Example: y = -60 shows the release text and points the arrow at π. y = -40 shows the
        // pull text and turns it back to 2π.
        if (y < -kRefreshHeaderHeight) {
            refreshLabel_->setText(textRelease);
            turnArrow(std::numbers::pi, kArrowAnimationSeconds);
        } else {
            refreshLabel_->setText(textPull);
            turnArrow(2 * std::numbers::pi, kArrowAnimationSeconds);
        }
    }
}

void RefreshableListController::scrollViewDidEndDragging(bool) {
    if (isLoading_) return;
    isDragging_ = false;
    // Negative offsets mean pulled down; only a release with at least 52 points of pull counts.
    if (tableView_->contentOffset() <= -kRefreshHeaderHeight) {
        endtime_ = queue_.now();
        // A quick flick past the line does not count.
        if (endtime_ - starttime_ > kMinimumDragSeconds) startLoading();
    }
}

void RefreshableListController::startLoading() {
    // Set first, so scroll callbacks caused by the inset change below take the loading branch.
    isLoading_ = true;
    // Stops a header restore still pending from an earlier stopLoading.
    headerTween_.stop();
    // A 52-point top inset, animated over 0.3 s, keeps the header visible during the load.
    tableView_->setContentInsetTop(kRefreshHeaderHeight, kHeaderAnimationSeconds);
    refreshLabel_->setText(textLoading);
    refreshArrow_->hide();
    refreshSpinner_->startAnimating();
    // Called last, so a subclass override sees the loading state already in place.
    refresh();
}

void RefreshableListController::stopLoading() {
    isLoading_ = false;
    // Drops the default delayed stop, so an explicit stop is not followed by a second one.
    refreshTimer_.cancel();
    tableView_->setContentInsetTop(0, kHeaderAnimationSeconds);
    turnArrow(0.0, kHeaderAnimationSeconds);
    // Label, arrow and spinner are restored only when the 0.3 s tween ends, after the header has
    // slid away.
    headerTween_.start(queue_, kHeaderAnimationSeconds, {}, [this] {
        // A new load that began meanwhile keeps its header.
        if (isLoading_) return;
        refreshLabel_->setText(textPull);
        refreshArrow_->show();
        refreshSpinner_->stopAnimating();
    });
}

void RefreshableListController::refresh() {
    // Repeated refreshes leave one pending stop, not several.
    refreshTimer_.cancel();
    refreshTimer_ = queue_.after(kDefaultRefreshDelay, [this] { stopLoading(); });
}

}  // namespace plastinka::views
