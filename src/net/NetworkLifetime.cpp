#include "net/NetworkLifetime.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "net/SerialQueue.h"
#include "platform/transport/NetworkThread.h"

namespace plastinka::inline net {

namespace {

std::atomic<bool> stopped{false};

}  // namespace

bool networkingStopped() { return stopped.load(); }

void stopNetworking() {
    if (stopped.exchange(true)) return;
    // The network thread first: what it finishes may still hand work to the
    // decoding queues (which drop it from now on); then those queues.
    NetworkThread::shared().stop();
    SerialQueue::stopSharedQueues();
}

NetworkLifetime::~NetworkLifetime() { stopNetworking(); }

namespace detail {

void stopNetworkingAtExit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The network thread exists before the handler is registered, so the
        // handler runs before the thread's own destructor.
        NetworkThread::shared();
        std::atexit([] { stopNetworking(); });
    });
}

}  // namespace detail

}  // namespace plastinka::net
