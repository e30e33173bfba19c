/*
 * Runs the two network clients against local Node servers that present freshly made self-signed
 * certificates, and checks which connections go through. The Socket.IO test walks a table of
 * served and trusted certificates; the HTTP test has one refused case. Both clients post their
 * callbacks into a MainQueue, so an outcome becomes visible only while runUntil pumps it on the
 * test thread.
 */
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "interop/support/TestCertificate.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/net/socketio/BeastSocketIOClient.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class Recorder : public platform::SocketIODelegate {
public:
    void onConnect(platform::SocketIOClient&) override { connected = true; }
    void onError(platform::SocketIOClient&, const std::string& error) override {
        errors.push_back(error);
    }
    bool connected = false;
    std::vector<std::string> errors;
};

// wss: a certificate must chain to a trusted one and name the host connected to.
TEST(TlsVerification, SocketIOClientVerifiesPeerAndHostName) {
    interop::TestCertificate matching("IP:127.0.0.1");
    interop::TestCertificate otherName("DNS:other.example");
    ASSERT_TRUE(matching.ok() && otherName.ok()) << "the openssl command is needed";
    struct Case {
        const char* name;
        const interop::TestCertificate& served;
        const char* trusted;
        bool connects;
    };
    // Each refused row differs from the accepted one in a single respect: the second serves the
    // same certificate without trusting it, the third trusts what it serves, but that certificate
    // names a DNS host and not 127.0.0.1.
    const Case cases[] = {
        {"trusted, names the host", matching, matching.certFile().c_str(), true},
        {"not trusted", matching, "", false},
        {"trusted, names another host", otherName, otherName.certFile().c_str(), false},
    };
    for (const Case& c : cases) {
        interop::NodeProcess server;
        ASSERT_TRUE(server.start("socketio_server.js",
                                 {"0", "300", "200", c.served.certFile(), c.served.keyFile()}))
            << server.error();
        interop::MainQueue queue;
        Recorder recorder;
        platform::SocketIOOptions options;
        options.extraCaFile = c.trusted;
        // Declared after the queue and the recorder, so it is destroyed before them; it was given
        // a pointer to one and a poster into the other.
        auto client = platform::BeastSocketIOClient::connect(
            "https://127.0.0.1:" + std::to_string(server.port()) + "/tls", &recorder,
            queue.poster(), options);
        // Either outcome ends the wait, so a refusal does not have to use up the 15 s guard time.
        ASSERT_TRUE(queue.runUntil([&] { return recorder.connected || !recorder.errors.empty(); }))
            << c.name;
        EXPECT_EQ(recorder.connected, c.connects) << c.name;
        if (!c.connects) {
            ASSERT_FALSE(recorder.errors.empty()) << c.name;
            // A failure for another reason, such as a refused TCP connection, must not pass as a
            // certificate check.
            EXPECT_NE(recorder.errors[0].find("TLS"), std::string::npos) << recorder.errors[0];
        }
    }
}

// https: a self-signed certificate is refused, there is no way to turn that off.
TEST(TlsVerification, HttpClientRefusesAnUntrustedPeer) {
    // The certificate names the right address, which leaves the missing trust as the reason for
    // the refusal.
    interop::TestCertificate certificate("IP:127.0.0.1");
    ASSERT_TRUE(certificate.ok()) << "the openssl command is needed";
    interop::NodeProcess server;
    ASSERT_TRUE(
        server.start("http_server.js", {"0", certificate.certFile(), certificate.keyFile()}))
        << server.error();
    interop::MainQueue queue;
    platform::CurlHttpClient client(queue.poster());
    std::optional<platform::HttpResponse> answer;
    auto request = std::make_shared<platform::HttpRequest>();
    request->url = "https://127.0.0.1:" + std::to_string(server.port()) + "/status/200";
    request->completion = [&](platform::HttpRequest&, platform::HttpResponse& response) {
        answer = std::move(response);
    };
    client.send(request);
    ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->succeeded);
    EXPECT_EQ(answer->statusCode, -1);
    EXPECT_NE(answer->error.find("certificate"), std::string::npos) << answer->error;
}

} // namespace
