/*
 * Implements runProcess with fork, a pipe, execv and poll. The child points both stdout and stderr
 * at the pipe's write end, adds the given environment variables and execs the program. The parent
 * reads until end of file or until the deadline passes, kills the child with SIGKILL at the
 * deadline, then reaps it and turns its status into an exit code.
 */
#include "Process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace plastinka::testing {

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         double timeoutSeconds) {
    int pipeFds[2];
    // If pipe or fork fails, the result is a default ProcessResult: exit code -1 and no output.
    if (::pipe(pipeFds) != 0) return {};
    pid_t child = ::fork();
    if (child < 0) return {};
    // Both descriptors 1 and 2 go to the same write end, so stdout and stderr arrive interleaved
    // in the order they were written.
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // The overwrite flag 1 replaces any value inherited from the parent.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null-terminated argv with the program as argv[0], and it does not search
        // PATH; if the exec fails, _exit(127) ends the child, and the parent reports 127.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ProcessResult result;
    // The timeout becomes whole milliseconds, so the default 60 s becomes 60000 ms.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // When the deadline has passed, the child is killed and reading stops; waitpid then sees a
        // signal, not an exit, and the code becomes -1.
        if (left <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // The poll wait is capped at the time left, so it cannot overshoot the deadline; a timeout
        // or an error loops back to recheck it.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // read returns 0 once every write end is closed, because the parent closed its copy above;
        // it returns -1 on error, and either ends the loop.
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, including the SIGKILL above, gets -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace plastinka::testing
