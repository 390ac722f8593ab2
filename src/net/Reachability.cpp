/*
 * Wraps a ReachabilityTarget made from a host name or a socket address, reads its flag word on
 * demand and maps it to a NetworkStatus by one of two rules fixed at creation: the general rule,
 * or the local Wi-Fi rule, which also needs the direct flag. startNotifier has the target call
 * back on the main queue, and each callback posts kReachabilityChangedNotification with this
 * monitor as its object. The callback captures this, so the destructor stops watching first.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "net/NotificationCenter.h"
#include "platform/transport/ReachabilityFlags.h"
#include "platform/transport/ReachabilityTarget.h"

namespace plastinka::inline net {

Reachability::Reachability(MainQueue& mainQueue, NotificationCenter& center,
                           std::unique_ptr<ReachabilityTarget> target, bool localWiFi)
    : mainQueue_(mainQueue),
      center_(center),
      target_(std::move(target)),
      localWiFiRef_(localWiFi) {}

Reachability::~Reachability() { stopNotifier(); }

std::unique_ptr<Reachability> Reachability::reachabilityWithHostName(MainQueue& mainQueue,
                                                                     NotificationCenter& center,
                                                                     const std::string& hostName) {
    auto target = ReachabilityTarget::withHostName(hostName);
    // A target that cannot be made gives no monitor, so callers must check for null.
    if (!target) return nullptr;
    return std::unique_ptr<Reachability>(
        new Reachability(mainQueue, center, std::move(target), false));
}

std::unique_ptr<Reachability> Reachability::reachabilityWithAddress(MainQueue& mainQueue,
                                                                    NotificationCenter& center,
                                                                    const sockaddr* address,
                                                                    socklen_t length) {
    auto target = ReachabilityTarget::withAddress(address, length);
    if (!target) return nullptr;
    return std::unique_ptr<Reachability>(
        new Reachability(mainQueue, center, std::move(target), false));
}

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection(
    MainQueue& mainQueue, NotificationCenter& center) {
    // Only the family is set; every other field stays zero from value-initialization.
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    return reachabilityWithAddress(mainQueue, center, reinterpret_cast<const sockaddr*>(&zero),
                                   sizeof zero);
}

std::unique_ptr<Reachability> Reachability::reachabilityForLocalWiFi(MainQueue& mainQueue,
                                                                     NotificationCenter& center) {
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000);  // 169.254.0.0
    // Built here rather than through reachabilityWithAddress, which would make a monitor with the
    // general rule.
    auto target = ReachabilityTarget::withAddress(reinterpret_cast<const sockaddr*>(&linkLocal),
                                                  sizeof linkLocal);
    if (!target) return nullptr;
    return std::unique_ptr<Reachability>(
        new Reachability(mainQueue, center, std::move(target), true));
}

bool Reachability::startNotifier() {
    // The flags handed to the callback are ignored; observers read the status again through
    // currentReachabilityStatus.
    return target_->watch(mainQueue_, [this](std::uint32_t) {
        center_.post(kReachabilityChangedNotification, this);
    });
}

void Reachability::stopNotifier() { target_->stopWatching(); }

NetworkStatus Reachability::networkStatusForFlags(std::optional<std::uint32_t> flags) {
    // Later checks override earlier ones: reachable with connection required starts at
    // NotReachable, becomes ReachableViaWiFi when on-demand or on-traffic is set without
    // intervention required, and ReachableViaWWAN whenever the cellular flag is set.
    if (!flags || !(*flags & kReachabilityFlagReachable)) return NotReachable;
    NetworkStatus status = NotReachable;
    if (!(*flags & kReachabilityFlagConnectionRequired)) status = ReachableViaWiFi;
    if ((*flags & (kReachabilityFlagConnectionOnDemand | kReachabilityFlagConnectionOnTraffic)) &&
        !(*flags & kReachabilityFlagInterventionRequired)) {
        status = ReachableViaWiFi;
    }
    if (*flags & kReachabilityFlagIsCellular) status = ReachableViaWWAN;
    return status;
}

NetworkStatus Reachability::localWiFiStatusForFlags(std::optional<std::uint32_t> flags) {
    // Reachable alone is not enough; the direct flag must be set too.
    if (flags && (*flags & kReachabilityFlagReachable) && (*flags & kReachabilityFlagIsDirect)) {
        return ReachableViaWiFi;
    }
    return NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    // The flags are read afresh on each call, not taken from the notifier.
    auto flags = target_->flags();
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() const {
    auto flags = target_->flags();
    // Flags that cannot be read count as no connection required.
    return flags && (*flags & kReachabilityFlagConnectionRequired);
}

}  // namespace plastinka::net
