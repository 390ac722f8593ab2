/*
 * Drives the kit's controls with simulated mouse and key events through QTest and checks what
 * their callbacks receive. It covers image button triggers, slider reporting and cancelling,
 * navigation bar buttons, action sheet indices, section slide timing on a manually advanced queue,
 * the network indicator's request count, and the delegates of text fields and the search bar.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QtTest/QTest>

#include "platform/ManualMainQueue.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SectionSlide.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace plastinka::ui {
namespace {

TEST(ImageButton, TouchDownFiresOnPressEvenWhenReleasedOutside) {
    QWidget screen;
    screen.resize(320, 480);
    ImageButton button(&screen);
    button.setGeometry(80, 0, 46, 46);
    button.setTag(7);
    int fired = 0;
    int tag = -1;
    // The callback receives the button itself, so it can read the tag set on it.
    button.setAction(ImageButton::Trigger::TouchDown, [&](ImageButton& b) {
        ++fired;
        tag = b.tag();
    });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(tag, 7);
    // Dragging out and releasing outside must not fire the TouchDown action a second time.
    QTest::mouseMove(&button, QPoint(200, 200));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(fired, 1);

    // The usual trigger waits for a release inside.
    int released = 0;
    // This setAction replaces the TouchDown action, as fired staying at 1 through later presses
    // shows.
    button.setAction(ImageButton::Trigger::TouchUpInside, [&](ImageButton&) { ++released; });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(released, 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(released, 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(fired, 1);
}

class RecordingSlider : public Slider {
  public:
    std::vector<std::string> events;

  protected:
    // Records the touch hooks in order, so the tests can tell ended from cancelled.
    void touchesBegan() override { events.push_back("began"); }
    void touchesEnded() override { events.push_back("ended"); }
    void touchesCancelled() override { events.push_back("cancelled"); }
};

TEST(Slider, NonContinuousReportsOnceOnRelease) {
    RecordingSlider slider;
    slider.setGeometry(50, 64, 222, 40);
    slider.setMaximumValue(200);
    slider.setContinuous(false);
    std::vector<double> reports;
    slider.setValueChangedAction([&](Slider& s) { reports.push_back(s.value()); });
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(11, 20));
    QTest::mouseMove(&slider, QPoint(60, 20));
    QTest::mouseMove(&slider, QPoint(111, 20));
    EXPECT_TRUE(reports.empty());
    // The one report arrives on release, near 100 of 0..200, after two moves that reported
    // nothing.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(111, 20));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0], 100, 1.0);  // the middle of the track
    EXPECT_EQ(slider.events, (std::vector<std::string>{"began", "ended"}));

    // A continuous slider reports as it moves.
    slider.setContinuous(true);
    reports.clear();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(111, 20));
    QTest::mouseMove(&slider, QPoint(150, 20));
    QTest::mouseMove(&slider, QPoint(180, 20));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(180, 20));
    // Two moves and a release at the last move's point must give exactly two reports.
    EXPECT_EQ(reports.size(), 2u);
}

TEST(Slider, EscapeOrHidingCancelsTheTouchWithoutAReport) {
    QWidget window;
    RecordingSlider slider;
    slider.setParent(&window);
    slider.setContinuous(false);
    int reports = 0;
    slider.setValueChangedAction([&](Slider&) { ++reports; });
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(50, 20));
    // Escape during a touch cancels it. Disabling the slider mid-touch also cancels it. A
    // non-continuous slider never reaches a release here, so nothing is reported.
    QTest::keyClick(&slider, Qt::Key_Escape);
    EXPECT_EQ(slider.events, (std::vector<std::string>{"began", "cancelled"}));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(50, 20));
    slider.setEnabled(false);
    EXPECT_EQ(slider.events.back(), "cancelled");
    EXPECT_EQ(reports, 0);
}

TEST(NavigationBar, ButtonsAndTitle) {
    NavigationBar bar;
    bar.setGeometry(0, 0, 320, 45);
    bar.setTitle("Плейлисты");
    int back = 0;
    BarButton* left = bar.setLeftBorderedButton("Назад");
    QObject::connect(left, &QAbstractButton::clicked, [&] { ++back; });
    QTest::mouseClick(left, Qt::LeftButton);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(left->style(), BarButton::Style::Bordered);
    // The left button sits near the bar's left edge, and the right button near its 320-point right
    // edge.
    EXPECT_LT(left->geometry().left(), 20);
    BarButton* add = bar.setRightSystemButton(BarButton::SystemItem::Add);
    EXPECT_TRUE(add->isAddItem());
    EXPECT_GT(add->geometry().right(), 300);
    // Each setRightSystemButton replaces the previous right button, and rightButton() returns the
    // last one set.
    EXPECT_EQ(bar.setRightSystemButton(BarButton::SystemItem::Edit)->text(), "Изменить");
    BarButton* done = bar.setRightSystemButton(BarButton::SystemItem::Done);
    EXPECT_EQ(done->text(), "Готово");
    EXPECT_EQ(done->style(), BarButton::Style::Done);
    EXPECT_EQ(bar.rightButton(), done);
}

TEST(ActionSheet, IndicesRunFromTheDestructiveButtonToCancel) {
    QWidget screen;
    screen.resize(320, 480);
    std::vector<int> clicks;
    auto* sheet = new ActionSheet("Вы уверены?", "Назад", "Выйти из vk.com", {"Другое"});
    sheet->setDelegate([&](int index) { clicks.push_back(index); });
    sheet->showInView(&screen);
    // Indices run destructive 0, then the other buttons, then cancel last at 2. The cancel button
    // is also laid out below the destructive one.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->buttonAtIndex(0)->text(), "Выйти из vk.com");
    EXPECT_EQ(sheet->buttonAtIndex(2)->text(), "Назад");
    EXPECT_GT(sheet->buttonAtIndex(2)->geometry().top(), sheet->buttonAtIndex(0)->geometry().top());
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<int>{0});

    auto* second = new ActionSheet("Вы уверены?", "Назад", "Выйти");
    second->setDelegate([&](int index) { clicks.push_back(index); });
    second->showInView(&screen);
    // With no other buttons, cancel is index 1, and Escape must report it as a cancel click.
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
}

TEST(SectionSlide, SlidesBetweenTheCentresInTwoTenthsOfASecond) {
    ManualMainQueue queue;
    SectionSlide slide(queue);
    QWidget window;
    window.resize(320, 480);
    QWidget screen(&window);
    screen.resize(320, 460);
    screen.hide();
    bool done = false;
    slide.slideIn(&screen, [&] { done = true; });
    EXPECT_FALSE(screen.isHidden());
    // Before any time passes, the centre is one width to the right, 160 + 320 = 480, and
    // vertically at half of 460, which is 230.
    EXPECT_EQ(SectionSlide::centre(&screen), QPointF(480, 230));
    queue.advance(0.1);
    const double middle = SectionSlide::centre(&screen).x();
    EXPECT_GT(middle, 160);
    EXPECT_LT(middle, 480);
    EXPECT_FALSE(done);
    // After 0.21 s in all, past the 0.2 s duration, the screen sits at the window's centre and the
    // completion has run.
    queue.advance(0.11);
    EXPECT_EQ(SectionSlide::centre(&screen), QPointF(160, 230));
    EXPECT_TRUE(done);

    // Sliding out with true hides the screen, but only once the slide ends, not at its midpoint.
    slide.slideOut(&screen, true);
    queue.advance(0.1);
    EXPECT_FALSE(screen.isHidden());
    queue.advance(0.11);
    EXPECT_EQ(SectionSlide::centre(&screen), QPointF(480, 230));
    EXPECT_TRUE(screen.isHidden());
}

TEST(NetworkActivityIndicator, CountsOverlappingRequests) {
    QWidget bar;
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::White, &bar);
    NetworkActivityIndicator indicator(spinner);
    std::vector<bool> changes;
    indicator.setObserver([&](bool visible) { changes.push_back(visible); });
    // Shows and hides are counted. The indicator stays visible while the count is above zero, so
    // one hide after two shows keeps the spinner turning.
    indicator.show();
    indicator.show();
    indicator.hide();
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_TRUE(spinner->isAnimating());
    indicator.hide();
    indicator.hide();  // one too many is ignored
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_EQ(indicator.count(), 0);
    EXPECT_FALSE(spinner->isAnimating());
    // The observer hears only transitions: true on the first show and false when the count reaches
    // zero.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(TextFields, ReturnIsReported) {
    TextField field;
    int returns = 0;
    field.setShouldReturn([&](TextField&) {
        ++returns;
        return true;
    });
    field.insert("Новый");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(field.text(), "Новый");

    SearchBar bar;
    // The clear button comes with the first showing, named for accessibility.
    EXPECT_FALSE(bar.textField()->isClearButtonEnabled());
    bar.show();
    EXPECT_TRUE(bar.textField()->isClearButtonEnabled());
    // This finds the clear action through the object name QLineEdit gives it.
    auto* clear = bar.textField()->findChild<QAction*>("_q_qlineeditclearaction");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Очистить");
    std::vector<std::string> calls;
    // Designated initializers fill the delegate. Members left as {} stay empty and are not called.
    bar.setDelegate({.searchBarSearchButtonClicked =
                         [&](SearchBar& b) { calls.push_back("search:" + b.text().toStdString()); },
                     .searchBarShouldBeginEditing = {},
                     .searchBarCancelButtonClicked = [&](SearchBar&) { calls.push_back("cancel"); },
                     .textDidChange = {}});
    bar.setText("ночь");
    QTest::keyClick(bar.textField(), Qt::Key_Return);
    bar.setShowsCancelButton(true);
    // With the cancel button shown, the text field must end left of it.
    EXPECT_LT(bar.textField()->geometry().right(), bar.cancelButton()->geometry().left());
    QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"search:ночь", "cancel"}));
}

}  // namespace
}  // namespace plastinka::ui
