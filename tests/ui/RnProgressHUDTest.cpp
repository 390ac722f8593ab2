/*
 * Tests RnProgressHUD in two layers. The first layer is the pure layout functions layoutForStatus
 * and panelCentre, given a fixed text size. The second is the HUD itself, shown over a 320×480
 * window with a ManualMainQueue clock and a NetworkActivityIndicator whose count shows how many
 * requests hold it. The HUD tests cover one overlay reused across shows, timed fade-in and
 * fade-out, delayed success and error dismissal and its cancellation, mask types, indicator
 * balance, window resizes, keyboard avoidance and focus handover.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>

#include "platform/ManualMainQueue.h"
#include "views/RnProgressHUD.h"
#include "views/RnProgressHUDLayout.h"

namespace plastinka {
namespace {

// Ignores both the text and the bounds, so every layout number below depends only on the given
// size.
RnTextBoxMeasure fixedSize(QSizeF size) {
    return [size](const QString&, QSizeF) { return size; };
}

TEST(RnProgressHUDLayout, SizesFollowTheStatusText) {
    struct Case {
        QSizeF text;
        QSizeF panel;
        QRectF label;
        QPointF mark;
        QPointF spinner;
    };
    // From these rows: the text width is rounded up to even, 24 is added, and the panel is never
    // narrower than 124 (60 → 84 → 124; 151 → 152 → 176). The height is 80 plus the text height.
    // The mark sits at half the panel width and y 36, and the spinner half a point right and down.
    const Case cases[] = {
        // One short line: the label spans the widened panel.
        {{60, 20}, {124, 100}, {0, 66, 124, 20}, {62, 36}, {62.5, 40.5}},
        // Two lines of 150: the label is inset by 12.
        {{150, 40}, {174, 120}, {12, 66, 150, 40}, {87, 36}, {87.5, 40.5}},
        // Odd widths round up to even.
        {{151, 40}, {176, 120}, {12, 66, 152, 40}, {88, 36}, {88.5, 40.5}},
        // The widest text (200) gives the widest panel.
        {{199.2, 60}, {224, 140}, {12, 66, 200, 60}, {112, 36}, {112.5, 40.5}},
    };
    for (const Case& c : cases) {
        const RnProgressHUDLayout layout = layoutForStatus("x", fixedSize(c.text));
        EXPECT_EQ(layout.panel, c.panel) << c.text.width();
        EXPECT_EQ(layout.label, c.label) << c.text.width();
        EXPECT_EQ(layout.markCentre, c.mark);
        EXPECT_EQ(layout.spinnerCentre, c.spinner);
    }
    // With no status there is no label, so the panel is a 100-point square with the spinner in its
    // middle.
    const RnProgressHUDLayout none = layoutForStatus("");
    EXPECT_EQ(none.panel, QSizeF(100, 100));
    EXPECT_EQ(none.spinnerCentre, QPointF(50.5, 50.5));
}

// Uses the real text measure, so only bounds are checked: wrapped to at most 200 wide, in a panel
// between the one-line and widest sizes.
TEST(RnProgressHUDLayout, ALongStatusWrapsWithin200Points) {
    const QString status =
        "Не удалось загрузить список аудиозаписей: сервер не отвечает, попробуйте позже";
    const RnProgressHUDLayout layout = layoutForStatus(status);
    EXPECT_LE(layout.panel.width(), 224);
    EXPECT_GT(layout.panel.width(), 124);
    EXPECT_LE(layout.label.width(), 200);
    EXPECT_GT(layout.panel.height(), 100);  // more than one line
    EXPECT_DOUBLE_EQ(layout.label.x(), 12);
}

TEST(RnProgressHUDLayout, PanelCentre) {
    // With no keyboard the centre sits at 0.45 of the height (480 × 0.45 = 216). The second call
    // expects floor(304 × 0.45) = 136.
    EXPECT_EQ(panelCentre({320, 480}, 0), QPointF(160, 216));
    EXPECT_EQ(panelCentre({320, 480}, 216, 20), QPointF(160, std::floor((480 + 40 - 216) * 0.45)));
}

struct HUDFixture : testing::Test {
    HUDFixture() {
        window.resize(320, 480);
        // Shown so the overlay gets a parent with real geometry to cover.
        window.show();
    }
    ManualMainQueue queue;
    QWidget window;
    ui::NetworkActivityIndicator indicator;
    // Declared last, so the queue, window and indicator it points to are built before it and
    // destroyed after it.
    RnProgressHUD hud{queue, &window, &indicator};
};

TEST_F(HUDFixture, ShowFadesInAndTwoShowsKeepOneOverlay) {
    hud.showWithStatus("Загрузка");
    RnProgressHUDView* overlay = hud.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(hud.isVisible());
    EXPECT_TRUE(overlay->isSpinnerAnimating());
    EXPECT_FALSE(overlay->isMarkShown());
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 320, 480));
    EXPECT_EQ(overlay->panelFrame().center(), QPointF(160, 216));
    // Starts enlarged at scale 1.3; after 0.2 s it has faded and shrunk to alpha 1 and scale 1.
    EXPECT_DOUBLE_EQ(overlay->scale(), 1.3);
    queue.advance(0.2);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(overlay->scale(), 1.0);
    hud.showWithStatus("Ещё");
    EXPECT_EQ(hud.overlay(), overlay);
    EXPECT_EQ(overlay->status(), "Ещё");
    // A second show reuses the overlay, only changes the status, and does not take the indicator
    // again.
    EXPECT_EQ(indicator.count(), 1);
}

TEST_F(HUDFixture, SuccessShowsTheMarkAtOnceAndFadesAfterTheDelay) {
    hud.show();
    // The mark replaces the spinner at once and the indicator is let go at once; only the fade
    // waits for the one-second delay.
    hud.dismissWithSuccess("Готово", 1.0);
    ASSERT_NE(hud.overlay(), nullptr);
    EXPECT_TRUE(hud.overlay()->isMarkShown());
    EXPECT_FALSE(hud.overlay()->isSpinnerAnimating());
    EXPECT_EQ(hud.overlay()->status(), "Готово");
    EXPECT_EQ(indicator.count(), 0);
    queue.advance(0.95);
    EXPECT_TRUE(hud.isVisible());
    queue.advance(0.1);
    // Hidden after the delay, but the overlay stays until its fade-out ends, 0.2 s later.
    EXPECT_FALSE(hud.isVisible());  // fading out
    ASSERT_NE(hud.overlay(), nullptr);
    queue.advance(0.2);
    EXPECT_EQ(hud.overlay(), nullptr);  // discarded
    EXPECT_EQ(indicator.count(), 0);
}

TEST_F(HUDFixture, DelayedDismissalWithoutAShowDoesNothing) {
    // A delayed dismissal with nothing shown creates no overlay and schedules nothing that later
    // makes one.
    hud.dismissWithError("Ошибка", 1.0);
    EXPECT_EQ(hud.overlay(), nullptr);
    queue.advance(2.0);
    EXPECT_EQ(hud.overlay(), nullptr);
}

TEST_F(HUDFixture, AShowDuringTheResultCancelsTheDismissal) {
    hud.show();
    hud.dismissWithError("Ошибка");
    queue.advance(0.5);
    // A show during the result time cancels the pending dismissal, so 3 s later the spinner is
    // still up.
    hud.showWithStatus("Снова");
    EXPECT_FALSE(hud.hasPendingDismissal());
    queue.advance(3.0);
    ASSERT_TRUE(hud.isVisible());
    EXPECT_TRUE(hud.overlay()->isSpinnerAnimating());
    EXPECT_FALSE(hud.overlay()->isMarkShown());
}

TEST_F(HUDFixture, AShowDuringTheFadeOutKeepsTheOverlay) {
    hud.show();
    queue.advance(0.2);
    hud.dismiss();
    queue.advance(0.05);
    RnProgressHUDView* overlay = hud.overlay();
    ASSERT_NE(overlay, nullptr);
    // A show 0.05 s into the fade-out reverses it on the same overlay instead of replacing it.
    hud.show();
    queue.advance(0.5);
    EXPECT_EQ(hud.overlay(), overlay);
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1.0);
    EXPECT_TRUE(hud.isVisible());
}

TEST_F(HUDFixture, MaskTypesDecideWhetherTouchesPass) {
    hud.showWithMaskType(RnProgressHUD::MaskNone);
    // MaskNone lets mouse events pass through the overlay to the window below.
    EXPECT_TRUE(hud.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    hud.showWithMaskType(RnProgressHUD::MaskBlack);
    EXPECT_FALSE(hud.overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(hud.overlay()->maskType(), 3);
}

TEST_F(HUDFixture, NetworkIndicatorStaysBalanced) {
    // The indicator is a shared counter, and the HUD adds at most one to it however often it is
    // shown.
    indicator.show();  // someone else's request
    hud.show();
    hud.show();
    EXPECT_EQ(indicator.count(), 2);
    hud.dismissWithSuccess("ok");
    // Dismissing twice releases the HUD's hold only once, leaving the other request's count.
    hud.dismiss();
    EXPECT_EQ(indicator.count(), 1);
    // Passing false shows the HUD without touching the indicator.
    hud.showWithStatus("без индикатора", false);
    EXPECT_EQ(indicator.count(), 1);
}

TEST_F(HUDFixture, OverlayFollowsTheWindowSize) {
    hud.show();
    window.resize(640, 960);
    // The overlay follows the resize, and the centre is recomputed: 960 × 0.45 = 432.
    EXPECT_EQ(hud.overlay()->geometry(), QRect(0, 0, 640, 960));
    EXPECT_EQ(hud.overlay()->panelFrame().center(), QPointF(320, 432));
}

TEST_F(HUDFixture, ShowSuccessWithStatusHidesAfterOneSecond) {
    // The default delay is one second, followed by a 0.2 s fade, so at 1.29 s the overlay is gone.
    hud.showSuccessWithStatus("Запись добавлена в плейлист");
    EXPECT_TRUE(hud.overlay()->isMarkShown());
    queue.advance(0.99);
    EXPECT_TRUE(hud.isVisible());
    queue.advance(0.3);
    EXPECT_EQ(hud.overlay(), nullptr);
}

}  // namespace
}  // namespace plastinka

namespace plastinka {
namespace {

TEST_F(HUDFixture, ThePanelMovesOutOfTheKeyboardsWay) {
    hud.showWithStatus("Поиск");
    hud.keyboardWillShow(216, 0.25);
    queue.advance(0.3);
    // After the 0.25 s keyboard animation the centre is 0.45 of the space left: floor(264 × 0.45)
    // = 118.
    EXPECT_EQ(hud.overlay()->panelFrame().center(), QPointF(160, std::floor((480 - 216) * 0.45)));
    hud.keyboardWillHide(0.25);
    queue.advance(0.3);
    EXPECT_EQ(hud.overlay()->panelFrame().center(), QPointF(160, 216));
}

TEST_F(HUDFixture, ABlockingMaskTakesTheFocusAndGivesItBack) {
    // Owned by the window. The test skips when the platform gives no focus, since the check would
    // then prove nothing.
    auto* field = new QWidget(&window);
    field->setFocusPolicy(Qt::StrongFocus);
    field->show();
    window.activateWindow();
    field->setFocus();
    QApplication::processEvents();
    if (!field->hasFocus()) GTEST_SKIP() << "this platform gives no window focus";
    // A blocking mask takes focus away from the field while shown.
    hud.showWithMaskType(RnProgressHUD::MaskClear);
    QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    hud.dismiss();
    queue.advance(0.3);
    QApplication::processEvents();
    EXPECT_EQ(hud.overlay(), nullptr);
    // After the fade ends and the overlay is discarded, focus goes back to the field that had it.
    EXPECT_TRUE(field->hasFocus());
}

}  // namespace
}  // namespace plastinka
