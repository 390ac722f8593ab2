#pragma once

namespace plastinka::inline core {

// Which list the shared track list shows (Shared::plMode), and so where the
// list is loaded from and what its row button, reordering and deleting do.
// The numbers are the ones the modes have always had; 2 and 3 are unused.
enum class ListMode {
    OwnRecordings = 0,         // the user's recordings at the service
    Downloaded = 1,            // the recordings kept on this computer
    SearchResults = 4,         // the search screen's answer
    ServiceAlbum = 5,          // an album of the user at the service
    LocalPlaylist = 6,         // a playlist kept on this computer
    FillingServiceAlbum = 7,   // the user's recordings, offered for adding to an album
    FillingLocalPlaylist = 8,  // the downloaded recordings, offered for a local playlist
};

}  // namespace plastinka::core
