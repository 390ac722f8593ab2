#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace plastinka::inline platform::ui {

class TextPart;

// A sheet of buttons that rises from the bottom of a screen and asks one
// question: an optional title, a destructive (red) button, other buttons and
// a cancel button. Button indices: the destructive button first (0), then the
// others in order, the cancel button last. Any button closes the sheet and
// reports its index; Escape counts as the cancel button. The rest of the
// screen takes no touches while the sheet is up.
class ActionSheet : public QWidget {
  public:
    ActionSheet(const QString& title, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});

    // Called once with the index of the button that closed the sheet.
    void setDelegate(std::function<void(int buttonIndex)> clickedButtonAtIndex) {
        clicked_ = std::move(clickedButtonAtIndex);
    }

    // Covers `view` (usually the screen) and shows the sheet over it. The
    // sheet deletes itself once closed.
    void showInView(QWidget* view);
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

    const QString& title() const { return title_; }
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    QAbstractButton* buttonAtIndex(int index) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutSheet();
    QRect titleRect() const;

    QString title_;
    TextPart* titlePart_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    QRect panel_;
    std::function<void(int)> clicked_;
    bool closed_ = false;
};

}  // namespace plastinka::platform::ui
