/*
 * Tests the badge pill: its frame as set by text width, width mode and alignment, the truncation
 * of text too wide for the view, the defaults, and what it paints. Most cases swap in a measure of
 * ten points a character through setTextMeasure, so every width can be traced by hand. One case
 * checks the real bold badge font instead.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "views/BadgeView.h"

namespace plastinka {
namespace {

// Ten points a character, so the widths are easy to follow.
double tenPerCharacter(const QString& text) { return 10.0 * text.size(); }

struct Badge {
    // Height defaults to 26, which puts a 20-point pill at y 3.
    explicit Badge(int width, int height = 26) {
        view.resize(width, height);
        view.setTextMeasure(tenPerCharacter);
    }
    BadgeView view;
};

TEST(BadgeView, Defaults) {
    BadgeView view;
    EXPECT_EQ(view.textColor(), QColor(Qt::white));
    EXPECT_EQ(view.badgeColor(), QColor(Qt::gray));
    EXPECT_FALSE(view.outline());
    EXPECT_DOUBLE_EQ(view.outlineWidth(), 2.0);
    EXPECT_NEAR(view.outlineColor().alphaF(), 0.65, 0.01);
    EXPECT_EQ(view.horizontalAlignment(), 1);
    EXPECT_EQ(view.widthMode(), 0);
    // The badge ignores the mouse, so clicks pass through to whatever lies beneath it.
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(BadgeView, PillWidthFollowsTextAndWidthMode) {
    struct Case {
        QString text;
        int widthMode;
        double width;
        QString shown;
    };
    // Traced with ten points a character. "0" is 10 wide: mode 1 gives 10 + 12 = 22, and mode 0
    // raises that to 30. "128" gives 30 + 12 = 42, already over 30. Empty text gives 24 in mode 1
    // and 30 in mode 0.
    const Case cases[] = {
        {"0", 1, 22, "0"},      // text width + 12
        {"0", 0, 30, "0"},      // at least 30
        {"128", 0, 42, "128"},  // wider than 30 already
        {"", 1, 24, ""},        // no text
        {"", 0, 30, ""},
    };
    for (const Case& c : cases) {
        Badge badge(50);
        badge.view.setWidthMode(c.widthMode);
        badge.view.setText(c.text);
        EXPECT_DOUBLE_EQ(badge.view.badgeFrame().width(), c.width) << c.text.toStdString();
        EXPECT_EQ(badge.view.displayinText(), c.shown);
        EXPECT_DOUBLE_EQ(badge.view.badgeFrame().height(), 20);
        EXPECT_DOUBLE_EQ(badge.view.badgeFrame().y(), 3);  // (26 − 20) / 2
    }
}

TEST(BadgeView, TooWideTextLosesTwoCharactersAtATimeAndEndsInEllipsis) {
    Badge badge(100);
    badge.view.setWidthMode(1);
    badge.view.setText("abcdefghij");  // 112 > 100
    // 10 chars: 112 + 30 > 100; 8: 92 + 30; 6: 72 + 30 = 102; 4: 52 + 30 = 82 fits.
    EXPECT_EQ(badge.view.displayinText(), "abcd...");
    EXPECT_DOUBLE_EQ(badge.view.badgeFrame().width(), 82);
    // Only the shown text is cut. text() still returns all ten characters.
    EXPECT_EQ(badge.view.text(), "abcdefghij");

    // Nothing fits: a single space remains.
    Badge narrow(20);
    narrow.view.setWidthMode(1);
    narrow.view.setText("W");
    EXPECT_EQ(narrow.view.displayinText(), " ");
    // The single space measures 10 here, so the pill is 10 + 12 = 22, even wider than the 20-point
    // view.
    EXPECT_DOUBLE_EQ(narrow.view.badgeFrame().width(), 22);
}

TEST(BadgeView, HorizontalAlignment) {
    struct Case {
        int alignment;
        bool outline;
        double x;
    };
    // View 50 wide, pill 30 ("7" in width mode 0), outline width 2.
    const Case cases[] = {{0, false, 0}, {0, true, 2},   {1, false, 10},
                          {1, true, 10}, {2, false, 20}, {2, true, 18}};
    for (const Case& c : cases) {
        Badge badge(50);
        badge.view.setText("7");
        badge.view.setOutline(c.outline);
        badge.view.setHorizontalAlignment(c.alignment);
        EXPECT_DOUBLE_EQ(badge.view.badgeFrame().x(), c.x) << c.alignment << " " << c.outline;
    }
}

TEST(BadgeView, MeasuresWithTheBoldSixteenPointFont) {
    BadgeView view;
    view.resize(50, 26);
    view.setWidthMode(1);
    view.setText("0");
    // The expected width comes from the real font's advance plus 12, not from a constant, so it
    // holds on any system's fonts.
    const double expected = QFontMetricsF(BadgeView::badgeFont()).horizontalAdvance("0") + 12;
    EXPECT_DOUBLE_EQ(view.badgeFrame().width(), expected);
    EXPECT_TRUE(BadgeView::badgeFont().bold());
}

TEST(BadgeView, EmptyTextDrawsNothingAndACountDrawsThePill) {
    BadgeView view;
    view.resize(50, 26);
    view.setBadgeColor(QColor("#3B5E7C"));
    view.setText("");
    QImage empty(view.size(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // With empty text, the render into a transparent image must leave every pixel at alpha 0.
    view.render(&empty, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0);

    view.setText("7");
    QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Inside the pill, off the digit: the badge colour.
    EXPECT_EQ(QColor(drawn.pixel(13, 13)).name(), QString("#3b5e7c"));
    // Outside the pill: nothing.
    EXPECT_EQ(qAlpha(drawn.pixel(2, 2)), 0);
}

}  // namespace
}  // namespace plastinka
