#pragma once

#include <string>

namespace platform {

// The outcome of one HTTP transfer.
struct HttpResponse {
    // The transfer completed and the status is 2xx.
    bool succeeded = false;
    // The whole reply arrived, whatever its status.
    bool complete = false;
    // The HTTP status; -1 when no status line arrived (refused, unresolved, timed out while
    // connecting or before the answer began, TLS failure).
    long statusCode = -1;
    // The body bytes as received (also for non-2xx answers).
    std::string body;
    // Why the transfer failed, or the status for a non-2xx answer; empty on success. Never holds
    // the URL's path or query.
    std::string error;
    // The request's tag.
    std::string tag;
};

} // namespace platform
