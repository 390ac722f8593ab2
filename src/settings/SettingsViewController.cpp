/*
 * Builds the settings screen's widgets in the constructor, and each update refreshes two things.
 * The space line is measured on a worker thread started with std::async and written back on the
 * main queue. The profile photo comes from users.get and is loaded into the avatar view by an
 * ImageViewLoader. The buttons clear the offline cache, raise an action sheet that asks before
 * signing out, or open the maker's page. Callbacks that arrive later go through lifetime_'s guard
 * or watch, and the destructor drops the loader and waits for a running measurement.
 */
#include "settings/SettingsViewController.h"

#include <QDesktopServices>

#include "access/ServiceAnswer.h"
#include "access/ServiceApi.h"
#include "access/SignInFlow.h"
#include "core/AppDelegate.h"
#include "core/CurrentList.h"
#include "core/MainScreen.h"
#include "core/ServiceConfig.h"
#include "core/Services.h"
#include "core/Shared.h"
#include "images/SharedImages.h"
#include "library/OfflineStore.h"
#include "net/ImageViewLoader.h"
#include "platform/Log.h"
#include "platform/transport/CookieStore.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "platform/ui/RoundedRectButton.h"
#include "settings/StorageSpace.h"

namespace plastinka::inline settings {

namespace {

constexpr const char* kPhotoKey = "photo_big";

// The "photo_big" address of the first user of a users.get response, or "".
std::string photoAddress(const json::Value& response) {
    // An answer that is not a list, or an empty list, gives "". Only the first user of the list is
    // read.
    if (!response.isList() || response.size() == 0) return {};
    const json::Value& user = response.asList()[0];
    // A user that is not a dictionary, lacks the key, or holds a non-string there also gives "",
    // which requestPhoto treats as "no photo".
    const json::Value* photo = user.isDictionary() ? user.find(kPhotoKey) : nullptr;
    return photo && photo->isString() ? std::string(photo->asString()) : std::string();
}

}  // namespace

SettingsViewController::SettingsViewController(Shared& shared, const Services& services,
                                               QWidget* parent)
    : SectionScreen(
          *services.mainQueue,
          {.title = QStringLiteral("Настройки"), .barHeight = 44, .background = QBrush(Qt::black)},
          parent),
      shared_(shared),
      services_(services) {
    setFocusPolicy(Qt::StrongFocus);
    ui::BarButton* about = navigationBar()->setRightImageButton(artwork::image("velto_button.png"));
    about->setAccessibleName(QStringLiteral("О программе"));
    about->setAccessibleDescription(QStringLiteral("velto_button.png"));
    QObject::connect(about, &QAbstractButton::clicked, this, [this] { aboutButtonPress(); });

    avatar_image_ = new ui::ImageView(this);
    // The photo reaches down to the panel at y 200, under the bottom shadow
    // at 186: at 60 points tall it left a black band from 104 to 200.
    avatar_image_->setGeometry(0, 44, 320, 156);
    avatar_image_->setContentMode(ui::ImageView::ContentMode::AspectFill);
    ui::setDecorative(avatar_image_);
    auto* topShadow = new ui::ImageView(artwork::top_shadow(), this);
    topShadow->setGeometry(0, 44, 320, 15);
    auto* bottomShadow = new ui::ImageView(artwork::bottom_shadow(), this);
    bottomShadow->setGeometry(0, 186, 320, 15);

    auto* panel = new ui::ImageView(artwork::image("white_gray.jpg"), this);
    panel->setContentMode(ui::ImageView::ContentMode::Tile);
    panel->setGeometry(0, 200, 320, 300);

    // The title reads the domain through config(), which always returns some configuration, even
    // with neither a config nor an api in services_.
    logoutButton_ = new ui::RoundedRectButton(
        QStringLiteral("Выйти из ") + QString::fromStdString(config().domainName), this);
    logoutButton_->setGeometry(40, 210, 240, 40);
    QObject::connect(logoutButton_, &QAbstractButton::clicked, this,
                     [this] { logoutButtonPress(); });

    // The label shows kPendingSpaceLine until measureSpace writes the first real line.
    size_label_ = new ui::Label(QString::fromLatin1(kPendingSpaceLine), this);
    size_label_->setGeometry(40, 250, 240, 40);
    size_label_->setFont(ui::Label::systemFont(11));
    size_label_->setTextColor(Qt::black);
    size_label_->setAlignment(Qt::AlignCenter);
    size_label_->setNumberOfLines(0);
    size_label_->setBackgroundColor(Qt::transparent);
    size_label_->setAccessibleName(QStringLiteral("Место"));

    clearButton_ = new ui::RoundedRectButton(QStringLiteral("Очистить кэш"), this);
    clearButton_->setGeometry(40, 290, 240, 40);
    QObject::connect(clearButton_, &QAbstractButton::clicked, this, [this] { clearButtonPress(); });

    // The callback holds a QPointer to the view, not this, so an image that arrives after the view
    // is gone is dropped. A null image clears the view.
    avatarLoader_ = std::make_unique<ImageViewLoader>(
        *services.mainQueue, [view = QPointer<ui::ImageView>(avatar_image_)](const QImage* image) {
            if (view) view->setImage(image ? *image : QImage());
        });
}

SettingsViewController::~SettingsViewController() {
    // The loader goes first, so no image reaches the avatar view while the screen is being torn
    // down.
    avatarLoader_.reset();
    // Members are destroyed in reverse order of declaration, so lifetime_ would go before
    // measuring_. Waiting here keeps lifetime_ alive until the worker has posted its result.
    if (measuring_.valid()) measuring_.wait();
}

// The order of choice is services' own config, then the api's, then defaults built once on first
// use.
const ServiceConfig& SettingsViewController::config() const {
    static const ServiceConfig defaults = ServiceConfig::defaults();
    if (services_.config) return *services_.config;
    if (services_.api) return services_.api->config();
    return defaults;
}

void SettingsViewController::update() {
    measureSpace();
    requestPhoto();
}

void SettingsViewController::measureSpace() {
    // Only one measurement runs at a time. Calls made while one is still running (wait_for(0) is
    // not ready) only set measureAgain_. Example: three updates during one run lead to exactly one
    // more run, not three.
    if (measuring_.valid() &&
        measuring_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        measureAgain_ = true;
        return;
    }
    MainQueue& queue = *services_.mainQueue;
    // The worker gets its own copy of the documents path, so it never reads shared_.
    measuring_ = std::async(std::launch::async, [this, &queue, watch = lifetime_.watch(),
                                                 folder = shared_.documentsDirectory] {
        // A failed free-space query shows as 0 ("Empty"). An empty path skips the folder walk and
        // counts as 0 used.
        const std::uint64_t available = files::freeSpace(folder).value_or(0);
        const std::uint64_t used = folder.empty() ? 0 : folderSize(folder);
        // The label and measureAgain_ are touched only in this posted callback, on the main queue.
        // The observer runs after the text is set, so a test that waits on it sees the new line.
        queue.post(watch.guard([this, used, available] {
            size_label_->setText(QString::fromStdString(spaceLine(used, available)));
            if (spaceLineWritten_) spaceLineWritten_();
            if (measureAgain_) {
                measureAgain_ = false;
                measureSpace();
            }
        }));
    });
}

void SettingsViewController::requestPhoto() {
    // Without an api there is no request, and the photo stays as it is.
    if (!services_.api) return;
    // Both callbacks share this one activity and mark it done, whichever of them runs.
    auto activity = ui::NetworkActivity::start(services_.mainQueue, services_.networkIndicator);
    services_.api->usersGet(
        shared_.user_id, shared_.access_token,
        lifetime_.guard([this, activity](const std::optional<json::Value>& answer) {
            activity->done();
            const ServiceAnswer read = ServiceAnswer::read(answer);
            const std::string address = read.ok() ? photoAddress(*read.response) : std::string();
            // A failed or photo-less answer leaves the current image in place. Only a failed
            // answer is logged.
            if (address.empty()) {
                if (!read.ok()) log::info("users.get: no profile");
                return;
            }
            URLRequest request;
            request.url = address;
            request.timeoutInterval = ImageViewLoader::kImageRequestTimeout;
            // The photo request sends no cookies, uses the configured CA file and has the loader's
            // image timeout.
            request.handleCookies = false;
            request.caFile = config().caFile;
            avatarLoader_->setImageWithURLRequest(
                request, nullptr, nullptr,
                [address](const URLRequest&, const URLResponse*, const ErrorRecord& error) {
                    log::info(failureLine(error) + " (" + address + ")");
                });
        }),
        lifetime_.guard([this, activity](const ErrorRecord& error) {
            activity->done();
            log::info(failureLine(error));
        }));
}

void SettingsViewController::clearButtonPress() {
    const OfflineStore::CacheClearing result = services_.offline->clearCache();
    // The counts are logged only when a documents folder is set.
    if (!shared_.documentsDirectory.empty()) {
        log::info("cache cleared: " + std::to_string(result.removed.size()) + " removed, " +
                  std::to_string(result.failed.size()) + " left");
    }
    // The main screen refreshes through the network handler when one is set, and otherwise reloads
    // its list. The current list then redraws, and the screen leaves last.
    if (handleNetworkChange_) {
        handleNetworkChange_();
    } else if (shared_.viewController) {
        shared_.viewController->getMyMusic();
    }
    if (shared_.currentList) shared_.currentList->reloadData();
    backButtonPress();
}

void SettingsViewController::logoutButtonPress() {
    // A second press while the sheet is up does nothing. sheet_ is a QPointer, so it also turns
    // null once the sheet is destroyed.
    if (sheet_) return;
    const QString leave = QStringLiteral("Выйти из ") + QString::fromStdString(config().domainName);
    auto* sheet =
        new ui::ActionSheet(QStringLiteral("Вы уверены?"), QStringLiteral("Назад"), leave);
    sheet->setDelegate(lifetime_.guard([this](int index) {
        // The sheet goes away by itself once its closing is drawn; the
        // question is answered now.
        sheet_ = nullptr;
        clickedButtonAtIndex(index);
    }));
    sheet_ = sheet;
    // Over the whole window: the player panel stays above every section
    // screen and would hide the sheet's lower buttons, "Назад" among them.
    sheet->showInView(window());
}

void SettingsViewController::clickedButtonAtIndex(int buttonIndex) {
    // Any other index, such as "Назад", only closes the question.
    if (buttonIndex != 0) return;
    signOut();
}

void SettingsViewController::signOut() {
    // The screen leaves first. The token is then replaced by a fixed marker, both in memory and in
    // the settings file; a failed save only logs a warning.
    backButtonPress();
    static const std::string kSignedOut = "***";
    shared_.access_token = kSignedOut;
    if (shared_.app) {
        shared_.app->setSettingValue("access_token", kSignedOut);
        if (!shared_.app->writeSettingFile()) log::warning("sign-out: the settings were not saved");
    }
    // The cookies of the native store and of the web engine are both cleared before the main
    // screen is asked to check authorization again.
    CookieStore::shared().deleteAllCookies();
    SignInFlow::deleteWebCookies();
    log::info("signed out");
    if (shared_.viewController) shared_.viewController->checkAuth();
}

void SettingsViewController::aboutButtonPress() {
    const std::string& page = config().makerPage;
    const QUrl url(QString::fromStdString(page));
    // An opener set by setUrlOpener takes the place of the desktop's browser.
    const bool opened = openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
    if (!opened) log::warning("cannot open " + page);
}

}  // namespace plastinka::settings
