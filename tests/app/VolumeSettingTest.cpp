// The player's volume kept in the settings file: read back at start, written
// once a change has settled, and at the end for a change still waiting.
#include <gtest/gtest.h>

#include <QPixmap>
#include <filesystem>

#include "app/VolumeSetting.h"
#include "core/AppDelegate.h"
#include "core/Shared.h"
#include "platform/ManualMainQueue.h"
#include "platform/media/MediaEngine.h"
#include "player/Playback.h"

namespace plastinka {
namespace {

// Minimal settings property list passed as the defaults text to each AppDelegate below; only its
// shape matters here.
const char* kDefaults = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>access_token</key><string>***</string></dict></plist>)";

// Playback host with no screen: no row is ever selected and every other call is ignored, so
// Playback runs without widgets.
struct NoScreen : PlaybackHost {
    std::optional<int> selectedRow() const override { return std::nullopt; }
    void selectRow(int, bool) override {}
    void reloadCurrentList() override {}
    void setDownloadEnabled(bool) override {}
    void showPlayImage(bool) override {}
    void showShuffle(bool) override {}
    void showPosition(double, double) override {}
    void setSliderEnabled(bool) override {}
};

// A comma reads as a decimal point ("0,25" gives 0.25), out-of-range numbers are clamped ("1.5"
// gives 1.0, "-2" gives 0.0), and empty text, words, trailing letters, nan and inf give no volume.
TEST(VolumeSetting, ReadsNumbersOnlyAndWritesThemWithAPoint) {
    struct Case {
        const char* text;
        std::optional<double> volume;
    };
    for (const Case& c :
         {Case{"0.3", 0.3}, Case{"1", 1.0}, Case{"0", 0.0}, Case{"0,25", 0.25}, Case{"1.5", 1.0},
          Case{"-2", 0.0}, Case{"", std::nullopt}, Case{"loud", std::nullopt},
          Case{"0.5x", std::nullopt}, Case{"nan", std::nullopt}, Case{"inf", std::nullopt}}) {
        EXPECT_EQ(VolumeSetting::parse(c.text), c.volume) << c.text;
    }
    // Formatted text must never hold a comma and must parse back to exactly the same double, so
    // 0.123456789 needs more digits than a short default format would keep.
    for (double volume : {0.0, 0.3, 0.123456789, 1.0}) {
        std::string text = VolumeSetting::format(volume);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        EXPECT_EQ(VolumeSetting::parse(text), volume) << text;
    }
}

TEST(VolumeSetting, TheKeptVolumeIsThePlayersAndEachChangeIsWrittenOnceItSettles) {
    // mkdtemp fills in the X's in place, so each run gets its own settings directory, removed at
    // the end.
    char pattern[] = "/tmp/plastinka-volume-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const files::Path dir = pattern;
    // A fresh AppDelegate rereads the file, so kept shows only what has reached disk, never what
    // app holds in memory.
    auto kept = [&] {
        AppDelegate reread(dir, kDefaults);
        return reread.getSettingValue(VolumeSetting::kKey);
    };
    {
        AppDelegate app(dir, kDefaults);
        // Written to disk before follow, so the starting volume of 0.4 comes from the settings
        // file.
        app.setSettingValue(VolumeSetting::kKey, "0.4");
        ASSERT_TRUE(app.writeSettingFile());

        // This queue's clock moves only through advance, so the test drives the save delay itself.
        ManualMainQueue main;
        AudioSettings settings;
        settings.sink = AudioSink{AudioSink::Kind::Fake, {}};
        MediaEngine engine(main, settings);
        Shared shared;
        NoScreen screen;
        Playback::Deps deps;
        deps.mainQueue = &main;
        deps.engine = &engine;
        Playback playback(shared, deps, screen);

        // follow applies the kept volume to playback and engine at once and returns an owner;
        // resetting that owner ends the following.
        auto setting = VolumeSetting::follow(playback, app, main);
        EXPECT_EQ(playback.volume(), 0.4);
        EXPECT_EQ(engine.volume(), 0.4) << "every track starts at it";

        // A wheel's spin: one write once it stops.
        playback.setVolume(0.5);
        playback.setVolume(0.55);
        playback.setVolume(0.6);
        // Half a delay after the last change nothing has been written yet, so the file still holds
        // 0.4.
        main.advance(VolumeSetting::kSaveDelaySeconds / 2);
        EXPECT_EQ(kept(), "0.4");
        // After a full delay only the last of the three values, 0.6, is written.
        main.advance(VolumeSetting::kSaveDelaySeconds);
        EXPECT_EQ(kept(), "0.6");
        // The written file must be readable and writable by its owner alone, that is mode 0600.
        EXPECT_EQ(std::filesystem::status(dir / "settings.plist").permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // Quitting right after a change still keeps it.
        playback.setVolume(0.2);
        // Dropping the owner writes the pending 0.2 at once, without waiting for the delay.
        setting.reset();
        EXPECT_EQ(kept(), "0.2");
        // Once it is gone, changes are no longer its to keep.
        playback.setVolume(0.9);
        // With the owner gone, no timer is left to write 0.9, so the file keeps 0.2.
        main.advance(1.0);
        EXPECT_EQ(kept(), "0.2");
    }
    // Runs after the scoped block, once every object using the directory has been destroyed.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plastinka
