#pragma once

#include <optional>
#include <string_view>

#include "platform/Files.h"

namespace plastinka::inline library {

// Where a downloaded recording lives: "<aid>.mp3" at the top of the
// documents folder. Only a plain decimal aid names a file, so no aid that
// came from outside can reach another path; any other aid names none.
std::optional<files::Path> trackFilePath(const files::Path& documents, std::string_view aid);

// Whether the recording's file is there: the one test of "downloaded".
bool isTrackFileThere(const files::Path& documents, std::string_view aid);

}  // namespace plastinka::library
