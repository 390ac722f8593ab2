#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core

namespace plastinka::inline app {

class ViewController;

// The window's keys, as a desktop player's users expect them:
// - Space plays or pauses, unless a text field (or the sign-in page) has
//   the keyboard, where it types a space (a button with the keyboard is
//   pressed by Return);
// - Ctrl+Left and Ctrl+Right go to the previous and next track, unless a
//   text field has the keyboard;
// - Ctrl+F opens search from the main screen, or gives the search bar the
//   keyboard again when search is already on top;
// - Escape is the "Назад" of the screen on top. A screen that has the
//   keyboard goes back by itself (and an open action sheet or a held slider
//   cancels first); when the keyboard is elsewhere (the player panel,
//   nowhere, a screen now covered by another), the key goes to the screen on
//   top.
//
// The screens are the full-window children of `screens` (the main screen):
// the section screens and the sign-in page. The one on top is the last
// showing one in stacking order that lies over the window; with none, the
// main screen itself is on top and Escape does nothing. A screen that was
// fully shown at the last Escape and has moved since is on its way out: a
// second Escape pressed while it slides goes to the screen below.
class Shortcuts : public QObject {
  public:
    struct Actions {
        std::function<void()> togglePlayback;
        std::function<void()> openSearch;
        std::function<void()> focusSearch;
        std::function<void()> previousTrack;
        std::function<void()> nextTrack;
        QPointer<QWidget> searchScreen;
    };

    // Watches the keys of `window` (through the application's event filter,
    // so the keys are seen before the widget with the keyboard acts on them).
    Shortcuts(QWidget& window, QWidget& screens, Actions actions);
    ~Shortcuts() override;

    // The keys of the program's main screen.
    static std::unique_ptr<Shortcuts> forMainScreen(QWidget& window, ViewController& screen,
                                                    Shared& shared);

    // The screen on top, or none when the main screen is.
    QWidget* topScreen() const;
    // Whether `widget` takes typed text (a space must reach it).
    static bool takesText(const QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The full-window screen that holds `widget`, or none.
    QWidget* screenOf(const QWidget* widget) const;
    bool escape(QWidget* receiver);
    bool isLeaving(const QWidget* screen) const;
    // Notes which screens lie fully over the window as an Escape is handled.
    void rememberShownScreens();

    QPointer<QWidget> window_;
    QPointer<QWidget> screens_;
    Actions actions_;
    bool routing_ = false;
    std::vector<QPointer<QWidget>> shownAtEscape_;
    QElapsedTimer sinceEscape_;
};

}  // namespace plastinka::app
