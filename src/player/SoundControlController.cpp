/*
 * Builds the player panel's widgets and wires them to a Playback it owns. The panel serves as that
 * Playback's PlaybackHost, so playback state comes back as button images, slider values and list
 * selection. Button actions, whether from taps or from keyboard or assistive activation, are
 * forwarded to Playback. A left-button press and release either slides the panel and the
 * registered list views between the raised and lowered centres, or, if it travelled less than
 * kTapSlop, is dispatched by position to a control and flashed. A missing engine or random source
 * is replaced by one the panel owns, and the desktop's now-playing handlers are installed here and
 * cleared at destruction.
 */
#include "player/SoundControlController.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "core/CurrentList.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "platform/Log.h"
#include "platform/RandomSource.h"
#include "platform/media/MediaEngine.h"
#include "platform/media/NowPlaying.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "player/CustomSlider.h"

namespace plastinka::inline player {

namespace {

// Length in seconds of the raise/lower slide. A splash dims a button to half alpha over
// kSplashDownSeconds and brings it back to full over kSplashUpSeconds.
constexpr double kMoveSeconds = 0.2;
constexpr double kSplashDownSeconds = 0.1;
constexpr double kSplashUpSeconds = 0.3;
// A press and release closer than this is a tap, not a drag.
constexpr double kTapSlop = 10.0;
// The panel is always placed by its centre: top = centreY - 60, both here and in movePanel.
constexpr int kPanelHeight = 120;
constexpr double kSeekKeyStep = 5.0;  // seconds, for Left and Right on the slider

// These names also serve as accessible descriptions (makeButton, setButtonImage, showPlayImage),
// so the description follows the image shown.
const QString kPlayImage = QStringLiteral("top_button7.png");
const QString kPauseImage = QStringLiteral("top_button10.png");
const QString kShuffleOffImage = QStringLiteral("top_button5.png");
const QString kShuffleOnImage = QStringLiteral("top_button11.png");
const QString kPlayName = QString::fromUtf8("Воспроизвести");
const QString kPauseName = QString::fromUtf8("Пауза");

// mainQueue_ is a reference and must bind to something. A missing queue therefore logs and aborts
// the process before any widget is made.
MainQueue& requireQueue(const Services& services) {
    if (!services.mainQueue) {
        log::error("player: made without a main queue");
        std::abort();
    }
    return *services.mainQueue;
}

// One of the two time labels, placed at horizontal offset x. It starts at "00:00" with a
// transparent background, so the panel's painted fill shows through.
ui::Label* makeTimeLabel(QWidget* parent, int x) {
    auto* label = new ui::Label(QStringLiteral("00:00"), parent);
    label->setGeometry(x, 77, 50, 14);
    label->setAlignment(Qt::AlignCenter);
    label->setTextColor(QColor(0xF2, 0xF2, 0xF3));
    label->setFont(ui::Label::systemFont(10));
    label->setBackgroundColor(Qt::transparent);
    return label;
}

}  // namespace

SoundControlController::SoundControlController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : QWidget(parent), shared_(shared), mainQueue_(requireQueue(services)) {
    setAccessibleName(QString::fromUtf8("Плеер"));
    // Starts lowered, with the centre at kLoweredCentreY, so isRaised() is false until a drag or
    // raise().
    setGeometry(0, panel::kLoweredCentreY - kPanelHeight / 2, 320, kPanelHeight);

    shadow_ = new ui::ImageView(artwork::top_shadow(), this);
    shadow_->setGeometry(0, 0, 320, 15);
    // Ignores mouse events so that presses over the shadow reach the panel's own press, move and
    // release handlers.
    shadow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::setDecorative(shadow_);

    playImage_ = artwork::image(kPlayImage);
    pauseImage_ = artwork::image(kPauseImage);
    modeButton_ = makeButton(17, kShuffleOffImage, QString::fromUtf8("Случайный порядок"));
    // A toggle, read with its state; the panel sets the state, not a click.
    modeButton_->setCheckable(true);
    backwardButton_ =
        makeButton(75, QStringLiteral("top_button6.png"), QString::fromUtf8("Предыдущий трек"));
    playButton_ = makeButton(138, kPlayImage, kPlayName);
    forwardButton_ =
        makeButton(198, QStringLiteral("top_button8.png"), QString::fromUtf8("Следующий трек"));
    downloadButton_ =
        makeButton(258, QStringLiteral("top_button9.png"), QString::fromUtf8("Загрузить"));

    slider_ = new CustomSlider(this);
    slider_->setGeometry(50, 64, 222, 40);
    // The maximum stays 1.0 until showPosition sets the track's duration.
    slider_->setMaximumValue(1.0);
    // Non-continuous, so the value-changed action, and with it the seek in sliderValueChanged,
    // runs when the slider is let go rather than at every step of the drag.
    slider_->setContinuous(false);
    slider_->setAccessibleName(QString::fromUtf8("Позиция"));
    // Left and Right seek 5 s. The slider takes the keyboard with the panel
    // lowered too, and raises the panel to show itself.
    slider_->setKeyStep(kSeekKeyStep);
    ui::setReachableOutOfSight(slider_, true);
    // The filter lets eventFilter raise the panel when the slider receives keyboard focus.
    slider_->installEventFilter(this);
    slider_->setSoundControl(this);
    slider_->setValueChangedAction([this](ui::Slider&) { sliderValueChanged(); });

    timeLabel1_ = makeTimeLabel(this, 5);
    timeLabel1_->setAccessibleName(QString::fromUtf8("Прошло"));
    timeLabel2_ = makeTimeLabel(this, 268);
    timeLabel2_->setAccessibleName(QString::fromUtf8("Длительность"));

    // The optional services are passed through unchanged. Only an engine and a random source are
    // filled in when absent. ownEngine_ and ownRandom_ are declared before playback_, so they
    // outlive the Playback that uses them.
    Playback::Deps deps;
    deps.mainQueue = &mainQueue_;
    deps.engine = services.mediaEngine;
    if (!deps.engine) {
        ownEngine_ = std::make_unique<MediaEngine>(mainQueue_, AudioSettings{});
        deps.engine = ownEngine_.get();
    }
    deps.random = services.random;
    if (!deps.random) {
        ownRandom_ = std::make_unique<RandomSource>();
        deps.random = ownRandom_.get();
    }
    deps.nowPlaying = services.nowPlaying;
    deps.audioSession = services.audioSession;
    deps.networkIndicator = services.networkIndicator;
    deps.offline = services.offline;
    deps.api = services.api;
    deps.hud = services.hud;
    playback_ =
        std::make_unique<Playback>(shared, std::move(deps), static_cast<PlaybackHost&>(*this));

    nowPlaying_ = services.nowPlaying;
    if (services.nowPlaying) {
        // These lambdas capture this. The destructor clears all three before the panel goes away.
        services.nowPlaying->setSeekHandler([this](double seconds) { playback_->seekTo(seconds); });
        // The desktop's shuffle and volume are the panel's.
        services.nowPlaying->setShuffleHandler([this](bool on) { playback_->setShuffle(on); });
        services.nowPlaying->setVolumeHandler(
            [this](double volume) { playback_->setVolume(volume); });
        // Abilities are published here only when a now-playing service exists. currentListChanged
        // publishes them again when the list on screen changes.
        playback_->publishAbilities();
    }
}

SoundControlController::~SoundControlController() {
    // Stops the slide and every splash first, so no tween step touches the geometry or a button's
    // alpha during teardown.
    move_.stop();
    for (auto& tween : splash_) tween.stop();
    // The desktop may outlive the panel: its seeks no longer reach here.
    if (nowPlaying_) {
        nowPlaying_->setSeekHandler({});
        nowPlaying_->setShuffleHandler({});
        nowPlaying_->setVolumeHandler({});
    }
    // The player goes first: its callbacks reach this panel.
    playback_.reset();
}

ui::ImageButton* SoundControlController::makeButton(int x, const QString& image,
                                                    const QString& name) {
    // All five buttons share one row at y 10 and differ only in x, matching the positions that
    // panel::controlAt dispatches on.
    auto* button = new ui::ImageButton(artwork::image(image), this);
    button->setGeometry(x, 10, 46, 46);
    // The panel dispatches taps by position; the buttons only show. An
    // assistive technology's press, or Return on the button with the
    // keyboard, still reaches the button's action.
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::takesTabFocus(button);
    button->setAccessibleName(name);
    button->setAccessibleDescription(image);
    // One action is shared by all five buttons. It compares the pressed button with each member to
    // choose the press.
    button->setAction(ui::ImageButton::Trigger::TouchUpInside, [this](ui::ImageButton& pressed) {
        if (&pressed == modeButton_) {
            modeButtonPress();
            // The click toggled the button; the player's mode is the truth.
            modeButton_->setChecked(shared_.shuffleMode);
        }
        if (&pressed == backwardButton_) backwardButtonPress();
        if (&pressed == playButton_) playButtonPress();
        if (&pressed == forwardButton_) forwardButtonPress();
        if (&pressed == downloadButton_) downloadButtonPress();
    });
    return button;
}

void SoundControlController::setButtonImage(ui::ImageButton* button, const QString& image) {
    button->setImage(artwork::image(image));
    button->setAccessibleDescription(image);
}

// ---- PlayerControl ---------------------------------------------------------

void SoundControlController::busyPlay() { playback_->busyPlay(); }
// These PlayerControl methods only forward to Playback.
bool SoundControlController::existLocal(int row) const { return playback_->existLocal(row); }
void SoundControlController::downloadButtonPress() { playback_->downloadButtonPress(); }
void SoundControlController::playButtonPress() { playback_->playButtonPress(); }
void SoundControlController::forwardButtonPress() { playback_->forwardButtonPress(); }
void SoundControlController::backwardButtonPress() { playback_->backwardButtonPress(); }
void SoundControlController::updateSelectedCell(int row, bool scroll) {
    playback_->updateSelectedCell(row, scroll);
}
void SoundControlController::modeButtonPress() { playback_->modeButtonPress(); }

void SoundControlController::setSessionDelegate(AudioSessionDelegate* delegate) {
    playback_->setSessionDelegate(delegate);
}

bool SoundControlController::eventFilter(QObject* watched, QEvent* event) {
    // The slider is visible only with the panel raised, so focus reaching it while lowered raises
    // the panel. The event still goes on to the base filter.
    if (watched == slider_ && event->type() == QEvent::FocusIn && !isRaised()) raise();
    return QWidget::eventFilter(watched, event);
}

void SoundControlController::sliderValueChanged() {
    playback_->sliderValueChanged(slider_->value());
}

// ---- PlaybackHost ----------------------------------------------------------

// The panel works on whichever list is on screen now, read at each call:
// the search and playlist screens swap it.
std::optional<int> SoundControlController::selectedRow() const {
    // Without a list on screen there is no selected row.
    return shared_.currentList ? shared_.currentList->selectedRow() : std::nullopt;
}

void SoundControlController::selectRow(int row, bool scroll) {
    if (shared_.currentList) shared_.currentList->showCurrentRow(row, scroll);
}

void SoundControlController::reloadCurrentList() {
    if (shared_.currentList) shared_.currentList->reloadData();
}

void SoundControlController::showRestoredRow(int row) {
    CurrentList* list = shared_.currentList;
    if (!list) return;
    // The list's own selected row and the table view's highlight are separate, so both are set.
    list->setSelectedRow(row);
    // Highlighted as well as scrolled to: nothing plays yet, so no title
    // shows the current track's colour alone.
    if (auto* table = list->tableView()) {
        table->selectRowAtIndexPath({0, row}, false, ui::ScrollPosition::Middle);
    }
}

void SoundControlController::clearSelectedRow() {
    CurrentList* list = shared_.currentList;
    if (!list) return;
    // Clears the list's selected row and then any highlighted row in its table, mirroring
    // showRestoredRow.
    list->setSelectedRow(std::nullopt);
    if (auto* table = list->tableView()) {
        if (auto selected = table->indexPathForSelectedRow()) {
            table->deselectRowAtIndexPath(*selected, false);
        }
    }
}

void SoundControlController::setDownloadEnabled(bool enabled) {
    // Kept as well as applied, so downloadEnabledByPlayer() returns the last value Playback set.
    downloadEnabledByPlayer_ = enabled;
    downloadButton_->setEnabled(enabled);
}

void SoundControlController::showPlayImage(bool play) {
    // Nothing changes unless the state flips. showingPlayImage_ starts true, matching the play
    // image the button is built with.
    if (play == showingPlayImage_) return;
    showingPlayImage_ = play;
    playButton_->setImage(play ? playImage_ : pauseImage_);
    playButton_->setAccessibleDescription(play ? kPlayImage : kPauseImage);
    // Named for what a press will do.
    playButton_->setAccessibleName(play ? kPlayName : kPauseName);
}

void SoundControlController::showShuffle(bool on) {
    // The image is set on every call. The checked state and the accessibility notice change only
    // when the state differs, so a repeated call announces nothing.
    setButtonImage(modeButton_, on ? kShuffleOnImage : kShuffleOffImage);
    if (modeButton_->isChecked() != on) {
        modeButton_->setChecked(on);
        QAccessible::State changed;
        changed.checked = true;
        ui::notifyStateChanged(modeButton_, changed);
    }
}

void SoundControlController::showPosition(double duration, double elapsed) {
    // The maximum is set before the value so the elapsed time is clamped against the new duration.
    // With the starting maximum of 1.0, setting 120 first would clamp it to 1.0.
    slider_->setMaximumValue(duration);
    slider_->setValue(elapsed);
    // The labels show what the slider holds (its value is kept in range).
    timeLabel2_->setText(QString::fromStdString(Playback::timeText(slider_->maximumValue())));
    timeLabel1_->setText(QString::fromStdString(Playback::timeText(slider_->value())));
}

void SoundControlController::setSliderEnabled(bool enabled) { slider_->setEnabled(enabled); }

// ---- taps --------------------------------------------------------------------

void SoundControlController::handleSingleTap(QPointF position) {
    // Finds the control from panel geometry. A point on no control does nothing, with no splash
    // either.
    auto control = panel::controlAt(position.x(), position.y());
    if (!control) return;
    ui::ImageButton* button = nullptr;
    switch (*control) {
        case panel::Control::Mode:
            modeButtonPress();
            button = modeButton_;
            break;
        case panel::Control::Backward:
            backwardButtonPress();
            button = backwardButton_;
            break;
        case panel::Control::Play:
            playButtonPress();
            button = playButton_;
            break;
        case panel::Control::Forward:
            forwardButtonPress();
            button = forwardButton_;
            break;
        case panel::Control::Download:
            downloadButtonPress();
            button = downloadButton_;
            break;
    }
    splashButton(button);
}

void SoundControlController::splashButton(ui::ImageButton* button) {
    // Each button has its own tween slot, so flashing one does not cut another's flash short. Any
    // button not matched here uses slot 4.
    std::size_t index = button == modeButton_       ? 0
                        : button == backwardButton_ ? 1
                        : button == playButton_     ? 2
                        : button == forwardButton_  ? 3
                                                    : 4;
    auto& tween = splash_[index];
    // The dip starts from the button's current alpha rather than 1. A tap during a flash therefore
    // does not jump.
    double from = button->alpha();
    tween.start(
        mainQueue_, kSplashDownSeconds,
        [button, from](double t) { button->setAlpha(ui::lerp(from, 0.5, t)); },
        [this, button, &tween] {
            tween.start(mainQueue_, kSplashUpSeconds,
                        [button](double t) { button->setAlpha(ui::lerp(0.5, 1.0, t)); });
        });
}

// ---- the drag ----------------------------------------------------------------

void SoundControlController::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class and never start a drag or a tap.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    pressPosition_ = event->position();
    // Both ends start at the press point, so a release with no movement gives no vertical travel.
    begin_touch_pos_y = end_touch_pos_y = event->position().y();
}

void SoundControlController::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return QWidget::mouseMoveEvent(event);
    end_touch_pos_y = event->position().y();
}

void SoundControlController::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    end_touch_pos_y = event->position().y();
    QPointF moved = event->position() - pressPosition_;
    // panel::swipeMove decides from the vertical travel and the current centre. A None result is
    // ignored by movePanel.
    movePanel(panel::swipeMove(begin_touch_pos_y, end_touch_pos_y, centreY()), true);
    // The tap check uses total travel. A move of (3, 4) is 5 points, below 10, so the release also
    // runs the control under it.
    if (std::hypot(moved.x(), moved.y()) < kTapSlop) handleSingleTap(event->position());
}

// An exact comparison: a panel in the middle of a slide counts as not raised.
bool SoundControlController::isRaised() const { return centreY() == panel::kRaisedCentreY; }

void SoundControlController::raise(bool animated) {
    if (!isRaised()) movePanel(panel::Move::Raise, animated);
}

void SoundControlController::lower(bool animated) {
    if (isRaised()) movePanel(panel::Move::Lower, animated);
}

void SoundControlController::addResizedView(QWidget* view, bool ownFrame) {
    if (!view) return;
    resized_.push_back({view, ownFrame});
    // The first view added without its own frame becomes the main list, unless setMainListView has
    // already chosen one.
    if (!ownFrame && !mainListView_) mainListView_ = view;
}

QRect SoundControlController::mainListFrame() const {
    return mainListView_ ? mainListView_->geometry() : QRect();
}

void SoundControlController::movePanel(panel::Move move, bool animated) {
    if (move == panel::Move::None) return;
    // Lowering adds kListShift to each resized view's height, and raising subtracts it.
    int shift = move == panel::Move::Lower ? panel::kListShift : -panel::kListShift;
    int centreY = move == panel::Move::Lower ? panel::kLoweredCentreY : panel::kRaisedCentreY;

    struct Frames {
        QPointer<QWidget> view;
        QRect from;
        QRect to;
    };
    std::vector<Frames> frames;
    QRect panelFrom = geometry();
    QRect panelTo(panelFrom.x(), centreY - kPanelHeight / 2, panelFrom.width(), kPanelHeight);
    // End frames come from the geometry at this moment. Views without their own frame take the
    // main list's current frame plus shift, so they share its origin and width.
    QRect base = mainListFrame();
    for (auto& entry : resized_) {
        // A QPointer becomes null when its view is deleted. Such entries are skipped here but stay
        // in resized_.
        if (!entry.view) continue;
        QRect from = entry.view->geometry();
        QRect to = entry.ownFrame
                       ? QRect(from.topLeft(), QSize(from.width(), from.height() + shift))
                       : QRect(base.topLeft(), QSize(base.width(), base.height() + shift));
        frames.push_back({entry.view, from, to});
    }
    // The step holds its own copy of the frames, so it stays valid after movePanel returns. Its
    // QPointers let it skip views deleted mid-slide.
    auto step = [this, frames, panelFrom, panelTo](double t) {
        auto between = [t](const QRect& a, const QRect& b) {
            // Each edge is interpolated linearly and rounded. At t = 0.5, a height going from 300
            // to 350 becomes 325.
            return QRect(qRound(ui::lerp(a.x(), b.x(), t)), qRound(ui::lerp(a.y(), b.y(), t)),
                         qRound(ui::lerp(a.width(), b.width(), t)),
                         qRound(ui::lerp(a.height(), b.height(), t)));
        };
        setGeometry(between(panelFrom, panelTo));
        for (const auto& frame : frames) {
            if (frame.view) frame.view->setGeometry(between(frame.from, frame.to));
        }
    };
    if (animated) {
        // The start frame is the panel's geometry now, so a new move made mid-slide begins from
        // where the panel is.
        move_.start(mainQueue_, kMoveSeconds, step);
    } else {
        // Any running slide is stopped before jumping to the end, so a leftover tween step cannot
        // overwrite the final frames.
        move_.stop();
        step(1.0);
    }
}

// The whole panel is filled with the dark grey that the transparent time labels show through.
void SoundControlController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), artwork::darkGrayColor());
}

}  // namespace plastinka::player
