#include "Tools/DataWriter/FontDescription.h"

#include "Runtime/Text/Font.h"
#include "Runtime/Text/FreeTypeMemory.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureImageData.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace {
constexpr int kMaxCharacterCount = 1024;
constexpr int kTextureWidth = 256;
constexpr int kMaxTextureHeight = 4096;
constexpr int kAlpha8 = 1;
constexpr int kPadding = 1;

std::string& FontFolder()
{
    static std::string folder = ORBEL_FONT_FOLDER;
    return folder;
}

struct BakedGlyph
{
    unsigned code;
    int left, top, width, height;
    float advance;
    std::vector<uint8_t> pixels; // rows from the top
    int x = 0, y = 0;             // texel of the bottom-left corner
};

// The library and face live only while the font is baked.
struct FaceScope
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FaceScope()
    {
        if (face)
            FT_Done_Face(face);
        ReleaseFreeTypeLibrary(library);
    }
};

bool ReadInteger(const rapidjson::Value& value, int low, int high, int& out)
{
    if (!value.IsInt() || value.GetInt() < low || value.GetInt() > high)
        return false;
    out = value.GetInt();
    return true;
}

// Shelves of glyphs left to right, bottom up; the height is the smallest power of two that holds them.
bool PackGlyphs(std::vector<BakedGlyph>& glyphs, int& height)
{
    int x = 0, y = 0, shelf = 0;
    for (BakedGlyph& glyph : glyphs) {
        if (glyph.width + kPadding > kTextureWidth)
            return false;
        if (x + glyph.width + kPadding > kTextureWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + kPadding;
        shelf = std::max(shelf, glyph.height + kPadding);
    }
    const int used = y + shelf;
    height = 1;
    while (height < used)
        height *= 2;
    return height <= kMaxTextureHeight;
}

constexpr const char* kTextureError = "texture: expected a reference to a \"Texture2D\" of this file";
// Font files the writer copies whole into a dynamic font.
constexpr std::streamoff kMaxDynamicFontBytes = 64 << 20;

Texture2D* DescribedTexture(const rapidjson::Value& description, const std::function<Object*(int64_t)>& objectAt)
{
    int64_t texturePathID = 0;
    Object* textureObject = nullptr;
    if (description.HasMember("texture") && ReadLocalReference(description["texture"], texturePathID))
        textureObject = objectAt(texturePathID);
    return textureObject && textureObject->GetClassID() == Texture2D::kClassID ? static_cast<Texture2D*>(textureObject)
                                                                               : nullptr;
}

// The file's bytes become the font's data; its glyphs are rendered by the player when text asks for them. The
// face's family names the font and its metrics at the size give ascent and line spacing.
bool DescribeDynamicFont(const std::string& file, int size, const rapidjson::Value& description, Font& font,
                         const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    Texture2D* texture = DescribedTexture(description, objectAt);
    if (!texture)
        return DescriptionError(error, path, kTextureError);
    const std::string unreadable = "file: \"" + file + "\" is not a font FreeType can read";
    std::ifstream in(FontFolder() + "/" + file, std::ios::binary | std::ios::ate);
    const std::streamoff length = in ? std::streamoff(in.tellg()) : -1;
    if (length <= 0 || length > kMaxDynamicFontBytes)
        return DescriptionError(error, path, unreadable);
    std::vector<char> bytes(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(bytes.data(), length))
        return DescriptionError(error, path, unreadable);
    FaceScope scope;
    if (CreateFreeTypeLibrary(&scope.library, MakeFreeTypeMemoryRecord()) != 0 ||
        FT_New_Memory_Face(scope.library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                           &scope.face) != 0 ||
        FT_Set_Pixel_Sizes(scope.face, 0, FT_UInt(size)) != 0)
        return DescriptionError(error, path, unreadable);
    font.Reset();
    font.CharacterRects().clear();
    font.KerningValues().clear();
    font.SetConvertCase(Font::kDynamicConvertCase);
    font.SetFontData(bytes.data(), bytes.size());
    const FT_Size_Metrics& metrics = scope.face->size->metrics;
    font.SetMetrics(size, float(metrics.ascender) / 64.0f, float(metrics.height) / 64.0f);
    if (scope.face->family_name)
        font.SetFontNames(FontNameList{EngineString(scope.face->family_name)});
    // The texture the font's packer starts with, empty: a texture without an image is refused when loaded.
    if (!texture->InitTexture(kTextureWidth, kTextureWidth, kAlpha8, 0, 1, 1))
        return DescriptionError(error, path, "texture: the glyph texture could not be made");
    std::memset(texture->GetImageData()->GetLevelData(0, 0), 0, size_t(kTextureWidth) * kTextureWidth);
    font.SetTexture(texture);
    return true;
}
} // namespace

void SetDescribedFontFolder(const std::string& folder)
{
    FontFolder() = folder;
}

bool DescribeFont(const rapidjson::Value& description, Font& font, const std::function<Object*(int64_t)>& objectAt,
                  const std::string& path, std::string& error)
{
    std::string file;
    if (!CheckDescriptionMembers(description, kFontDescriptionKeys, path, error) ||
        !ReadDescriptionText(description, "file", file, path, error))
        return false;
    // The description names a file, never where to look for it.
    if (file.empty() || file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
        file == "." || file == "..")
        return DescriptionError(error, path, "file: expected the name of a file in the font folder");
    int size = 0;
    if (!description.HasMember("size") || !ReadInteger(description["size"], 1, Font::kMaxGlyphSize, size))
        return DescriptionError(error, path, "size: expected a pixel size from 1 to 500");
    bool dynamic = false;
    if (description.HasMember("dynamic")) {
        if (!description["dynamic"].IsBool())
            return DescriptionError(error, path, "dynamic: expected true or false");
        dynamic = description["dynamic"].GetBool();
    }
    if (dynamic) {
        if (description.HasMember("characters"))
            return DescriptionError(error, path, "characters: a dynamic font renders its glyphs when asked");
        return DescribeDynamicFont(file, size, description, font, objectAt, path, error);
    }
    int first = 0, last = 0;
    const rapidjson::Value* range = description.HasMember("characters") ? &description["characters"] : nullptr;
    if (!range || !range->IsArray() || range->Size() != 2 || !ReadInteger((*range)[0], 0, 65535, first) ||
        !ReadInteger((*range)[1], first, 65535, last) || last - first + 1 > kMaxCharacterCount)
        return DescriptionError(error, path, "characters: expected [first, last] codes, at most 1024 of them");
    Texture2D* texture = DescribedTexture(description, objectAt);
    if (!texture)
        return DescriptionError(error, path, kTextureError);

    FaceScope scope;
    const std::string fontPath = FontFolder() + "/" + file;
    if (CreateFreeTypeLibrary(&scope.library, MakeFreeTypeMemoryRecord()) != 0 ||
        FT_New_Face(scope.library, fontPath.c_str(), 0, &scope.face) != 0 ||
        FT_Set_Pixel_Sizes(scope.face, 0, FT_UInt(size)) != 0)
        return DescriptionError(error, path, "file: \"" + file + "\" is not a font FreeType can read");

    std::vector<BakedGlyph> glyphs;
    for (int code = first; code <= last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(scope.face, FT_ULong(code));
        if (index == 0 || FT_Load_Glyph(scope.face, index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = scope.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width != 0)
            continue;
        BakedGlyph glyph{unsigned(code), slot->bitmap_left, slot->bitmap_top, int(bitmap.width), int(bitmap.rows),
                         float(slot->advance.x) / 64.0f, {}};
        glyph.pixels.resize(size_t(glyph.width) * size_t(glyph.height));
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(glyph.pixels.data() + size_t(row) * size_t(glyph.width),
                        bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch, size_t(glyph.width));
        glyphs.push_back(std::move(glyph));
    }
    int height = 0;
    if (!PackGlyphs(glyphs, height))
        return DescriptionError(error, path, "size: the glyphs do not fit a texture 256 texels wide");
    if (!texture->InitTexture(kTextureWidth, height, kAlpha8, 0, 1, 1))
        return DescriptionError(error, path, "texture: the glyph texture could not be made");
    uint8_t* texels = texture->GetImageData()->GetLevelData(0, 0);
    for (const BakedGlyph& glyph : glyphs)
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(texels + size_t(glyph.y + glyph.height - 1 - row) * kTextureWidth + size_t(glyph.x),
                        glyph.pixels.data() + size_t(row) * size_t(glyph.width), size_t(glyph.width));

    font.Reset();
    font.CharacterRects().clear();
    for (const BakedGlyph& glyph : glyphs) {
        CharacterInfo info;
        info.index = glyph.code;
        info.uv = Rectf(float(glyph.x) / kTextureWidth, float(glyph.y) / float(height),
                        float(glyph.width) / kTextureWidth, float(glyph.height) / float(height));
        info.vert = Rectf(float(glyph.left), float(glyph.top), float(glyph.width), -float(glyph.height));
        info.advance = glyph.advance;
        font.CharacterRects().push_back(info);
    }
    const FT_Size_Metrics& metrics = scope.face->size->metrics;
    font.SetMetrics(size, float(metrics.ascender) / 64.0f, float(metrics.height) / 64.0f);
    font.SetTexture(texture);
    font.KerningValues().clear();
    if (FT_HAS_KERNING(scope.face))
        for (const BakedGlyph& left : glyphs)
            for (const BakedGlyph& right : glyphs) {
                FT_Vector kerning{0, 0};
                FT_Get_Kerning(scope.face, FT_Get_Char_Index(scope.face, left.code),
                               FT_Get_Char_Index(scope.face, right.code), FT_KERNING_DEFAULT, &kerning);
                if (kerning.x != 0)
                    font.KerningValues().push_back(
                        KerningValue{{uint16_t(left.code), uint16_t(right.code)}, float(kerning.x) / 64.0f});
            }
    return true;
}
