#pragma once

#include "platform/net/PostToMain.h"
#include "platform/net/http/HttpClient.h"

#include <memory>

namespace platform {

// The HTTP client over libcurl's multi interface: one worker thread runs every transfer.
// Redirects are not followed; TLS peer and host name are always verified; only http and https
// URLs are accepted. Nothing about a request is logged.
class CurlHttpClient final : public HttpClient {
public:
    // Defaults until changed: connect 30 s, read 60 s.
    explicit CurlHttpClient(PostToMain postToMain);
    // Aborts what is in flight; no completion runs afterwards.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(std::shared_ptr<HttpRequest> request) override;
    void cancel(const std::shared_ptr<HttpRequest>& request) override;
    void setConnectTimeout(int seconds) override;
    void setReadTimeout(int seconds) override;

private:
    class Worker;
    std::unique_ptr<Worker> _worker;
};

} // namespace platform
