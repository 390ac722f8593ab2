#pragma once

#include <sys/types.h>

#include <string>

namespace plastinka::testing {

// A D-Bus session bus of our own: a dbus-daemon started for the test and
// stopped with the object.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    const std::string& address() const { return address_; }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

  private:
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace plastinka::testing
