/*
 * Listens on a D-Bus connection to every MPRIS player's PropertiesChanged and to the bus's
 * NameOwnerChanged. Each sender that reports Playing is added to a set, and one that reports any
 * other status or leaves the bus is removed. The callback fires only when the set switches between
 * empty and non-empty, so several players overlapping yield a single true and a single false.
 */
#include "platform/media/OtherPlayersWatcher.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QVariantMap>

#include "platform/Log.h"

namespace plastinka::inline platform::inline media {

OtherPlayersWatcher::OtherPlayersWatcher(QDBusConnection connection,
                                         std::function<void(bool)> changed)
    : connection_(std::move(connection)), changed_(std::move(changed)) {
    // An empty service matches any sender, so every player's object at the standard MPRIS path is
    // heard.
    connection_.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                        QStringLiteral("org.freedesktop.DBus.Properties"),
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QDBusMessage)));
    connection_.connect(QStringLiteral("org.freedesktop.DBus"),
                        QStringLiteral("/org/freedesktop/DBus"),
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                        this, SLOT(nameOwnerChanged(QString, QString, QString)));
}

void OtherPlayersWatcher::propertiesChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2 ||
        arguments[0].toString() != QLatin1String("org.mpris.MediaPlayer2.Player")) {
        return;
    }
    const QString sender = message.service();
    // Our own player's announcements arrive on the same connection under its unique name, so they
    // must not count as another player.
    if (sender.isEmpty() || sender == connection_.baseService()) return;  // our own
    QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    // A change that does not mention PlaybackStatus (volume, metadata) leaves this sender's entry
    // as it was.
    if (!changed.contains(QStringLiteral("PlaybackStatus"))) return;
    update(sender,
           changed.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing"));
}

void OtherPlayersWatcher::nameOwnerChanged(const QString& name, const QString& oldOwner,
                                           const QString& newOwner) {
    // A unique name that loses its owner is a client that left the bus.
    if (newOwner.isEmpty() && name == oldOwner) update(oldOwner, false);
}

void OtherPlayersWatcher::update(const QString& sender, bool playing) {
    bool before = !playing_.isEmpty();
    if (playing) {
        playing_.insert(sender);
    } else {
        playing_.remove(sender);
    }
    bool after = !playing_.isEmpty();
    // Only edges are reported: A starts (true), B starts (nothing), A stops (nothing), B leaves
    // the bus (false). Duplicate reports from one sender change nothing, as the set holds each
    // name once.
    if (before == after) return;
    log::info(after ? "Now playing: another player started (" + sender.toStdString() + ")"
                    : "Now playing: no other player plays any more");
    if (changed_) changed_(after);
}

}  // namespace plastinka::platform::media
