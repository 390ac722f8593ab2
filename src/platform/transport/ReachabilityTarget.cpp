/*
 * Works out, for a host name or a socket address, which reachability flags the kernel's routes
 * give, and hands watched targets to the shared watcher. readFlags tries the network file first,
 * then resolves names through a cached background resolver and looks up the route of each address.
 * watch() and stopWatching() set the Impl's mutex-guarded queue and callback, which the watcher
 * thread reads; whether a posted call still runs depends on the callback pointer it carries.
 */
#include "platform/transport/ReachabilityTarget.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/transport/NetlinkRoutes.h"
#include "platform/transport/ReachabilityFlags.h"
#include "platform/transport/ReachabilityTargetImpl.h"

namespace plastinka::inline platform::inline transport {

namespace {

bool isAllZeroIPv4(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET) return false;
    return reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr == htonl(INADDR_ANY);
}

std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

// None when the route cannot be read, so a failed lookup never passes for an empty flag word.
std::optional<std::uint32_t> flagsForAddress(const sockaddr_storage& address) {
    std::uint32_t flags = 0;
    bool read = isAllZeroIPv4(address)
                    ? defaultRouteFlags(flags)
                    : routeFlagsForAddress(reinterpret_cast<const sockaddr*>(&address), flags);
    if (!read) return std::nullopt;
    return flags;
}

// Host names are resolved on a thread of their own and the addresses kept
// for a while: the flags of a host name are asked for on the main thread
// (before each stream starts), where a slow or dead name server must not
// freeze the window. A caller waits at most kResolveWait for a name not yet
// known; the name server's answer is then kept for the next call.
class HostResolver {
  public:
    static HostResolver& shared() {
        // Never destroyed: resolving threads may still finish during exit.
        static auto* resolver = new HostResolver;
        return *resolver;
    }

    // The host's addresses (empty: the name is unknown), or none when the
    // answer has not come within kResolveWait.
    std::optional<std::vector<sockaddr_storage>> addresses(const std::string& host) {
        std::unique_lock lock(mutex_);
        Entry& entry = entries_[host];
        const auto now = std::chrono::steady_clock::now();
        // Example: an answer 70 s old is past kKeepFor (60 s), so resolution starts again while
        // the old addresses are still returned below.
        const bool fresh = entry.known && now - entry.resolvedAt < kKeepFor;
        if (!fresh && !entry.resolving) {
            entry.resolving = true;
            std::thread([this, host] { resolve(host); }).detach();
        }
        // Only a name never answered waits; a known one returns at once, fresh or stale.
        if (!entry.known) {
            changed_.wait_for(lock, kResolveWait, [&] { return entries_[host].known; });
        }
        const Entry& answer = entries_[host];
        if (!answer.known) return std::nullopt;
        return answer.addresses;  // a stale answer serves while a new one comes
    }

  private:
    static constexpr auto kResolveWait = std::chrono::milliseconds(150);
    static constexpr auto kKeepFor = std::chrono::seconds(60);

    struct Entry {
        std::vector<sockaddr_storage> addresses;
        std::chrono::steady_clock::time_point resolvedAt;
        bool known = false;
        bool resolving = false;
    };

    // A failed lookup is stored as a known empty list, so the name reads as unknown until kKeepFor
    // has passed and it is resolved again.
    void resolve(const std::string& host) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::vector<sockaddr_storage> addresses;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            for (addrinfo* entry = found; entry; entry = entry->ai_next) {
                if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
                sockaddr_storage candidate{};
                std::memcpy(&candidate, entry->ai_addr, entry->ai_addrlen);
                addresses.push_back(candidate);
            }
            freeaddrinfo(found);
        }
        {
            std::lock_guard lock(mutex_);
            Entry& entry = entries_[host];
            entry.addresses = std::move(addresses);
            entry.resolvedAt = std::chrono::steady_clock::now();
            entry.known = true;
            entry.resolving = false;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Entry> entries_;
};

}  // namespace

// Only the first whitespace-separated word counts; a missing file or any other word gives none,
// and the real route flags decide.
std::optional<std::uint32_t> networkFileFlags() {
    const char* path = std::getenv("PLASTINKA_NETWORK_FILE");
    if (!path || !*path) return std::nullopt;
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string word;
    file >> word;
    if (word == "offline") return 0u;
    if (word == "online") return std::uint32_t(kReachabilityFlagReachable);
    return std::nullopt;
}

std::optional<std::uint32_t> ReachabilityTarget::Impl::readFlags() const {
    // Checked on every read, so writing the file takes effect on the next call.
    if (auto forced = networkFileFlags()) return forced;
    if (hostName.empty()) return flagsForAddress(address);

    auto addresses = HostResolver::shared().addresses(hostName);
    if (!addresses) {
        // Its name server is slow to answer: the host counts as reachable
        // when the network is, and a later call has the answer.
        sockaddr_storage internet{};
        internet.ss_family = AF_INET;
        return flagsForAddress(internet);
    }
    // Resolved to no address: flags of 0, not none, so the host reads as unreachable.
    if (addresses->empty()) return 0u;  // unknown host
    std::optional<std::uint32_t> result;
    // Keeps the flags of the last readable address and stops at the first reachable one; with A
    // readable but not reachable and B reachable, B's flags are returned, and with no readable
    // route the result stays none.
    for (const sockaddr_storage& candidate : *addresses) {
        auto flags = flagsForAddress(candidate);
        if (!flags) continue;
        result = flags;
        if (*flags & kReachabilityFlagReachable) break;
    }
    return result;
}

ReachabilityTarget::ReachabilityTarget(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ReachabilityTarget::~ReachabilityTarget() { stopWatching(); }

std::unique_ptr<ReachabilityTarget> ReachabilityTarget::withHostName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    auto impl = std::make_shared<Impl>();
    impl->description = hostName;
    // Brackets are stripped only for parsing, so "[::1]" parses as IPv6 while description keeps
    // them; a name that is not numeric is resolved as given.
    std::string bare = hostName;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&impl->address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&impl->address);
    if (inet_pton(AF_INET, bare.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        impl->numeric = true;
    } else if (inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        impl->numeric = true;
    } else {
        impl->hostName = hostName;
    }
    return std::unique_ptr<ReachabilityTarget>(new ReachabilityTarget(std::move(impl)));
}

std::unique_ptr<ReachabilityTarget> ReachabilityTarget::withAddress(const sockaddr* address,
                                                                    socklen_t length) {
    if (!address) return nullptr;
    if (!((address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) ||
          (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)))) {
        return nullptr;
    }
    auto impl = std::make_shared<Impl>();
    std::memcpy(&impl->address, address, std::min<std::size_t>(length, sizeof impl->address));
    impl->numeric = true;
    impl->description = addressText(address);
    return std::unique_ptr<ReachabilityTarget>(new ReachabilityTarget(std::move(impl)));
}

std::optional<std::uint32_t> ReachabilityTarget::flags() const { return impl_->readFlags(); }

bool ReachabilityTarget::watch(MainQueue& queue, std::function<void(std::uint32_t)> callback) {
    std::optional<std::uint32_t> initial;
    // Only numeric targets read a baseline here, before the lock is taken; host names leave
    // baselineKnown false for the watcher thread.
    if (impl_->numeric) initial = impl_->readFlags();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queue = &queue;
        // A new shared_ptr on each call, so calls already posted for an earlier callback no longer
        // match and are dropped.
        impl_->callback = std::make_shared<std::function<void(std::uint32_t)>>(std::move(callback));
        impl_->lastFlags = initial;
        impl_->baselineKnown = impl_->numeric;
    }
    if (!ReachabilityWatcher::shared().add(impl_)) {
        stopWatching();
        return false;
    }
    return true;
}

void ReachabilityTarget::stopWatching() {
    {
        std::lock_guard lock(impl_->mutex);
        // A target never watched returns here, so destroying it does not create the watcher.
        if (!impl_->callback) return;
        impl_->queue = nullptr;
        impl_->callback.reset();
    }
    // The callback is cleared first, so a recheck still holding this target in its snapshot posts
    // nothing for it.
    ReachabilityWatcher::shared().remove(impl_.get());
}

const std::string& ReachabilityTarget::description() const { return impl_->description; }

bool ReachabilityTarget::isNumeric() const { return impl_->numeric; }

}  // namespace plastinka::platform::transport
