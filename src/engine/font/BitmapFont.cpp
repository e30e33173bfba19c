/*
 * Turns a text font description into a BitmapFont and answers glyph, kerning and page lookups on
 * it. Loading reads the whole file and passes the text to parse(), which runs a FontParser over a
 * new font. Each line is split into a tag and its fields, then goes to the handler for that tag.
 * The first error is logged with source and line and ends the parse with null, so callers never
 * get a half-filled font. Checks that depend on several lines wait until the end of the text.
 */
#include "engine/font/BitmapFont.h"

#include "engine/base/Log.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace engine {

namespace {

// The newline is absent because run() splits on it; '\r' counts as space, so files with CRLF line
// ends parse like those with LF.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Puts first in the upper 32 bits, so order matters: (65, 86) and (86, 65) give different keys.
// Widening must come before the shift, as shifting a 32-bit value by 32 is undefined.
std::uint64_t pairKey(std::uint32_t first, std::uint32_t second) {
    return (std::uint64_t{first} << 32) | second;
}

// The key=value pairs of one line after its tag.
struct Fields {
    // The views point into the text given to run(), so whatever the font keeps must be copied into
    // a std::string, as the handlers do.
    std::vector<std::pair<std::string_view, std::string_view>> items;

    // When a key is repeated on a line, the first one wins.
    std::optional<std::string_view> get(std::string_view key) const {
        for (const auto& [k, v] : items) {
            if (k == key) {
                return v;
            }
        }
        return std::nullopt;
    }
};

} // namespace

// Keeps references to the font and the source name, so both must outlive it. The line counters and
// glyph lines are not reset, so use one parser for one run().
class FontParser {
public:
    FontParser(BitmapFont& font, const std::string& source) : _font(font), _source(source) {}

    bool run(std::string_view text) {
        // -1 means no glyph, since 0 is a valid index. This must precede the first char line,
        // because parseChar() calls glyph() to detect duplicates.
        std::fill(_font._latin1.begin(), _font._latin1.end(), -1);
        std::size_t pos = 0;
        while (pos < text.size()) {
            ++_line;
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            if (!parseLine(text.substr(pos, end - pos))) {
                return false;
            }
            // Steps over the newline. For "ab\n" pos becomes 3, the size, so a final newline adds
            // no extra line; without one, pos ends past the size and the loop stops too.
            pos = end + 1;
        }
        return finish();
    }

private:
    bool fail(const std::string& why) { return failAt(_line, why); }

    // Takes the line explicitly because finish() reports problems of earlier lines. The constant
    // false lets callers log and return in one statement.
    bool failAt(int line, const std::string& why) {
        log("font: " + _source + ":" + std::to_string(line) + ": " + why);
        return false;
    }

    bool parseLine(std::string_view line) {
        std::size_t i = 0;
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        const std::size_t tagStart = i;
        while (i < line.size() && !isSpace(line[i])) {
            ++i;
        }
        const std::string_view tag = line.substr(tagStart, i - tagStart);
        if (tag.empty()) {
            return true;
        }
        Fields fields;
        while (i < line.size()) {
            while (i < line.size() && isSpace(line[i])) {
                ++i;
            }
            if (i >= line.size()) {
                break;
            }
            const std::size_t keyStart = i;
            while (i < line.size() && line[i] != '=' && !isSpace(line[i])) {
                ++i;
            }
            // A space also ends the key, so "x = 5" is rejected just like a bare word.
            if (i >= line.size() || line[i] != '=') {
                return fail("expected key=value in a '" + std::string(tag) + "' line");
            }
            const std::string_view key = line.substr(keyStart, i - keyStart);
            ++i;
            std::string_view value;
            // Quotes let a value contain spaces. There are no escapes: the next quote closes the
            // value, and neither quote becomes part of it.
            if (i < line.size() && line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos) {
                    return fail("unterminated quoted value for '" + std::string(key) + "'");
                }
                value = line.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < line.size() && !isSpace(line[i])) {
                    ++i;
                }
                value = line.substr(valueStart, i - valueStart);
            }
            fields.items.emplace_back(key, value);
        }
        if (tag == "info") {
            return parseInfo(fields);
        }
        if (tag == "common") {
            return parseCommon(fields);
        }
        if (tag == "page") {
            return parsePage(fields);
        }
        if (tag == "char") {
            return parseChar(fields);
        }
        if (tag == "kerning") {
            return parseKerning(fields);
        }
        // Other tags, such as "chars", are accepted and ignored, though their fields must still
        // have been well formed to get here.
        return true;
    }

    // Requires the whole value to be a decimal int: "-3" passes, while "12px", "+5", an empty
    // value or one too large for int fails. A missing optional key leaves out at its previous
    // value.
    bool number(const Fields& fields, std::string_view key, int& out, bool required = true) {
        const auto value = fields.get(key);
        if (!value) {
            return required ? fail("missing '" + std::string(key) + "'") : true;
        }
        const char* end = value->data() + value->size();
        const auto result = std::from_chars(value->data(), end, out);
        if (result.ec != std::errc() || result.ptr != end) {
            return fail("bad number '" + std::string(*value) + "' for '" + std::string(key) + "'");
        }
        return true;
    }

    bool codepoint(const Fields& fields, std::string_view key, std::uint32_t& out) {
        int value = 0;
        if (!number(fields, key, value)) {
            return false;
        }
        // Checked while still signed; after the cast, -1 would become 4294967295.
        if (value < 0 || value > 0x10FFFF) {
            return fail("'" + std::string(key) + "' is not a character code");
        }
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    bool parseInfo(const Fields& fields) {
        if (const auto face = fields.get("face")) {
            _font._face = std::string(*face);
        }
        return number(fields, "size", _font._size, false);
    }

    bool parseCommon(const Fields& fields) {
        int pages = 0;
        if (!number(fields, "lineHeight", _font._lineHeight) ||
            !number(fields, "base", _font._base) || !number(fields, "scaleW", _font._scaleW) ||
            !number(fields, "scaleH", _font._scaleH) || !number(fields, "pages", pages)) {
            return false;
        }
        if (_font._lineHeight <= 0) {
            return fail("lineHeight must be positive");
        }
        if (pages <= 0 || pages > 256) {
            return fail("bad page count");
        }
        // An empty name marks a page not yet described. parsePage() refuses empty file names, so
        // finish() can rely on this.
        _font._pages.assign(static_cast<std::size_t>(pages), "");
        // Also serves as the flag that a common line was accepted: lines count from 1, so 0 means
        // none yet.
        _commonLine = _line;
        return true;
    }

    bool parsePage(const Fields& fields) {
        if (_commonLine == 0) {
            return fail("page before common");
        }
        int id = 0;
        if (!number(fields, "id", id)) {
            return false;
        }
        const auto file = fields.get("file");
        if (!file || file->empty()) {
            return fail("page without a file");
        }
        if (id < 0 || static_cast<std::size_t>(id) >= _font._pages.size()) {
            return fail("page id " + std::to_string(id) + " out of range");
        }
        _font._pages[static_cast<std::size_t>(id)] = std::string(*file);
        return true;
    }

    bool parseChar(const Fields& fields) {
        FontGlyph g;
        if (!codepoint(fields, "id", g.id) || !number(fields, "x", g.x) ||
            !number(fields, "y", g.y) || !number(fields, "width", g.width) ||
            !number(fields, "height", g.height) || !number(fields, "xoffset", g.xoffset) ||
            !number(fields, "yoffset", g.yoffset) || !number(fields, "xadvance", g.xadvance) ||
            !number(fields, "page", g.page, false)) {
            return false;
        }
        if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0) {
            return fail("negative glyph rectangle for char " + std::to_string(g.id));
        }
        // Must run before the push below, so that each id has a single glyph and index.
        if (_font.glyph(g.id) != nullptr) {
            return fail("char " + std::to_string(g.id) + " defined twice");
        }
        const int index = static_cast<int>(_font._glyphs.size());
        _font._glyphs.push_back(g);
        // Stays parallel to _glyphs, so finish() can name the line of a faulty glyph.
        _glyphLines.push_back(_line);
        if (g.id < 256) {
            _font._latin1[g.id] = index;
        } else {
            _font._otherGlyphs[g.id] = index;
        }
        return true;
    }

    bool parseKerning(const Fields& fields) {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        int amount = 0;
        if (!codepoint(fields, "first", first) || !codepoint(fields, "second", second) ||
            !number(fields, "amount", amount)) {
            return false;
        }
        // A repeated pair is no error, unlike a repeated char; the last amount stays.
        _font._kernings[pairKey(first, second)] = amount;
        return true;
    }

    // Page numbers and rectangles are checked here because char lines may come before the common
    // line that sets the page count and size.
    bool finish() {
        if (_commonLine == 0) {
            return fail("no 'common' line");
        }
        for (std::size_t i = 0; i < _font._pages.size(); ++i) {
            if (_font._pages[i].empty()) {
                return failAt(_commonLine, "page " + std::to_string(i) + " has no 'page' line");
            }
        }
        for (std::size_t i = 0; i < _font._glyphs.size(); ++i) {
            const FontGlyph& g = _font._glyphs[i];
            if (g.page < 0 || static_cast<std::size_t>(g.page) >= _font._pages.size()) {
                return failAt(_glyphLines[i],
                              "char " + std::to_string(g.id) + " uses a missing page");
            }
            // With scaleW 256 and width 10, x may be at most 246. Subtracting the non-negative
            // width avoids the int overflow that x + width could cause with huge values.
            if (g.x > _font._scaleW - g.width || g.y > _font._scaleH - g.height) {
                return failAt(_glyphLines[i],
                              "char " + std::to_string(g.id) + " lies outside its page");
            }
        }
        return true;
    }

    BitmapFont& _font;
    const std::string& _source;
    int _line = 0;
    int _commonLine = 0;
    std::vector<int> _glyphLines;
};

// The directory is later joined directly to page file names, so it must be empty or end with a
// separator.
std::shared_ptr<BitmapFont> BitmapFont::parse(std::string_view text, const std::string& sourceName,
                                              const std::string& directory) {
    auto font = std::make_shared<BitmapFont>();
    font->_directory = directory;
    FontParser parser(*font, sourceName);
    if (!parser.run(text)) {
        return nullptr;
    }
    return font;
}

std::shared_ptr<BitmapFont> BitmapFont::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log("font: cannot open " + path);
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t slash = path.find_last_of('/');
    // Keeps the slash: "fonts/a.fnt" gives "fonts/". A path without a slash gives an empty
    // directory, leaving page names as written.
    return parse(text, path, slash == std::string::npos ? "" : path.substr(0, slash + 1));
}

std::string BitmapFont::pagePath(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= _pages.size()) {
        return "";
    }
    return _directory + _pages[static_cast<std::size_t>(page)];
}

// The pointer refers to an element of _glyphs, so it is valid only while the font lives and its
// glyph vector is not changed. Null means the font lacks the character.
const FontGlyph* BitmapFont::glyph(std::uint32_t id) const {
    if (id < 256) {
        const int index = _latin1[id];
        return index < 0 ? nullptr : &_glyphs[static_cast<std::size_t>(index)];
    }
    const auto it = _otherGlyphs.find(id);
    return it == _otherGlyphs.end() ? nullptr : &_glyphs[static_cast<std::size_t>(it->second)];
}

int BitmapFont::kerning(std::uint32_t first, std::uint32_t second) const {
    if (_kernings.empty()) {
        return 0;
    }
    const auto it = _kernings.find(pairKey(first, second));
    return it == _kernings.end() ? 0 : it->second;
}

} // namespace engine
