/*
 * Checks the text side of the Socket.IO protocol in both directions. Incoming text is first
 * decoded into a packet with its header fields and a raw payload, and an event payload is then
 * split into its name and first argument. Outgoing calls build whole frames from a namespace, a
 * name and raw JSON. Arguments stay JSON text throughout, so refusing malformed input is as much a
 * part of the contract as the accepted forms.
 */
#include "platform/net/socketio/SocketIOPacket.h"

#include <gtest/gtest.h>

namespace {

using platform::SocketIOPacket;
using Type = SocketIOPacket::Type;

TEST(SocketIOPacket, DecodesEveryField) {
    struct Case {
        const char* text;
        Type type;
        const char* nsp;
        long long ackId;
        int attachments;
        const char* payload;
    };
    // The header is read from left to right: type, attachment count with a dash, namespace up to a
    // comma, ack id, payload. So "212[" is type 2 with ack id 12, and "61-3[" is type 6 with one
    // attachment and ack id 3. An ack id of -1 means none was sent, and a missing namespace
    // becomes "/".
    const Case cases[] = {
        {"0", Type::Connect, "/", -1, 0, ""},
        {"0/1234,{\"sid\":\"x\"}", Type::Connect, "/1234", -1, 0, "{\"sid\":\"x\"}"},
        {"1/1234,", Type::Disconnect, "/1234", -1, 0, ""},
        {"1/1234", Type::Disconnect, "/1234", -1, 0, ""},
        {"2[\"message\",1]", Type::Event, "/", -1, 0, "[\"message\",1]"},
        {"2/a,12[\"ask\"]", Type::Event, "/a", 12, 0, "[\"ask\"]"},
        {"212[\"ask\"]", Type::Event, "/", 12, 0, "[\"ask\"]"},
        {"3/a,7[]", Type::Ack, "/a", 7, 0, "[]"},
        {"4{\"message\":\"no\"}", Type::ConnectError, "/", -1, 0, "{\"message\":\"no\"}"},
        {"52-/a,[\"b\",{\"_placeholder\":true,\"num\":0}]", Type::BinaryEvent, "/a", -1, 2,
         "[\"b\",{\"_placeholder\":true,\"num\":0}]"},
        {"61-3[{\"_placeholder\":true,\"num\":0}]", Type::BinaryAck, "/", 3, 1,
         "[{\"_placeholder\":true,\"num\":0}]"},
    };
    for (const Case& c : cases) {
        SocketIOPacket packet;
        ASSERT_TRUE(SocketIOPacket::decode(c.text, packet)) << c.text;
        EXPECT_EQ(packet.type, c.type) << c.text;
        EXPECT_EQ(packet.nsp, c.nsp) << c.text;
        EXPECT_EQ(packet.ackId, c.ackId) << c.text;
        EXPECT_EQ(packet.attachments, c.attachments) << c.text;
        EXPECT_EQ(packet.payload, c.payload) << c.text;
    }
}

TEST(SocketIOPacket, RefusesWhatIsNoPacket) {
    // Binary types need digits and a dash for the attachment count. The last text carries a
    // 16-digit ack id, which is refused although it would fit a long long.
    for (const char* text :
         {"", "7", "x", "5[\"a\"]", "5-[\"a\"]", "5x-[]", "21234567890123456[]"}) {
        SocketIOPacket packet;
        std::string error;
        EXPECT_FALSE(SocketIOPacket::decode(text, packet, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SocketIOEvent, SplitsNameAndFirstArgumentAsWritten) {
    struct Case {
        const char* payload;
        const char* name;
        const char* first;
    };
    // The name is unescaped, but the first argument is kept exactly as written: 3.5e2 does not
    // become 350 and a string keeps its quotes and escapes. Further arguments are dropped. An
    // absent argument gives an empty text, which differs from "null".
    const Case cases[] = {
        {R"(["message",{"action":"start_game","n":[1,{"x":"]"}]}])", "message",
         R"({"action":"start_game","n":[1,{"x":"]"}]})"},
        {R"(["message","say \"hi\""])", "message", R"("say \"hi\"")"},
        {R"([ "message" , 3.5e2 , "second" ])", "message", "3.5e2"},
        {R"(["message",null])", "message", "null"},
        {R"(["message",[true,false]])", "message", "[true,false]"},
        {R"(["message"])", "message", ""},
        {R"(["caf\u00e9","日本"])", "café", R"("日本")"},
    };
    for (const Case& c : cases) {
        platform::SocketIOEventArguments event;
        ASSERT_TRUE(platform::parseSocketIOEvent(c.payload, event)) << c.payload;
        EXPECT_EQ(event.name, c.name);
        EXPECT_EQ(event.first, c.first) << c.payload;
    }
}

TEST(SocketIOEvent, RefusesPayloadsThatAreNotEvents) {
    // An event needs a string as its first element, nothing after the closing bracket, and valid
    // UTF-8 throughout.
    for (const char* payload :
         {"", "{}", "[]", "[1,2]", "[\"a\",", "[\"a\"] x", "\"a\"", "[\"a\",\"\xff\"]"}) {
        platform::SocketIOEventArguments event;
        std::string error;
        EXPECT_FALSE(platform::parseSocketIOEvent(payload, event, &error)) << payload;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SocketIOEncode, WritesFramesWithTheNamespaceAndRawArgument) {
    // One string serves several calls, so each encode has to replace the earlier frame and not
    // append to it.
    std::string frame;
    ASSERT_TRUE(platform::encodeSocketIOEvent("/1234", "joinGame", R"({"userId":"7"})", frame));
    // The 4 is the Engine.IO message type and the 2 the Socket.IO event type. The default
    // namespace "/" is left out of the frame.
    EXPECT_EQ(frame, R"(42/1234,["joinGame",{"userId":"7"}])");
    // Whitespace around the argument is trimmed, and an empty argument, as in the next call,
    // leaves the name alone in the array.
    ASSERT_TRUE(platform::encodeSocketIOEvent("/", "message", " \"teks\"\n", frame));
    EXPECT_EQ(frame, R"(42["message","teks"])");
    ASSERT_TRUE(platform::encodeSocketIOEvent("/", "a\"b\n", "", frame));
    EXPECT_EQ(frame, R"(42["a\"b\n"])");
    EXPECT_EQ(platform::encodeSocketIOConnect("/"), "40");
    EXPECT_EQ(platform::encodeSocketIOConnect("/1234"), "40/1234,");
    EXPECT_EQ(platform::encodeSocketIODisconnect("/1234"), "41/1234,");
    EXPECT_EQ(platform::encodeSocketIOAck("/1234", 5), "43/1234,5[]");
    EXPECT_EQ(platform::encodeSocketIOAck("/", 5), "435[]");
}

TEST(SocketIOEncode, RefusesArgumentsThatAreNotOneJsonValue) {
    // The argument is placed in the frame as raw text, so "1,2" would turn into two arguments and
    // "[1]]" would close the array too early.
    for (const char* json : {"{", "1,2", "{}]", "[1]]", "abc", "\"\xc3\"", "1 2"}) {
        std::string frame;
        std::string error;
        EXPECT_FALSE(platform::encodeSocketIOEvent("/", "e", json, frame, &error)) << json;
        EXPECT_FALSE(error.empty());
    }
    std::string frame;
    // The name must be valid UTF-8 too. The error text is optional and is left out here.
    EXPECT_FALSE(platform::encodeSocketIOEvent("/", "bad \xff", "1", frame));
}

} // namespace
