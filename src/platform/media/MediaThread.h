#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace plastinka::inline platform::inline media {

// The media layer's own thread. GStreamer's streaming threads only hand
// messages over to it, so that no pipeline is ever changed or released from
// one of its own streaming threads; asset-load completions run here too.
class MediaThread {
  public:
    using Task = std::function<void()>;

    MediaThread();
    ~MediaThread();

    void post(Task task);
    void after(double seconds, Task task);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    MediaThread(const MediaThread&) = delete;
    MediaThread& operator=(const MediaThread&) = delete;

  private:
    using Clock = std::chrono::steady_clock;
    // Shared with the thread, which may outlive this object when its last
    // owner lets go from a task running on it.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::multimap<Clock::time_point, Task> tasks;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace plastinka::platform::media
