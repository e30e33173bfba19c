#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Incremental parser of a Server-Sent Events stream: feed it bytes as they arrive; each complete
// event's data (its "data:" lines joined by "\n") goes to the handler with the event's name
// ("message" unless an "event:" line names it). Comment lines and other fields are ignored.
// A line longer than the field limit, or an event whose data grows beyond the event limit, ends
// the parse: feed() then returns false and ignores everything until reset(), and the stream is
// the caller's to drop.
class SseParser {
public:
    using Handler = std::function<void(const std::string& event, const std::string& data)>;

    static constexpr std::size_t MAX_FIELD_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_EVENT_BYTES = 1024 * 1024;

    explicit SseParser(Handler handler, std::size_t maxField = MAX_FIELD_BYTES,
                       std::size_t maxEvent = MAX_EVENT_BYTES)
        : _handler(std::move(handler)), _maxField(maxField), _maxEvent(maxEvent) {}

    // False once a limit was passed (by these bytes or earlier ones).
    [[nodiscard]] bool feed(std::string_view bytes);
    void reset();
    // What passed its limit: "" while none did.
    const std::string& overflow() const { return _overflow; }

private:
    void line(std::string_view text);

    Handler _handler;
    const std::size_t _maxField;
    const std::size_t _maxEvent;
    std::string _pending;
    std::string _event;
    std::string _data;
    bool _hasData = false;
    std::string _overflow;
};

} // namespace platform
