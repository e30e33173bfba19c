#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Ref;

// Holds one reference per autorelease call until clear(); the director clears it after
// every frame.
class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();

    void addObject(Ref* object);
    // Releases what was added before the call; objects autoreleased meanwhile stay for the
    // next clear.
    void clear();
    std::size_t size() const { return _objects.size(); }

private:
    AutoreleasePool() = default;

    std::vector<Ref*> _objects;
    std::vector<Ref*> _draining;
};

} // namespace engine
