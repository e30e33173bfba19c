#pragma once

#include "platform/net/PostToMain.h"
#include "platform/net/http/HttpClient.h"

#include <cstddef>
#include <memory>

namespace platform {

// The HTTP client over libcurl's multi interface: one worker thread runs every transfer.
// Redirects are not followed; TLS peer and host name are always verified; only http and https
// URLs are accepted. Nothing about a request is logged.
class CurlHttpClient final : public HttpClient {
public:
    static constexpr std::size_t kDefaultMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr int kDefaultTotalTimeoutSeconds = 120;

    // Defaults until changed: connect 30 s, read 60 s, total 120 s, bodies up to 16 MiB.
    explicit CurlHttpClient(PostToMain postToMain);
    // Aborts what is in flight; no completion runs afterwards.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(std::shared_ptr<HttpRequest> request) override;
    void cancel(const std::shared_ptr<HttpRequest>& request) override;
    void setConnectTimeout(int seconds) override;
    void setReadTimeout(int seconds) override;
    // A transfer still running this many seconds after it was sent fails, however steadily
    // data arrives, for requests sent from now on; 0 means no limit.
    void setTotalTimeout(int seconds);
    // A reply body longer than this fails the request (a declared length at once, a body that
    // grows past it when it does), for requests sent from now on; 0 means no limit.
    void setMaxBodyBytes(std::size_t bytes);

private:
    class Worker;
    std::unique_ptr<Worker> _worker;
};

} // namespace platform
