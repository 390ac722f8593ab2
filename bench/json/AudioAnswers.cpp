/*
 * Builds a fake audio.get answer as one JSON string of the given number of records. A Mersenne
 * Twister seeded with the given seed drives every choice, so equal seeds give equal bytes. Each
 * record takes an artist and title from the tables, a generated owner and aid, a url with
 * backslash-escaped slashes, and optional fields that appear only on some records. The result is
 * assembled by appending to one reserved string.
 */
#include "AudioAnswers.h"

#include <random>

namespace {

const char* const kArtists[] = {
    "Кино",           "Сплин",
    "Ария",           "Земфира",
    "Мумий Тролль",   "ДДТ",
    "Би-2",           "Агата Кристи",
    "Ленинград",      "Nautilus Pompilius",
    "The Beatles",    "Daft Punk",
    "Muse",           "Radiohead",
    "Massive Attack", "Pink Floyd",
    "Portishead",     "Boards of Canada",
};
// One title carries backslash-escaped quotes, so the emitted JSON has escaped quotes inside a
// string and stays valid.
const char* const kTitles[] = {
    "Группа крови",
    "Выхода нет",
    "Кукушка",
    "Звезда по имени Солнце",
    "Владивосток 2000",
    "Осень",
    "Что такое осень",
    "Кончится лето",
    "Around the World",
    "Hysteria",
    "Karma Police",
    "Teardrop",
    "Wish You Were Here",
    "Roads",
    "Help!",
    "Песня о \\\"настоящем\\\" друге",
    "Night Call (Original Mix)",
    "Спокойная ночь",
};

}  // namespace

std::string makeAudioGetAnswer(int records, unsigned seed) {
    std::mt19937 random(seed);
    // Draws a value from 0 to n-1; pick(4) == 0 is true for about one draw in four.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string out = "{\"response\":[";
    out.reserve(static_cast<std::size_t>(records) * 330 + 32);
    for (int i = 0; i < records; ++i) {
        if (i) out += ',';
        // About a quarter of owners are negative, from -20000000 to -28999999; the rest fall in
        // 1000000 to 90999999.
        long long owner = pick(4) == 0 ? -(20000000LL + pick(9000000)) : 1000000LL + pick(90000000);
        // 456239017 + 7i plus 0 to 6 keeps aids strictly increasing and distinct: the next
        // record's smallest value, 7(i+1), exceeds this one's largest, 7i + 6.
        out += "{\"aid\":" + std::to_string(456239017LL + i * 7 + pick(7));
        out += ",\"owner_id\":" + std::to_string(owner);
        out += ",\"artist\":\"";
        out += kArtists[pick(sizeof kArtists / sizeof *kArtists)];
        out += "\",\"title\":\"";
        out += kTitles[pick(sizeof kTitles / sizeof *kTitles)];
        out += "\",\"duration\":" + std::to_string(60 + pick(540));
        // The longest url the format can produce is 81 characters, so it fits in 160.
        char url[160];
        std::snprintf(url, sizeof url,
                      "http:\\/\\/cs%d-%d.userapi.com\\/p%d\\/audios\\/%08x%04x.mp3?extra=%08x-%d",
                      1 + pick(9), 1 + pick(99), 1000 + pick(9000), static_cast<unsigned>(random()),
                      static_cast<unsigned>(random() & 0xFFFF), static_cast<unsigned>(random()),
                      pick(100000));
        out += ",\"url\":\"";
        out += url;
        out += '"';
        // lyrics_id appears on about a third of records and album on about half, so records differ
        // in shape.
        if (pick(3) == 0) out += ",\"lyrics_id\":" + std::to_string(3000000 + pick(90000000));
        if (pick(2) == 0) out += ",\"album\":" + std::to_string(55000000 + pick(1000));
        out += ",\"genre\":" + std::to_string(1 + pick(22));
        out += '}';
    }
    out += "]}";
    return out;
}
