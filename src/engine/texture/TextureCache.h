#pragma once

#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/texture/Texture2D.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Textures by key: a resource path (resolved through FileUtils) or a URL. The cache retains
// what it holds, up to a budget of decoded bytes (4 a pixel): a texture that takes the total
// beyond it drops the least recently used others (added or looked up longest ago) until the
// total fits again or it is alone. A dropped texture lives on in the nodes that show it. Main
// thread only, apart from its own decoding worker.
class TextureCache {
public:
    using Callback = std::function<void(Texture2D*)>;

    static constexpr std::size_t DEFAULT_BYTE_BUDGET = 256u * 1024u * 1024u;

    static TextureCache* getInstance();

    // The texture under `path`, loaded and decoded now when absent. A missing file or a
    // failed decode gives null and one error line; failures are not cached.
    Texture2D* addImage(const std::string& path);
    // Like addImage, with the file read and decoded on a worker thread and `callback` run on
    // the main thread (through the director's queue) with the texture, or null on failure.
    // A texture already cached, or a file that does not exist, calls back at once. Loads of
    // one key in flight are shared.
    void addImageAsync(const std::string& path, Callback callback);
    // A texture of `image` under `key`, replacing what the key held. Null for an empty image.
    Texture2D* addImage(Image image, const std::string& key);
    Texture2D* addImage(const Image* image, const std::string& key);

    Texture2D* getTextureForKey(const std::string& key) const;
    // The key of a cached texture, or "".
    std::string getKeyForTexture(const Texture2D* texture) const;
    void removeTexture(const Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    std::size_t getTextureCount() const { return _textures.size(); }

    // Decoded bytes of the cached textures, and the budget for them (dropping at once what
    // passes a lower one).
    std::size_t getCachedBytes() const { return _cachedBytes; }
    std::size_t getByteBudget() const { return _byteBudget; }
    void setByteBudget(std::size_t bytes);

    // Forgets the asynchronous loads in flight: their callbacks are never called.
    void cancelAsyncLoads();

private:
    struct Job {
        std::string key;
        std::string fullPath;
        std::uint64_t generation = 0;
    };

    struct Entry {
        RefPtr<Texture2D> texture;
        std::size_t bytes = 0;
        // When it was last added or looked up, on the cache's own count.
        mutable std::uint64_t lastUse = 0;
    };

    TextureCache() = default;
    // Drops the least recently used textures other than `keep` while the total passes the
    // budget.
    void fitBudget(const std::string& keep);
    void erase(std::map<std::string, Entry>::iterator entry);
    void startWorker();
    void work();
    void finishAsync(const std::string& key, std::uint64_t generation, Image* image);

    std::map<std::string, Entry> _textures;
    std::size_t _cachedBytes = 0;
    std::size_t _byteBudget = DEFAULT_BYTE_BUDGET;
    mutable std::uint64_t _useClock = 0;
    std::map<std::string, std::vector<Callback>> _pending;
    std::uint64_t _generation = 0;

    std::mutex _jobMutex;
    std::condition_variable _jobReady;
    std::deque<Job> _jobs;
    bool _workerStarted = false;
};

} // namespace engine
