/*
 * Turns music-file tags and file names into short, trimmed UTF-8 text. readTrackTags checks the
 * file's leading bytes against its expected format and then opens it with TagLib. It takes the
 * basic tag fields, fills disc, album artist and a missing track number from the property map, and
 * reads length and bitrate. Every text passes through tagText, which re-encodes with toUtf8 and
 * cuts with tidy. An artist or title still empty comes from the file name, then from fixed
 * placeholders.
 */
#include "TagReader.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "Utf8.h"

namespace plastinka::service {
namespace {

// The byte limit tidy applies to each text; longer text is cut, not rejected.
constexpr size_t kMaxTextBytes = 300;

// Windows-1251 bytes 0x80..0xBF (0xC0..0xFF are А..я in order).
constexpr std::array<char16_t, 64> kCp1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Encodes one code point as UTF-8 in one to three bytes; every value passed here is below 0x10000,
// so no four-byte form is needed.
void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Cuts at a character boundary and trims blanks at both ends.
std::string tidy(std::string text) {
    if (text.size() > kMaxTextBytes) {
        size_t cut = kMaxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    // Only spaces are trimmed, since toUtf8 has already turned control characters into spaces;
    // all-space text gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string tagText(const TagLib::String& value) { return tidy(toUtf8(value.to8Bit(true))); }

int firstNumber(const TagLib::StringList& values) {
    if (values.isEmpty()) return 0;
    // "3/12" counts as 3.
    const std::string text = values.front().to8Bit(true);
    int number = 0;
    for (char c : text) {
        // Stops at the first non-digit, so empty or non-numeric text gives 0; the 100000 check
        // bounds the result at 1000009, far from int overflow.
        if (c < '0' || c > '9' || number > 100000) break;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string readHead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Up to 12 leading bytes; a short, missing or unreadable file gives fewer, possibly none.
    std::string head(12, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

}  // namespace

std::string toUtf8(std::string_view bytes) {
    std::string out;
    if (isValidUtf8(bytes)) {
        out.assign(bytes);
    } else {
        for (char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            if (b < 0x80) {
                out += byte;
            } else if (b >= 0xC0) {
                // The bytes 0xC0..0xFF map in order onto U+0410..U+044F, so 0xC0 gives U+0410 and
                // 0xFF gives U+044F; 0x80..0xBF go through the table.
                appendCodePoint(out, 0x0410 + (b - 0xC0));
            } else {
                appendCodePoint(out, kCp1251High[b - 0x80]);
            }
        }
    }
    // Runs on both paths; in valid UTF-8 every byte of a multibyte character is 0x80 or more, so
    // only ASCII controls and DEL are replaced.
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

std::pair<std::string, std::string> artistAndTitleFromName(const std::string& stem) {
    const std::string name = toUtf8(stem);
    const size_t dash = name.find(" - ");
    // Only the first " - " splits: "A - B - C" gives artist "A" and title "B - C"; with no
    // separator the artist is empty.
    if (dash == std::string::npos) return {"", tidy(name)};
    return {tidy(name.substr(0, dash)), tidy(name.substr(dash + 3))};
}

std::optional<TrackTags> readTrackTags(const std::string& path, const AudioFormat& format) {
    if (!looksLike(format, readHead(path))) return std::nullopt;
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) return std::nullopt;

    TrackTags tags;
    if (const TagLib::Tag* tag = ref.tag()) {
        tags.artist = tagText(tag->artist());
        tags.title = tagText(tag->title());
        tags.album = tagText(tag->album());
        tags.track = static_cast<int>(tag->track());
        tags.genre = tagText(tag->genre());
        tags.year = tag->year() < 10000 ? static_cast<int>(tag->year()) : 0;
    }
    const TagLib::PropertyMap properties = ref.file()->properties();
    if (properties.contains("DISCNUMBER")) tags.disc = firstNumber(properties["DISCNUMBER"]);
    if (properties.contains("ALBUMARTIST") && !properties["ALBUMARTIST"].isEmpty()) {
        tags.albumArtist = tagText(properties["ALBUMARTIST"].front());
    }
    // TRACKNUMBER is used only when the tag gave 0, and text like "3/12" counts as 3.
    if (tags.track == 0 && properties.contains("TRACKNUMBER")) {
        tags.track = firstNumber(properties["TRACKNUMBER"]);
    }
    if (const TagLib::AudioProperties* audio = ref.audioProperties()) {
        tags.duration = audio->lengthInSeconds();
        tags.bitrate = audio->bitrate();
    }

    if (tags.artist.empty() || tags.title.empty()) {
        const auto [artist, title] =
            artistAndTitleFromName(std::filesystem::path(path).stem().string());
        if (tags.title.empty()) tags.title = title.empty() ? std::string("Без названия") : title;
        if (tags.artist.empty()) tags.artist = artist;
    }
    if (tags.artist.empty()) tags.artist = "Неизвестный исполнитель";
    return tags;
}

}  // namespace plastinka::service
