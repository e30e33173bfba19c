#pragma once

namespace engine {

// Intrusive reference count. A new object holds one reference; the last release deletes it.
// Engine objects live on the main thread only, so the count is not atomic.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref() = default;

    void retain();
    void release();
    // Hands the caller's reference to the autorelease pool, released after the frame.
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;

private:
    unsigned _referenceCount = 1;
};

} // namespace engine
