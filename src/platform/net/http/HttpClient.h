#pragma once

#include "platform/net/http/HttpRequest.h"

#include <memory>

namespace platform {

// Sends HTTP requests in the background and delivers each response on the main thread. Call
// every method on the main thread.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts the transfer. The completion runs later on the main thread, never inside send.
    virtual void send(std::shared_ptr<HttpRequest> request) = 0;
    // Clears the request's completion, so that an answer still on its way goes nowhere, and
    // aborts its transfer.
    virtual void cancel(const std::shared_ptr<HttpRequest>& request) = 0;
    // Time allowed to connect, in seconds, for requests sent from now on; 0 leaves it to the
    // transport's own limit.
    virtual void setConnectTimeout(int seconds) = 0;
    // A transfer that receives no data for this many seconds fails, for requests sent from now
    // on; 0 means no limit. Slow but steady transfers are never cut.
    virtual void setReadTimeout(int seconds) = 0;
};

} // namespace platform
