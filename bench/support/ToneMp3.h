#pragma once

// A sine tone encoded as a mono 128 kbit/s MP3 with LAME, for benchmarks that
// need real audio to play or serve.

#include <lame/lame.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline std::string toneMp3(double seconds, double hertz, short amplitude) {
    const int rate = 44100;
    std::vector<short> pcm(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<short>(amplitude * std::sin(2 * M_PI * hertz * double(i) / rate));
    }
    lame_t lame = lame_init();
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, rate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 128);
    lame_init_params(lame);
    std::vector<unsigned char> out(pcm.size() * 2 + 7200);
    const int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                                     out.data(), static_cast<int>(out.size()));
    const int m = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n + m));
}

}  // namespace bench
