#pragma once

// The transfer loop behind NetworkThread: one curl multi handle polled by the
// network thread, and the cookie share of all connections. Only the files of
// this folder include it.

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/transport/CurlHeaderLists.h"
#include "platform/transport/CurlLibrary.h"
#include "platform/transport/NetworkThread.h"

namespace plastinka::inline platform::inline transport {

// Something the loop drives: told once when its easy handle completes, or
// cancelled when the loop stops with it still running.
class CurlTransfer {
  public:
    virtual ~CurlTransfer() = default;
    virtual void transferDone(CURLcode result) = 0;
    // Ends the transfer as cancelled; it leaves the loop (removeTransfer).
    virtual void cancelTransfer() = 0;
};

struct NetworkThread::Impl {
    Impl();
    ~Impl();

    // Network thread only. The easy handle's CURLOPT_PRIVATE must point to
    // its CurlTransfer.
    void addTransfer(CURL* easy);
    void removeTransfer(CURL* easy);

    // Easy handles are kept for reuse, so each transfer skips making and
    // freeing one. A handle is taken set up for cookies or not, and comes
    // back reset to default options.
    CURL* takeEasyHandle(bool withCookies);
    void returnEasyHandle(CURL* easy);
    std::vector<CURL*> idleHandles;
    CurlHeaderLists headerLists;

    // Made on the network thread once libcurl is loaded; null until then,
    // and for good when it could not be loaded (loadError says why).
    CURLM* multi = nullptr;
    CURLSH* cookieShare = nullptr;
    std::string loadError;
    // The transfers in the multi handle; few at a time, so a list.
    std::vector<CURL*> active;

    void run();
    // Before the transfer loop: waits while loading is deferred, then loads
    // libcurl and makes the handles. False when that failed.
    void waitToLoad();
    bool loadCurl();
    // Without libcurl: runs tasks as they come (their transfers fail at
    // once) until the thread stops.
    void runWithoutCurl();
    // Wakes the thread wherever it waits: in curl's poll once the multi
    // handle is there, on `signal` before. `inCurl` is curlWakes as read
    // under the lock that queued the task.
    void wake();
    void wake(bool inCurl);
    void runTasks();
    void finishTransfers();
    bool hasTasks();
    // After the loop: cancels the transfers left and runs what that posts,
    // until nothing is left; then closes the task list.
    void drain();
    void join();

    std::mutex mutex;
    std::condition_variable signal;  // the thread's wait while it has no multi handle
    std::vector<Task> tasks;
    bool closed = false;        // under mutex: tasks are dropped from now on
    bool loadWanted = false;    // under mutex: loadNow() was called
    bool curlWakes = false;     // under mutex: the thread waits in curl's poll from now on
    std::vector<Task> running;  // network thread only
    std::atomic<bool> stopping{false};
    std::mutex joinMutex;
    std::mutex shareMutex;
    std::thread thread;
    std::thread::id threadId;  // kept apart: join() clears the thread's
};

}  // namespace plastinka::platform::transport
