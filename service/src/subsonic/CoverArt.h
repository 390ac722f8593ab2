#pragma once

#include <optional>
#include <string>

namespace plastinka::service::subsonic {

struct Picture {
    std::string bytes;
    std::string contentType;  // image/jpeg, image/png …
};

// The picture of a music file: the front cover embedded in its tags (any
// embedded picture when none is marked front), else cover.jpg, folder.jpg,
// cover.png or folder.png beside it. `root` is the music folder: a picture
// file beside the music is read only when it resolves to a regular file
// inside it.
std::optional<Picture> pictureOf(const std::string& musicFile, const std::string& root);

// The picture made to fit within size x size pixels (kept as it is when it
// is already that small), as JPEG. None when it cannot be decoded.
std::optional<Picture> scaledToFit(const Picture& picture, int size);

}  // namespace plastinka::service::subsonic
