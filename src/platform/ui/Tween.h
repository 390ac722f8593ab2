#pragma once

#include <functional>

#include "platform/MainQueue.h"

namespace plastinka::inline platform::ui {

// A timed animation driven by the main queue's clock, so tests move it with
// the manual clock. Each frame calls `step` with the eased progress (0..1];
// the last frame passes exactly 1, then `done` runs. Starting a tween again,
// stopping it or destroying it drops the running one without calling its
// `done`.
class Tween {
  public:
    enum class Curve { Linear, EaseInOut, EaseOut };
    using Step = std::function<void(double progress)>;
    using Done = std::function<void()>;

    Tween() = default;
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // A duration of 0 or less runs step(1) and done at once.
    void start(MainQueue& queue, double seconds, Step step, Done done = {},
               Curve curve = Curve::EaseInOut);
    void stop();
    bool isRunning() const { return running_; }

    // Frames per second of every tween.
    static constexpr double kFrameRate = 60.0;

    static double ease(Curve curve, double t);

  private:
    void tick();
    void finish();

    MainQueue* queue_ = nullptr;
    TimerHandle timer_;
    TimerHandle end_;
    double startTime_ = 0.0;
    double duration_ = 0.0;
    Curve curve_ = Curve::EaseInOut;
    Step step_;
    Done done_;
    bool running_ = false;
};

inline double lerp(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace plastinka::platform::ui
