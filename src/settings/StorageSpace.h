#pragma once

#include <cstdint>
#include <string>

#include "platform/Files.h"

// How much room the documents folder takes and how much the disk has left,
// as the settings screen shows it.
namespace plastinka::inline settings {

// A byte count as the user reads it, in steps of 1024: "Empty", "1023 bytes",
// "1.0 KB", "1.00 MB", "1.000 GB". The decimal point is always a point,
// whatever the process locale says.
std::string formattedFileSize(std::uint64_t bytes);

// The total size of everything below `folder` at any depth: files, folders
// themselves and symbolic links (not followed), each counted by its own
// size, as `du -sb` counts them. An entry that cannot be read is skipped and
// the rest still counted; an empty or unreadable folder gives 0.
std::uint64_t folderSize(const files::Path& folder);

// The settings screen's space line: "Занято: USED   Доступно: FREE".
std::string spaceLine(std::uint64_t used, std::uint64_t available);

}  // namespace plastinka::settings
