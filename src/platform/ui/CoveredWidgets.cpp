/*
 * Tracks which children of the container lie behind a screen stacked above them. Event filters on
 * the container and on each widget child call update whenever anything moves, resizes, shows,
 * hides, restacks or leaves. update first gives back entries no longer covered and then covers
 * newly covered children. Coverage is marked by a dynamic property, so isCovered can answer
 * statically for any descendant. Each entry records whether this class disabled the widget, so
 * only that is undone.
 */
#include "platform/ui/CoveredWidgets.h"

#include <QAccessible>
#include <QEvent>
#include <algorithm>

#include "platform/ui/Accessibility.h"

namespace plastinka::inline platform::ui {
namespace {

constexpr const char* kCoveredProperty = "plastinkaCovered";

void tellReader(QWidget* widget) {
    QAccessible::State changed;
    changed.offscreen = true;
    notifyStateChanged(widget, changed);
}

}  // namespace

CoveredWidgets::CoveredWidgets(QWidget* container) : container_(container) {
    container_->installEventFilter(this);
    // Children present before the watch starts are watched here; later ones arrive through
    // ChildAdded.
    for (QObject* child : container_->children()) watch(child);
}

CoveredWidgets::~CoveredWidgets() = default;

void CoveredWidgets::addScreen(QWidget* screen) {
    screens_.emplace_back(screen);
    watch(screen);
    update();
}

bool CoveredWidgets::isCovered(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget())
        if (at->property(kCoveredProperty).toBool()) return true;
    return false;
}

void CoveredWidgets::watch(QObject* child) {
    if (child->isWidgetType()) child->installEventFilter(this);
}

bool CoveredWidgets::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == container_) watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::ChildRemoved:
            if (watched == container_) update();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            if (watched != container_) update();
            break;
        default:
            break;
    }
    return false;
}

bool CoveredWidgets::coveredNow(const QWidget* child) const {
    // Only the part of the child inside the container counts: a child half outside is covered once
    // a screen holds its visible half.
    const QRect inside = child->geometry().intersected(container_->rect());
    if (inside.isEmpty()) return false;
    const QObjectList& stack = container_->children();  // bottom to top
    const auto below = stack.indexOf(const_cast<QWidget*>(child));
    if (below < 0) return false;
    for (const auto& screen : screens_) {
        if (!screen || screen == child || !screen->isVisibleTo(container_)) continue;
        // children() runs bottom to top, so a larger index means stacked above the child.
        if (stack.indexOf(screen.data()) > below && screen->geometry().contains(inside))
            return true;
    }
    return false;
}

void CoveredWidgets::update() {
    // Covering disables widgets, which moves the focus; none of that is a
    // change of frame or stacking, but the guard keeps it from looping if a
    // screen reacts by moving.
    if (updating_) return;
    updating_ = true;
    for (auto& entry : covered_)
        if (entry.widget && !coveredNow(entry.widget)) uncover(entry);
    // Drops the entries uncover has just cleared and those whose widget was deleted.
    std::erase_if(covered_, [](const Covered& entry) { return !entry.widget; });
    for (QObject* object : container_->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow() || !child->isVisibleTo(container_)) continue;
        if (child->property(kCoveredProperty).toBool() || !coveredNow(child)) continue;
        cover(child);
    }
    updating_ = false;
}

void CoveredWidgets::cover(QWidget* child) {
    // A widget the program disabled itself carries WA_ForceDisabled, so disabledHere is false and
    // uncover leaves it disabled.
    covered_.push_back({child, !child->testAttribute(Qt::WA_ForceDisabled)});
    child->setProperty(kCoveredProperty, true);
    if (covered_.back().disabledHere) child->setEnabled(false);
    tellReader(child);
}

void CoveredWidgets::uncover(Covered& entry) {
    QWidget* child = entry.widget;
    entry.widget = nullptr;
    if (child == nullptr) return;
    // An invalid QVariant removes the dynamic property instead of storing false.
    child->setProperty(kCoveredProperty, QVariant());
    if (entry.disabledHere) child->setEnabled(true);
    tellReader(child);
}

}  // namespace plastinka::platform::ui
