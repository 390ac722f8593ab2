#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <functional>

namespace plastinka::inline platform::inline media {

// Watches the other MPRIS players on the bus and says when the first of
// them starts playing and when the last one stops (or leaves the bus): the
// desktop's form of an audio interruption. Players that were already
// playing before the watch began are noticed at their next change.
class OtherPlayersWatcher final : public QObject {
    Q_OBJECT
  public:
    OtherPlayersWatcher(QDBusConnection connection, std::function<void(bool)> changed);

  public slots:
    void propertiesChanged(const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

  private:
    void update(const QString& sender, bool playing);

    QDBusConnection connection_;
    std::function<void(bool)> changed_;
    QSet<QString> playing_;
};

}  // namespace plastinka::platform::media
