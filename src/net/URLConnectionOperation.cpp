#include "net/URLConnectionOperation.h"

#include <QByteArray>
#include <QStringDecoder>

#include "net/NetworkLifetime.h"
#include "net/NotificationCenter.h"
#include "platform/Log.h"
#include "platform/transport/NetworkThread.h"

namespace plastinka::inline net {

namespace {

std::string_view keyOf(URLConnectionOperation::State state) {
    switch (state) {
        case URLConnectionOperation::State::Paused:
            return "isPaused";
        case URLConnectionOperation::State::Ready:
            return "isReady";
        case URLConnectionOperation::State::Executing:
            return "isExecuting";
        case URLConnectionOperation::State::Finished:
            return "isFinished";
    }
    return "isReady";
}

bool transitionAllowed(URLConnectionOperation::State from, URLConnectionOperation::State to,
                       bool cancelled) {
    using State = URLConnectionOperation::State;
    switch (from) {
        case State::Ready:
            return to == State::Executing || to == State::Paused ||
                   (to == State::Finished && cancelled);
        case State::Executing:
            return to == State::Finished || to == State::Paused;
        case State::Paused:
            return to == State::Ready;
        case State::Finished:
            return false;
    }
    return false;
}

bool canProcessAny(const URLRequest&) { return false; }

}  // namespace

const OperationKind& URLConnectionOperation::kind() {
    static const OperationKind kind{"URLConnectionOperation", nullptr, &canProcessAny, nullptr};
    return kind;
}

URLConnectionOperation::URLConnectionOperation(MainQueue& mainQueue, URLRequest request)
    : mainQueue_(mainQueue), request_(std::make_shared<const URLRequest>(std::move(request))) {}

URLConnectionOperation::~URLConnectionOperation() = default;

std::shared_ptr<URLConnectionOperation> URLConnectionOperation::create(MainQueue& mainQueue,
                                                                       URLRequest request) {
    return std::shared_ptr<URLConnectionOperation>(
        new URLConnectionOperation(mainQueue, std::move(request)));
}

URLConnectionOperation::State URLConnectionOperation::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

void URLConnectionOperation::announce(std::string_view key) {
    std::shared_ptr<const std::vector<StateObserver>> observers;
    {
        std::lock_guard guard(lock_);
        observers = observers_;
    }
    if (!observers) return;
    for (const auto& observer : *observers) observer(*this, key);
}

bool URLConnectionOperation::setState(State state) {
    std::function<void()> completion;
    State from;
    NotificationCenter* center = nullptr;
    {
        std::lock_guard guard(lock_);
        if (state == state_ || !transitionAllowed(state_, state, isCancelled())) return false;
        from = state_;
        state_ = state;
        center = notifications_;
        if (state == State::Finished) completion = std::move(completion_);
    }
    // Everything below calls out (observers, the completion, other queues):
    // never under the lock, which the callee may need, or may take another
    // operation's lock while some thread holding that one waits for ours.
    announce(keyOf(from));
    announce(keyOf(state));
    // Once the transport is stopping, nothing reaches the main queue or the
    // completion (which would hand callbacks on) any more.
    bool stopped = networkingStopped();
    if (center && !stopped && (state == State::Executing || state == State::Finished)) {
        // Observers run on the main thread (they touch widgets); the
        // notification holds the operation until they have seen it.
        center->postOnMainQueue(
            mainQueue_, Notification{state == State::Executing ? kOperationDidStartNotification
                                                               : kOperationDidFinishNotification,
                                     this,
                                     {},
                                     weak_from_this().lock()});
    }
    if (state == State::Finished) {
        if (completion && !stopped) completion();
        completion = nullptr;  // released after it has run, outside the lock
        std::lock_guard guard(lock_);
        observers_.reset();  // nothing changes after finishing
    }
    return true;
}

void URLConnectionOperation::start() {
    if (!setState(State::Executing)) return;  // only a ready operation starts
    detail::stopNetworkingAtExit();
    if (networkingStopped()) {
        setState(State::Finished);  // nothing loads any more
        return;
    }
    NetworkThread::shared().post([self = shared_from_this()] { self->operationDidStart(); });
}

void URLConnectionOperation::operationDidStart() {
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard guard(lock_);
        if (!isCancelled()) {
            connection = URLConnection::create(request_, shared_from_this());
            connection_ = connection;
        }
    }
    if (!connection) {
        setState(State::Finished);
        return;
    }
    // Outside the lock: a connection that cannot start reports its failure
    // through the delegate at once, which finishes the operation. A cancel
    // meanwhile reaches the connection through the network thread, after
    // this.
    connection->start();
}

void URLConnectionOperation::cancel() {
    {
        std::lock_guard guard(lock_);
        if (cancelled_.exchange(true)) return;
        if (state_ == State::Finished) return;  // only keeps the callbacks from running
    }
    announce("isCancelled");
    NetworkThread::shared().post([self = shared_from_this()] { self->cancelConnection(); });
}

void URLConnectionOperation::cancelConnection() {
    std::shared_ptr<URLConnection> connection;
    {
        std::lock_guard guard(lock_);
        connection = connection_;
    }
    // The connection reports "cancelled" to this operation, which finishes.
    if (connection) connection->cancel();
}

bool URLConnectionOperation::setOutputStream(std::shared_ptr<OutputStream> stream) {
    std::lock_guard guard(lock_);
    if (!stream || state_ != State::Ready || connection_) return false;
    chosenStream_ = std::move(stream);
    outputStream_ = chosenStream_.get();
    return true;
}

void URLConnectionOperation::connectionDidReceiveResponse(URLResponse response) {
    std::lock_guard guard(lock_);
    response_ = std::move(response);
    responseDidArrive(*response_);
    // An announced length past the limit fails the exchange anyway: nothing
    // is reserved for it.
    std::int64_t expected = response_->expectedContentLength;
    // A stream that cannot open fails its first write, or the finish.
    outputStream_->open(expected <= request_->maximumBodyLength ? expected : -1);
}

bool URLConnectionOperation::connectionDidReceiveData(const char* data, std::size_t length) {
    std::int64_t total = totalBytesRead_.fetch_add(static_cast<std::int64_t>(length)) +
                         static_cast<std::int64_t>(length);
    if (!outputStream_->write(data, length)) return false;
    std::shared_ptr<DownloadProgress> progress;
    std::int64_t expected = -1;
    {
        std::lock_guard guard(lock_);
        progress = downloadProgress_;
        if (response_) expected = response_->expectedContentLength;
    }
    if (progress && *progress && !isCancelled()) (*progress)(length, total, expected);
    return true;
}

void URLConnectionOperation::connectionDidFinishLoading() {
    {
        std::lock_guard guard(lock_);
        responseBodyLength_ = outputStream_->bytesWritten();
        if (!outputStream_->close()) error_ = outputStream_->streamError();
        responseData_ = outputStream_->takeData();
        connection_.reset();
    }
    setState(State::Finished);
}

void URLConnectionOperation::connectionDidFail(const ErrorRecord& error) {
    {
        std::lock_guard guard(lock_);
        outputStream_->close();
        // A stream that failed is why the exchange stopped.
        error_ = outputStream_->streamError().value_or(error);
        outputStream_->takeData();
        connection_.reset();
    }
    setState(State::Finished);
}

const std::string& URLConnectionOperation::responseString() {
    std::lock_guard guard(lock_);
    if (!responseString_) {
        std::string encoding = response_ ? response_->textEncodingName : std::string();
        if (encoding.empty() || encoding == "utf-8" || encoding == "utf8" ||
            encoding == "us-ascii") {
            responseString_ = responseData_;
        } else {
            QStringDecoder decoder(encoding.c_str());
            if (!decoder.isValid()) {
                log::warning("network: unknown text encoding \"" + encoding +
                             "\"; reading the body as UTF-8");
                responseString_ = responseData_;
            } else {
                QString text = decoder.decode(QByteArray::fromRawData(
                    responseData_.data(), static_cast<qsizetype>(responseData_.size())));
                responseString_ = text.toStdString();
            }
        }
    }
    return *responseString_;
}

std::optional<ErrorRecord> URLConnectionOperation::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

void URLConnectionOperation::setDownloadProgressBlock(DownloadProgress progress) {
    std::lock_guard guard(lock_);
    downloadProgress_ =
        progress ? std::make_shared<DownloadProgress>(std::move(progress)) : nullptr;
}

void URLConnectionOperation::setCompletionBlock(std::function<void()> completion) {
    std::lock_guard guard(lock_);
    completion_ = std::move(completion);
}

void URLConnectionOperation::addStateObserver(StateObserver observer) {
    std::lock_guard guard(lock_);
    if (state_ == State::Finished) return;
    // A fresh list each time: announce() walks its copy of the old one
    // outside the lock.
    auto observers = observers_ ? std::make_shared<std::vector<StateObserver>>(*observers_)
                                : std::make_shared<std::vector<StateObserver>>();
    observers->push_back(std::move(observer));
    observers_ = std::move(observers);
}

void URLConnectionOperation::setNotificationCenter(NotificationCenter* center) {
    std::lock_guard guard(lock_);
    notifications_ = center;
}

}  // namespace plastinka::net
