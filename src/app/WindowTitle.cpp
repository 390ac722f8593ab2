#include "app/WindowTitle.h"

#include <QWidget>

#include "library/TrackRecord.h"
#include "player/Playback.h"

namespace plastinka {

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
    if (window_) window_->setWindowTitle(titleFor(record));
}

QString WindowTitle::titleFor(const json::Value* record) {
    if (!record || !record->isDictionary()) return kApplicationName;
    TrackRecord track(*record);
    const QString artist = oneLine(track.artist());
    const QString title = oneLine(track.title());
    QString name;
    if (!artist.isEmpty() && !title.isEmpty()) {
        name = artist + QStringLiteral(" — ") + title;
    } else {
        name = artist.isEmpty() ? title : artist;
    }
    return name.isEmpty() ? kApplicationName : name + QStringLiteral(" · ") + kApplicationName;
}

QString WindowTitle::title() const { return window_ ? window_->windowTitle() : QString(); }

}  // namespace plastinka
