#include <gtest/gtest.h>

#include <QGuiApplication>
#include <set>

#include "DefaultSettings.h"
#include "core/AppDelegate.h"

namespace plastinka {
namespace {

class AppDelegateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        char pattern[] = "/tmp/plastinka-app-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    files::Path dir;
};

TEST_F(AppDelegateTest, StartUpBuildsTheSharedStateAndLoadsEveryNamedImage) {
    std::set<std::string> requested;
    AppDelegate app(dir, defaultSettingsFile(), [&](const QString& name) {
        requested.insert(name.toStdString());
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::white);
        return pixmap;
    });
    Shared& shared = app.shared();

    EXPECT_EQ(shared.app, &app);
    EXPECT_EQ(shared.documentsDirectory, dir);
    EXPECT_EQ(shared.offline_json_path, dir.string() + "/offline.json");
    EXPECT_EQ(shared.offline_pl_json_path, dir.string() + "/offline_pl.json");
    EXPECT_EQ(app.settings_plistFile(), dir / "settings.plist");
    EXPECT_TRUE(files::exists(dir / "settings.plist"));
    EXPECT_FALSE(shared.audioOfflineJSON || shared.localAlbumsJSON || shared.albumsJSON);
    EXPECT_FALSE(shared.afterSliding);
    EXPECT_TRUE(shared.firstStart);
    EXPECT_TRUE(shared.downloads.empty() && shared.downloadsStatus.empty());
    EXPECT_TRUE(shared.tempAlbumArray.isList());
    EXPECT_EQ(shared.tempAlbumArray.size(), 0u);

    const std::set<std::string> names = {
        "dark-gray-pattern.jpg", "list1.png",        "list2.png",           "list3.png",
        "top_button12.png",      "top_button13.png", "top_button15.png",    "top_button16.png",
        "top_button17.png",      "corner_icon.png",  "corner_icon_air.png", "top_shadow.png",
        "bottom_shadow.png"};
    EXPECT_EQ(requested, names);
    EXPECT_FALSE(shared.list_status_web.isNull());
    EXPECT_FALSE(shared.bottom_shadow.isNull());
    EXPECT_EQ(shared.darkGrayColor.style(), Qt::TexturePattern);
}

TEST_F(AppDelegateTest, SettingsWrittenThroughTheDelegateSurviveARestart) {
    auto noImages = [](const QString&) { return QPixmap(); };
    {
        AppDelegate app(dir, defaultSettingsFile(), noImages);
        app.setSettingValue("user_id", 1);
        app.setSettingValue("access_token", "abc");
        ASSERT_TRUE(app.writeSettingFile());
    }
    AppDelegate again(dir, defaultSettingsFile(), noImages);
    EXPECT_EQ(again.getSettingValue("user_id"), "1");
    EXPECT_EQ(again.getSettingValue("access_token"), "abc");
    EXPECT_EQ(again.getSettingValue("expires_in"), std::nullopt);
    EXPECT_EQ(again.colorWithHexString("#3B5E7C").red, 59 / 255.0);
}

}  // namespace
}  // namespace plastinka
