#pragma once

namespace engine {

// A node whose drawing follows a percentage, such as a radial progress timer.
class ProgressTarget {
public:
    virtual ~ProgressTarget() = default;
    virtual void setPercentage(float percentage) = 0;
    virtual float getPercentage() const = 0;
};

} // namespace engine
