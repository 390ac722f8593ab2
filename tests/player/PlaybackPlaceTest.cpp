/*
 * Checks that PlaybackPlace writes its fields through a key/value setter and reads them back
 * through a getter, with a std::map standing in for the store. read is expected to keep only
 * values in the exact form write produces, falling back field by field to the default. readFrom
 * turns the map into the getter that read takes.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "player/PlaybackPlace.h"

namespace plastinka {
namespace {

using Values = std::map<std::string, std::string>;

PlaybackPlace readFrom(const Values& values) {
    // A missing key comes back as nullopt, which read sees as an absent field.
    return PlaybackPlace::read([&values](const std::string& key) -> std::optional<std::string> {
        auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    });
}

TEST(PlaybackPlace, WrittenPlaceReadsBackAsItWas) {
    const PlaybackPlace places[] = {
        {},
        {.listMode = ListMode::Downloaded,
         .aid = "123",
         .position = 42,
         .duration = 300,
         .shuffle = true},
        {.listMode = ListMode::OwnRecordings,
         .aid = "-7",
         .position = 0,
         .duration = 0,
         .shuffle = false},
    };
    for (const PlaybackPlace& place : places) {
        Values values;
        // The callback stores each pair in the map, so read later sees exactly the strings write
        // produced.
        place.write(
            [&values](const std::string& key, const std::string& value) { values[key] = value; });
        EXPECT_EQ(readFrom(values), place) << values["place_aid"];
    }
}

// A rejected value resets only its own field: position "-5" is dropped, but aid "3" is kept.
TEST(PlaybackPlace, WhatTheFileHoldsIsTakenOnlyWhenItIsWhatWasWritten) {
    struct Case {
        Values values;
        PlaybackPlace expected;
    };
    // A list mode reads only from the exact text "1", so "01" and "4" give the default. A position
    // of 50 is clamped to a duration of 20, and it stays 50 when the duration is unreadable.
    // Shuffle is set only by "1".
    const Case cases[] = {
        {{}, {}},
        {{{"place_list_mode", "1"},
          {"place_aid", "55"},
          {"place_position", "9"},
          {"place_duration", "20"},
          {"shuffle_mode", "1"}},
         {.listMode = ListMode::Downloaded,
          .aid = "55",
          .position = 9,
          .duration = 20,
          .shuffle = true}},
        // Another list mode is the user's recordings.
        {{{"place_list_mode", "4"}}, {}},
        {{{"place_list_mode", "01"}}, {}},
        // Only a decimal aid names a record (and a file).
        {{{"place_aid", "../settings"}}, {}},
        {{{"place_aid", ""}}, {}},
        {{{"place_aid", "12a"}}, {}},
        // Positions: whole non-negative seconds of a sane size, not past the end.
        {{{"place_aid", "3"}, {"place_position", "-5"}}, {.aid = "3"}},
        {{{"place_aid", "3"}, {"place_position", "4.5"}}, {.aid = "3"}},
        {{{"place_aid", "3"}, {"place_position", "99999999999999999999"}}, {.aid = "3"}},
        {{{"place_aid", "3"}, {"place_position", " 4"}}, {.aid = "3"}},
        {{{"place_aid", "3"}, {"place_position", "50"}, {"place_duration", "20"}},
         {.aid = "3", .position = 20, .duration = 20}},
        {{{"place_aid", "3"}, {"place_position", "50"}, {"place_duration", "x"}},
         {.aid = "3", .position = 50}},
        {{{"shuffle_mode", "true"}}, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Lists the stored pairs so that a failure shows which case it came from.
        for (const auto& [key, value] : c.values) shown += key + "=" + value + " ";
        const PlaybackPlace read = readFrom(c.values);
        // The fields are compared one at a time so a failure names the field that differs.
        EXPECT_EQ(read.listMode, c.expected.listMode) << shown;
        EXPECT_EQ(read.aid, c.expected.aid) << shown;
        EXPECT_EQ(read.position, c.expected.position) << shown;
        EXPECT_EQ(read.duration, c.expected.duration) << shown;
        EXPECT_EQ(read.shuffle, c.expected.shuffle) << shown;
    }
}

}  // namespace
}  // namespace plastinka
