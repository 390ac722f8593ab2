#pragma once

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace plastinka::inline platform::ui {

// How the widget kit shows itself to assistive technology (AT-SPI on Linux).
// Qt describes its own widgets; the kit's widgets paint their own texts and
// images, so they get interfaces of their own here: a label reads as its
// text, a button as its title (or a short Russian name), an image as a name
// for what it shows with the image's resource name as its description, a
// slider as its value and range, a table as a list of its visible rows.
//
// Every kit widget installs this once when it is made; screens need not
// call it.
void installAccessibility();

// Tell assistive technology that what `widget` shows changed. The kit's
// widgets call these themselves; a screen's own painted widget may too.
void notifyNameChanged(QWidget* widget);
void notifyDescriptionChanged(QWidget* widget);
void notifyValueChanged(QWidget* widget, double value);
void notifyStateChanged(QWidget* widget, QAccessible::State changed);
// `widget` has the keyboard as far as assistive technology is concerned
// (a list's row, while its list has Qt's focus).
void notifyFocused(QWidget* widget);

// For a widget outside the kit that paints its own text (a badge, an
// overlay's status): it reads with `role` and its accessible name, which the
// widget keeps equal to the text it paints.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Says `text` to assistive technology without moving the keyboard (a track
// that started, how many a search found): a notification of `widget`'s
// window shows with the text for a few seconds. An empty text says nothing.
void announce(QWidget* widget, const QString& text);

// A part of a table row whose accessible name is read as part of the row's
// (a status image named for the state it shows), after the row's texts.
void setReadWithRow(QWidget* part);

// Whether `widget` is shown to assistive technology at all. A purely
// decorative image (a bar's background, a shadow) is not: it has no place
// in the tree.
void setDecorative(QWidget* widget);

// The resource name of an image made from the artwork ("list3.png"), or an
// empty string for any other image. The artwork stores it in the image's
// text under this key.
QString imageResourceName(const class QImage& image);
inline constexpr const char* kImageNameKey = "plastinka-name";

// An invisible child that stands for a text its parent paints (a bar's
// title, a sheet's question), so that the text has its own place in the
// accessibility tree with its true extents. It takes no touches.
class TextPart : public QWidget {
  public:
    explicit TextPart(QWidget* parent);
    void setText(const QString& text);
    const QString& text() const { return text_; }

  private:
    QString text_;
};

}  // namespace plastinka::platform::ui
