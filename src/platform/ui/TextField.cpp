/*
 * Sets up a frameless one-line field with a fixed system font and rounded style, and hands Return
 * to the handler given to setShouldReturn.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Label.h"

namespace plastinka::inline platform::ui {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
    setFont(Label::systemFont(15));
    setFrame(false);
    setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; color: #1E3347; border: 1px solid #9AA3AD;"
        " border-radius: 6px; padding: 2px 8px; selection-background-color: #92B4D4; }"));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (shouldReturn_) shouldReturn_(*this);
    });
}

void TextField::setPlaceholderText(const QString& placeholder) {
    QLineEdit::setPlaceholderText(placeholder);
    // The base field still shows the placeholder, so what is seen and what is spoken are always
    // the same text.
    setAccessibleDescription(placeholder);
}

}  // namespace plastinka::platform::ui
