#pragma once

#include "UiFrames.h"

#include <filesystem>

namespace assets {

// Draws every frame, packs them onto one page and writes the page as `<stem>.png` and its
// description as `<stem>.json` (format in docs/atlas-format.md) into `folder`. Duplicate
// names and nine-slice insets that leave no centre are errors.
void writeAtlas(const std::vector<FrameSpec>& frames, const std::filesystem::path& folder,
                const std::string& stem, int pageWidth);

} // namespace assets
