#include "platform/ui/Accessibility.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QImage>
#include <QTimer>
#include <algorithm>

#include "platform/ui/AccessibilityBusGuard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButton.h"
#include "platform/ui/CoveredWidgets.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace plastinka::inline platform::ui {
namespace {

constexpr const char* kRoleProperty = "plastinkaAccessibleRole";
constexpr const char* kReadWithRowProperty = "plastinkaReadWithRow";
constexpr const char* kDecorativeProperty = "plastinkaDecorative";

// A kit widget: a role, and a name and description that fall back on what
// the widget itself shows when the screen set none.
class KitWidget : public QAccessibleWidget {
  public:
    KitWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString set = widget()->accessibleName();
            if (!set.isEmpty()) return set;
            const QString shown = shownName();
            if (!shown.isEmpty()) return shown;
        }
        if (t == QAccessible::Description) {
            const QString shown = shownDescription();
            if (!shown.isNull()) return shown;
        }
        return QAccessibleWidget::text(t);
    }

    // A widget moved out of its window's sight (a section screen slid out
    // to the right, a row scrolled out of its table) is not showing, even
    // though Qt counts it visible; nor is one under a full-window screen.
    // Judged by geometry and by what the screens cover, not by the painted
    // region, which would hide the window's whole tree from the reader.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!s.invisible && (outOfSight(widget()) || CoveredWidgets::isCovered(widget())))
            s.offscreen = true;
        return s;
    }

    std::vector<QWidget*> shownChildren() const {
        std::vector<QWidget*> out;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !qobject_cast<QFocusFrame*>(w) &&
                !w->property(kDecorativeProperty).toBool())
                out.push_back(w);
        }
        return out;
    }

    static bool outOfSight(const QWidget* w) {
        QRect shown = w->rect();
        for (const QWidget* at = w; !at->isWindow() && at->parentWidget();
             at = at->parentWidget()) {
            shown.translate(at->pos());
            shown = shown.intersected(at->parentWidget()->rect());
            if (shown.isEmpty()) return true;
        }
        return false;
    }

    // Decorative children have no place in the tree.
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto list = shownChildren();
        if (index < 0 || index >= int(list.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(list[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const auto list = shownChildren();
        const auto it = std::find(list.begin(), list.end(), child->object());
        return it == list.end() ? -1 : int(it - list.begin());
    }

  protected:
    virtual QString shownName() const { return {}; }
    // A null string leaves the description the screen set.
    virtual QString shownDescription() const { return QString(); }
};

class LabelAccessible : public KitWidget {
  public:
    explicit LabelAccessible(Label* label) : KitWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        // A label reads as the text it shows, whatever name it was given.
        if (t == QAccessible::Name) return static_cast<Label*>(widget())->text();
        return KitWidget::text(t);
    }
};

class TextPartAccessible : public KitWidget {
  public:
    explicit TextPartAccessible(TextPart* part) : KitWidget(part, QAccessible::StaticText) {}

  protected:
    QString shownName() const override { return static_cast<TextPart*>(widget())->text(); }
};

class ImageViewAccessible : public KitWidget {
  public:
    explicit ImageViewAccessible(ImageView* view) : KitWidget(view, QAccessible::Graphic) {}

  protected:
    QString shownName() const override { return QStringLiteral("Изображение"); }
    QString shownDescription() const override {
        const auto& image = static_cast<ImageView*>(widget())->image();
        if (image.isNull()) return QStringLiteral("");
        const QString name = imageResourceName(image);
        return name.isEmpty() ? QString() : name;
    }
};

// A button the kit paints: pressing it through assistive technology is a
// click (press, release inside), so touch-down buttons act too.
class ButtonAccessible : public KitWidget {
  public:
    explicit ButtonAccessible(QAbstractButton* button) : KitWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<QAbstractButton*>(widget())->click();
    }
    QAccessible::State state() const override {
        QAccessible::State s = KitWidget::state();
        auto* button = static_cast<QAbstractButton*>(widget());
        s.pressed = button->isDown();
        s.checkable = button->isCheckable();
        s.checked = button->isCheckable() && button->isChecked();
        s.focusable = button->focusPolicy() != Qt::NoFocus;
        return s;
    }
    // A toggle (shuffle) reads as one, with its checked state.
    QAccessible::Role role() const override {
        return static_cast<QAbstractButton*>(widget())->isCheckable() ? QAccessible::CheckBox
                                                                      : KitWidget::role();
    }

  protected:
    QString shownName() const override {
        const QString title = static_cast<QAbstractButton*>(widget())->text();
        return title.isEmpty() ? QStringLiteral("Кнопка") : title;
    }
};

class ImageButtonAccessible : public ButtonAccessible {
  public:
    explicit ImageButtonAccessible(ImageButton* button) : ButtonAccessible(button) {}

  protected:
    QString shownDescription() const override {
        const auto& image = static_cast<ImageButton*>(widget())->image();
        if (image.isNull()) return QStringLiteral("");
        const QString name = imageResourceName(image);
        return name.isEmpty() ? QString() : name;
    }
};

class BarButtonAccessible : public ButtonAccessible {
  public:
    explicit BarButtonAccessible(BarButton* button) : ButtonAccessible(button) {}

  protected:
    QString shownName() const override {
        auto* button = static_cast<BarButton*>(widget());
        if (button->isAddItem()) return QStringLiteral("Добавить");
        return ButtonAccessible::shownName();
    }
    QString shownDescription() const override {
        auto* button = static_cast<BarButton*>(widget());
        if (button->style() != BarButton::Style::Plain) return QString();
        const QString name = imageResourceName(button->image());
        return name.isEmpty() ? QString() : name;
    }
};

class SliderAccessible : public KitWidget, public QAccessibleValueInterface {
  public:
    explicit SliderAccessible(Slider* slider) : KitWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return KitWidget::interface_cast(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override {
        if (slider()->isEnabled()) slider()->setValueByUser(value.toDouble());
    }
    QVariant maximumValue() const override { return slider()->maximumValue(); }
    QVariant minimumValue() const override { return slider()->minimumValue(); }
    QVariant minimumStepSize() const override { return 0.0; }

  protected:
    QString shownName() const override { return QStringLiteral("Ползунок"); }

  private:
    Slider* slider() const { return static_cast<Slider*>(widget()); }
};

class NavigationBarAccessible : public KitWidget {
  public:
    explicit NavigationBarAccessible(NavigationBar* bar) : KitWidget(bar, QAccessible::ToolBar) {}

  protected:
    QString shownName() const override { return static_cast<NavigationBar*>(widget())->title(); }
};

class ActionSheetAccessible : public KitWidget {
  public:
    explicit ActionSheetAccessible(ActionSheet* sheet) : KitWidget(sheet, QAccessible::Dialog) {}

  protected:
    QString shownName() const override { return static_cast<ActionSheet*>(widget())->title(); }
};

class IndicatorAccessible : public KitWidget {
  public:
    explicit IndicatorAccessible(ActivityIndicatorView* view)
        : KitWidget(view, QAccessible::Animation) {}
    QAccessible::State state() const override {
        QAccessible::State s = KitWidget::state();
        s.busy = static_cast<ActivityIndicatorView*>(widget())->isAnimating();
        return s;
    }

  protected:
    QString shownName() const override { return QStringLiteral("Загрузка"); }
};

// A row reads as the texts of its showing labels, so a reused cell always
// reads as the row it shows now.
class CellAccessible : public KitWidget {
  public:
    explicit CellAccessible(TableViewCell* cell) : KitWidget(cell, QAccessible::ListItem) {}
    QAccessible::State state() const override {
        QAccessible::State s = KitWidget::state();
        s.selectable = true;
        s.selected = static_cast<TableViewCell*>(widget())->isSelected();
        s.focusable = true;
        s.focused = static_cast<TableViewCell*>(widget())->hasKeyboardFocus();
        return s;
    }

  protected:
    QString shownName() const override {
        QStringList texts;
        // The kit's widgets have no meta-object of their own, so the labels
        // are told apart by their C++ type.
        QStringList states;
        for (QWidget* child : widget()->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(widget())) continue;
            auto* label = dynamic_cast<Label*>(child);
            if (label && !label->text().isEmpty()) texts.append(label->text());
            if (child->property(kReadWithRowProperty).toBool() &&
                !child->accessibleName().isEmpty())
                states.append(child->accessibleName());
        }
        texts.append(states);
        return texts.join(QStringLiteral(", "));
    }
};

// The table's viewport is the list: its children are the rows and section
// headers on screen, top to bottom. Cells kept for reuse are hidden and left
// out, so the list never holds a row that is not shown.
class ListAccessible : public QAccessibleWidget {
  public:
    ListAccessible(QWidget* viewport, TableView* table)
        : QAccessibleWidget(viewport, QAccessible::List), table_(table) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return table_->accessibleName();
        if (t == QAccessible::Description) return table_->accessibleDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (!s.invisible && CoveredWidgets::isCovered(widget())) s.offscreen = true;
        return s;
    }
    int childCount() const override { return int(rows().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto list = rows();
        if (index < 0 || index >= int(list.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(list[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        const auto list = rows();
        const auto it = std::find(list.begin(), list.end(), child->object());
        return it == list.end() ? -1 : int(it - list.begin());
    }

  private:
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> out;
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && w->isVisibleTo(widget()) && !qobject_cast<QFocusFrame*>(w) &&
                w->objectName() != QLatin1String("plastinka_scroll_indicator"))
                out.push_back(w);
        }
        // Top to bottom; a section header read before the row it sits on.
        auto key = [](QWidget* w) {
            return std::pair(w->y(), dynamic_cast<TableViewCell*>(w) != nullptr);
        };
        std::stable_sort(out.begin(), out.end(),
                         [&](QWidget* a, QWidget* b) { return key(a) < key(b); });
        return out;
    }
    TableView* table_;
};

class RoleAccessible : public KitWidget {
  public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : KitWidget(widget, role) {}
};

// Qt asks for every object that takes the focus, the web view's own items
// too, whose classes QtWebEngine keeps hidden: the undefined-behaviour
// sanitizer cannot find their type information and would report the
// member call on them as a call on a wrong type. (qobject_cast would carry
// the check in its own body, out of reach of this function's attribute.)
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* kitFactory(const QString&,
                                                                      QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* w = dynamic_cast<Label*>(widget)) return new LabelAccessible(w);
    if (auto* w = dynamic_cast<TextPart*>(widget)) return new TextPartAccessible(w);
    if (auto* w = dynamic_cast<ImageView*>(widget)) return new ImageViewAccessible(w);
    if (auto* w = dynamic_cast<ImageButton*>(widget)) return new ImageButtonAccessible(w);
    if (auto* w = dynamic_cast<BarButton*>(widget)) return new BarButtonAccessible(w);
    if (auto* w = dynamic_cast<Slider*>(widget)) return new SliderAccessible(w);
    if (auto* w = dynamic_cast<NavigationBar*>(widget)) return new NavigationBarAccessible(w);
    if (auto* w = dynamic_cast<ActionSheet*>(widget)) return new ActionSheetAccessible(w);
    if (auto* w = dynamic_cast<ActivityIndicatorView*>(widget)) return new IndicatorAccessible(w);
    if (auto* w = dynamic_cast<TableViewCell*>(widget)) return new CellAccessible(w);
    if (auto* table = dynamic_cast<TableView*>(widget->parentWidget());
        table && table->viewport() == widget) {
        return new ListAccessible(widget, table);
    }
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) return new RoleAccessible(widget, QAccessible::Role(role.toInt()));
    // The window: a frame, named by its title, so a reader says what it is
    // and reads its title.
    if (widget->isWindow() && widget->metaObject() == &QWidget::staticMetaObject)
        return new RoleAccessible(widget, QAccessible::Window);
    // The table itself: a container, as Qt describes a scroll area, that
    // is not showing while out of sight or covered.
    if (dynamic_cast<TableView*>(widget)) return new RoleAccessible(widget, QAccessible::Client);
    // Plain containers, the screens among them: as Qt describes them, but
    // not showing while out of sight.
    if (widget->metaObject() == &QWidget::staticMetaObject)
        return new RoleAccessible(widget, QAccessible::Client);
    // The kit's other painted buttons (a sheet's, a cell's controls).
    if (auto* w = dynamic_cast<QAbstractButton*>(widget);
        w && w->metaObject() == &QAbstractButton::staticMetaObject) {
        return new ButtonAccessible(w);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        guardAccessibilityBus();
        installKeyboardFocus();
        return true;
    }();
    (void)installed;
}

void notifyNameChanged(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyDescriptionChanged(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyValueChanged(QWidget* widget, double value) {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void notifyStateChanged(QWidget* widget, QAccessible::State changed) {
    if (!QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void notifyFocused(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

namespace {

// The window's notification for announcements: a point in its corner that
// takes no touches and no keyboard, showing while it has something to say.
class Announcer : public QWidget {
  public:
    static constexpr int kShownMilliseconds = 4000;

    explicit Announcer(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("plastinka_announcer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(this, QAccessible::Notification);
        setGeometry(0, 0, 1, 1);
        hide();
        timer_.setSingleShot(true);
        timer_.setInterval(kShownMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    }
    void say(const QString& text) {
        // Shown anew, so that the reader hears each one.
        hide();
        setAccessibleName(text);
        show();
        raise();
        timer_.start();
    }

  private:
    QTimer timer_;
};

}  // namespace

void announce(QWidget* widget, const QString& text) {
    if (!widget || text.isEmpty()) return;
    QWidget* window = widget->window();
    auto* found = window->findChild<QWidget*>(QStringLiteral("plastinka_announcer"),
                                              Qt::FindDirectChildrenOnly);
    auto* announcer = found ? static_cast<Announcer*>(found) : new Announcer(window);
    announcer->say(text);
}

void setReadWithRow(QWidget* part) { part->setProperty(kReadWithRowProperty, true); }

void setDecorative(QWidget* widget) {
    installAccessibility();
    widget->setProperty(kDecorativeProperty, true);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    installAccessibility();
    widget->setProperty(kRoleProperty, int(role));
}

QString imageResourceName(const QImage& image) {
    return image.text(QString::fromLatin1(kImageNameKey));
}

TextPart::TextPart(QWidget* parent) : QWidget(parent) {
    installAccessibility();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The parent paints the text; a style sheet of the window must not
    // paint a background over it here.
    setStyleSheet(QStringLiteral("background: transparent;"));
}

void TextPart::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    notifyNameChanged(this);
}

}  // namespace plastinka::platform::ui
