// The "Кэш" screen: rows and badge from the download tables, the slide in
// and out, and a picture of it for review.
#include <gtest/gtest.h>

#include <QImage>
#include <array>

#include "OfflineTestSupport.h"
#include "library/DownloadsListCell.h"
#include "library/DownloadsViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"

namespace plastinka {
namespace {

using testing::BadgeOnlyMainScreen;
using testing::StoreWorld;

// Builds a download record whose url embeds the aid, so each record gets its own url, and that url
// is the key the Screen helpers use in the shared downloads and status tables.
json::Value record(int aid, const char* artist, const char* title) {
    return json::Value::dictionary({
        {"aid", json::Value::int64(aid)},
        {"artist", json::Value::string(artist)},
        {"title", json::Value::string(title)},
        {"url", json::Value::string("http://127.0.0.1:9/audio/" + std::to_string(aid) + ".mp3")},
    });
}

// Bundles the store world, a main screen that only shows the badge, and the downloads screen under
// test, which is held as a raw pointer and created with the window passed in.
struct Screen {
    StoreWorld world;
    BadgeOnlyMainScreen main{&world.window};
    DownloadsViewController* screen = nullptr;

    Screen() {
        // Set before the downloads screen is constructed, so that screen is built against the
        // badge-only main screen whose badge badge() reads.
        world.shared.viewController = &main;
        screen = new DownloadsViewController(world.shared, world.services, &world.window);
        // The screen starts hidden, which the hidden-screen test relies on; present() later slides
        // it in.
        screen->hide();
        // As the main screen listens to the store.
        world.store->setDownloadsChangedObserver(
            [this](const OfflineStore::DownloadChange&) { screen->update(); });
        // Both store observers refresh the screen, so a download started through the store reaches
        // rows and badge without the test calling update() itself.
        world.store->setProgressObserver([this] { screen->update(); });
        world.window.show();
    }
    // Writes straight into the shared tables, keyed by url, without going through the store, so
    // the screen shows it only after the next update(); a percent of 42 shows as "42 %".
    void add(const json::Value& r, int percent) {
        const std::string url(r.find("url")->asString());
        world.shared.downloads[url] = r;
        world.shared.downloadsStatus[url] = percent;
    }
    void remove(const json::Value& r) {
        const std::string url(r.find("url")->asString());
        world.shared.downloads.erase(url);
        world.shared.downloadsStatus.erase(url);
    }
    // (title, artist, percentage text) of each row.
    std::vector<std::array<std::string, 3>> rows() {
        std::vector<std::array<std::string, 3>> out;
        ui::TableView* list = screen->list();
        // Reads section 0 only; a cell of another type becomes a row of "?" so a wrong cell shows
        // up in the comparison instead of crashing.
        for (int i = 0; i < list->numberOfRowsInSection(0); ++i) {
            auto* cell = dynamic_cast<DownloadsListCell*>(list->cellForRowAtIndexPath({0, i}));
            if (!cell) {
                out.push_back({"?", "?", "?"});
                continue;
            }
            out.push_back({cell->label()->text().toStdString(),
                           cell->detail_label()->text().toStdString(),
                           cell->num_label()->text().toStdString()});
        }
        return out;
    }
    std::string badge() const {
        return main.badge()->isHidden() ? "hidden" : main.badge()->text().toStdString();
    }
};

using Rows = std::vector<std::array<std::string, 3>>;

TEST(DownloadsScreen, RowsAndBadgeFollowTheDownloads) {
    Screen s;
    s.screen->update();
    EXPECT_EQ(s.rows(), Rows{});
    EXPECT_EQ(s.badge(), "hidden");

    const auto first = record(1, "Кино", "Группа крови");
    const auto second = record(2, "Artist", "Title");
    s.add(first, 42);
    // A download at 0 percent still gets a row, shown as "0 %", and counts toward the badge.
    s.add(second, 0);  // not reported yet
    s.screen->update();
    EXPECT_EQ(s.rows(), (Rows{{"Группа крови", "Кино", "42 %"}, {"Title", "Artist", "0 %"}}));
    EXPECT_EQ(s.badge(), "2");

    s.remove(first);
    // Only the status entry changes here, and the next update() shows the new percentage on the
    // remaining row.
    s.world.shared.downloadsStatus[std::string(second.find("url")->asString())] = 100;
    s.screen->update();
    EXPECT_EQ(s.rows(), (Rows{{"Title", "Artist", "100 %"}}));
    EXPECT_EQ(s.badge(), "1");

    s.remove(second);
    s.screen->update();
    EXPECT_EQ(s.rows(), Rows{});
    EXPECT_EQ(s.badge(), "hidden");
}

TEST(DownloadsScreen, StartingADownloadCountsOnTheBadgeWhileTheScreenIsHidden) {
    Screen s;
    // A port nothing listens on: the download fails quickly.
    ASSERT_TRUE(s.world.store->startTrackDownload(record(3, "A", "B")));
    EXPECT_TRUE(s.screen->isHidden());
    EXPECT_EQ(s.badge(), "1");
    EXPECT_EQ(s.rows(), (Rows{{"B", "A", "0 %"}}));
    ASSERT_TRUE(s.world.queue.runUntil([&] { return s.world.shared.downloads.empty(); }, 30));
    EXPECT_EQ(s.badge(), "hidden");
    EXPECT_EQ(s.rows(), Rows{});
}

TEST(DownloadsScreen, SlidesInAndOutInAFifthOfASecond) {
    Screen s;
    s.screen->present();
    EXPECT_FALSE(s.screen->isHidden());
    // Off screen the centre is at x 480 and fully in at 160; after 0.1 of the 0.2 second slide it
    // must lie strictly between.
    EXPECT_EQ(ui::SectionSlide::centre(s.screen), QPointF(480, 230));
    s.world.queue.advance(0.1);
    const double halfway = ui::SectionSlide::centre(s.screen).x();
    EXPECT_GT(halfway, 160);
    EXPECT_LT(halfway, 480);
    s.world.queue.advance(0.1);
    EXPECT_EQ(ui::SectionSlide::centre(s.screen), QPointF(160, 230));

    ASSERT_TRUE(s.screen->top_navbar()->leftButton());
    EXPECT_EQ(s.screen->top_navbar()->title(), "Кэш");
    EXPECT_EQ(s.screen->top_navbar()->leftButton()->text(), "Назад");
    // The back button slides the screen out again; after another 0.2 seconds it is back at 480 and
    // hidden.
    s.screen->top_navbar()->leftButton()->click();
    s.world.queue.advance(0.2);
    EXPECT_EQ(ui::SectionSlide::centre(s.screen), QPointF(480, 230));
    EXPECT_TRUE(s.screen->isHidden());
}

// Two downloads on screen, saved for a look by eye.
TEST(DownloadsScreen, PictureWithTwoDownloads) {
    Screen s;
    s.add(record(1, "Кино", "Группа крови"), 42);
    s.add(record(2, "Аквариум", "Город золотой"), 7);
    s.screen->present();
    // 0.3 seconds is more than the 0.2 second slide, so the grab sees the screen fully in place.
    s.world.queue.advance(0.3);
    const QImage picture = s.world.window.grab().toImage();
    const QString path = QStringLiteral(PLASTINKA_BINARY_DIR "/downloads-screen.png");
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
    // The table's colour shows below the rows, the bar above.
    EXPECT_EQ(picture.pixelColor(160, 400).rgb(), QColor(0x3B, 0x5E, 0x7C).rgb());
}

}  // namespace
}  // namespace plastinka
