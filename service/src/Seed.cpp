/*
 * Fills a store with demo data: one demo account with three albums and 40 recordings, ten further
 * accounts sharing 300 catalogue recordings, and sign-in hints kept in the store's meta values. A
 * meta marker written at the end makes any later call return at once, so seeding an existing data
 * folder again adds no second copy.
 */
#include "Seed.h"

#include <array>
#include <string>

namespace plastinka::service {
namespace {

// One row of the demo account's library: the artist and title as stored, and which demo album, if
// any, the recording joins.
struct Entry {
    const char* artist;
    const char* title;
    int album;  // 0: none; else index 1..3 of the demo albums
};

constexpr std::array<Entry, 40> kDemoLibrary{{
    {"Северное Сияние", "Белые ночи", 1},
    {"Северное Сияние", "Ладога - Live", 1},
    {"The Loopbacks", "Localhost Blues", 2},
    {"The Loopbacks", "Port Zero - Radio Edit", 2},
    {"Кварц", "Кристалл", 0},
    {"Кварц", "Осциллятор - Remix - 2012", 3},
    {"Sine Wave Society", "Pure Tone", 3},
    {"Sine Wave Society", "Harmonics - Part 1", 3},
    {"Sine Wave Society", "Harmonics - Part 2", 0},
    {"Анна Лебедева", "Вечерний трамвай", 1},
    {"Анна Лебедева", "Дождь над Невой - Acoustic", 0},
    {"Orchestra 440", "A Above Middle C", 0},
    {"Orchestra 440", "Tuning Fork - Overture - Reprise", 2},
    {"Мир Тишины", "Пауза", 0},
    {"Мир Тишины", "Эхо", 1},
    {"Polar Express Band", "Northern Lights", 0},
    {"Polar Express Band", "Ice Road", 2},
    {"Группа Гармония", "Лето", 0},
    {"Группа Гармония", "Осень - Ремикс", 0},
    {"Digital Birch", "Березка", 0},
    {"Digital Birch", "Forest - Extended Mix", 3},
    {"Ёлка и Ель", "Новогодняя", 0},
    {"Ёлка и Ель", "Ёжик в тумане", 0},
    {"Velvet Tram", "Last Stop", 0},
    {"Velvet Tram", "Depot - Demo", 0},
    {"Сибирский Экспресс", "Байкал", 1},
    {"Сибирский Экспресс", "Тайга - Live - Иркутск", 0},
    {"Modem Choir", "Handshake", 2},
    {"Modem Choir", "56k Lullaby", 0},
    {"Лунный Кот", "Мурлыка", 0},
    {"Лунный Кот", "Крыши", 0},
    {"Quiet Servers", "Idle Loop", 3},
    {"Quiet Servers", "Heartbeat - Slow", 0},
    {"Ансамбль Волна", "Прибой", 0},
    {"Ансамбль Волна", "Штиль - Инструментал", 0},
    {"Neon Samovar", "Chai at Midnight", 0},
    {"Neon Samovar", "Samovar Dub - Version - B", 0},
    {"Белая Гвардия", "Утро", 0},
    {"Ivan & The Signals", "Carrier Wave", 0},
    {"Ivan & The Signals", "Сигнал - Шум", 0},
}};

constexpr std::array<const char*, 3> kDemoAlbums{"Любимое", "Road Trip", "Для работы"};

constexpr std::array<const char*, 15> kCatalogueArtists{
    "Аквамарин",       "Berlin Modular", "Зимний Сад",         "Lo-Fi Kettle", "Серебряный Дождь",
    "Static Bloom",    "Морская Соль",   "Tape Echo",          "Город Огней",  "Pixel Harbour",
    "Тёплый Ламповый", "Analog Drift",   "Полночный Экспресс", "Copper Lines", "Старый Двор"};

constexpr std::array<const char*, 20> kCatalogueTitles{
    "Звезда",        "Morning Tide",
    "Дорога домой",  "Neon Rain",
    "Колыбельная",   "Signal Lost - Remix",
    "Весна",         "Circuit Dreams",
    "Тишина - Live", "Orbit",
    "Метель",        "Harbour Lights - Acoustic",
    "Огни",          "Slow Motion",
    "Песня о ветре", "Echo Chamber - Dub - Version",
    "Рассвет",       "Paper Planes",
    "Сон",           "Cassette Summer"};

constexpr std::array<std::array<const char*, 2>, 10> kCatalogueOwners{{{"Мария", "Иванова"},
                                                                       {"John", "Miller"},
                                                                       {"Ольга", "Кузнецова"},
                                                                       {"Peter", "Brooks"},
                                                                       {"Дмитрий", "Соколов"},
                                                                       {"Elena", "Novak"},
                                                                       {"Сергей", "Попов"},
                                                                       {"Laura", "Stein"},
                                                                       {"Наталья", "Волкова"},
                                                                       {"Tom", "Walsh"}}};

}  // namespace

void seedDemo(Store& store) {
    // Equal only when the value is present and is "demo", so any other stored seed value, or none
    // at all, lets seeding run.
    if (store.meta("seed") == std::optional<std::string>("demo")) return;

    store.addAccount(kDemoUserId, kDemoLogin, kDemoPassword, "Алексей", "Смирнов");
    // Album ids as the store returns them, kept in the order of kDemoAlbums so that an entry's
    // album number n maps to albums[n − 1].
    std::array<int64_t, 3> albums{};
    for (size_t i = 0; i < kDemoAlbums.size(); ++i) {
        albums[i] = store.addAlbum(kDemoUserId, kDemoAlbums[i]);
    }
    for (const Entry& e : kDemoLibrary) {
        std::optional<int64_t> album;
        // Album 0 leaves the optional empty, so the recording joins no album.
        if (e.album > 0) album = albums[static_cast<size_t>(e.album - 1)];
        store.addRecording(kDemoUserId, e.artist, e.title, album);
    }

    for (size_t owner = 0; owner < kCatalogueOwners.size(); ++owner) {
        // Accounts 100 to 109 get only a name; their login and password are passed empty.
        store.addAccount(static_cast<int64_t>(100 + owner), "", "", kCatalogueOwners[owner][0],
                         kCatalogueOwners[owner][1]);
    }
    // Each of the 15 artists gets each of the 20 titles exactly once. Writing i = 15q + a gives
    // artist a and title (q + a) mod 20, and for a fixed a this runs through all 20 titles as q
    // goes from 0 to 19. For i = 16: a = 1, q = 1, and the title index is 2.
    for (size_t i = 0; i < 300; ++i) {
        const size_t artist = i % kCatalogueArtists.size();
        const size_t title = (i / kCatalogueArtists.size() + artist) % kCatalogueTitles.size();
        // Owners cycle with i mod 10, so each of the ten accounts holds 30 recordings.
        store.addRecording(static_cast<int64_t>(100 + i % kCatalogueOwners.size()),
                           kCatalogueArtists[artist], kCatalogueTitles[title], std::nullopt);
    }

    // Stores the demo login and password under meta keys, as the sign-in hint.
    store.setMeta("login_hint_login", kDemoLogin);
    store.setMeta("login_hint_password", kDemoPassword);
    // Written last, after every row above has been added, so only a run that reached this point
    // sets the marker.
    store.setMeta("seed", "demo");
}

}  // namespace plastinka::service
