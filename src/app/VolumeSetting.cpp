/*
 * Reads the kept volume once, when follow() is called, and then turns the player's volume changes
 * into delayed writes of the settings file. changed() keeps only the latest value in pending_ and
 * starts a single timer if none is running; save() writes whatever is pending when that timer
 * fires. The destructor writes a change that is still waiting.
 */
#include "app/VolumeSetting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/AppDelegate.h"
#include "platform/Log.h"
#include "player/Playback.h"

namespace plastinka::inline app {

VolumeSetting::VolumeSetting(AppDelegate& app, MainQueue& queue) : app_(app), queue_(queue) {}

VolumeSetting::~VolumeSetting() {
    // Ending the lifetime first stops the guarded timer callback and the playback's observer from
    // reaching this object while it is being torn down.
    lifetime_.end();
    timer_.cancel();
    if (pending_) save();
}

std::unique_ptr<VolumeSetting> VolumeSetting::follow(Playback& playback, AppDelegate& app,
                                                     MainQueue& queue) {
    auto setting = std::make_unique<VolumeSetting>(app, queue);
    if (auto text = app.getSettingValue(kKey)) {
        if (auto volume = parse(*text)) {
            playback.setVolume(*volume);
        } else {
            log::warning("settings: the kept volume \"" + *text + "\" is not a number; ignored");
        }
    }
    playback.setVolumeObserver(setting->lifetime_.guard(
        [target = setting.get()](double volume) { target->changed(volume); }));
    return setting;
}

std::optional<double> VolumeSetting::parse(const std::string& text) {
    std::string number = text;
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0.0;
    const char* end = number.data() + number.size();
    auto [stop, error] = std::from_chars(number.data(), end, value);
    // For example, "0,7" becomes "0.7" and gives 0.7, "1.5" is clamped to 1.0, and "0.5x" gives
    // none because the parse stops before the end.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

std::string VolumeSetting::format(double volume) {
    char buffer[32];
    auto [stop, error] = std::to_chars(buffer, buffer + sizeof buffer, volume);
    // A failed conversion keeps full volume.
    if (error != std::errc()) return "1";
    return std::string(buffer, stop);
}

void VolumeSetting::changed(double volume) {
    pending_ = volume;
    // Later changes only replace pending_, so a burst of steps within 0.5 s ends in one write of
    // the last value.
    if (!timer_.isCancelled()) return;  // a write is already on its way
    timer_ = queue_.after(kSaveDelaySeconds, lifetime_.guard([this] { save(); }));
}

void VolumeSetting::save() {
    timer_.cancel();
    if (!pending_) return;
    app_.setSettingValue(kKey, format(*pending_));
    // Cleared before the file write, so a failed write is only logged and not retried.
    pending_.reset();
    if (!app_.writeSettingFile()) log::warning("settings: the volume was not saved");
}

}  // namespace plastinka::app
