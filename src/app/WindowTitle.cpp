/*
 * Turns the playback's track changes into the window's title and a screen-reader announcement.
 * follow() registers trackChanged(), which builds the text with titleFor() from trackName() and
 * changes the window only when the text differs.
 */
#include "app/WindowTitle.h"

#include <QWidget>

#include "library/TrackRecord.h"
#include "platform/ui/Accessibility.h"
#include "player/Playback.h"

namespace plastinka::inline app {

namespace {

// One line of text, without the blanks around it.
QString oneLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    // simplified() trims both ends and collapses each run of whitespace into one space, so "A\n\nB
    // " becomes "A B".
    return line.simplified();
}

}  // namespace

WindowTitle::WindowTitle(QWidget& window) : window_(&window) {
    window.setWindowTitle(kApplicationName);
}

std::unique_ptr<WindowTitle> WindowTitle::follow(Playback& playback, QWidget& window) {
    auto title = std::make_unique<WindowTitle>(window);
    playback.setTrackObserver(title->lifetime_.guard(
        [target = title.get()](const json::Value* record) { target->trackChanged(record); }));
    return title;
}

void WindowTitle::trackChanged(const json::Value* record) {
    // The QPointer is null once the window is destroyed, so a late call from the playback does
    // nothing.
    if (!window_) return;
    const QString title = titleFor(record);
    if (title == window_->windowTitle()) return;
    window_->setWindowTitle(title);
    // A screen reader hears the track that starts, however it started (once:
    // the same track told again is no news).
    ui::announce(window_, trackName(record));
}

QString WindowTitle::titleFor(const json::Value* record) {
    const QString name = trackName(record);
    return name.isEmpty() ? kApplicationName : name + QStringLiteral(" · ") + kApplicationName;
}

QString WindowTitle::trackName(const json::Value* record) {
    // A null or non-dictionary record gives an empty name, so titleFor() returns the application's
    // name alone.
    if (!record || !record->isDictionary()) return {};
    TrackRecord track(*record);
    const QString artist = oneLine(track.artist());
    const QString title = oneLine(track.title());
    QString name;
    if (!artist.isEmpty() && !title.isEmpty()) {
        name = artist + QStringLiteral(" — ") + title;
    } else {
        // For example, an empty artist with the title "Song" gives "Song"; if both are empty the
        // name stays empty.
        name = artist.isEmpty() ? title : artist;
    }
    return name;
}

QString WindowTitle::title() const { return window_ ? window_->windowTitle() : QString(); }

}  // namespace plastinka::app
