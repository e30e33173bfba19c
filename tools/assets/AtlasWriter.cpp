/*
 * Turns a list of frame specs into one texture page and a JSON description of it. The specs are
 * checked first, then their sizes go to packShelves(), and each frame is drawn on a canvas of its
 * own and copied to its place. The PNG is written before the JSON, which takes its coordinates
 * from the same packed page. Sizes, places and frames share one index order throughout.
 */
#include "AtlasWriter.h"

#include "Canvas.h"
#include "ShelfPacker.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <set>
#include <stdexcept>

namespace assets {
namespace {

// Neighbours share one gap, so they lie 2 pixels apart, not 4.
constexpr int frameGap = 2;

// Runs before anything is drawn or written, so a bad list leaves existing output files untouched.
void checkFrames(const std::vector<FrameSpec>& frames) {
    std::set<std::string> names;
    for (const FrameSpec& frame : frames) {
        if (!names.insert(frame.name).second) {
            throw std::invalid_argument("the frame " + frame.name + " is listed twice");
        }
        if (frame.width <= 0 || frame.height <= 0) {
            throw std::invalid_argument("the frame " + frame.name + " is empty");
        }
        if (frame.slice) {
            const NineSlice& s = *frame.slice;
            // The comparison is >= so that at least one centre pixel remains: with a width of 20,
            // insets of 10 and 10 are refused, while 10 and 9 pass.
            if (s.left < 0 || s.top < 0 || s.right < 0 || s.bottom < 0 ||
                s.left + s.right >= frame.width || s.top + s.bottom >= frame.height) {
                throw std::invalid_argument("the nine-slice insets of " + frame.name +
                                            " leave no centre");
            }
        }
    }
}

// One member per line at the top, one frame per line in "frames": easy to read and to diff.
std::string describe(const std::vector<FrameSpec>& frames, const PackedPage& page,
                     const std::string& textureFile) {
    std::string text = "{\n  \"version\": 1,\n  \"texture\": \"" + textureFile +
                       "\",\n  \"width\": " + std::to_string(page.width) +
                       ",\n  \"height\": " + std::to_string(page.height) + ",\n  \"frames\": [\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FrameSpec& frame = frames[i];
        // A fresh buffer and writer for each frame give one complete, compact object that fits on
        // its own line.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
        json.StartObject();
        json.Key("name");
        json.String(frame.name.c_str());
        json.Key("x");
        json.Int(page.places[i].x);
        json.Key("y");
        json.Int(page.places[i].y);
        json.Key("w");
        json.Int(frame.width);
        json.Key("h");
        json.Int(frame.height);
        // Frames without insets have no "slice" key at all, so a reader must treat it as optional.
        if (frame.slice) {
            json.Key("slice");
            json.StartObject();
            json.Key("left");
            json.Int(frame.slice->left);
            json.Key("top");
            json.Int(frame.slice->top);
            json.Key("right");
            json.Int(frame.slice->right);
            json.Key("bottom");
            json.Int(frame.slice->bottom);
            json.EndObject();
        }
        json.EndObject();
        // JSON allows no trailing comma, so the last frame gets only the line break.
        text += "    " + std::string(buffer.GetString(), buffer.GetSize()) +
                (i + 1 < frames.size() ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}

} // namespace

void writeAtlas(const std::vector<FrameSpec>& frames, const std::filesystem::path& folder,
                const std::string& stem, int pageWidth) {
    checkFrames(frames);
    std::vector<RectSize> sizes;
    for (const FrameSpec& frame : frames) {
        sizes.push_back({frame.width, frame.height});
    }
    const PackedPage page = packShelves(sizes, pageWidth, frameGap);

    Canvas atlas(page.width, page.height);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A separate canvas puts the origin of each draw function at (0, 0) and cuts off whatever
        // it paints outside its frame, which would otherwise land on a neighbour.
        Canvas piece(frames[i].width, frames[i].height);
        frames[i].draw(piece.cr());
        atlas.blit(piece, page.places[i].x, page.places[i].y);
    }
    const std::string textureFile = stem + ".png";
    atlas.writePng(folder / textureFile);

    const std::filesystem::path jsonPath = folder / (stem + ".json");
    // Binary mode keeps the line breaks as plain "\n" on every platform.
    std::ofstream file(jsonPath, std::ios::binary);
    file << describe(frames, page, textureFile);
    // A stream that failed to open stays failed, so this one check covers opening as well as
    // inserting the text.
    if (!file) {
        throw std::runtime_error("cannot write " + jsonPath.string());
    }
}

} // namespace assets
