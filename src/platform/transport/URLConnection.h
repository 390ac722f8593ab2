#pragma once

#include <cstddef>
#include <memory>

#include "platform/ErrorRecord.h"
#include "platform/transport/URLRequest.h"

namespace plastinka::inline platform::inline transport {

// Receives the events of one connection, on the network thread, in the order:
// the response once, data chunks, then exactly one of finished or failed.
class URLConnectionDelegate {
  public:
    virtual ~URLConnectionDelegate() = default;
    // The response is handed over: the connection keeps no copy.
    virtual void connectionDidReceiveResponse(URLResponse response) = 0;
    // Answers whether to go on receiving; false ends the exchange with the
    // failure "cancelled" (-999), whose cause the delegate knows best.
    virtual bool connectionDidReceiveData(const char* data, std::size_t length) = 0;
    virtual void connectionDidFinishLoading() = 0;
    virtual void connectionDidFail(const ErrorRecord& error) = 0;
};

// One HTTP(S) exchange driven by the shared network thread (libcurl's multi
// interface). Redirects are followed, a gzip body arrives decoded, and the
// server's certificate is always verified.
//
// Every member function must be called on the network thread. The connection
// keeps its delegate alive until it has reported the end of the exchange.
class URLConnection {
  public:
    static std::shared_ptr<URLConnection> create(URLRequest request,
                                                 std::shared_ptr<URLConnectionDelegate> delegate);
    static std::shared_ptr<URLConnection> create(std::shared_ptr<const URLRequest> request,
                                                 std::shared_ptr<URLConnectionDelegate> delegate);
    ~URLConnection();

    // Begins the exchange. A request that cannot be sent (malformed address,
    // unsupported scheme) fails at once through the delegate.
    void start();

    // Stops the exchange; unless it has already ended, the delegate receives
    // the failure "cancelled" (-999).
    void cancel();

    const URLRequest& request() const;

    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    struct Impl;

  private:
    explicit URLConnection(Impl& impl) : impl_(&impl) {}
    Impl* impl_;  // made in one block with the connection, and freed with it
};

}  // namespace plastinka::platform::transport
