/*
 * Runs one thread that waits on a stop eventfd, a wake eventfd, a netlink route socket and, when
 * the network file is set, an inotify watch on its folder. A route, link or address event, or a
 * change in that folder, makes it reread every watched target and post changed flags to each
 * target's queue; a wake only fills in missing baselines. add() and remove() edit the target list
 * under the State mutex while the thread works on a copy.
 */
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/transport/ReachabilityTargetImpl.h"

namespace plastinka::inline platform::inline transport {

struct ReachabilityWatcher::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<ReachabilityTarget::Impl>> targets;
    int netlink = -1;
    int inotify = -1;
    int stop = -1;
    int wake = -1;         // a target without a baseline was added
    std::string fileName;  // the network file's name inside its watched folder
    std::optional<std::uint32_t> lastFileFlags;
    std::thread thread;

    bool openNetlink() {
        netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (netlink < 0) return false;
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // These groups make the kernel send a message on each link, address and route change; only
        // the arrival counts, and the content is never parsed.
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR |
                          RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(netlink, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(netlink);
            netlink = -1;
            return false;
        }
        return true;
    }

    void watchNetworkFile() {
        const char* path = std::getenv("PLASTINKA_NETWORK_FILE");
        if (!path || !*path) return;
        std::filesystem::path file(path);
        // The folder is watched, not the file, so creating, deleting or renaming the file into
        // place is seen; events for other entries of that folder cause a recheck too.
        std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        fileName = file.filename().string();
        // Baseline for the one-second poll in run() when no folder watch works.
        lastFileFlags = networkFileFlags();
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify < 0) return;
        if (::inotify_add_watch(inotify, folder.c_str(),
                                IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                    IN_MOVED_FROM | IN_MODIFY) < 0) {
            log::warning("reachability: cannot watch " + folder.string() +
                         "; the network file is polled");
            ::close(inotify);
            inotify = -1;
        }
    }

    // Reads until the nonblocking descriptor is empty; the bytes themselves are discarded.
    static void drain(int fd) {
        char buffer[8192];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }

    // Reads every target's flags and reports those that changed; with
    // `baselinesOnly`, only records the first flags of new host-name targets.
    void recheckAll(bool baselinesOnly = false) {
        // Copying under the lock lets readFlags, which may wait on name resolution, run while
        // add() and remove() go on.
        std::vector<std::shared_ptr<ReachabilityTarget::Impl>> snapshot;
        {
            std::lock_guard lock(mutex);
            snapshot = targets;
        }
        for (auto& target : snapshot) {
            {
                std::lock_guard lock(target->mutex);
                if (baselinesOnly && target->baselineKnown) continue;
            }
            auto flags = target->readFlags();
            std::lock_guard lock(target->mutex);
            // A target's first read only sets its baseline, so only later changes reach the
            // callback.
            if (!target->baselineKnown) {
                target->lastFlags = flags;
                target->baselineKnown = true;
                continue;
            }
            if (!target->callback || !target->queue || flags == target->lastFlags) continue;
            target->lastFlags = flags;
            auto callback = target->callback;
            std::uint32_t value = flags.value_or(0);
            target->queue->post([target, callback, value] {
                {
                    std::lock_guard check(target->mutex);
                    // A call posted before stopWatching() or a later watch() finds another
                    // callback here and returns without calling.
                    if (target->callback != callback) return;  // stopped meanwhile
                }
                (*callback)(value);
            });
        }
    }

    void run() {
        pthread_setname_np(pthread_self(), "plastinka-reach");
        for (;;) {
            // The order fixes the indices used below: 0 stop, 1 wake, 2 netlink, 3 inotify; poll
            // skips a negative descriptor, such as a netlink socket that failed to open.
            pollfd fds[4] = {
                {stop, POLLIN, 0}, {wake, POLLIN, 0}, {netlink, POLLIN, 0}, {inotify, POLLIN, 0}};
            // Without a working folder watch the network file is looked at
            // every second.
            int timeout = !fileName.empty() && inotify < 0 ? 1000 : -1;
            int ready = ::poll(fds, inotify >= 0 ? 4 : 3, timeout);
            // An interrupted poll loops again; any other error ends the thread.
            if (ready < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            bool changed = false;
            if (fds[1].revents) {
                drain(wake);
                recheckAll(true);
            }
            if (fds[2].revents) {
                drain(netlink);
                changed = true;
            }
            if (inotify >= 0 && fds[3].revents) {
                drain(inotify);
                changed = true;
            }
            // A ready count of 0 means the one-second timeout passed, so the file is being polled;
            // example: "online" then "offline" reads 2 then 0, which sets changed.
            if (ready == 0) {
                auto now = networkFileFlags();
                changed = now != lastFileFlags;
                lastFileFlags = now;
            }
            if (changed) recheckAll();
        }
    }
};

ReachabilityWatcher::ReachabilityWatcher() : state_(std::make_unique<State>()) {
    state_->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!state_->openNetlink()) {
        log::warning(
            "reachability: cannot subscribe to netlink route events; changes follow the network "
            "file only");
    }
    state_->watchNetworkFile();
    // Without the stop eventfd no thread starts, and add() then refuses every target; the thread
    // uses State through a raw pointer, and the destructor joins it before state_ is freed.
    if (state_->stop >= 0) state_->thread = std::thread([state = state_.get()] { state->run(); });
}

ReachabilityWatcher::~ReachabilityWatcher() {
    if (state_->thread.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(state_->stop, &one, sizeof one);
        state_->thread.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    for (int fd : {state_->stop, state_->wake, state_->netlink, state_->inotify}) {
        if (fd >= 0) ::close(fd);
    }
}

ReachabilityWatcher& ReachabilityWatcher::shared() {
    static ReachabilityWatcher watcher;
    return watcher;
}

bool ReachabilityWatcher::add(const std::shared_ptr<ReachabilityTarget::Impl>& target) {
    if (!state_->thread.joinable()) return false;
    // With neither netlink nor a network file, no change could ever be signalled.
    if (state_->netlink < 0 && state_->fileName.empty()) return false;
    std::lock_guard lock(state_->mutex);
    if (std::find(state_->targets.begin(), state_->targets.end(), target) ==
        state_->targets.end()) {
        state_->targets.push_back(target);
    }
    return true;
}

void ReachabilityWatcher::remove(const ReachabilityTarget::Impl* target) {
    std::lock_guard lock(state_->mutex);
    // The shared_ptr erased here may not be the last one: a snapshot or a posted call can still
    // own the Impl.
    std::erase_if(state_->targets, [&](const auto& entry) { return entry.get() == target; });
}

}  // namespace plastinka::platform::transport
