// A window built from the widget kit and the gallery's sample track list, for
// the end-to-end test that reads the kit through accessibility. It takes the
// same options as the program (and ignores them) so the driver can start it
// in the program's place. With --sections the list is a table in sections
// under an overlay showing its status.
#include <QApplication>

#include "SampleTrackList.h"
#include "images/Artwork.h"
#include "platform/QtMainQueue.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RoundedRectButton.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Slider.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUDView.h"

using namespace plastinka;

namespace {

// Two sections of numbered rows under their headers.
class Sections : public ui::TableViewDataSource {
  public:
    // The table is held by reference and must outlive this source; in main, sectioned is declared
    // before source, so source is destroyed first.
    explicit Sections(ui::TableView& table) : table_(table) {}
    int numberOfSectionsInTableView() override { return 2; }
    // Every section has three rows, so the table shows six rows, numbered 0 to 2 under each
    // header.
    int numberOfRowsInSection(int) override { return 3; }
    QString titleForHeaderInSection(int s) override {
        // Section 0 gets the first title and any other index gets the second.
        return s == 0 ? QStringLiteral("Альбомы") : QStringLiteral("Записи");
    }
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath ip) override {
        // A cell the table has already made under the identifier "Row" is reused; only when none
        // is available is a new one built.
        ui::TableViewCell* cell = table_.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = new ui::TableViewCell("Row");
            // The label is the content view's only child when the cell is created, which is what
            // lets front() find it here and below.
            new ui::Label(cell->contentView());
            cell->contentView()->children().front()->setProperty("geometry", QRect(10, 0, 300, 44));
        }
        // The same child is cast back to a Label on every call, so a reused cell just gets new
        // text; section 1, row 2 ends in "1.2".
        dynamic_cast<ui::Label*>(cell->contentView()->children().front())
            ->setText(QStringLiteral("Строка %1.%2").arg(ip.section).arg(ip.row));
        return cell;
    }

  private:
    ui::TableView& table_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("plastinka-kit-window");
    // The queue is created before the list and the table, which both take it, and it outlives
    // them.
    QtMainQueue queue;

    QWidget window;
    window.setWindowTitle("Plastinka");
    // The fixed 320 by 460 size matches the absolute geometries used below.
    window.setFixedSize(320, 460);
    window.setStyleSheet("background-color: #3B5E7C;");

    auto* bar = new ui::NavigationBar(&window);
    bar->setGeometry(0, 0, 320, 44);
    bar->setTitle(QStringLiteral("Мои записи"));
    bar->setLeftBorderedButton(QStringLiteral("Назад"));
    bar->setRightSystemButton(ui::BarButton::SystemItem::Add);

    auto* search = new ui::SearchBar(&window);
    search->setGeometry(0, 44, 320, 40);
    search->setPlaceholder(QStringLiteral("Исполнитель или название"));

    // Only --sections is looked for; any other argument is ignored.
    const bool sections = QApplication::arguments().contains(QStringLiteral("--sections"));
    gallery::SampleTrackList list(queue, 60, &window);
    list.tableView()->setGeometry(0, 84, 320, 250);
    list.tableView()->setAccessibleName(QStringLiteral("Записи"));
    list.tableView()->reloadData();
    // Both tables are always built, and the one not chosen is hidden, so only one fills the area
    // from y 84 to 334.
    ui::TableView sectioned(queue, &window);
    Sections source(sectioned);
    if (sections) {
        list.tableView()->hide();
        sectioned.setDataSource(&source);
        sectioned.setGeometry(0, 84, 320, 250);
        sectioned.setAccessibleName(QStringLiteral("Разделы"));
        sectioned.reloadData();
    } else {
        sectioned.hide();
    }

    // The image button changes its image when tapped, as the player's
    // buttons do.
    auto* searchButton = new ui::ImageButton(artwork::image("top_button10.png"), &window);
    searchButton->setGeometry(10, 340, 44, 44);
    searchButton->setAccessibleName(QStringLiteral("Воспроизведение"));
    searchButton->setAction(ui::ImageButton::Trigger::TouchUpInside, [](ui::ImageButton& b) {
        // The button's current image is identified by its resource name, so each TouchUpInside
        // swaps between the two images.
        const bool first = ui::imageResourceName(b.image()) == "top_button10.png";
        b.setImage(artwork::image(first ? "top_button11.png" : "top_button10.png"));
    });

    // The starting text matches the slider's starting value of 0.25, set below.
    auto* value = new ui::Label(QStringLiteral("0.25"), &window);
    value->setGeometry(266, 345, 50, 30);
    value->setTextColor(Qt::white);
    auto* slider = new ui::Slider(&window);
    slider->setGeometry(60, 345, 200, 30);
    slider->setAccessibleName(QStringLiteral("Громкость"));
    slider->setValue(0.25);
    // Two decimals keep the label's width stable, so 0.5 is shown as "0.50".
    slider->setValueChangedAction(
        [value](ui::Slider& s) { value->setText(QString::number(s.value(), 'f', 2)); });

    auto* badge = new BadgeView(&window);
    badge->setGeometry(10, 395, 44, 30);
    badge->setText(QStringLiteral("12"));

    auto* chosen = new ui::Label(QStringLiteral("Выбрано: —"), &window);
    chosen->setGeometry(190, 395, 125, 30);
    chosen->setTextColor(Qt::white);
    auto* actions = new ui::RoundedRectButton(QStringLiteral("Действия"), &window);
    actions->setGeometry(60, 395, 120, 36);
    // The window is captured by reference, which holds because it lives until main returns; each
    // click builds a new sheet.
    QObject::connect(actions, &QAbstractButton::clicked, [&window, chosen] {
        auto* sheet =
            new ui::ActionSheet(QStringLiteral("Что сделать с записью?"), QStringLiteral("Отмена"),
                                QStringLiteral("Удалить"), {QStringLiteral("Добавить в плейлист")});
        sheet->setDelegate(
            [chosen](int index) { chosen->setText(QStringLiteral("Выбрано: %1").arg(index)); });
        sheet->showInView(&window);
    });

    // A section screen slid out to the right, as the screens rest when
    // closed, and a label hidden outright: neither may read as shown.
    auto* section = new QWidget(&window);
    // x = 320 lies just past the right edge of the 320-wide window, so the section is off-screen
    // but not hidden.
    section->setGeometry(320, 0, 320, 460);
    auto* sectionTitle = new ui::Label(QStringLiteral("Настройки"), section);
    sectionTitle->setGeometry(10, 10, 300, 30);
    auto* hidden = new ui::Label(QStringLiteral("Скрытая подпись"), &window);
    hidden->setGeometry(10, 435, 300, 20);
    hidden->hide();

    if (sections) {
        auto* hud = new RnProgressHUDView(&window);
        // The HUD covers the whole window with no mask, and its panel centre (160, 230) is the
        // middle of 320 by 460.
        hud->setGeometry(window.rect());
        hud->setMaskType(RnProgressHUDView::MaskNone);
        hud->setStatus(QStringLiteral("Загрузка..."));
        hud->setPanelCentre(QPointF(160, 230));
        hud->setAlpha(1.0);
        hud->show();
    }

    window.show();
    // exec runs the event loop until the application quits and returns its exit code.
    return application.exec();
}
