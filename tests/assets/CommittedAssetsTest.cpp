// Checks the generated files under resources/ against what the game and the engine rely on:
// the atlas description and its texture, the two bitmap fonts, the images and the sounds.
#include <gtest/gtest.h>

#include <png.h>
#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Starts from the source folder given by the build, so the files are found whatever directory the
// tests are run from.
const std::filesystem::path resources = std::filesystem::path(BRENVIA_SOURCE_DIR) / "resources";

// Binary mode keeps the bytes of sounds unchanged. A file that is missing gives an empty string
// and no error, so callers notice it through a failed parse or a size check.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Rgba {
    int r, g, b, a;
};

// Rows run from top to bottom without padding, four bytes to a pixel in the order red, green,
// blue, alpha.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // In an image 10 wide, the pixel x = 2, y = 1 starts at byte (1 * 10 + 2) * 4 = 48. The range
    // is not checked, so both coordinates must lie inside the image.
    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

std::optional<Image> readPng(const std::filesystem::path& path) {
    png_image png{};
    // libpng's simplified interface wants a zeroed structure with the version filled in before the
    // first call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return std::nullopt;
    }
    // Has to be set before the buffer is made: it asks libpng to convert whatever the file holds
    // to 8-bit RGBA, and PNG_IMAGE_SIZE computes the byte count from it.
    png.format = PNG_FORMAT_RGBA;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height),
                std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    // The 0 for the row stride means tightly packed rows, which Image::at depends on.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return image;
}

// ---- Atlas

struct Frame {
    std::string name;
    // In pixels of the texture, counted from its top left corner.
    int x, y, w, h;
    std::optional<std::array<int, 4>> slice; // left, top, right, bottom
};

// Tests for the member before reading it, because rapidjson's operator[] must not be used with a
// missing key. A number with a fraction does not count as an integer.
bool isInt(const rapidjson::Value& object, const char* key) {
    return object.IsObject() && object.HasMember(key) && object[key].IsInt();
}

class AtlasTest : public ::testing::Test {
protected:
    // Loads the atlas afresh for each test. A failed ASSERT here makes googletest skip the test
    // body, so the tests can use the texture and the frames without checking them again.
    void SetUp() override {
        const std::string text = readText(resources / "ui" / "ui_atlas.json");
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        ASSERT_FALSE(doc.HasParseError());
        ASSERT_TRUE(isInt(doc, "version") && doc["version"].GetInt() == 1);
        ASSERT_TRUE(doc.HasMember("texture") && doc["texture"].IsString());
        ASSERT_TRUE(isInt(doc, "width") && isInt(doc, "height"));
        ASSERT_TRUE(doc.HasMember("frames") && doc["frames"].IsArray());
        width = doc["width"].GetInt();
        height = doc["height"].GetInt();
        // The texture's file name comes from the description and is relative to the ui folder.
        texture = readPng(resources / "ui" / doc["texture"].GetString());
        ASSERT_TRUE(texture.has_value());
        for (const rapidjson::Value& f : doc["frames"].GetArray()) {
            ASSERT_TRUE(f.IsObject() && f.HasMember("name") && f["name"].IsString());
            ASSERT_TRUE(isInt(f, "x") && isInt(f, "y") && isInt(f, "w") && isInt(f, "h"));
            Frame frame{f["name"].GetString(), f["x"].GetInt(), f["y"].GetInt(),
                        f["w"].GetInt(),       f["h"].GetInt(), std::nullopt};
            if (f.HasMember("slice")) {
                const rapidjson::Value& s = f["slice"];
                ASSERT_TRUE(isInt(s, "left") && isInt(s, "top") && isInt(s, "right") &&
                            isInt(s, "bottom"))
                    << frame.name;
                frame.slice = {s["left"].GetInt(), s["top"].GetInt(), s["right"].GetInt(),
                               s["bottom"].GetInt()};
            }
            // A map would silently keep the first of two frames with one name; the result of
            // emplace brings the duplicate to light.
            ASSERT_TRUE(frames.emplace(frame.name, frame).second) << "twice: " << frame.name;
        }
    }

    // Takes coordinates relative to the frame, with 0, 0 at its top left, and adds the frame's
    // place in the texture.
    Rgba pixel(const Frame& f, int x, int y) const { return texture->at(f.x + x, f.y + y); }

    int width = 0;
    int height = 0;
    std::optional<Image> texture;
    std::map<std::string, Frame> frames;
};

TEST_F(AtlasTest, HoldsEveryNamedFrameInsideTheTextureWithoutOverlap) {
    EXPECT_EQ(texture->width, width);
    EXPECT_EQ(texture->height, height);
    // The least that must be present: further frames are allowed, and the checks below include
    // them.
    const std::set<std::string> named = {"kotak.png",
                                         "kotak2.png",
                                         "list.png",
                                         "BG_list_top.png",
                                         "BG_list_bot.png",
                                         "BG_list_full.png",
                                         "lvl.png",
                                         "dot.png",
                                         "pentil.png",
                                         "on.png",
                                         "off.png",
                                         "panahkanan.png",
                                         "sample_friend_list.png",
                                         "sample_ingame.png",
                                         "bg_foto2.png",
                                         "ring_foto_54_for_50px.png",
                                         "ring_foto_86.png",
                                         "bar_timer_bg.png",
                                         "but_opt.png",
                                         "bulet_kecil.png",
                                         "pembagi.png"};
    for (const std::string& name : named) {
        EXPECT_TRUE(frames.contains(name)) << name;
    }
    for (const auto& [name, f] : frames) {
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.w > 0 && f.h > 0 && f.x + f.w <= width &&
                    f.y + f.h <= height)
            << name;
        for (const auto& [other, g] : frames) {
            // Comparing the names takes each pair once and keeps a frame from being compared with
            // itself.
            if (name < other) {
                // Two frames are apart when one ends at or before the start of the other on either
                // axis. Touching is fine: a frame at x = 0 that is 10 wide and one at x = 10 do
                // not overlap.
                const bool apart =
                    f.x + f.w <= g.x || g.x + g.w <= f.x || f.y + f.h <= g.y || g.y + g.h <= f.y;
                EXPECT_TRUE(apart) << name << " overlaps " << other;
            }
        }
    }
}

TEST_F(AtlasTest, NineSliceFramesHaveInsetsThatLeaveACentre) {
    const std::set<std::string> nineSlice = {
        "kotak.png",       "kotak2.png",       "list.png",    "BG_list_top.png",
        "BG_list_bot.png", "BG_list_full.png", "but_opt.png", "bulet_kecil.png"};
    for (const auto& [name, f] : frames) {
        // Works in both directions: a listed frame without insets fails, and so does a frame with
        // insets that is not listed. A new stretchable frame therefore has to be added to the set
        // above.
        ASSERT_EQ(f.slice.has_value(), nineSlice.contains(name)) << name;
        if (f.slice) {
            const auto [left, top, right, bottom] = *f.slice;
            EXPECT_TRUE(left >= 0 && top >= 0 && right >= 0 && bottom >= 0) << name;
            // Strictly less, so at least one pixel remains to be stretched: insets of 10 and 10 in
            // a frame 20 wide would leave none.
            EXPECT_LT(left + right, f.w) << name;
            EXPECT_LT(top + bottom, f.h) << name;
        }
    }
}

// Tinted artwork must be white where it is solid, or a tint would not give its own colour.
TEST_F(AtlasTest, TintedFramesArePureWhiteInTheirCentre) {
    for (const char* name :
         {"kotak.png", "kotak2.png", "list.png", "BG_list_top.png", "BG_list_bot.png",
          "BG_list_full.png", "but_opt.png", "dot.png", "pentil.png"}) {
        // A missing frame makes at() throw, which googletest reports as a failure of this test.
        const Frame& f = frames.at(name);
        const Rgba c = pixel(f, f.w / 2, f.h / 2);
        EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255) << name;
    }
    // Rings: solid white on the ring, transparent in the hole.
    struct RingCase {
        const char* name;
        int size;
    };
    for (const RingCase& ring :
         {RingCase{"lvl.png", 96}, RingCase{"bar_timer_bg.png", 92},
          RingCase{"ring_foto_54_for_50px.png", 54}, RingCase{"ring_foto_86.png", 94}}) {
        const Frame& f = frames.at(ring.name);
        ASSERT_EQ(f.w, ring.size) << ring.name;
        ASSERT_EQ(f.h, ring.size) << ring.name;
        EXPECT_EQ(pixel(f, f.w / 2, f.h / 2).a, 0) << ring.name;
        // Two pixels in from the left edge at half height, where the band must already be solid.
        const Rgba band = pixel(f, 2, f.h / 2);
        EXPECT_TRUE(band.r == 255 && band.g == 255 && band.b == 255 && band.a == 255) << ring.name;
    }
}

// Photo placeholders double as clip shapes: opaque discs with transparent corners.
TEST_F(AtlasTest, PhotoStencilsAreOpaqueDiscsOfTheirDiameter) {
    struct StencilCase {
        const char* name;
        int diameter;
    };
    for (const StencilCase& s :
         {StencilCase{"sample_friend_list.png", 50}, StencilCase{"sample_ingame.png", 86},
          StencilCase{"bg_foto2.png", 120}}) {
        const Frame& f = frames.at(s.name);
        ASSERT_EQ(f.w, s.diameter) << s.name;
        ASSERT_EQ(f.h, s.diameter) << s.name;
        // Points close to the edge show that the disc fills its frame. For a diameter of 50 they
        // are (25, 1), (1, 25), the centre (25, 25) and (48, 25); a smaller disc would be
        // transparent at the outer ones.
        for (const auto& [x, y] : {std::pair{f.w / 2, 1}, std::pair{1, f.h / 2},
                                   std::pair{f.w / 2, f.h / 2}, std::pair{f.w - 2, f.h / 2}}) {
            EXPECT_EQ(pixel(f, x, y).a, 255) << s.name << " at " << x << "," << y;
        }
        EXPECT_EQ(pixel(f, 0, 0).a, 0) << s.name;
        EXPECT_EQ(pixel(f, f.w - 1, f.h - 1).a, 0) << s.name;
    }
}

// ---- Bitmap fonts

using Fields = std::map<std::string, std::string>;

// One line of a font description: its first word and the key=value pairs after it. Values are kept
// as text, with their quotes.
struct FntLine {
    std::string tag;
    Fields fields;
};

// Keeps the lines in file order, which the font test relies on when it takes the first four by
// index. A blank line becomes an entry with an empty tag.
std::vector<FntLine> parseFnt(const std::string& text) {
    std::vector<FntLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        FntLine parsed;
        words >> parsed.tag;
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            // A word without an equals sign is stored under itself, since npos + 1 wraps to 0.
            std::string value = word.substr(eq + 1);
            // Quoted values may hold spaces ("Lato Light").
            while (value.starts_with('"') && (value.size() < 2 || !value.ends_with('"'))) {
                // Splitting at blanks breaks "Lato Light" into two words, so words are added, with
                // one blank between, until the closing quote. A lone quote mark is not taken as
                // closed, and a quote still open at the end of the line keeps what was read.
                std::string more;
                if (!(words >> more)) {
                    break;
                }
                value += " " + more;
            }
            parsed.fields[word.substr(0, eq)] = value;
        }
        lines.push_back(parsed);
    }
    return lines;
}

// Throws when the key is missing or its value does not start with a number, which fails the
// running test.
int number(const Fields& fields, const std::string& key) {
    return std::stoi(fields.at(key));
}

// The parameter is the name of a font description inside Brenvia_fin.
class BitmapFontTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BitmapFontTest, DescribesLatin1At42PixelsWithKerningOnOnePage) {
    const std::filesystem::path fnt = resources / "Brenvia_fin" / GetParam();
    const std::vector<FntLine> lines = parseFnt(readText(fnt));
    ASSERT_GE(lines.size(), 5u);
    // The order of the first four lines is fixed here because the checks below take them by index.
    ASSERT_EQ(lines[0].tag, "info");
    ASSERT_EQ(lines[1].tag, "common");
    ASSERT_EQ(lines[2].tag, "page");
    ASSERT_EQ(lines[3].tag, "chars");
    EXPECT_EQ(number(lines[0].fields, "size"), 42);

    const Fields& common = lines[1].fields;
    const int lineHeight = number(common, "lineHeight");
    const int base = number(common, "base");
    // The base is the distance from the top of a line down to its baseline, so it has to fall
    // inside the line height.
    EXPECT_TRUE(base > 0 && base < lineHeight);
    EXPECT_EQ(number(common, "pages"), 1);

    std::string pageFile = lines[2].fields.at("file");
    // More than two characters, so that something is left between the quotes once they are cut
    // off.
    ASSERT_TRUE(pageFile.size() > 2 && pageFile.front() == '"' && pageFile.back() == '"');
    pageFile = pageFile.substr(1, pageFile.size() - 2);
    const std::optional<Image> page = readPng(fnt.parent_path() / pageFile);
    ASSERT_TRUE(page.has_value()) << pageFile;
    // The glyph positions refer to the page size declared in the description, so the image must
    // really have it.
    EXPECT_EQ(page->width, number(common, "scaleW"));
    EXPECT_EQ(page->height, number(common, "scaleH"));

    std::map<int, Fields> chars;
    std::vector<Fields> kernings;
    // Stays -1 when the file has no kernings line, a value that no number of pairs can equal.
    int declaredKernings = -1;
    for (const FntLine& line : lines) {
        if (line.tag == "char") {
            // A repeated id overwrites the earlier entry, so it shows up below as fewer characters
            // than declared.
            chars[number(line.fields, "id")] = line.fields;
        } else if (line.tag == "kerning") {
            kernings.push_back(line.fields);
        } else if (line.tag == "kernings") {
            declaredKernings = number(line.fields, "count");
        }
    }
    EXPECT_EQ(static_cast<int>(chars.size()), number(lines[3].fields, "count"));
    for (int id = 32; id <= 255; ++id) {
        // Ids 32 to 126 and 160 to 255 must be there, 191 in all, and the control codes from 127
        // to 159 must not be.
        EXPECT_EQ(chars.contains(id), id <= 126 || id >= 160) << id;
    }
    for (const auto& [id, c] : chars) {
        const int x = number(c, "x");
        const int y = number(c, "y");
        const int w = number(c, "width");
        const int h = number(c, "height");
        EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= page->width && y + h <= page->height) << id;
        EXPECT_EQ(number(c, "page"), 0) << id;
        EXPECT_GT(number(c, "xadvance"), 0) << id;
        // Glyphs are white; their coverage is in alpha only.
        for (int py = y; py < y + h; ++py) {
            for (int px = x; px < x + w; ++px) {
                const Rgba p = page->at(px, py);
                if (p.a > 0) {
                    // The first wrong pixel ends the test; otherwise a tinted glyph would report a
                    // failure for each of its pixels.
                    ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << id;
                }
            }
        }
    }
    // The space draws nothing, yet the advance checked above still moves the text on.
    EXPECT_EQ(number(chars.at(32), "width"), 0);
    EXPECT_GT(number(chars.at('W'), "width"), number(chars.at('i'), "width"));

    EXPECT_EQ(declaredKernings, static_cast<int>(kernings.size()));
    EXPECT_FALSE(kernings.empty());
    bool pairAV = false;
    for (const Fields& k : kernings) {
        // A pair that names a character missing from the font could never be applied.
        EXPECT_TRUE(chars.contains(number(k, "first")) && chars.contains(number(k, "second")));
        EXPECT_NE(number(k, "amount"), 0);
        // Character literals compare directly with the ids, 'A' being 65 and 'V' 86. A negative
        // amount draws the pair together.
        pairAV = pairAV || (number(k, "first") == 'A' && number(k, "second") == 'V' &&
                            number(k, "amount") < 0);
    }
    EXPECT_TRUE(pairAV) << "\"AV\" should be kerned closer";
}

// Both fonts go through the same checks, and a failure is reported for the font concerned.
INSTANTIATE_TEST_SUITE_P(Fonts, BitmapFontTest,
                         ::testing::Values("centrale_light.fnt", "centrale_bold.fnt"));

// ---- Images and sounds

TEST(StandaloneAssets, ImagesHaveTheirSizesAndShapes) {
    const std::optional<Image> circle = readPng(resources / "img" / "cir_60.png");
    const std::optional<Image> face = readPng(resources / "img" / "face_60.png");
    const std::optional<Image> picture = readPng(resources / "Brenvia_fin" / "pic_bg.png");
    // Ends the test when a picture could not be read, before the optionals are dereferenced.
    ASSERT_TRUE(circle && face && picture);
    EXPECT_TRUE(circle->width == 60 && circle->height == 60);
    EXPECT_TRUE(face->width == 60 && face->height == 60);
    const Rgba centre = circle->at(30, 30);
    EXPECT_TRUE(centre.r == 255 && centre.g == 255 && centre.b == 255 && centre.a == 255);
    EXPECT_EQ(circle->at(0, 0).a, 0);
    // The picture background is also the clip shape of the question picture.
    EXPECT_EQ(picture->at(picture->width / 2, picture->height / 2).a, 255);
    // Solid right below the top edge but clear in the corner: the shape must reach its border and
    // still be rounded.
    EXPECT_EQ(picture->at(picture->width / 2, 1).a, 255);
    EXPECT_EQ(picture->at(0, 0).a, 0);
}

TEST(StandaloneAssets, SoundsAreOggVorbisAndMp3) {
    struct SoundCase {
        const char* path;
        bool ogg;
    };
    for (const SoundCase& s :
         {SoundCase{"music/coba_loop.ogg", true}, SoundCase{"music/House_brenvia.ogg", true},
          SoundCase{"sfx/Detik_fade.mp3", false}, SoundCase{"sfx/Jawaban_benar.mp3", false},
          SoundCase{"sfx/Jawaban_salah.mp3", false},
          SoundCase{"sfx/Jawaban_benar_lawan.mp3", false},
          SoundCase{"sfx/Jawaban_salah_lawan.mp3", false},
          SoundCase{"sfx/Menang2_01.mp3", false}}) {
        const std::string bytes = readText(resources / s.path);
        // Also catches a missing file, which reads as an empty string, and guarantees the two
        // bytes looked at below.
        ASSERT_GT(bytes.size(), 1000u) << s.path;
        if (s.ogg) {
            // An Ogg file begins with the page mark OggS whatever codec it carries, so the codec's
            // name is looked for as well.
            EXPECT_TRUE(bytes.starts_with("OggS")) << s.path;
            EXPECT_NE(bytes.find("vorbis"), std::string::npos) << s.path;
        } else {
            // Plain char may be signed, in which case a byte of 0xFF would be -1 and never equal
            // 0xFF.
            const auto b0 = static_cast<unsigned char>(bytes[0]);
            const auto b1 = static_cast<unsigned char>(bytes[1]);
            // An MP3 starts either with an ID3 tag or directly with a frame, whose first eleven
            // bits are set: 0xFF and then the top three bits of the next byte, as in 0xFB, where
            // 0xFB & 0xE0 is 0xE0.
            EXPECT_TRUE(bytes.starts_with("ID3") || (b0 == 0xFF && (b1 & 0xE0) == 0xE0)) << s.path;
        }
    }
}

} // namespace
