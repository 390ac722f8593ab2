#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "platform/MainQueue.h"
#include "platform/ui/Tween.h"

namespace plastinka::inline platform::ui {

// Slides section screens in from the right and out again, by their centres,
// over 0.2 seconds on the main queue's clock. Each screen slides on its own;
// a new slide of the same screen replaces the running one.
//
// The keyboard goes with the screens: a screen sliding in takes it (unless
// something in it already has it), and one sliding out gives it back, at
// the first step that uncovers it, to the widget that had it when the
// screen came in, so
// that a keyboard user goes on where they were on the screen below.
class SectionSlide {
  public:
    static constexpr double kDuration = 0.2;
    static constexpr QPointF kHiddenCentre{480, 230};
    static constexpr QPointF kShownCentre{160, 230};

    explicit SectionSlide(MainQueue& queue) : queue_(queue) {}

    // Places the screen's centre at kHiddenCentre, shows it, and moves the
    // centre to kShownCentre.
    void slideIn(QWidget* screen, std::function<void()> done = {});
    // Moves the centre to kHiddenCentre; hides the screen at the end when
    // asked.
    void slideOut(QWidget* screen, bool hideWhenDone, std::function<void()> done = {});
    // Moves the centre to `to` over `seconds`.
    void moveCentre(QWidget* screen, QPointF to, double seconds, std::function<void()> done = {});
    bool isSliding(QWidget* screen) const;

    // The keyboard's part of a slide, for screens shown or hidden some other
    // way: notes who has the keyboard and gives it to `screen`; gives it
    // back from `screen`.
    static void takeFocus(QWidget* screen);
    // Gives it back unless the widget to give it to is still covered by
    // the screen (false: try again), or at the end anyway.
    static bool giveBackFocus(QWidget* screen, bool atEnd = true);

    static QPointF centre(const QWidget* screen);
    static void setCentre(QWidget* screen, QPointF centre);

  private:
    void move(QWidget* screen, QPointF to, double seconds, std::function<bool(bool)> eachStep,
              std::function<void()> done);

    MainQueue& queue_;
    std::map<QWidget*, std::unique_ptr<Tween>> slides_;
};

}  // namespace plastinka::platform::ui
