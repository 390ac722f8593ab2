#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/MainQueue.h"
#include "platform/media/NowPlaying.h"

namespace plastinka::inline platform::inline media {

// What the desktop can read, guarded for the D-Bus thread.
struct MprisState {
    std::optional<NowPlayingInfo> info;
    PlaybackStatus status = PlaybackStatus::Stopped;
    double position = 0.0;
    bool canGoNext = true;
    bool canGoPrevious = true;
    bool canPlay = true;
    bool canPause = true;
    bool canSeek = false;
    bool shuffle = false;
    double volume = 1.0;
};

// Handlers, touched on the main thread only.
struct MprisHandlers {
    std::function<void(const RemoteControlEvent&)> remoteControl;
    std::function<void()> raise;
    std::function<void()> quit;
    std::function<void(double)> seek;
    std::function<void(bool)> otherPlayers;
    std::function<void(bool)> shuffle;
    std::function<void(double)> volume;
};

class NowPlaying::Service {
  public:
    Service(MainQueue& mainQueue, std::string busAddress);
    ~Service();

    // Goes on the bus; only the first call does anything.
    void connect();

    bool published() const { return !busName_.isEmpty(); }
    std::string busName() const { return busName_.toStdString(); }

    // Changes the state and announces the changed properties.
    void update(const std::function<void(MprisState&)>& change);
    void seeked(double seconds);

    MprisHandlers& handlers() { return handlers_->value; }

    // Called on the D-Bus thread.
    QVariantMap rootProperties() const;
    QVariantMap playerProperties() const;
    void command(const QString& member, const QList<QVariant>& arguments);
    // A write of a property; false, with the D-Bus error's name and text,
    // when it is refused.
    bool setProperty(const QString& interface, const QString& name, const QVariant& value,
                     QString* errorName, QString* errorText);

  private:
    struct SharedHandlers {
        MprisHandlers value;
        Service* service = nullptr;  // reached on the main thread only
    };
    void announce(const QVariantMap& before, const QVariantMap& after);
    // Announces one property as it is now, changed or not.
    void announceNow(const QString& name);
    // After a write has reached the player: a property that does not say
    // what was written is announced, to put the writer's view right.
    void answerWrite(const QString& name, const QVariant& written, const QVariant& before);

    MainQueue& main_;
    std::string busAddress_;
    bool connectTried_ = false;
    QDBusConnection connection_;
    QString connectionName_;
    QString busName_;
    std::unique_ptr<QDBusVirtualObject> object_;
    std::unique_ptr<QObject> watcher_;
    mutable std::mutex mutex_;
    MprisState state_;
    std::shared_ptr<SharedHandlers> handlers_ = std::make_shared<SharedHandlers>();
};

}  // namespace plastinka::platform::media
