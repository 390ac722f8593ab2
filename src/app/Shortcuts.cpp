#include "app/Shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/ViewController.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "library/SearchViewController.h"
#include "platform/ui/SearchBar.h"

namespace plastinka::inline app {

Shortcuts::Shortcuts(QWidget& window, QWidget& screens, Actions actions)
    : window_(&window), screens_(&screens), actions_(std::move(actions)) {
    if (qApp) qApp->installEventFilter(this);
}

Shortcuts::~Shortcuts() {
    if (qApp) qApp->removeEventFilter(this);
}

std::unique_ptr<Shortcuts> Shortcuts::forMainScreen(QWidget& window, ViewController& screen,
                                                    Shared& shared) {
    Actions actions;
    actions.togglePlayback = [&shared] {
        if (shared.controller) shared.controller->playButtonPress();
    };
    actions.openSearch = [&screen] { screen.searchButtonPress(); };
    actions.previousTrack = [&shared] {
        if (shared.controller) shared.controller->backwardButtonPress();
    };
    actions.nextTrack = [&shared] {
        if (shared.controller) shared.controller->forwardButtonPress();
    };
    SearchViewController* search = screen.screens().search;
    actions.focusSearch = [search] {
        if (search) search->search_Bar()->becomeFirstResponder();
    };
    actions.searchScreen = search;
    return std::make_unique<Shortcuts>(window, screen, std::move(actions));
}

bool Shortcuts::takesText(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget)) {
        return true;
    }
    // The sign-in page's fields live inside the web engine's own widget,
    // which takes text through the input method.
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

QWidget* Shortcuts::topScreen() const {
    if (!screens_) return nullptr;
    const QRect area = screens_->rect();
    const QObjectList& children = screens_->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || !child->isVisibleTo(screens_) || child->isWindow()) continue;
        // The keyboard's focus frame lies over a focused screen, not a screen.
        if (qobject_cast<QFocusFrame*>(child)) continue;
        if (child->width() < area.width() || child->height() < area.height()) continue;
        // A screen slid out to the right (or on its way in, not yet over
        // the window) is not on top, nor one sliding out.
        if (child->x() >= area.width() || isLeaving(child)) continue;
        return child;
    }
    return nullptr;
}

bool Shortcuts::isLeaving(const QWidget* screen) const {
    // A slide takes 0.2 s; a note older than that says nothing of the
    // screen's way now.
    constexpr qint64 kSlideMilliseconds = 400;
    if (!sinceEscape_.isValid() || sinceEscape_.elapsed() > kSlideMilliseconds) return false;
    if (screen->x() <= 0) return false;
    for (const QPointer<QWidget>& shown : shownAtEscape_) {
        if (shown == screen) return true;
    }
    return false;
}

void Shortcuts::rememberShownScreens() {
    // One key press passes here once for each widget it travels through: a
    // screen already on its way out stays noted as such.
    std::vector<QPointer<QWidget>> leaving;
    for (const QPointer<QWidget>& shown : shownAtEscape_) {
        if (shown && isLeaving(shown)) leaving.push_back(shown);
    }
    shownAtEscape_ = std::move(leaving);
    if (!screens_) return;
    for (QObject* object : screens_->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !qobject_cast<QFocusFrame*>(child) && child->isVisibleTo(screens_) &&
            child->x() <= 0 && child->width() >= screens_->width() &&
            child->height() >= screens_->height()) {
            shownAtEscape_.emplace_back(child);
        }
    }
    sinceEscape_.start();
}

QWidget* Shortcuts::screenOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w && w != screens_; w = w->parentWidget()) {
        if (w->parentWidget() == screens_) {
            auto* screen = const_cast<QWidget*>(w);
            const QRect area = screens_->rect();
            bool fullWindow = screen->width() >= area.width() && screen->height() >= area.height();
            return fullWindow ? screen : nullptr;
        }
    }
    return nullptr;
}

bool Shortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || routing_) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || !window_ || receiver->window() != window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    if (key->key() == Qt::Key_F && modifiers == Qt::ControlModifier) {
        QWidget* top = topScreen();
        if (!top) {
            if (actions_.openSearch) actions_.openSearch();
        } else if (top == actions_.searchScreen) {
            if (actions_.focusSearch) actions_.focusSearch();
        }
        // Search opens from the main screen only, as its button does: over
        // another section the lists and their modes would cross.
        return true;
    }
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
        modifiers == Qt::ControlModifier) {
        // In a text field the keys move by words.
        if (takesText(QApplication::focusWidget())) return false;
        const auto& step = key->key() == Qt::Key_Left ? actions_.previousTrack : actions_.nextTrack;
        if (step) step();
        return true;
    }
    if (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
        if (takesText(QApplication::focusWidget())) return false;
        if (!key->isAutoRepeat() && actions_.togglePlayback) actions_.togglePlayback();
        return true;
    }
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) return escape(receiver);
    return false;
}

bool Shortcuts::escape(QWidget* receiver) {
    QWidget* top = topScreen();
    if (!top) return false;
    // The screen on top, or something of the window outside every screen
    // (an action sheet, the panel's slider), acts on the key first; what it
    // leaves reaches the window and goes to the screen on top from there.
    if (receiver != window_) {
        QWidget* holder = screenOf(receiver);
        if (!holder || holder == top) {
            if (holder == top) rememberShownScreens();
            return false;
        }
    }
    rememberShownScreens();
    routing_ = true;
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(top, &back);
    routing_ = false;
    return true;
}

}  // namespace plastinka::app
