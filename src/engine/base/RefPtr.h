/*
 * Ties a reference count to pointer lifetime: construction from a raw pointer or a copy retains,
 * destruction releases, and a move passes the reference on without touching the count.
 */
#pragma once

#include <utility>

namespace engine {

// Holds one reference to a Ref-counted object.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    // Adds a reference instead of taking over the caller's, so a newly created object with count 1
    // stands at 2 until its creator releases.
    RefPtr(T* object) : _object(object) {
        if (_object) {
            _object->retain();
        }
    }
    RefPtr(const RefPtr& other) : RefPtr(other._object) {}
    RefPtr(RefPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    // The parameter leaves with the old pointer and releases it, which also makes self-assignment
    // work.
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~RefPtr() {
        if (_object) {
            _object->release();
        }
    }

    void reset(T* object = nullptr) { RefPtr(object).swap(*this); }
    void swap(RefPtr& other) noexcept { std::swap(_object, other._object); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a._object == b._object; }

private:
    T* _object = nullptr;
};

} // namespace engine
