/*
 * Derives a pitch and a length from an aid and renders that many seconds of a faded mono sine as
 * 16-bit samples. It passes the samples once through libmp3lame and flushes the encoder. It then
 * overwrites the reserved first frame with the finished Info header. Pitch and length come only
 * from modular arithmetic on the aid, so the same aid always gets the same tone.
 */
#include "Tone.h"

#include <lame/lame.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace plastinka::service {

double toneFrequency(int64_t aid) {
    // Adding 48 before the second modulo keeps the step in 0..47 for negative aids too. Aid -1
    // gives step 47, and aid 12 gives 220 × 2 = 440 Hz.
    const int64_t step = ((aid % 48) + 48) % 48;
    return 220.0 * std::pow(2.0, static_cast<double>(step) / 12.0);
}

int toneDurationSeconds(int64_t aid) {
    // This equals (aid × 7) mod 18, but reducing first means a large aid cannot overflow. Aid 5
    // gives 35 mod 18 = 17, so the tone lasts 20 seconds.
    const int64_t step = (((aid % 18) + 18) % 18) * 7 % 18;
    return 3 + static_cast<int>(step);
}

std::string encodeToneMp3(int64_t aid) {
    const double frequency = toneFrequency(aid);
    const size_t samples = static_cast<size_t>(toneDurationSeconds(aid)) * kToneSampleRate;
    // 44 100 / 200 = 220 samples, which is 5 ms.
    const size_t fade = kToneSampleRate / 200;

    std::vector<short> pcm(samples);
    const double step = 2.0 * M_PI * frequency / kToneSampleRate;
    for (size_t i = 0; i < samples; ++i) {
        double gain = 0.5;
        if (i < fade) gain *= static_cast<double>(i) / fade;
        // The last sample gets gain 0 because samples − i − 1 is then 0, so the tone ends on
        // silence.
        if (samples - i <= fade) gain *= static_cast<double>(samples - i - 1) / fade;
        pcm[i] = static_cast<short>(std::lround(gain * 32767.0 * std::sin(step * i)));
    }

    // lame_close runs on every way out of the function, including the throws below.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame) throw std::runtime_error("lame_init failed");
    lame_set_num_channels(lame.get(), 1);
    lame_set_in_samplerate(lame.get(), kToneSampleRate);
    lame_set_out_samplerate(lame.get(), kToneSampleRate);
    lame_set_mode(lame.get(), MONO);
    lame_set_brate(lame.get(), 64);
    lame_set_quality(lame.get(), 7);
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) throw std::runtime_error("lame_init_params failed");

    std::string out;
    // This holds the worst case of one encode call, 1.25 bytes per sample plus 7200. The flush
    // reuses the same buffer once its bytes have been copied into out.
    std::vector<unsigned char> buffer(samples * 5 / 4 + 7200);
    const int encoded =
        lame_encode_buffer(lame.get(), pcm.data(), nullptr, static_cast<int>(samples),
                           buffer.data(), static_cast<int>(buffer.size()));
    if (encoded < 0) throw std::runtime_error("lame_encode_buffer failed");
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(encoded));
    const int flushed =
        lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0) throw std::runtime_error("lame_encode_flush failed");
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(flushed));

    // The first frame was reserved for the Info header (length, frame count,
    // encoder delay); now that the stream is complete, fill it in.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    // The header is left alone when the library returns no tag, or one longer than the stream.
    if (tagSize > 0 && tagSize <= out.size()) {
        out.replace(0, tagSize, reinterpret_cast<const char*>(tag), tagSize);
    }
    return out;
}

}  // namespace plastinka::service
