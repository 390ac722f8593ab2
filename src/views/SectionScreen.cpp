/*
 * Builds a 320 × 460 screen with an optional background and a navigation bar whose back button
 * calls backButtonPress, and slides it in and out through slide_. It starts hidden at the slide's
 * hidden centre. present slides it in, raises keptAbove_ and calls willAppear. Escape goes back
 * only while the screen is visible and escapeGoesBack allows it.
 */
#include "views/SectionScreen.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPalette>

#include "platform/ui/NavigationBar.h"

namespace plastinka::inline views {

SectionScreen::SectionScreen(MainQueue& queue, const Frame& frame, QWidget* parent)
    : QWidget(parent), slide_(queue) {
    setGeometry(0, 0, 320, 460);
    setAccessibleName(frame.title);
    // A background with no brush style leaves the default palette.
    if (frame.background.style() != Qt::NoBrush) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setBrush(QPalette::Window, frame.background);
        setPalette(palette);
    }

    bar_ = new ui::NavigationBar(this);
    bar_->setGeometry(0, 0, 320, frame.barHeight);
    bar_->setTitle(frame.title);
    connect(bar_->setLeftBorderedButton(QStringLiteral("Назад")), &QAbstractButton::clicked, this,
            [this] { backButtonPress(); });

    // Off to the right until presented.
    hide();
    ui::SectionSlide::setCentre(this, ui::SectionSlide::kHiddenCentre);
}

void SectionScreen::present() {
    // Slides in when hidden or still sliding, which also lets it interrupt a slide-out.
    if (!isVisible() || slide_.isSliding(this)) slide_.slideIn(this);
    if (keptAbove_) keptAbove_->raise();
    willAppear();
}

void SectionScreen::dismiss() { slide_.slideOut(this, true); }

void SectionScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isVisible() && escapeGoesBack()) {
        backButtonPress();
        return;
    }
    // Other keys, and Escape when it does not go back, reach the base class.
    QWidget::keyPressEvent(event);
}

}  // namespace plastinka::views
