#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

#include "json/Value.h"

namespace plastinka::inline library {

// Searching the downloaded recordings when the service cannot be asked: a
// record matches when every word of the query appears in its artist or its
// title, in any order, as part of a word or whole. Letters compare without
// case, Cyrillic as well as Latin, and "ё" is "е" (users type either). An
// empty query (or one of spaces only) matches every record.
class DownloadedSearch {
  public:
    explicit DownloadedSearch(std::string_view query);

    bool matches(const json::Value& record) const;

    // The records of `downloaded` (offline.json as read) that match, in the
    // list's order: entries that are not records go, and a recording listed
    // twice shows once. `playable`, when given, keeps only the records it
    // accepts (those whose file is there).
    json::Value results(const std::optional<json::Value>& downloaded,
                        const std::function<bool(const json::Value&)>& playable = {}) const;

    // The form both sides are compared in: composed (a "ё" typed as "е" and
    // a combining diaeresis is one letter), case-folded, "ё" as "е".
    static QString fold(const QString& text);

  private:
    QStringList words_;
};

}  // namespace plastinka::library
