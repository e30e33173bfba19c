/*
 * Checks how a server URL is taken apart into what a Socket.IO connection needs: TLS or not, host,
 * port, namespace, Host field and request target. One table holds URLs with each expected part,
 * the other holds URLs that must be refused with an error text.
 */
#include "platform/net/socketio/SocketIOUrl.h"

#include <gtest/gtest.h>

namespace {

using platform::SocketIOUrl;

TEST(SocketIOUrl, TakesTheNamespaceFromThePath) {
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        const char* port;
        const char* nsp;
        const char* hostField;
        const char* target;
    };
    // The page's path becomes the namespace, so the request goes to this fixed path; a query is
    // appended to it, and a fragment is dropped.
    const char* base = "/socket.io/?EIO=4&transport=websocket";
    // A default port is left out of the Host field even when the URL spells it out, and IPv6
    // brackets stay there but not in host.
    const Case cases[] = {
        {"http://127.0.0.1:3000/1234", false, "127.0.0.1", "3000", "/1234", "127.0.0.1:3000", base},
        {"http://host", false, "host", "80", "/", "host", base},
        {"HTTPS://host/", true, "host", "443", "/", "host", base},
        {"wss://host:443/a/b/", true, "host", "443", "/a/b", "host", base},
        {"ws://host:8080/x?token=1#frag", false, "host", "8080", "/x", "host:8080",
         "/socket.io/?EIO=4&transport=websocket&token=1"},
        {"http://[::1]:3000/g", false, "::1", "3000", "/g", "[::1]:3000", base},
        {"http://host?x=1", false, "host", "80", "/", "host",
         "/socket.io/?EIO=4&transport=websocket&x=1"},
    };
    for (const Case& c : cases) {
        SocketIOUrl url;
        std::string error;
        ASSERT_TRUE(SocketIOUrl::parse(c.url, url, &error)) << c.url << ": " << error;
        EXPECT_EQ(url.secure, c.secure) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.nsp, c.nsp) << c.url;
        EXPECT_EQ(url.hostField, c.hostField) << c.url;
        EXPECT_EQ(url.target, c.target) << c.url;
    }
}

TEST(SocketIOUrl, RefusesUrlsItCannotUse) {
    // A comma ends the namespace in a packet, as in "40/7,", so a path cannot contain one.
    for (const char* text :
         {"", "host:3000/1234", "ftp://host/", "http://", "http://:3000/", "http://user:pw@host/",
          "http://host:0/", "http://host:65536/", "http://host:12a/", "http://[::1/",
          "http://[::1]x/", "http://host/a,b", "http://host/a b", "http://host/\x01"}) {
        SocketIOUrl url;
        std::string error;
        EXPECT_FALSE(SocketIOUrl::parse(text, url, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
