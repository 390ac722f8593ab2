#pragma once

#include <cstdint>
#include <string>

namespace plastinka::service {

// Every recording the service streams is a pure sine tone made from its aid,
// so a test can tell from the sound alone which recording played:
//
//   frequency(aid) = 220 Hz * 2^((aid mod 48) / 12)     (48 semitones, 220 to ~3322 Hz)
//   duration(aid)  = 3 + (aid * 7 mod 18) seconds        (3 to 20 s)
//
// The sound is mono, 44 100 Hz, amplitude half of full scale, with 5 ms fades
// at both ends, encoded as constant 64 kbit/s MP3 with an Info header.
double toneFrequency(int64_t aid);
int toneDurationSeconds(int64_t aid);

constexpr int kToneSampleRate = 44100;

// Encodes the tone of one aid as MP3 bytes (libmp3lame).
std::string encodeToneMp3(int64_t aid);

}  // namespace plastinka::service
