#pragma once

namespace plastinka::inline platform::ui {
class ImageButton;
}  // namespace plastinka::platform::ui

namespace plastinka::inline core {

// What the track lists and the section screens ask of the player panel. The
// panel (SoundControlController) implements it; the lists reach it through
// Shared::controller, so a list never depends on the player's own folder.
// Rows are indexes into Shared::audioGetJSON; the current position is the
// selectedRow of Shared::currentList. All calls are on the main thread.
class PlayerControl {
  public:
    virtual ~PlayerControl() = default;

    // A row was chosen (tapped, or made current by the caller): start the
    // track at the current position after the short delay that collapses
    // repeated choices into the last one.
    virtual void busyPlay() = 0;

    // Whether the record at `row` of the current track array is downloaded
    // (its MP3 file exists). False for a row beyond the list.
    virtual bool existLocal(int row) const = 0;

    // The download button: download the current row's track, or in search
    // mode add it to the user's recordings. The row button of a list calls
    // this after making its row current.
    virtual void downloadButtonPress() = 0;

    // Play or pause; with no player yet, start the first row.
    virtual void playButtonPress() = 0;
    // Next and previous track, wrapping at the ends.
    virtual void forwardButtonPress() = 0;
    virtual void backwardButtonPress() = 0;

    // Makes `row` of the current list the current position and selects it in
    // the table (scrolled to the middle when `scroll`); nothing for a row
    // beyond the list.
    virtual void updateSelectedCell(int row, bool scroll) = 0;

    // The panel's download button, whose image and state the search screen
    // switches ("top_button12.png" while searching, "top_button9.png" after).
    virtual ui::ImageButton* downloadButton() const = 0;
    // Whether the player last left the download button enabled (the current
    // track can still be downloaded); the search screen, which enables the
    // button as "add" while it is shown, gives this state back when it goes.
    virtual bool downloadEnabledByPlayer() const = 0;

    // The current track array was replaced or changed (a list reloaded):
    // what the player can do next may have changed with it.
    virtual void currentListChanged() {}
};

}  // namespace plastinka::core
