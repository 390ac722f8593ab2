// plastinka-gallery DIR: renders each widget of the UI kit in its states into
// PNG files in DIR, headless, so the look can be reviewed.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "SampleTrackList.h"
#include "images/Artwork.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/RoundedRectButton.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Slider.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUD.h"

using namespace plastinka;

namespace {

// Picture scale, 2.0 unless --scale gives another; main exports it as QT_SCALE_FACTOR before the
// application exists, and never lets it go below 0.5.
qreal gScale = 2.0;
// Directory every picture is written to, set by main once the arguments are checked and the
// directory is made.
QDir gOut;
// Counts only the pictures that were written, for the summary line main prints at the end.
int gWritten = 0;

// Renders the widget and its children into an image of the widget's size times its device pixel
// ratio, then writes it as NAME.png in gOut. A 320×480 window at ratio 2 gives 640×960 pixels. A
// failed write is reported on standard error and returns false, and the run goes on. A name used
// twice overwrites the earlier file.
bool save(QWidget* widget, const QString& name) {
    // Polishing first applies the style, so the picture shows the widget's final palette and
    // metrics.
    widget->ensurePolished();
    const qreal ratio = widget->devicePixelRatioF();
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter works in widget units while the pixels stay at
    // full resolution.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined bytes, so anything the render does not paint would otherwise be
    // noise instead of transparent.
    image.fill(Qt::transparent);
    // DrawWindowBackground paints each widget's background into the target even where
    // autoFillBackground is off.
    widget->render(&image, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QString path = gOut.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "plastinka-gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    ++gWritten;
    return true;
}

// At the application's device pixel ratio, as the player loads them.
QImage art(const char* name) { return artwork::image(QString::fromLatin1(name)); }

// The main screen's top bar, list and player panel, as a backdrop.
struct MainScreen {
    // Lays out a 320×480 window: the bar from 0 to 46, the 40-row list from 46 to 396, and the
    // player panel from 396 down. The widgets created here are parented to the window or to the
    // panel, so they go with it.
    explicit MainScreen(MainQueue& queue) : list(queue, 40) {
        window.resize(320, 480);
        window.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor("#3B5E7C"));
        window.setPalette(palette);
        auto* bar = new ui::ImageView(art("tab_back.png"), &window);
        bar->setGeometry(0, 0, 320, 46);
        auto* corner = new ui::ImageButton(art("corner_icon_air.png"), &window);
        corner->setGeometry(0, 0, 71, 46);
        // Four buttons at x = 80 + 60·i, which is 80, 140, 200 and 260, each 46 wide, to the right
        // of the 71-wide corner button.
        const char* buttons[] = {"top_button1.png", "top_button2.png", "top_button3.png",
                                 "top_button4.png"};
        for (int i = 0; i < 4; ++i) {
            auto* b = new ui::ImageButton(art(buttons[i]), &window);
            b->setGeometry(80 + 60 * i, 0, 46, 46);
        }
        // Created after the top buttons, so as the later sibling it is stacked over the third
        // button (200–246), which its 220–270 box overlaps.
        badge = new BadgeView(&window);
        badge->setGeometry(220, 0, 50, 26);
        badge->setWidthMode(1);
        badge->setOutline(true);
        badge->setOutlineColor(Qt::white);
        badge->setBadgeColor(QColor("#3B5E7C"));
        badge->setText("2");
        // Placed inside the corner button's 71×46 area. renderOverlay drives this spinner through
        // a NetworkActivityIndicator.
        spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorView::Style::White, &window);
        spinner->move(44, 13);
        // The list's table view is moved into the window, so it is drawn with the screen and
        // placed under the 46-high bar.
        list.tableView()->setParent(&window);
        list.tableView()->setGeometry(0, 46, 320, 350);
        panel = new QWidget(&window);
        panel->setGeometry(0, 396, 320, 120);
        auto* pattern = new ui::ImageView(art("dark-gray-pattern.jpg"), panel);
        pattern->setContentMode(ui::ImageView::ContentMode::Tile);
        pattern->setGeometry(0, 0, 320, 120);
        auto* shadow = new ui::ImageView(art("top_shadow.png"), panel);
        shadow->setGeometry(0, 0, 320, 15);
        // x positions of the five player controls, all at y 10 in the panel.
        const std::pair<int, const char*> controls[] = {{17, "top_button5.png"},
                                                        {75, "top_button6.png"},
                                                        {138, "top_button10.png"},
                                                        {198, "top_button8.png"},
                                                        {258, "top_button9.png"}};
        for (auto [x, name] : controls) {
            auto* b = new ui::ImageButton(art(name), panel);
            b->setGeometry(x, 10, 46, 46);
        }
        slider = new ui::Slider(panel);
        slider->setGeometry(50, 64, 222, 40);
        slider->setMinimumTrackTintColor(Qt::white);
        slider->setMaximumTrackTintColor(Qt::transparent);
        // A maximum of 245 and a value of 83 match the two time labels: 83 s is 01:23 and 245 s is
        // 04:05.
        slider->setMaximumValue(245);
        slider->setValue(83);
        // The labels at x 5 and 268, each 50 wide, flank the slider, which spans x 50 to 272.
        const std::pair<int, const char*> times[] = {{5, "01:23"}, {268, "04:05"}};
        for (auto [x, text] : times) {
            auto* l = new ui::Label(text, panel);
            l->setGeometry(x, 77, 50, 14);
            l->setAlignment(Qt::AlignCenter);
            l->setTextColor(QColor("#F2F2F3"));
            l->setFont(ui::Label::systemFont(10));
        }
        // Each picture's top widget is shown before it is saved, here and in every render function
        // below.
        window.show();
    }
    QWidget window;
    gallery::SampleTrackList list;
    // Kept as members, owned by the window, so callers such as renderOverlay can reach these parts
    // after construction.
    BadgeView* badge;
    ui::ActivityIndicatorView* spinner;
    QWidget* panel;
    ui::Slider* slider;
};

// Takes the same object twice from main: once as the list's queue and once as the clock to
// advance. Each state gets a fresh 320×350 frame with a 30-row list, so no selection, editing or
// scroll leaks from one picture into the next.
void renderTable(MainQueue& queue, ManualMainQueue& clock) {
    auto make = [&](std::function<void(gallery::SampleTrackList&)> state, const QString& name) {
        QWidget frame;
        frame.resize(320, 350);
        gallery::SampleTrackList list(queue, 30, &frame);
        list.tableView()->setGeometry(0, 0, 320, 350);
        frame.show();
        // Rows are loaded before the state is applied, because selecting a row or confirming a
        // delete needs the rows to exist.
        list.tableView()->reloadData();
        state(list);
        // The manual queue is advanced by 1.0 before saving, so every table picture is taken after
        // the same span of queue time.
        clock.advance(1.0);
        save(&frame, name);
    };
    make([](auto&) {}, "table_normal");
    make(
        [](auto& l) {
            // Row 3 of section 0. Row 2 is drawn as the playing track
            // (SampleTrackList::currentRow), so the selection stays apart from it.
            l.tableView()->selectRowAtIndexPath({0, 3}, false, ui::ScrollPosition::None);
        },
        "table_selected");
    make([](auto& l) { l.tableView()->setEditing(true, false); }, "table_editing");
    make(
        [](auto& l) {
            l.tableView()->setEditing(true, false);
            // The delete confirmation here falls on row 2, the playing row, while the list is in
            // editing mode.
            l.tableView()->showDeleteConfirmation({0, 2});
        },
        "table_editing_delete_confirmation");
    make(
        [](auto& l) {
            // Same confirmation without editing mode, on row 1.
            l.tableView()->showDeleteConfirmation({0, 1});
        },
        "table_swipe_delete_confirmation");
    make(
        [&](auto& l) {
            // The drag is begun before the offset moves, in the order a user's pull arrives. The
            // next case does the same at 75 instead of 40.
            l.scrollViewWillBeginDragging();
            l.tableView()->setContentOffset(-40);
        },
        "table_pulling");
    make(
        [&](auto& l) {
            l.scrollViewWillBeginDragging();
            l.tableView()->setContentOffset(-75);
        },
        "table_pulled_past_threshold");
    make(
        [&](auto& l) {
            // Loading starts first, and then the view is left 52 above its top.
            l.startLoading();
            l.tableView()->setContentOffset(-52);
        },
        "table_loading");
}

// The playlists screen's look: three titled sections, rows of 46 with an
// edit button on the lists that can be filled.
class SectionedRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    // Keeps the table only to dequeue cells from it, so the table must outlive this object.
    explicit SectionedRows(ui::TableView& table) : table_(table) {}
    int numberOfSectionsInTableView() override { return 3; }
    int numberOfRowsInSection(int section) override {
        // Sections hold 2, 2 and 3 rows.
        return section == 0 ? 2 : section == 1 ? 2 : 3;
    }
    QString titleForHeaderInSection(int section) override {
        const char* titles[] = {"vk.com", "Локальные плейлисты", "Альбомы на vk.com"};
        return QString::fromUtf8(titles[section]);
    }
    // Only the two playlist sections (1 and 2) can be edited; section 0 cannot.
    bool canEditRowAtIndexPath(ui::IndexPath ip) override { return ip.section > 0; }
    ui::TableViewCell* cellForRowAtIndexPath(ui::IndexPath ip) override {
        // The two-row sections never reach their empty third entry, because numberOfRowsInSection
        // caps them at 2.
        static const char* const names[3][3] = {{"Мои аудиозаписи", "Закачанные", ""},
                                                {"В дорогу", "Для бега", ""},
                                                {"Любимое", "Концерты", "Новое"}};
        // A reused cell already carries the label and button built below; they are found again by
        // object name instead of being rebuilt.
        auto* cell = table_.dequeueReusableCellWithIdentifier(QStringLiteral("PlayList"));
        if (!cell) {
            cell = new ui::TableViewCell(QStringLiteral("PlayList"));
            auto* label = new ui::Label(cell->contentView());
            label->setObjectName(QStringLiteral("label"));
            label->setGeometry(12, 10, 280, 24);
            label->setFont(ui::Label::systemFont(17, true));
            label->setTextColor(Qt::white);
            label->setShadow(Qt::black, QPointF(0.9, 1.2));
            auto* button = new ui::ImageButton(art("top_button13.png"), cell->contentView());
            button->setObjectName(QStringLiteral("button"));
            button->setGeometry(270, 0, 46, 46);
        }
        cell->findChild<ui::Label*>(QStringLiteral("label"))
            ->setText(QString::fromUtf8(names[ip.section][ip.row]));
        // Set on every call, because a reused cell may come from a section with the other
        // visibility.
        cell->findChild<ui::ImageButton*>(QStringLiteral("button"))->setVisible(ip.section > 0);
        return cell;
    }

  private:
    ui::TableView& table_;
};

// The 320×396 frame holds the 45-high bar and, from y 46, the 350-high table.
void renderSections(MainQueue& queue) {
    QWidget frame;
    frame.resize(320, 396);
    auto* bar = new ui::NavigationBar(&frame);
    bar->setGeometry(0, 0, 320, 45);
    bar->setTitle(QStringLiteral("Плейлисты"));
    bar->setLeftBorderedButton(QStringLiteral("Назад"));
    bar->setRightSystemButton(ui::BarButton::SystemItem::Add);
    auto* table = new ui::TableView(queue, &frame);
    table->setGeometry(0, 46, 320, 350);
    table->setBackgroundColor(QColor("#3B5E7C"));
    table->setSeparatorColor(QColor("#6E889E"));
    // Lives on the stack. The data source and delegate pointers are cleared at the end because
    // this object is destroyed before the frame, and with it the table.
    SectionedRows rows(*table);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    table->setRowHeight(46);
    frame.show();
    table->reloadData();
    // Selects "В дорогу", the first local playlist, after the rows are loaded.
    table->selectRowAtIndexPath({1, 0}, false, ui::ScrollPosition::None);
    save(&frame, "table_sections");
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

// Each text gets its own 70×36 frame with the 50×26 badge at (10, 5), leaving a margin of 10 on
// the sides and 5 above and below. The last case gives ten digits to the same 50-wide badge.
void renderBadges() {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"0", "badge_0"}, {"7", "badge_7"}, {"128", "badge_128"}, {"1234567890", "badge_too_long"}};
    for (const Case& c : cases) {
        QWidget frame;
        frame.resize(70, 36);
        frame.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor("#3B5E7C"));
        frame.setPalette(palette);
        auto* badge = new BadgeView(&frame);
        badge->setGeometry(10, 5, 50, 26);
        badge->setWidthMode(1);
        badge->setOutline(true);
        badge->setOutlineColor(Qt::white);
        badge->setBadgeColor(QColor("#3B5E7C"));
        badge->setShadow(true);
        badge->setText(QString::fromLatin1(c.text));
        frame.show();
        save(&frame, QString::fromLatin1(c.name));
    }
}

// Each state builds a new main screen on the manual queue, with the HUD over its window and the
// indicator wrapping its spinner. Locals are destroyed in reverse order, so the HUD goes before
// the indicator and the indicator before the screen.
void renderOverlay(ManualMainQueue& clock) {
    auto make = [&](std::function<void(RnProgressHUD&)> state, const QString& name) {
        MainScreen screen(clock);
        ui::NetworkActivityIndicator indicator(screen.spinner);
        RnProgressHUD hud(clock, &screen.window, &indicator);
        state(hud);
        // 0.3 of queue time passes before saving, less than the 1.0 and 3.0 given to the dismiss
        // calls below.
        clock.advance(0.3);
        save(&screen.window, name);
    };
    make([](RnProgressHUD& h) { h.show(); }, "hud_spinner");
    make([](RnProgressHUD& h) { h.showWithStatus(QStringLiteral("Загрузка...")); },
         "hud_spinner_status");
    make(
        [](RnProgressHUD& h) {
            h.showWithStatus(
                QStringLiteral("Не удалось получить список аудиозаписей: сервис не отвечает"),
                RnProgressHUD::MaskBlack);
        },
        "hud_long_status_black_mask");
    make(
        [](RnProgressHUD& h) {
            h.show();
            h.dismissWithSuccess(QStringLiteral("Запись добавлена в плейлист"), 1.0);
        },
        "hud_success");
    make(
        [](RnProgressHUD& h) {
            h.showWithMaskType(RnProgressHUD::MaskGradient);
            h.dismissWithError(QStringLiteral("Ошибка загрузки"), 3.0);
        },
        "hud_error_gradient_mask");
}

void renderBars(ManualMainQueue& clock) {
    // Every bar is 320×45 and is set up before its frame is shown. The clock is used only by the
    // main-screen block at the end of this function.
    auto make = [&](std::function<void(ui::NavigationBar&)> setUp, const QString& name) {
        QWidget frame;
        frame.resize(320, 45);
        auto* bar = new ui::NavigationBar(&frame);
        bar->setGeometry(0, 0, 320, 45);
        setUp(*bar);
        frame.show();
        save(&frame, name);
    };
    make(
        [](ui::NavigationBar& b) {
            b.setTitle(QStringLiteral("Кэш"));
            b.setLeftBorderedButton(QStringLiteral("Назад"));
        },
        "navbar_back");
    make(
        [](ui::NavigationBar& b) {
            b.setTitle(QStringLiteral("Плейлисты"));
            b.setLeftBorderedButton(QStringLiteral("Назад"));
            b.setRightSystemButton(ui::BarButton::SystemItem::Add);
        },
        "navbar_add");
    make(
        [](ui::NavigationBar& b) {
            b.setTitle(QStringLiteral("Плейлист"));
            b.setLeftBorderedButton(QStringLiteral("Назад"));
            b.setRightSystemButton(ui::BarButton::SystemItem::Edit);
        },
        "navbar_edit");
    make(
        [](ui::NavigationBar& b) {
            b.setTitle(QStringLiteral("Очень длинное название плейлиста"));
            b.setLeftBorderedButton(QStringLiteral("Назад"));
            b.setRightSystemButton(ui::BarButton::SystemItem::Done);
        },
        "navbar_done");
    make(
        [](ui::NavigationBar& b) {
            b.setTitle(QStringLiteral("Настройки"));
            b.setLeftBorderedButton(QStringLiteral("Назад"));
            b.setRightImageButton(art("velto_button.png"));
        },
        "navbar_image");

    {
        // A settings screen behind the action sheet. The tiled panel starts at 200, just under the
        // bottom shadow at 186–201; the top shadow sits at 44, right under the 44-high bar.
        QWidget frame;
        frame.resize(320, 480);
        frame.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        frame.setPalette(palette);
        auto* bar = new ui::NavigationBar(&frame);
        bar->setGeometry(0, 0, 320, 44);
        bar->setTitle(QStringLiteral("Настройки"));
        bar->setLeftBorderedButton(QStringLiteral("Назад"));
        bar->setRightImageButton(art("velto_button.png"));
        auto* panel = new ui::ImageView(art("white_gray.jpg"), &frame);
        panel->setContentMode(ui::ImageView::ContentMode::Tile);
        panel->setGeometry(0, 200, 320, 300);
        auto* top = new ui::ImageView(art("top_shadow.png"), &frame);
        top->setGeometry(0, 44, 320, 15);
        auto* bottom = new ui::ImageView(art("bottom_shadow.png"), &frame);
        bottom->setGeometry(0, 186, 320, 15);
        auto* logout = new ui::RoundedRectButton(QStringLiteral("Выйти из vk.com"), &frame);
        logout->setGeometry(40, 210, 240, 40);
        auto* clear = new ui::RoundedRectButton(QStringLiteral("Очистить кэш"), &frame);
        clear->setGeometry(40, 290, 240, 40);
        frame.show();
        auto* sheet = new ui::ActionSheet(QStringLiteral("Вы уверены?"), QStringLiteral("Назад"),
                                          QStringLiteral("Выйти из vk.com"));
        sheet->showInView(&frame);
        save(&frame, "action_sheet");
    }
    {
        // One search bar with text, and one showing only a placeholder and a cancel button. Under
        // them is a slider at 0.35 with no maximum set.
        QWidget frame;
        frame.resize(320, 130);
        frame.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor("#2A2E33"));
        frame.setPalette(palette);
        auto* search = new ui::SearchBar(&frame);
        search->setGeometry(0, 0, 320, 40);
        search->setText(QStringLiteral("Кино"));
        auto* searchCancel = new ui::SearchBar(&frame);
        searchCancel->setGeometry(0, 42, 320, 40);
        searchCancel->setPlaceholder(QStringLiteral("Поиск"));
        searchCancel->setShowsCancelButton(true);
        auto* slider = new ui::Slider(&frame);
        slider->setGeometry(50, 86, 222, 40);
        slider->setMinimumTrackTintColor(Qt::white);
        slider->setMaximumTrackTintColor(Qt::transparent);
        slider->setValue(0.35);
        frame.show();
        save(&frame, "search_bar_and_slider");
    }
    {
        // The main screen alone, with no overlay.
        MainScreen screen(clock);
        save(&screen.window, "main_screen");
    }
}

// Lays out every artwork name on a grid of 4 columns, each cell 150 wide and 90 high. Nine names
// give (9 + 3) / 4 = 3 rows, for a 600×270 sheet.
void renderArtworkSheet() {
    const QStringList names = artwork::names();
    const int columns = 4;
    const int cell = 150;
    const int rows = int((names.size() + columns - 1) / columns);
    QWidget sheet;
    sheet.resize(columns * cell, rows * 90);
    sheet.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor("#3B5E7C"));
    sheet.setPalette(palette);
    for (int i = 0; i < names.size(); ++i) {
        const int x = (i % columns) * cell;
        const int y = (i / columns) * 90;
        const QImage image = artwork::image(names[i]);
        // The size in device-independent units, so it agrees with images loaded at the
        // application's ratio.
        QSizeF size = image.deviceIndependentSize();
        // Only images wider than 140 are shrunk, to fit within 140×60 keeping their aspect. A
        // 320×46 image scales by min(140/320, 60/46) = 0.4375, to 140×20.125.
        if (size.width() > cell - 10) size.scale(cell - 10, 60, Qt::KeepAspectRatio);
        auto* backdrop = new QWidget(&sheet);
        // The backdrop spans y+4 to y+68, so its middle is at y+36, where each image is centered
        // vertically.
        backdrop->setGeometry(x + 4, y + 4, cell - 8, 64);
        backdrop->setStyleSheet(QStringLiteral("background: #2F4C66; border-radius: 4px;"));
        auto* view = new ui::ImageView(image, &sheet);
        view->setContentMode(ui::ImageView::ContentMode::AspectFit);
        view->setGeometry(int(x + (cell - size.width()) / 2), int(y + 36 - size.height() / 2),
                          int(size.width()), int(size.height()));
        auto* label = new ui::Label(names[i], &sheet);
        // The name sits at y+70 and is 16 high, ending at y+86, inside the 90-high cell.
        label->setGeometry(x, y + 70, cell, 16);
        label->setAlignment(Qt::AlignCenter);
        label->setTextColor(QColor("#F2F2F3"));
        label->setFont(ui::Label::systemFont(9));
    }
    sheet.show();
    save(&sheet, "artwork_sheet");
}

}  // namespace

int main(int argc, char** argv) {
    // Without QT_QPA_PLATFORM set (or set empty), the offscreen platform is used, so no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pictures are drawn as the player draws on a screen of that scale:
    // the scale factor is set before the application starts.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // --scale may stand anywhere, followed by its value. A non-number reads as 0 and becomes 0.5.
    // A trailing --scale with no value stays in args and fails the one-argument check below.
    if (const qsizetype at = args.indexOf(QStringLiteral("--scale"));
        at >= 0 && at + 1 < args.size()) {
        gScale = std::max(0.5, args[at + 1].toDouble());
        args.remove(at, 2);
    }
    // Qt reads QT_SCALE_FACTOR when the application starts, so it must be set before QApplication
    // is constructed.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(gScale));
    QApplication app(argc, argv);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: plastinka-gallery [--scale N] DIR\n");
        return 2;
    }
    gOut = QDir(args[0]);
    // mkpath(".") creates DIR and any missing parents; a directory that already exists passes.
    if (!gOut.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "plastinka-gallery: cannot make %s\n", qPrintable(args[0]));
        return 1;
    }
    // A single manual queue serves every render function both as the widgets' queue and as the
    // clock they advance.
    ManualMainQueue clock;
    renderTable(clock, clock);
    renderSections(clock);
    renderBadges();
    renderOverlay(clock);
    renderBars(clock);
    renderArtworkSheet();
    std::printf("plastinka-gallery: wrote %d images to %s\n", gWritten,
                qPrintable(gOut.absolutePath()));
    return 0;
}
