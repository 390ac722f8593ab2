#pragma once

// The transfer loop behind NetworkThread: one curl multi handle polled by the
// network thread, and the cookie share of all connections. Only the files of
// this folder include it.

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/net/NetworkThread.h"

namespace plastinka {

// Something the loop drives: told once when its easy handle completes.
class CurlTransfer {
  public:
    virtual ~CurlTransfer() = default;
    virtual void transferDone(CURLcode result) = 0;
};

struct NetworkThread::Impl {
    Impl();
    ~Impl();

    // Network thread only. The easy handle's CURLOPT_PRIVATE must point to
    // its CurlTransfer.
    void addTransfer(CURL* easy);
    void removeTransfer(CURL* easy);

    CURLM* multi = nullptr;
    CURLSH* cookieShare = nullptr;
    std::set<CURL*> active;

    void run();
    void runTasks();
    void finishTransfers();

    std::mutex mutex;
    std::deque<Task> tasks;
    std::atomic<bool> stopping{false};
    std::mutex shareMutex;
    std::thread thread;
};

}  // namespace plastinka
