#include "platform/ui/AccessibilityBusGuard.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <array>
#include <span>

namespace plastinka::inline platform::ui {
namespace {

// Where Qt's bridge lives: the connection it names "a11y", and the path under
// which it answers for every accessible object.
const QString kConnection = QStringLiteral("a11y");
const QString kPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// The properties AT-SPI defines for each interface, as a client asks for
// them one by one with Get.
struct InterfaceProperties {
    const char* interface;
    std::span<const char* const> names;
};
constexpr std::array kAccessibleNames = {"Name",   "Description",  "Parent",  "ChildCount",
                                         "Locale", "AccessibleId", "HelpText"};
constexpr std::array kApplicationNames = {"ToolkitName", "Version", "AtspiVersion", "Id"};
constexpr std::array kActionNames = {"NActions"};
constexpr std::array kTextNames = {"CharacterCount", "CaretOffset"};
constexpr std::array kValueNames = {"MinimumValue", "MaximumValue", "MinimumIncrement",
                                    "CurrentValue", "Text"};
constexpr std::array kTableNames = {"NRows",   "NColumns",      "Caption",
                                    "Summary", "NSelectedRows", "NSelectedColumns"};
constexpr std::array kSelectionNames = {"NSelectedChildren"};
constexpr std::array kImageNames = {"ImageDescription", "ImageLocale"};
constexpr std::array kDocumentNames = {"CurrentPageNumber", "PageCount"};
constexpr std::array<InterfaceProperties, 9> kInterfaces{{
    {"org.a11y.atspi.Accessible", kAccessibleNames},
    {"org.a11y.atspi.Application", kApplicationNames},
    {"org.a11y.atspi.Action", kActionNames},
    {"org.a11y.atspi.Text", kTextNames},
    {"org.a11y.atspi.Value", kValueNames},
    {"org.a11y.atspi.Table", kTableNames},
    {"org.a11y.atspi.Selection", kSelectionNames},
    {"org.a11y.atspi.Image", kImageNames},
    {"org.a11y.atspi.Document", kDocumentNames},
}};

std::span<const char* const> propertiesOf(const QString& interface) {
    for (const auto& entry : kInterfaces)
        if (interface == QLatin1String(entry.interface)) return entry.names;
    return {};
}

bool isProperty(const QString& interface, const QString& name) {
    for (const char* known : propertiesOf(interface))
        if (name == QLatin1String(known)) return true;
    return false;
}

// The only properties the bridge lets a client set.
bool isSettable(const QString& interface, const QString& name) {
    return (interface == QLatin1String("org.a11y.atspi.Value") &&
            name == QLatin1String("CurrentValue")) ||
           (interface == QLatin1String("org.a11y.atspi.Application") &&
            name == QLatin1String("Id"));
}

// The arguments of AT-SPI's methods that take any, for the interfaces the
// bridge serves. The bridge reads them by position without counting them, so
// a call with fewer (or other) arguments is refused before it gets there.
struct MethodArguments {
    const char* interface;
    const char* member;
    const char* signature;
};
constexpr MethodArguments kMethodArguments[] = {
    {"org.a11y.atspi.Accessible", "GetChildAtIndex", "i"},
    {"org.a11y.atspi.Application", "GetLocale", "u"},
    {"org.a11y.atspi.Component", "Contains", "iiu"},
    {"org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu"},
    {"org.a11y.atspi.Component", "GetExtents", "u"},
    {"org.a11y.atspi.Component", "GetPosition", "u"},
    {"org.a11y.atspi.Component", "SetExtents", "iiiiu"},
    {"org.a11y.atspi.Component", "SetPosition", "iiu"},
    {"org.a11y.atspi.Component", "SetSize", "ii"},
    {"org.a11y.atspi.Component", "ScrollTo", "u"},
    {"org.a11y.atspi.Component", "ScrollToPoint", "uii"},
    {"org.a11y.atspi.Action", "GetDescription", "i"},
    {"org.a11y.atspi.Action", "GetName", "i"},
    {"org.a11y.atspi.Action", "GetLocalizedName", "i"},
    {"org.a11y.atspi.Action", "GetKeyBinding", "i"},
    {"org.a11y.atspi.Action", "DoAction", "i"},
    {"org.a11y.atspi.Text", "GetStringAtOffset", "iu"},
    {"org.a11y.atspi.Text", "GetText", "ii"},
    {"org.a11y.atspi.Text", "SetCaretOffset", "i"},
    {"org.a11y.atspi.Text", "GetTextBeforeOffset", "iu"},
    {"org.a11y.atspi.Text", "GetTextAtOffset", "iu"},
    {"org.a11y.atspi.Text", "GetTextAfterOffset", "iu"},
    {"org.a11y.atspi.Text", "GetCharacterAtOffset", "i"},
    {"org.a11y.atspi.Text", "GetAttributeValue", "is"},
    {"org.a11y.atspi.Text", "GetAttributes", "i"},
    {"org.a11y.atspi.Text", "GetCharacterExtents", "iu"},
    {"org.a11y.atspi.Text", "GetOffsetAtPoint", "iiu"},
    {"org.a11y.atspi.Text", "GetSelection", "i"},
    {"org.a11y.atspi.Text", "AddSelection", "ii"},
    {"org.a11y.atspi.Text", "RemoveSelection", "i"},
    {"org.a11y.atspi.Text", "SetSelection", "iii"},
    {"org.a11y.atspi.Text", "GetRangeExtents", "iiu"},
    {"org.a11y.atspi.Text", "GetBoundedRanges", "iiiiuuu"},
    {"org.a11y.atspi.Text", "GetAttributeRun", "ib"},
    {"org.a11y.atspi.Text", "ScrollSubstringTo", "iiu"},
    {"org.a11y.atspi.Text", "ScrollSubstringToPoint", "iiuii"},
    {"org.a11y.atspi.EditableText", "SetTextContents", "s"},
    {"org.a11y.atspi.EditableText", "InsertText", "isi"},
    {"org.a11y.atspi.EditableText", "CopyText", "ii"},
    {"org.a11y.atspi.EditableText", "CutText", "ii"},
    {"org.a11y.atspi.EditableText", "DeleteText", "ii"},
    {"org.a11y.atspi.EditableText", "PasteText", "i"},
    {"org.a11y.atspi.Table", "GetAccessibleAt", "ii"},
    {"org.a11y.atspi.Table", "GetIndexAt", "ii"},
    {"org.a11y.atspi.Table", "GetRowAtIndex", "i"},
    {"org.a11y.atspi.Table", "GetColumnAtIndex", "i"},
    {"org.a11y.atspi.Table", "GetRowDescription", "i"},
    {"org.a11y.atspi.Table", "GetColumnDescription", "i"},
    {"org.a11y.atspi.Table", "GetRowExtentAt", "ii"},
    {"org.a11y.atspi.Table", "GetColumnExtentAt", "ii"},
    {"org.a11y.atspi.Table", "GetRowHeader", "i"},
    {"org.a11y.atspi.Table", "GetColumnHeader", "i"},
    {"org.a11y.atspi.Table", "IsRowSelected", "i"},
    {"org.a11y.atspi.Table", "IsColumnSelected", "i"},
    {"org.a11y.atspi.Table", "IsSelected", "ii"},
    {"org.a11y.atspi.Table", "AddRowSelection", "i"},
    {"org.a11y.atspi.Table", "AddColumnSelection", "i"},
    {"org.a11y.atspi.Table", "RemoveRowSelection", "i"},
    {"org.a11y.atspi.Table", "RemoveColumnSelection", "i"},
    {"org.a11y.atspi.Table", "GetRowColumnExtentsAtIndex", "i"},
};

// The arguments `message` must carry, or a null string when any will do.
QString expectedSignature(const QDBusMessage& message) {
    const QString interface = message.interface();
    const QString member = message.member();
    if (interface == kProperties) {
        if (member == QLatin1String("GetAll")) return QStringLiteral("s");
        if (member == QLatin1String("Get")) return QStringLiteral("ss");
        if (member == QLatin1String("Set")) return QStringLiteral("ssv");
        return QString();
    }
    for (const auto& method : kMethodArguments)
        if (interface == QLatin1String(method.interface) && member == QLatin1String(method.member))
            return QString::fromLatin1(method.signature);
    return QString();
}

// Whether a Properties call names a property the bridge answers for.
bool namesKnownProperty(const QDBusMessage& message) {
    const QString member = message.member();
    if (member == QLatin1String("GetAll")) return true;
    const QString interface = message.arguments().at(0).toString();
    const QString name = message.arguments().at(1).toString();
    return member == QLatin1String("Set") ? isSettable(interface, name)
                                          : isProperty(interface, name);
}

class BridgeGuard : public QDBusVirtualObject {
  public:
    explicit BridgeGuard(QDBusVirtualObject* bridge) : bridge_(bridge) {}

    QDBusVirtualObject* bridge() const { return bridge_; }

    QString introspect(const QString& path) const override {
        return bridge_ ? bridge_->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!bridge_) return false;
        if (message.type() != QDBusMessage::MethodCallMessage)
            return bridge_->handleMessage(message, connection);
        const QString expected = expectedSignature(message);
        if (!expected.isNull() && message.signature() != expected) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("%1.%2 takes (%3), not (%4)")
                    .arg(message.interface(), message.member(), expected, message.signature())));
            return true;
        }
        if (message.interface() == kProperties) {
            if (message.member() != QLatin1String("Get") &&
                message.member() != QLatin1String("Set") &&
                message.member() != QLatin1String("GetAll")) {
                return false;  // unknown method: D-Bus answers so
            }
            if (!namesKnownProperty(message)) {
                connection.send(message.createErrorReply(
                    QDBusError::InvalidArgs, QStringLiteral("no such property: %1 %2")
                                                 .arg(message.arguments().at(0).toString(),
                                                      message.arguments().value(1).toString())));
                return true;
            }
            if (message.member() == QLatin1String("GetAll"))
                return answerGetAll(message, connection);
        }
        return bridge_->handleMessage(message, connection);
    }

  private:
    // What Get answers for each of the interface's properties, read through
    // the bridge itself: a call to this process's own name is delivered in
    // place, at once, with its reply kept for the caller. Only interfaces
    // the element has are read, and properties the bridge does not know are
    // left out, as Get leaves them.
    bool answerGetAll(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString interface = message.arguments().at(0).toString();
        const QString self = connection.baseService();
        QVariantMap values;
        const QDBusMessage has = connection.call(QDBusMessage::createMethodCall(
            self, message.path(), kAccessible, QStringLiteral("GetInterfaces")));
        if (has.type() == QDBusMessage::ReplyMessage && !has.arguments().isEmpty() &&
            has.arguments().at(0).toStringList().contains(interface)) {
            for (const char* name : propertiesOf(interface)) {
                QDBusMessage get = QDBusMessage::createMethodCall(self, message.path(), kProperties,
                                                                  QStringLiteral("Get"));
                get << interface << QString::fromLatin1(name);
                const QDBusMessage reply = connection.call(get);
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    continue;
                QVariant value = reply.arguments().at(0);
                if (value.metaType() == QMetaType::fromType<QDBusVariant>())
                    value = value.value<QDBusVariant>().variant();
                values.insert(QString::fromLatin1(name), value);
            }
        }
        return connection.send(message.createReply(QVariant::fromValue(values)));
    }

    QPointer<QDBusVirtualObject> bridge_;
};

QPointer<BridgeGuard>& installedGuard() {
    static QPointer<BridgeGuard> guard;
    return guard;
}

// Puts the guard in front of the bridge; false while the bridge is not on
// the bus yet.
bool placeGuard() {
    QDBusConnection bus(kConnection);
    if (!bus.isConnected()) return false;
    QObject* there = bus.objectRegisteredAt(kPath);
    if (there == nullptr) return false;
    auto& guard = installedGuard();
    if (guard && there == guard.data()) return true;
    auto* bridge = qobject_cast<QDBusVirtualObject*>(there);
    if (bridge == nullptr) return true;  // not Qt's bridge: nothing known to guard
    bus.unregisterObject(kPath);
    auto* next = new BridgeGuard(bridge);
    next->setParent(QCoreApplication::instance());
    if (!bus.registerVirtualObject(kPath, next, QDBusConnection::SubPath)) {
        delete next;
        bus.registerVirtualObject(kPath, bridge, QDBusConnection::SubPath);
        return true;
    }
    delete guard.data();
    guard = next;
    return true;
}

// Qt connects to the accessibility bus on its own time and puts its bridge
// there right after it reports accessibility active; the guard follows,
// trying again for a while in case the bridge comes later than that.
void placeGuardSoon(int triesLeft) {
    QTimer::singleShot(triesLeft == 50 ? 0 : 100, QCoreApplication::instance(), [triesLeft] {
        if (!placeGuard() && triesLeft > 1) placeGuardSoon(triesLeft - 1);
    });
}

class ActivationWatch : public QAccessible::ActivationObserver {
  public:
    void accessibilityActiveChanged(bool active) override {
        if (active) placeGuardSoon(50);
    }
};

}  // namespace

QAccessible::ActivationObserver* activationWatch = nullptr;

void guardAccessibilityBus() {
    if (QCoreApplication::instance() == nullptr) return;
    // Installed once and kept for the whole program (Qt's list of observers
    // may be read until the very end); held by a global the optimiser must
    // keep, so the leak checker sees it is still reachable.
    if (activationWatch == nullptr) {
        activationWatch = new ActivationWatch;
        QAccessible::installActivationObserver(activationWatch);
    }
    placeGuardSoon(50);
}

}  // namespace plastinka::platform::ui
