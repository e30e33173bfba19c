#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A Socket.IO packet: what follows the Engine.IO message type "4" in a WebSocket text frame.
// Views point into the decoded text.
struct SocketIOPacket {
    enum class Type {
        Connect = 0,
        Disconnect = 1,
        Event = 2,
        Ack = 3,
        ConnectError = 4,
        BinaryEvent = 5,
        BinaryAck = 6,
    };

    Type type = Type::Event;
    int attachments = 0;      // binary frames that follow a binary packet
    std::string_view nsp;     // "/" when the packet names none
    long long ackId = -1;     // -1 when the sender wants no acknowledgement
    std::string_view payload; // JSON text, possibly empty

    // False with a reason for text that is not a packet.
    static bool decode(std::string_view text, SocketIOPacket& out, std::string* error = nullptr);
};

// The first two members of an event payload ["name", argument, ...].
struct SocketIOEventArguments {
    std::string name;
    // The JSON text of the first argument, as the sender wrote it; empty when there is none.
    std::string_view first;
};

// Checks that the payload is valid JSON (UTF-8 included) of the event form and splits it.
bool parseSocketIOEvent(std::string_view payload, SocketIOEventArguments& out,
                        std::string* error = nullptr);

// Whole Engine.IO frames, namespace "/" written as none. The connect packet carries the auth
// object when one is given (JSON text of an object, not checked).
std::string encodeSocketIOConnect(std::string_view nsp, std::string_view auth = {});
std::string encodeSocketIODisconnect(std::string_view nsp);
// An event with one raw JSON argument (none when json is empty); false when the event name or
// the argument would not make valid JSON.
bool encodeSocketIOEvent(std::string_view nsp, std::string_view event, std::string_view json,
                         std::string& frame, std::string* error = nullptr);
// The checked payload of an emit, ["event",json] (no argument when json is empty); false when
// the event name or the argument would not make valid JSON.
bool encodeSocketIOEventPayload(std::string_view event, std::string_view json, std::string& payload,
                                std::string* error = nullptr);
// The event frame of such a payload asking for acknowledgement `ackId`, with the sequence
// number appended as one more argument: 42<nsp,><ackId>["event",json,sequence].
std::string encodeSocketIOSequencedEvent(std::string_view nsp, long long ackId,
                                         std::string_view payload, std::uint64_t sequence);
// An empty acknowledgement of the packet id.
std::string encodeSocketIOAck(std::string_view nsp, long long ackId);

} // namespace platform
