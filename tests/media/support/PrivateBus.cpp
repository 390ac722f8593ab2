/*
 * Starts a dbus-daemon child whose stdout is a pipe, reads the bus address it prints as its first
 * line, and stops it in the destructor with SIGTERM and a wait. The constructor throws if the
 * spawn fails or no full line arrives.
 */
#include "support/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace plastinka::testing {

PrivateBus::PrivateBus() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto fd 1 clears close-on-exec, so only the daemon's stdout survives the exec while
    // both original pipe ends stay closed in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    char program[] = "dbus-daemon";
    char session[] = "--session";
    char nofork[] = "--nofork";
    char print[] = "--print-address=1";
    char* argv[] = {program, session, nofork, print, nullptr};
    int rc = ::posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start dbus-daemon");
    }
    char buffer[512];
    std::string line;
    pollfd pfd{pipeFds[0], POLLIN, 0};
    // Each poll waits at most ten seconds; end of file can end the loop only because the parent
    // closed its own write end.
    while (line.find('\n') == std::string::npos && ::poll(&pfd, 1, 10000) > 0) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    auto newline = line.find('\n');
    if (newline == std::string::npos) throw std::runtime_error("dbus-daemon gave no address");
    address_ = line.substr(0, newline);
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace plastinka::testing
