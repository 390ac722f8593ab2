#pragma once

#include <QBrush>
#include <QImage>
#include <QString>

#include "images/Artwork.h"

// The images several screens share, by the names the screens know them by.
// Each is rendered on its first use and kept (artwork::cached), so every
// list row, bar and panel shows the one image; the image carries its
// resource name, which accessibility reports as what a row shows.
namespace plastinka::inline images::artwork {

// List-row status: on the service, downloaded, downloading.
inline QImage list_status_web() { return cached(QStringLiteral("list1.png")); }
inline QImage list_status_local() { return cached(QStringLiteral("list2.png")); }
inline QImage list_status_download() { return cached(QStringLiteral("list3.png")); }
// Row buttons: add, edit, and the marks of the add-items screen.
inline QImage plus_list() { return cached(QStringLiteral("top_button12.png")); }
inline QImage pic_edit() { return cached(QStringLiteral("top_button13.png")); }
inline QImage checked_list() { return cached(QStringLiteral("top_button15.png")); }
inline QImage unchecked_list() { return cached(QStringLiteral("top_button16.png")); }
inline QImage empty_list() { return cached(QStringLiteral("top_button17.png")); }
// The main screen's corner: the network unreachable, reachable.
inline QImage corner_icon() { return cached(QStringLiteral("corner_icon.png")); }
inline QImage corner_icon_air() { return cached(QStringLiteral("corner_icon_air.png")); }
// Shadow strips along a panel's top and bottom edges.
inline QImage top_shadow() { return cached(QStringLiteral("top_shadow.png")); }
inline QImage bottom_shadow() { return cached(QStringLiteral("bottom_shadow.png")); }
// The dark pattern behind the player panel and the search screen.
inline QBrush darkGrayColor() { return pattern(QStringLiteral("dark-gray-pattern.jpg")); }

}  // namespace plastinka::images::artwork
