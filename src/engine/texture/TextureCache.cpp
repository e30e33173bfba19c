/*
 * Turns files and pictures into textures shared by key, at once or through one worker thread, and
 * drops old ones to hold a byte budget. An asynchronous request records its callback in _pending
 * and queues a job; the worker reads and decodes, then posts finishAsync to the main thread, which
 * caches the texture and runs the callbacks. The mutex guards the job queue, while textures,
 * pending callbacks and generation are left to the main thread. Code that adds or removes entries
 * must keep _cachedBytes equal to the sum of their bytes.
 */
#include "engine/texture/TextureCache.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace engine {

namespace {

// Takes a path already resolved on the main thread, so the worker does not go through FileUtils.
// An empty file still gives true, which is why work() tests the data as well.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

TextureCache* TextureCache::getInstance() {
    // Never destroyed: its worker thread waits on it until the process ends.
    static TextureCache* instance = new TextureCache();
    return instance;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (Texture2D* cached = getTextureForKey(path)) {
        return cached;
    }
    const std::vector<std::uint8_t> data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.empty()) {
        log("texture cache: cannot read " + (path.empty() ? std::string("an empty path") : path));
        return nullptr;
    }
    Image image;
    if (!image.loadFromMemory(data.data(), data.size(), path)) {
        return nullptr;
    }
    return addImage(std::move(image), path);
}

void TextureCache::addImageAsync(const std::string& path, Callback callback) {
    if (Texture2D* cached = getTextureForKey(path)) {
        if (callback) {
            callback(cached);
        }
        return;
    }
    // An entry marks the key as in flight even when its callback list is empty. A second request
    // finds it, adds its callback and returns without queueing another job.
    auto [entry, fresh] = _pending.try_emplace(path);
    if (callback) {
        entry->second.push_back(std::move(callback));
    }
    if (!fresh) {
        return;
    }
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        log("texture cache: cannot read " + (path.empty() ? std::string("an empty path") : path));
        finishAsync(path, _generation, nullptr);
        return;
    }
    startWorker();
    {
        std::lock_guard<std::mutex> lock(_jobMutex);
        _jobs.push_back({path, fullPath, _generation});
    }
    _jobReady.notify_one();
}

void TextureCache::startWorker() {
    if (_workerStarted) {
        return;
    }
    // Requests come from the main thread, so the flag needs no lock.
    _workerStarted = true;
    std::thread([this] { work(); }).detach();
}

void TextureCache::work() {
    while (true) {
        Job job;
        {
            // The lock covers just taking the job, so new requests can be queued while a file is
            // being decoded. The predicate handles spurious wakeups and jobs queued before the
            // wait began.
            std::unique_lock<std::mutex> lock(_jobMutex);
            _jobReady.wait(lock, [this] { return !_jobs.empty(); });
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        auto image = std::make_shared<Image>();
        std::vector<std::uint8_t> data;
        if (!readFile(job.fullPath, data) || data.empty()) {
            log("texture cache: cannot read " + job.key);
            image.reset();
        } else if (!image->loadFromMemory(data.data(), data.size(), job.key)) {
            image.reset();
        }
        // The shared pointer keeps the lambda copyable and the pixels alive until the main thread
        // runs it. After a failure it is null, which finishAsync takes as no picture.
        Director::getInstance()->performInMainThread(
            [this, key = std::move(job.key), generation = job.generation, image] {
                finishAsync(key, generation, image.get());
            });
    }
}

void TextureCache::finishAsync(const std::string& key, std::uint64_t generation, Image* image) {
    // A load started before cancelAsyncLoads carries an older number, say 0 against 1 now, and is
    // dropped here. Without this test it could answer a newer request for the same key.
    if (generation != _generation) {
        return;
    }
    const auto entry = _pending.find(key);
    if (entry == _pending.end()) {
        return;
    }
    // The callbacks are moved out and the entry erased before they run, so a callback may request
    // the same key again without disturbing this loop.
    const std::vector<Callback> callbacks = std::move(entry->second);
    _pending.erase(entry);
    // A direct addImage may have cached the key meanwhile; that texture is then used instead of
    // being replaced. The reference keeps it alive if a callback removes it from the cache.
    RefPtr<Texture2D> texture(getTextureForKey(key));
    if (!texture && image) {
        texture = RefPtr<Texture2D>(addImage(std::move(*image), key));
    }
    for (const Callback& callback : callbacks) {
        callback(texture.get());
    }
}

Texture2D* TextureCache::addImage(Image image, const std::string& key) {
    Texture2D* texture = Texture2D::create(std::move(image));
    if (!texture) {
        return nullptr;
    }
    // The old entry goes through erase so that its bytes leave the total before the new ones are
    // added.
    if (const auto old = _textures.find(key); old != _textures.end()) {
        erase(old);
    }
    // Widening before multiplying avoids int overflow. A 512 by 256 picture counts as 524288
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(texture->getPixelsWide()) *
                              static_cast<std::size_t>(texture->getPixelsHigh()) * 4u;
    _textures[key] = {RefPtr<Texture2D>(texture), bytes, ++_useClock};
    _cachedBytes += bytes;
    fitBudget(key);
    return texture;
}

void TextureCache::setByteBudget(std::size_t bytes) {
    _byteBudget = bytes;
    fitBudget("");
}

// Each round scans for the smallest lastUse and drops that entry. With a budget of 100 and entries
// of 40 used at 1, 2 and 3, the total of 120 loses the first and stops at 80.
void TextureCache::fitBudget(const std::string& keep) {
    while (_cachedBytes > _byteBudget) {
        auto oldest = _textures.end();
        for (auto entry = _textures.begin(); entry != _textures.end(); ++entry) {
            if (entry->first != keep &&
                (oldest == _textures.end() || entry->second.lastUse < oldest->second.lastUse)) {
                oldest = entry;
            }
        }
        // Nothing but the kept entry is left, so the total may stay above the budget.
        if (oldest == _textures.end()) {
            return;
        }
        erase(oldest);
    }
}

void TextureCache::erase(std::map<std::string, Entry>::iterator entry) {
    _cachedBytes -= entry->second.bytes;
    _textures.erase(entry);
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    if (!image) {
        logError("texture cache: no picture for " + key);
        return nullptr;
    }
    return addImage(Image(*image), key);
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    const auto it = _textures.find(key);
    if (it == _textures.end()) {
        return nullptr;
    }
    // A lookup counts as a use and delays eviction, which is why the clock and lastUse are mutable
    // in this const method.
    it->second.lastUse = ++_useClock;
    return it->second.texture.get();
}

std::string TextureCache::getKeyForTexture(const Texture2D* texture) const {
    for (const auto& [key, cached] : _textures) {
        if (cached.texture.get() == texture) {
            return key;
        }
    }
    return "";
}

void TextureCache::removeTexture(const Texture2D* texture) {
    for (auto entry = _textures.begin(); entry != _textures.end();) {
        // Erasing invalidates the iterator, so the next one is taken first.
        const auto next = std::next(entry);
        if (entry->second.texture.get() == texture) {
            erase(entry);
        }
        entry = next;
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    if (const auto entry = _textures.find(key); entry != _textures.end()) {
        erase(entry);
    }
}

void TextureCache::removeAllTextures() {
    _textures.clear();
    // clear() bypasses erase, so the total is reset by hand. Loads in flight are untouched and can
    // fill the cache again.
    _cachedBytes = 0;
}

// Queued jobs still run, but their results no longer match the generation. Clearing _pending lets
// a new request for the same key queue a fresh job.
void TextureCache::cancelAsyncLoads() {
    ++_generation;
    _pending.clear();
}

} // namespace engine
