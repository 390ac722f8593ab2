#pragma once

#include <QBrush>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/ui/SectionSlide.h"

namespace plastinka::inline platform {
class MainQueue;
}  // namespace plastinka::platform
namespace plastinka::inline platform::ui {
class NavigationBar;
}  // namespace plastinka::platform::ui

namespace plastinka::inline views {

// What every section screen (search, the playlists, one playlist, add
// items, a new playlist, the downloads, settings) is made of and how it
// comes and goes: a 320 × 460 screen named by its title, a navigation bar
// with that title and "Назад", Escape for "Назад", and present() / dismiss()
// sliding it in from the right and out again (ui::SectionSlide, which also
// moves the keyboard in and back). The main screen's section buttons and
// the screens' links to each other all call present(), so a screen comes in
// the same way from anywhere.
class SectionScreen : public QWidget {
  public:
    struct Frame {
        QString title;
        // As each screen has always been drawn: 45, 44 on settings, 46 on
        // search.
        int barHeight = 45;
        // The screen's background; Qt::NoBrush when it paints its own.
        QBrush background = Qt::NoBrush;
    };

    SectionScreen(MainQueue& queue, const Frame& frame, QWidget* parent);

    // Slides the screen in from the right unless it is up already and
    // still, keeps the player panel above it, then lets the screen bring
    // itself up to date (willAppear).
    void present();
    // Slides the screen out to the right and hides it.
    void dismiss();
    // "Назад" and Escape. A screen with more to do on leaving does it and
    // then dismisses itself.
    virtual void backButtonPress() { dismiss(); }

    // The widget that stays above every section screen that comes in: the
    // player panel, so what plays can be paused or skipped from any section.
    void setKeptAbove(QWidget* widget) { keptAbove_ = widget; }

    ui::NavigationBar* navigationBar() const { return bar_; }
    ui::SectionSlide& slide() { return slide_; }

  protected:
    // What the screen does each time it is presented, once its slide has
    // begun (it is shown by then, so it can give a field the keyboard).
    virtual void willAppear() {}
    // Whether Escape goes back now; a screen with a question up keeps the
    // key for the question.
    virtual bool escapeGoesBack() const { return true; }
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ui::SectionSlide slide_;
    ui::NavigationBar* bar_;
    QPointer<QWidget> keptAbove_;
};

}  // namespace plastinka::views
