#pragma once

#include "platform/net/http/HttpResponse.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Post, Put, Delete };

// One request, shared between its sender and the client while in flight. The client copies the
// URL, method, header lines and body when the request is sent; the completion is only touched on
// the main thread.
struct HttpRequest {
    // Called once on the main thread with the response, then dropped. The response may be
    // modified (its body moved out).
    using Completion = std::function<void(HttpRequest& request, HttpResponse& response)>;

    std::string url;
    HttpMethod method = HttpMethod::Get;
    // Complete header lines such as "Content-Type: application/json"; a line holding CR or LF
    // fails the request.
    std::vector<std::string> headers;
    std::string body;
    std::string tag;
    Completion completion;
};

} // namespace platform
