/*
 * Cuts a byte stream into lines and gathers them into events, whatever the sizes of the pieces it
 * arrives in. feed() keeps the unfinished tail in _pending and passes each whole line to line(),
 * which collects fields until a blank line sends the event to the handler. Passing a limit sets
 * _overflow, which both methods use as the sign to stop. The handler runs inside feed(), so it
 * must not call feed() or reset() on the same parser.
 */
#include "platform/push/SseParser.h"

namespace platform {

bool SseParser::feed(std::string_view bytes) {
    if (!_overflow.empty()) {
        return false;
    }
    _pending.append(bytes);
    std::size_t start = 0;
    while (_overflow.empty()) {
        const std::size_t end = _pending.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            break;
        }
        // A CR at the very end may be the first half of CRLF: wait for the next byte.
        if (_pending[end] == '\r' && end + 1 == _pending.size()) {
            break;
        }
        if (end - start > _maxField) {
            _overflow = "a line of more than " + std::to_string(_maxField) + " bytes";
            break;
        }
        line(std::string_view(_pending).substr(start, end - start));
        start = end + 1;
        // The wait above guarantees a byte after a CR, so this index is in range.
        if (_pending[end] == '\r' && _pending[start] == '\n') {
            ++start;
        }
    }
    // A line that has not ended yet counts too ("\r" waiting for its "\n" aside).
    if (_overflow.empty() && _pending.size() - start > _maxField + 1) {
        _overflow = "a line of more than " + std::to_string(_maxField) + " bytes";
    }
    if (!_overflow.empty()) {
        _pending.clear();
        _event.clear();
        _data.clear();
        _hasData = false;
        return false;
    }
    _pending.erase(0, start);
    return true;
}

void SseParser::reset() {
    _pending.clear();
    _event.clear();
    _data.clear();
    _hasData = false;
    _overflow.clear();
}

void SseParser::line(std::string_view text) {
    if (text.empty()) {
        // Tests the flag, not the text: a lone "data:" line still makes an event, with empty data.
        if (_hasData) {
            _handler(_event.empty() ? "message" : _event, _data);
        }
        _event.clear();
        _data.clear();
        _hasData = false;
        return;
    }
    if (text.front() == ':') {
        return;
    }
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // Only one space is dropped: "data:  x" gives " x".
    if (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
    }
    if (field == "data") {
        // Counts the joining newline too, before anything is appended, so _data never exceeds the
        // limit.
        if (_data.size() + (_hasData ? 1 : 0) + value.size() > _maxEvent) {
            _overflow = "an event of more than " + std::to_string(_maxEvent) + " bytes";
            return;
        }
        if (_hasData) {
            _data += '\n';
        }
        _data.append(value);
        _hasData = true;
    } else if (field == "event") {
        _event.assign(value);
    }
}

} // namespace platform
