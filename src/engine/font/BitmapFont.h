#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// One character of a bitmap font, in texture pixels of its page.
struct FontGlyph {
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int xoffset = 0;
    int yoffset = 0;
    int xadvance = 0;
    int page = 0;
};

// An AngelCode BMFont text (.fnt) description: metrics, page files, characters, kerning.
class BitmapFont {
public:
    // Null on a malformed description, with one error line naming `sourceName` and the line.
    // Page files are resolved against `directory` (may be empty).
    static std::shared_ptr<BitmapFont> parse(std::string_view text, const std::string& sourceName,
                                             const std::string& directory = "");
    static std::shared_ptr<BitmapFont> loadFile(const std::string& path);

    const std::string& face() const { return _face; }
    int size() const { return _size; }
    int lineHeight() const { return _lineHeight; }
    int base() const { return _base; }
    int scaleW() const { return _scaleW; }
    int scaleH() const { return _scaleH; }
    // Page files as written in the description, and resolved against the font's folder.
    const std::vector<std::string>& pageFiles() const { return _pages; }
    std::string pagePath(int page) const;

    const FontGlyph* glyph(std::uint32_t id) const;
    int kerning(std::uint32_t first, std::uint32_t second) const;
    std::size_t glyphCount() const { return _glyphs.size(); }

private:
    friend class FontParser;

    std::string _face;
    int _size = 0;
    int _lineHeight = 0;
    int _base = 0;
    int _scaleW = 0;
    int _scaleH = 0;
    std::string _directory;
    std::vector<std::string> _pages;
    std::vector<FontGlyph> _glyphs;
    std::array<int, 256> _latin1{};
    std::unordered_map<std::uint32_t, int> _otherGlyphs;
    std::unordered_map<std::uint64_t, int> _kernings;
};

} // namespace engine
