#pragma once

#include <QPointer>
#include <QUrl>
#include <functional>
#include <future>
#include <memory>

#include "core/Services.h"
#include "platform/Lifetime.h"
#include "platform/ui/ActionSheet.h"
#include "views/SectionScreen.h"

namespace plastinka::inline core {
struct Shared;
struct ServiceConfig;
}  // namespace plastinka::core
namespace plastinka::inline net {
class ImageViewLoader;
}  // namespace plastinka::net
namespace plastinka::inline platform::ui {
class ImageView;
class Label;
class RoundedRectButton;
}  // namespace plastinka::platform::ui

namespace plastinka::inline settings {

// "Настройки": the user's profile photo, how much space the documents folder
// takes and how much the disk has free, clearing every downloaded recording,
// signing out, and the maker's page.
//
// The used space is measured on a worker thread (a documents folder can hold
// thousands of recordings, and its disk can be slow); the line says "..."
// until the first measurement is in.
class SettingsViewController : public SectionScreen {
  public:
    static constexpr const char* kPendingSpaceLine = "...";

    SettingsViewController(Shared& shared, const Services& services, QWidget* parent = nullptr);
    ~SettingsViewController() override;

    // Measures the space again and asks the service for the profile photo;
    // presenting the screen does it each time.
    void update();
    // Deletes the downloaded recordings and the offline list, lets the main
    // screen take its list afresh, and leaves.
    void clearButtonPress();
    // Asks "Вы уверены?" before signing out.
    void logoutButtonPress();
    // The answer to that question: only the destructive button (0) signs out.
    void clickedButtonAtIndex(int buttonIndex);
    // Opens the maker's page in the desktop's browser.
    void aboutButtonPress();
    // How the main screen re-reads the network state after the cache is
    // cleared (its reachability handler). Unset: it reloads its list.
    void setNetworkChangeHandler(std::function<void()> handler) {
        handleNetworkChange_ = std::move(handler);
    }
    // How a page is opened; the desktop's browser unless a test says otherwise.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
    // Called each time the space line has been written (tests wait on it).
    void setSpaceLineObserver(std::function<void()> observer) {
        spaceLineWritten_ = std::move(observer);
    }

    ui::NavigationBar* top_navbar() const { return navigationBar(); }
    ui::ImageView* avatar_image() const { return avatar_image_; }
    ui::Label* size_label() const { return size_label_; }
    ui::RoundedRectButton* logoutButton() const { return logoutButton_; }
    ui::RoundedRectButton* clearButton() const { return clearButton_; }
    // The sign-out question while it is up.
    ui::ActionSheet* actionSheet() const { return sheet_; }

  protected:
    void willAppear() override { update(); }
    // Escape answers the sign-out question first, when it is up.
    bool escapeGoesBack() const override { return !sheet_; }

  private:
    void measureSpace();
    void requestPhoto();
    void signOut();
    const ServiceConfig& config() const;

    Shared& shared_;
    const Services services_;
    ui::ImageView* avatar_image_;
    ui::Label* size_label_;
    ui::RoundedRectButton* logoutButton_;
    ui::RoundedRectButton* clearButton_;
    QPointer<ui::ActionSheet> sheet_;
    std::unique_ptr<ImageViewLoader> avatarLoader_;
    std::function<void()> handleNetworkChange_;
    std::function<bool(const QUrl&)> openUrl_;
    std::function<void()> spaceLineWritten_;

    // The measurement running on its worker, and whether another update came
    // while it ran (it is measured again when this one is in).
    std::future<void> measuring_;
    bool measureAgain_ = false;
    Lifetime lifetime_;
};

}  // namespace plastinka::settings
