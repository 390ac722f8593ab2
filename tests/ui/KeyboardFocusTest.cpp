/*
 * Checks keyboard focus as a section screen slides over a window. The screen in front takes the
 * keyboard, and Tab and Shift+Tab cycle only within it while the covered buttons are out of reach.
 * When it slides out, focus returns to the widget that had it. Window builds two buttons on the
 * window and two on a hidden full-size screen registered with CoveredWidgets, and drives the slide
 * through a manual queue.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

#include "platform/ManualMainQueue.h"
#include "platform/ui/CoveredWidgets.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/SectionSlide.h"

namespace plastinka::ui {
namespace {

// A window as the player builds it: buttons on the screen below, and a
// full-window section screen that slides over them.
struct Window {
    ManualMainQueue queue;
    SectionSlide slide{queue};
    QWidget window;
    ImageButton* first;
    ImageButton* second;
    QWidget* screen;
    ImageButton* back;
    ImageButton* inside;
    std::unique_ptr<CoveredWidgets> covered;

    Window() {
        // Keyboard focus handling is installed before any widget is built.
        installKeyboardFocus();
        window.resize(320, 460);
        first = button(&window, 0);
        second = button(&window, 60);
        screen = new QWidget(&window);
        screen->resize(320, 460);
        screen->setAutoFillBackground(true);
        screen->hide();
        back = button(screen, 0);
        inside = button(screen, 60);
        covered = std::make_unique<CoveredWidgets>(&window);
        covered->addScreen(screen);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
    }
    // Resets the covered-widgets tracker at the start of destruction, while the window and screen
    // it refers to still exist.
    ~Window() { covered.reset(); }

    static ImageButton* button(QWidget* parent, int y) {
        auto* b = new ImageButton(parent);
        b->setGeometry(10, y + 10, 46, 46);
        takesTabFocus(b);
        return b;
    }
    void slideIn() {
        slide.slideIn(screen);
        // Advances 0.05 s past the slide's duration, so the animation has surely finished before
        // the test checks focus.
        queue.advance(SectionSlide::kDuration + 0.05);
    }
    void slideOut() {
        slide.slideOut(screen, true);
        queue.advance(SectionSlide::kDuration + 0.05);
    }
    QWidget* tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* at = QApplication::focusWidget();
        // Sends Tab to the focused widget, or to the window when nothing has focus, and returns
        // where the focus landed.
        QTest::keyClick(at ? at : &window, Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    }
};

TEST(KeyboardFocus, TabStaysOnTheScreenInFrontAndTheKeyboardComesBackWhenItLeaves) {
    Window w;
    w.second->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w.second);

    w.slideIn();
    QWidget* took = QApplication::focusWidget();
    EXPECT_TRUE(took == w.screen || w.screen->isAncestorOf(took))
        << "the screen sliding in takes the keyboard";
    EXPECT_FALSE(isTabReachable(w.first));
    EXPECT_FALSE(isTabReachable(w.second));
    // Round and round, forwards and back, the covered buttons are passed by.
    for (auto modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int i = 0; i < 4; ++i) {
            QWidget* at = w.tab(modifiers);
            EXPECT_TRUE(at == w.back || at == w.inside)
                << "Tab reached " << (at ? at->metaObject()->className() : "nothing");
        }
    }

    w.slideOut();
    EXPECT_EQ(QApplication::focusWidget(), w.second) << "the keyboard goes back where it was";
    EXPECT_TRUE(isTabReachable(w.first));
    EXPECT_FALSE(isTabReachable(w.back)) << "a hidden screen's buttons";
    // Back on the window, Shift+Tab from second reaches first and Tab returns to second, so only
    // these two are in the cycle.
    EXPECT_EQ(w.tab(Qt::ShiftModifier), w.first);
    EXPECT_EQ(w.tab(), w.second);
}

// A button the program disabled before the screen came must not be re-enabled, or brought back
// into the Tab cycle, when the screen leaves.
TEST(KeyboardFocus, AWidgetDisabledByTheProgramStaysOutOfReachAfterAScreenLeaves) {
    Window w;
    w.first->setEnabled(false);
    w.second->setFocus(Qt::TabFocusReason);
    w.slideIn();
    w.slideOut();
    EXPECT_FALSE(w.first->isEnabled());
    EXPECT_FALSE(isTabReachable(w.first));
    EXPECT_EQ(w.tab(), w.second) << "Tab passes the disabled button by";
}

}  // namespace
}  // namespace plastinka::ui
