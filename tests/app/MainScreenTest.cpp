// The main screen against the real local service, with the manual clock for
// its timers and the network file standing in for the network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

#include "DefaultSettings.h"
#include "LocalService.h"
#include "access/ServiceApi.h"
#include "access/SignInScreen.h"
#include "app/ViewController.h"
#include "core/AppDelegate.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "json/JSONDeserializer.h"
#include "library/AddItemsViewController.h"
#include "library/AddPlayListViewController.h"
#include "library/DownloadsViewController.h"
#include "library/LocalPlaylistStore.h"
#include "library/OfflineStore.h"
#include "library/PlayListViewController.h"
#include "library/PlayListsViewController.h"
#include "library/SearchViewController.h"
#include "library/TracksListController.h"
#include "net/NotificationCenter.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "player/SoundControlController.h"
#include "settings/SettingsViewController.h"
#include "views/BadgeView.h"
#include "views/RnProgressHUD.h"
#include "views/SectionScreen.h"

namespace plastinka {
namespace {

using testing::LocalService;

// Two kept recordings written as offline.json. Whenever a test's list comes from this file it
// shows exactly 2 rows.
constexpr const char* kDownloaded = R"([
  {"aid":901,"owner_id":1,"artist":"Offline","title":"First kept","url":"http://127.0.0.1:1/901.mp3"},
  {"aid":902,"owner_id":1,"artist":"Offline","title":"Second kept","url":"http://127.0.0.1:1/902.mp3"}
])";

// One local service for the whole suite, and a fresh home folder and services object for each
// test. The test moves timers forward itself through the manual main queue. The screen is built
// only when a test calls start(), so a test can set up settings, the offline file or the network
// first.
class MainScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        service = new LocalService();
        // One network file for the whole run: the process watches the file
        // the variable named when the first monitor started.
        char pattern[] = "/tmp/plastinka-network-XXXXXX";
        // mkdtemp fills in the X's in place, which is why the pattern is a writable array and not
        // a string literal.
        networkFolder = ::mkdtemp(pattern);
        networkFile = networkFolder / "network";
        ::setenv("PLASTINKA_NETWORK_FILE", networkFile.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
        ::unsetenv("PLASTINKA_NETWORK_FILE");
        std::filesystem::remove_all(networkFolder);
    }

    void SetUp() override {
        // Clears what the service recorded from the last test, so request counts start from
        // nothing.
        service->reset();
        char pattern[] = "/tmp/plastinka-main-XXXXXX";
        root = ::mkdtemp(pattern);
        documents = root / "home";
        ASSERT_TRUE(files::makeDirectories(documents));
        // The network file is shared by the suite, so each test starts online again whatever the
        // last one left.
        setNetwork(true);
        // Kept for logged(). The mutex lets logged() read while lines are still arriving from
        // elsewhere.
        log::setSink([this](log::Level, const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });

        std::string error;
        // The result is dereferenced without a check, so the local service's address must always
        // give a config.
        config = *ServiceConfig::forService(service->baseUrl(), &error);
        api = std::make_unique<ServiceApi>(queue, config, nullptr, &center);
        app = std::make_unique<AppDelegate>(documents, defaultSettingsFile());
        // Every geometry below is measured against 320 by 460. For example, the main list runs
        // from 46 to 396 and the sign-in page covers the whole 0,0,320,460.
        window.setFixedSize(320, 460);
        hud = std::make_unique<RnProgressHUD>(queue, &window, &indicator);
        playlists = std::make_unique<LocalPlaylistStore>(app->shared());
        services.mainQueue = &queue;
        services.notifications = &center;
        services.config = &config;
        services.api = api.get();
        services.playlists = playlists.get();
        services.hud = hud.get();
        services.networkIndicator = &indicator;
        // The store keeps its own copy of the services, so it comes last.
        offline = std::make_unique<OfflineStore>(app->shared(), services);
        services.offline = offline.get();
    }

    void TearDown() override {
        // Answers still on their way reach the main queue through the
        // decoding thread: let them arrive before the queue goes.
        queue.runUntil([this] { return indicator.count() == 0; }, 5.0);
        // A further half second after the indicator reaches zero lets late answers land before the
        // screen is destroyed.
        queue.runUntil([] { return false; }, 0.5);
        screen.reset();
        log::setSink({});
        // The sign-in page's web engine may still be writing its profile.
        std::error_code ignored;
        // The error_code form of remove_all does not throw, so a folder still being written cannot
        // fail the test here.
        std::filesystem::remove_all(root, ignored);
    }

    Shared& shared() { return app->shared(); }
    const ViewController::Screens& screens() const { return screen->screens(); }
    // The app reads the network state from the word in the shared file. An ASSERT failing inside
    // this void helper returns only from the helper, and the calling test goes on.
    static void setNetwork(bool on) {
        ASSERT_TRUE(files::writeAtomically(networkFile, on ? "online\n" : "offline\n"));
    }
    // Stores the service's token and user id 1, and writes the settings file before start(), so
    // the screen begins signed in. Without this the screen takes the newcomer path shown in
    // ANewcomersRefusedTokenLogsTheServicesMessage.
    void returningUser() {
        token = service->token();
        app->setSettingValue("access_token", token);
        app->setSettingValue("user_id", "1");
        ASSERT_TRUE(app->writeSettingFile());
    }
    // WithScreen builds the section screens at once. Later leaves them null until
    // buildSectionScreens or a section button makes them.
    void start(
        ViewController::SectionScreens sections = ViewController::SectionScreens::WithScreen) {
        screen = std::make_unique<ViewController>(shared(), services, &window);
        screen->viewDidLoad(sections);
    }
    // Every list that follows the panel, with the top it keeps.
    struct Listed {
        const char* name;
        QWidget* view;
        int top;
    };
    // 46 is the height of the top bar and 86 the search list's top below its search bar. Each
    // list's bottom is expected at the panel's top.
    std::vector<Listed> panelLists() {
        return {
            {"main", screen->list()->tableView(), 46},
            {"search", screens().search->list()->tableView(), 86},
            {"playlists", screens().playLists->list(), 46},
            {"playlist", screens().playList->list()->tableView(), 46},
            {"add items", screens().addItems->list()->tableView(), 46},
            {"downloads", screens().downloads->list(), 46},
        };
    }
    int rows() { return screen->list()->tableView()->numberOfRowsInSection(0); }
    bool waitFor(const std::function<bool()>& done) { return queue.runUntil(done, 10.0); }
    QString cornerImage() {
        return screen->corner_button()->image().text(QStringLiteral("plastinka-name"));
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const auto& line : logLines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : service->requests()) out.push_back(r.path);
        return out;
    }
    // Asks the service directly with its own token, so the expected row count does not come from
    // the screen under test.
    int demoCount() {
        auto answer = json::deserialize(
            service->get("/method/audio.get?uid=1&access_token=" + service->token()).body);
        return int(answer->find("response")->size());
    }
    // Returns an empty string when there is no overlay or it is hidden, so tests compare with ""
    // to mean the message has gone.
    QString hudStatus() {
        return hud->overlay() && hud->isVisible() ? hud->overlay()->status() : QString();
    }

    static LocalService* service;
    static std::filesystem::path networkFolder, networkFile;
    std::filesystem::path root, documents;
    // Timers scheduled on this queue fire only as far as advance() moves its clock; runUntil pumps
    // work for a span of real time.
    ManualMainQueue queue;
    NotificationCenter center;
    ServiceConfig config;
    std::unique_ptr<ServiceApi> api;
    std::unique_ptr<AppDelegate> app;
    QWidget window;
    ui::NetworkActivityIndicator indicator;
    std::unique_ptr<RnProgressHUD> hud;
    std::unique_ptr<LocalPlaylistStore> playlists;
    std::unique_ptr<OfflineStore> offline;
    Services services;
    // Reset in TearDown after the queue has drained, and at the end of each case in the loop test
    // so the next start() builds afresh.
    std::unique_ptr<ViewController> screen;
    std::string token;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

LocalService* MainScreenTest::service = nullptr;
std::filesystem::path MainScreenTest::networkFolder;
std::filesystem::path MainScreenTest::networkFile;

TEST_F(MainScreenTest, TheScreenIsLaidOutAsTheTopBarListAndBadge) {
    // Offline, so no answer arrives to change the layout while frames are checked.
    setNetwork(false);
    start();
    struct Case {
        QWidget* widget;
        QRect frame;
    };
    // Frames are x, y, width, height. The badge at 220 overlaps the downloads button (200 to 246),
    // and the list's 46 plus 350 ends at 396, where the panel begins.
    const Case cases[] = {
        {screen->corner_button(), {0, 0, 71, 46}},
        {screen->searchButton(), {80, 0, 46, 46}},
        {screen->listButton(), {140, 0, 46, 46}},
        {screen->downloadsButton(), {200, 0, 46, 46}},
        {screen->settingsButton(), {260, 0, 46, 46}},
        {screen->badge(), {220, 0, 50, 26}},
        {screen->list()->tableView(), {0, 46, 320, 350}},
    };
    // The frame's x names the failing case.
    for (const Case& c : cases) EXPECT_EQ(c.widget->geometry(), c.frame) << c.frame.x();
    EXPECT_TRUE(screen->badge()->isHidden());
    EXPECT_EQ(screen->badge()->text(), "0");
    EXPECT_EQ(screen->badge()->widthMode(), BadgeView::WidthOfText);
    EXPECT_TRUE(screen->badge()->outline());
    EXPECT_EQ(screen->searchButton()->image().text("plastinka-name"), "top_button1.png");
    EXPECT_EQ(shared().currentList, screen->list());
    EXPECT_EQ(shared().viewController, screen.get());
}

TEST_F(MainScreenTest, AReturningUserOnlineSeesTheServicesRecordings) {
    // 2 rows come from the file before any answer. The service's list, at least 40, then replaces
    // them.
    ASSERT_TRUE(files::writeAtomically(documents / "offline.json", kDownloaded));
    returningUser();
    start();
    // The downloaded list shows at once, before any answer.
    EXPECT_EQ(rows(), 2);
    const int expected = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == expected; })) << rows();
    EXPECT_GE(expected, 40);
    EXPECT_EQ(cornerImage(), "corner_icon_air.png");
    // The profile once, with the token header; the list (asked again when
    // the network monitor reports its first state, which can reach the
    // service before the profile request does).
    auto sent = service->requests("/method/");
    ASSERT_GE(sent.size(), 2u);
    int profiles = 0;
    for (const auto& request : sent) {
        if (request.path == "/method/getProfiles") {
            ++profiles;
            // The token travels in the Authorization header in the form Token token="...".
            EXPECT_EQ(request.header("Authorization"), "Token token=\"" + token + "\"");
        } else {
            EXPECT_EQ(request.path, "/method/audio.get");
            EXPECT_EQ(request.param("uid"), "1");
        }
    }
    // Only one profile request, even when the list is asked for twice.
    EXPECT_EQ(profiles, 1);
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
}

TEST_F(MainScreenTest, StartingOfflineShowsTheDownloadedListAndAsksNothing) {
    ASSERT_TRUE(files::writeAtomically(documents / "offline.json", kDownloaded));
    returningUser();
    setNetwork(false);
    start();
    // Three seconds of manual time pass with the network off, and the list stays at the 2
    // downloaded rows. The corner icon lacks the "_air" form.
    queue.advance(3.0);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(cornerImage(), "corner_icon.png");
    // The first request the service ever sees comes after the network does.
    setNetwork(true);
    ASSERT_TRUE(waitFor([&] { return cornerImage() == "corner_icon_air.png"; }));
    ASSERT_TRUE(waitFor([&] { return rows() == demoCount(); }));
    auto sent = paths();
    ASSERT_FALSE(sent.empty());
    // The first request after going online is the list itself, not a profile check.
    EXPECT_EQ(sent[0], "/method/audio.get");
}

TEST_F(MainScreenTest, LosingTheNetworkShowsTheDownloadedListTwoSecondsLater) {
    ASSERT_TRUE(files::writeAtomically(documents / "offline.json", kDownloaded));
    returningUser();
    start();
    const int online = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == online; }));

    // The corner icon changes as soon as the monitor sees the file. The list switches only on a
    // two-second timer: at 1.9 s it still shows the online rows, at 2.1 s the 2 kept rows.
    setNetwork(false);
    ASSERT_TRUE(waitFor([&] { return cornerImage() == "corner_icon.png"; }));
    queue.advance(1.9);
    EXPECT_EQ(rows(), online);
    queue.advance(0.2);
    EXPECT_EQ(rows(), 2);

    // Reset before going online, so paths() covers only the reconnect, which sends a single list
    // request.
    service->reset();
    setNetwork(true);
    ASSERT_TRUE(waitFor([&] { return cornerImage() == "corner_icon_air.png"; }));
    ASSERT_TRUE(waitFor([&] { return rows() == online; }));
    EXPECT_EQ(paths(), std::vector<std::string>{"/method/audio.get"});
}

TEST_F(MainScreenTest, ANewcomersRefusedTokenLogsTheServicesMessage) {
    // No token is stored here, so the profile check goes out with an empty token and is refused.
    start();
    ASSERT_TRUE(waitFor([&] { return logged("error: User authorization failed"); }));
    // One sign-in page covers the window.
    std::vector<SignInScreen*> pages;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (auto* page = dynamic_cast<SignInScreen*>(child)) pages.push_back(page);
    }
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->geometry(), QRect(0, 0, 320, 460));
    EXPECT_FALSE(pages[0]->isHidden());
    auto sent = service->requests("/method/getProfiles");
    ASSERT_EQ(sent.size(), 1u);
    // value_or("") lets both a missing access_token and an empty one pass.
    EXPECT_EQ(sent[0].param("access_token").value_or(""), "");
    EXPECT_TRUE(service->requests("/method/audio.get").empty());
}

TEST_F(MainScreenTest, TheListsErrorOverlayStaysItsThreeSeconds) {
    returningUser();
    testing::FaultRule listError;
    listError.path = "/method/audio.get";
    // A one-time list error. The sign-in check that follows runs again, and the second list
    // request succeeds, which gives 2 profile requests.
    listError.body = R"({"error":{"error_code":10,"error_msg":"Boom"}})";
    service->setFault(listError);
    start();
    ASSERT_TRUE(waitFor([&] { return hudStatus() == "Audio.get request error \n Boom"; }));
    // The sign-in check runs again and this time the list arrives; its
    // answer must not close the error early.
    const int online = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == online; }));
    EXPECT_EQ(service->requests("/method/getProfiles").size(), 2u);
    // The message must outlive the list's successful answer. At 2.8 s it is still shown; at 3.3 s
    // its three seconds are past.
    queue.advance(2.8);
    EXPECT_EQ(hudStatus(), "Audio.get request error \n Boom");
    queue.advance(0.5);
    EXPECT_EQ(hudStatus(), "");
}

TEST_F(MainScreenTest, AListRefusedAfterItsSignInCheckIsNotAskedForAgain) {
    returningUser();
    testing::FaultRule refusals;
    refusals.path = "/method/audio.get";
    // times = -1 refuses every list request, not just the first. The screen checks sign-in once,
    // asks once more, and then stops: 2 list and 2 profile requests.
    refusals.times = -1;
    refusals.body = R"({"error":{"error_code":201,"error_msg":"Access denied"}})";
    service->setFault(refusals);
    start();
    ASSERT_TRUE(waitFor([&] { return logged("refused again after the sign-in check"); }));
    EXPECT_EQ(hudStatus(), "Audio.get request error \n Access denied");
    // Time for a storm to show itself: nothing more is asked.
    queue.runUntil([] { return false; }, 1.0);
    EXPECT_EQ(service->requests("/method/audio.get").size(), 2u);
    EXPECT_EQ(service->requests("/method/getProfiles").size(), 2u);
    EXPECT_EQ(rows(), 0);
    // The one message keeps its three seconds, then goes.
    queue.advance(2.8);
    EXPECT_EQ(hudStatus(), "Audio.get request error \n Access denied");
    queue.advance(0.5);
    EXPECT_EQ(hudStatus(), "");

    // A load the user asks for later gets its own sign-in check again.
    screen->getMyMusic();
    ASSERT_TRUE(waitFor([&] { return service->requests("/method/getProfiles").size() == 3u; }));
    ASSERT_TRUE(waitFor([&] { return service->requests("/method/audio.get").size() == 4u; }));
    queue.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(service->requests("/method/audio.get").size(), 4u);
}

TEST_F(MainScreenTest, TheSpinnerStopsWhenANewerRequestCancelsTheListLoad) {
    struct Case {
        const char* what;
        std::function<void()> overlap;
    };
    // Two ways of overlapping an in-flight list load. Each must leave the network indicator back
    // at zero, not counting the cancelled request forever.
    const Case cases[] = {
        {"the list asked for again", [&] { screen->getMyMusic(); }},
        {"a search opened", [&] { screen->searchButtonPress(); }},
    };
    returningUser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service->reset();
        testing::FaultRule slow;
        slow.path = "/method/audio.get";
        // Each list answer is held 1.5 s by the service, so a load is still open when the overlap
        // happens.
        slow.delayMs = 1500;
        // Every list load is held: start-up may load the list twice (the
        // network's first report), the second cancelling the first.
        slow.times = -1;
        service->setFault(slow);
        start();
        // Start-up's own loads end first (the network's first report may add
        // one), so that the overlap below meets a load of its own.
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; })) << indicator.count();
        // The pause lets a load started by the network's first report appear in the count before
        // the second wait.
        queue.runUntil([] { return false; }, 0.3);
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; })) << indicator.count();
        const std::size_t before = service->requests("/method/audio.get").size();
        screen->getMyMusic();
        EXPECT_GE(indicator.count(), 1);
        // Held by the service when the second request takes the shared
        // client from it.
        ASSERT_TRUE(
            waitFor([&] { return service->requests("/method/audio.get").size() > before; }));
        c.overlap();
        EXPECT_TRUE(waitFor([&] { return indicator.count() == 0; })) << indicator.count();
        queue.runUntil([] { return false; }, 1.0);
        EXPECT_EQ(indicator.count(), 0);
        screen.reset();
    }
}

TEST_F(MainScreenTest, LeavingSearchGivesTheDownloadButtonBackItsState) {
    ASSERT_TRUE(files::writeAtomically(documents / "offline.json", kDownloaded));
    // Only 901 has an mp3 in the home folder, so it counts as downloaded and 902 does not.
    ASSERT_TRUE(files::writeAtomically(documents / "901.mp3", "ID3"));
    setNetwork(false);
    start();
    ASSERT_EQ(rows(), 2);
    ui::ImageButton* button = screen->soundController()->downloadButton();
    struct Case {
        int row;
        bool enabledAfter;  // 901 is downloaded, 902 is not
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.row);
        screen->list()->didSelectRowAtIndexPath({0, c.row});
        // The download button is disabled on the downloaded row 0 and enabled on row 1.
        ASSERT_EQ(button->isEnabled(), c.enabledAfter);
        screen->searchButtonPress();
        EXPECT_TRUE(button->isEnabled());  // "add" while searching
        EXPECT_EQ(button->accessibleDescription(), "top_button12.png");
        screens().search->backButtonPress();
        // Leaving search must restore the row's own enabled state and the download image, not keep
        // search's "add" state.
        EXPECT_EQ(button->isEnabled(), c.enabledAfter);
        EXPECT_EQ(button->accessibleDescription(), "top_button9.png");
    }
}

TEST_F(MainScreenTest, EverySectionScreenComesInUnderThePanelAndLeavesOnEscape) {
    returningUser();
    start();
    // Shown, as the program's window is: a hidden screen takes no keys.
    window.show();
    ASSERT_TRUE(waitFor([&] { return rows() > 0; }));
    QWidget* panel = dynamic_cast<QWidget*>(screen->soundController());
    ASSERT_NE(panel, nullptr);
    // The section buttons, and a screen opened by another one as the
    // playlists screen opens its neighbours: the same way in for each.
    struct Case {
        const char* name;
        SectionScreen* section;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"search", screens().search, [&] { screen->searchButtonPress(); }},
        {"playlists", screens().playLists, [&] { screen->listButtonPress(); }},
        {"downloads", screens().downloads, [&] { screen->downloadsButtonPress(); }},
        {"settings", screens().settings, [&] { screen->settingsButtonPress(); }},
        {"new playlist", screens().addPlayList, [&] { screens().addPlayList->present(); }},
        {"playlist", screens().playList, [&] { screens().playList->present(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.section->isVisibleTo(screen.get()));
        c.open();
        // Slides finish only when the manual clock passes kDuration, and then the section sits at
        // x 0.
        queue.advance(ui::SectionSlide::kDuration);
        EXPECT_EQ(c.section->x(), 0);
        const QObjectList& stack = screen->children();
        // Qt stacks later siblings above earlier ones, so the panel's larger index means it draws
        // over the section.
        EXPECT_GT(stack.indexOf(panel), stack.indexOf(c.section));
        // Presenting a screen that is up leaves it where it is.
        c.section->present();
        EXPECT_EQ(c.section->x(), 0);
        EXPECT_FALSE(c.section->slide().isSliding(c.section));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(c.section, &escape);
        queue.advance(ui::SectionSlide::kDuration);
        EXPECT_FALSE(c.section->isVisibleTo(screen.get()));
        // 320 is the window width, so the section has slid fully off to the right.
        EXPECT_EQ(c.section->x(), 320);
    }
}

TEST_F(MainScreenTest, AFailedProfileRequestShowsTheErrorForTwoSeconds) {
    returningUser();
    // Starting offline keeps the start-up profile check from reaching the service before the 500
    // rule is set.
    setNetwork(false);
    start();
    setNetwork(true);
    testing::FaultRule profileFailure;
    profileFailure.path = "/method/getProfiles";
    profileFailure.status = 500;
    service->setFault(profileFailure);
    screen->getMyProfile();
    // The status text is "Autorization error", spelled as the screen writes it.
    ASSERT_TRUE(waitFor([&] { return hudStatus() == "Autorization error"; }));
    EXPECT_TRUE(logged("Error Code: "));
    // The message lasts two seconds: still shown at 1.9 s, gone at 2.3 s.
    queue.advance(1.9);
    EXPECT_EQ(hudStatus(), "Autorization error");
    queue.advance(0.4);
    EXPECT_EQ(hudStatus(), "");
}

TEST_F(MainScreenTest, AnUnreadableOfflineListShowsNothingAndIsLeftAsItIs) {
    struct Case {
        const char* bytes;  // none: no file
        const char* logLine;
    };
    // The missing-file case comes first, because the second case writes the file that would
    // otherwise be found.
    const Case cases[] = {{nullptr, "Error Code:-11-"}, {"[{\"aid\":1,", "Error Code:-"}};
    setNetwork(false);
    start();
    for (const Case& c : cases) {
        if (c.bytes) {
            ASSERT_TRUE(files::writeAtomically(documents / "offline.json", c.bytes));
        }
        {
            std::lock_guard lock(logMutex);
            // Cleared per case, so each log check sees only this read's lines.
            logLines.clear();
        }
        screen->readLocalJSON();
        EXPECT_EQ(rows(), 0);
        EXPECT_FALSE(shared().audioOfflineJSON);
        EXPECT_TRUE(logged(c.logLine)) << c.logLine;
        if (c.bytes) {
            // The unreadable file is left byte for byte as it was, not removed or rewritten.
            EXPECT_EQ(files::readAll(documents / "offline.json"), c.bytes);
        }
    }
}

TEST_F(MainScreenTest, EachModeTakesItsListFromWhereItBelongs) {
    ASSERT_TRUE(files::writeAtomically(documents / "offline.json", kDownloaded));
    returningUser();
    start();
    const int online = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == online && indicator.count() == 0; }));
    auto playlist = playlists->addLocalPlaylist("Дорога");
    ASSERT_TRUE(playlist);

    struct Case {
        int mode;
        std::string someId;
        std::vector<std::string> requests;
        int rows;
    };
    const Case cases[] = {
        {0, "", {"/method/audio.get"}, online},
        {4, "", {"/method/audio.get"}, online},
        {5, "1", {"/method/audio.get"}, online},
        {1, "", {}, 2},
        // A playlist with no file yet is empty.
        {6, *playlist, {}, 0},
        {7, "1", {"/method/audio.get", "/method/audio.get"}, online},
        {8, *playlist, {"/method/audio.get"}, online},
    };
    for (const Case& c : cases) {
        service->reset();
        shared().plMode = static_cast<ListMode>(c.mode);
        shared().plSomeId = c.someId;
        screen->getMyMusic();
        ASSERT_TRUE(waitFor([&] {
            // Waiting on the request count as well as the rows keeps a second request still on its
            // way from being missed.
            return service->requests().size() == c.requests.size() && indicator.count() == 0 &&
                   rows() == c.rows;
        })) << "mode "
            << c.mode << ": " << rows() << " rows";
        auto sent = paths();
        // Sorted, so the order in which requests arrive does not matter.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, c.requests) << "mode " << c.mode;
    }
    // Mode 7 sent the album's own request too.
    EXPECT_FALSE(hud->isVisible());
}

TEST_F(MainScreenTest, PullingAnAlbumsListAsksForThatAlbumAgain) {
    returningUser();
    start();
    ASSERT_TRUE(waitFor([&] { return rows() == demoCount() && indicator.count() == 0; }));
    // The user opened album 1 (mode 5) and pulls its list down on the
    // playlist screen.
    shared().plMode = ListMode::ServiceAlbum;
    shared().plSomeId = "1";
    service->reset();
    // Pulling to refresh on the playlist screen in album mode sends one list request with
    // album_id=1, and plSomeId keeps its value.
    screens().playList->list()->refreshSelector();
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && !service->requests().empty(); }));
    auto sent = service->requests("/method/audio.get");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].param("album_id"), "1");
    EXPECT_EQ(shared().plSomeId, std::optional<std::string>("1"));
    // The album's members are the list now.
    ASSERT_TRUE(waitFor([&] {
        const auto& list = shared().audioGetJSON;
        // The album's list is non-empty and shorter than the full list, so it has replaced the
        // full list.
        return list && list->size() > 0 && int(list->size()) < demoCount();
    }));
}

}  // namespace
}  // namespace plastinka

namespace plastinka {
namespace {

TEST_F(MainScreenTest, RaisingThePanelShortensTheListAndLoweringGivesItBack) {
    returningUser();
    start();
    const int online = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == online; }));
    auto* panel = dynamic_cast<SoundControlController*>(screen->soundController());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(shared().controller, screen->soundController());
    // The panel starts at y 396 and is 120 high, reaching past the 460-high window.
    EXPECT_EQ(panel->geometry(), QRect(0, 396, 320, 120));
    // Every section screen's list ends where the panel begins, raised or
    // lowered; the search list keeps its own top below the search bar.
    const auto lists = panelLists();
    for (const auto& list : lists) {
        EXPECT_EQ(list.view->geometry(), QRect(0, list.top, 320, 396 - list.top)) << list.name;
    }
    // Raising moves the panel up 50 to 346, and every list's height shrinks so it ends there.
    // Lowering gives the 50 back.
    panel->raise(false);
    EXPECT_EQ(panel->geometry().y(), 346);
    for (const auto& list : lists) {
        EXPECT_EQ(list.view->geometry(), QRect(0, list.top, 320, 346 - list.top)) << list.name;
    }
    // A screenshot is saved only when the folder variable is set, so plain runs write nothing.
    if (const char* folder = std::getenv("PLASTINKA_SCREENSHOT_DIR")) {
        window.grab().save(QString::fromUtf8(folder) + "/main-panel-raised.png");
    }
    panel->lower(false);
    for (const auto& list : lists) {
        EXPECT_EQ(list.view->geometry(), QRect(0, list.top, 320, 396 - list.top)) << list.name;
    }
}

TEST_F(MainScreenTest, SectionScreensMadeAfterThePanelRoseStillFollowItAndLieUnderIt) {
    returningUser();
    start(ViewController::SectionScreens::Later);
    EXPECT_EQ(screens().search, nullptr);
    auto* panel = dynamic_cast<SoundControlController*>(screen->soundController());
    ASSERT_NE(panel, nullptr);
    panel->raise(false);
    // The second call must not build a second set of screens over the first.
    screen->buildSectionScreens();
    screen->buildSectionScreens();  // once only
    const auto lists = panelLists();
    for (const auto& list : lists) {
        // Screens built after the panel rose still end at its raised top of 346.
        EXPECT_EQ(list.view->geometry(), QRect(0, list.top, 320, 346 - list.top)) << list.name;
    }
    panel->lower(false);
    for (const auto& list : lists) {
        EXPECT_EQ(list.view->geometry(), QRect(0, list.top, 320, 396 - list.top)) << list.name;
    }
    // The panel stays above every screen, as when they were made first.
    const auto children = screen->children();
    const auto above = children.indexOf(panel);
    for (QObject* section : std::initializer_list<QObject*>{
             screens().settings, screens().search, screens().downloads, screens().playLists,
             screens().playList, screens().addPlayList, screens().addItems}) {
        // Each section must sit below the panel in stacking order, even though it was made after
        // the panel.
        EXPECT_LT(children.indexOf(section), above) << section->metaObject()->className();
    }
}

TEST_F(MainScreenTest, ASectionButtonPressedBeforeTheScreensAreMadeMakesThem) {
    returningUser();
    start(ViewController::SectionScreens::Later);
    EXPECT_EQ(screens().downloads, nullptr);
    // Pressing the button builds every section screen, not just downloads, and shows the downloads
    // screen.
    screen->downloadsButtonPress();
    ASSERT_NE(screens().downloads, nullptr);
    EXPECT_FALSE(screens().downloads->isHidden());
    EXPECT_NE(screens().playLists, nullptr);
}

TEST_F(MainScreenTest, MediaKeysMoveThroughTheListAndAreLogged) {
    returningUser();
    start();
    const int online = demoCount();
    ASSERT_TRUE(waitFor([&] { return rows() == online; }));
    struct Case {
        int subtype;
        int row;  // the current row after the key, from row 2
    };
    // Starting from row 2, subtype 104 moves to row 3 and 105 to row 1; the other subtypes leave
    // row 2 as it is.
    const Case cases[] = {{104, 3}, {105, 1}, {100, 2}, {101, 2}, {102, 2}, {99, 2}};
    for (const Case& c : cases) {
        screen->list()->setSelectedRow(2);
        screen->remoteControlReceivedWithEvent({RemoteControlEvent::kTypeRemoteControl, c.subtype});
        EXPECT_EQ(screen->list()->selectedRow(), c.row) << c.subtype;
        // Each key is logged with its type, which appears as 2, and its subtype, whether or not it
        // moved the row.
        EXPECT_TRUE(logged("UIEventTypeRemoteControl: 2 - " + std::to_string(c.subtype)));
    }
}

}  // namespace
}  // namespace plastinka
