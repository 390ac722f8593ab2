#include "platform/ui/KeyboardFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

#include "platform/ui/CoveredWidgets.h"
#include "platform/ui/TableView.h"

namespace plastinka::inline platform::ui {
namespace {

constexpr const char* kOutOfSightProperty = "plastinkaReachableOutOfSight";
constexpr const char* kOwnKeysProperty = "plastinkaKeepsItsOwnKeys";

bool keepsOwnKeys(const QWidget* w) {
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        if (at->property(kOwnKeysProperty).toBool()) return true;
    }
    return false;
}

bool outOfSight(const QWidget* w) {
    QRect shown = w->rect();
    for (const QWidget* at = w; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        if (at->property(kOutOfSightProperty).toBool()) return false;
        shown.translate(at->pos());
        shown = shown.intersected(at->parentWidget()->rect());
        if (shown.isEmpty()) return true;
    }
    return false;
}

// The frame: a ring drawn inside the edges of the widget it follows, over
// it, so that no neighbour and no clipping parent hides it. A QFocusFrame,
// which Qt's accessibility leaves out of the tree; it is placed here, not by
// its style, which draws no frame on this platform.
class FocusRing : public QFocusFrame {
  public:
    explicit FocusRing(QWidget* parent) : QFocusFrame(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setStyleSheet(QStringLiteral("background: transparent;"));
        hide();
    }

    void follow(QWidget* target) {
        if (target_ != target) {
            if (target_) target_->removeEventFilter(this);
            target_ = target;
            if (target_) target_->installEventFilter(this);
        }
        place();
    }
    QWidget* target() const { return isVisible() ? target_.data() : nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::ZOrderChange:
                case QEvent::ParentChange:
                    place();
                    break;
                default:
                    break;
            }
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // Dark outside, light inside: seen on the blue bars, the white
        // rows and the dark panel alike.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x10, 0x2A, 0x44), 3));
        painter.drawRoundedRect(ring, 5, 5);
        painter.setPen(QPen(QColor(0xFF, 0xC8, 0x3D), 1.6));
        painter.drawRoundedRect(ring, 5, 5);
    }

  private:
    void place() {
        QWidget* target = target_;
        if (!target || !target->isVisible() || target->isWindow() || !target->parentWidget()) {
            hide();
            return;
        }
        if (parentWidget() != target->parentWidget()) setParent(target->parentWidget());
        setGeometry(target->geometry());
        show();
        raise();
    }

    QPointer<QWidget> target_;
};

class KeyboardFocus : public QObject {
  public:
    explicit KeyboardFocus(QObject* parent) : QObject(parent) {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
    }

    void update() {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = keyboardUsed_ ? frameTargetFor(focus) : nullptr;
        if (!target) {
            if (ring_) ring_->follow(nullptr);
            return;
        }
        if (!ring_) ring_ = new FocusRing(target->parentWidget());
        ring_->follow(target);
    }
    QWidget* target() const { return ring_ ? ring_->target() : nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
                return keyPress(watched, static_cast<QKeyEvent*>(event));
            case QEvent::MouseButtonPress:
                if (keyboardUsed_) {
                    keyboardUsed_ = false;
                    update();
                }
                return false;
            default:
                return false;
        }
    }

  private:
    static QWidget* frameTargetFor(QWidget* focus) {
        if (!focus || focus->isWindow()) return nullptr;
        // Text fields show their own caret and frame.
        if (qobject_cast<QLineEdit*>(focus)) return nullptr;
        if (auto* table = dynamic_cast<TableView*>(focus)) {
            if (QWidget* cell = table->focusedCell()) return cell;
        }
        return focus;
    }

    bool keyPress(QObject* watched, QKeyEvent* key) {
        // Keys also reach Qt Quick's objects (the web page's), some on their
        // way out: nothing is asked of the receiver until it is known, by its
        // address alone, to be the widget with the keyboard or a window
        // (which gets the key when nothing has the keyboard).
        QWidget* receiver = nullptr;
        if (QWidget* focus = QApplication::focusWidget();
            focus && static_cast<QObject*>(focus) == watched) {
            receiver = focus;
        } else {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (static_cast<QObject*>(window) == watched) receiver = window;
            }
        }
        if (!receiver) return false;
        if (keepsOwnKeys(receiver)) return false;
        if (!keyboardUsed_) {
            keyboardUsed_ = true;
            update();
        }
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool tab = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier);
        if (tab || backtab) return moveFocus(receiver, tab);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            auto* button = qobject_cast<QAbstractButton*>(receiver);
            if (button && button->isEnabled() && !key->isAutoRepeat()) {
                button->click();
                return true;
            }
        }
        return false;
    }

    // Walks the window's focus chain from the widget with the keyboard,
    // skipping what cannot be seen.
    static bool moveFocus(QWidget* from, bool forward) {
        QWidget* window = from->window();
        QWidget* at = from;
        QWidget* start = from;
        do {
            at = forward ? at->nextInFocusChain() : at->previousInFocusChain();
            if (!at || at == start) break;
            if (at->window() == window && isTabReachable(at)) {
                at->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        } while (true);
        // Nothing else can take it: the key is used up all the same, so
        // that Qt's own walk does not move into a covered screen.
        return true;
    }

    QPointer<FocusRing> ring_;
    bool keyboardUsed_ = false;
};

QPointer<KeyboardFocus>& instance() {
    static QPointer<KeyboardFocus> focus;
    return focus;
}

}  // namespace

void installKeyboardFocus() {
    if (!qApp || instance()) return;
    instance() = new KeyboardFocus(qApp);
}

void takesTabFocus(QWidget* widget) { widget->setFocusPolicy(Qt::TabFocus); }

void keepsItsOwnKeys(QWidget* widget) { widget->setProperty(kOwnKeysProperty, true); }

void setReachableOutOfSight(QWidget* widget, bool reachable) {
    widget->setProperty(kOutOfSightProperty, reachable ? QVariant(true) : QVariant());
}

bool isTabReachable(const QWidget* widget) {
    if (!widget || widget->isWindow()) return false;
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
    if (widget->focusProxy()) return false;
    if (!widget->isVisible() || !widget->isEnabled()) return false;
    // A row's buttons are reached through the row's keys, not one by one.
    for (const QWidget* at = widget->parentWidget(); at && !at->isWindow(); at = at->parentWidget())
        if (dynamic_cast<const TableViewCell*>(at)) return false;
    return !CoveredWidgets::isCovered(widget) && !outOfSight(widget);
}

void updateFocusFrame() {
    if (instance()) instance()->update();
}

QWidget* focusFrameTarget() { return instance() ? instance()->target() : nullptr; }

}  // namespace plastinka::platform::ui
