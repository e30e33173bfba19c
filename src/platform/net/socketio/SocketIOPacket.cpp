/*
 * Translates between Socket.IO text packets and their parts, without keeping state between calls.
 * Incoming text is first split by the packet decoder, which leaves the payload unparsed; an
 * event's payload then goes through the event parser. Outgoing events are built as text and
 * scanned by that same JSON scanner before they are accepted. The scanner only notes byte
 * positions, so arguments are cut out of or pasted into the text unchanged, never rebuilt from
 * parsed values. Decoded views stay valid only as long as the text they were cut from.
 */
#include "platform/net/socketio/SocketIOPacket.h"

#include "engine/base/JsonRead.h"
#include "platform/net/socketio/Utf8Check.h"

#include <cstdio>

namespace platform {

namespace {

// Lets a failing check report and return in one statement; a null error means the caller wants no
// reason.
bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Records where each member of the root array ends, and the first member's text if a string.
class EventScanner : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventScanner> {
public:
    explicit EventScanner(const rapidjson::MemoryStream& stream) : _stream(stream) {}

    bool Null() { return ended(false); }
    bool Bool(bool) { return ended(false); }
    bool Int(int) { return ended(false); }
    bool Uint(unsigned) { return ended(false); }
    bool Int64(int64_t) { return ended(false); }
    bool Uint64(uint64_t) { return ended(false); }
    bool Double(double) { return ended(false); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return ended(false); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        // Only a string directly inside the root, before any other member has ended, is the name.
        // Strings in nested values arrive at a greater depth.
        if (_depth == 1 && _members == 0) {
            name.assign(text, length);
        }
        return ended(true);
    }
    // A key is not a member of its own; the value after it is what ends.
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
    bool StartObject() { return opened(false); }
    bool EndObject(rapidjson::SizeType) {
        // Stepping out first makes a nested container count as one member of the level around it,
        // so [1,2] inside the root is a single argument.
        --_depth;
        return ended(false);
    }
    bool StartArray() { return opened(true); }
    bool EndArray(rapidjson::SizeType) {
        --_depth;
        return _depth == 0 ? true : ended(false);
    }

    std::string name;
    bool nameIsString = false;
    bool rootIsArray = false;
    // Offsets just past the first and second members. For ["a",1] they are 4 and 6; firstEnd stays
    // 0 when there is no second member.
    size_t nameEnd = 0;
    size_t firstEnd = 0;

private:
    bool opened(bool array) {
        if (_depth == 0) {
            rootIsArray = array;
        }
        ++_depth;
        return true;
    }

    bool ended(bool isString) {
        if (_depth == 1) {
            if (_members == 0) {
                nameIsString = isString;
                nameEnd = _stream.Tell();
            } else if (_members == 1) {
                firstEnd = _stream.Tell();
            }
            ++_members;
        }
        return true;
    }

    const rapidjson::MemoryStream& _stream;
    int _depth = 0;
    int _members = 0;
};

// Checks the whole text as UTF-8 in one fast pass first: the parser's own check goes through
// every character of every string one by one.
bool scan(std::string_view text, rapidjson::MemoryStream& stream, EventScanner& scanner,
          std::string* why = nullptr) {
    if (!isUtf8(text)) {
        if (why != nullptr) {
            *why = "text that is not UTF-8";
        }
        return false;
    }
    return engine::json::parseEvents(stream, scanner, why);
}

// The comma separates the namespace from what follows: "/1234" turns "42" into "42/1234,", while
// "/" or an empty name adds nothing.
void appendNamespace(std::string& frame, std::string_view nsp) {
    if (nsp != "/" && !nsp.empty()) {
        frame.append(nsp);
        frame.push_back(',');
    }
}

void appendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

bool appendEventPayload(std::string& frame, std::string_view event, std::string_view json,
                        std::string* error) {
    // Outer whitespace is cut so that the argument's end can be compared exactly with the closing
    // bracket below. Text of whitespace alone counts as no argument.
    const size_t first = json.find_first_not_of(" \t\r\n");
    json = first == std::string_view::npos
               ? std::string_view()
               : json.substr(first, json.find_last_not_of(" \t\r\n") + 1 - first);
    frame.reserve(frame.size() + event.size() + json.size() + 8);
    // The frame may already hold a packet prefix, which is not JSON, so only what is added from
    // here on is scanned.
    const size_t payloadStart = frame.size();
    frame.push_back('[');
    appendQuoted(frame, event);
    if (!json.empty()) {
        frame.push_back(',');
        frame.append(json);
    }
    frame.push_back(']');

    // One pass checks the name and the argument, UTF-8 included: the server drops the whole
    // connection on a frame it cannot parse.
    const std::string_view payload = std::string_view(frame).substr(payloadStart);
    rapidjson::MemoryStream stream(payload.data(), payload.size());
    EventScanner scanner(stream);
    // The argument must end right before the final bracket. With event "a" and json "1,2" the
    // payload ["a",1,2] is valid JSON, but firstEnd is 6 and the bracket is at 8, so it is
    // refused.
    if (!scan(payload, stream, scanner) ||
        (!json.empty() && scanner.firstEnd != payload.size() - 1)) {
        // This clears the prefix the caller wrote as well, so a failed encoding leaves an empty
        // string instead of half a frame.
        frame.clear();
        return fail(error, "emit argument is not one JSON value");
    }
    return true;
}

} // namespace

// Reads the optional fields in wire order: type, attachment count, namespace, acknowledgement id,
// then the rest as payload. out is written only on success.
bool SocketIOPacket::decode(std::string_view text, SocketIOPacket& out, std::string* error) {
    if (text.empty() || text[0] < '0' || text[0] > '6') {
        return fail(error, "unknown Socket.IO packet type");
    }
    SocketIOPacket packet;
    packet.type = static_cast<Type>(text[0] - '0');
    size_t pos = 1;
    if (packet.type == Type::BinaryEvent || packet.type == Type::BinaryAck) {
        const size_t dash = text.find('-', pos);
        // Six digits at most keep the count within an int. A dash found further on, inside the
        // payload, fails here or at the digit check: 5["a-b"] stops at the bracket.
        if (dash == std::string_view::npos || dash == pos || dash - pos > 6) {
            return fail(error, "binary packet without an attachment count");
        }
        for (size_t i = pos; i < dash; ++i) {
            if (!isDigit(text[i])) {
                return fail(error, "bad attachment count");
            }
            packet.attachments = packet.attachments * 10 + (text[i] - '0');
        }
        pos = dash + 1;
    }
    packet.nsp = "/";
    if (pos < text.size() && text[pos] == '/') {
        const size_t comma = text.find(',', pos);
        // Without a comma the namespace runs to the end and the payload is empty, as in "1/1234".
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        packet.nsp = text.substr(pos, end - pos);
        pos = comma == std::string_view::npos ? text.size() : comma + 1;
    }
    const size_t digitsStart = pos;
    while (pos < text.size() && isDigit(text[pos])) {
        // Fifteen digits fit a long long, so the accumulation below cannot overflow.
        if (pos - digitsStart >= 15) {
            return fail(error, "acknowledgement id too long");
        }
        // The first digit replaces the -1 that means no id: "12" goes from -1 to 1 to 12.
        packet.ackId = (packet.ackId < 0 ? 0 : packet.ackId * 10) + (text[pos] - '0');
        ++pos;
    }
    packet.payload = text.substr(pos);
    out = packet;
    return true;
}

// out is left alone on failure. On success out.first points into payload, and arguments after the
// first are checked as JSON but not returned.
bool parseSocketIOEvent(std::string_view payload, SocketIOEventArguments& out, std::string* error) {
    rapidjson::MemoryStream stream(payload.data(), payload.size());
    EventScanner scanner(stream);
    std::string why;
    if (!scan(payload, stream, scanner, &why)) {
        return fail(error, "event payload is not JSON: " + why);
    }
    if (!scanner.rootIsArray || !scanner.nameIsString) {
        return fail(error, "event payload is not an array starting with the event name");
    }
    out.name = std::move(scanner.name);
    out.first = {};
    if (scanner.firstEnd != 0) {
        size_t start = scanner.nameEnd;
        // Only a comma and whitespace can stand between two members of valid JSON. In ["a", 1] the
        // start moves from 4 to 6 and firstEnd is 7, leaving "1".
        while (start < scanner.firstEnd &&
               (payload[start] == ',' || payload[start] == ' ' || payload[start] == '\t' ||
                payload[start] == '\n' || payload[start] == '\r')) {
            ++start;
        }
        out.first = payload.substr(start, scanner.firstEnd - start);
    }
    return true;
}

std::string encodeSocketIOConnect(std::string_view nsp, std::string_view auth) {
    std::string frame = "40";
    appendNamespace(frame, nsp);
    frame.append(auth);
    return frame;
}

std::string encodeSocketIODisconnect(std::string_view nsp) {
    std::string frame = "41";
    appendNamespace(frame, nsp);
    return frame;
}

bool encodeSocketIOEvent(std::string_view nsp, std::string_view event, std::string_view json,
                         std::string& frame, std::string* error) {
    frame = "42";
    appendNamespace(frame, nsp);
    return appendEventPayload(frame, event, json, error);
}

// The payload carries no prefix or id, so it can be kept and framed again for a later connection.
bool encodeSocketIOEventPayload(std::string_view event, std::string_view json, std::string& payload,
                                std::string* error) {
    payload.clear();
    return appendEventPayload(payload, event, json, error);
}

// Expects a payload made by encodeSocketIOEventPayload. Id 3 and sequence 7 turn ["a",1] into
// 423["a",1,7] in the "/" namespace; for an event without argument the sequence becomes the first
// one, ["a",7].
std::string encodeSocketIOSequencedEvent(std::string_view nsp, long long ackId,
                                         std::string_view payload, std::uint64_t sequence) {
    std::string frame;
    // Room for the packet's type, both numbers and the punctuation.
    frame.reserve(nsp.size() + payload.size() + 48);
    frame = "42";
    appendNamespace(frame, nsp);
    frame += std::to_string(ackId);
    // Drops the closing bracket, which is put back after the sequence. The name is always present
    // before it, so the comma that follows is valid.
    frame.append(payload.substr(0, payload.empty() ? 0 : payload.size() - 1));
    frame.push_back(',');
    frame += std::to_string(sequence);
    frame.push_back(']');
    return frame;
}

std::string encodeSocketIOAck(std::string_view nsp, long long ackId) {
    std::string frame = "43";
    appendNamespace(frame, nsp);
    frame += std::to_string(ackId);
    frame += "[]";
    return frame;
}

} // namespace platform
