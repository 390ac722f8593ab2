// What assistive technology reads from the kit's widgets, through Qt's
// accessibility interfaces (the same ones the AT-SPI bridge serves).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>

#include "images/Artwork.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUDView.h"

namespace plastinka::ui {
namespace {

// Asks Qt's accessibility layer for the interface it serves for a widget. The helpers below use
// the result without a null check, so every widget passed to them must have one.
QAccessibleInterface* a11y(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Name is the text a screen reader announces for the widget. Description is the extra hint, which
// these tests expect to hold placeholders and image resource names.
QString name(QObject* object) { return a11y(object)->text(QAccessible::Name); }
QString description(QObject* object) { return a11y(object)->text(QAccessible::Description); }

// Flattens a parent's children into (role, name) pairs in child order, so a whole bar, sheet or
// list can be compared in one expectation. Children flagged invisible are skipped, which keeps
// widgets that are not on screen out of the comparison.
std::vector<std::pair<QAccessible::Role, QString>> children(QAccessibleInterface* parent) {
    std::vector<std::pair<QAccessible::Role, QString>> out;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child->state().invisible) continue;
        out.emplace_back(child->role(), child->text(QAccessible::Name));
    }
    return out;
}

// Each text is read after it changes, so the name must follow the widget's current text and not
// the text it was built with.
TEST(KitAccessibility, PaintedTextsReadAsTheirCurrentText) {
    Label label("Альбомы");
    EXPECT_EQ(a11y(&label)->role(), QAccessible::StaticText);
    label.setText("Загрузки");
    EXPECT_EQ(name(&label), "Загрузки");

    BadgeView badge;
    badge.setText("7");
    EXPECT_EQ(a11y(&badge)->role(), QAccessible::StaticText);
    EXPECT_EQ(name(&badge), "7");

    RnProgressHUDView hud(nullptr);
    hud.setStatus("Загрузка...");
    EXPECT_EQ(name(&hud), "Загрузка...");

    TextField field;
    field.setPlaceholderText("Наименование");
    // The placeholder is expected as the description, not the name, of the editable text.
    EXPECT_EQ(a11y(&field)->role(), QAccessible::EditableText);
    EXPECT_EQ(description(&field), "Наименование");
}

// Both widgets go through the same steps. First comes the default name, then a name set by hand
// replaces it. Then the description follows the resource name carried by the image, and is empty
// for a null image.
TEST(KitAccessibility, ImagesReadAsTheirResourceNameKeptCurrent) {
    ImageView view(artwork::image("list1.png"));
    ImageButton button(artwork::image("top_button10.png"));
    struct Case {
        QWidget* widget;
        QAccessible::Role role;
        QString defaultName;
        std::function<void(const QImage&)> setImage;
    };
    const Case cases[] = {
        {&view, QAccessible::Graphic, "Изображение", [&](const QImage& i) { view.setImage(i); }},
        {&button, QAccessible::Button, "Кнопка", [&](const QImage& i) { button.setImage(i); }},
    };
    // SCOPED_TRACE tags any failure with the case's default name, so a report shows which widget
    // failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultName.toStdString());
        EXPECT_EQ(a11y(c.widget)->role(), c.role);
        EXPECT_EQ(name(c.widget), c.defaultName);
        c.widget->setAccessibleName("Состояние");
        EXPECT_EQ(name(c.widget), "Состояние");

        c.setImage(artwork::image("list3.png"));
        EXPECT_EQ(description(c.widget), "list3.png");
        c.setImage(QImage());
        EXPECT_EQ(description(c.widget), "");
        // An image from elsewhere (a shared pixmap) carries no name: the
        // description the screen gives stands.
        c.widget->setAccessibleDescription("list2.png");
        c.setImage(QPixmap::fromImage(artwork::image("list2.png")).toImage());
        EXPECT_EQ(description(c.widget), "list2.png");
    }
}

TEST(KitAccessibility, ButtonsBarsAndSheetsReadTheirTitlesAndButtons) {
    NavigationBar bar;
    bar.setTitle("Плейлисты");
    bar.setLeftBorderedButton("Назад");
    bar.setRightSystemButton(BarButton::SystemItem::Add);
    // Showing the bar first matters: widgets not yet shown are flagged invisible, and children()
    // would drop the title and both buttons.
    bar.show();
    EXPECT_EQ(a11y(&bar)->role(), QAccessible::ToolBar);
    using Children = std::vector<std::pair<QAccessible::Role, QString>>;
    // The expected order is title, left button, right button. The system Add item reads as its
    // label "Добавить".
    EXPECT_EQ(children(a11y(&bar)), (Children{{QAccessible::StaticText, "Плейлисты"},
                                              {QAccessible::Button, "Назад"},
                                              {QAccessible::Button, "Добавить"}}));
    bar.setTitle("Поиск");
    EXPECT_EQ(children(a11y(&bar)).front().second, "Поиск");

    QWidget screen;
    screen.resize(320, 460);
    screen.show();
    auto* sheet = new ActionSheet("Удалить запись?", "Отмена", "Удалить", {"Скачать"});
    sheet->showInView(&screen);
    EXPECT_EQ(a11y(sheet)->role(), QAccessible::Dialog);
    // Child 0 is the title, then come the destructive button, the other buttons and the cancel
    // button last. So a button's child index is one more than its delegate index.
    EXPECT_EQ(children(a11y(sheet)), (Children{{QAccessible::StaticText, "Удалить запись?"},
                                               {QAccessible::Button, "Удалить"},
                                               {QAccessible::Button, "Скачать"},
                                               {QAccessible::Button, "Отмена"}}));
    int clicked = -1;
    sheet->setDelegate([&](int index) { clicked = index; });
    // Child 2 is "Скачать". Pressing it through the action interface must reach the delegate as
    // button index 1, the same as a click.
    QAccessibleInterface* download = a11y(sheet)->child(2);
    download->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked, 1);
}

TEST(KitAccessibility, TheSliderIsReadAndSetThroughItsValue) {
    // The subclass records the touch hooks, so the test can see that a value set through
    // accessibility is wrapped in a began/ended pair like a drag.
    class Recording : public Slider {
      public:
        std::vector<std::string> events;

      protected:
        void touchesBegan() override { events.push_back("began"); }
        void touchesEnded() override { events.push_back("ended"); }
    } slider;
    slider.setMaximumValue(200);
    slider.setValue(50);
    std::vector<double> reports;
    slider.setValueChangedAction([&](Slider& s) { reports.push_back(s.value()); });

    QAccessibleValueInterface* value = a11y(&slider)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 50);
    EXPECT_EQ(value->maximumValue().toDouble(), 200);
    value->setCurrentValue(500.0);  // clamped, and told as the user's change
    EXPECT_EQ(slider.value(), 200);
    // Exactly one report is expected, and it carries the clamped 200, not the 500 that was asked
    // for.
    EXPECT_EQ(reports, std::vector<double>{200});
    EXPECT_EQ(slider.events, (std::vector<std::string>{"began", "ended"}));
}

// Busy must track the animation both ways: off at first, on after start, off again after stop.
TEST(KitAccessibility, TheSpinnerIsBusyWhileItTurns) {
    ActivityIndicatorView spinner;
    EXPECT_FALSE(a11y(&spinner)->state().busy);
    spinner.startAnimating();
    EXPECT_TRUE(a11y(&spinner)->state().busy);
    spinner.stopAnimating();
    EXPECT_FALSE(a11y(&spinner)->state().busy);
}

// A sectioned table whose cells hold a label with the row's number.
class Numbered : public TableViewDataSource {
  public:
    explicit Numbered(TableView& table) : table_(table) {}
    // Two sections of fifty rows are far more than a 200-point-high table shows at 50 points a
    // row, so scrolling must reuse cells.
    int numberOfSectionsInTableView() override { return 2; }
    int numberOfRowsInSection(int) override { return 50; }
    QString titleForHeaderInSection(int s) override { return s == 0 ? "Первая" : "Вторая"; }
    // A reused cell comes back under identifier "c". A new cell gets a single Label as the only
    // child of its content view. The dynamic_cast below takes that first child and rewrites its
    // text for every row, so a reused cell reads as the row it now shows.
    TableViewCell* cellForRowAtIndexPath(IndexPath ip) override {
        TableViewCell* cell = table_.dequeueReusableCellWithIdentifier("c");
        if (!cell) {
            cell = new TableViewCell("c");
            new Label(cell->contentView());
        }
        dynamic_cast<Label*>(cell->contentView()->children().front())
            ->setText(QString("%1.%2").arg(ip.section).arg(ip.row));
        return cell;
    }

  private:
    TableView& table_;
};

TEST(KitAccessibility, TheTableListsTheRowsOnScreenAsTheyScroll) {
    ManualMainQueue queue;
    TableView table(queue);
    table.setAccessibleName("Записи");
    Numbered rows(table);
    table.setDataSource(&rows);
    table.setRowHeight(50);
    table.resize(320, 200);
    table.show();
    table.reloadData();

    // The list interface is queried on the viewport, not on the table, yet it must carry the name
    // set on the table.
    QAccessibleInterface* list = a11y(table.viewport());
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Записи");
    using Children = std::vector<std::pair<QAccessible::Role, QString>>;
    // On the first screen, section 0's header is read as a Heading, followed by rows 0.0 to 0.3,
    // each named by its label's text.
    EXPECT_EQ(children(list), (Children{{QAccessible::Heading, "Первая"},
                                        {QAccessible::ListItem, "0.0"},
                                        {QAccessible::ListItem, "0.1"},
                                        {QAccessible::ListItem, "0.2"},
                                        {QAccessible::ListItem, "0.3"}}));

    // Far down, the cells are the same objects reused: they read as their
    // new rows, the second section's header sits on top, and no cell kept
    // for reuse is listed.
    table.setContentOffset(table.rectForRowAtIndexPath({1, 10}).top());
    EXPECT_EQ(children(list), (Children{{QAccessible::Heading, "Вторая"},
                                        {QAccessible::ListItem, "1.10"},
                                        {QAccessible::ListItem, "1.11"},
                                        {QAccessible::ListItem, "1.12"},
                                        {QAccessible::ListItem, "1.13"}}));
    // childCount must agree with the filtered list. Five means that cells kept for reuse are not
    // counted by the interface itself, not only skipped by children().
    EXPECT_EQ(list->childCount(), 5);
    // indexOfChild must invert child(): the interface at index 3 maps back to 3.
    EXPECT_EQ(list->indexOfChild(list->child(3)), 3);

    // The selection is made without animation and with ScrollPosition::None, so the list stays
    // put. Row 1.11 is then child 2, after the heading and 1.10.
    table.selectRowAtIndexPath({1, 11}, false, ScrollPosition::None);
    QAccessibleInterface* selected = list->child(2);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(QAccessible::Name), "1.11");
    EXPECT_TRUE(selected->state().selected);
    // Only the selected row reports the selected state. Its neighbour 1.10 does not.
    EXPECT_FALSE(list->child(1)->state().selected);
}

}  // namespace
}  // namespace plastinka::ui
