#pragma once

#include "platform/ui/Slider.h"

namespace plastinka::inline player {

class SoundControlController;

// The panel's seek slider: it tells the panel when the user takes and lets
// go of the thumb, so the position display holds still meanwhile. Its filled
// part is white, the rest clear.
class CustomSlider : public ui::Slider {
  public:
    explicit CustomSlider(QWidget* parent = nullptr);

    void setSoundControl(SoundControlController* soundControl) { soundControl_ = soundControl; }
    SoundControlController* soundControl() const { return soundControl_; }

  protected:
    void touchesBegan() override;
    void touchesEnded() override;
    void touchesCancelled() override;

  private:
    SoundControlController* soundControl_ = nullptr;
};

}  // namespace plastinka::player
