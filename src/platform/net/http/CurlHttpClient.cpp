/*
 * One worker thread drives the HTTP transfers through a libcurl multi handle, while the main
 * thread only queues work for it. send copies the request into a Job; the worker's loop starts it,
 * lets curl run it, collects finished transfers and enforces the time-outs. Unless cancelled or
 * cut off by shutdown, a request ends in finish, which builds the response and posts the
 * completion to the main thread. The mutex guards the command queue and the stop flag; the
 * transfers belong to the worker until it is joined. Call send and cancel on the main thread,
 * where completions are read and cleared without a lock.
 */
#include "platform/net/http/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string tooLarge(std::size_t limit) {
    return "reply body larger than the limit of " + std::to_string(limit) + " bytes";
}

// What the worker needs of a request, copied on the main thread when it is sent.
struct Job {
    std::shared_ptr<HttpRequest> request;
    std::string url;
    HttpMethod method = HttpMethod::Get;
    std::vector<std::string> headers;
    std::string body;
    std::string tag;
    std::chrono::seconds connectTimeout{0};
    std::chrono::seconds readTimeout{0};
    std::chrono::seconds totalTimeout{0};
    std::size_t maxBodyBytes = 0;
};

} // namespace

class CurlHttpClient::Worker {
public:
    // The thread starts last, once the multi handle and all members, those declared after _thread
    // included, exist.
    explicit Worker(PostToMain postToMain) : _postToMain(std::move(postToMain)) {
        initCurlOnce();
        _multi = curl_multi_init();
        _thread = std::thread([this] { run(); });
    }

    ~Worker() {
        *_alive = false;
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        curl_multi_wakeup(_multi);
        _thread.join();
        // After the join no other thread touches the transfers. Requests still running or queued
        // get no completion.
        for (Transfer& transfer : _transfers) {
            curl_multi_remove_handle(_multi, transfer.easy);
            transfer.release();
        }
        curl_multi_cleanup(_multi);
    }

    void add(Job job) { enqueue(Command{std::move(job), nullptr}); }

    // The pointer serves only to compare. A new request at a reused address is queued after this
    // abort and so is not hit by it.
    void abort(const HttpRequest* request) { enqueue(Command{{}, request}); }

    // send copies these into each Job, so a change applies to requests sent later, not to those
    // under way.
    std::atomic<int> connectTimeoutSeconds{30};
    std::atomic<int> readTimeoutSeconds{60};
    std::atomic<int> totalTimeoutSeconds{kDefaultTotalTimeoutSeconds};
    std::atomic<std::size_t> maxBodyBytes{kDefaultMaxBodyBytes};

private:
    struct Transfer {
        Job job;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        HttpResponse response;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        Clock::time_point started;
        Clock::time_point lastData;
        bool failed = false;
        std::string failure;

        // Transfer has no destructor, so this must run before it is erased. A second call does
        // nothing, as both curl functions ignore null.
        void release() {
            curl_easy_cleanup(easy);
            curl_slist_free_all(headerList);
            easy = nullptr;
            headerList = nullptr;
        }
    };

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t limit = transfer->job.maxBodyBytes;
        // The body never exceeds a set limit, so the subtraction cannot wrap. With a limit of 1000
        // and 900 bytes held, 100 more fit and 101 fail. Zero means no limit.
        if (limit != 0 && size * count > limit - transfer->response.body.size()) {
            transfer->failed = true;
            transfer->failure = tooLarge(limit);
            // A count other than the one offered makes curl end the transfer; finish then prefers
            // the reason stored here to curl's write error.
            return 0;
        }
        transfer->response.body.append(data, size * count);
        transfer->lastData = Clock::now();
        return size * count;
    }

    static size_t onHeader(char*, size_t size, size_t count, void* user) {
        // Header lines count as received data for the read time-out.
        static_cast<Transfer*>(user)->lastData = Clock::now();
        return size * count;
    }

    // A request to start, or one to abort; kept in one queue so that their order holds.
    struct Command {
        Job job;
        const HttpRequest* abort = nullptr;
    };

    void enqueue(Command command) {
        {
            std::lock_guard lock(_mutex);
            _commands.push_back(std::move(command));
        }
        // A wake-up sent while the worker is not polling makes its next poll return at once, so a
        // command queued just before the poll does not wait.
        curl_multi_wakeup(_multi);
    }

    void run() {
        for (;;) {
            std::vector<Command> commands;
            {
                std::lock_guard lock(_mutex);
                // Checked before the queue, so commands still waiting at shutdown are not started.
                if (_stopping) {
                    return;
                }
                // Swapped out so that the lock is not held during curl work and the main thread
                // does not wait for it.
                commands.swap(_commands);
            }
            for (Command& command : commands) {
                if (command.abort != nullptr) {
                    drop(command.abort);
                } else {
                    start(std::move(command.job));
                }
            }
            int running = 0;
            curl_multi_perform(_multi, &running);
            collectFinished();
            enforceTimeouts();
            // Short waits while transfers run, so that time-outs are noticed promptly.
            curl_multi_poll(_multi, nullptr, 0, _transfers.empty() ? 1000 : 100, nullptr);
        }
    }

    void start(Job job) {
        // finish later erases this entry, so a path that calls failBeforeStart must return at once
        // and not touch transfer again.
        Transfer& transfer = _transfers.emplace_back();
        transfer.job = std::move(job);
        transfer.response.tag = transfer.job.tag;
        transfer.started = transfer.lastData = Clock::now();

        for (const std::string& line : transfer.job.headers) {
            // A break inside a line would put further header lines into the request.
            if (hasLineBreak(line)) {
                return failBeforeStart(transfer, "header line holds a line break");
            }
        }
        CURL* easy = curl_easy_init();
        if (easy == nullptr) {
            return failBeforeStart(transfer, "cannot create a transfer");
        }
        transfer.easy = easy;
        const Job& j = transfer.job;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_URL, j.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed: a 302 ends as a failure with "HTTP status 302".
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // Signals act on the whole process, so curl must not use them for time-outs from a worker
        // thread.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        // Zero leaves curl's own default of 300 seconds in force, unlike the other two time-outs,
        // which zero turns off.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(j.connectTimeout.count()));
        // A declared length over the limit fails before the body is read.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(j.maxBodyBytes));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);

        switch (j.method) {
        case HttpMethod::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Post:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case HttpMethod::Put:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
            break;
        case HttpMethod::Delete:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
        }
        // A POST sets its body even when empty, since curl would otherwise read one from its input
        // callback. A GET's body is not sent.
        if (j.method != HttpMethod::Get && (j.method == HttpMethod::Post || !j.body.empty())) {
            // curl keeps this pointer without copying, so the body must stay in transfer.job until
            // the handle is freed.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, j.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(j.body.size()));
        }

        for (const std::string& line : j.headers) {
            transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
        }
        // No "100-continue" round trip before large bodies.
        transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);

        if (curl_multi_add_handle(_multi, easy) != CURLM_OK) {
            // Nulls the handle first, so that finish does not query or remove one that was never
            // added.
            transfer.release();
            return failBeforeStart(transfer, "cannot start the transfer");
        }
    }

    // Reports a request that never reached the network.
    void failBeforeStart(Transfer& transfer, const char* why) {
        transfer.failed = true;
        transfer.failure = why;
        finish(transfer, CURLE_OK);
    }

    // Removes every transfer of the request, as one sent twice has two. Nothing is found once it
    // has finished; the completion cleared by cancel then keeps the posted answer silent.
    void drop(const HttpRequest* request) {
        for (auto it = _transfers.begin(); it != _transfers.end();) {
            if (it->job.request.get() == request) {
                if (it->easy != nullptr) {
                    curl_multi_remove_handle(_multi, it->easy);
                }
                it->release();
                it = _transfers.erase(it);
            } else {
                ++it;
            }
        }
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(_multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // The result is copied before finish removes the handle, after which message is no
            // longer valid.
            finish(*transfer, message->data.result);
        }
    }

    void enforceTimeouts() {
        const Clock::time_point now = Clock::now();
        for (Transfer& transfer : _transfers) {
            if (transfer.job.totalTimeout.count() != 0 && !transfer.failed &&
                now - transfer.started >= transfer.job.totalTimeout) {
                transfer.failed = true;
                transfer.failure = "no complete reply within the total time-out";
            }
            if (transfer.job.readTimeout.count() == 0 || transfer.failed) {
                continue;
            }
            // The read clock starts once the connection (and its TLS handshake) is up.
            curl_off_t connected = 0;
            curl_off_t secured = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connected);
            curl_easy_getinfo(transfer.easy, CURLINFO_APPCONNECT_TIME_T, &secured);
            // No connection yet, so the connect time-out applies instead.
            if (connected == 0) {
                continue;
            }
            // Both times are microseconds from the start, and secured is 0 for plain http.
            // Connected after 200 ms and secured after 500 ms, a silent server with a 60 s limit
            // fails at about 60.5 s; data received restarts the count.
            const auto upAt =
                transfer.started + std::chrono::microseconds(std::max(connected, secured));
            if (now - std::max(upAt, transfer.lastData) >= transfer.job.readTimeout) {
                transfer.failed = true;
                transfer.failure = "no data received within the read time-out";
            }
        }
        for (auto it = _transfers.begin(); it != _transfers.end();) {
            // Taken first because finish erases the current entry.
            auto next = std::next(it);
            if (it->failed && it->easy != nullptr) {
                finish(*it, CURLE_OPERATION_TIMEDOUT);
            }
            it = next;
        }
    }

    // Hands the response to the main thread and forgets the transfer.
    void finish(Transfer& transfer, CURLcode result) {
        HttpResponse& response = transfer.response;
        long status = 0;
        if (transfer.easy != nullptr) {
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            curl_multi_remove_handle(_multi, transfer.easy);
        }
        response.statusCode = status > 0 ? status : -1;
        // A whole reply with status 404 is complete but not succeeded.
        response.complete = !transfer.failed && result == CURLE_OK && status > 0;
        if (transfer.failed) {
            response.succeeded = false;
            response.error = transfer.failure;
        } else if (result == CURLE_FILESIZE_EXCEEDED) {
            response.succeeded = false;
            response.error = tooLarge(transfer.job.maxBodyBytes);
        } else if (result != CURLE_OK) {
            response.succeeded = false;
            response.error =
                transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer : curl_easy_strerror(result);
        } else if (status < 200 || status > 299) {
            response.succeeded = false;
            response.error = "HTTP status " + std::to_string(status);
        } else {
            response.succeeded = true;
        }
        transfer.release();

        std::shared_ptr<HttpRequest> request = std::move(transfer.job.request);
        _postToMain([request, alive = _alive, response = std::move(response)]() mutable {
            if (!*alive) {
                return;
            }
            // Moved out before the call, so it runs at most once and may itself set a new
            // completion and send the request again.
            HttpRequest::Completion completion = std::move(request->completion);
            request->completion = nullptr;
            if (completion) {
                completion(*request, response);
            }
        });
        for (auto it = _transfers.begin(); it != _transfers.end(); ++it) {
            if (&*it == &transfer) {
                _transfers.erase(it);
                break;
            }
        }
    }

    PostToMain _postToMain;
    // Cleared on the main thread when the client goes; answers already posted then go nowhere.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    CURLM* _multi = nullptr;
    std::thread _thread;
    // Stable addresses: curl holds pointers into each transfer.
    std::list<Transfer> _transfers;

    std::mutex _mutex;
    bool _stopping = false;
    std::vector<Command> _commands;
};

CurlHttpClient::CurlHttpClient(PostToMain postToMain)
    : _worker(std::make_unique<Worker>(std::move(postToMain))) {
}

// Defined here because Worker is complete only from its definition above; destroying it blocks
// until the thread ends.
CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) {
        return;
    }
    Job job;
    job.url = request->url;
    job.method = request->method;
    job.headers = request->headers;
    job.body = request->body;
    job.tag = request->tag;
    job.connectTimeout = std::chrono::seconds(_worker->connectTimeoutSeconds.load());
    job.readTimeout = std::chrono::seconds(_worker->readTimeoutSeconds.load());
    job.totalTimeout = std::chrono::seconds(_worker->totalTimeoutSeconds.load());
    job.maxBodyBytes = _worker->maxBodyBytes.load();
    job.request = std::move(request);
    _worker->add(std::move(job));
}

void CurlHttpClient::cancel(const std::shared_ptr<HttpRequest>& request) {
    if (!request) {
        return;
    }
    // Clearing it here also silences an answer already posted, and its captures are destroyed on
    // this thread.
    request->completion = nullptr;
    _worker->abort(request.get());
}

void CurlHttpClient::setConnectTimeout(int seconds) {
    _worker->connectTimeoutSeconds = std::max(seconds, 0);
}

void CurlHttpClient::setReadTimeout(int seconds) {
    // Negative values count as zero, which turns the read time-out off.
    _worker->readTimeoutSeconds = std::max(seconds, 0);
}

void CurlHttpClient::setTotalTimeout(int seconds) {
    _worker->totalTimeoutSeconds = std::max(seconds, 0);
}

void CurlHttpClient::setMaxBodyBytes(std::size_t bytes) {
    _worker->maxBodyBytes = bytes;
}

} // namespace platform
