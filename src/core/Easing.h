#pragma once

// Ease-out equations: elapsed time t, start value b, change c, duration d.
namespace easing {

float easeOutQuad(float t, float b, float c, float d);
float easeOutQuart(float t, float b, float c, float d);
float easeOutBounce(float t, float b, float c, float d);

} // namespace easing
