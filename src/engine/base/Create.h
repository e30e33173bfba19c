#pragma once

#include <new>
#include <utility>

namespace engine {

// The create idiom: construct, init(args...), autorelease. A false init gives null.
template <typename T, typename... Args> T* createInstance(Args&&... args) {
    T* object = new (std::nothrow) T();
    if (object && object->init(std::forward<Args>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

} // namespace engine
