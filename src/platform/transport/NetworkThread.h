#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace plastinka::inline platform::inline transport {

// The one network thread of the process: every URL connection is set up,
// driven and reported on it. Made on first use; it runs until stop(), or
// until the process exits.
//
// The thread loads libcurl itself (CurlLibrary.h) before it runs its first
// task; tasks posted meanwhile wait for it. A program that wants the window
// up first calls deferLoading() before anything else and loadNow() once the
// window shows.
class NetworkThread {
  public:
    using Task = std::function<void()>;

    static NetworkThread& shared();

    // Holds loading libcurl back until loadNow(), or until `longest` has
    // passed since the thread began (so a program whose window never paints
    // still reaches the network). Posted tasks queue meanwhile; runAndWait()
    // ends the wait at once, as its caller is blocked. Call it before the
    // thread is made; later it has no effect.
    static void deferLoading(std::chrono::milliseconds longest);
    // Loads libcurl now, on the network thread (made if need be), without
    // waiting for it.
    void loadNow();
    // Whether libcurl is there to use, and why not when it failed to load
    // (empty while it is still loading). Network thread only.
    bool curlAvailable() const;
    const std::string& curlLoadError() const;

    // Runs task on the network thread after the tasks posted before it.
    // Safe from any thread, including the network thread itself. Once the
    // thread has stopped, the task is dropped without running.
    void post(Task task);

    // Runs task on the network thread and waits until it has run (runs it at
    // once when called on the network thread, or once the thread has
    // stopped).
    void runAndWait(const Task& task);

    // Ends the thread for good: every transfer in flight is cancelled (its
    // delegate told "cancelled" on the network thread), the tasks posted
    // meanwhile run, new connections fail at once, and the thread is joined.
    // Returns when nothing runs there any more. Idempotent; not from the
    // network thread itself.
    void stop();
    bool isStopping() const;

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

}  // namespace plastinka::platform::transport
