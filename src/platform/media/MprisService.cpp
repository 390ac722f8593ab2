/*
 * Publishes the player on D-Bus as an MPRIS media player and turns the desktop's calls into player
 * actions. MprisObject answers raw D-Bus messages: it reads the properties from the Service and
 * passes methods and property writes to command() and setProperty(), which post the work to the
 * main queue. The main thread changes the state through update(), which compares the player
 * properties before and after the change and emits PropertiesChanged for whatever differs. Posted
 * tasks hold only a weak pointer to the shared handlers, and property writes also check the
 * service pointer, which the destructor clears.
 */
#include "platform/media/MprisService.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/Log.h"
#include "platform/media/OtherPlayersWatcher.h"

namespace plastinka::inline platform::inline media {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.plastinka");
// The track id reported when there is no current track.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// The only loop status ever reported, whatever a client writes.
const QString kLoopStatus = QStringLiteral("Playlist");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// Introspection data returned for the object path; it lists the methods and properties handled
// below, and clients read it to learn what they may call.
const char* kIntrospection = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="const"/>
    </property>
  </interface>
)";

// MPRIS times are integer microseconds; negative or non-finite seconds become 0, and 2.5 s gives
// 2500000.
qlonglong microseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return static_cast<qlonglong>(std::llround(seconds * 1e6));
}

// Anything that is not playing or paused, including a value outside the enum, reads as Stopped.
QString statusText(PlaybackStatus status) {
    switch (status) {
        case PlaybackStatus::Playing:
            return QStringLiteral("Playing");
        case PlaybackStatus::Paused:
            return QStringLiteral("Paused");
        case PlaybackStatus::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

// Builds the Metadata map. When nothing is current it holds only the no-track id. Otherwise it
// holds the track's object path and title, plus the artist, a positive length and a non-empty
// album when these are known.
QVariantMap metadata(const std::optional<NowPlayingInfo>& info) {
    QVariantMap map;
    if (!info) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(
                   QString::fromStdString(NowPlaying::trackObjectPath(info->trackId)))));
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(info->title));
    if (info->artist) {
        map.insert(QStringLiteral("xesam:artist"),
                   QStringList{QString::fromStdString(*info->artist)});
    }
    if (info->duration && *info->duration > 0) {
        map.insert(QStringLiteral("mpris:length"), microseconds(*info->duration));
    }
    if (info->album && !info->album->empty()) {
        map.insert(QStringLiteral("xesam:album"), QString::fromStdString(*info->album));
    }
    return map;
}

// The D-Bus face of the service. Qt may call it on its D-Bus thread: it
// reads the state under the service's lock and hands commands to the main
// thread.
class MprisObject final : public QDBusVirtualObject {
  public:
    explicit MprisObject(NowPlaying::Service& service) : service_(service) {}

    // Only the root object path is described; any other path gets an empty description.
    QString introspect(const QString& path) const override {
        return path == kObjectPath ? QString::fromUtf8(kIntrospection) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Only method calls are handled; returning false tells Qt that this object did not take
        // the message.
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const QString interface = message.interface();
        const QString member = message.member();
        QDBusConnection bus(connection);
        auto reply = [&](const QList<QVariant>& arguments) {
            // A caller that asked for no reply gets none, while errors are sent in every case.
            if (!message.isReplyRequired()) return;
            QDBusMessage answer = message.createReply(arguments);
            bus.send(answer);
        };
        auto fail = [&](const QString& name, const QString& text) {
            bus.send(message.createErrorReply(name, text));
        };

        if (interface == kIntrospectableInterface) return false;  // Qt answers it
        if (interface == kPropertiesInterface) {
            const auto arguments = message.arguments();
            // Get, GetAll and Set all carry the interface name first. An unknown interface yields
            // an empty map, so GetAll answers with nothing and Get reports an unknown property.
            const QString target = arguments.value(0).toString();
            QVariantMap properties = target == kRootInterface     ? service_.rootProperties()
                                     : target == kPlayerInterface ? service_.playerProperties()
                                                                  : QVariantMap();
            if (member == QLatin1String("GetAll")) {
                reply({properties});
            } else if (member == QLatin1String("Get")) {
                const QString name = arguments.value(1).toString();
                if (!properties.contains(name)) {
                    fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                         QStringLiteral("No property ") + name);
                } else {
                    // Get's answer is wrapped as a D-Bus variant, which the method's signature
                    // requires.
                    reply({QVariant::fromValue(QDBusVariant(properties.value(name)))});
                }
            } else if (member == QLatin1String("Set")) {
                QString errorName, errorText;
                // The third argument of Set arrives as a variant; setProperty checks the value
                // inside it.
                if (service_.setProperty(target, arguments.value(1).toString(),
                                         arguments.value(2).value<QDBusVariant>().variant(),
                                         &errorName, &errorText)) {
                    reply({});
                } else {
                    fail(errorName, errorText);
                }
            } else {
                fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
            }
            return true;
        }
        static const QStringList rootMethods{QStringLiteral("Raise"), QStringLiteral("Quit")};
        static const QStringList playerMethods{
            QStringLiteral("Next"),      QStringLiteral("Previous"),    QStringLiteral("Pause"),
            QStringLiteral("PlayPause"), QStringLiteral("Stop"),        QStringLiteral("Play"),
            QStringLiteral("Seek"),      QStringLiteral("SetPosition"), QStringLiteral("OpenUri")};
        // A call without an interface is matched by method name alone, against both interfaces.
        bool rootCall =
            (interface.isEmpty() || interface == kRootInterface) && rootMethods.contains(member);
        bool playerCall = (interface.isEmpty() || interface == kPlayerInterface) &&
                          playerMethods.contains(member);
        bool known = rootCall || playerCall;
        if (!known) {
            fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                 QStringLiteral("No method ") + interface + QLatin1Char('.') + member);
            return true;
        }
        // OpenUri is listed so that it counts as a known method, but it is always refused, in line
        // with the empty SupportedUriSchemes.
        if (member == QLatin1String("OpenUri")) {
            fail(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                 QStringLiteral("This player plays only its own list"));
            return true;
        }
        // The reply is sent at once. The command itself runs later on the main thread, or is
        // dropped when the player said it cannot do it.
        service_.command(member, message.arguments());
        reply({});
        return true;
    }

  private:
    NowPlaying::Service& service_;
};

// Numbers the private bus connections so that each one gets its own Qt connection name.
std::atomic<int> connectionCounter{0};

}  // namespace

// The connection starts as one named "unused", and connect() replaces it. The handlers get a back
// pointer that posted tasks check through a weak pointer.
NowPlaying::Service::Service(MainQueue& mainQueue, std::string busAddress)
    : main_(mainQueue), busAddress_(std::move(busAddress)), connection_(QStringLiteral("unused")) {
    handlers_->service = this;
}

void NowPlaying::Service::connect() {
    // Only the first call does anything, even when that call failed.
    if (connectTried_) return;
    connectTried_ = true;
    // An empty address means the session bus. Any other address gets a private connection with a
    // unique name, which the destructor closes.
    if (busAddress_.empty()) {
        connection_ = QDBusConnection::sessionBus();
    } else {
        connectionName_ = QStringLiteral("plastinka-now-playing-%1").arg(++connectionCounter);
        connection_ =
            QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName_);
    }
    if (!connection_.isConnected()) {
        log::info(
            "Now playing: no D-Bus session bus, so the desktop's media keys and player "
            "controls are off");
        return;
    }
    // The object is registered before the name is taken, so a client that sees the name can call
    // it at once.
    object_ = std::make_unique<MprisObject>(*this);
    if (!connection_.registerVirtualObject(kObjectPath, object_.get(),
                                           QDBusConnection::SingleNode)) {
        log::warning("Now playing: cannot register " + kObjectPath.toStdString() +
                     " on D-Bus: " + connection_.lastError().message().toStdString());
        object_.reset();
        return;
    }
    QString name = kBusName;
    if (!connection_.registerService(name)) {
        // Another instance holds the name: take the per-instance form.
        name = kBusName + QStringLiteral(".instance%1").arg(::getpid());
        // For example, process 1234 tries the name ending in .instance1234. If that fails too, the
        // registered object is removed again, so nothing stays half-published.
        if (!connection_.registerService(name)) {
            log::warning("Now playing: cannot take a D-Bus name: " +
                         connection_.lastError().message().toStdString());
            connection_.unregisterObject(kObjectPath);
            object_.reset();
            return;
        }
    }
    busName_ = name;
    log::info("Now playing: on D-Bus as " + name.toStdString());
    // The watcher reports whether another player is playing; through the weak pointer, a report
    // that arrives after the handlers are gone does nothing.
    watcher_ = std::make_unique<OtherPlayersWatcher>(
        connection_, [weak = std::weak_ptr<SharedHandlers>(handlers_)](bool anotherPlays) {
            auto handlers = weak.lock();
            if (handlers && handlers->value.otherPlayers)
                handlers->value.otherPlayers(anotherPlays);
        });
}

NowPlaying::Service::~Service() {
    // This is cleared first, so that write tasks already posted to the main queue find no service.
    handlers_->service = nullptr;
    // The watcher goes before the connection it listens on is closed.
    watcher_.reset();
    if (object_) {
        // The name and the object can only have been registered when object_ is set, because
        // connect() resets it on each failure after registering.
        if (!busName_.isEmpty()) connection_.unregisterService(busName_);
        connection_.unregisterObject(kObjectPath);
    }
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

// Fixed values: the player can quit and raise, has no track list and opens no URIs.
QVariantMap NowPlaying::Service::rootProperties() const {
    QVariantMap p;
    p.insert(QStringLiteral("CanQuit"), true);
    p.insert(QStringLiteral("CanRaise"), true);
    p.insert(QStringLiteral("HasTrackList"), false);
    p.insert(QStringLiteral("Identity"), QStringLiteral("Plastinka"));
    p.insert(QStringLiteral("DesktopEntry"), QStringLiteral("plastinka"));
    p.insert(QStringLiteral("SupportedUriSchemes"), QStringList{});
    p.insert(QStringLiteral("SupportedMimeTypes"), QStringList{});
    return p;
}

QVariantMap NowPlaying::Service::playerProperties() const {
    // Read under the lock, because the D-Bus thread calls this while the main thread changes the
    // state.
    std::lock_guard lock(mutex_);
    QVariantMap p;
    p.insert(QStringLiteral("PlaybackStatus"), statusText(state_.status));
    p.insert(QStringLiteral("Rate"), 1.0);
    p.insert(QStringLiteral("MinimumRate"), 1.0);
    p.insert(QStringLiteral("MaximumRate"), 1.0);
    // The list wraps at both ends, and nothing else is offered.
    p.insert(QStringLiteral("LoopStatus"), kLoopStatus);
    p.insert(QStringLiteral("Shuffle"), state_.shuffle);
    p.insert(QStringLiteral("Volume"), state_.volume);
    p.insert(QStringLiteral("Metadata"), metadata(state_.info));
    p.insert(QStringLiteral("Position"), microseconds(state_.position));
    p.insert(QStringLiteral("CanGoNext"), state_.canGoNext);
    p.insert(QStringLiteral("CanGoPrevious"), state_.canGoPrevious);
    p.insert(QStringLiteral("CanPlay"), state_.canPlay);
    p.insert(QStringLiteral("CanPause"), state_.canPause);
    p.insert(QStringLiteral("CanSeek"), state_.canSeek);
    p.insert(QStringLiteral("CanControl"), true);
    return p;
}

// Snapshots the player properties before and after applying the change under the lock, then
// announces the difference. For example, a change of only the volume sends one PropertiesChanged
// that carries just Volume.
void NowPlaying::Service::update(const std::function<void(MprisState&)>& change) {
    QVariantMap before = playerProperties();
    {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    announce(before, playerProperties());
}

void NowPlaying::Service::announce(const QVariantMap& before, const QVariantMap& after) {
    if (!published()) return;
    QVariantMap changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.key() == QLatin1String("Position")) continue;  // read on demand only
        if (before.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
    // A change that leaves every announced property as it was sends no signal.
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // PropertiesChanged carries the interface, the changed values and an empty list of invalidated
    // names.
    signal << kPlayerInterface << changed << QStringList{};
    connection_.send(signal);
}

// Announces one property's current value even when it did not change, so a client whose write was
// not taken sees the value that holds.
void NowPlaying::Service::announceNow(const QString& name) {
    if (!published()) return;
    QVariantMap now = playerProperties();
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << QVariantMap{{name, now.value(name)}} << QStringList{};
    connection_.send(signal);
}

void NowPlaying::Service::answerWrite(const QString& name, const QVariant& written,
                                      const QVariant& before) {
    // A change was announced already; an unchanged value that is not what
    // was written is announced now.
    QVariant after = playerProperties().value(name);
    // For example, writing LoopStatus None leaves Playlist, which was already Playlist before, so
    // no change was signalled and Playlist is announced back now.
    if (after != written && after == before) announceNow(name);
}

bool NowPlaying::Service::setProperty(const QString& interface, const QString& name,
                                      const QVariant& value, QString* errorName,
                                      QString* errorText) {
    auto refuse = [&](const QString& error, const QString& text) {
        *errorName = error;
        *errorText = text;
        return false;
    };
    static const QStringList writable{QStringLiteral("LoopStatus"), QStringLiteral("Shuffle"),
                                      QStringLiteral("Volume")};
    // Anything other than the three writable player properties is refused: as read-only for names
    // that either interface has, and as unknown for the rest.
    if (interface != kPlayerInterface || !writable.contains(name)) {
        bool known = rootProperties().contains(name) || playerProperties().contains(name);
        return refuse(
            known ? QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")
                  : QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
            (known ? QStringLiteral("Read-only property ") : QStringLiteral("No property ")) +
                name);
    }
    // What the player is asked to do, and the value the property should
    // then hold; both run on the main thread.
    std::function<void(MprisHandlers&)> ask;
    QVariant written;
    if (name == QLatin1String("LoopStatus")) {
        static const QStringList statuses{QStringLiteral("None"), QStringLiteral("Track"),
                                          QStringLiteral("Playlist")};
        // Only a string naming one of the three loop statuses is accepted.
        if (value.typeId() != QMetaType::QString || !statuses.contains(value.toString())) {
            return refuse(kInvalidArgs, QStringLiteral("LoopStatus is None, Track or Playlist"));
        }
        // Accepted and ignored: the list always wraps.
        written = value;
    } else if (name == QLatin1String("Shuffle")) {
        if (value.typeId() != QMetaType::Bool) {
            return refuse(kInvalidArgs, QStringLiteral("Shuffle is a boolean"));
        }
        bool on = value.toBool();
        written = on;
        ask = [on](MprisHandlers& h) {
            if (h.shuffle) h.shuffle(on);
        };
    } else {
        bool number = false;
        // Any numeric variant is taken, but booleans and strings are refused even though they also
        // convert to numbers, and so is NaN. For example, 1.7 is recorded as written but asked of
        // the player as 1.0.
        double volume = value.toDouble(&number);
        if (!number || value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString ||
            std::isnan(volume)) {
            return refuse(kInvalidArgs, QStringLiteral("Volume is a number"));
        }
        written = volume;
        volume = std::clamp(volume, 0.0, 1.0);
        ask = [volume](MprisHandlers& h) {
            if (h.volume) h.volume(volume);
        };
    }
    // The write is reported as accepted now, and the handler runs later on the main thread. The
    // previous value is read there just before the handler runs, so answerWrite compares against
    // the state that the handler changed.
    main_.post([weak = std::weak_ptr<SharedHandlers>(handlers_), ask, name, written] {
        auto handlers = weak.lock();
        if (!handlers || !handlers->service) return;
        QVariant before = handlers->service->playerProperties().value(name);
        if (ask) ask(handlers->value);
        // The handler may have let go of the service (the program quits).
        if (handlers->service) handlers->service->answerWrite(name, written, before);
    });
    return true;
}

void NowPlaying::Service::seeked(double seconds) {
    // Sent only while published, with the new position in microseconds, so 61.25 s is sent as
    // 61250000.
    if (!published()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
    signal << microseconds(seconds);
    connection_.send(signal);
}

void NowPlaying::Service::command(const QString& member, const QList<QVariant>& arguments) {
    // Copies the state under the lock, so the checks below see one consistent snapshot without
    // holding the mutex.
    MprisState state;
    {
        std::lock_guard lock(mutex_);
        state = state_;
    }
    // MPRIS asks that a command the player said it cannot do has no effect.
    int subtype = 0;
    if (member == QLatin1String("Play") && state.canPlay) subtype = RemoteControlPlay;
    if (member == QLatin1String("Pause") && state.canPause) subtype = RemoteControlPause;
    // Stop is never gated by a capability.
    if (member == QLatin1String("Stop")) subtype = RemoteControlStop;
    // PlayPause goes through if either half of it is possible.
    if (member == QLatin1String("PlayPause") && (state.canPlay || state.canPause)) {
        subtype = RemoteControlTogglePlayPause;
    }
    if (member == QLatin1String("Next") && state.canGoNext) subtype = RemoteControlNextTrack;
    if (member == QLatin1String("Previous") && state.canGoPrevious) {
        subtype = RemoteControlPreviousTrack;
    }
    std::weak_ptr<SharedHandlers> weak = handlers_;
    if (subtype) {
        main_.post([weak, subtype] {
            auto handlers = weak.lock();
            if (handlers && handlers->value.remoteControl) {
                handlers->value.remoteControl(
                    RemoteControlEvent{RemoteControlEvent::kTypeRemoteControl, subtype});
            }
        });
        return;
    }
    // Raise and Quit are not gated by any capability, and each goes to its own handler.
    if (member == QLatin1String("Raise") || member == QLatin1String("Quit")) {
        bool raise = member == QLatin1String("Raise");
        main_.post([weak, raise] {
            auto handlers = weak.lock();
            if (!handlers) return;
            auto& handler = raise ? handlers->value.raise : handlers->value.quit;
            if (handler) handler();
        });
        return;
    }
    // Besides Seek and SetPosition, the commands refused above also reach this point and end with
    // the target still negative.
    if (!state.canSeek) return;
    double target = -1;
    if (member == QLatin1String("Seek")) {
        // Seek's offset is in relative microseconds and may be negative; at 10 s, an offset of
        // -15000000 clamps to 0.
        target = std::max(0.0, state.position + arguments.value(0).toLongLong() / 1e6);
    } else if (member == QLatin1String("SetPosition")) {
        // Only for the track that is current, and within it.
        QString track = arguments.value(0).value<QDBusObjectPath>().path();
        // The current id is built the same way Metadata reports it, so it is NoTrack when nothing
        // is current.
        QString current = metadata(state.info)
                              .value(QStringLiteral("mpris:trackid"))
                              .value<QDBusObjectPath>()
                              .path();
        double position = arguments.value(1).toLongLong() / 1e6;
        double length = state.info && state.info->duration ? *state.info->duration : 0.0;
        // A position past the known length is ignored, and with no known length any non-negative
        // position is taken. For example, 30 s into a 200 s track seeks to 30.
        if (track == current && position >= 0 && (length <= 0 || position <= length)) {
            target = position;
        }
    }
    if (target < 0) return;
    main_.post([weak, target] {
        auto handlers = weak.lock();
        if (handlers && handlers->value.seek) handlers->value.seek(target);
    });
}

}  // namespace plastinka::platform::media
