/*
 * Converts an audio sink setting between its text form and AudioSink: parse accepts exactly
 * "auto", "fake" or "wav:" plus a path, and describe writes the same forms back.
 */
#include "platform/media/AudioSettings.h"

namespace plastinka::inline platform::inline media {

std::optional<AudioSink> AudioSink::parse(const std::string& text) {
    if (text == "auto") return AudioSink{Kind::Automatic, {}};
    if (text == "fake") return AudioSink{Kind::Fake, {}};
    static constexpr std::string_view kWav = "wav:";
    // The size check turns down a bare "wav:" that has no path after it.
    if (text.size() > kWav.size() && text.compare(0, kWav.size(), kWav) == 0) {
        return AudioSink{Kind::WavFile, text.substr(kWav.size())};
    }
    return std::nullopt;
}

std::string AudioSink::describe() const {
    switch (kind) {
        case Kind::Automatic:
            return "auto";
        case Kind::Fake:
            return "fake";
        case Kind::WavFile:
            return "wav:" + path;
    }
    return "?";
}

}  // namespace plastinka::platform::media
