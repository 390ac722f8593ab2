#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/PlayerControl.h"
#include "core/Shared.h"
#include "platform/ui/Colors.h"
#include "platform/ui/NavigationBar.h"

namespace plastinka {

// The frame the playlist and add-items screens share: the window's content
// area in the main screen's blue, and a navigation bar with the title and a
// "Назад" button that calls `back`.
inline ui::NavigationBar* frameTrackListScreen(QWidget* screen, const QString& title,
                                               std::function<void()> back) {
    screen->setAccessibleName(title);
    screen->setGeometry(0, 0, 320, 460);
    screen->setAutoFillBackground(true);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, ui::playerBlue());
    screen->setPalette(palette);

    auto* bar = new ui::NavigationBar(screen);
    bar->setGeometry(0, 0, 320, 45);
    bar->setTitle(title);
    QObject::connect(bar->setLeftBorderedButton(QStringLiteral("Назад")), &QAbstractButton::clicked,
                     screen, std::move(back));
    return bar;
}

// The player panel stays above a track list screen slid in over the main
// screen, so what plays can be paused or skipped from the list.
inline void keepPlayerPanelAbove(Shared& shared) {
    if (auto* panel = dynamic_cast<QWidget*>(shared.controller)) panel->raise();
}

}  // namespace plastinka
