#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

typedef struct _cairo_surface cairo_surface_t;
typedef union pixman_image pixman_image_t;

namespace engine {

// Quads drawn alike in consecutive frames, kept as finished device pixels: a kept quad is
// composited again with one plain copy instead of being resampled. A quad is kept from its
// second frame on, so that moving ones are not kept at all, and dropped after a frame unused.
class QuadPictures {
public:
    // All that decides a quad's pixels up to a whole-pixel move. Every field is 32 or 64 bits
    // wide (floats by their bits), so that the bytes compare and hash as the value.
    struct Key {
        std::uint64_t texture = 0;
        std::uint64_t generation = 0;
        std::uint32_t source[4] = {};
        std::uint32_t size[2] = {};
        std::uint32_t tint = 0;
        std::uint32_t opacity = 0;
        std::uint32_t linear[4] = {};
        std::int32_t offsetX = 0;
        std::int32_t offsetY = 0;
        bool operator==(const Key&) const = default;
    };
    struct Picture {
        cairo_surface_t* surface = nullptr;
        pixman_image_t* image = nullptr;
        int width = 0;
        int height = 0;
    };
    enum class Answer { DrawDirectly, Fill, Show };

    QuadPictures() = default;
    ~QuadPictures();
    QuadPictures(const QuadPictures&) = delete;
    QuadPictures& operator=(const QuadPictures&) = delete;

    // Show: `picture` holds the quad. Fill: `picture` is new and transparent, to be drawn into
    // and then shown. DrawDirectly: not kept (yet).
    Answer find(const Key& key, int width, int height, Picture*& picture);
    // Starts the next frame, dropping what the last two frames did not use.
    void nextFrame();
    std::size_t size() const { return _kept; }

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        Picture picture;
        std::uint64_t lastUse = 0;
    };

    static constexpr std::size_t kMaxPixels = 8u << 20;
    static constexpr int kMaxSide = 1024;

    void release(Entry& entry);

    std::unordered_map<Key, Entry, KeyHash> _entries;
    std::uint64_t _frame = 1;
    std::size_t _pixels = 0;
    std::size_t _kept = 0;
};

} // namespace engine
