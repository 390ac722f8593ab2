/*
 * Returns the bytes of the settings property list bundled as a Qt resource, or an empty string if
 * it cannot be opened.
 */
#include "DefaultSettings.h"

#include <QFile>

namespace plastinka {

std::string defaultSettingsFile() {
    QFile file(QStringLiteral(":/settings.plist"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace plastinka
