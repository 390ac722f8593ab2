#pragma once

// libcurl, loaded at run time. The player does not link libcurl: loading it
// and the two dozen libraries it needs (TLS, Kerberos, LDAP, SSH...) at
// program start would cost tens of milliseconds before the window could
// show. The network thread loads it instead, once the window is up (see
// NetworkThread::deferLoading), and every call goes through the table here. curl's
// header still gives the types and constants.

#include <curl/curl.h>

#include <string>
#include <type_traits>

namespace plastinka::inline platform::inline transport {

// The libcurl functions this folder calls.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The file loaded, as the build's libcurl names itself ("libcurl.so.4").
const char* curlLibraryName();

// Loads libcurl and resolves the table, once; later calls return the first
// call's outcome. nullptr when the library or one of its functions is
// missing, with the reason in *error. Blocks for as long as the dynamic
// loader takes: call it on the network thread.
const CurlLibrary* loadCurlLibrary(std::string* error);

// The loaded table. Only after loadCurlLibrary() has succeeded (the network
// thread's transfers, and what they start, run only then).
const CurlLibrary& curl();

// The options and answers curl takes through its variadic calls: a long, a
// curl_off_t, or a pointer (data or function). Anything else (an int, a
// bool, a double) would be read wrongly on the other side, which curl's own
// macros catch for direct calls; these wrappers do it for calls through the
// table.
template <typename T>
constexpr bool kCurlVariadicArgument = std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> ||
                                       std::is_pointer_v<T> || std::is_null_pointer_v<T>;

template <typename T>
CURLcode curlSetopt(CURL* easy, CURLoption option, T value) {
    static_assert(kCurlVariadicArgument<T>, "curl options take a long, curl_off_t or pointer");
    return curl().easy_setopt(easy, option, value);
}

template <typename T>
CURLcode curlGetinfo(CURL* easy, CURLINFO info, T* answer) {
    static_assert(kCurlVariadicArgument<T>, "curl answers in a long, curl_off_t or pointer");
    return curl().easy_getinfo(easy, info, answer);
}

// CURLSHOPT_SHARE takes the kind of data shared, as the enum.
template <typename T>
CURLSHcode curlShareSetopt(CURLSH* share, CURLSHoption option, T value) {
    static_assert(kCurlVariadicArgument<T> || std::is_same_v<T, curl_lock_data>,
                  "curl share options take a curl_lock_data or pointer");
    return curl().share_setopt(share, option, value);
}

}  // namespace plastinka::platform::transport
