#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/MainQueue.h"
#include "platform/transport/ReachabilityTarget.h"

namespace plastinka::inline platform::inline transport {

struct ReachabilityTarget::Impl {
    std::string description;
    std::string hostName;  // empty for an address target
    sockaddr_storage address{};
    bool numeric = false;

    std::optional<std::uint32_t> readFlags() const;

    // Watching state, guarded by mutex: the watcher thread reads it.
    std::mutex mutex;
    MainQueue* queue = nullptr;
    std::shared_ptr<std::function<void(std::uint32_t)>> callback;
    std::optional<std::uint32_t> lastFlags;
    // Whether lastFlags holds the flags at the time watching began; a host
    // name's are found by the watcher thread so that watch() never waits
    // for name resolution.
    bool baselineKnown = false;
};

// The thread that follows netlink and the network file for every watched
// target of the process. Made on first use.
class ReachabilityWatcher {
  public:
    static ReachabilityWatcher& shared();
    // False when the kernel's change events cannot be subscribed to.
    bool add(const std::shared_ptr<ReachabilityTarget::Impl>& target);
    void remove(const ReachabilityTarget::Impl* target);

    struct State;

  private:
    ReachabilityWatcher();
    ~ReachabilityWatcher();
    std::unique_ptr<State> state_;
};

}  // namespace plastinka::platform::transport
