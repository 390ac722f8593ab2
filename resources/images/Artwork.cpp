#include "images/Artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <utility>

#include "platform/Log.h"

namespace plastinka::inline images::artwork {
namespace {

// The image names and their drawings. A name keeps its historical extension;
// the drawing is the SVG of the same path.
const char* const kNames[] = {
    "tab_back.png",
    "top_button1.png",
    "top_button2.png",
    "top_button3.png",
    "top_button4.png",
    "top_button5.png",
    "top_button6.png",
    "top_button7.png",
    "top_button8.png",
    "top_button9.png",
    "top_button10.png",
    "top_button11.png",
    "top_button12.png",
    "top_button13.png",
    "top_button14.png",
    "top_button15.png",
    "top_button16.png",
    "top_button17.png",
    "list1.png",
    "list2.png",
    "list3.png",
    "corner_icon.png",
    "corner_icon_air.png",
    "top_shadow.png",
    "bottom_shadow.png",
    "dark-gray-pattern.jpg",
    "white_gray.jpg",
    "arrow.png",
    "velto_button.png",
    "RnProgressHUD.bundle/success.png",
    "RnProgressHUD.bundle/error.png",
};

QString sourcePath(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return QStringLiteral(":/artwork/") + stem + QStringLiteral(".svg");
}

qreal defaultScale() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return qGuiApp->devicePixelRatio();
    }
    return 1.0;
}

}  // namespace

QStringList names() {
    QStringList result;
    for (const char* name : kNames) result << QString::fromLatin1(name);
    return result;
}

bool exists(const QString& name) { return names().contains(name); }

QSize size(const QString& name) {
    if (!exists(name)) return {};
    QSvgRenderer renderer(sourcePath(name));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage image(const QString& name, qreal scale) {
    if (!exists(name)) {
        log::warning("artwork: no image named \"" + name.toStdString() + "\"");
        return {};
    }
    QSvgRenderer renderer(sourcePath(name));
    if (!renderer.isValid()) {
        log::warning("artwork: the drawing of \"" + name.toStdString() + "\" does not load");
        return {};
    }
    if (scale <= 0) scale = defaultScale();
    const QSize points = renderer.defaultSize();
    const QSize pixels(qMax(1, qRound(points.width() * scale)),
                       qMax(1, qRound(points.height() * scale)));
    // Photographs of old kept their JPEG names; they are opaque patterns.
    const bool opaque = name.endsWith(QStringLiteral(".jpg"));
    QImage result(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    result.fill(opaque ? Qt::black : Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    result.setDevicePixelRatio(scale);
    // The name travels with the image, so the widgets that show it can tell
    // assistive technology which image it is (ui::imageResourceName).
    result.setText(QStringLiteral("plastinka-name"), name);
    return result;
}

QPixmap pixmap(const QString& name, qreal scale) { return QPixmap::fromImage(image(name, scale)); }

QImage cached(const QString& name, qreal scale) {
    if (scale <= 0) scale = defaultScale();
    // Keyed by name and scale: a window moved to a denser screen asks for
    // the same name at another scale and must not get the blurred one.
    static std::map<std::pair<QString, qreal>, QImage> images;
    auto [it, added] = images.try_emplace({name, scale});
    if (added) it->second = image(name, scale);
    return it->second;
}

QBrush pattern(const QString& name) { return QBrush(cached(name)); }

}  // namespace plastinka::images::artwork
