// The playlist screens against a real plastinka-service: what they show, what
// the service receives, and how they behave when it fails.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <tuple>

#include "LocalService.h"
#include "PlaylistsTestSupport.h"
#include "access/ServiceApi.h"
#include "core/MainScreen.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "library/AddItemsViewController.h"
#include "library/AddPlayListViewController.h"
#include "library/LocalPlaylistStore.h"
#include "library/PlayListCell.h"
#include "library/PlayListViewController.h"
#include "library/PlayListsViewController.h"
#include "library/TracksListCell.h"
#include "library/TracksListController.h"
#include "platform/Files.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/TextField.h"

namespace plastinka {
namespace {

namespace fs = std::filesystem;
using json::Value;
using testing::FaultRule;
using testing::LocalService;

// The main screen as far as these screens reach it: its list, and the list
// loading of the playlist modes (the local playlist read from its file; the
// user's recordings from the service).
class MainScreenStandIn : public MainScreen {
  public:
    // Keeps references to the fixture's objects and gives its own Services only the main queue and
    // its own `pending` indicator. The main screen's requests are therefore counted apart from the
    // screens' `indicator`, and the fixture waits on both.
    MainScreenStandIn(Shared& shared, LocalPlaylistStore& store, ServiceApi& api,
                      TracksListController& mainList, MainQueue& queue)
        : shared_(shared), store_(store), api_(api), mainList_(mainList) {
        services_.mainQueue = &queue;
        services_.networkIndicator = &pending;
    }

    // None of the screens under test needs these hooks, so they do nothing or return null; only
    // list() hands back a real list, the fixture's main list.
    void checkAuth() override {}
    void readLocalJSON() override {}
    BadgeView* badge() const override { return nullptr; }
    PlayerControl* soundController() const override { return nullptr; }
    TracksListController* list() const override { return &mainList_; }

    // Trace by mode. LocalPlaylist loads the stored content and copies it into audioGetJSON, with
    // no request. FillingLocalPlaylist loads the content and also asks audioGet.
    // FillingServiceAlbum asks audioGetAlbum and audioGet. ServiceAlbum asks nothing.
    // OwnRecordings, Downloaded and any other mode ask audioGet. Every mode ends in a reload.
    void getMyMusic() override {
        // Counts every call whatever the mode. The row-button test reads 1 after the first press
        // and 3 after leaving the playlists screen.
        ++calls;
        // With no plSomeId set, the store and the album request get an empty id.
        const std::string id = shared_.plSomeId.value_or("");
        if (shared_.plMode == ListMode::LocalPlaylist ||
            shared_.plMode == ListMode::FillingLocalPlaylist)
            store_.loadPlaylistContent(id);
        // Copies tempAlbumArray as it stands after loadPlaylistContent, so the local playlist's
        // tracks become the shown list without any request.
        if (shared_.plMode == ListMode::LocalPlaylist)
            shared_.audioGetJSON = shared_.tempAlbumArray;
        if (shared_.plMode == ListMode::FillingServiceAlbum) {
            auto request =
                ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
            api_.audioGetAlbum(
                id, shared_.user_id, shared_.access_token, ServiceApi::Client::Own,
                [this, request](const std::optional<json::Value>& answer) {
                    request->done();
                    // Only an answer that carries "response" replaces tempAlbumArray. Any other
                    // answer leaves the array as it was, but the list is still reloaded.
                    if (answer && answer->find("response"))
                        shared_.tempAlbumArray = *answer->find("response");
                    reload();
                },
                [request](const ErrorRecord&) { request->done(); });
        }
        // Both filling modes pass this test as well as the plain list modes. A filling screen
        // therefore gets the user's recordings together with the playlist or album content that
        // decides the marks.
        if (shared_.plMode != ListMode::LocalPlaylist && shared_.plMode != ListMode::ServiceAlbum) {
            auto request =
                ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
            api_.audioGet(
                shared_.user_id, shared_.access_token,
                [this, request](const std::optional<json::Value>& answer) {
                    request->done();
                    if (answer && answer->find("response"))
                        shared_.audioGetJSON = *answer->find("response");
                    reload();
                },
                [request](const ErrorRecord&) { request->done(); });
        }
        // Reloads at once, before any answer, and again as each answer arrives. Nothing happens
        // when shared.currentList is null.
        reload();
    }

    // Read by the row-button test to tell how often a screen asked the main screen to load its
    // list.
    int calls = 0;
    ui::NetworkActivityIndicator pending;  // counts the requests on their way

  private:
    void reload() {
        // Reloads whichever list is current at the time, which can be a different list than when
        // the request started.
        if (shared_.currentList) shared_.currentList->reloadData();
    }

    Shared& shared_;
    LocalPlaylistStore& store_;
    ServiceApi& api_;
    TracksListController& mainList_;
    Services services_;
};

// One LocalService serves the whole suite and is reset before each test. Each test gets a fresh
// home folder, its own ServiceApi on a manual queue, and the four screens on one 320×460 window,
// linked as the main screen links them.
class PlaylistScreensTest : public ::testing::Test {
  protected:
    // Created once for all tests of the suite and deleted after the last one. SetUp's reset keeps
    // one test's faults and recorded requests from reaching the next.
    static void SetUpTestSuite() { service_ = new LocalService(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    void SetUp() override {
        // The tests count recorded requests from the last reset, so every count in a test starts
        // from here.
        service_->reset();
        // The playlist index and every per-playlist file (home/<id>.json) land in this folder, so
        // each test starts with no local playlists unless it writes some.
        home = test::freshFolder("home");
        shared.documentsDirectory = home;
        shared.offline_pl_json_path = (home / "offline_pl.json").string();
        // The token comes from the local service, and user id "1" is what audio.getAlbums sends as
        // `uid`, as the first test checks.
        shared.access_token = service_->token();
        shared.user_id = "1";

        std::string error;
        // The config points at the local service's base URL. Its domainName also appears in the
        // section headers and sheet buttons that the tests compare.
        config = *ServiceConfig::forService(service_->baseUrl(), &error);
        // The api is built on the manual queue, so answers are handled only while a test runs
        // `queue`.
        api = std::make_unique<ServiceApi>(queue, config);
        services.mainQueue = &queue;
        services.config = &config;
        services.api = api.get();
        services.playlists = &store;
        services.networkIndicator = &indicator;

        window.resize(320, 460);
        playlists = new PlayListsViewController(shared, services, &window);
        playlist = new PlayListViewController(shared, services, &window);
        addItems = new AddItemsViewController(shared, services, &window);
        addPlayList = new AddPlayListViewController(shared, services, &window);
        // As the main screen links them.
        playlists->setNeighbours(
            {.playlist = playlist,
             .setPlaylistTitle = [this](const QString& t) { playlist->setTitle(t); },
             .addItems = addItems,
             .addPlayList = addPlayList});
        // After any new playlist the lists are asked for again. That is why adding a local
        // playlist is followed by an audio.getAlbums request.
        addPlayList->setListsChangedHandler([this] { playlists->getMyAlbums(); });
        mainList = std::make_unique<TracksListController>(shared, services, &window);
        // A list that must reopen an album goes through playlists->getAlbum. The last album test
        // sees this as an audio.get with the album's id after a successful reorder.
        const TracksListController::Reloads reloads{.reopenAlbum = [this](const std::string& id) {
            playlists->getAlbum(json::Value::string(id));
        }};
        // All three track lists share the same reload hook.
        for (TracksListController* list : {mainList.get(), playlist->list(), addItems->list()})
            list->setReloads(reloads);
        mainScreen = std::make_unique<MainScreenStandIn>(shared, store, *api, *mainList, queue);
        shared.viewController = mainScreen.get();
        shared.currentList = mainList.get();
        window.show();
    }

    // No request may still be on its way when the test's objects go.
    void TearDown() override {
        // runUntil returns false when the condition does not come true. A test that leaves a
        // request unanswered fails here rather than letting a callback run after the objects go.
        EXPECT_TRUE(queue.runUntil(
            [&] { return indicator.count() == 0 && mainScreen->pending.count() == 0; }));
    }

    // The requests the service received for exactly this method.
    static std::vector<testing::ReceivedRequest> requestsTo(const std::string& path) {
        // Whatever service_->requests(path) returns, only the requests whose path equals `path`
        // exactly are kept.
        std::vector<testing::ReceivedRequest> found;
        for (auto& request : service_->requests(path))
            if (request.path == path) found.push_back(std::move(request));
        return found;
    }

    // Runs the main queue until the service has received `count` requests of
    // `path` and every answer was handled.
    void waitForRequests(const std::string& path, std::size_t count = 1) {
        ASSERT_TRUE(queue.runUntil([&] {
            return requestsTo(path).size() >= count && indicator.count() == 0;
        })) << path;
        // Runs what the last answer's handlers queued, so the test sees the state after the whole
        // answer was handled.
        queue.runPending();
    }

    // The playlist-screen test shows a slide still running at 0.1 s and done by 0.25 s, so 0.3 s
    // of queue time ends any slide.
    void finishSlides() { queue.advance(0.3); }

    // Waits until every request of the screens and the main screen was
    // answered and handled.
    void settle() {
        // Waits like waitForRequests without a count, and also waits for the main screen's
        // `pending`, as filling modes start requests there.
        ASSERT_TRUE(queue.runUntil(
            [&] { return indicator.count() == 0 && mainScreen->pending.count() == 0; }));
        queue.runPending();
    }

    TracksListCell* addItemsRow(int row) {
        // cellForRowAtIndexPath gives null for a row not on screen, so callers check the cell
        // before using it.
        return static_cast<TracksListCell*>(
            addItems->list()->tableView()->cellForRowAtIndexPath({0, row}));
    }

    // Presses and releases one add-items row's button, as a mouse does: the
    // release goes to the button that was pressed, whatever row the press
    // reloaded it to show.
    void tapAddItemsButton(int row) {
        // The cell is fetched once before the press. The release then goes to the same button even
        // if the press reloaded the table and the cell now shows another row.
        TracksListCell* cell = addItemsRow(row);
        ASSERT_NE(cell, nullptr);
        QWidget* button = cell->button();
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    void pressRowButton(PlayListCell* cell) {
        // The release goes to the same button that took the press.
        ASSERT_NE(cell, nullptr);
        QTest::mousePress(cell->button(), Qt::LeftButton);
        QTest::mouseRelease(cell->button(), Qt::LeftButton);
    }

    // Sections are 0 for the fixed rows, 1 for local playlists and 2 for service albums, as the
    // header titles in the first test show. A row off screen still counts, with a placeholder
    // title.
    std::vector<QString> rowTitles(int section) {
        std::vector<QString> titles;
        auto* table = playlists->list();
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            auto* cell = static_cast<PlayListCell*>(table->cellForRowAtIndexPath({section, row}));
            titles.push_back(cell ? cell->label()->text() : QStringLiteral("<off screen>"));
        }
        return titles;
    }

    // Writes the playlist index as a list of {title, album_id} dictionaries. The order of
    // `entries` is the order of the local rows.
    void writeIndex(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<Value> items;
        for (const auto& [title, id] : entries)
            items.push_back(Value::dictionary(
                {{"title", Value::string(title)}, {"album_id", Value::string(id)}}));
        test::writeJson(shared.offline_pl_json_path, Value::list(std::move(items)));
    }

    // Members are destroyed in the reverse of this order, after TearDown has waited out every
    // request. `store` is built from `shared`, so `shared` must stay declared before it.
    static LocalService* service_;
    fs::path home;
    Shared shared;
    ManualMainQueue queue;
    ServiceConfig config;
    std::unique_ptr<ServiceApi> api;
    LocalPlaylistStore store{shared};
    ui::NetworkActivityIndicator indicator;
    Services services;
    QWidget window;
    PlayListsViewController* playlists = nullptr;
    PlayListViewController* playlist = nullptr;
    AddItemsViewController* addItems = nullptr;
    AddPlayListViewController* addPlayList = nullptr;
    std::unique_ptr<TracksListController> mainList;
    std::unique_ptr<MainScreenStandIn> mainScreen;
    // Captures the log. The tests look for "Error Code: " to tell a logged failure from an ignored
    // one.
    test::LogCapture logs;
};

LocalService* PlaylistScreensTest::service_ = nullptr;

// Checks the rows, button tags and headers of the playlists screen once the service has answered.
TEST_F(PlaylistScreensTest, ShowsTheFixedRowsTheLocalPlaylistsAndTheServiceAlbums) {
    writeIndex({{"Дорога", "A-1"}, {"Вечер", "B-2"}});
    // The local rows must already be there before the test runs the queue even once.
    playlists->present();
    // The local playlists show before the service answers.
    EXPECT_EQ(rowTitles(1), (std::vector<QString>{"Дорога", "Вечер"}));
    waitForRequests("/method/audio.getAlbums");
    finishSlides();

    EXPECT_EQ(rowTitles(0), (std::vector<QString>{"Мои аудиозаписи", "Закачанные"}));
    EXPECT_EQ(shared.albumsJSON->size(), 3u);  // the leading count is not an album
    // The three albums of the answer give three rows in section 2.
    EXPECT_EQ(rowTitles(2).size(), 3u);
    EXPECT_FALSE(rowTitles(2)[0].isEmpty());
    const QString domain = QString::fromStdString(config.domainName);
    EXPECT_EQ(playlists->topNavbar()->title(), "Плейлисты");
    auto request = requestsTo("/method/audio.getAlbums").at(0);
    EXPECT_EQ(request.param("uid"), "1");

    // Row buttons: none in section 0, tags by the rule elsewhere.
    auto* fixed = static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({0, 0}));
    // Fixed rows hide their button.
    EXPECT_FALSE(fixed->button()->isVisibleTo(fixed));
    auto* local = static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({1, 1}));
    // A local row's tag is its row minus kLocalTagOffset, while an album row's tag is its row
    // itself; row 1 and row 2 are checked here.
    EXPECT_EQ(local->button()->tag(), 1 - PlayListsViewController::kLocalTagOffset);
    auto* album = static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({2, 2}));
    EXPECT_EQ(album->button()->tag(), 2);
    EXPECT_EQ(playlists->titleForHeaderInSection(0), domain);
    EXPECT_EQ(playlists->titleForHeaderInSection(1), "Локальные плейлисты");
    EXPECT_EQ(playlists->titleForHeaderInSection(2), "Альбомы на " + domain);
    // (160, 230) is half of 320×460, so after the slide the screen sits exactly within the window.
    EXPECT_EQ(ui::SectionSlide::centre(playlists), QPointF(160, 230));
}

// What the service gets for a typed name: the name, whole, and nothing else.
TEST_F(PlaylistScreensTest, ANewServiceAlbumReachesTheServiceWithItsNameIntact) {
    // The name holds '&', '=', '+', '#', '?', a literal "%20" and non-ASCII letters. Each of these
    // would split or change a query if sent unencoded.
    const std::string name = "Rock & Roll =1+1 #? %20 Ёжик";
    addPlayList->present();
    finishSlides();
    // On a window that is not active, no widget reports focus, so the check accepts that case.
    EXPECT_TRUE(addPlayList->textField()->hasFocus() || !window.isActiveWindow());
    addPlayList->textField()->setText(QString::fromStdString(name));
    addPlayList->topNavbar()->rightButton()->click();

    ui::ActionSheet* sheet = addPlayList->actionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Добавить плейлист");
    // Index 0 is the local playlist, 1 the album on the service, 2 going back.
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonAtIndex(0)->text(), "Локальный");
    EXPECT_EQ(sheet->buttonAtIndex(1)->text(),
              "Альбом на " + QString::fromStdString(config.domainName));
    EXPECT_EQ(sheet->buttonAtIndex(2)->text(), "Назад");
    sheet->buttonAtIndex(1)->click();

    // Adding an album fires the lists-changed handler and so audio.getAlbums. Waiting for that
    // request means the addAlbum answer was handled first.
    waitForRequests("/method/audio.getAlbums");
    auto added = requestsTo("/method/audio.addAlbum");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].param("title"), name);
    // Only the two parameters: nothing in the name split the query.
    EXPECT_EQ(std::count(added[0].query.begin(), added[0].query.end(), '&'), 1) << added[0].query;
    EXPECT_EQ(std::count(added[0].query.begin(), added[0].query.end(), '='), 2) << added[0].query;

    // The new album shows on the playlists screen, and this screen left.
    bool found = false;
    for (const auto& album : shared.albumsJSON->asList())
        found = found || album.find("title")->asString() == name;
    EXPECT_TRUE(found);
    finishSlides();
    EXPECT_FALSE(addPlayList->isVisible());
    // Adding an album on the service writes no local index.
    EXPECT_FALSE(fs::exists(shared.offline_pl_json_path));

    // A name too long for an address the service takes: refused, logged,
    // and the screen stays with the whole name for the user to shorten.
    const QString longName(10000, QChar(u'ж'));
    addPlayList->present();
    finishSlides();
    addPlayList->textField()->setText(longName);
    logs.clear();
    // Calls the sheet's handler directly with the album index, without showing the sheet.
    addPlayList->clickedButtonAtIndex(AddPlayListViewController::kServiceAlbumIndex);
    // No request reaches the service's record, so the test waits for the log line instead of a
    // request.
    ASSERT_TRUE(queue.runUntil([&] { return logs.has("Error Code: "); }));
    settle();
    finishSlides();
    EXPECT_TRUE(addPlayList->isVisible());
    EXPECT_EQ(addPlayList->textField()->text(), longName);
    // The count stays at 1, the first album's request, so the long name never reached the
    // service's record.
    EXPECT_EQ(requestsTo("/method/audio.addAlbum").size(), 1u);
}

// Checks that Return opens the sheet only for a non-empty name and that the local choice writes
// the index without any addAlbum.
TEST_F(PlaylistScreensTest, ANewLocalPlaylistFromTheReturnKey) {
    addPlayList->present();
    finishSlides();
    auto* field = addPlayList->textField();

    // An empty name: Return does nothing.
    QTest::keyClick(field, Qt::Key_Return);
    // With no name no sheet is made, so actionSheet() stays null.
    EXPECT_EQ(addPlayList->actionSheet(), nullptr);

    // A name of spaces is a name.
    field->setText(QStringLiteral("  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_NE(addPlayList->actionSheet(), nullptr);
    // "Назад" on the sheet creates nothing.
    addPlayList->actionSheet()->buttonAtIndex(2)->click();
    // Going back from the sheet writes no index and leaves the screen up.
    EXPECT_FALSE(fs::exists(shared.offline_pl_json_path));
    EXPECT_TRUE(addPlayList->isVisible());

    field->setText(QStringLiteral("Летний плейлист"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_NE(addPlayList->actionSheet(), nullptr);
    // Index 0 is the local playlist.
    addPlayList->actionSheet()->buttonAtIndex(0)->click();

    // The index now has the one new playlist, and section 1 shows it at once.
    Value index = test::readJson(shared.offline_pl_json_path);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.asList()[0].find("title")->asString(), "Летний плейлист");
    EXPECT_EQ(rowTitles(1), (std::vector<QString>{"Летний плейлист"}));
    // The lists-changed handler asks the service for the lists even after a local add.
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    EXPECT_FALSE(addPlayList->isVisible());
    EXPECT_TRUE(requestsTo("/method/audio.addAlbum").empty());
}

// Every service call of these screens fails in each way the service can
// fail: the failure is logged or ignored, the lists stay as they were, and
// the screen the user is on stays.
TEST_F(PlaylistScreensTest, ServiceFailuresLeaveTheListsAsTheyWere) {
    // `logged` says whether this kind of failure must leave "Error Code: " in the log. A 500 and a
    // cut-short answer must; a refusal and a non-JSON body are passed over without it.
    struct Fault {
        const char* name;
        FaultRule rule;
        bool logged;
    };
    // Four faults: a 500 status, a well-formed error body, a body that is not JSON, and an answer
    // cut off (dropAfter 5).
    FaultRule serverError, refusal, notJson, cutShort;
    serverError.status = 500;
    refusal.body = R"({"error":{"error_code":15,"error_msg":"Access denied"}})";
    notJson.notJson = true;
    cutShort.dropAfter = 5;
    const std::vector<Fault> faults = {
        {"server error", serverError, true},
        {"refusal", refusal, false},
        {"not JSON", notJson, false},
        {"cut short", cutShort, true},
    };
    writeIndex({{"Local", "L-1"}});
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    // A copy of the lists as they were before any fault, compared after each failed call.
    const Value albums = *shared.albumsJSON;
    const std::string firstAlbum = identifierText(albums.asList()[0].find("album_id"));
    // One track with aid "1" stands in the shown list, so a failed audio.get must leave exactly
    // that.
    shared.audioGetJSON = Value::list(std::vector<Value>{test::track(1, "shown")});

    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Clears the log after each check, so the next check sees only its own call's lines.
        auto checkLog = [&](const char* what) {
            if (fault.logged) {
                EXPECT_TRUE(logs.has("Error Code: ")) << what;
            }
            logs.clear();
        };
        // Each round clears the last round's faults and requests, so every waitForRequests below
        // counts from one again.
        service_->reset();
        for (const char* path : {"/method/audio.getAlbums", "/method/audio.get",
                                 "/method/audio.deleteAlbum", "/method/audio.addAlbum"}) {
            // One rule carries one path, so the fault is copied once for each of the four methods.
            FaultRule rule = fault.rule;
            rule.path = path;
            rule.times = -1;
            service_->setFault(rule);
        }

        playlists->getMyAlbums();
        waitForRequests("/method/audio.getAlbums");
        EXPECT_EQ(*shared.albumsJSON, albums);
        checkLog("audio.getAlbums");

        // The mode is set as for an open album before asking for it. A failed audio.get must
        // neither change the list nor show the playlist screen.
        shared.plMode = ListMode::ServiceAlbum;
        playlists->getAlbum(Value::string(firstAlbum));
        waitForRequests("/method/audio.get");
        EXPECT_EQ(test::aidsOf(*shared.audioGetJSON), (std::vector<std::string>{"1"}));
        EXPECT_FALSE(playlist->isVisible());
        checkLog("audio.get");

        // A failed delete must not ask for the lists again, so the getAlbums count must not grow.
        // A successful delete does ask, as the delete test shows.
        const auto listsAsked = requestsTo("/method/audio.getAlbums").size();
        playlists->commitEditingStyle(ui::EditingStyle::Delete, {2, 0});
        waitForRequests("/method/audio.deleteAlbum");
        EXPECT_EQ(*shared.albumsJSON, albums);
        EXPECT_EQ(requestsTo("/method/audio.getAlbums").size(), listsAsked);

        addPlayList->present();
        finishSlides();
        addPlayList->textField()->setText(QStringLiteral("Не выйдет"));
        // Goes straight to the service-album choice. On failure the screen stays with the typed
        // name, and the round leaves it by hand.
        addPlayList->clickedButtonAtIndex(AddPlayListViewController::kServiceAlbumIndex);
        waitForRequests("/method/audio.addAlbum");
        finishSlides();
        EXPECT_TRUE(addPlayList->isVisible());
        EXPECT_EQ(addPlayList->textField()->text(), "Не выйдет");
        addPlayList->backButtonPress();
        finishSlides();
    }
    // Whatever the service did, the local row from the index is still the only one in section 1.
    service_->clearFaults();
    EXPECT_EQ(rowTitles(1), (std::vector<QString>{"Local"}));
}

// The edits of an open album and the filling of one fail in each way the
// service can fail: a transport failure is logged, the album's list and its
// marks stay as they were, and the album is not asked for again. Once the
// service answers, a reorder sends the neighbours and opens the album again.
TEST_F(PlaylistScreensTest, AlbumEditsThatFailLeaveTheAlbumAsItWas) {
    // The same four faults as in the failure test above, with the same rule for which of them are
    // logged.
    FaultRule serverError, refusal, notJson, cutShort;
    serverError.status = 500;
    refusal.body = R"({"error":{"error_code":15,"error_msg":"Access denied"}})";
    notJson.notJson = true;
    cutShort.dropAfter = 5;
    const std::vector<std::tuple<const char*, FaultRule, bool>> faults = {
        {"server error", serverError, true},
        {"refusal", refusal, false},
        {"not JSON", notJson, false},
        {"cut short", cutShort, true},
    };
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    const std::string albumId = identifierText(shared.albumsJSON->asList()[0].find("album_id"));
    // Opens the first album by choosing its row. It must have at least three tracks, for the move
    // from row 2 and the delete of row 1.
    playlists->didSelectRowAtIndexPath({2, 0});
    waitForRequests("/method/audio.get");
    finishSlides();
    ASSERT_EQ(shared.plMode, ListMode::ServiceAlbum);
    const Value album = *shared.audioGetJSON;
    ASSERT_GE(album.size(), 3u);
    const std::vector<std::string> aids = test::aidsOf(album);
    TracksListController* list = playlist->list();
    TracksListController* offer = addItems->list();

    for (const auto& [name, rule, logged] : faults) {
        SCOPED_TRACE(name);
        service_->reset();
        // Inside an album, a reorder goes to audio.reorder and a removal to audio.moveToAlbum, so
        // only those two fail this round.
        for (const char* path : {"/method/audio.reorder", "/method/audio.moveToAlbum"}) {
            FaultRule forPath = rule;
            forPath.path = path;
            forPath.times = -1;
            service_->setFault(forPath);
        }
        logs.clear();

        // Moves row 2 to the top, then deletes row 1. After both fail, audioGetJSON must still
        // equal the album as fetched.
        list->moveRowAtIndexPath({0, 2}, {0, 0});
        waitForRequests("/method/audio.reorder");
        list->commitEditingStyle(ui::EditingStyle::Delete, {0, 1});
        waitForRequests("/method/audio.moveToAlbum");
        EXPECT_EQ(*shared.audioGetJSON, album);
        EXPECT_EQ(logs.has("Error Code: "), logged);

        // Filling the album: no mark without the service's word.
        shared.plMode = ListMode::FillingServiceAlbum;
        shared.plSomeId = albumId;
        shared.tempAlbumArray = Value::list(std::vector<Value>{});
        addItems->present();
        finishSlides();
        offer->addButtonPress(0);
        // Two moveToAlbum requests since this round's reset: the delete above, then this add.
        waitForRequests("/method/audio.moveToAlbum", 2);
        EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
        auto* row = static_cast<TracksListCell*>(offer->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(row, nullptr);
        // In these tests "top_button16.png" is the unmarked row and "top_button15.png" the marked
        // one.
        EXPECT_EQ(row->buttonImageName(), "top_button16.png");

        // None of the failed edits or adds asked for the album again.
        EXPECT_TRUE(requestsTo("/method/audio.get").empty());
        addItems->backButtonPress();
        finishSlides();
        // Puts the open album back as the mode and current list for the next round.
        shared.plMode = ListMode::ServiceAlbum;
        shared.currentList = list;
    }

    // The move is taken but the album cannot be fetched again: still no mark.
    service_->reset();
    // This rule sets no `times`, unlike the rules above, while audio.moveToAlbum has no fault at
    // all.
    FaultRule albumLost = serverError;
    albumLost.path = "/method/audio.get";
    service_->setFault(albumLost);
    logs.clear();
    shared.plMode = ListMode::FillingServiceAlbum;
    shared.tempAlbumArray = Value::list(std::vector<Value>{});
    addItems->present();
    finishSlides();
    offer->addButtonPress(0);
    waitForRequests("/method/audio.get");
    // The single moveToAlbum was taken and the album was asked for again. That failure is logged
    // and still leaves no mark.
    EXPECT_EQ(requestsTo("/method/audio.moveToAlbum").size(), 1u);
    EXPECT_TRUE(logs.has("Error Code: "));
    EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
    addItems->backButtonPress();
    finishSlides();
    shared.plMode = ListMode::ServiceAlbum;
    shared.currentList = list;

    service_->reset();
    // A reorder with the service answering. Moving row 2 to row 0 sends row 2's aid, "0" as
    // `after` since nothing precedes the new top, and the old row 0's aid as `before`. The
    // reopenAlbum hook then fetches the album by its id, and its list begins with the moved track.
    list->moveRowAtIndexPath({0, 2}, {0, 0});
    waitForRequests("/method/audio.get");
    auto reordered = requestsTo("/method/audio.reorder");
    ASSERT_EQ(reordered.size(), 1u);
    EXPECT_EQ(reordered[0].param("aid"), aids[2]);
    EXPECT_EQ(reordered[0].param("after"), "0");
    EXPECT_EQ(reordered[0].param("before"), aids[0]);
    EXPECT_EQ(requestsTo("/method/audio.get")[0].param("album_id"), albumId);
    EXPECT_EQ(test::aidsOf(*shared.audioGetJSON)[0], aids[2]);
}

// Checks that a row button opens the add-items screen in the filling mode for that row's playlist,
// and what leaving the playlists screen resets.
TEST_F(PlaylistScreensTest, RowButtonsOpenTheAddItemsScreenForTheirPlaylist) {
    writeIndex({{"One", "ID-1"}, {"Two", "ID-2"}, {"Three", "ID-3"}});
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();

    auto pressButton = [&](ui::IndexPath at) {
        pressRowButton(static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath(at)));
    };

    // Row 2 of section 1 is the third index entry, so its id is ID-3.
    pressButton({1, 2});
    EXPECT_EQ(shared.plMode, ListMode::FillingLocalPlaylist);
    EXPECT_EQ(shared.plSomeId, "ID-3");
    // The press asks the main screen once to load the filling list, and that list becomes current.
    EXPECT_EQ(mainScreen->calls, 1);
    EXPECT_EQ(shared.currentList, addItems->list());
    finishSlides();
    EXPECT_TRUE(addItems->isVisible());
    // The add-items screen ends its slide centred in the window.
    EXPECT_EQ(ui::SectionSlide::centre(addItems), QPointF(160, 230));
    EXPECT_EQ(addItems->topNavbar()->title(), "Добавить");
    addItems->backButtonPress();
    finishSlides();
    EXPECT_FALSE(addItems->isVisible());
    EXPECT_EQ(shared.plMode,
              ListMode::FillingLocalPlaylist);  // the playlists screen resets it when left

    // Row 1 of section 2 fills the second service album, with its album_id as plSomeId.
    pressButton({2, 1});
    EXPECT_EQ(shared.plMode, ListMode::FillingServiceAlbum);
    EXPECT_EQ(shared.plSomeId, identifierText(shared.albumsJSON->asList()[1].find("album_id")));

    // Leaving the playlists screen after a playlist mode brings back the
    // main list in mode 0.
    playlists->backButtonPress();
    EXPECT_EQ(shared.plMode, ListMode::OwnRecordings);
    EXPECT_EQ(shared.currentList, mainList.get());
    // The count goes from 1 to 3 over this second press and the leave, and the mode is back to
    // OwnRecordings on the main list.
    EXPECT_EQ(mainScreen->calls, 3);
    finishSlides();
    EXPECT_FALSE(playlists->isVisible());
}

// Checks that choosing a row opens the playlist screen: a local playlist at once, a service album
// once its tracks arrive, and a late answer never takes the screen back.
TEST_F(PlaylistScreensTest, ChoosingARowOpensItsList) {
    writeIndex({{"Local one", "ID-1"}});
    test::writeJson(home / "ID-1.json",
                    Value::list(std::vector<Value>{test::track(4, "a"), test::track(5, "b")}));
    // Setting the screen's own title back leaves the default title.
    playlist->setTitle(playlist->title());
    EXPECT_EQ(playlist->title(), "Плейлист");
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();

    // A local row opens at once from its file with no request, titled from the index.
    playlists->didSelectRowAtIndexPath({1, 0});
    EXPECT_EQ(shared.plMode, ListMode::LocalPlaylist);
    EXPECT_EQ(shared.plSomeId, "ID-1");
    EXPECT_EQ(playlist->title(), "Local one");
    finishSlides();
    EXPECT_TRUE(playlist->isVisible());
    playlist->backButtonPress();
    finishSlides();

    // A service album: shown once its tracks arrive.
    const Value album = shared.albumsJSON->asList()[0];
    playlists->didSelectRowAtIndexPath({2, 0});
    // The title is set on choosing, before the tracks arrive, from the textForm of the album's
    // title.
    EXPECT_EQ(playlist->title(), QString::fromStdString(album.find("title")->textForm()));
    waitForRequests("/method/audio.get");
    EXPECT_EQ(shared.plMode, ListMode::ServiceAlbum);
    auto request = requestsTo("/method/audio.get").at(0);
    // The album is asked for by its own id.
    EXPECT_EQ(request.param("album_id"), identifierText(album.find("album_id")));
    EXPECT_GT(shared.audioGetJSON->size(), 0u);
    finishSlides();
    EXPECT_TRUE(playlist->isVisible());
    playlist->backButtonPress();
    finishSlides();

    // The user went on to fill an album before the answer came: the answer
    // does not take the screen back.
    FaultRule late;
    late.path = "/method/audio.get";
    late.delayMs = 300;
    service_->setFault(late);
    playlists->didSelectRowAtIndexPath({2, 1});
    shared.plMode = ListMode::FillingServiceAlbum;
    waitForRequests("/method/audio.get", 2);
    // The late answer changes neither the mode nor the visible screen.
    EXPECT_EQ(shared.plMode, ListMode::FillingServiceAlbum);
    finishSlides();
    EXPECT_FALSE(playlist->isVisible());

    // "Закачанные" keeps its mode when the screen is left.
    playlists->didSelectRowAtIndexPath({0, 1});
    EXPECT_EQ(shared.plMode, ListMode::Downloaded);
    playlists->backButtonPress();
    EXPECT_EQ(shared.plMode, ListMode::Downloaded);
}

// Checks that fixed rows cannot be edited, that a local delete stays on disk only, and that an
// album delete goes to the service and reloads the lists.
TEST_F(PlaylistScreensTest, DeletingPlaylistsAndAlbums) {
    writeIndex({{"Keep", "ID-1"}, {"Drop", "ID-2"}});
    test::writeJson(home / "ID-2.json", Value::list(std::vector<Value>{test::track(1, "x")}));
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    EXPECT_EQ(playlists->titleForDeleteConfirmationButtonForRowAtIndexPath({1, 1}), "Удалить");
    // Fixed rows cannot be edited; local rows can.
    EXPECT_FALSE(playlists->canEditRowAtIndexPath({0, 0}));
    EXPECT_TRUE(playlists->canEditRowAtIndexPath({1, 0}));

    // Removes the row, the playlist's file and its index entry, with no request.
    playlists->commitEditingStyle(ui::EditingStyle::Delete, {1, 1});
    EXPECT_EQ(rowTitles(1), (std::vector<QString>{"Keep"}));
    EXPECT_FALSE(fs::exists(home / "ID-2.json"));
    EXPECT_EQ(test::readJson(shared.offline_pl_json_path).size(), 1u);

    service_->reset();
    const std::size_t before = shared.albumsJSON->size();
    const std::string id = identifierText(shared.albumsJSON->asList()[0].find("album_id"));
    // Deletes the first album by its id. The lists are then asked for again and come back with one
    // album fewer.
    playlists->commitEditingStyle(ui::EditingStyle::Delete, {2, 0});
    waitForRequests("/method/audio.getAlbums");
    auto deleted = requestsTo("/method/audio.deleteAlbum");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].param("album_id"), id);
    EXPECT_EQ(shared.albumsJSON->size(), before - 1);
}

// Checks that the edit button toggles editing and that leaving the screen ends editing before the
// slide away.
TEST_F(PlaylistScreensTest, ThePlaylistScreenEndsEditingWhenLeft) {
    playlist->present();
    finishSlides();
    EXPECT_EQ(playlist->topNavbar()->rightButton()->text(), "Изменить");
    playlist->topNavbar()->rightButton()->click();
    EXPECT_TRUE(playlist->isEditing());
    EXPECT_EQ(playlist->topNavbar()->rightButton()->text(), "Готово");
    playlist->topNavbar()->rightButton()->click();
    EXPECT_FALSE(playlist->isEditing());

    // Starts editing and then leaves with the left button: editing ends and the right button text
    // goes back at once.
    playlist->editButtonPress();
    playlist->topNavbar()->leftButton()->click();
    EXPECT_FALSE(playlist->isEditing());
    EXPECT_EQ(playlist->topNavbar()->rightButton()->text(), "Изменить");
    // 0.1 s in, the slide is still running; by 0.25 s it is over.
    queue.advance(0.1);
    EXPECT_TRUE(playlist->isVisible());  // still sliding
    queue.advance(0.15);
    EXPECT_FALSE(playlist->isVisible());
    // (480, 230) is the window's width plus half of it, so the screen ends one window width to the
    // right.
    EXPECT_EQ(ui::SectionSlide::centre(playlist), QPointF(480, 230));
}

// Checks that each press in a local filling list marks its row and appends the whole record to the
// playlist's file.
TEST_F(PlaylistScreensTest, FillingALocalPlaylistMarksAndStoresEveryPress) {
    writeIndex({{"Mix", "MIX-1"}});
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    // Row 0 of section 1 is "Mix". Its filling mode also asks for the recordings through the main
    // screen, which settle() waits for.
    pressRowButton(static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({1, 0})));
    ASSERT_EQ(shared.plMode, ListMode::FillingLocalPlaylist);
    settle();
    finishSlides();
    ASSERT_GT(shared.audioGetJSON->size(), 1u);

    TracksListCell* first = addItemsRow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->buttonImageName(), "top_button16.png");
    const std::string aid = shared.audioGetJSON->asList()[0].find("aid")->textForm();
    // The first press marks row 0 only; row 1 stays unmarked.
    QTest::mousePress(first->button(), Qt::LeftButton);
    QTest::mouseRelease(first->button(), Qt::LeftButton);
    EXPECT_EQ(addItemsRow(0)->buttonImageName(), "top_button15.png");
    EXPECT_EQ(addItemsRow(1)->buttonImageName(), "top_button16.png");
    // A press on a row already marked appends the record again, and the row stays marked.
    tapAddItemsButton(0);

    // Twice pressed, twice stored, the whole record each time.
    EXPECT_EQ(test::aidsOf(test::readJson(home / "MIX-1.json")),
              (std::vector<std::string>{aid, aid}));
    // The stored entry equals the whole shown record, not only its aid.
    EXPECT_EQ(test::readJson(home / "MIX-1.json").asList()[0], shared.audioGetJSON->asList()[0]);
    EXPECT_TRUE(logs.has("f_path: " + (home / "MIX-1.json").string()));
    EXPECT_EQ(addItemsRow(0)->buttonImageName(), "top_button15.png");
}

// Checks that filling a service album marks a row only after the move is answered and the album
// has been fetched again.
TEST_F(PlaylistScreensTest, FillingAServiceAlbumMarksOnlyAfterBothAnswers) {
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    const std::string album = identifierText(shared.albumsJSON->asList()[0].find("album_id"));
    // Row 0 of section 2 fills the first album, with its album_id as plSomeId.
    pressRowButton(static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({2, 0})));
    ASSERT_EQ(shared.plMode, ListMode::FillingServiceAlbum);
    EXPECT_EQ(shared.plSomeId, album);
    settle();
    finishSlides();

    // A recording that is not in the album yet.
    int row = -1;
    // Looks through the first six rows for one not yet in the album. A row that is off screen
    // gives null and is skipped.
    for (int r = 0; r < 6 && row < 0; ++r)
        if (addItemsRow(r) && addItemsRow(r)->buttonImageName() == "top_button16.png") row = r;
    ASSERT_GE(row, 0);
    // The row index also indexes audioGetJSON, the list the rows show.
    const std::string aid = shared.audioGetJSON->asList()[std::size_t(row)].find("aid")->textForm();

    FaultRule late;
    late.path = "/method/audio.get";
    late.delayMs = 3000;  // long enough to look at the row in between, however busy the machine
    service_->reset();
    service_->setFault(late);
    tapAddItemsButton(row);

    // The move is answered and the album asked for again (its answer held
    // back by the service): no mark yet.
    ASSERT_TRUE(queue.runUntil([&] { return !requestsTo("/method/audio.moveToAlbum").empty(); }));
    queue.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(addItemsRow(row)->buttonImageName(), "top_button16.png");
    // The album request is still counted on the screens' indicator while the row stays unmarked.
    EXPECT_GT(indicator.count(), 0);
    auto moved = requestsTo("/method/audio.moveToAlbum");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].param("album_id"), album);
    EXPECT_EQ(moved[0].param("aids"), aid);

    // Only after the one audio.get, for this album, is answered does the row show the mark.
    settle();
    ASSERT_EQ(requestsTo("/method/audio.get").size(), 1u);
    EXPECT_EQ(requestsTo("/method/audio.get")[0].param("album_id"), album);
    EXPECT_EQ(addItemsRow(row)->buttonImageName(), "top_button15.png");
}

// The four screens in the states a person checks by eye, saved as pictures
// in the build folder (screens/).
TEST_F(PlaylistScreensTest, PicturesOfTheFourScreens) {
    // PLASTINKA_BINARY_DIR is supplied by the build; the pictures go into its screens folder.
    const fs::path folder = fs::path(PLASTINKA_BINARY_DIR) / "screens";
    fs::create_directories(folder);
    auto save = [&](const char* name) {
        const QString path = QString::fromStdString((folder / name).string());
        // Each picture is a grab of the whole window, and a failed save fails the test under the
        // picture's name.
        EXPECT_TRUE(window.grab().save(path)) << name;
    };
    // Two local playlists; the first has four tracks so that its open list shows rows.
    writeIndex({{"Дорога домой", "ROAD-1"}, {"Вечерний джаз", "JAZZ-2"}});
    test::writeJson(
        home / "ROAD-1.json",
        Value::list(std::vector<Value>{test::track(1, "Первая"), test::track(2, "Вторая"),
                                       test::track(3, "Третья"), test::track(4, "Четвёртая")}));
    playlists->present();
    waitForRequests("/method/audio.getAlbums");
    finishSlides();
    save("playlists.png");

    addPlayList->present();
    finishSlides();
    addPlayList->textField()->setText(QStringLiteral("Летний плейлист"));
    // The add button with a name shows the sheet, as Return does in the test above.
    addPlayList->addButtonPress();
    ASSERT_NE(addPlayList->actionSheet(), nullptr);
    QTest::qWait(400);  // the sheet rises on the window's own clock
    save("new-playlist-sheet.png");
    // Index 2 goes back; the add screen is then left by hand.
    addPlayList->actionSheet()->buttonAtIndex(2)->click();
    addPlayList->backButtonPress();
    finishSlides();

    // Opens "Дорога домой" with its four tracks and starts editing. The edit slide runs on real
    // time, hence qWait.
    playlists->didSelectRowAtIndexPath({1, 0});
    finishSlides();
    playlist->editButtonPress();
    QTest::qWait(300);
    save("playlist-editing.png");
    playlist->backButtonPress();
    finishSlides();

    // Row 1 of section 1 fills "Вечерний джаз". Pressing rows 0 and 2 leaves row 2 marked for the
    // picture.
    pressRowButton(static_cast<PlayListCell*>(playlists->list()->cellForRowAtIndexPath({1, 1})));
    settle();
    finishSlides();
    for (int row : {0, 2}) {
        tapAddItemsButton(row);
    }
    EXPECT_EQ(addItemsRow(2)->buttonImageName(), "top_button15.png");
    save("add-items-marks.png");
}

}  // namespace
}  // namespace plastinka
