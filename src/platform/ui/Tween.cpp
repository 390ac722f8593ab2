#include "platform/ui/Tween.h"

#include <algorithm>
#include <utility>

namespace plastinka::inline platform::ui {

Tween::~Tween() {
    timer_.cancel();
    end_.cancel();
}

double Tween::ease(Curve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case Curve::Linear:
            return t;
        case Curve::EaseOut:
            return 1.0 - (1.0 - t) * (1.0 - t);
        case Curve::EaseInOut:
            return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    }
    return t;
}

void Tween::start(MainQueue& queue, double seconds, Step step, Done done, Curve curve) {
    stop();
    if (seconds <= 0.0) {
        if (step) step(1.0);
        if (done) done();
        return;
    }
    queue_ = &queue;
    startTime_ = queue.now();
    duration_ = seconds;
    curve_ = curve;
    step_ = std::move(step);
    done_ = std::move(done);
    running_ = true;
    timer_ = queue.every(1.0 / kFrameRate, [this] { tick(); });
    // The last frame falls exactly at the end, not on the next frame tick.
    end_ = queue.after(seconds, [this] { finish(); });
}

void Tween::stop() {
    timer_.cancel();
    end_.cancel();
    running_ = false;
    step_ = nullptr;
    done_ = nullptr;
}

void Tween::tick() {
    if (!running_) return;
    const double t = (queue_->now() - startTime_) / duration_;
    if (t < 1.0 && step_) step_(ease(curve_, t));
}

void Tween::finish() {
    if (!running_) return;
    // Take the callbacks first, since `done` may start a new tween on this
    // object or destroy its owner.
    timer_.cancel();
    end_.cancel();
    running_ = false;
    Step step = std::move(step_);
    Done done = std::move(done_);
    step_ = nullptr;
    done_ = nullptr;
    if (step) step(1.0);
    if (done) done();
}

}  // namespace plastinka::platform::ui
