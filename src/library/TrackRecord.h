#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/Value.h"

namespace plastinka::inline library {

// A read-only view of one track record: a dictionary exactly as the service
// sent it ("aid", "owner_id", "artist", "title", "url", "album", and any
// other key, all kept). Records are stored and shared whole; this view only
// reads the keys the player uses. It never fails: a missing key, or a value
// of an unexpected type, reads as none (or as the value's text where a text
// is asked for), so a malformed record still renders and can be told apart.
// The view holds a reference: the record must outlive it.
class TrackRecord {
  public:
    explicit TrackRecord(const json::Value& record) : record_(record) {}

    // The aid's text form: the decimal digits of a number, a text as it is;
    // none when absent or of another kind. Records are compared by it.
    std::optional<std::string> aidText() const { return textOf("aid"); }
    // Whether the aid is a plain decimal number, the only kind that may name
    // a file.
    bool hasDecimalAid() const;
    // The digits of an aid that is a whole JSON number; none for a text, a
    // fraction or no aid. Only such a record is played or added.
    std::optional<std::string> playableAid() const;
    std::optional<std::string> ownerText() const { return textOf("owner_id"); }
    std::optional<std::string> albumText() const { return textOf("album"); }
    // Title and artist as shown in a row: a text as it is, a number as its
    // digits, empty when absent.
    std::string title() const { return textOf("title").value_or(std::string()); }
    std::string artist() const { return textOf("artist").value_or(std::string()); }
    // The stream address; none unless it is a non-empty text.
    std::optional<std::string> url() const;

    // The text form of a string or number value under `key`; none when the
    // record is not a dictionary, the key is absent, or its value is null, a
    // boolean, a list or a dictionary.
    std::optional<std::string> textOf(std::string_view key) const;

    // Whether two records name the same recording (equal aid texts; two
    // records without an aid never match).
    static bool sameAid(const json::Value& a, const json::Value& b);

    const json::Value& value() const { return record_; }

  private:
    const json::Value& record_;
};

// The track array as the lists keep it (Shared::audioGetJSON): its number of
// records (0 when there is none, or it is not a list), and the record at
// `row` (nullptr outside it).
int trackCount(const std::optional<json::Value>& tracks);
const json::Value* trackAt(const std::optional<json::Value>& tracks, int row);

// A decimal number: an optional leading "-" and one or more ASCII digits.
bool isDecimalText(std::string_view text);

}  // namespace plastinka::library
