#pragma once

#include <QString>

#include "platform/MainQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Tween.h"

namespace plastinka::inline views {

// A list screen with pull-down-to-refresh: drag the list down past its top by
// at least the header's height, hold the drag for more than 0.6 s, let go,
// and the header shows "Загрузка..." while refresh() runs. Subclasses fill
// the table (they are its data source and delegate), override refresh() to
// reload, and call stopLoading() when done; a subclass that overrides the
// scroll events calls these versions too.
class RefreshableListController : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    static constexpr double kRefreshHeaderHeight = 52.0;
    static constexpr double kRefreshHeaderWidth = 320.0;
    static constexpr double kMinimumDragSeconds = 0.6;
    static constexpr double kHeaderAnimationSeconds = 0.3;
    static constexpr double kArrowAnimationSeconds = 0.2;
    static constexpr double kDefaultRefreshDelay = 2.0;

    explicit RefreshableListController(MainQueue& queue, QWidget* parent = nullptr);
    ~RefreshableListController() override;
    RefreshableListController(const RefreshableListController&) = delete;
    RefreshableListController& operator=(const RefreshableListController&) = delete;

    // The list (the controller's view).
    ui::TableView* tableView() const { return tableView_; }

    // Called when a refresh is triggered. By default it ends the loading
    // state after 2.0 seconds.
    virtual void refresh();
    void startLoading();
    void stopLoading();

    // Scroll events from the table.
    void scrollViewWillBeginDragging() override;
    void scrollViewDidScroll() override;
    void scrollViewDidEndDragging(bool willDecelerate) override;

    // An empty list until a subclass says otherwise.
    int numberOfRowsInSection(int) override { return 0; }
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath) override { return nullptr; }

    QString textPull = QStringLiteral("Потяните вниз чтобы обновить...");
    QString textRelease = QStringLiteral("Отпустите чтобы обновить...");
    QString textLoading = QStringLiteral("Загрузка...");

    QWidget* refreshHeaderView() const { return refreshHeaderView_; }
    ui::Label* refreshLabel() const { return refreshLabel_; }
    ui::ImageView* refreshArrow() const { return refreshArrow_; }
    ui::ActivityIndicatorView* refreshSpinner() const { return refreshSpinner_; }

    bool isDragging() const { return isDragging_; }
    bool isLoading() const { return isLoading_; }
    double starttime() const { return starttime_; }
    double endtime() const { return endtime_; }
    // Where the arrow is being turned to: π points up (release), 2π is rest.
    double arrowRotation() const { return arrowTarget_; }

  protected:
    MainQueue& queue() const { return queue_; }

  private:
    void addPullToRefreshHeader();
    void turnArrow(double radians, double seconds);

    MainQueue& queue_;
    ui::TableView* tableView_;
    QWidget* refreshHeaderView_ = nullptr;
    ui::Label* refreshLabel_ = nullptr;
    ui::ImageView* refreshArrow_ = nullptr;
    ui::ActivityIndicatorView* refreshSpinner_ = nullptr;
    bool isDragging_ = false;
    bool isLoading_ = false;
    double starttime_ = 0.0;
    double endtime_ = 0.0;
    double arrowTarget_ = 0.0;
    ui::Tween arrowTween_;
    ui::Tween headerTween_;
    TimerHandle refreshTimer_;
};

}  // namespace plastinka::views
