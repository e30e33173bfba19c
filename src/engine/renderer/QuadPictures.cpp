/*
 * Keeps finished pixels for quads that are drawn alike again and again. find() looks a key up,
 * stamps it with the current frame number and answers whether to show, fill or skip a kept
 * picture. nextFrame() drops stale entries and then advances that number, so it has to run once
 * per frame.
 */
#include "engine/renderer/QuadPictures.h"

#include "engine/renderer/CairoTexture.h"

#include <string_view>

namespace engine {

static_assert(sizeof(QuadPictures::Key) == 72, "a key has no padding");

// Hashes the raw bytes of the key, which works only while the struct has no padding.
std::size_t QuadPictures::KeyHash::operator()(const Key& key) const {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(&key), sizeof(Key)));
}

QuadPictures::~QuadPictures() {
    for (auto& [key, entry] : _entries) {
        release(entry);
    }
}

void QuadPictures::release(Entry& entry) {
    if (entry.picture.surface) {
        pixman_image_unref(entry.picture.image);
        cairo_surface_destroy(entry.picture.surface);
        _pixels -= static_cast<std::size_t>(entry.picture.width) * entry.picture.height;
        --_kept;
        entry.picture = {};
    }
}

QuadPictures::Answer QuadPictures::find(const Key& key, int width, int height, Picture*& picture) {
    auto [it, added] = _entries.try_emplace(key);
    Entry& entry = it->second;
    const std::uint64_t lastUse = entry.lastUse;
    entry.lastUse = _frame;
    picture = &entry.picture;
    if (entry.picture.surface) {
        return Answer::Show;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // A new key, or one last used before the previous frame, is only noted: with _frame 5, a
    // lastUse of 4 qualifies and 3 does not.
    if (added || lastUse + 1 < _frame || width > kMaxSide || height > kMaxSide ||
        _pixels + pixels > kMaxPixels) {
        return Answer::DrawDirectly;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Answer::DrawDirectly;
    }
    entry.picture = {surface, imageOf(surface), width, height};
    _pixels += pixels;
    ++_kept;
    return Answer::Fill;
}

void QuadPictures::nextFrame() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        // Runs before the increment, so entries used in the frame just ended survive.
        if (it->second.lastUse + 1 < _frame) {
            release(it->second);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
    ++_frame;
}

} // namespace engine
