#pragma once

#include <QObject>
#include <QPointer>

#include "platform/MainQueue.h"

namespace plastinka::inline platform {

// The main queue on Qt's event loop: tasks and timers run on the thread of
// the context object (the application object unless told otherwise), which
// must exist before the first call.
class QtMainQueue final : public MainQueue {
  public:
    explicit QtMainQueue(QObject* context = nullptr);

    void post(Task task) override;
    TimerHandle after(double seconds, Task task) override;
    TimerHandle every(double seconds, Task task) override;
    double now() const override;

  private:
    TimerHandle schedule(double seconds, bool repeating, Task task);

    QPointer<QObject> context_;
    // Receives the posted tasks on the context's thread; a child of the
    // context, so tasks still waiting go with it.
    QPointer<QObject> receiver_;
};

}  // namespace plastinka::platform
