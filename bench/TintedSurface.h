#pragma once

#include "engine/image/Image.h"
#include "engine/renderer/RenderTypes.h"

#include <cairo.h>

// A cairo surface holding the image premultiplied, each colour channel scaled by the tint.
// The caller destroys it.
cairo_surface_t* createTintedSurface(const engine::Image& image, engine::Tint tint);
