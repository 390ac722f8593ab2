#pragma once

#include <string>

namespace plastinka {

// The settings file that a first run copies into the documents folder.
std::string defaultSettingsFile();

}  // namespace plastinka
