#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/MainQueue.h"

namespace plastinka::inline platform::inline transport {

// What the kernel says about reaching a host or an address: flags
// (ReachabilityFlags.h) read on demand, and a callback on the main queue
// whenever they change.
//
// The flags come from a route lookup through the netlink route socket (after
// resolving a host name); the all-zero IPv4 address stands for the internet
// in general and is reachable when a default route exists. Changes are
// noticed through a netlink subscription to route, link and address events.
//
// When the environment variable PLASTINKA_NETWORK_FILE names a file whose
// content is "offline" or "online", that file decides instead (no flags, or
// reachable), and writing it signals a change: tests and demos switch the
// network this way without privileges.
class ReachabilityTarget {
  public:
    // None for an empty host name.
    static std::unique_ptr<ReachabilityTarget> withHostName(const std::string& hostName);
    // None for an address that is neither IPv4 nor IPv6.
    static std::unique_ptr<ReachabilityTarget> withAddress(const sockaddr* address,
                                                           socklen_t length);

    ~ReachabilityTarget();

    // The current flags; none when they cannot be read. A host name is
    // resolved on a thread of its own and its addresses kept for a minute;
    // this waits at most 150 ms for them, and while they are not known the
    // flags are those of the network in general.
    std::optional<std::uint32_t> flags() const;

    // Calls `callback` on `queue` with the new flags after each change, until
    // stopWatching() or destruction (after which no call arrives, even one
    // already on its way). Replaces an earlier callback. False when changes
    // cannot be watched on this system.
    bool watch(MainQueue& queue, std::function<void(std::uint32_t flags)> callback);
    void stopWatching();

    // The host name, or the numeric address as text.
    const std::string& description() const;
    // Whether the target was made from an address (or a numeric host name).
    bool isNumeric() const;

    struct Impl;

  private:
    explicit ReachabilityTarget(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// The override of PLASTINKA_NETWORK_FILE: none when the variable is unset or
// the file holds neither "offline" nor "online".
std::optional<std::uint32_t> networkFileFlags();

}  // namespace plastinka::platform::transport
