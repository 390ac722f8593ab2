#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/MainQueue.h"

namespace plastinka::inline platform::inline transport {
class ReachabilityTarget;
}  // namespace plastinka::platform::transport

namespace plastinka::inline net {

class NotificationCenter;

inline constexpr const char* kReachabilityChangedNotification =
    "NetworkReachabilityChangedNotification";

enum NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Whether the network, or one host, can be reached now, and a notification
// whenever that changes. Used on the main thread only.
class Reachability {
  public:
    // None when no target can be made.
    static std::unique_ptr<Reachability> reachabilityWithHostName(MainQueue& mainQueue,
                                                                  NotificationCenter& center,
                                                                  const std::string& hostName);
    static std::unique_ptr<Reachability> reachabilityWithAddress(MainQueue& mainQueue,
                                                                 NotificationCenter& center,
                                                                 const sockaddr* address,
                                                                 socklen_t length);
    // The internet in general (the all-zero IPv4 address).
    static std::unique_ptr<Reachability> reachabilityForInternetConnection(
        MainQueue& mainQueue, NotificationCenter& center);
    // The link-local network 169.254.0.0, judged by the Wi-Fi rule.
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi(MainQueue& mainQueue,
                                                                  NotificationCenter& center);

    ~Reachability();

    // Posts kReachabilityChangedNotification, with this monitor as its
    // object, on the main queue after every change of the flags. False when
    // changes cannot be watched.
    bool startNotifier();
    void stopNotifier();

    // Reads the flags now and maps them; NotReachable when they cannot be
    // read. A host-name monitor may wait for name resolution.
    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;

    // The status rules, for flags as read (none when they could not be).
    static NetworkStatus networkStatusForFlags(std::optional<std::uint32_t> flags);
    static NetworkStatus localWiFiStatusForFlags(std::optional<std::uint32_t> flags);

    bool isLocalWiFi() const { return localWiFiRef_; }

  private:
    Reachability(MainQueue& mainQueue, NotificationCenter& center,
                 std::unique_ptr<ReachabilityTarget> target, bool localWiFi);

    MainQueue& mainQueue_;
    NotificationCenter& center_;
    std::unique_ptr<ReachabilityTarget> target_;
    bool localWiFiRef_ = false;
};

}  // namespace plastinka::net
