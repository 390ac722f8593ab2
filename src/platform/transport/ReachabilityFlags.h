/*
 * Bits of a reachability flag word: bits 0 to 5 say whether and how a connection can be made, bits
 * 16 to 18 what kind of address or link it is. Flags combine by bitwise or.
 */
#pragma once

#include <cstdint>

namespace plastinka::inline platform::inline transport {

// Reachability flags, with the bit values every reachability client knows.
enum ReachabilityFlag : std::uint32_t {
    kReachabilityFlagTransientConnection = 1u << 0,
    kReachabilityFlagReachable = 1u << 1,
    kReachabilityFlagConnectionRequired = 1u << 2,
    kReachabilityFlagConnectionOnTraffic = 1u << 3,
    kReachabilityFlagInterventionRequired = 1u << 4,
    kReachabilityFlagConnectionOnDemand = 1u << 5,
    kReachabilityFlagIsLocalAddress = 1u << 16,
    kReachabilityFlagIsDirect = 1u << 17,
    kReachabilityFlagIsCellular = 1u << 18,
};

}  // namespace plastinka::platform::transport
