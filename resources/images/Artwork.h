#pragma once

#include <QBrush>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The player's images, looked up by the names the screens know them by
// ("top_button1.png", "RnProgressHUD.bundle/success.png", "white_gray.jpg").
// Each is drawn as an SVG and rendered on request, so it is sharp at any
// scale. image() and pixmap() render afresh at each call; cached() renders
// once and keeps the result, for the images the screens show again and
// again (the list rows' marks, the corner, the shadows, the patterns).
namespace plastinka::inline images::artwork {

// Every image name, in a stable order.
QStringList names();

// Whether an image of that name exists.
bool exists(const QString& name);

// The image's size in points (its drawing's own size), or an empty size for
// an unknown name.
QSize size(const QString& name);

// The image rendered at `scale` device pixels per point, with its device
// pixel ratio set to `scale`. A scale of 0 means the application's device
// pixel ratio (1 without a GUI application). An unknown name gives a null
// image and a warning in the log.
QImage image(const QString& name, qreal scale = 0);

// The same as a pixmap (needs a GUI application).
QPixmap pixmap(const QString& name, qreal scale = 0);

// image(name, scale), rendered on the first call for that name and scale and
// kept for the life of the process: later calls give the same image (it
// shares its data; QImage::cacheKey tells). The scale is resolved as
// image() resolves it, so a change of the application's device pixel ratio
// renders anew. Main thread only. An unknown name gives a null image, and
// a warning once.
QImage cached(const QString& name, qreal scale = 0);

// A brush tiled with cached(name): the dark pattern behind the player and
// the search screen ("dark-gray-pattern.jpg").
QBrush pattern(const QString& name);

}  // namespace plastinka::images::artwork
