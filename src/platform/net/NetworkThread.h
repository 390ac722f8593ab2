#pragma once

#include <functional>
#include <memory>

namespace plastinka {

// The one network thread of the process: every URL connection is set up,
// driven and reported on it. Made on first use; it runs until the process
// exits.
class NetworkThread {
  public:
    using Task = std::function<void()>;

    static NetworkThread& shared();

    // Runs task on the network thread after the tasks posted before it.
    // Safe from any thread, including the network thread itself.
    void post(Task task);

    // Runs task on the network thread and waits until it has run (runs it at
    // once when called on the network thread).
    void runAndWait(const Task& task);

    bool isCurrent() const;

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    NetworkThread();
    ~NetworkThread();
    std::unique_ptr<Impl> impl_;
};

}  // namespace plastinka
