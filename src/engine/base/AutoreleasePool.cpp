/*
 * Queues objects in one process-wide pool and releases them in batches.
 */
#include "engine/base/AutoreleasePool.h"

#include "engine/base/Ref.h"

namespace engine {

AutoreleasePool* AutoreleasePool::getInstance() {
    // Never destroyed: objects still pending at exit stay reachable.
    static AutoreleasePool* instance = new AutoreleasePool();
    return instance;
}

void AutoreleasePool::addObject(Ref* object) {
    if (object) {
        _objects.push_back(object);
    }
}

void AutoreleasePool::clear() {
    std::vector<Ref*> draining;
    // The two swaps leave _objects empty, so a release() that autoreleases more objects cannot
    // disturb the loop below.
    draining.swap(_draining);
    draining.swap(_objects);
    for (Ref* object : draining) {
        object->release();
    }
    draining.clear();
    _draining.swap(draining);
}

} // namespace engine
