#pragma once

#include <cstdint>
#include <deque>
#include <random>

namespace plastinka::inline platform {

// Where the program's random numbers come from (shuffle picks its row here).
// The program makes one, seeded from the system's entropy; a test makes one
// with a fixed seed, or a scripted one that answers a given sequence, so a
// random choice can be checked.
class RandomSource {
  public:
    RandomSource() : engine_(std::random_device{}()) {}
    explicit RandomSource(std::uint32_t seed) : engine_(seed) {}
    virtual ~RandomSource() = default;

    // A uniformly distributed 32-bit number.
    virtual std::uint32_t random32() { return static_cast<std::uint32_t>(engine_()); }

    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

  private:
    std::mt19937 engine_;
};

// Answers the numbers it was given, in order, then falls back to its seeded
// engine. For tests that need one exact choice.
class ScriptedRandomSource : public RandomSource {
  public:
    explicit ScriptedRandomSource(std::deque<std::uint32_t> numbers, std::uint32_t seed = 1)
        : RandomSource(seed), numbers_(std::move(numbers)) {}

    std::uint32_t random32() override {
        if (numbers_.empty()) return RandomSource::random32();
        std::uint32_t next = numbers_.front();
        numbers_.pop_front();
        return next;
    }

  private:
    std::deque<std::uint32_t> numbers_;
};

}  // namespace plastinka::platform
