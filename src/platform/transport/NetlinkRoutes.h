#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace plastinka::inline platform::inline transport {

// Route lookups through the kernel's netlink route socket. Each call opens
// its own socket, so it is safe from any thread. They answer false when the
// kernel cannot be asked; otherwise `flags` is set (0 when there is no
// route).

// Flags for one destination address (IPv4 or IPv6): reachable when the
// kernel has a usable route to it, and direct when that route needs no
// gateway.
bool routeFlagsForAddress(const sockaddr* address, std::uint32_t& flags);

// Flags for the internet in general: reachable when a default route exists
// (IPv4 or IPv6) whose link is up.
bool defaultRouteFlags(std::uint32_t& flags);

}  // namespace plastinka::platform::transport
