#pragma once

#include "engine/math/Vec2.h"

#include <cstdint>

namespace engine {

// One finger (or the mouse) from touch-down to touch-up, in design coordinates.
class Touch {
public:
    Touch(int id, std::uint64_t serial, const Vec2& location)
        : _id(id), _serial(serial), _start(location), _previous(location), _location(location) {}

    int getId() const { return _id; }
    const Vec2& getLocation() const { return _location; }
    const Vec2& getPreviousLocation() const { return _previous; }
    const Vec2& getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

    void moveTo(const Vec2& location) {
        _previous = _location;
        _location = location;
    }
    // Unique for the life of the process, unlike the id the input source reuses.
    std::uint64_t getSerial() const { return _serial; }

private:
    int _id;
    std::uint64_t _serial;
    Vec2 _start;
    Vec2 _previous;
    Vec2 _location;
};

} // namespace engine
