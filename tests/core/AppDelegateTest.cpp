/*
 * Checks that AppDelegate, given a temporary documents directory and the built-in default
 * settings, builds the shared state with paths under that directory and empty caches. It also
 * checks that settings it writes are read back by a new delegate on the same directory. Each test
 * gets its own mkdtemp directory, which TearDown removes.
 */
#include <gtest/gtest.h>

#include "DefaultSettings.h"
#include "core/AppDelegate.h"

namespace plastinka {
namespace {

class AppDelegateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/plastinka-app-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    files::Path dir;
};

TEST_F(AppDelegateTest, StartUpBuildsTheSharedState) {
    AppDelegate app(dir, defaultSettingsFile());
    Shared& shared = app.shared();

    // The shared state points back to the delegate that built it.
    EXPECT_EQ(shared.app, &app);
    EXPECT_EQ(shared.documentsDirectory, dir);
    EXPECT_EQ(shared.offline_json_path, dir.string() + "/offline.json");
    EXPECT_EQ(shared.offline_pl_json_path, dir.string() + "/offline_pl.json");
    EXPECT_EQ(app.settings_plistFile(), dir / "settings.plist");
    EXPECT_TRUE(files::exists(dir / "settings.plist"));
    EXPECT_FALSE(shared.audioOfflineJSON || shared.localAlbumsJSON || shared.albumsJSON);
    EXPECT_FALSE(shared.afterSliding);
    // A new directory counts as a first start.
    EXPECT_TRUE(shared.firstStart);
    EXPECT_TRUE(shared.downloads.empty() && shared.downloadsStatus.empty());
    EXPECT_TRUE(shared.tempAlbumArray.isList());
    EXPECT_EQ(shared.tempAlbumArray.size(), 0u);
}

TEST_F(AppDelegateTest, SettingsWrittenThroughTheDelegateSurviveARestart) {
    {
        AppDelegate app(dir, defaultSettingsFile());
        // An integer comes back as its text "1", and a key never set comes back as nullopt.
        app.setSettingValue("user_id", 1);
        app.setSettingValue("access_token", "abc");
        ASSERT_TRUE(app.writeSettingFile());
    }
    AppDelegate again(dir, defaultSettingsFile());
    EXPECT_EQ(again.getSettingValue("user_id"), "1");
    EXPECT_EQ(again.getSettingValue("access_token"), "abc");
    EXPECT_EQ(again.getSettingValue("expires_in"), std::nullopt);
    // 0x3B is 59, so red is 59/255; the delegate gives the same hex parsing as HexColor.
    EXPECT_EQ(again.colorWithHexString("#3B5E7C").red, 59 / 255.0);
}

}  // namespace
}  // namespace plastinka
