#include "platform/ui/SectionSlide.h"

#include <cmath>

namespace plastinka::ui {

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
    moveCentre(screen, kShownCentre, kDuration, std::move(done));
}

void SectionSlide::slideOut(QWidget* screen, bool hideWhenDone, std::function<void()> done) {
    QPointer<QWidget> guard(screen);
    moveCentre(screen, kHiddenCentre, kDuration, [guard, hideWhenDone, done = std::move(done)] {
        if (guard && hideWhenDone) guard->hide();
        if (done) done();
    });
}

void SectionSlide::moveCentre(QWidget* screen, QPointF to, double seconds,
                              std::function<void()> done) {
    auto& tween = slides_[screen];
    if (!tween) tween = std::make_unique<Tween>();
    QPointer<QWidget> guard(screen);
    const QPointF from = centre(screen);
    tween->start(
        queue_, seconds,
        [guard, from, to](double t) {
            if (guard)
                setCentre(guard, QPointF(lerp(from.x(), to.x(), t), lerp(from.y(), to.y(), t)));
        },
        [done = std::move(done)] {
            if (done) done();
        });
}

bool SectionSlide::isSliding(QWidget* screen) const {
    auto it = slides_.find(screen);
    return it != slides_.end() && it->second->isRunning();
}

}  // namespace plastinka::ui
