#include "platform/net/NetworkThread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/WakeupBatch.h"
#include "platform/net/NetworkThreadImpl.h"

namespace plastinka {

namespace {

void lockShare(CURL*, curl_lock_data, curl_lock_access, void* mutex) {
    static_cast<std::mutex*>(mutex)->lock();
}

void unlockShare(CURL*, curl_lock_data, void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

}  // namespace

NetworkThread::Impl::Impl() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw std::runtime_error("libcurl could not be initialised");
    }
    multi = curl_multi_init();
    cookieShare = curl_share_init();
    if (!multi || !cookieShare) throw std::runtime_error("libcurl could not make its handles");
    curl_share_setopt(cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(cookieShare, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(cookieShare, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(cookieShare, CURLSHOPT_USERDATA, &shareMutex);
    thread = std::thread([this] { run(); });
    threadId = thread.get_id();
}

NetworkThread::Impl::~Impl() {
    join();
    for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    // The cookie store's own handle is gone by now (it was made after this
    // thread, so it is destroyed before it): the share is free to go.
    curl_share_cleanup(cookieShare);
}

void NetworkThread::Impl::addTransfer(CURL* easy) {
    CURLMcode code = curl_multi_add_handle(multi, easy);
    if (code == CURLM_OK) {
        active.push_back(easy);
    } else {
        log::error(std::string("network: cannot add a transfer: ") + curl_multi_strerror(code));
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (transfer) transfer->transferDone(CURLE_FAILED_INIT);
    }
}

CURL* NetworkThread::Impl::takeEasyHandle(bool withCookies) {
    CURL* easy = nullptr;
    if (idleHandles.empty()) {
        easy = curl_easy_init();
        if (!easy) return nullptr;
    } else {
        easy = idleHandles.back();
        idleHandles.pop_back();
    }
    // Leaving the share first makes the handle join it afresh, which ties
    // its cookie engine to the shared jar again; the cookie file "" turns
    // that engine on without reading any file.
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    if (withCookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, cookieShare);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    return easy;
}

void NetworkThread::Impl::returnEasyHandle(CURL* easy) {
    // As many as ever run at once in practice: the client's queue, the
    // image queue and a few downloads.
    constexpr std::size_t kMaximumIdleHandles = 16;
    if (idleHandles.size() >= kMaximumIdleHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    // A reset in this libcurl (7.88) drops the cookie file list without
    // freeing it, so the list is cleared first; on the share, clearing it
    // leaves the shared cookies alone.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(easy);
    idleHandles.push_back(easy);
}

void NetworkThread::Impl::removeTransfer(CURL* easy) {
    auto it = std::find(active.begin(), active.end(), easy);
    if (it == active.end()) return;
    *it = active.back();
    active.pop_back();
    curl_multi_remove_handle(multi, easy);
}

void NetworkThread::Impl::join() {
    std::lock_guard lock(joinMutex);
    stopping = true;
    curl_multi_wakeup(multi);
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
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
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
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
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
                curl_multi_perform(multi, &running);
                finishTransfers();
                // Transfers started by what just finished (a queue moving
                // on) go out at once, before anyone is woken.
                more = hasTasks() && Clock::now() < deadline;
            }
        }
        if (stopping) break;
        if (hasTasks()) continue;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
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
    {
        std::lock_guard lock(impl_->mutex);
        // Dropped: the task (and what it holds) goes after the lock is left.
        if (impl_->closed) return;
        impl_->tasks.push_back(std::move(task));
    }
    // The loop looks for tasks before it waits again: posting from the
    // network thread itself needs no wake-up.
    if (!isCurrent()) curl_multi_wakeup(impl_->multi);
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
    }
    curl_multi_wakeup(impl_->multi);
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void NetworkThread::stop() {
    if (isCurrent()) return;
    impl_->join();
}

bool NetworkThread::isStopping() const { return impl_->stopping.load(); }

bool NetworkThread::isCurrent() const { return std::this_thread::get_id() == impl_->threadId; }

}  // namespace plastinka
