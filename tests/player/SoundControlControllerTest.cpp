// The panel as a widget: its frames and images, taps dispatched by position
// with the mouse, the drag that raises and lowers it with the lists, and the
// slider's hold. Screenshots of both positions land in the build folder.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "PlayerFixture.h"
#include "core/Services.h"
#include "platform/ManualMainQueue.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "player/CustomSlider.h"
#include "player/SoundControlController.h"
#include "support/Tone.h"

namespace plastinka::testing {
namespace {

// The panel in a 320×460 window over three plain widgets in the lists' frames, registered with
// addResizedView; the search list is registered with true, and the tests below show it keeps its
// own origin.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shared.documentsDirectory = docs.path();
        AudioSettings settings;
        settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
        engine = std::make_unique<MediaEngine>(main, settings);
        services.mainQueue = &main;
        services.mediaEngine = engine.get();
        services.random = &random;
        services.networkIndicator = &indicator;

        // A fixed size and a coloured background, so the saved screenshots are alike from run to
        // run.
        window.setFixedSize(320, 460);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(0x3B, 0x5E, 0x7C));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        mainList = new QWidget(&window);
        mainList->setGeometry(0, 46, 320, 350);
        searchList = new QWidget(&window);
        searchList->setGeometry(0, 90, 320, 306);
        downloadsTable = new QWidget(&window);
        downloadsTable->setGeometry(0, 46, 320, 416);

        // At y 396 the panel's top meets the main list's bottom (46 + 350). When raised it moves
        // up 50 to y 346.
        panel = new SoundControlController(shared, services, &window);
        panel->setGeometry(0, 396, 320, 120);
        panel->addResizedView(mainList);
        panel->addResizedView(searchList, true);
        panel->addResizedView(downloadsTable);
        shared.currentList = &list;
        window.show();
    }
    void TearDown() override {
        // The panel is deleted here, before the engine it uses is reset, rather than later with
        // the window.
        delete panel;
        engine.reset();
        main.runPending();
    }

    // A press, two moves and a release, then 0.25 s of the manual clock, before the geometry is
    // checked.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QTest::mouseMove(panel, (from + to) / 2);
        QTest::mouseMove(panel, to);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
        main.advance(0.25);
    }
    // PLASTINKA_BINARY_DIR places the screenshot in the build folder.
    void save(const QString& name) {
        QString path = QStringLiteral(PLASTINKA_BINARY_DIR "/") + name;
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }

    TempFolder docs;
    Shared shared;
    ManualMainQueue main;
    std::unique_ptr<MediaEngine> engine;
    RandomSource random{3};
    ui::NetworkActivityIndicator indicator;
    Services services;
    QWidget window;
    QWidget* mainList = nullptr;
    QWidget* searchList = nullptr;
    QWidget* downloadsTable = nullptr;
    SoundControlController* panel = nullptr;
    RowOnly list;
};

// The buttons are transparent to the mouse, so the panel itself takes each click and finds the
// control from its position.
TEST_F(PanelTest, ShowsFiveButtonsTheSliderAndTheTimesAtTheirFrames) {
    struct Expected {
        ui::ImageButton* button;
        int x;
        const char* image;
    };
    const Expected buttons[] = {{panel->modeButton(), 17, "top_button5.png"},
                                {panel->backwardButton(), 75, "top_button6.png"},
                                {panel->playButton(), 138, "top_button7.png"},
                                {panel->forwardButton(), 198, "top_button8.png"},
                                {panel->downloadButton(), 258, "top_button9.png"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->geometry(), QRect(b.x, 10, 46, 46)) << b.image;
        EXPECT_EQ(b.button->accessibleDescription(), b.image);
        EXPECT_FALSE(b.button->accessibleName().isEmpty());
        EXPECT_TRUE(b.button->testAttribute(Qt::WA_TransparentForMouseEvents)) << b.image;
        EXPECT_FALSE(b.button->image().isNull()) << b.image;
    }
    EXPECT_EQ(panel->slider()->geometry(), QRect(50, 64, 222, 40));
    EXPECT_EQ(panel->slider()->maximumValue(), 1.0);
    EXPECT_FALSE(panel->slider()->isContinuous());
    EXPECT_EQ(panel->time_label1()->geometry(), QRect(5, 77, 50, 14));
    EXPECT_EQ(panel->time_label2()->geometry(), QRect(268, 77, 50, 14));
    EXPECT_EQ(panel->time_label1()->text(), "00:00");
    EXPECT_EQ(panel->time_label2()->textColor(), QColor(0xF2, 0xF2, 0xF3));
    EXPECT_FALSE(panel->isRaised());
}

TEST_F(PanelTest, AClickRunsTheControlUnderItAndFlashesIt) {
    // (30, 30) lies inside the mode button at x 17 to 62. It flashes to half alpha at 0.1 s and is
    // back to full by 0.45 s.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(shared.shuffleMode);
    EXPECT_EQ(panel->modeButton()->accessibleDescription(), "top_button11.png");
    main.advance(0.1);
    EXPECT_NEAR(panel->modeButton()->alpha(), 0.5, 0.01);
    main.advance(0.35);
    EXPECT_NEAR(panel->modeButton()->alpha(), 1.0, 0.01);

    // On a boundary, or below the buttons' row: nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(64, 30));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, 75));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(30, 90));
    // shuffleMode is still on, so none of these three clicks reached the mode button.
    EXPECT_TRUE(shared.shuffleMode);

    // Next and previous act on the list through the panel.
    shared.audioGetJSON =
        trackList({track(1, "http://127.0.0.1:9/1.mp3"), track(2, "http://127.0.0.1:9/2.mp3")});
    list.row = 1;
    // (220, 30) falls on the forward button at x 198, and (100, 30) on the backward button at x
    // 75. Row 1 of 2 wraps to 0, and 0 wraps back to 1, whose aid is 2.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(220, 30));
    EXPECT_EQ(list.row, 0) << "next after the last row is the first";
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(list.row, 1) << "previous before the first row is the last";
    EXPECT_EQ(shared.currentAid, "2");

    // A drag is not a tap.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(30, 28));
    EXPECT_TRUE(shared.shuffleMode);
}

TEST_F(PanelTest, DraggingRaisesAndLowersThePanelWithTheLists) {
    save("player-panel-lowered.png");
    // Only a drag that starts high enough and runs long enough raises the panel: 10 points is too
    // short, a start at 70 is ignored, and 60 to 30 raises it.
    drag({160, 40}, {160, 30});  // 10 points: too short
    EXPECT_FALSE(panel->isRaised());
    drag({160, 70}, {160, 10});  // starts 70 below the top: ignored
    EXPECT_FALSE(panel->isRaised());
    drag({160, 60}, {160, 30});
    EXPECT_TRUE(panel->isRaised());
    // Raising takes 50 points from each list: the main list goes 350 to 300, the search list 306
    // to 256 at y 90, and the downloads table gets the main list's frame instead of 416 − 50.
    EXPECT_EQ(panel->geometry(), QRect(0, 346, 320, 120));
    EXPECT_EQ(mainList->geometry(), QRect(0, 46, 320, 300));
    EXPECT_EQ(searchList->geometry(), QRect(0, 90, 320, 256)) << "keeps its own origin";
    EXPECT_EQ(downloadsTable->geometry(), QRect(0, 46, 320, 300)) << "takes the main list's frame";
    // QRect's bottom is top + height − 1, so 46 + 300 − 1 + 1 = 346, the panel's top.
    EXPECT_EQ(mainList->geometry().bottom() + 1, panel->geometry().top());
    save("player-panel-raised.png");

    drag({160, 10}, {160, 0});  // up while raised: nothing
    EXPECT_TRUE(panel->isRaised());
    // Lowering gives back the heights, and the downloads table again takes the main list's 350
    // rather than its own 416.
    drag({160, 5}, {160, 40});
    EXPECT_FALSE(panel->isRaised());
    EXPECT_EQ(panel->geometry(), QRect(0, 396, 320, 120));
    EXPECT_EQ(mainList->geometry(), QRect(0, 46, 320, 350));
    EXPECT_EQ(searchList->geometry(), QRect(0, 90, 320, 306));
    EXPECT_EQ(downloadsTable->geometry(), QRect(0, 46, 320, 350));
    drag({160, 5}, {160, 40});  // down while lowered: nothing
    EXPECT_EQ(panel->geometry(), QRect(0, 396, 320, 120));
}

TEST_F(PanelTest, HoldingTheSliderFreezesTheDisplayUntilItIsLetGo) {
    // Raised first: while lowered, the slider's centre at panel y 84 would sit at window y 480,
    // past the 460-high window.
    panel->raise(false);
    QPoint onSlider = panel->slider()->geometry().center();
    // The point is moved from panel coordinates to the slider's own, near the middle of its track.
    QTest::mousePress(panel->slider(), Qt::LeftButton, {}, onSlider - panel->slider()->pos());
    EXPECT_TRUE(shared.afterSliding);
    EXPECT_EQ(panel->playback().sliding(), 1);
    double held = panel->slider()->value();
    // A press near the middle of a 0 to 1 slider puts the thumb there, above 0.3.
    EXPECT_GT(held, 0.3) << "pressing the track moves the thumb there";
    panel->updateControls();  // with nothing playing it would show 0, but it is held
    EXPECT_EQ(panel->slider()->value(), held);
    QTest::mouseRelease(panel->slider(), Qt::LeftButton, {}, onSlider - panel->slider()->pos());
    // Release brings the sliding count back to zero.
    EXPECT_EQ(panel->playback().sliding(), 0);
    // Let go with nothing playing: the display is not left frozen.
    EXPECT_FALSE(shared.afterSliding);
}

}  // namespace
}  // namespace plastinka::testing
