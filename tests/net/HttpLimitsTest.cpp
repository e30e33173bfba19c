// The HTTP client's caps against a local server that answers slowly or at length.
#include "interop/support/MainQueue.h"
#include "platform/net/http/CurlHttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::CurlHttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

// One connection at a time on a loopback port. The request's path picks the answer:
//   /trickle/<ms>     200 with a declared 100 000 bytes, one byte every <ms> ms
//   /sized/<n>        200 with a declared body of n bytes
//   /chunked/<n>      200 with n bytes in chunks of 64 KiB and no declared length
class LocalServer {
public:
    // Port 0 lets the system choose a free port, and `getsockname` reads back which one it was.
    // The socket listens before the thread starts, so a client that connects early waits in the
    // backlog and is not refused.
    LocalServer() {
        _listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(_listener, 8);
        socklen_t length = sizeof address;
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    // The order matters for the join: the flag ends a trickle loop, and the shutdown makes a
    // blocked `accept` return with an error. Without these the thread could stay in either place
    // and the join would hang.
    ~LocalServer() {
        _stopping = true;
        shutdown(_listener, SHUT_RDWR);
        close(_listener);
        _thread.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    // Bytes of body written before the client went away.
    std::atomic<std::size_t> written{0};

private:
    void serve() {
        while (!_stopping) {
            const int peer = accept(_listener, nullptr, nullptr);
            if (peer < 0) {
                return;
            }
            answer(peer);
            close(peer);
        }
    }

    // Returns false when the client has gone or when not all bytes were taken, and callers use
    // that to stop sending. MSG_NOSIGNAL is needed because writing to a closed connection would
    // otherwise raise SIGPIPE and end the test process.
    bool put(int peer, const std::string& bytes) {
        if (send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        return true;
    }

    void answer(int peer) {
        std::string head;
        char c = 0;
        // Reads byte by byte up to the blank line that ends the request head, or until the client
        // closes.
        while (head.find("\r\n\r\n") == std::string::npos && recv(peer, &c, 1, 0) == 1) {
            head.push_back(c);
        }
        // The 4 skips "GET ", so other methods would be cut wrongly. "GET /trickle/100 HTTP/1.1"
        // gives the path "/trickle/100", the kind "trickle" and the number 100.
        const std::string path = head.substr(4, head.find(' ', 4) - 4);
        const std::size_t slash = path.find('/', 1);
        const std::string kind = path.substr(1, slash - 1);
        const std::size_t number = std::stoul(path.substr(slash + 1));
        // The count starts again with each request, so a test reads the figure for its latest
        // fetch.
        written = 0;
        if (kind == "trickle") {
            put(peer, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            // At 100 ms a byte the declared length would take close to three hours, so this ends
            // through a failed send or the stopping flag.
            while (!_stopping && put(peer, "x")) {
                ++written;
                std::this_thread::sleep_for(std::chrono::milliseconds(number));
            }
        } else if (kind == "sized") {
            put(peer, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(number) + "\r\n\r\n");
            sendBody(peer, number, false);
        } else {
            put(peer, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            sendBody(peer, number, true);
        }
    }

    // Sends the body in blocks of 64 KiB and a shorter last one: 1048577 bytes make 16 full blocks
    // and one single byte. It gives up at the first failed send, which leaves `written` below the
    // size asked for.
    void sendBody(int peer, std::size_t size, bool chunked) {
        const std::string block(64 * 1024, 'b');
        for (std::size_t left = size; left > 0;) {
            const std::size_t n = std::min(left, block.size());
            std::string piece = block.substr(0, n);
            if (chunked) {
                char length[16];
                // A chunk starts with its length in hexadecimal, so a full block is announced as
                // "10000".
                std::snprintf(length, sizeof length, "%zx\r\n", n);
                piece = length + piece + "\r\n";
            }
            if (!put(peer, piece)) {
                return;
            }
            // Counts body bytes without the chunk framing. They were accepted by the socket, which
            // does not mean the client has read them.
            written += n;
            left -= n;
        }
        // The zero-length chunk marks the end of the body. Without it the client could not tell a
        // complete reply from a broken one.
        if (chunked) {
            put(peer, "0\r\n\r\n");
        }
    }

    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

class HttpLimitsTest : public ::testing::Test {
protected:
    // Turns the asynchronous request into a blocking call by running the queue until the
    // completion has stored its response, for at most 20 seconds. On a time-out the test is marked
    // as failed and a default response is returned.
    HttpResponse fetch(const std::string& path) {
        auto request = std::make_shared<HttpRequest>();
        request->url = server.url(path);
        std::unique_ptr<HttpResponse> got;
        request->completion = [&](HttpRequest&, HttpResponse& response) {
            got = std::make_unique<HttpResponse>(std::move(response));
        };
        client.send(request);
        EXPECT_TRUE(queue.runUntil([&] { return got != nullptr; }, 20s)) << path;
        return got ? *got : HttpResponse{};
    }

    // Members are destroyed in reverse order, so the client goes first, while the queue it posts
    // to and the server it talks to still exist.
    LocalServer server;
    interop::MainQueue queue;
    CurlHttpClient client{queue.poster()};
};

TEST_F(HttpLimitsTest, ATricklingServerIsCutAtTheTotalTimeOut) {
    // A byte every 100 ms never leaves the connection idle for the one second of the read
    // time-out, so just the total time-out can end this request. The lower bound of 2 s below
    // would catch the read time-out firing instead.
    client.setReadTimeout(1);
    client.setTotalTimeout(2);
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = fetch("/trickle/100");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(response.succeeded);
    EXPECT_EQ(response.error, "no complete reply within the total time-out");
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 5s);
    EXPECT_GT(server.written.load(), 5u) << "the server kept sending, so the read time-out held";
}

TEST_F(HttpLimitsTest, BodiesOverTheLimitFailTheRequest) {
    client.setMaxBodyBytes(1024 * 1024);
    struct Case {
        const char* path;
        // The limit is inclusive: 1048576 bytes pass and one more fails. The chunked paths declare
        // no length, so there the client has to notice the excess while it receives.
        bool succeeded;
    } cases[] = {
        {"/sized/1048576", true},    {"/chunked/1048576", true},   {"/sized/1048577", false},
        {"/chunked/1048577", false}, {"/chunked/67108864", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResponse response = fetch(c.path);
        EXPECT_EQ(response.succeeded, c.succeeded) << response.error;
        if (c.succeeded) {
            EXPECT_EQ(response.body.size(), 1048576u);
        } else {
            EXPECT_EQ(response.error, "reply body larger than the limit of 1048576 bytes");
            EXPECT_TRUE(response.body.size() <= 1048576u);
        }
    }
    // Refers to the last case, the 64 MiB one. The margin above the 1 MiB limit leaves room for
    // bytes that the socket buffers took before the client hung up.
    EXPECT_LT(server.written.load(), 8u * 1024 * 1024) << "the 64 MiB body was not read to its end";

    // The default limit lies at 16 MiB, again inclusive: 16777216 bytes pass and 16777217 fail.
    client.setMaxBodyBytes(CurlHttpClient::kDefaultMaxBodyBytes);
    EXPECT_TRUE(fetch("/chunked/16777216").succeeded);
    EXPECT_FALSE(fetch("/sized/16777217").succeeded);
}

} // namespace
