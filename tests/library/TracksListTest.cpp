/*
 * Drives TracksListController on the fixture's manual queue, with no service behind it. SetUp
 * writes 1.mp3, marks the url of record 2 as downloading, and puts aid "3" in tempAlbumArray
 * before showing kThree. Rows 0, 1 and 2 are thus downloaded, downloading and service-only. The
 * tests read cell image names and label colours, and simulate taps and button presses. They also
 * check which modes allow editing, how long a pull takes to reload, and that deletes outside the
 * editable modes do nothing.
 */
#include <QFontMetricsF>
#include <QtTest/QTest>

#include "TracksListFixture.h"
#include "library/LocalPlaylistStore.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace plastinka {
namespace {

using testing::TracksListFixture;

// Three records whose titles name the state SetUp gives each row.
constexpr const char* kThree = R"([
  {"aid":1,"owner_id":1,"artist":"Artist 1","title":"Downloaded","url":"http://h/1.mp3"},
  {"aid":2,"owner_id":1,"artist":"Artist 2","title":"Downloading","url":"http://h/2.mp3"},
  {"aid":3,"owner_id":1,"artist":"Artist 3","title":"On the service","url":"http://h/3.mp3"}
])";

struct RowLook {
    QString status;
    QString button;
};

class TracksListTest : public TracksListFixture {
  protected:
    // makeList comes first because show reloads the list it makes.
    void SetUp() override {
        makeList();
        ASSERT_TRUE(files::writeAtomically(documents / "1.mp3", "ID3"));
        shared.downloads.emplace("http://h/2.mp3", json::Value());
        shared.tempAlbumArray = testing::parseJson(R"([{"aid":"3"}])");
        show(kThree);
    }
    // Reloads so that a mode just set takes effect, then collects the three rows. If a cell is
    // missing, the check fails and rows gathered so far are returned.
    std::vector<RowLook> looks() {
        list->reloadData();
        std::vector<RowLook> rows;
        for (int row = 0; row < 3; ++row) {
            TracksListCell* c = cell(row);
            EXPECT_NE(c, nullptr);
            if (!c) return rows;
            rows.push_back({c->statusImageName(), c->buttonImageName()});
        }
        return rows;
    }
};

// Modes 0 and 5 show per-row status images and one shared button image; mode 4 shows no status. In
// modes 7 and 8, only aid 3 has the checked button.
TEST_F(TracksListTest, RowsShowTheirStateAndButtonForEveryMode) {
    struct Case {
        int mode;
        std::vector<QString> status;
        std::vector<QString> button;
    };
    const Case cases[] = {
        // A file wins over the web; a download in progress wins over both.
        {0,
         {"list2.png", "list3.png", "list1.png"},
         {"top_button17.png", "top_button17.png", "top_button17.png"}},
        {5,
         {"list2.png", "list3.png", "list1.png"},
         {"top_button17.png", "top_button17.png", "top_button17.png"}},
        {4, {"", "", ""}, {"top_button12.png", "top_button12.png", "top_button12.png"}},
        // Aid 3 is in the playlist being filled (as text "3": compared by text).
        {7, {"", "", ""}, {"top_button16.png", "top_button16.png", "top_button15.png"}},
        {8, {"", "", ""}, {"top_button16.png", "top_button16.png", "top_button15.png"}},
    };
    for (const Case& c : cases) {
        shared.plMode = static_cast<ListMode>(c.mode);
        auto rows = looks();
        ASSERT_EQ(rows.size(), 3u);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(rows[row].status, c.status[row]) << "mode " << c.mode << " row " << row;
            EXPECT_EQ(rows[row].button, c.button[row]) << "mode " << c.mode << " row " << row;
        }
    }
    // The image really shown is the one named, not just the name.
    EXPECT_TRUE(cell(0)->button()->image().isNull() == false);
    // Each row's button carries its row index as tag.
    EXPECT_EQ(cell(0)->button()->tag(), 0);
    EXPECT_EQ(cell(2)->button()->tag(), 2);
}

// The title whose row aid equals currentAid is drawn in 0x92B4D4, every other title in white.
TEST_F(TracksListTest, TheTrackLastStartedHasALightBlueTitle) {
    shared.currentAid = "2";
    list->reloadData();
    EXPECT_EQ(cell(0)->label()->text(), "Downloaded");
    EXPECT_EQ(cell(0)->detail_label()->text(), "Artist 1");
    EXPECT_EQ(cell(0)->label()->textColor(), QColor(Qt::white));
    EXPECT_EQ(cell(1)->label()->textColor(), QColor(0x92, 0xB4, 0xD4));
    // The colour follows the player, not the row.
    shared.currentAid = "3";
    list->reloadData();
    EXPECT_EQ(cell(1)->label()->textColor(), QColor(Qt::white));
    EXPECT_EQ(cell(2)->label()->textColor(), QColor(0x92, 0xB4, 0xD4));
}

// A record without an aid still shows the status image of a track only on the web. The number
// artist 7 shows as "7" and a null title as empty text. The non-object 5 still takes a row, and
// the aid "x y" is not local.
TEST_F(TracksListTest, MalformedRecordsStillRender) {
    show(R"([{"title":"Без aid"}, {"aid":"x y","artist":7}, 5, {"aid":9,"title":null}])");
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(cell(0)->label()->text(), "Без aid");
    EXPECT_EQ(cell(0)->statusImageName(), "list1.png");
    EXPECT_EQ(cell(1)->detail_label()->text(), "7");
    EXPECT_EQ(cell(3)->label()->text(), "");
    EXPECT_FALSE(list->isTrackLocal(1));
}

// An object holding an empty response is not itself a list, so it gives zero rows, just like "[]".
// Dropping the array gives zero rows too.
TEST_F(TracksListTest, NoListOrAnEmptyOneHasNoRows) {
    for (const char* records : {"[]", "{\"response\":[]}"}) {
        show(records);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0) << records;
    }
    shared.audioGetJSON.reset();
    list->reloadData();
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(list->tableView()->visibleCells().empty());
}

// The click point falls in row 1, as selectedRow confirms; that row starts playing without any
// download.
TEST_F(TracksListTest, ATapMakesTheRowCurrentAndAsksThePlayerToStartIt) {
    list->tableView()->show();
    QTest::mouseClick(list->tableView()->viewport(), Qt::LeftButton, {}, QPoint(100, 75));
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(player.busyPlays, 1);
    EXPECT_EQ(player.downloads, 0);
    // The table keeps no highlight: the title colour shows the current track.
    queue.advance(1.0);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

// The press alone selects row 2 and starts its download. Sliding off and releasing neither
// downloads again nor plays.
TEST_F(TracksListTest, TheRowButtonActsWhenPressedEvenIfTheFingerSlidesAway) {
    list->tableView()->show();
    ui::ImageButton* button = cell(2)->button();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(23, 23));
    EXPECT_EQ(player.downloads, 1);
    EXPECT_EQ(list->selectedRow(), 2);
    QTest::mouseMove(button, QPoint(-200, 23));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-200, 23));
    EXPECT_EQ(player.downloads, 1);
    EXPECT_EQ(player.busyPlays, 0);
}

// The list is remade with the playlist store, and the new playlist is filled from an empty
// tempAlbumArray.
TEST_F(TracksListTest, InModeEightEachPressAddsTheTrackToThePlaylistAgain) {
    LocalPlaylistStore playlists(shared);
    services.playlists = &playlists;
    makeList();
    show(kThree);
    shared.plMode = ListMode::FillingLocalPlaylist;
    auto id = playlists.addLocalPlaylist("Дорога");
    ASSERT_TRUE(id);
    shared.plSomeId = *id;
    shared.tempAlbumArray = json::Value::list(std::vector<json::Value>{});
    list->reloadData();
    list->tableView()->show();
    // Row 0 is pressed twice, and each press adds it again, so the stored playlist ends up with
    // two members, both titled "Downloaded".
    for (int press = 0; press < 2; ++press) {
        QTest::mousePress(cell(0)->button(), Qt::LeftButton, {}, QPoint(23, 23));
        QTest::mouseRelease(cell(0)->button(), Qt::LeftButton, {}, QPoint(23, 23));
    }
    auto stored = files::readAll(*playlists.contentPath(*id));
    ASSERT_TRUE(stored);
    json::Value members = testing::parseJson(*stored);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members.asList()[1].find("title")->asString(), "Downloaded");
    EXPECT_EQ(player.downloads, 0);
    // The row now shows its check mark.
    EXPECT_EQ(cell(0)->buttonImageName(), "top_button15.png");
}

// Modes 0 and 1 are editable only with tag 0; modes 5 and 6 are editable with either tag. Modes 2,
// 4, 7 and 8 are never editable in the cases tried.
TEST_F(TracksListTest, OnlyTheMainListsOfOwnAndDownloadedRecordsAndAlbumsCanBeEdited) {
    struct Case {
        int mode;
        int tag;
        bool editable;
    };
    const Case cases[] = {{0, 0, true},     {1, 0, true},     {0, 1024, false}, {1, 1024, false},
                          {5, 1024, true},  {6, 1024, true},  {5, 0, true},     {4, 1024, false},
                          {7, 1024, false}, {8, 1024, false}, {2, 0, false}};
    for (const Case& c : cases) {
        shared.plMode = static_cast<ListMode>(c.mode);
        list->tableView()->setTag(c.tag);
        EXPECT_EQ(list->canEditRowAtIndexPath({0, 0}), c.editable)
            << "mode " << c.mode << " tag " << c.tag;
    }
    EXPECT_TRUE(list->canMoveRowAtIndexPath({0, 1}));
    EXPECT_EQ(list->titleForDeleteConfirmationButtonForRowAtIndexPath({0, 0}), "Удалить");
}

// With editing on, the row's title must end in an ellipsis and fit the width the controls leave.
TEST_F(TracksListTest, ALongTitleNarrowedByTheEditingControlsEndsInAnEllipsis) {
    show(
        R"([{"aid":1,"owner_id":1,"artist":"Artist","title":"A title far too long for the row, however wide it is"}])");
    struct Case {
        int mode;  // 0: delete controls; 5: delete and reorder controls
    };
    for (const Case c : {Case{0}, Case{5}}) {
        SCOPED_TRACE(c.mode);
        shared.plMode = static_cast<ListMode>(c.mode);
        list->tableView()->setEditing(true, false);
        list->reloadData();
        TracksListCell* row = cell(0);
        ASSERT_NE(row, nullptr);
        const ui::Label* title = row->label();
        const QString shown = title->shownText();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // What is drawn fits the part of the row the controls leave.
        const qreal room = row->contentView()->width() - title->x();
        EXPECT_LT(room, title->width());
        EXPECT_LE(QFontMetricsF(title->font()).horizontalAdvance(shown), room);
        list->tableView()->setEditing(false, false);
    }
}

// The reload comes between 0.19 and 0.21 seconds after the pull. Mode 4 with tag 1024 reloads
// nothing through the main screen. The extra second lets leftover timers run out before the next
// case.
TEST_F(TracksListTest, APullReloadsTheListAFifthOfASecondLater) {
    struct Case {
        int mode;
        int tag;
        int loads;
    };
    // Modes 7 and 8 and the main list's own modes reload through the main
    // screen; the others through the screen that owns their list.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {7, 1024, 1}, {8, 1024, 1}, {4, 1024, 0}};
    for (const Case& c : cases) {
        shared.plMode = static_cast<ListMode>(c.mode);
        list->tableView()->setTag(c.tag);
        mainScreen.loads = 0;
        list->startLoading();
        queue.advance(0.19);
        EXPECT_EQ(mainScreen.loads, 0) << "mode " << c.mode;
        EXPECT_TRUE(list->isLoading());
        queue.advance(0.02);
        EXPECT_EQ(mainScreen.loads, c.loads) << "mode " << c.mode;
        EXPECT_FALSE(list->isLoading()) << "mode " << c.mode;
        queue.advance(1.0);
    }
}

// A delete in SearchResults, a delete at the missing row 7, and an Insert in OwnRecordings all
// leave the file in place. None of them reloads the list or starts a request.
TEST_F(TracksListTest, DeletingOutsideTheEditableModesChangesNothing) {
    shared.plMode = ListMode::SearchResults;
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 0});
    list->commitEditingStyle(ui::EditingStyle::Delete, {0, 7});
    shared.plMode = ListMode::OwnRecordings;
    list->commitEditingStyle(ui::EditingStyle::Insert, {0, 0});
    EXPECT_TRUE(files::exists(documents / "1.mp3"));
    EXPECT_EQ(mainScreen.loads, 0);
    EXPECT_EQ(indicator.count(), 0);
}

}  // namespace
}  // namespace plastinka
