#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/PlayerControl.h"
#include "platform/ui/Tween.h"
#include "player/PanelGestures.h"
#include "player/Playback.h"

namespace plastinka::inline core {
struct Shared;
struct Services;
}  // namespace plastinka::core
namespace plastinka::inline platform {
class RandomSource;
}  // namespace plastinka::platform
namespace plastinka::inline platform::inline media {
class AudioSessionDelegate;
class MediaEngine;
}  // namespace plastinka::platform::media
namespace plastinka::inline platform::ui {
class ImageButton;
class ImageView;
class Label;
}  // namespace plastinka::platform::ui

namespace plastinka::inline player {

class CustomSlider;

// The player panel at the bottom of the main window, and through its
// Playback the player of the whole program. Five image buttons (shuffle,
// previous, play/pause, next, download), the seek slider and the two times.
// The buttons take no clicks themselves: a tap on the panel is dispatched by
// its position, and a vertical drag raises the panel (showing the slider and
// the times, the lists 50 points shorter) or lowers it again.
//
// ViewController makes one with the frame (0, 396, 320, 120), gives it the
// main list (setList), registers the list views the drag resizes, and sets
// Shared::controller to it; the panel sets Shared::player.
class SoundControlController : public QWidget, public PlayerControl, private PlaybackHost {
  public:
    SoundControlController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~SoundControlController() override;

    // PlayerControl.
    void busyPlay() override;
    bool existLocal(int row) const override;
    void downloadButtonPress() override;
    void playButtonPress() override;
    void forwardButtonPress() override;
    void backwardButtonPress() override;
    void updateSelectedCell(int row, bool scroll) override;
    ui::ImageButton* downloadButton() const override { return downloadButton_; }
    bool downloadEnabledByPlayer() const override { return downloadEnabledByPlayer_; }
    void currentListChanged() override {
        if (playback_) playback_->publishAbilities();
    }

    void modeButtonPress();
    // A tap at a point of the panel: runs the control there and flashes it.
    void handleSingleTap(QPointF position);
    void updateControls() { playback_->updateControls(); }

    // A list view that the drag makes shorter or taller. `ownFrame`: it keeps
    // its own origin and width (the search list); otherwise it takes the main
    // list's frame with the changed height. The main list is one of them.
    void addResizedView(QWidget* view, bool ownFrame = false);
    // Where the main list's frame comes from (the first view added without
    // its own frame, unless set).
    void setMainListView(QWidget* view) { mainListView_ = view; }

    // The audio session's delegate while playing (the main screen).
    void setSessionDelegate(AudioSessionDelegate* delegate);

    // Raised: centre y 406; lowered: 456.
    bool isRaised() const;
    // Moves the panel at once (no animation), as a drag would at its end.
    void raise(bool animated = true);
    void lower(bool animated = true);

    Playback& playback() { return *playback_; }
    CustomSlider* slider() const { return slider_; }
    ui::Label* time_label1() const { return timeLabel1_; }
    ui::Label* time_label2() const { return timeLabel2_; }
    ui::ImageButton* playButton() const { return playButton_; }
    ui::ImageButton* modeButton() const { return modeButton_; }
    ui::ImageButton* backwardButton() const { return backwardButton_; }
    ui::ImageButton* forwardButton() const { return forwardButton_; }

    // The slider let go: seek there.
    void sliderValueChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // PlaybackHost.
    std::optional<int> selectedRow() const override;
    void selectRow(int row, bool scroll) override;
    void reloadCurrentList() override;
    void setDownloadEnabled(bool enabled) override;
    void showPlayImage(bool play) override;
    void showShuffle(bool on) override;
    void showPosition(double duration, double elapsed) override;
    void setSliderEnabled(bool enabled) override;
    void showRestoredRow(int row) override;
    void clearSelectedRow() override;

    ui::ImageButton* makeButton(int x, const QString& image, const QString& name);
    void setButtonImage(ui::ImageButton* button, const QString& image);
    void splashButton(ui::ImageButton* button);
    void movePanel(panel::Move move, bool animated);
    QRect mainListFrame() const;
    int centreY() const { return geometry().y() + geometry().height() / 2; }

    Shared& shared_;
    MainQueue& mainQueue_;
    std::unique_ptr<MediaEngine> ownEngine_;
    std::unique_ptr<RandomSource> ownRandom_;
    NowPlaying* nowPlaying_ = nullptr;
    std::unique_ptr<Playback> playback_;

    ui::ImageView* shadow_ = nullptr;
    ui::ImageButton* modeButton_ = nullptr;
    ui::ImageButton* backwardButton_ = nullptr;
    ui::ImageButton* playButton_ = nullptr;
    ui::ImageButton* forwardButton_ = nullptr;
    ui::ImageButton* downloadButton_ = nullptr;
    CustomSlider* slider_ = nullptr;
    ui::Label* timeLabel1_ = nullptr;
    ui::Label* timeLabel2_ = nullptr;
    QImage playImage_;
    QImage pauseImage_;
    bool showingPlayImage_ = true;
    bool downloadEnabledByPlayer_ = true;

    QPointer<QWidget> mainListView_;
    struct Resized {
        QPointer<QWidget> view;
        bool ownFrame;
    };
    std::vector<Resized> resized_;

    double begin_touch_pos_y = 0.0;
    double end_touch_pos_y = 0.0;
    QPointF pressPosition_;
    bool pressed_ = false;
    ui::Tween move_;
    std::array<ui::Tween, 5> splash_;
};

}  // namespace plastinka::player
