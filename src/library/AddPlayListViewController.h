#pragma once

#include <QPointer>
#include <functional>

#include "core/Services.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
}  // namespace plastinka::core
namespace plastinka::inline platform::ui {
class ActionSheet;
class TextField;
}  // namespace plastinka::platform::ui

namespace plastinka::inline library {

// "Новый": asks for a name and makes a local playlist or an album at the
// service of that name. After a creation the playlists screen reloads its
// lists and this screen leaves.
class AddPlayListViewController : public SectionScreen {
  public:
    // Indices of the choice sheet's buttons.
    static constexpr int kLocalIndex = 0;
    static constexpr int kServiceAlbumIndex = 1;

    AddPlayListViewController(Shared& shared, const Services& services, QWidget* parent);

    // Offers the two kinds of playlist, unless the name is empty.
    void addButtonPress();
    // The choice: 0 a local playlist, 1 an album at the service, else nothing.
    void clickedButtonAtIndex(int buttonIndex);
    void backButtonPress() override;

    // What makes the playlists screen read its lists again, after a
    // playlist was made or could not be.
    void setListsChangedHandler(std::function<void()> handler) {
        listsChanged_ = std::move(handler);
    }

    ui::TextField* textField() const { return text_Field_; }
    ui::NavigationBar* topNavbar() const { return navigationBar(); }
    // The choice sheet while it is up.
    ui::ActionSheet* actionSheet() const;

  protected:
    // Presenting the screen empties the name field and gives it the focus.
    void willAppear() override;

  private:
    void created();

    Shared& shared_;
    const Services services_;
    std::function<void()> listsChanged_;
    ui::TextField* text_Field_;
    // Null again once the sheet has deleted itself (QPointer), also while
    // this screen is being destroyed with the sheet still open.
    QPointer<QWidget> sheet_;
};

}  // namespace plastinka::library
