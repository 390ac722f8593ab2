#pragma once

#include <QWidget>
#include <functional>

#include "platform/ui/BarButton.h"
#include "platform/ui/TextField.h"

namespace plastinka::inline platform::ui {

// A search bar: a rounded field with a magnifier and, when asked, a cancel
// button "Отмена" at its right. It reports the search key (Return), the
// start of editing (which the handler may refuse), the cancel button and
// each change of the text.
class SearchBar : public QWidget {
  public:
    struct Delegate {
        std::function<void(SearchBar&)> searchBarSearchButtonClicked;
        std::function<bool(SearchBar&)> searchBarShouldBeginEditing;
        std::function<void(SearchBar&)> searchBarCancelButtonClicked;
        std::function<void(SearchBar&, const QString&)> textDidChange;
    };

    explicit SearchBar(QWidget* parent = nullptr);

    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    QString text() const { return field_->text(); }
    void setText(const QString& text) { field_->setText(text); }
    void setPlaceholder(const QString& placeholder) { field_->setPlaceholderText(placeholder); }
    void setShowsCancelButton(bool shows, bool animated = false);
    bool showsCancelButton() const { return showsCancel_; }
    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const { return field_->hasFocus(); }
    TextField* textField() const { return field_; }
    BarButton* cancelButton() const { return cancel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutParts();

    TextField* field_;
    BarButton* cancel_;
    Delegate delegate_;
    bool showsCancel_ = false;
    bool askingToBegin_ = false;
};

}  // namespace plastinka::platform::ui
