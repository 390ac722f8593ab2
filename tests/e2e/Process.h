#pragma once

#include <map>
#include <string>
#include <vector>

namespace plastinka::testing {

struct ProcessResult {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a program to its end with extra environment variables and returns
// what it printed. Kills it after `timeoutSeconds`.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         double timeoutSeconds = 60);

}  // namespace plastinka::testing
