/*
 * Matches downloaded track records against a query. The query is folded and split on whitespace
 * into words once, at construction. Each record's artist and title are folded the same way and
 * must contain every word as a substring. results passes a downloaded list through matches, then
 * the optional playable check, then de-duplication by aid text.
 */
#include "library/DownloadedSearch.h"

#include <QRegularExpression>
#include <set>
#include <string>
#include <vector>

#include "library/TrackRecord.h"

namespace plastinka::inline library {

namespace {
constexpr char16_t kSmallYo = u'ё';
constexpr char16_t kSmallYe = u'е';
}  // namespace

QString DownloadedSearch::fold(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    // Only the small ё needs replacing, because case folding has already turned a capital Ё into
    // ё.
    folded.replace(QChar(kSmallYo), QChar(kSmallYe));
    return folded;
}

DownloadedSearch::DownloadedSearch(std::string_view query) {
    const QString text = QString::fromUtf8(query.data(), qsizetype(query.size()));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    words_ = fold(text).split(spaces, Qt::SkipEmptyParts);
}

bool DownloadedSearch::matches(const json::Value& record) const {
    if (!record.isDictionary()) return false;
    if (words_.isEmpty()) return true;
    const TrackRecord track(record);
    // A line break between them: no word of the query matches across the
    // end of the artist and the start of the title.
    const QString haystack = fold(QString::fromStdString(track.artist() + "\n" + track.title()));
    for (const QString& word : words_) {
        if (!haystack.contains(word)) return false;
    }
    return true;
}

json::Value DownloadedSearch::results(
    const std::optional<json::Value>& downloaded,
    const std::function<bool(const json::Value&)>& playable) const {
    std::vector<json::Value> found;
    if (downloaded && downloaded->isList()) {
        std::set<std::string> seen;
        for (const json::Value& record : downloaded->asList()) {
            if (!matches(record)) continue;
            if (playable && !playable(record)) continue;
            // The first record with a given aid is kept and later ones are skipped; records
            // without an aid are never treated as duplicates, so each of them stays.
            if (auto aid = TrackRecord(record).aidText(); aid && !seen.insert(*aid).second) {
                continue;
            }
            found.push_back(record);
        }
    }
    return json::Value::list(std::move(found));
}

}  // namespace plastinka::library
