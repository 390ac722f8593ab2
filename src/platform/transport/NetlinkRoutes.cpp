/*
 * Asks the kernel's routing table, over a NETLINK_ROUTE socket, whether a destination or the
 * internet can be reached, and turns the answer into reachability flags. routeFlagsForAddress
 * sends one RTM_GETROUTE for a single address and reads the first reply; defaultRouteFlags dumps
 * every route and looks for a usable default one. Each call opens its own NetlinkSocket and tags
 * its request with a fresh sequence number, and messages carrying another number are skipped. A
 * two-second receive timeout bounds how long a call waits.
 */
#include "platform/transport/NetlinkRoutes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/transport/ReachabilityFlags.h"

namespace plastinka::inline platform::inline transport {

namespace {

// Atomic so calls on several threads each take a distinct number; replies are matched to their
// request by it.
std::atomic<std::uint32_t> nextSequence{1};

class NetlinkSocket {
  public:
    // Any failure (socket or bind) leaves fd_ at -1, so ok() is false and the callers answer
    // false. The zeroed nl_pid lets the kernel choose the port id.
    NetlinkSocket() {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd_ < 0) return;
        // After two seconds without a datagram, recv fails, receive() returns empty, and the
        // caller answers false instead of blocking.
        timeval timeout{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // The zeroed address (nl_pid 0) is the kernel. Sending counts as done only when the whole
    // message went out in one datagram.
    bool send(nlmsghdr* message) {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return ::sendto(fd_, message, message->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                        sizeof kernel) == static_cast<ssize_t>(message->nlmsg_len);
    }

    // Receives one datagram; empty on failure.
    std::vector<char> receive() {
        // One datagram of up to 32768 bytes. EINTR is retried; an error, a timeout or a
        // zero-length read gives an empty buffer, which callers treat as failure.
        std::vector<char> buffer(32768);
        for (;;) {
            ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return {};
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
    }

  private:
    int fd_ = -1;
};

// Appends one attribute at the aligned end of the message and grows nlmsg_len. Example: the
// request header plus rtmsg is 16 + 12 = 28 bytes; a 16-byte IPv6 destination needs RTA_LENGTH(16)
// = 20, so nlmsg_len becomes 48, within the 92-byte request. An attribute that would pass capacity
// is silently left out.
void addAttribute(nlmsghdr* message, std::size_t capacity, unsigned short type, const void* data,
                  std::size_t length) {
    std::size_t attributeLength = RTA_LENGTH(length);
    if (NLMSG_ALIGN(message->nlmsg_len) + RTA_ALIGN(attributeLength) > capacity) return;
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(message) +
                                                NLMSG_ALIGN(message->nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(attributeLength);
    std::memcpy(RTA_DATA(attribute), data, length);
    message->nlmsg_len =
        static_cast<std::uint32_t>(NLMSG_ALIGN(message->nlmsg_len) + RTA_ALIGN(attributeLength));
}

// The parts of one route reply that the flag decisions need.
struct RouteInfo {
    unsigned char type = 0;
    unsigned char table = 0;
    unsigned char destinationLength = 0;
    unsigned flags = 0;
    bool hasGateway = false;
};

// NLMSG_OK, with the message's unsigned length compared to the signed
// remainder explicitly: clang's -Wsign-compare looks inside the system macro.
bool messageFits(const nlmsghdr* header, int length) {
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= static_cast<unsigned>(length);
}

// Reads the fixed rtmsg fields, then walks the attributes. A gateway, a via, or several next hops
// each count as going through a gateway. An RTA_TABLE attribute replaces the one-byte table field;
// an id above 255 becomes 0, so it never equals RT_TABLE_MAIN.
RouteInfo readRoute(nlmsghdr* header) {
    RouteInfo info;
    auto* route = static_cast<rtmsg*>(NLMSG_DATA(header));
    info.type = route->rtm_type;
    info.table = route->rtm_table;
    info.destinationLength = route->rtm_dst_len;
    info.flags = route->rtm_flags;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    for (rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_GATEWAY || attribute->rta_type == RTA_VIA)
            info.hasGateway = true;
        if (attribute->rta_type == RTA_MULTIPATH) info.hasGateway = true;
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
            std::uint32_t table = 0;
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
            info.table = static_cast<unsigned char>(table > 255 ? 0 : table);
        }
    }
    return info;
}

// Only unicast or local routes whose next hop is neither link-down nor dead count as usable.
bool usable(const RouteInfo& route) {
    return (route.type == RTN_UNICAST || route.type == RTN_LOCAL) &&
           !(route.flags & RTNH_F_LINKDOWN) && !(route.flags & RTNH_F_DEAD);
}

}  // namespace

// Only IPv4 and IPv6 addresses are asked about; any other family answers false without opening a
// socket.
bool routeFlagsForAddress(const sockaddr* address, std::uint32_t& flags) {
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request{};
    const void* destination = nullptr;
    std::size_t destinationLength = 0;
    if (address->sa_family == AF_INET) {
        destination = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        destinationLength = 4;
    } else if (address->sa_family == AF_INET6) {
        destination = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        destinationLength = 16;
    } else {
        return false;
    }
    NetlinkSocket socket;
    if (!socket.ok()) return false;
    std::uint32_t sequence = nextSequence++;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = static_cast<unsigned char>(address->sa_family);
    // The prefix length is in bits: 32 or 128, asking for the route to exactly this host.
    request.route.rtm_dst_len = static_cast<unsigned char>(destinationLength * 8);
    addAttribute(&request.header, sizeof request, RTA_DST, destination, destinationLength);
    if (!socket.send(&request.header)) return false;

    // Reads datagrams until a reply carrying this request's sequence arrives; a timeout or receive
    // error ends the call with false.
    for (;;) {
        auto buffer = socket.receive();
        if (buffer.empty()) return false;
        int length = static_cast<int>(buffer.size());
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); messageFits(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence) continue;
            if (header->nlmsg_type == NLMSG_ERROR) {
                auto* error = static_cast<nlmsgerr*>(NLMSG_DATA(header));
                int code = -error->error;
                // These errors mean the kernel knows no route there, which is a valid answer
                // (flags 0); any other error means it could not be asked.
                if (code == ENETUNREACH || code == EHOSTUNREACH || code == ENETDOWN ||
                    code == EINVAL || code == EACCES || code == EPERM) {
                    flags = 0;  // the kernel has no route there
                    return true;
                }
                return false;
            }
            // Example: a usable local route with no gateway gives Reachable, IsDirect and
            // IsLocalAddress; a route that exists but is not usable still answers true, with flags
            // 0.
            if (header->nlmsg_type == RTM_NEWROUTE) {
                RouteInfo route = readRoute(header);
                flags = 0;
                if (usable(route)) {
                    flags = kReachabilityFlagReachable;
                    if (!route.hasGateway) flags |= kReachabilityFlagIsDirect;
                    if (route.type == RTN_LOCAL) flags |= kReachabilityFlagIsLocalAddress;
                }
                return true;
            }
        }
    }
}

// NLM_F_DUMP with AF_UNSPEC lists the IPv4 and IPv6 routes, possibly across several datagrams,
// until NLMSG_DONE. Only Reachable is ever set here, never IsDirect.
bool defaultRouteFlags(std::uint32_t& flags) {
    NetlinkSocket socket;
    if (!socket.ok()) return false;
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    std::uint32_t sequence = nextSequence++;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.route.rtm_family = AF_UNSPEC;
    if (!socket.send(&request.header)) return false;

    bool found = false;
    for (;;) {
        auto buffer = socket.receive();
        if (buffer.empty()) return false;
        int length = static_cast<int>(buffer.size());
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); messageFits(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence) continue;
            if (header->nlmsg_type == NLMSG_DONE) {
                // Reached only after the whole dump has been read, so a default route anywhere in
                // it counts.
                flags = found ? std::uint32_t(kReachabilityFlagReachable) : 0u;
                return true;
            }
            if (header->nlmsg_type == NLMSG_ERROR) return false;
            if (header->nlmsg_type != RTM_NEWROUTE) continue;
            RouteInfo route = readRoute(header);
            // A default route has a zero-length destination; it must also be in the main table,
            // unicast and usable.
            if (route.destinationLength == 0 && route.table == RT_TABLE_MAIN &&
                route.type == RTN_UNICAST && usable(route)) {
                found = true;
            }
        }
    }
}

}  // namespace plastinka::platform::transport
