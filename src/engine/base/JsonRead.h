#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <initializer_list>
#include <string>
#include <string_view>

// The one way JSON text from outside becomes values: depth-limited parsing, then checked reads
// where a missing member or one of another type reads as absent.
namespace engine::json {

// Deepest nesting of arrays and objects accepted; far beyond any real message, and shallow
// enough that no reader or later walk over the values runs out of stack.
inline constexpr int kMaxDepth = 64;

// Parses the text into `doc`. On failure `doc` is null, one line naming `source` and the reason
// (a nesting bomb is one of them) is logged, and false is returned. `source` says what the text
// is ("REST reply", a file name); it never holds an address.
bool parse(rapidjson::Document& doc, std::string_view text, std::string_view source);
// The same without the log line: the reason goes to `error`.
bool parseQuietly(rapidjson::Document& doc, std::string_view text, std::string* error = nullptr);

// Passes each SAX event on to the inner handler and refuses nesting deeper than kMaxDepth.
template <class Inner>
class DepthLimit : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimit<Inner>> {
public:
    explicit DepthLimit(Inner& inner) : _inner(inner) {}

    bool Null() { return _inner.Null(); }
    bool Bool(bool b) { return _inner.Bool(b); }
    bool Int(int i) { return _inner.Int(i); }
    bool Uint(unsigned u) { return _inner.Uint(u); }
    bool Int64(int64_t i) { return _inner.Int64(i); }
    bool Uint64(uint64_t u) { return _inner.Uint64(u); }
    bool Double(double d) { return _inner.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
        return _inner.RawNumber(s, n, copy);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) {
        return _inner.String(s, n, copy);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return _inner.Key(s, n, copy); }
    bool StartObject() { return deeper() && _inner.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --_depth;
        return _inner.EndObject(members);
    }
    bool StartArray() { return deeper() && _inner.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --_depth;
        return _inner.EndArray(elements);
    }

    bool tooDeep() const { return _tooDeep; }

private:
    bool deeper() {
        if (_depth >= kMaxDepth) {
            _tooDeep = true;
            return false;
        }
        ++_depth;
        return true;
    }

    Inner& _inner;
    int _depth = 0;
    bool _tooDeep = false;
};

// Runs a SAX handler over the stream with the depth limit (the handler may ask the stream where
// it is). False with the reason in `error` for text that is not JSON, nested too deep, or that
// the handler stopped.
template <unsigned Flags = rapidjson::kParseDefaultFlags, class Handler>
bool parseEvents(rapidjson::MemoryStream& stream, Handler& handler, std::string* error = nullptr) {
    DepthLimit<Handler> limited(handler);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<Flags>(stream, limited);
    if (result) {
        return true;
    }
    if (error != nullptr) {
        *error = limited.tooDeep() ? "nested deeper than " + std::to_string(kMaxDepth) + " levels"
                                   : std::string(rapidjson::GetParseError_En(result.Code())) +
                                         " at offset " + std::to_string(result.Offset());
    }
    return false;
}

template <unsigned Flags = rapidjson::kParseDefaultFlags, class Handler>
bool parseEvents(std::string_view text, Handler& handler, std::string* error = nullptr) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parseEvents<Flags>(stream, handler, error);
}

// The member of an object, or null when the value is not an object or has no such member.
const rapidjson::Value* member(const rapidjson::Value& object, const char* key);
// The string at a path of object members, or null when a step is missing or of another type.
const rapidjson::Value* stringAt(const rapidjson::Value& root,
                                 std::initializer_list<const char*> path);
// Its text, "" when absent.
std::string text(const rapidjson::Value& root, std::initializer_list<const char*> path);
std::string text(const rapidjson::Value& object, const std::string& key);

} // namespace engine::json
