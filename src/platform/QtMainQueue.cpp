/*
 * Runs the main queue on Qt's event loop. post() wraps each task in a TaskEvent sent to a receiver
 * on the context's thread, which runs it in event(). Timers are QTimers parented to the context
 * and started on its thread; each timeout checks the shared cancel flag and stops and deletes a
 * cancelled timer.
 */
#include "platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace plastinka::inline platform {

namespace {

// A posted task travels as an event that the receiving thread runs and then
// deletes: nothing of it is touched by the posting thread afterwards (a
// queued functor call would drop its last reference on either thread).
class TaskEvent final : public QEvent {
  public:
    static QEvent::Type eventType() {
        // Registered once; every TaskEvent shares this type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit TaskEvent(MainQueue::Task task) : QEvent(eventType()), task(std::move(task)) {}
    MainQueue::Task task;
};

class TaskReceiver final : public QObject {
  public:
    explicit TaskReceiver(QObject* parent) : QObject(parent) {}
    bool event(QEvent* event) override {
        if (event->type() != TaskEvent::eventType()) return QObject::event(event);
        static_cast<TaskEvent*>(event)->task();
        return true;
    }
};

}  // namespace

QtMainQueue::QtMainQueue(QObject* context)
    : context_(context ? context : QCoreApplication::instance()) {
    // With no context and no application object, receiver_ stays null and post() discards tasks.
    if (context_) receiver_ = new TaskReceiver(context_);
}

void QtMainQueue::post(Task task) {
    if (!receiver_) return;  // the application is gone: nothing runs any more
    QCoreApplication::postEvent(receiver_, new TaskEvent(std::move(task)));
}

TimerHandle QtMainQueue::schedule(double seconds, bool repeating, Task task) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Rounded to whole milliseconds: 0.0004 s gives 0, which a repeating timer raises to 1 ms.
    int ms = static_cast<int>(std::lround(std::max(0.0, seconds) * 1000.0));
    if (repeating) ms = std::max(ms, 1);
    auto start = [context = context_, ms, repeating, task = std::move(task), cancelled]() {
        // context is a guarded pointer, so a start that runs after the context is gone, or after a
        // cancel, makes no timer.
        if (!context || cancelled->load()) return;
        auto* timer = new QTimer(context);
        timer->setSingleShot(!repeating);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, task, cancelled]() {
            if (cancelled->load()) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            // Deletion is deferred, so the timer stays alive while the task runs.
            if (!repeating) timer->deleteLater();
            task();
        });
        timer->start(ms);
    };
    // A QTimer must be created and started on its owner's thread; from other threads the start is
    // posted, and the handle is returned before it runs.
    if (context_ && QThread::currentThread() == context_->thread()) {
        start();
    } else {
        post(std::move(start));
    }
    return TimerHandle(cancelled);
}

TimerHandle QtMainQueue::after(double seconds, Task task) {
    return schedule(seconds, false, std::move(task));
}

TimerHandle QtMainQueue::every(double seconds, Task task) {
    return schedule(seconds, true, std::move(task));
}

double QtMainQueue::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace plastinka::platform
