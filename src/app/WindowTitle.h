#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "json/Value.h"
#include "platform/Lifetime.h"

class QWidget;

namespace plastinka::inline player {
class Playback;
}  // namespace plastinka::player

namespace plastinka::inline app {

// The window's title names the track that plays, as a desktop's task bar
// and window switcher show it: "Artist — Title · Plastinka" while a track is
// current, "Plastinka" before the first one and after a start that found
// nothing to play. It changes when a track starts, not when one is chosen:
// the title is what is heard.
class WindowTitle {
  public:
    static inline const QString kApplicationName = QStringLiteral("Plastinka");

    // Sets the window's title to the application's name at once.
    explicit WindowTitle(QWidget& window);

    // Keeps the window's title following what `playback` starts.
    static std::unique_ptr<WindowTitle> follow(Playback& playback, QWidget& window);

    // The record of the track that started, or none when no track plays.
    void trackChanged(const json::Value* record);

    // The title for a track record (its "artist" and "title" keys), or the
    // application's name alone for none. A missing part is left out with its
    // separator; line breaks and other control characters become spaces so
    // the title stays on one line.
    static QString titleFor(const json::Value* record);

    // "Artist — Title" as the title shows it, or an empty string for none.
    static QString trackName(const json::Value* record);

    QString title() const;

  private:
    QPointer<QWidget> window_;
    // Lets go of the playback's calls once this title is gone.
    Lifetime lifetime_;
};

}  // namespace plastinka::app
