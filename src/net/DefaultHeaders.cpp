/*
 * Gathers what the default request headers say about the running process and turns it into header
 * text. ClientIdentity::current takes the version from the build macro, the system fields from
 * uname and the language list from the environment. userLanguages builds that list by passing each
 * locale name through languageTag. acceptLanguageHeader and userAgentHeader then format an
 * identity. Nothing is cached: each call to current reads uname and the environment again.
 */
#include "net/DefaultHeaders.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef PLASTINKA_VERSION
// Used as applicationVersion when the build passes no version of its own.
#define PLASTINKA_VERSION "0.0.0"
#endif

namespace plastinka::inline net {

namespace {

// "ru_RU.UTF-8" → "ru-RU"; "C" and "POSIX" name no language.
std::string languageTag(std::string locale) {
    // Drops the codeset and modifier first, so "de_DE.UTF-8" and "de_DE@euro" both become "de_DE"
    // before the C/POSIX test and the underscore swap.
    auto cut = locale.find_first_of(".@");
    if (cut != std::string::npos) locale.erase(cut);
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    for (auto& c : locale) {
        if (c == '_') c = '-';
    }
    return locale;
}

// Order matters: the LANGUAGE entries come first as listed, then the single locale. add() skips
// empty tags and repeats, so LANGUAGE=ru_RU:ru_RU with LANG=ru_RU.UTF-8 gives just {"ru-RU"}.
std::vector<std::string> userLanguages() {
    std::vector<std::string> languages;
    auto add = [&](const std::string& tag) {
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) {
            languages.push_back(tag);
        }
    };
    // LANGUAGE is a priority list; the others name one locale, the first set wins.
    const char* single = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            single = value;
            break;
        }
    }
    if (single && languageTag(single).empty()) return languages;  // the C locale ignores LANGUAGE
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string text = list;
        std::size_t start = 0;
        for (;;) {
            auto colon = text.find(':', start);
            // With no colon left, npos is passed as the length and substr takes the rest, so the
            // last entry is handled like the others.
            add(languageTag(
                text.substr(start, colon == std::string::npos ? colon : colon - start)));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (single) add(languageTag(single));
    return languages;
}

}  // namespace

ClientIdentity ClientIdentity::current(double screenScale) {
    ClientIdentity identity;
    identity.applicationVersion = PLASTINKA_VERSION;
    utsname system{};
    if (uname(&system) == 0) {
        identity.systemName = system.sysname;
        identity.systemVersion = system.release;
        identity.machine = system.machine;
    }
    // A zero or negative scale becomes 1.0, which the User-Agent's Scale/ field prints as
    // 1.000000.
    identity.screenScale = screenScale > 0 ? screenScale : 1.0;
    identity.preferredLanguages = userLanguages();
    return identity;
}

std::string acceptLanguageHeader(const std::vector<std::string>& languages) {
    std::string text;
    for (const auto& language : languages) {
        if (!text.empty()) text += ", ";
        text += language;
    }
    // The en-us fallback always goes last with the lower weight, and it stands alone when no
    // language was found.
    return text.empty() ? "en-us;q=0.8" : text + ", en-us;q=0.8";
}

std::string userAgentHeader(const ClientIdentity& identity) {
    char scale[32];
    // %f prints six decimals, so a scale of 2 appears as 2.000000.
    std::snprintf(scale, sizeof scale, "%f", identity.screenScale);
    return identity.applicationId + "/" + identity.applicationVersion + " (unknown, " +
           identity.systemName + " " + identity.systemVersion + ", " + identity.machine +
           ", Scale/" + scale + ")";
}

}  // namespace plastinka::net
