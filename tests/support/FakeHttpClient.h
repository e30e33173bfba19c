/*
 * Replaces the HTTP client with one that sends nothing: requests pile up in `sent` until the test
 * completes them with a status and body of its choice. The completion handler on the request
 * doubles as its state, since cancelling or answering empties it and later answers then find
 * nothing to call.
 */
#pragma once

#include "platform/net/http/HttpClient.h"

#include <algorithm>
#include <memory>
#include <vector>

// Keeps every sent request until the test answers it; answering a cancelled request does nothing,
// as with a response that arrives after cancellation.
class FakeHttpClient : public platform::HttpClient {
public:
    std::vector<std::shared_ptr<platform::HttpRequest>> sent;
    std::vector<std::shared_ptr<platform::HttpRequest>> cancelled;
    int connectTimeout = -1;
    int readTimeout = -1;

    void send(std::shared_ptr<platform::HttpRequest> request) override {
        sent.push_back(std::move(request));
    }
    void cancel(const std::shared_ptr<platform::HttpRequest>& request) override {
        request->completion = nullptr;
        cancelled.push_back(request);
    }
    void setConnectTimeout(int seconds) override { connectTimeout = seconds; }
    void setReadTimeout(int seconds) override { readTimeout = seconds; }

    // Completes the request: status 2xx succeeds, -1 means no connection.
    void answer(const std::shared_ptr<platform::HttpRequest>& request, long status,
                std::string body = "") {
        platform::HttpResponse response;
        response.statusCode = status;
        response.succeeded = status >= 200 && status < 300;
        // A 404 is complete but not succeeded; -1 is neither.
        response.complete = status != -1;
        response.body = std::move(body);
        response.tag = request->tag;
        if (auto completion = request->completion) {
            // Cleared before the call so that a request completes at most once, while the local
            // copy keeps the handler alive as it runs.
            request->completion = nullptr;
            completion(*request, response);
        }
    }
    void answerLast(long status, std::string body = "") {
        // Needs at least one sent request.
        answer(sent.back(), status, std::move(body));
    }

    bool wasCancelled(const std::shared_ptr<platform::HttpRequest>& request) const {
        return std::find(cancelled.begin(), cancelled.end(), request) != cancelled.end();
    }
};
