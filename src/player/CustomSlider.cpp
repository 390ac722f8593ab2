/*
 * Forwards the start, end and cancellation of a thumb drag to the panel's playback; while no sound
 * control is set, the drag reports nothing.
 */
#include "player/CustomSlider.h"

#include "player/Playback.h"
#include "player/SoundControlController.h"

namespace plastinka::inline player {

CustomSlider::CustomSlider(QWidget* parent) : ui::Slider(parent) {
    setMinimumTrackTintColor(Qt::white);
    // The track past the thumb is transparent.
    setMaximumTrackTintColor(Qt::transparent);
}

void CustomSlider::touchesBegan() {
    if (soundControl_) soundControl_->playback().sliderTouchesBegan();
}

void CustomSlider::touchesEnded() {
    if (soundControl_) soundControl_->playback().sliderTouchesEnded();
}

void CustomSlider::touchesCancelled() {
    if (soundControl_) soundControl_->playback().sliderTouchesCancelled();
}

}  // namespace plastinka::player
