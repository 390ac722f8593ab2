#pragma once

#include <QLineEdit>
#include <functional>

namespace plastinka::inline platform::ui {

// A one-line text field in the rounded white style of forms. Pressing Return
// asks the handler (textFieldShouldReturn); the handler decides, for example,
// to take the focus away.
class TextField : public QLineEdit {
  public:
    explicit TextField(QWidget* parent = nullptr);

    void setShouldReturn(std::function<bool(TextField&)> textFieldShouldReturn) {
        shouldReturn_ = std::move(textFieldShouldReturn);
    }
    // The placeholder is also the field's accessible description, so a
    // screen reader says what belongs in an empty field.
    void setPlaceholderText(const QString& placeholder);

    void becomeFirstResponder() { setFocus(Qt::OtherFocusReason); }
    void resignFirstResponder() { clearFocus(); }

  private:
    std::function<bool(TextField&)> shouldReturn_;
};

}  // namespace plastinka::platform::ui
