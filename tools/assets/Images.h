#pragma once

#include <filesystem>

namespace assets {

// The stand-alone images: "img/cir_60.png", "img/face_60.png" and "Brenvia_fin/pic_bg.png"
// under the resources folder.
void writeImages(const std::filesystem::path& resources);

} // namespace assets
