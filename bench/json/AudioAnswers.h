#pragma once

#include <string>

// Answers of the service's audio.get as the service sends them: track
// records with numbers, Cyrillic and Latin artists and titles, and urls with
// escaped slashes. The same seed gives the same bytes.
std::string makeAudioGetAnswer(int records, unsigned seed = 42);
