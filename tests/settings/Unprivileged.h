#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plastinka::testing {

// File permissions do not stop root, and the tests run as root in CI. To see
// what the code does with an entry it may not read or delete, the work runs
// in a child process as user "nobody" (65534) when the test is root, and
// in-process otherwise. Returns what `work` returned, or nothing when the
// child could not be run.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& work);

bool isRoot();

constexpr unsigned kNobody = 65534;

}  // namespace plastinka::testing
