#include "platform/transport/NetworkThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/StartupTrace.h"
#include "platform/WakeupBatch.h"
#include "platform/transport/NetworkThreadImpl.h"

namespace plastinka::inline platform::inline transport {

namespace {

// How long the first load of libcurl may be held back (deferLoading); 0
// loads it as the thread begins.
std::atomic<long long> deferredLoading{0};

void lockShare(CURL*, curl_lock_data, curl_lock_access, void* mutex) {
    static_cast<std::mutex*>(mutex)->lock();
}

void unlockShare(CURL*, curl_lock_data, void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

}  // namespace

NetworkThread::Impl::Impl() {
    thread = std::thread([this] { run(); });
    threadId = thread.get_id();
}

NetworkThread::Impl::~Impl() {
    join();
    if (!multi) return;  // libcurl never came: nothing of it was made
    for (CURL* easy : idleHandles) curl().easy_cleanup(easy);
    curl().multi_cleanup(multi);
    // The cookie store's own handle is gone by now (it was made after this
    // thread, so it is destroyed before it): the share is free to go.
    curl().share_cleanup(cookieShare);
}

void NetworkThread::Impl::waitToLoad() {
    const auto longest = std::chrono::milliseconds(deferredLoading.load());
    if (longest <= std::chrono::milliseconds::zero()) return;
    std::unique_lock lock(mutex);
    signal.wait_for(lock, longest, [this] { return loadWanted || stopping.load(); });
}

bool NetworkThread::Impl::loadCurl() {
    std::string error;
    if (stopping) {
        error = "the network stopped before libcurl was loaded";
    } else if (!loadCurlLibrary(&error)) {
        // error says which file or function is missing.
    } else if (curl().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = "libcurl could not be initialised";
    } else {
        multi = curl().multi_init();
        cookieShare = curl().share_init();
        if (!multi || !cookieShare) {
            if (multi) curl().multi_cleanup(multi);
            if (cookieShare) curl().share_cleanup(cookieShare);
            multi = nullptr;
            cookieShare = nullptr;
            error = "libcurl could not make its handles";
        }
    }
    if (!error.empty()) {
        loadError = error;
        if (!stopping) log::error("network: " + error + "; no request can be sent");
        return false;
    }
    curlShareSetopt(cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curlShareSetopt(cookieShare, CURLSHOPT_LOCKFUNC, lockShare);
    curlShareSetopt(cookieShare, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curlShareSetopt(cookieShare, CURLSHOPT_USERDATA, &shareMutex);
    {
        std::lock_guard lock(mutex);
        curlWakes = true;
    }
    startup::mark("network library loaded");
    return true;
}

void NetworkThread::Impl::runWithoutCurl() {
    while (!stopping) {
        runTasks();
        std::unique_lock lock(mutex);
        signal.wait(lock, [this] { return !tasks.empty() || stopping.load(); });
    }
}

void NetworkThread::Impl::wake() {
    bool inCurl = false;
    {
        std::lock_guard lock(mutex);
        inCurl = curlWakes;
    }
    wake(inCurl);
}

void NetworkThread::Impl::wake(bool inCurl) {
    if (inCurl) {
        curl().multi_wakeup(multi);
    } else {
        signal.notify_all();
    }
}

void NetworkThread::Impl::addTransfer(CURL* easy) {
    CURLMcode code = curl().multi_add_handle(multi, easy);
    if (code == CURLM_OK) {
        active.push_back(easy);
    } else {
        log::error(std::string("network: cannot add a transfer: ") + curl().multi_strerror(code));
        CurlTransfer* transfer = nullptr;
        curlGetinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (transfer) transfer->transferDone(CURLE_FAILED_INIT);
    }
}

CURL* NetworkThread::Impl::takeEasyHandle(bool withCookies) {
    CURL* easy = nullptr;
    if (idleHandles.empty()) {
        easy = curl().easy_init();
        if (!easy) return nullptr;
    } else {
        easy = idleHandles.back();
        idleHandles.pop_back();
    }
    // Leaving the share first makes the handle join it afresh, which ties
    // its cookie engine to the shared jar again; the cookie file "" turns
    // that engine on without reading any file.
    curlSetopt(easy, CURLOPT_SHARE, nullptr);
    if (withCookies) {
        curlSetopt(easy, CURLOPT_SHARE, cookieShare);
        curlSetopt(easy, CURLOPT_COOKIEFILE, "");
    }
    return easy;
}

void NetworkThread::Impl::returnEasyHandle(CURL* easy) {
    // As many as ever run at once in practice: the client's queue, the
    // image queue and a few downloads.
    constexpr std::size_t kMaximumIdleHandles = 16;
    if (idleHandles.size() >= kMaximumIdleHandles) {
        curl().easy_cleanup(easy);
        return;
    }
    // A reset in this libcurl (7.88) drops the cookie file list without
    // freeing it, so the list is cleared first; on the share, clearing it
    // leaves the shared cookies alone.
    curlSetopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl().easy_reset(easy);
    idleHandles.push_back(easy);
}

void NetworkThread::Impl::removeTransfer(CURL* easy) {
    auto it = std::find(active.begin(), active.end(), easy);
    if (it == active.end()) return;
    *it = active.back();
    active.pop_back();
    curl().multi_remove_handle(multi, easy);
}

void NetworkThread::Impl::join() {
    std::lock_guard lock(joinMutex);
    stopping = true;
    wake();
    if (thread.joinable()) thread.join();
}

void NetworkThread::Impl::drain() {
    for (;;) {
        runTasks();
        if (!active.empty()) {
            // Cancelling reports to the delegate, which may start or cancel
            // others: each is looked up again before it is cancelled.
            auto left = active;
            for (CURL* easy : left) {
                if (std::find(active.begin(), active.end(), easy) == active.end()) continue;
                CurlTransfer* transfer = nullptr;
                curlGetinfo(easy, CURLINFO_PRIVATE, &transfer);
                if (transfer) {
                    transfer->cancelTransfer();
                } else {
                    removeTransfer(easy);
                }
            }
            continue;
        }
        std::lock_guard lock(mutex);
        if (tasks.empty()) {
            closed = true;
            return;
        }
    }
}

void NetworkThread::Impl::runTasks() {
    // The two lists trade places, so neither is allocated again once grown.
    {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        running.swap(tasks);
    }
    for (auto& task : running) task();
    running.clear();
}

void NetworkThread::Impl::finishTransfers() {
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CurlTransfer* transfer = nullptr;
        curlGetinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        CURLcode result = message->data.result;
        // The message is invalid once its handle leaves the multi, which the
        // transfer does as it completes.
        if (transfer) transfer->transferDone(result);
    }
}

bool NetworkThread::Impl::hasTasks() {
    std::lock_guard lock(mutex);
    return !tasks.empty();
}

void NetworkThread::Impl::run() {
    pthread_setname_np(pthread_self(), "plastinka-net");
    waitToLoad();
    if (!loadCurl()) {
        runWithoutCurl();
        wakeups::Batch batch;
        drain();
        return;
    }
    using Clock = std::chrono::steady_clock;
    // How long completions may wait for the threads they are handed to while
    // this thread keeps starting transfers; they are woken then at the latest.
    constexpr auto kLongestBatch = std::chrono::milliseconds(1);
    while (!stopping) {
        {
            // Work handed to other threads wakes each of them once, when
            // this thread runs out of work (or the batch grows old), instead
            // of once per finished transfer.
            wakeups::Batch batch;
            auto deadline = Clock::now() + kLongestBatch;
            bool more = true;
            while (more && !stopping) {
                runTasks();
                int running = 0;
                curl().multi_perform(multi, &running);
                finishTransfers();
                // Transfers started by what just finished (a queue moving
                // on) go out at once, before anyone is woken.
                more = hasTasks() && Clock::now() < deadline;
            }
        }
        if (stopping) break;
        if (hasTasks()) continue;
        curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    wakeups::Batch batch;
    drain();
}

NetworkThread::NetworkThread() : impl_(std::make_unique<Impl>()) {}

NetworkThread::~NetworkThread() = default;

NetworkThread& NetworkThread::shared() {
    static NetworkThread instance;
    return instance;
}

void NetworkThread::post(Task task) {
    bool inCurl = false;
    {
        std::lock_guard lock(impl_->mutex);
        // Dropped: the task (and what it holds) goes after the lock is left.
        if (impl_->closed) return;
        impl_->tasks.push_back(std::move(task));
        inCurl = impl_->curlWakes;
    }
    // The loop looks for tasks before it waits again: posting from the
    // network thread itself needs no wake-up.
    if (!isCurrent()) impl_->wake(inCurl);
}

void NetworkThread::runAndWait(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    Task signalling = [&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    };
    {
        // Once the thread has ended, nothing else runs its tasks: the caller
        // does.
        std::unique_lock lock(impl_->mutex);
        if (impl_->closed) {
            lock.unlock();
            task();
            return;
        }
        impl_->tasks.push_back(std::move(signalling));
        // A caller that waits cannot be kept waiting for the first frame
        // (it may be the thread that paints it): the load starts now.
        impl_->loadWanted = true;
    }
    impl_->wake();
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void NetworkThread::deferLoading(std::chrono::milliseconds longest) {
    deferredLoading = longest.count();
}

void NetworkThread::loadNow() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->loadWanted = true;
    }
    impl_->wake();
}

bool NetworkThread::curlAvailable() const { return impl_->multi != nullptr; }

const std::string& NetworkThread::curlLoadError() const { return impl_->loadError; }

void NetworkThread::stop() {
    if (isCurrent()) return;
    impl_->join();
}

bool NetworkThread::isStopping() const { return impl_->stopping.load(); }

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == impl_->threadId; }

}  // namespace plastinka::platform::transport
