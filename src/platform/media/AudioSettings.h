#pragma once

#include <optional>
#include <string>

namespace plastinka::inline platform::inline media {

// Where the sound goes. `auto` is the desktop's output (whatever
// autoaudiosink finds), `fake` discards the sound at the pace of a real
// device, and `wav:PATH` writes everything that was played, one track after
// another, into a WAV file (16-bit stereo, 44100 Hz), again at the pace of a
// real device.
struct AudioSink {
    enum class Kind { Automatic, Fake, WavFile };
    Kind kind = Kind::Automatic;
    std::string path;  // the WAV file for Kind::WavFile

    // Reads "auto", "fake" or "wav:PATH"; nothing for anything else.
    static std::optional<AudioSink> parse(const std::string& text);
    std::string describe() const;
};

struct AudioSettings {
    AudioSink sink;
    // An extra certificate authority (PEM) trusted for HTTPS streams besides
    // the system's; empty for none.
    std::string caFile;
    // How long a stream may stay silent on the network before it fails, and
    // how long loading the "playable" key may take at most.
    double networkTimeoutSeconds = 15.0;
    double loadTimeoutSeconds = 30.0;
};

}  // namespace plastinka::platform::media
