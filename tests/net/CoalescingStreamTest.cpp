// The write-gathering layer under the WebSocket stream, over a loopback TCP connection.
#include "platform/net/socketio/CoalescingStream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Stream = platform::CoalescingStream<boost::beast::tcp_stream>;

struct Loopback {
    net::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)};
    tcp::socket peer{io};
    std::unique_ptr<Stream> stream = std::make_unique<Stream>(io);

    Loopback() {
        stream->next_layer().connect(acceptor.local_endpoint());
        acceptor.accept(peer);
    }
};

TEST(CoalescingStreamTest, CorkedWritesLeaveInOneGoAndArriveWhole) {
    Loopback link;
    link.stream->cork();
    int completed = 0;
    for (const char* part : {"one ", "two ", "three"}) {
        link.stream->async_write_some(net::buffer(std::string(part)),
                                      [&](boost::beast::error_code ec, std::size_t) {
                                          EXPECT_FALSE(ec);
                                          ++completed;
                                      });
    }
    link.stream->uncork();
    std::string received(13, '\0');
    net::async_read(link.peer, net::buffer(received), [](boost::beast::error_code, std::size_t) {});
    link.io.run();
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(received, "one two three");
}

// A connection dropped while a large write is in flight: the flush completes after the stream is
// gone, which must touch nothing of it (the sanitizer build sees a use after free otherwise), and
// the waiting write hears an error.
TEST(CoalescingStreamTest, AStreamDestroyedWithAFlushInFlightCompletesItsWaitersWithAnError) {
    Loopback link;
    std::optional<boost::beast::error_code> result;
    const std::string big(64 * 1024 * 1024, 'x'); // far beyond the socket buffers: stays pending
    link.stream->async_write_some(net::buffer(big),
                                  [&](boost::beast::error_code ec, std::size_t) { result = ec; });
    link.io.poll();
    ASSERT_FALSE(result) << "the peer reads nothing, so the write cannot have finished";
    link.stream.reset();
    link.io.run();
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
}

} // namespace
