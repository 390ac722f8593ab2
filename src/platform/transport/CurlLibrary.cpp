#include "platform/transport/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace plastinka::inline platform::inline transport {

namespace {

CurlLibrary table;
const CurlLibrary* loaded = nullptr;
std::string loadError;

// Resolves one function into its slot; false, with the reason, when the
// library lacks it (a libcurl older than the one the program was built for).
template <typename Function>
bool resolve(void* library, const char* name, Function& slot, std::string* error) {
    void* address = ::dlsym(library, name);
    if (!address) {
        *error = std::string(curlLibraryName()) + " has no " + name;
        return false;
    }
    slot = reinterpret_cast<Function>(address);
    return true;
}

bool load(std::string* error) {
    // RTLD_NOW: every relocation is resolved here, on the calling thread,
    // instead of on the first call of each function. The library is never
    // closed: its own atexit handlers and threads may outlive any owner.
    void* library = ::dlopen(curlLibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        *error = std::string("cannot load ") + curlLibraryName() + ": " +
                 (reason ? reason : "unknown reason");
        return false;
    }
#define PLASTINKA_RESOLVE(name) resolve(library, "curl_" #name, table.name, error)
    return PLASTINKA_RESOLVE(global_init) && PLASTINKA_RESOLVE(easy_init) &&
           PLASTINKA_RESOLVE(easy_cleanup) && PLASTINKA_RESOLVE(easy_reset) &&
           PLASTINKA_RESOLVE(easy_setopt) && PLASTINKA_RESOLVE(easy_getinfo) &&
           PLASTINKA_RESOLVE(easy_strerror) && PLASTINKA_RESOLVE(multi_init) &&
           PLASTINKA_RESOLVE(multi_cleanup) && PLASTINKA_RESOLVE(multi_add_handle) &&
           PLASTINKA_RESOLVE(multi_remove_handle) && PLASTINKA_RESOLVE(multi_perform) &&
           PLASTINKA_RESOLVE(multi_poll) && PLASTINKA_RESOLVE(multi_wakeup) &&
           PLASTINKA_RESOLVE(multi_info_read) && PLASTINKA_RESOLVE(multi_strerror) &&
           PLASTINKA_RESOLVE(share_init) && PLASTINKA_RESOLVE(share_cleanup) &&
           PLASTINKA_RESOLVE(share_setopt) && PLASTINKA_RESOLVE(slist_append) &&
           PLASTINKA_RESOLVE(slist_free_all);
#undef PLASTINKA_RESOLVE
}

}  // namespace

const char* curlLibraryName() { return PLASTINKA_CURL_SONAME; }

const CurlLibrary* loadCurlLibrary(std::string* error) {
    static std::once_flag once;
    std::call_once(once, [] {
        if (load(&loadError)) loaded = &table;
    });
    if (!loaded && error) *error = loadError;
    return loaded;
}

const CurlLibrary& curl() { return table; }

}  // namespace plastinka::platform::transport
