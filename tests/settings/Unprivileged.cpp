/*
 * Runs a callback with user nobody's rights when the process is root, passing its text result back
 * through a pipe from a forked child. Callers that are not root run the callback directly. A
 * failed pipe, fork, rights drop or write, or a non-zero child exit, gives an empty optional.
 */
#include "Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

namespace plastinka::testing {

bool isRoot() { return ::geteuid() == 0; }

std::optional<std::string> runUnprivileged(const std::function<std::string()>& work) {
    if (!isRoot()) return work();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group is dropped before the user, because once setuid succeeds the process can no
        // longer change its group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        std::string result = work();
        const char* data = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            ssize_t n = ::write(pipeFds[1], data, left);
            if (n <= 0) ::_exit(3);
            data += n;
            left -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

}  // namespace plastinka::testing
