#include "platform/ui/SectionSlide.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace plastinka::inline platform::ui {
namespace {

// Who had the keyboard when each screen came in.
struct FocusBack {
    QPointer<QWidget> screen;
    QPointer<QWidget> widget;
};

std::vector<FocusBack>& focusBacks() {
    static std::vector<FocusBack> backs;
    return backs;
}

bool holds(const QWidget* screen, const QWidget* widget) {
    return widget && (widget == screen || screen->isAncestorOf(widget));
}

}  // namespace

void SectionSlide::takeFocus(QWidget* screen) {
    auto& backs = focusBacks();
    std::erase_if(
        backs, [screen](const FocusBack& back) { return !back.screen || back.screen == screen; });
    QWidget* focus = QApplication::focusWidget();
    if (holds(screen, focus)) return;
    backs.push_back({screen, focus});
    // The screen itself first, a named container: its keys (Escape) work
    // at once, and Tab goes on into it.
    screen->setFocus(Qt::OtherFocusReason);
}

bool SectionSlide::giveBackFocus(QWidget* screen, bool atEnd) {
    auto& backs = focusBacks();
    auto it = std::find_if(backs.begin(), backs.end(),
                           [screen](const FocusBack& back) { return back.screen == screen; });
    if (it == backs.end()) return true;
    QPointer<QWidget> back = it->widget;
    // Still covered by the screen on its way out: later.
    if (!atEnd && back && back->isVisible() && !back->isEnabled()) return false;
    backs.erase(it);
    QWidget* focus = QApplication::focusWidget();
    // The keyboard moved on to another screen meanwhile: it stays there.
    if (focus && !holds(screen, focus)) return true;
    if (back && back->isVisible() && back->isEnabled()) {
        back->setFocus(Qt::OtherFocusReason);
    } else if (focus) {
        // Nothing to go back to: the keyboard leaves the screen all the
        // same, for the window, so a reader is not left in it.
        focus->clearFocus();
        if (QWidget* window = screen->window()) window->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

QPointF SectionSlide::centre(const QWidget* screen) {
    const QRect frame = screen->geometry();
    return {frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0};
}

void SectionSlide::setCentre(QWidget* screen, QPointF centre) {
    screen->move(int(std::lround(centre.x() - screen->width() / 2.0)),
                 int(std::lround(centre.y() - screen->height() / 2.0)));
}

void SectionSlide::slideIn(QWidget* screen, std::function<void()> done) {
    setCentre(screen, kHiddenCentre);
    screen->show();
    screen->raise();
    takeFocus(screen);
    moveCentre(screen, kShownCentre, kDuration, std::move(done));
}

void SectionSlide::slideOut(QWidget* screen, bool hideWhenDone, std::function<void()> done) {
    QPointer<QWidget> guard(screen);
    // The keyboard goes back once the first step has given the screen
    // below back to the keyboard (CoveredWidgets).
    auto giveBack = [guard](bool atEnd) { return !guard || giveBackFocus(guard, atEnd); };
    move(screen, kHiddenCentre, kDuration, giveBack, [guard, hideWhenDone, done = std::move(done)] {
        if (guard && hideWhenDone) guard->hide();
        if (done) done();
    });
}

void SectionSlide::moveCentre(QWidget* screen, QPointF to, double seconds,
                              std::function<void()> done) {
    move(screen, to, seconds, {}, std::move(done));
}

void SectionSlide::move(QWidget* screen, QPointF to, double seconds,
                        std::function<bool(bool)> afterFirstStep, std::function<void()> done) {
    auto& tween = slides_[screen];
    if (!tween) tween = std::make_unique<Tween>();
    QPointer<QWidget> guard(screen);
    const QPointF from = centre(screen);
    // Tried at each step that moved the screen until it is done, and at the
    // end for the last time.
    auto first = std::make_shared<std::function<bool(bool)>>(std::move(afterFirstStep));
    tween->start(
        queue_, seconds,
        [guard, from, to, first](double t) {
            if (guard)
                setCentre(guard, QPointF(lerp(from.x(), to.x(), t), lerp(from.y(), to.y(), t)));
            if (*first && guard && centre(guard) != from && (*first)(false)) *first = {};
        },
        [first, done = std::move(done)] {
            if (*first) std::exchange(*first, {})(true);
            if (done) done();
        });
}

bool SectionSlide::isSliding(QWidget* screen) const {
    auto it = slides_.find(screen);
    return it != slides_.end() && it->second->isRunning();
}

}  // namespace plastinka::platform::ui
