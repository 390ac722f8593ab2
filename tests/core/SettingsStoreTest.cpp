/*
 * Tests SettingsStore::load on a temporary documents directory. The first load writes the defaults
 * text to settings.plist with mode 0600, and later loads read that file and ignore the defaults.
 * Values set in memory reach disk only through writeSettingFile. Log lines are captured through a
 * sink, so the tests can check what load reports and that the stored token is masked. An
 * unreadable file is moved aside and replaced by a fresh one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "DefaultSettings.h"
#include "core/SettingsStore.h"
#include "platform/Log.h"

namespace plastinka {
namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/plastinka-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // Every log line goes into lines for logged to search; TearDown clears the sink and the
        // secret so later tests do not inherit them.
        log::setSink([this](log::Level, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        log::setSink({});
        log::setSecret("");
        std::filesystem::remove_all(dir);
    }
    files::Path file() const { return dir / "settings.plist"; }
    unsigned mode() const {
        struct stat info {};
        ::stat(file().c_str(), &info);
        // Keeps only the permission bits; a failed stat leaves info zeroed and reports 0.
        return info.st_mode & 0777;
    }
    bool logged(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    files::Path dir;
    std::vector<std::string> lines;
};

TEST_F(SettingsStoreTest, FirstRunCopiesTheBuiltInDefaultsAndTheSecondRunReadsTheCopy) {
    std::string defaults = defaultSettingsFile();
    ASSERT_NE(defaults.find("<plist"), std::string::npos);

    auto first = SettingsStore::load(dir, defaults);
    ASSERT_TRUE(files::exists(file()));
    EXPECT_EQ(mode(), 0600u);
    // The built-in defaults hold no keys, so a first load starts empty.
    EXPECT_TRUE(first.settings_dictionary().empty());
    EXPECT_TRUE(logged("settings loaded: " + file().string()));

    first.setSettingValue("user_id", "42");
    ASSERT_TRUE(first.writeSettingFile());

    // The second run uses the documents copy, not the defaults.
    auto second = SettingsStore::load(dir, "not even a property list");
    EXPECT_EQ(second.getSettingValue("user_id"), "42");
    EXPECT_EQ(second.settings_plistFile(), file());
}

TEST_F(SettingsStoreTest, ValuesAreStoredAsTheirTextAndAbsentKeysAreNone) {
    auto store = SettingsStore::load(dir, defaultSettingsFile());
    // Numbers of each kind are stored as their text (86400, -7, 0.25), and setting a key again
    // replaces its value.
    store.setSettingValue("expires_in", 86400);
    store.setSettingValue("user_id", std::int64_t{-7});
    store.setSettingValue("ratio", 0.25);
    store.setSettingValue("access_token", "abc");
    store.setSettingValue("access_token", "def");  // replaces

    EXPECT_EQ(store.getSettingValue("expires_in"), "86400");
    EXPECT_EQ(store.getSettingValue("user_id"), "-7");
    EXPECT_EQ(store.getSettingValue("ratio"), "0.25");
    EXPECT_EQ(store.getSettingValue("access_token"), "def");
    EXPECT_EQ(store.getSettingValue("never set"), std::nullopt);

    // In memory only until written.
    EXPECT_EQ(SettingsStore::load(dir, "").getSettingValue("expires_in"), std::nullopt);
    ASSERT_TRUE(store.writeSettingFile());
    auto reread = SettingsStore::load(dir, "");
    EXPECT_EQ(reread.getSettingValue("expires_in"), "86400");
    // In the reread dictionary the value is held as a string entry, not as a number.
    EXPECT_TRUE(reread.settings_dictionary().at("expires_in").string() != nullptr);
}

TEST_F(SettingsStoreTest, TheStoredTokenNeverReachesTheLog) {
    auto store = SettingsStore::load(dir, defaultSettingsFile());
    // Setting access_token makes its value the log's secret, so a logged line shows *** in its
    // place.
    store.setSettingValue("access_token", "t0k3n-value");
    log::info("Authorization: Token token=\"t0k3n-value\"");
    EXPECT_TRUE(logged("Token token=\"***\""));
    EXPECT_FALSE(logged("t0k3n-value"));

    // A token loaded from the file is protected as well.
    ASSERT_TRUE(store.writeSettingFile());
    // Clearing the secret first shows that loading the token from the file registers it again.
    log::setSecret("");
    auto reloaded = SettingsStore::load(dir, "");
    log::info("again t0k3n-value");
    EXPECT_FALSE(logged("t0k3n-value"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideAndDefaultsTakeOver) {
    for (std::string bad :
         {std::string("garbage \x01\x02"), std::string("<plist><array/></plist>")}) {
        ASSERT_TRUE(files::writeAtomically(file(), bad));
        auto store = SettingsStore::load(dir, defaultSettingsFile());
        EXPECT_TRUE(store.settings_dictionary().empty());
        EXPECT_TRUE(logged("is unreadable"));

        std::vector<std::string> aside;
        for (const auto& name : files::list(dir))
            if (name.rfind("settings.plist.unreadable-", 0) == 0) aside.push_back(name);
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(files::readAll(dir / aside.back()).value_or(""), bad);
        for (const auto& name : aside) files::remove(dir / name);

        // A fresh, valid settings file replaces it.
        EXPECT_EQ(mode(), 0600u);
        EXPECT_TRUE(SettingsStore::load(dir, "").settings_dictionary().empty());
    }
}

TEST_F(SettingsStoreTest, AWorldReadableFileIsNarrowedToItsOwner) {
    auto store = SettingsStore::load(dir, defaultSettingsFile());
    // A load narrows a 0644 file back to 0600.
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    SettingsStore::load(dir, "");
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsStoreTest, UnreadableDefaultsStillStartWithAnEmptyStore) {
    // Empty defaults text is logged as unreadable, yet load still creates the file and returns an
    // empty store.
    auto store = SettingsStore::load(dir, "");
    EXPECT_TRUE(store.settings_dictionary().empty());
    EXPECT_TRUE(files::exists(file()));
    EXPECT_TRUE(logged("built-in default settings are unreadable"));
}

}  // namespace
}  // namespace plastinka
