#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Incremental parser of a Server-Sent Events stream: feed it bytes as they arrive; each complete
// event's data (its "data:" lines joined by "\n") goes to the handler with the event's name
// ("message" unless an "event:" line names it). Comment lines and other fields are ignored.
class SseParser {
public:
    using Handler = std::function<void(const std::string& event, const std::string& data)>;

    explicit SseParser(Handler handler) : _handler(std::move(handler)) {}

    void feed(std::string_view bytes);
    void reset();

private:
    void line(std::string_view text);

    Handler _handler;
    std::string _pending;
    std::string _event;
    std::string _data;
    bool _hasData = false;
};

} // namespace platform
