#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Lifetime.h"
#include "platform/MainQueue.h"

namespace plastinka::inline core {
class AppDelegate;
}  // namespace plastinka::core
namespace plastinka::inline player {
class Playback;
}  // namespace plastinka::player

namespace plastinka::inline app {

// The player's volume kept in the settings file under "volume" (a decimal
// from 0 to 1) for the next run. The kept volume is given to the player
// when it is made; each change is written a short while after it, so the
// spin of a desktop's volume wheel is one write, not one per step, and a
// change still waiting is written when this goes (the program quits).
class VolumeSetting {
  public:
    static constexpr const char* kKey = "volume";
    static constexpr double kSaveDelaySeconds = 0.5;

    VolumeSetting(AppDelegate& app, MainQueue& queue);
    ~VolumeSetting();

    // Sets `playback`'s volume to the kept one (if any) and keeps each
    // change it makes from now on.
    static std::unique_ptr<VolumeSetting> follow(Playback& playback, AppDelegate& app,
                                                 MainQueue& queue);

    // The volume a setting's text holds, clamped to 0..1; none unless it is
    // a finite number. A decimal comma is read too (a file written under
    // another locale).
    static std::optional<double> parse(const std::string& text);
    // The shortest text that reads back as `volume`, with a decimal point
    // whatever the locale.
    static std::string format(double volume);

    void changed(double volume);

    VolumeSetting(const VolumeSetting&) = delete;
    VolumeSetting& operator=(const VolumeSetting&) = delete;

  private:
    void save();

    AppDelegate& app_;
    MainQueue& queue_;
    std::optional<double> pending_;
    TimerHandle timer_;
    // Lets go of the playback's calls and the timer once this is gone.
    Lifetime lifetime_;
};

}  // namespace plastinka::app
