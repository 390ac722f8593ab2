#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace plastinka::inline platform::ui {

// Keeps what a full-window screen covers out of reach of a screen reader and
// of the keyboard. The screens and what they cover are children of one
// container (the main screen); a child is covered while a screen stacked
// above it is shown and its frame holds all of the child that lies in the
// container. A covered child reads as not showing (with everything in it)
// and is disabled, so Tab passes it by; it is given back as soon as a screen
// moves off it, at the first step of a slide-out, so the user sees it as it
// was. A child the program had disabled itself stays disabled.
//
// Screens move, show, hide and stack themselves as they like; the watch
// follows every child's events, so no screen needs to tell it anything. It
// must end before the container does (its owner keeps it), and leaves the
// widgets as they are when it ends.
class CoveredWidgets : public QObject {
  public:
    explicit CoveredWidgets(QWidget* container);
    ~CoveredWidgets() override;

    // A full-window, opaque screen among the container's children.
    void addScreen(QWidget* screen);

    // Whether `widget` or a widget it lies in is covered by a screen.
    static bool isCovered(const QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Covered {
        QPointer<QWidget> widget;
        bool disabledHere;
    };

    void watch(QObject* child);
    void update();
    bool coveredNow(const QWidget* child) const;
    void cover(QWidget* child);
    void uncover(Covered& entry);

    QWidget* container_;
    std::vector<QPointer<QWidget>> screens_;
    std::vector<Covered> covered_;
    bool updating_ = false;
};

}  // namespace plastinka::platform::ui
