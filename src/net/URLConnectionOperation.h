#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/OperationKind.h"
#include "net/OutputStream.h"
#include "platform/ErrorRecord.h"
#include "platform/MainQueue.h"
#include "platform/transport/URLConnection.h"
#include "platform/transport/URLRequest.h"

namespace plastinka::inline net {

class NotificationCenter;

inline constexpr const char* kOperationLockName = "org.plastinka.networking.operation.lock";
inline constexpr const char* kOperationDidStartNotification =
    "org.plastinka.networking.operation.start";
inline constexpr const char* kOperationDidFinishNotification =
    "org.plastinka.networking.operation.finish";

// One HTTP exchange run on the shared network thread: the connection, its
// states, cancellation, and the body collected in memory.
//
// Made, started and cancelled on the main thread (or by an operation queue);
// the connection's events arrive on the network thread. The state changes,
// start, cancel, connection set-up, the completion action and the lazy
// responseString() are guarded by the operation's own recursive lock, which
// is never held while the operation calls out: state observers, the
// completion, notifications and hand-offs to other threads run after it is
// released, so an observer may cancel or start any operation.
class URLConnectionOperation : public URLConnectionDelegate,
                               public std::enable_shared_from_this<URLConnectionOperation> {
  public:
    enum class State { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

    // (bytes in this chunk, total bytes read, expected length or -1)
    using DownloadProgress = std::function<void(std::uint64_t, std::int64_t, std::int64_t)>;
    // Told the key of each state change ("isReady", "isExecuting",
    // "isFinished", "isPaused", "isCancelled"), once for the old and once for
    // the new state, on the thread that changed it.
    using StateObserver = std::function<void(URLConnectionOperation&, std::string_view key)>;

    // initWithRequest: an operation in state ready. Callbacks of the kinds
    // built on this one are delivered through `mainQueue`.
    static std::shared_ptr<URLConnectionOperation> create(MainQueue& mainQueue, URLRequest request);
    ~URLConnectionOperation() override;

    static const OperationKind& kind();
    virtual const OperationKind& operationKind() const { return kind(); }

    // Starts loading when ready; otherwise does nothing.
    virtual void start();
    // Cancels: no success or failure callback will run afterwards, whatever
    // the timing (also when the exchange has ended but its callback has not
    // yet run on the main thread). A running connection stops with the error
    // "cancelled" (-999). An operation cancelled before it started finishes
    // as soon as it is started.
    virtual void cancel();

    State state() const;
    bool isReady() const { return state() == State::Ready; }
    bool isExecuting() const { return state() == State::Executing; }
    bool isFinished() const { return state() == State::Finished; }
    bool isPaused() const { return state() == State::Paused; }
    bool isCancelled() const { return cancelled_.load(); }
    bool isConcurrent() const { return true; }

    const URLRequest& request() const { return *request_; }
    // The response once received (read it after the operation finished, or
    // on the network thread).
    const std::optional<URLResponse>& response() const { return response_; }
    // The whole body, set when loading finishes (empty when the body went to
    // a stream other than memory).
    const std::string& responseData() const { return responseData_; }
    // How many body bytes the output stream holds at the end (the last
    // response's, whatever the stream).
    std::size_t responseBodyLength() const { return responseBodyLength_.load(); }
    // The body as UTF-8 text, decoded from the declared text encoding (UTF-8
    // when none is declared or it is unknown); made on first demand.
    const std::string& responseString();
    // The failure of the exchange, if any (the kinds below add their own).
    virtual std::optional<ErrorRecord> error() const;

    std::int64_t totalBytesRead() const { return totalBytesRead_.load(); }

    // Called on the network thread for each received chunk.
    void setDownloadProgressBlock(DownloadProgress progress);
    // Runs once, when the operation becomes finished, on the thread that
    // finished it; released after it has run. Not run once the transport
    // has stopped (stopNetworking()).
    void setCompletionBlock(std::function<void()> completion);
    void addStateObserver(StateObserver observer);
    // Where body bytes go while loading: memory unless replaced before the
    // operation starts (answers false, and changes nothing, afterwards). A
    // stream that fails ends the exchange with the stream's error; a failed
    // exchange leaves what a file stream wrote for its owner to remove.
    bool setOutputStream(std::shared_ptr<OutputStream> stream);
    // Where the start and finish notifications go; none by default. They
    // are delivered on the main queue, with the operation as object (kept
    // alive until delivered).
    void setNotificationCenter(NotificationCenter* center);

    MainQueue& mainQueue() const { return mainQueue_; }
    std::recursive_mutex& lock() const { return lock_; }

    URLConnectionOperation(const URLConnectionOperation&) = delete;
    URLConnectionOperation& operator=(const URLConnectionOperation&) = delete;

  protected:
    URLConnectionOperation(MainQueue& mainQueue, URLRequest request);

    // Moves to `state` if the transition is allowed; returns whether it moved.
    // Takes the lock.
    bool setState(State state);
    // Hook for kinds that judge or reset on the response (network thread,
    // under the lock).
    virtual void responseDidArrive(const URLResponse&) {}
    // The stream receiving the current response's bytes (network thread).
    OutputStream& outputStream() { return *outputStream_; }

    // URLConnectionDelegate, network thread.
    void connectionDidReceiveResponse(URLResponse response) override;
    bool connectionDidReceiveData(const char* data, std::size_t length) override;
    void connectionDidFinishLoading() override;
    void connectionDidFail(const ErrorRecord& error) override;

  private:
    void operationDidStart();
    void cancelConnection();
    void announce(std::string_view key);

    MainQueue& mainQueue_;
    // Shared with the connection, which reads it on the network thread.
    const std::shared_ptr<const URLRequest> request_;
    mutable std::recursive_mutex lock_;
    State state_ = State::Ready;
    std::atomic<bool> cancelled_{false};
    std::optional<URLResponse> response_;
    // The body goes to memory unless the owner chose another stream.
    MemoryOutputStream memoryStream_;
    std::shared_ptr<OutputStream> chosenStream_;
    OutputStream* outputStream_ = &memoryStream_;
    std::string responseData_;
    std::atomic<std::size_t> responseBodyLength_{0};
    std::optional<std::string> responseString_;
    std::optional<ErrorRecord> error_;
    std::atomic<std::int64_t> totalBytesRead_{0};
    std::shared_ptr<DownloadProgress> downloadProgress_;
    std::function<void()> completion_;
    // Replaced, never changed in place, so announcing needs no copy.
    std::shared_ptr<const std::vector<StateObserver>> observers_;
    NotificationCenter* notifications_ = nullptr;
    std::shared_ptr<URLConnection> connection_;
};

}  // namespace plastinka::net
