#include "core/AppDelegate.h"

#include "platform/Log.h"

namespace plastinka {

AppDelegate::AppDelegate(const files::Path& documentsDirectory, const std::string& defaultSettings,
                         const ImageLoader& images)
    : settings_(SettingsStore::load(documentsDirectory, defaultSettings)) {
    shared_.app = this;
    shared_.documentsDirectory = documentsDirectory;
    shared_.offline_json_path = documentsDirectory.string() + "/offline.json";
    shared_.offline_pl_json_path = documentsDirectory.string() + "/offline_pl.json";
    shared_.audioOfflineJSON.reset();
    shared_.localAlbumsJSON.reset();
    shared_.albumsJSON.reset();
    shared_.afterSliding = false;
    shared_.firstStart = true;
    loadSharedImages(images);
    shared_.downloads.clear();
    shared_.downloadsStatus.clear();
    shared_.tempAlbumArray = json::Value::list(std::vector<json::Value>{});
}

void AppDelegate::loadSharedImages(const ImageLoader& loader) {
    // A missing image would leave its buttons and rows blank without a word:
    // say which one.
    auto images = [&loader](const char* name) {
        QPixmap image = loader(QString::fromUtf8(name));
        if (image.isNull()) log::error(std::string("shared image missing: ") + name);
        return image;
    };
    shared_.darkGrayColor = QBrush(images("dark-gray-pattern.jpg"));
    shared_.list_status_web = images("list1.png");
    shared_.list_status_local = images("list2.png");
    shared_.list_status_download = images("list3.png");
    shared_.plus_list = images("top_button12.png");
    shared_.pic_edit = images("top_button13.png");
    shared_.checked_list = images("top_button15.png");
    shared_.unchecked_list = images("top_button16.png");
    shared_.empty_list = images("top_button17.png");
    shared_.corner_icon = images("corner_icon.png");
    shared_.corner_icon_air = images("corner_icon_air.png");
    shared_.top_shadow = images("top_shadow.png");
    shared_.bottom_shadow = images("bottom_shadow.png");
}

}  // namespace plastinka
