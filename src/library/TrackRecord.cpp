/*
 * Reads track records without failing: decimal checks for aids, bounds-checked access to the track
 * array, and TrackRecord's reads of single keys. textOf turns strings and numbers into text and
 * anything else into none; the aid readers and the comparison build on it.
 */
#include "library/TrackRecord.h"

namespace plastinka::inline library {

bool isDecimalText(std::string_view text) {
    // One leading minus is allowed; "-" alone and "" are both refused, while "-7" passes.
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int trackCount(const std::optional<json::Value>& tracks) {
    return tracks && tracks->isList() ? static_cast<int>(tracks->size()) : 0;
}

const json::Value* trackAt(const std::optional<json::Value>& tracks, int row) {
    // trackCount is 0 for a missing array or a non-list, so every row then gives nullptr.
    if (row < 0 || row >= trackCount(tracks)) return nullptr;
    return &tracks->asList()[static_cast<std::size_t>(row)];
}

std::optional<std::string> TrackRecord::textOf(std::string_view key) const {
    const json::Value* value = record_.find(key);
    if (!value) return std::nullopt;
    if (value->isString()) return std::string(value->asString());
    if (value->isNumber()) return value->numberText();
    return std::nullopt;
}

bool TrackRecord::hasDecimalAid() const {
    auto aid = aidText();
    return aid && isDecimalText(*aid);
}

std::optional<std::string> TrackRecord::playableAid() const {
    const json::Value* aid = record_.find("aid");
    // A number of kind Double or Decimal is refused, and so is a text aid even when it holds
    // digits.
    if (!aid || !aid->isNumber() || aid->numberKind() == json::NumberKind::Double ||
        aid->numberKind() == json::NumberKind::Decimal) {
        return std::nullopt;
    }
    return aid->numberText();
}

std::optional<std::string> TrackRecord::url() const {
    const json::Value* value = record_.find("url");
    if (!value || !value->isString() || value->asString().empty()) return std::nullopt;
    return std::string(value->asString());
}

bool TrackRecord::sameAid(const json::Value& a, const json::Value& b) {
    auto left = TrackRecord(a).aidText();
    // left must exist, so two records without an aid never match.
    return left && left == TrackRecord(b).aidText();
}

}  // namespace plastinka::library
