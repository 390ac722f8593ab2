// The window's keys on a small tree shaped like the main screen: a panel and
// two full-window screens over it, real key events through the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Shortcuts.h"

namespace plastinka {
namespace {

// A screen that goes back on Escape (or, like a screen with an action
// sheet open, leaves the key alone when told to).
class Screen : public QWidget {
  public:
    using QWidget::QWidget;
    int backs = 0;
    bool takesEscape = true;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && takesEscape) {
            ++backs;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

class ShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.setFixedSize(320, 460);
        screens = new QWidget(&window);
        screens->setGeometry(0, 0, 320, 460);
        panel = new QWidget(screens);
        panel->setGeometry(0, 396, 320, 120);
        panelControl = new QPushButton(panel);
        search = makeScreen();
        other = makeScreen();
        searchField = new QLineEdit(search);
        searchButton = new QPushButton(search);
        otherButton = new QPushButton(other);
        panel->raise();

        Shortcuts::Actions actions;
        actions.togglePlayback = [this] { ++toggles; };
        actions.openSearch = [this] { ++opened; };
        actions.focusSearch = [this] { ++focused; };
        actions.searchScreen = search;
        shortcuts = std::make_unique<Shortcuts>(window, *screens, actions);

        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    Screen* makeScreen() {
        auto* screen = new Screen(screens);
        screen->setGeometry(0, 0, 320, 460);
        screen->hide();
        return screen;
    }

    void showOnTop(QWidget* screen) {
        screen->show();
        screen->raise();
        panel->raise();
    }

    // A key as a person presses it: to the widget with the keyboard.
    void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (focus) {
            focus->setFocus();
            ASSERT_TRUE(focus->hasFocus());
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key, modifiers);
    }

    QWidget window;
    QWidget* screens = nullptr;
    QWidget* panel = nullptr;
    QPushButton* panelControl = nullptr;
    Screen* search = nullptr;
    Screen* other = nullptr;
    QLineEdit* searchField = nullptr;
    QPushButton* searchButton = nullptr;
    QPushButton* otherButton = nullptr;
    std::unique_ptr<Shortcuts> shortcuts;
    int toggles = 0, opened = 0, focused = 0;
};

TEST_F(ShortcutsTest, SpacePlaysAndPausesExceptInATextField) {
    press(panelControl, Qt::Key_Space);
    EXPECT_EQ(toggles, 1);  // the focused button is not pressed instead

    showOnTop(search);
    press(searchButton, Qt::Key_Space);
    EXPECT_EQ(toggles, 2);

    press(searchField, Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(searchField->text(), QStringLiteral(" "));

    // Held down, the key repeats: one toggle, not a flutter.
    panelControl->setFocus();
    QTest::keyPress(panelControl, Qt::Key_Space);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(panelControl, &repeat);
    EXPECT_EQ(toggles, 3);
}

TEST_F(ShortcutsTest, CtrlFOpensSearchOnlyFromTheMainScreen) {
    press(panelControl, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(focused, 0);

    showOnTop(search);
    press(searchButton, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(focused, 1);

    showOnTop(other);
    press(otherButton, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(focused, 1);

    // A plain F is just a letter.
    press(searchField, Qt::Key_F);
    EXPECT_EQ(opened + focused, 2);
}

TEST_F(ShortcutsTest, EscapeGoesBackFromTheScreenOnTopWhereverTheKeyboardIs) {
    // No screen over the main screen: the key is not taken.
    press(panelControl, Qt::Key_Escape);
    EXPECT_EQ(search->backs + other->backs, 0);

    showOnTop(search);
    showOnTop(other);
    struct Case {
        const char* where;
        QWidget* focus;
    };
    const Case cases[] = {
        {"the screen on top", otherButton},
        {"a screen it covers", searchButton},
        {"a text field of a covered screen", searchField},
        {"the player panel", panelControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int before = other->backs;
        press(c.focus, Qt::Key_Escape);
        EXPECT_EQ(other->backs, before + 1);
        EXPECT_EQ(search->backs, 0);
    }

    // Sliding out after its Escape, the screen is not on top any more: a
    // second Escape pressed meanwhile goes to the one below. A screen on its
    // way in (not over the window at the last Escape) is on top.
    press(otherButton, Qt::Key_Escape);
    const int otherBacks = other->backs;
    other->move(100, 0);
    press(otherButton, Qt::Key_Escape);
    EXPECT_EQ(other->backs, otherBacks);
    EXPECT_EQ(search->backs, 1);
    // The same from inside the screen below: the key passes its button on
    // the way up and still reaches that screen, not the leaving one.
    press(searchButton, Qt::Key_Escape);
    EXPECT_EQ(other->backs, otherBacks);
    EXPECT_EQ(search->backs, 2);
    QTest::qWait(500);
    press(otherButton, Qt::Key_Escape);
    EXPECT_EQ(other->backs, otherBacks + 1);

    // A screen slid out to the right is not on top.
    other->move(320, 0);
    press(panelControl, Qt::Key_Escape);
    EXPECT_EQ(search->backs, 3);

    // A screen that leaves the key alone (an action sheet of its own is
    // open) is not asked twice, and nothing else goes back.
    other->move(0, 0);
    QTest::qWait(500);
    other->takesEscape = false;
    const int searchBacks = search->backs;
    press(panelControl, Qt::Key_Escape);
    press(otherButton, Qt::Key_Escape);
    EXPECT_EQ(search->backs, searchBacks);
}

}  // namespace
}  // namespace plastinka
