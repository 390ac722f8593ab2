// The search screen against the real local service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <fstream>
#include <map>
#include <set>

#include "ServiceFixture.h"
#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "json/JSONDeserializer.h"
#include "library/OfflineStore.h"
#include "library/SearchViewController.h"
#include "library/TracksListCell.h"
#include "library/TracksListController.h"
#include "platform/Log.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

namespace plastinka {
namespace {

using testing::fault;
using testing::FaultRule;

// The player panel as the search screen sees it: its download button.
struct PanelStandIn : PlayerControl {
    void busyPlay() override { ++plays; }
    bool existLocal(int) const override { return false; }
    void downloadButtonPress() override { ++adds; }
    void playButtonPress() override {}
    void forwardButtonPress() override {}
    void backwardButtonPress() override {}
    void updateSelectedCell(int, bool) override {}
    ui::ImageButton* downloadButton() const override { return button.get(); }
    bool downloadEnabledByPlayer() const override { return true; }
    // An owned button, so downloadButton never returns null. The screen sets its accessible
    // description and enabled state, and the tests read them back.
    std::unique_ptr<ui::ImageButton> button = std::make_unique<ui::ImageButton>();
    int plays = 0;
    int adds = 0;
};

// The parameters of a raw query, still escaped, in order.
std::vector<std::pair<std::string, std::string>> rawParams(const std::string& query) {
    // Splits on '&', then on the first '='. A part without '=' gets an empty value. Looping while
    // start <= size keeps a trailing empty part: "a=1&" gives {a,1} and {"",""}. An empty query
    // gives one empty pair, so the tests' count check catches stray separators.
    std::vector<std::pair<std::string, std::string>> params;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(start, end - start);
        std::size_t eq = part.find('=');
        params.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
        start = end + 1;
    }
    return params;
}

class SearchScreenTest : public testing::ServiceFixture {
  protected:
    // Fills shared before building the controllers that take it. currentList points at the main
    // list, which is where presenting the search screen later moves it from.
    void SetUp() override {
        ServiceFixture::SetUp();
        shared.access_token = token;
        shared.user_id = "1";
        shared.viewController = &mainScreen;
        shared.controller = &panel;
        window.resize(320, 460);
        mainList = std::make_unique<TracksListController>(shared, services, &window);
        mainList->tableView()->setGeometry(0, 46, 320, 350);
        shared.currentList = mainList.get();
        // Created with the window as parent but deleted by the fixture in TearDown.
        screen = new SearchViewController(shared, services, &window);
        screen->setMainList(mainList.get());
        // Hidden until a test presents it, so opening can be seen as a change.
        screen->hide();
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override {
        ServiceFixture::TearDown();
        // The screen is deleted before the main list it was given through setMainList.
        delete screen;
        mainList.reset();
    }

    // What the service itself answers to a search, as the rows' titles.
    std::vector<std::string> serviceTitles(const std::string& escapedQuery) {
        // Asks the service directly with the same parameters the screen sends, so the expected
        // rows come from the service and not from the test.
        auto reply = service->get("/method/audio.search?q=" + escapedQuery +
                                  "&access_token=" + token + "&count=200&auto_complete=1");
        auto answer = json::deserialize(reply.body);
        std::vector<std::string> titles;
        const json::Value* response = answer ? answer->find("response") : nullptr;
        // An unparsable answer, or one without "response" such as an error, gives no titles.
        if (!response) return titles;
        // Starts at 1 because the first element of the response is the count, not a record.
        for (std::size_t i = 1; i < response->size(); ++i) {
            titles.emplace_back(response->asList()[i].find("title")->asString());
        }
        return titles;
    }
    std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        ui::TableView* table = screen->list()->tableView();
        // Reads the title label of the cell the list controller gives for each row of section 0.
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto* cell =
                static_cast<TracksListCell*>(screen->list()->cellForRowAtIndexPath({0, row}));
            titles.push_back(cell->label()->text().toStdString());
        }
        return titles;
    }
    // Types into the bar as a person would, then presses Return.
    void search(const QString& text) {
        ui::TextField* field = screen->search_Bar()->textField();
        field->setFocus();
        // Selecting all first makes the typed text replace what the bar held. For an empty query,
        // one Backspace clears the selection.
        field->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            // Key by key, with the character each key types (QTest's own
            // typing knows only ASCII).
            for (QChar ch : text) {
                // Key code 0 with the character as the event's text, so any script reaches the
                // field.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &press);
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(field, &release);
            }
        }
        QTest::keyClick(field, Qt::Key_Return);
    }
    std::size_t searchesReceived() { return service->requests("/method/audio.search").size(); }
    void openScreen() {
        screen->present();
        shared.currentList = screen->list();
    }

    Shared shared;
    testing::CountingMainScreen mainScreen;
    PanelStandIn panel;
    QWidget window;
    std::unique_ptr<TracksListController> mainList;
    SearchViewController* screen = nullptr;
};

TEST_F(SearchScreenTest, TypedQueriesGoOutFullyEscapedAndTheServicesAnswerIsShown) {
    screen->present();
    // Opening with an empty bar already sends one search, so the loop starts from a count of one.
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && searchesReceived() == 1; }));
    struct Case {
        QString typed;
        std::string escaped;
        bool findsSomething;
    };
    const Case cases[] = {
        {QStringLiteral("Дорога домой"),
         "%D0%94%D0%BE%D1%80%D0%BE%D0%B3%D0%B0%20%D0%B4%D0%BE%D0%BC%D0%BE%D0%B9", true},
        {QStringLiteral("Ivan & The Signals"), "Ivan%20%26%20The%20Signals", true},
        // Each reserved character stays inside the query: nothing is added
        // or overridden.
        {QStringLiteral("a&count=1"), "a%26count%3D1", false},
        {QStringLiteral("x=1+2#frag?access_token=evil"), "x%3D1%2B2%23frag%3Faccess_token%3Devil",
         false},
        {QString(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const std::size_t before = searchesReceived();
        search(c.typed);
        // Waits for the indicator to go off and for a new request, so the answer, and not only the
        // request, has reached the list.
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && searchesReceived() > before; }));
        auto sent = service->requests("/method/audio.search").back();
        auto params = rawParams(sent.query);
        // Exactly four parameters, in this order, shows that nothing typed became a parameter of
        // its own: "a&count=1" stays inside q as a%26count%3D1.
        ASSERT_EQ(params.size(), 4u) << sent.query;
        EXPECT_EQ(params[0], std::make_pair(std::string("q"), c.escaped));
        EXPECT_EQ(params[1].first, "access_token");
        // The name is checked raw by position, while the value is compared decoded through param.
        EXPECT_EQ(sent.param("access_token"), token);
        EXPECT_EQ(params[2], std::make_pair(std::string("count"), std::string("200")));
        EXPECT_EQ(params[3], std::make_pair(std::string("auto_complete"), std::string("1")));
        // param decodes, so the escaped q reads back as the typed text, the empty query included.
        EXPECT_EQ(sent.param("q"), c.typed.toStdString());

        std::vector<std::string> expected = serviceTitles(c.escaped);
        EXPECT_EQ(shownTitles(), expected);
        // findsSomething keeps a case from passing only because both sides came back empty.
        EXPECT_EQ(!expected.empty(), c.findsSomething);
        // audioGetJSON holds the same records the rows show, without the leading count.
        EXPECT_EQ(shared.audioGetJSON->size(), expected.size());
    }
}

TEST_F(SearchScreenTest, OpeningSearchesTheTextLeftInTheBarAndLeavingRestoresTheMainList) {
    // Text set before presenting is what the opening search sends.
    screen->search_Bar()->setText(QStringLiteral("Метель"));
    // The main list gets a row of its own first, so leaving can be checked against it.
    shared.audioGetJSON = json::deserialize(R"([{"aid":1,"title":"main"}])");
    mainList->reloadData();

    screen->present();
    // The list is emptied at once; mode 4 comes with the request on its way.
    EXPECT_EQ(screen->list()->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(shared.plMode, ListMode::SearchResults);
    EXPECT_EQ(shared.currentList, screen->list());
    EXPECT_EQ(screen->list()->tableView()->tag(), TracksListController::kOtherListTag);
    EXPECT_EQ(panel.button->accessibleDescription(), "top_button12.png");
    EXPECT_TRUE(panel.button->isEnabled());
    EXPECT_TRUE(screen->search_Bar()->isFirstResponder());
    EXPECT_EQ(indicator.count(), 1);
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    EXPECT_EQ(service->requests("/method/audio.search").back().param("q"), "Метель");
    EXPECT_EQ(shownTitles(), serviceTitles("%D0%9C%D0%B5%D1%82%D0%B5%D0%BB%D1%8C"));
    EXPECT_FALSE(shownTitles().empty());
    // Moves the manual clock past the opening animation; the screen then fills the 320 by 460
    // window that SetUp sized.
    queue.advance(0.3);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 320, 460));
    // For a look by eye: PLASTINKA_SCREENSHOT_DIR=DIR saves the screen.
    if (const char* dir = std::getenv("PLASTINKA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(screen->grab().save(QString::fromUtf8(dir) + "/search-results.png"));
    }

    // Escape leaves at once: mode, current list and button image go back, and the main screen
    // loads once.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(shared.plMode, ListMode::OwnRecordings);
    EXPECT_EQ(shared.currentList, mainList.get());
    EXPECT_EQ(mainScreen.loads, 1);
    EXPECT_EQ(panel.button->accessibleDescription(), "top_button9.png");
    EXPECT_FALSE(screen->search_Bar()->isFirstResponder());
    // The screen hides only after the closing animation has run on the manual clock.
    queue.advance(0.3);
    EXPECT_TRUE(screen->isHidden());
    // The query stays for the next visit.
    EXPECT_EQ(screen->search_Bar()->text(), "Метель");
}

TEST_F(SearchScreenTest, AFoundRowPlaysWhenTappedAndItsButtonAddsIt) {
    screen->search_Bar()->setText(QStringLiteral("Дорога домой"));
    screen->present();
    queue.advance(0.3);
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    // More than two rows are needed, because the taps below use rows 1 and 2.
    ASSERT_GT(shownTitles().size(), 2u);

    // The rows are 50 points high: the middle of the second one.
    QTest::mouseClick(screen->list()->tableView()->viewport(), Qt::LeftButton, {}, QPoint(100, 75));
    EXPECT_EQ(panel.plays, 1);
    EXPECT_EQ(screen->list()->selectedRow(), 1);

    auto* third = static_cast<TracksListCell*>(screen->list()->cellForRowAtIndexPath({0, 2}));
    // A press on the row's own button is enough to add; it also selects that row.
    QTest::mousePress(third->button(), Qt::LeftButton, {}, QPoint(23, 23));
    EXPECT_EQ(panel.adds, 1);
    EXPECT_EQ(screen->list()->selectedRow(), 2);
}

TEST_F(SearchScreenTest, ASecondSearchBeforeTheFirstAnswersIsTheOnlyOneShown) {
    screen->present();
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    // Each later search waits 1.5 s at the service, so the second search goes out while the first
    // is still pending.
    service->setFault(fault("/method/audio.search", [](FaultRule& f) { f.delayMs = 1500; }));
    search(QStringLiteral("Метель"));
    // Two counts the opening search and the first typed one.
    ASSERT_TRUE(waitFor([&] { return searchesReceived() == 2; }));
    search(QStringLiteral("Северное"));
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    const auto second = serviceTitles("%D0%A1%D0%B5%D0%B2%D0%B5%D1%80%D0%BD%D0%BE%D0%B5");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(shownTitles(), second);
    // Well after the first one would have answered, the list is unchanged
    // and the indicator stays off.
    settle(2.0);
    EXPECT_EQ(shownTitles(), second);
    EXPECT_EQ(indicator.count(), 0);
}

TEST_F(SearchScreenTest, FaultyAnswersGiveAnEmptyOrPartialListWithoutACrash) {
    screen->present();
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
    std::vector<std::string> lines;
    // The sink captures lines by reference and is reset at the end of the test.
    log::setSink([&](log::Level, const std::string& line) { lines.push_back(line); });
    using Titles = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(FaultRule&)> shape;
        std::optional<Titles> titles;  // none: what was shown stays
    };
    const Case cases[] = {
        {"error",
         [](FaultRule& f) {
             f.body = R"({"error":{"error_code":5,"error_msg":"User authorization failed"}})";
         },
         Titles{}},
        {"not JSON", [](FaultRule& f) { f.notJson = true; }, Titles{}},
        {"only the count", [](FaultRule& f) { f.body = R"({"response":[0]})"; }, Titles{}},
        {"records missing keys",
         [](FaultRule& f) {
             // The count 3 and the non-record 42 are dropped. Both records stay, and the one
             // without a title shows an empty one.
             f.body = R"({"response":[3,{"title":"Без ключей"},42,{"aid":7,"artist":"A"}]})";
         },
         Titles{"Без ключей", ""}},
        {"cut short", [](FaultRule& f) { f.cutAfter = 20; }, Titles{}},
        {"connection dropped", [](FaultRule& f) { f.dropAfter = 20; }, std::nullopt},
        {"server error", [](FaultRule& f) { f.status = 500; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Something on screen first, so that "stays" can be told from "empty".
        search(QStringLiteral("Метель"));
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        const auto before = shownTitles();
        ASSERT_FALSE(before.empty());

        // The fault is set after the clean search, so only the second search meets it.
        service->setFault(fault("/method/audio.search", c.shape));
        lines.clear();
        search(QStringLiteral("Огни"));
        ASSERT_TRUE(waitFor([&] { return indicator.count() == 0; }));
        if (!c.titles) {
            EXPECT_EQ(shownTitles(), before);
            bool logged = false;
            // Only the cases that keep the rows are checked for the "Error Code: " line.
            for (const auto& line : lines) logged |= line.find("Error Code: ") != std::string::npos;
            EXPECT_TRUE(logged);
        } else {
            EXPECT_EQ(shownTitles(), *c.titles);
        }
    }
    log::setSink({});
}

TEST_F(SearchScreenTest, PullingTheFoundListDownSearchesAgain) {
    // As the main screen links it.
    screen->list()->setReloads(
        {.repeatSearch = [this] { screen->searchBarSearchButtonClicked(); }});
    screen->search_Bar()->setText(QStringLiteral("Огни"));
    screen->present();
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && searchesReceived() == 1; }));
    // refresh only starts the reload. The repeat search goes out once the manual clock passes
    // kRefreshDelay.
    screen->list()->refresh();
    queue.advance(TracksListController::kRefreshDelay);
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && searchesReceived() == 2; }));
    EXPECT_EQ(service->requests("/method/audio.search").back().param("q"), "Огни");
    EXPECT_FALSE(shownTitles().empty());
}

TEST_F(SearchScreenTest, AnAnswerAfterLeavingLeavesTheMainListAlone) {
    // The 800 ms delay keeps the answer pending while the screen is left.
    service->setFault(fault("/method/audio.search", [](FaultRule& f) { f.delayMs = 800; }));
    screen->search_Bar()->setText(QStringLiteral("Метель"));
    screen->present();
    ASSERT_TRUE(waitFor([&] { return searchesReceived() == 1; }));
    screen->backButtonPress();
    // Leaving turns the indicator off at once, though the request is still pending.
    EXPECT_EQ(indicator.count(), 0);
    shared.audioGetJSON = json::deserialize(R"([{"aid":1,"title":"main"}])");
    mainList->reloadData();
    // 1.5 s lets the late answer arrive. The main list's one record and one row remain after it.
    settle(1.5);
    EXPECT_EQ(shared.audioGetJSON->size(), 1u);
    EXPECT_EQ(mainList->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(indicator.count(), 0);
}

TEST_F(SearchScreenTest, WithoutNetworkTheDownloadedRecordingsAreSearchedAsOneTypes) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    shared.documentsDirectory = home.path().toStdString();
    {
        // Three offline entries, but only aids 1 and 2 get an MP3 file. Aid 3 has no file and
        // never appears in the results.
        std::ofstream(shared.documentsDirectory / "offline.json")
            << R"([{"aid":1,"owner_id":1,"artist":"Ёлка и Ель","title":"Новогодняя","url":"u1"},)"
            << R"({"aid":2,"owner_id":1,"artist":"Кварц","title":"Кристалл","url":"u2"},)"
            << R"({"aid":3,"owner_id":1,"artist":"Елка","title":"Файла нет","url":"u3"}])";
        std::ofstream(shared.documentsDirectory / "1.mp3") << "ID3";
        std::ofstream(shared.documentsDirectory / "2.mp3") << "ID3";
    }
    // A copy of services with the offline store plugged in. The screen is rebuilt so that it uses
    // this copy.
    Services offlineServices = services;
    OfflineStore store(shared, offlineServices);
    offlineServices.offline = &store;
    delete screen;
    screen = new SearchViewController(shared, offlineServices, &window);
    screen->setMainList(mainList.get());
    bool reachable = false;
    // The screen reads reachability through this lambda, so flipping reachable and calling
    // networkChanged stands for the network going and coming.
    screen->setNetworkReachable([&reachable] { return reachable; });
    auto rowButtonsShown = [&] {
        std::vector<bool> shown;
        for (int row = 0; row < screen->list()->tableView()->numberOfRowsInSection(0); ++row) {
            auto* cell =
                static_cast<TracksListCell*>(screen->list()->cellForRowAtIndexPath({0, row}));
            shown.push_back(!cell->button()->isHidden());
        }
        return shown;
    };

    // Opening with an empty bar: every recording whose file is there.
    openScreen();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Новогодняя", "Кристалл"}));
    // Downloaded rows show no add button.
    EXPECT_EQ(rowButtonsShown(), (std::vector<bool>{false, false}));

    // Typing searches after the pause, without Return; the bar keeps the
    // keyboard.
    ui::TextField* field = screen->search_Bar()->textField();
    field->setFocus();
    // Capitals, with 0.1 s between keys, each gap shorter than the typing pause, so nothing is
    // searched before the last key.
    for (QChar ch : QStringLiteral("ЕЛКА")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
        queue.advance(0.1);
    }
    EXPECT_EQ(shownTitles().size(), 2u) << "not before the pause";
    queue.advance(SearchViewController::kTypingPauseSeconds);
    // Only "Новогодняя" is found. Its artist "Ёлка и Ель" matches the capitals with Ё taken as Е.
    // "Елка" also matches, but its file is missing.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Новогодняя"}));
    EXPECT_TRUE(field->hasFocus());
    // Return searches at once.
    field->selectAll();
    for (QChar ch : QStringLiteral("крис")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &press);
    }
    QTest::keyClick(field, Qt::Key_Return);
    // No clock advance comes between Return and the check, so Return searches without waiting.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Кристалл"}));
    EXPECT_EQ(searchesReceived(), 0u) << "nothing may be asked of the service";

    // A found row plays as any found row.
    QTest::mouseClick(screen->list()->tableView()->viewport(), Qt::LeftButton, {}, QPoint(100, 25));
    EXPECT_EQ(panel.plays, 1);
    EXPECT_EQ(screen->list()->selectedRow(), 0);

    // The network is back: the bar's text goes to the service, whose rows
    // can be added again.
    reachable = true;
    // networkChanged rereads reachability. Now online, the bar's text "крис" goes to the service
    // as its first search request in this test.
    screen->networkChanged();
    ASSERT_TRUE(waitFor([&] { return indicator.count() == 0 && searchesReceived() == 1; }));
    const auto found = serviceTitles("%D0%BA%D1%80%D0%B8%D1%81");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(shownTitles(), found);
    // Rows from the service show the add button again.
    EXPECT_EQ(rowButtonsShown(), std::vector<bool>(found.size(), true));

    // Gone again: what was typed is searched among the downloads at once.
    reachable = false;
    screen->networkChanged();
    // Going offline searches the downloads at once: the check comes without any waiting.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Кристалл"}));
}

}  // namespace
}  // namespace plastinka
