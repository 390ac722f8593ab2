// The bench's floor: a bare Qt 6 Widgets window of the player's size, with a
// label and nothing else, so the player's start and memory can be read
// against what Qt itself costs. With PLASTINKA_STARTUP_TRACE set it writes
// the same start-up lines as the player, for its stages to be set side by
// side with the player's.
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <cstdio>
#include <cstdlib>

namespace {

const bool tracing = std::getenv("PLASTINKA_STARTUP_TRACE") != nullptr;

void mark(const char* stage) {
    if (!tracing) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "startup: %s 0 at %.3f\n", stage,
                 double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
}

class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            mark("first paint");
        }
        return false;
    }

  private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    mark("main entered");
    QApplication application(argc, argv);
    mark("application made");
    QLabel label("Plastinka");
    label.setWindowTitle("Plastinka");
    label.resize(320, 460);
    FirstPaint firstPaint;
    label.installEventFilter(&firstPaint);
    label.show();
    mark("window shown");
    return application.exec();
}
