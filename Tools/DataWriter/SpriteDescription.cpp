#include "Tools/DataWriter/SpriteDescription.h"

#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Renderers/Sprites/Sprite.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace sprite_description_detail {
// Larger pictures are refused before they are read.
constexpr uintmax_t kLargestImageFile = 64u << 20;

bool ReadFloatArray(const rapidjson::Value& parent, const char* name, float* out, unsigned count)
{
    const auto member = parent.FindMember(name);
    if (member == parent.MemberEnd() || !member->value.IsArray() || member->value.Size() != count)
        return false;
    for (unsigned index = 0; index < count; ++index)
        if (!ReadFiniteFloat(member->value[index], out[index]))
            return false;
    return true;
}
} // namespace sprite_description_detail

using namespace sprite_description_detail;

bool DescribeTextureImage(const rapidjson::Value& image, Texture2D& texture, const std::string& folder,
                          const std::string& path, std::string& error)
{
    if (!image.IsString())
        return DescriptionError(error, path, "image: expected the name of a PNG file");
    const std::filesystem::path name = std::filesystem::path(image.GetString()).lexically_normal();
    // The name stays inside the description's folder.
    if (name.empty() || name.is_absolute() || name.has_root_path() || *name.begin() == ".." || !name.has_filename())
        return DescriptionError(error, path, "image: expected a file below the description's folder");
    const std::filesystem::path file = std::filesystem::path(folder) / name;
    std::error_code failure;
    const uintmax_t size = std::filesystem::file_size(file, failure);
    if (failure || size == 0 || size > kLargestImageFile)
        return DescriptionError(error, path, "image: cannot read \"" + file.string() + "\"");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size || bytes[0] != 137)
        return DescriptionError(error, path, "image: \"" + file.string() + "\" is no PNG file");
    // The texture keeps the format it has: RGBA32 without mipmaps, readable.
    if (!texture.InitTexture(1, 1, kTexFormatRGBA32, 0) ||
        !LoadMemoryBufferIntoTexture(texture, bytes.data(), bytes.size(), 0, false))
        return DescriptionError(error, path, "image: \"" + file.string() + "\" cannot be decoded");
    texture.SetIsReadable(true);
    return true;
}

bool DescribeSprite(const rapidjson::Value& description, Sprite& sprite,
                    const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kSpriteDescriptionKeys, path, error))
        return false;
    int64_t pathID = 0;
    const auto reference = description.FindMember("texture");
    Object* object = reference != description.MemberEnd() && ReadLocalReference(reference->value, pathID)
                         ? objectAt(pathID)
                         : nullptr;
    if (!object || object->GetClassID() != Texture2D::kClassID)
        return DescriptionError(error, path, "texture: expected a reference to a \"Texture2D\" of this file");
    auto& texture = static_cast<Texture2D&>(*object);
    float rect[4];
    if (!ReadFloatArray(description, "rect", rect, 4) || rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 ||
        rect[0] + rect[2] > float(texture.GetWidth()) || rect[1] + rect[3] > float(texture.GetHeight()))
        return DescriptionError(error, path,
                                "rect: expected x, y, width and height of a rectangle inside the " +
                                    std::to_string(texture.GetWidth()) + " x " + std::to_string(texture.GetHeight()) +
                                    " texture");
    float pivot[2] = {0.5f, 0.5f};
    if (description.HasMember("pivot") && !ReadFloatArray(description, "pivot", pivot, 2))
        return DescriptionError(error, path, "pivot: expected two numbers");
    float pixelsPerUnit = Sprite::kDefaultPixelsToUnits;
    if (description.HasMember("pixelsPerUnit") &&
        (!ReadFiniteFloat(description["pixelsPerUnit"], pixelsPerUnit) || pixelsPerUnit <= 0))
        return DescriptionError(error, path, "pixelsPerUnit: expected a number above 0");
    int meshType = 0;
    if (description.HasMember("meshType")) {
        const rapidjson::Value& value = description["meshType"];
        if (!value.IsInt() || (value.GetInt() != 0 && value.GetInt() != 1))
            return DescriptionError(error, path, "meshType: expected 0 (full rectangle) or 1 (tight)");
        meshType = value.GetInt();
    }
    sprite.Initialize(&texture, Rectf(rect[0], rect[1], rect[2], rect[3]), Vector2f(pivot[0], pivot[1]), pixelsPerUnit,
                      0, meshType, Vector4f(0, 0, 0, 0), false);
    return true;
}
