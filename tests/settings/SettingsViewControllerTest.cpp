// The settings screen against the real local service, over a real documents
// folder and settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>
#include <set>

#include "DefaultSettings.h"
#include "ServiceFixture.h"
#include "TempFolder.h"
#include "core/AppDelegate.h"
#include "core/Shared.h"
#include "library/OfflineStore.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/transport/CookieStore.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RoundedRectButton.h"
#include "settings/SettingsViewController.h"
#include "settings/StorageSpace.h"

namespace plastinka {
namespace {

using testing::fault;
using testing::FaultRule;
using testing::TempFolder;

// Each test gets a fresh AppDelegate over a temporary home folder, a token already held in both
// shared state and the settings file, an OfflineStore wired into the services, and a hidden
// settings screen inside a 320x460 window.
class SettingsScreenTest : public testing::ServiceFixture {
  protected:
    // The token goes into shared state and onto disk before the screen is built, so the sign-out
    // test can watch both change. Cookies are cleared last because CookieStore::shared() is one
    // store for the whole run, and a cookie left by an earlier test must not carry into this one.
    void SetUp() override {
        ServiceFixture::SetUp();
        app = std::make_unique<AppDelegate>(home.path(), defaultSettingsFile());
        app->shared().access_token = token;
        app->shared().user_id = "1";
        app->setSettingValue("access_token", token);
        // This must succeed, because storedToken() reads the token back from settings.plist rather
        // than from memory.
        ASSERT_TRUE(app->writeSettingFile());
        app->shared().viewController = &mainScreen;
        offline = std::make_unique<OfflineStore>(app->shared(), services);
        // The store is hooked into the services before the screen is constructed from them.
        services.offline = offline.get();
        window.resize(320, 460);
        screen = new SettingsViewController(app->shared(), services, &window);
        // The screen starts hidden. Each test shows it with present(), and several tests later
        // check that it hides itself again.
        screen->hide();
        // Counts every write of the space line, so a test can tell when a measurement has
        // finished.
        screen->setSpaceLineObserver([this] { ++spaceLines; });
        window.show();
        CookieStore::shared().deleteAllCookies();
    }
    // The base TearDown runs first and lets in-flight answers reach the main queue while the
    // screen still exists. Only then is the screen deleted.
    void TearDown() override {
        ServiceFixture::TearDown();
        delete screen;
    }

    Shared& shared() { return app->shared(); }
    // Returns paths relative to home as a set, so traversal order does not matter. Folders appear
    // too: "sub" as well as "sub/303.mp3".
    std::set<std::string> filesBelowHome() {
        auto names = files::subpaths(home.path());
        return {names.begin(), names.end()};
    }
    // A missing file, a root that is not a dictionary, or a missing key all give "(none)", which
    // never equals a real token.
    std::string storedToken() {
        auto stored = plist::readFile((home.path() / "settings.plist").string());
        const plist::Dictionary* settings = stored ? stored->dictionary() : nullptr;
        // The default iterator is used only when settings is null, and the && in the return
        // short-circuits before it is compared.
        auto it = settings ? settings->find("access_token") : plist::Dictionary::const_iterator();
        return settings && it != settings->end() ? it->second.text() : "(none)";
    }

    TempFolder home;
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<OfflineStore> offline;
    testing::CountingMainScreen mainScreen;
    QWidget window;
    // Created with window as its parent, but deleted explicitly in TearDown.
    SettingsViewController* screen = nullptr;
    int spaceLines = 0;
};

// Before present(), the label shows "..." even though files exist, because nothing has been
// measured yet.
TEST_F(SettingsScreenTest, TheSpaceLineReadsDotsUntilTheFirstMeasurementIsIn) {
    // A 1.5 MB file plus a 4096-byte file in a subfolder put the used total in the MB range, which
    // the " MB" suffix check below relies on.
    home.file("101.mp3", 1024 * 1024 + 512 * 1024);
    home.file("sub/202.mp3", 4096);
    EXPECT_EQ(screen->size_label()->text(), "...");

    screen->present();
    // Waits for exactly the first measurement.
    ASSERT_TRUE(waitFor([&] { return spaceLines == 1; }));
    const QString line = screen->size_label()->text();
    // The expected amount comes from the same folderSize and formattedFileSize functions, so the
    // test checks the line's layout against the real tree instead of a hard-coded number.
    const QString used = QString::fromStdString(formattedFileSize(folderSize(home.path())));
    EXPECT_TRUE(line.startsWith("Занято: " + used + "   Доступно: ")) << line.toStdString();
    EXPECT_TRUE(used.endsWith(" MB")) << used.toStdString();
    // The available half reflects the volume's free space, which varies by machine. Only its shape
    // is checked: GB with three decimals or MB with two, matching formattedFileSize's rules.
    const QString available = line.section("   Доступно: ", 1);
    EXPECT_TRUE(
        QRegularExpression("^\\d+\\.\\d{3} GB$|^\\d+\\.\\d{2} MB$").match(available).hasMatch())
        << line.toStdString();

    // Updates that come while a measurement runs end in one more, taken
    // after the change.
    home.file("303.mp3", 3 * 1024 * 1024);
    // Two calls in a row. The text awaited below must include the new 3 MB file.
    screen->update();
    screen->update();
    ASSERT_TRUE(waitFor([&] {
        return screen->size_label()->text().startsWith(
            "Занято: " + QString::fromStdString(formattedFileSize(folderSize(home.path()))));
    }));
    // Once late measurements have had time to land, the two update() calls together may have added
    // at most two lines to the first one.
    settle(0.3);
    EXPECT_LE(spaceLines, 3);
}

// The screen asks users.get for the photo, then loads and shows it over the full width.
TEST_F(SettingsScreenTest, ThePhotoComesFromUsersGet) {
    screen->present();
    ASSERT_TRUE(waitFor([&] { return !screen->avatar_image()->image().isNull(); }));
    // Exactly one request, carrying the user id and token set in SetUp and the four photo fields.
    auto sent = service->requests("/method/users.get");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("uids"), "1");
    EXPECT_EQ(sent[0].param("access_token"), token);
    EXPECT_EQ(sent[0].param("fields"), "photo,photo_medium,photo_big,photo_rec");
    // The service's own photo of the user (the image may come from the
    // loader's cache when an earlier test loaded it).
    auto photo = service->get("/photo/1_200.png");
    ASSERT_EQ(photo.status, 200);
    // The expected pixels are decoded from the bytes the service serves for this user's photo.
    QImage expected = QImage::fromData(QByteArray::fromStdString(photo.body));
    ASSERT_FALSE(expected.isNull());
    // Both images are converted to ARGB32, so a difference in decoded pixel format cannot fail the
    // comparison.
    EXPECT_EQ(screen->avatar_image()->image().convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
    // The photo starts 44 pixels down and is 320 by 156, cropped to fill.
    EXPECT_EQ(screen->avatar_image()->geometry(), QRect(0, 44, 320, 156));
    EXPECT_EQ(screen->avatar_image()->contentMode(), ui::ImageView::ContentMode::AspectFill);
    // A zero count means every request the screen made has finished.
    EXPECT_EQ(indicator.count(), 0);
    // For a look by eye: PLASTINKA_SCREENSHOT_DIR=DIR saves the screen.
    if (const char* dir = std::getenv("PLASTINKA_SCREENSHOT_DIR")) {
        // The screenshot waits for the space line and lets the queue advance first, so the saved
        // picture is complete.
        ASSERT_TRUE(waitFor([&] { return spaceLines >= 1; }));
        queue.advance(0.3);
        EXPECT_TRUE(screen->grab().save(QString::fromUtf8(dir) + "/settings.png"));
    }
}

// Each case makes the next users.get answer go wrong in one way. The avatar must stay empty, and
// the request count must match what the answer allows.
TEST_F(SettingsScreenTest, NoPhotoAndNoCrashWhenTheAnswerOrThePhotoIsWrong) {
    const std::string base = service->baseUrl();
    struct Case {
        const char* name;
        std::function<void(FaultRule&)> shape;
        bool photoRequested;
    };
    // Turns a body text into a shape that replaces the answer's body.
    auto body = [](std::string text) { return [text](FaultRule& f) { f.body = text; }; };
    // photoRequested marks cases whose answer names a photo URL, so a second request for that URL
    // is expected. All other cases must stop after users.get.
    const Case cases[] = {
        {"no photo field", body(R"({"response":[{"uid":1,"first_name":"A"}]})"), false},
        {"photo not a text", body(R"({"response":[{"uid":1,"photo_big":17}]})"), false},
        {"no users", body(R"({"response":[]})"), false},
        {"error", body(R"({"error":{"error_code":5,"error_msg":"User authorization failed"}})"),
         false},
        {"not JSON", [](FaultRule& f) { f.notJson = true; }, false},
        {"server error", [](FaultRule& f) { f.status = 500; }, false},
        {"photo missing (404)",
         body(R"({"response":[{"uid":1,"photo_big":")" + base + R"(/photo/99_200.png"}]})"), true},
        {"photo not an image",
         body(R"({"response":[{"uid":1,"photo_big":")" + base + R"(/blank.html"}]})"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears recorded requests and faults, so each case counts from zero.
        service->reset();
        service->setFault(fault("/method/users.get", c.shape));
        screen->update();
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        if (c.photoRequested) {
            // The photo request must be seen before the exact count is taken.
            ASSERT_TRUE(waitFor([&] { return service->requests().size() == 2; }));
        }
        // Settling lets any late request show up, so the exact count below also proves that
        // nothing extra was sent.
        settle(0.3);
        EXPECT_EQ(service->requests().size(), c.photoRequested ? 2u : 1u);
        EXPECT_TRUE(screen->avatar_image()->image().isNull());
    }
}

TEST_F(SettingsScreenTest, ClearingTheCacheKeepsAllButTopLevelRecordings) {
    // Lowercase .mp3 files at the top, one with an uppercase extension, a nested recording,
    // offline.json, offline_pl.json and one other JSON name.
    for (const char* name : {"101.mp3", "202.mp3", "x.MP3", "sub/303.mp3", "offline.json",
                             "offline_pl.json", "8F3A-22.json"}) {
        home.file(name);
    }
    int networkChecks = 0;
    screen->setNetworkChangeHandler([&] { ++networkChecks; });
    screen->present();
    queue.advance(0.3);
    ASSERT_TRUE(screen->isVisible());

    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    // Only the top-level lowercase .mp3 files and offline.json go. settings.plist, written in
    // SetUp, also stays.
    EXPECT_EQ(filesBelowHome(),
              (std::set<std::string>{"x.MP3", "sub", "sub/303.mp3", "offline_pl.json",
                                     "8F3A-22.json", "settings.plist"}));
    // Clearing triggers exactly one network-change call.
    EXPECT_EQ(networkChecks, 1);
    // The in-memory offline list still exists but is emptied.
    ASSERT_TRUE(shared().audioOfflineJSON);
    EXPECT_EQ(shared().audioOfflineJSON->size(), 0u);
    // After clearing, the screen hides itself once the queue has run.
    queue.advance(0.3);
    EXPECT_TRUE(screen->isHidden());
}

TEST_F(SettingsScreenTest, SignOutAsksFirstAndCancellingChangesNothing) {
    // A cookie for the local service's host. The logout button's text names that host.
    Cookie cookie;
    cookie.domain = "127.0.0.1";
    cookie.name = "remixsid";
    cookie.value = "abc";
    ASSERT_TRUE(CookieStore::shared().setCookie(cookie));
    screen->present();
    // The player panel, as the main screen keeps it above the section
    // screens.
    QWidget panel(&window);
    // Lies over y 396 to 516, so the point (160, 420) checked below is inside it.
    panel.setGeometry(0, 396, 320, 120);
    panel.show();
    panel.raise();
    queue.advance(0.3);
    EXPECT_EQ(screen->logoutButton()->text(), "Выйти из 127.0.0.1");

    QTest::mouseClick(screen->logoutButton(), Qt::LeftButton);
    ui::ActionSheet* sheet = screen->actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Вы уверены?");
    EXPECT_EQ(sheet->buttonAtIndex(0)->text(), "Выйти из 127.0.0.1");
    EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex())->text(), "Назад");
    // The sheet covers the whole window, above the player panel that lies
    // over the lower part of every section screen.
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->geometry(), window.rect());
    // The hit test at that point must land on the sheet's cancel button or one of its children,
    // which shows the sheet sits above the panel.
    QWidget* hit = window.childAt(160, 420);
    QAbstractButton* cancel = sheet->buttonAtIndex(sheet->cancelButtonIndex());
    EXPECT_TRUE(hit == cancel || cancel->isAncestorOf(hit));
    // Cancelling must leave everything alone: the token in memory and on disk, the cookie, no auth
    // check, and the screen still shown.
    QTest::mouseClick(sheet->buttonAtIndex(sheet->cancelButtonIndex()), Qt::LeftButton);
    queue.advance(0.5);
    EXPECT_EQ(shared().access_token, token);
    EXPECT_EQ(storedToken(), token);
    EXPECT_EQ(CookieStore::shared().cookies().size(), 1u);
    EXPECT_EQ(mainScreen.checks, 0);
    EXPECT_TRUE(screen->isVisible());

    QTest::mouseClick(screen->logoutButton(), Qt::LeftButton);
    sheet = screen->actionSheet();
    ASSERT_NE(sheet, nullptr);
    // Index 0 signs out at once, before the queue runs. The token is replaced by the same marker
    // in memory and in settings.plist, cookies are deleted, and the main screen is asked once to
    // check auth. Hiding follows later.
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_EQ(shared().access_token, "***");
    EXPECT_EQ(storedToken(), "***");
    EXPECT_TRUE(CookieStore::shared().cookies().empty());
    EXPECT_EQ(mainScreen.checks, 1);
    queue.advance(0.5);
    EXPECT_TRUE(screen->isHidden());
}

TEST_F(SettingsScreenTest, TheRightBarButtonOpensTheMakersPage) {
    std::vector<QUrl> opened;
    // Replacing the opener records the URL instead of opening it.
    screen->setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    screen->present();
    QTest::mouseClick(screen->top_navbar()->rightButton(), Qt::LeftButton);
    // Exactly one URL is opened, and it is the config's makerPage.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString().toStdString(), config.makerPage);
}

}  // namespace
}  // namespace plastinka
