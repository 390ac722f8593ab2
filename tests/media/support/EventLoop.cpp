/*
 * Helpers for driving Qt's event loop by hand in tests. ensureApplication makes a QCoreApplication
 * only when none exists, waitUntil polls a condition while pumping events, spin pumps for a fixed
 * time, and onMainThread compares the caller with the application's thread.
 */
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace plastinka::testing {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "plastinka-tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives until the process ends
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // On timeout the condition is checked once more, so a result that arrived during the last
        // pump still counts.
        if (timer.elapsed() > seconds * 1000) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void spin(double seconds) {
    waitUntil([] { return false; }, seconds);
}

bool onMainThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace plastinka::testing
