#include "Runtime/Textures/Scripting/TextureScriptBindings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ScreenReadPermission.h"
#include "Runtime/Textures/Scripting/TextureScriptBindingSupport.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr const char kInvalidParameters[] = "Failed to create texture because of invalid parameters.";

void ReportTextureBindingError(const EngineString& message, int instanceID = 0)
{
    ReportMessage(message.c_str(), 0, "", 0, kReportError, instanceID);
}

// The readable check of every call that touches CPU pixels.
Texture2D& ReadableTexture(MonoObject* self)
{
    Texture2D& texture = ScriptingThis<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseEngineException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                             "can make the texture readable in the Texture Import Settings.",
                             texture.GetName());
    return texture;
}

// The mip level test of the calls that size their arrays from it; reports with the chain's length.
bool CheckMipLevel(const char* operation, int level, int count)
{
    if (level >= 0 && level < count)
        return true;
    ReportTextureBindingError(FormatString("%s failed: invalid miplevel, must be between 0 and %d", operation, count));
    return false;
}

// A side of a mip level; only called with a level that CheckMipLevel accepted.
int LevelSide(int side, int level, int minimum)
{
    return std::max(side >> level, minimum);
}

// A managed array's elements, when they are of the size the call reads; a null array has none.
template <typename T> struct ArrayElements
{
    T* data = nullptr;
    size_t count = 0;
};
template <typename T> ArrayElements<T> ReadArray(MonoArray* array)
{
    ArrayElements<T> elements;
    if (!array)
        return elements;
    if (ScriptingArrayElementSize(array) != sizeof(T))
        RaiseArgumentException("The array's elements are not %zu bytes wide", sizeof(T));
    elements.data = reinterpret_cast<T*>(ScriptingArrayElements(array));
    elements.count = ScriptingArrayLength(array);
    return elements;
}

// A count that a managed array can hold: 0 to 2^31 - 1; larger ones (or negative) give no array.
MonoArray* NewElementArray(MonoClass* elementClass, int64_t count)
{
    if (count < 0 || count > INT32_MAX)
        return nullptr;
    return NewScriptingArray(elementClass, size_t(count));
}

MonoArray* NewByteArray(const uint8_t* bytes, size_t count)
{
    if (count > size_t(INT32_MAX))
        return nullptr;
    MonoArray* array = NewScriptingArray(Mono().mono_get_byte_class(), count);
    if (array && count)
        std::memcpy(ScriptingArrayElements(array), bytes, count);
    return array;
}

// A float coordinate as the native call takes it: toward zero, NaN as 0, clamped to the int range.
int TruncateCoordinate(float value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(double(value), double(INT32_MIN), double(INT32_MAX)));
}

template <typename T> T* ProduceTexture()
{
    Object* object = ProduceInstance<T>(kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        RaiseEngineException("%s", kInvalidParameters);
    if (!Object::IssueInstanceID(object)) {
        DestroyUnregisteredObject(object);
        RaiseEngineException("%s", kInvalidParameters);
    }
    object->Reset();
    return static_cast<T*>(object);
}

void FinishCreation(MonoObject* self, Texture& texture)
{
    if (self)
        AttachScriptingWrapper(self, &texture);
    texture.AwakeAfterLoad(kAwakeCreatedByCode);
}

// A failed creation leaves no object behind; the raise happens once nothing is owned.
[[noreturn]] void FailCreation(Texture* texture, const char* message)
{
    DeleteObject(texture);
    RaiseEngineException("%s", message);
}

// --- Texture ---

int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}
void Texture_set_masterTextureLimit(int32_t limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}
int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisotropicFilteringMode();
}
void Texture_set_anisotropicFiltering(int32_t mode)
{
    Texture::SetAnisotropicFilteringMode(mode);
}
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t minimum, int32_t maximum)
{
    Texture::SetGlobalAnisotropicFilteringLimits(minimum, maximum);
}
int32_t Texture_Internal_GetWidth(MonoObject* texture)
{
    return ScriptingThis<Texture>(texture).GetWidth();
}
int32_t Texture_Internal_GetHeight(MonoObject* texture)
{
    return ScriptingThis<Texture>(texture).GetHeight();
}
int32_t Texture_get_filterMode(MonoObject* self)
{
    return ScriptingThis<Texture>(self).GetFilterMode();
}
int32_t Texture_get_anisoLevel(MonoObject* self)
{
    return ScriptingThis<Texture>(self).GetAnisoLevel();
}
int32_t Texture_get_wrapMode(MonoObject* self)
{
    return ScriptingThis<Texture>(self).GetWrapMode();
}
float Texture_get_mipMapBias(MonoObject* self)
{
    return ScriptingThis<Texture>(self).GetMipMapBias();
}
void Texture_set_filterMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<Texture>(self).SetFilterMode(mode);
}
void Texture_set_anisoLevel(MonoObject* self, int32_t level)
{
    ScriptingThis<Texture>(self).SetAnisoLevel(level);
}
void Texture_set_wrapMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<Texture>(self).SetWrapMode(mode);
}
void Texture_set_mipMapBias(MonoObject* self, float bias)
{
    ScriptingThis<Texture>(self).SetMipMapBias(bias);
}
void Texture_INTERNAL_get_texelSize(MonoObject* self, float* size)
{
    const Texture& texture = ScriptingThis<Texture>(self);
    size[0] = texture.GetTexelSizeX();
    size[1] = texture.GetTexelSizeY();
}
void* Texture_GetNativeTexturePtr(MonoObject* self)
{
    return ScriptingThis<Texture>(self).GetNativeTexturePtr();
}

// --- Texture2D ---

int32_t Texture2D_get_mipmapCount(MonoObject* self)
{
    return ScriptingThis<Texture2D>(self).CountMipmaps();
}

void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, int32_t mipmap,
                               int32_t linear, void* nativeTexture)
{
    Texture2D* texture = ProduceTexture<Texture2D>();
    const int flags = ScriptingBoolArg(mipmap) ? Texture2D::kMipmapMask : 0;
    if (!texture->InitTexture(width, height, format, flags, 1, -1, reinterpret_cast<intptr_t>(nativeTexture)))
        FailCreation(texture, kInvalidParameters);
    texture->SetStoredColorSpace(ScriptingBoolArg(linear) ? 0 : 1);
    FinishCreation(self, *texture);
}

// For trusted script code: the address is the caller's own device texture.
void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTexture)
{
    Texture2D& texture = ScriptingThis<Texture2D>(self);
    if (HasGfxDevice())
        GetGfxDevice()->RegisterNativeTexture(texture.GetDeviceTextureId(), nativeTexture, kTexDim2D);
}

int32_t Texture2D_get_format(MonoObject* self)
{
    return ScriptingThis<Texture2D>(self).GetTextureFormat();
}
MonoObject* Texture2D_get_whiteTexture()
{
    return ScriptingWrapperFor(GetWhiteTexture());
}
MonoObject* Texture2D_get_blackTexture()
{
    return ScriptingWrapperFor(GetBlackTexture());
}

void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableTexture(self).SetPixel(0, x, y, *color);
}
void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* result)
{
    *result = ReadableTexture(self).GetPixel(0, x, y);
}
void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* result)
{
    *result = ReadableTexture(self).GetPixelBilinear(0, u, v);
}

void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                         MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    const ArrayElements<const ColorRGBAf> elements = ReadArray<const ColorRGBAf>(colors);
    texture.SetPixels(x, y, blockWidth, blockHeight, int(elements.count), elements.data, mip, 0);
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (!CheckMipLevel("SetPixels32", mip, texture.CountMipmaps()))
        return;
    const ArrayElements<const PackedColor32> elements = ReadArray<const PackedColor32>(colors);
    texture.SetPixels32(mip, elements.data, int(elements.count));
}

void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                  MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (!CheckMipLevel("SetPixels32", mip, texture.CountMipmaps()))
        return;
    const ArrayElements<const PackedColor32> elements = ReadArray<const PackedColor32>(colors);
    const int64_t area = int64_t(blockWidth) * int64_t(blockHeight);
    if (area < 0 || area > INT32_MAX || uint64_t(area) > elements.count) {
        ReportTextureBindingError(FormatString("SetPixels32 failed: array of size %d cannot contain %dx%d area",
                                               int(elements.count), blockWidth, blockHeight));
        return;
    }
    texture.SetPixels32Block(x, y, blockWidth, blockHeight, mip, elements.data);
}

int32_t Texture2D_LoadImage(MonoObject* self, MonoArray* data, int32_t markNonReadable)
{
    Texture2D& texture = ScriptingThis<Texture2D>(self);
    const ArrayElements<const uint8_t> bytes = ReadArray<const uint8_t>(data);
    return ScriptingBool(LoadMemoryBufferIntoTexture(texture, bytes.data, bytes.count,
                                                     ScriptImageCompression(texture.GetTextureFormat()),
                                                     ScriptingBoolArg(markNonReadable)));
}

void LoadRawTextureDataChecked(Texture2D& texture, const uint8_t* data, int64_t count)
{
    if (!data || count <= 0) {
        ReportTextureBindingError("No texture data provided to LoadRawTextureData", texture.GetInstanceID());
        return;
    }
    if (texture.LoadRawTextureData(data, size_t(count)))
        return;
    const TextureImageData* image = texture.GetImageData();
    if (image && image->GetDataSize() > uint64_t(count))
        RaiseEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
}

void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = ReadableTexture(self);
    const ArrayElements<const uint8_t> bytes = ReadArray<const uint8_t>(data);
    LoadRawTextureDataChecked(texture, bytes.data, int64_t(bytes.count));
}

// For trusted script code: the address and its length are the caller's.
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, const uint8_t* data, int32_t size)
{
    LoadRawTextureDataChecked(ReadableTexture(self), data, size);
}

MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    Texture2D& texture = ScriptingThis<Texture2D>(self);
    const TextureImageData* image = texture.GetImageData();
    const size_t size = image ? image->GetDataSize() : 0;
    if (image && image->GetData())
        return NewByteArray(image->GetData(), size);
    if (!texture.IsReadable())
        ReportTextureBindingError("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player",
                                  texture.GetInstanceID());
    return NewByteArray(nullptr, size);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                               int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    MonoArray* colors = NewElementArray(GetCommonScriptingClasses().color, int64_t(blockWidth) * int64_t(blockHeight));
    if (!colors)
        return nullptr;
    texture.GetPixels(x, y, blockWidth, blockHeight, mip, reinterpret_cast<ColorRGBAf*>(ScriptingArrayElements(colors)),
                      0);
    return colors;
}

MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mip)
{
    Texture2D& texture = ReadableTexture(self);
    if (!CheckMipLevel("GetPixels32", mip, texture.CountMipmaps()))
        return nullptr;
    const int alignment = GetFormatBlockAlignment(texture.GetTextureFormat());
    const int64_t count =
        int64_t(LevelSide(texture.GetWidth(), mip, alignment)) * LevelSide(texture.GetHeight(), mip, alignment);
    MonoArray* colors = NewElementArray(GetCommonScriptingClasses().color32, count);
    if (!colors)
        return nullptr;
    texture.GetPixels32(mip, reinterpret_cast<PackedColor32*>(ScriptingArrayElements(colors)), int(count));
    return colors;
}

void Texture2D_Apply(MonoObject* self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
{
    ReadableTexture(self).Apply(ScriptingBoolArg(updateMipmaps), ScriptingBoolArg(makeNoLongerReadable));
}

int32_t Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, int32_t mipmap)
{
    return ScriptingBool(ScriptingThis<Texture2D>(self).Resize(width, height, format, ScriptingBoolArg(mipmap)));
}

int32_t Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D& texture = ReadableTexture(self);
    return ScriptingBool(texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipLevels()));
}

void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, int32_t highQuality)
{
    ScriptingThis<Texture2D>(self).Compress(ScriptingBoolArg(highQuality));
}

MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumSize,
                                  int32_t makeNoLongerReadable)
{
    Texture2D& atlas = ScriptingThis<Texture2D>(self);
    const ArrayElements<MonoObject* const> elements = ReadArray<MonoObject* const>(textures);
    std::vector<Texture2D*> inputs(elements.count, nullptr);
    for (size_t index = 0; index < elements.count; ++index) {
        Object* native = elements.data[index] ? ScriptingObjectGetCachedPtr(elements.data[index]) : nullptr;
        if (!native || !IsDerivedFrom(*native, Texture2D::kClassID))
            continue;
        Texture2D* input = static_cast<Texture2D*>(native);
        if (!input->IsReadable()) {
            ReportTextureBindingError("Texture atlas needs textures to have Readable flag set!");
            continue;
        }
        inputs[index] = input;
    }
    MonoArray* rectangles = NewElementArray(GetCommonScriptingClasses().rect, int64_t(elements.count));
    if (!rectangles)
        return nullptr;
    if (!PackTextures(atlas, maximumSize, int(elements.count), inputs.data(),
                      reinterpret_cast<Rectf*>(ScriptingArrayElements(rectangles)), padding, true,
                      ScriptingBoolArg(makeNoLongerReadable)))
        return nullptr;
    return rectangles;
}

void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int32_t destX, int32_t destY,
                                        int32_t recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture(self);
    if (!ScreenReadPermission::IsGranted())
        RaiseSecurityException("%s", ScreenReadPermission::kDeniedMessage);
    const bool flip = HasGfxDevice() && GetGfxDevice()->GetFlipProjectionY();
    texture.ReadPixels(0, TruncateCoordinate(source->x), TruncateCoordinate(source->y),
                       TruncateCoordinate(source->width), TruncateCoordinate(source->height), destX, destY, flip,
                       ScriptingBoolArg(recalculateMipMaps));
}

MonoArray* EncodedBytes(bool encoded, const dynamic_array<uint8_t>& buffer)
{
    return encoded ? NewByteArray(buffer.data(), buffer.size()) : nullptr;
}

MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    Texture2D& texture = ReadableTexture(self);
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    const bool encoded = texture.EncodeToPNG(buffer);
    return EncodedBytes(encoded, buffer);
}

MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int32_t quality)
{
    Texture2D& texture = ReadableTexture(self);
    dynamic_array<uint8_t> buffer(kMemDynamicArray);
    const bool encoded = texture.EncodeToJPG(buffer, std::clamp(quality, 0, 100));
    return EncodedBytes(encoded, buffer);
}

// --- Cubemap ---

void Cubemap_Internal_Create(MonoObject* self, int32_t size, int32_t format, int32_t mipmap)
{
    Cubemap* cubemap = ProduceTexture<Cubemap>();
    const int flags = ScriptingBoolArg(mipmap) ? Texture2D::kMipmapMask : 0;
    if (!cubemap->InitTexture(size, size, format, flags, 6, -1, 0))
        FailCreation(cubemap, kInvalidParameters);
    FinishCreation(self, *cubemap);
}

// Faces outside the six are the native side's to refuse.
void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableTexture(self).SetPixel(face, x, y, *color);
}
void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBAf* result)
{
    *result = ReadableTexture(self).GetPixel(face, x, y);
}

MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mip)
{
    Texture2D& cubemap = ReadableTexture(self);
    MonoClass* color = GetCommonScriptingClasses().color;
    if (!CheckMipLevel("GetPixels", mip, cubemap.CountMipmaps()))
        return NewScriptingArray(color, 0);
    const int side = LevelSide(cubemap.GetWidth(), mip, 1);
    MonoArray* colors = NewElementArray(color, int64_t(side) * side);
    if (!colors)
        return nullptr;
    cubemap.GetPixels(0, 0, side, side, mip, reinterpret_cast<ColorRGBAf*>(ScriptingArrayElements(colors)), face);
    return colors;
}

void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mip)
{
    Texture2D& cubemap = ReadableTexture(self);
    if (!CheckMipLevel("SetPixels", mip, cubemap.CountMipmaps()))
        return;
    const int side = LevelSide(cubemap.GetWidth(), mip, 1);
    const ArrayElements<const ColorRGBAf> elements = ReadArray<const ColorRGBAf>(colors);
    cubemap.SetPixels(0, 0, side, side, int(elements.count), elements.data, mip, face);
}

void Cubemap_Apply(MonoObject* self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
{
    Texture2D& cubemap = ReadableTexture(self);
    if (ScriptingBoolArg(makeNoLongerReadable)) {
        cubemap.SetIsReadable(false);
        cubemap.SetIsUnreloadable(true);
    }
    if (ScriptingBoolArg(updateMipmaps))
        cubemap.UpdateImageData();
    else
        cubemap.UpdateImageDataDontTouchMipmap();
}

void Cubemap_SmoothEdges(MonoObject* self, int32_t width)
{
    ScriptingThis<Cubemap>(self).SmoothEdges(width);
}

// --- Texture3D ---

void Texture3D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format,
                               int32_t mipmap)
{
    Texture3D* texture = ProduceTexture<Texture3D>();
    if (!texture->InitTexture(width, height, depth, format, ScriptingBoolArg(mipmap)))
        FailCreation(texture, kInvalidParameters);
    FinishCreation(self, *texture);
}

int32_t Texture3D_get_depth(MonoObject* self)
{
    return ScriptingThis<Texture3D>(self).GetDepth();
}
int32_t Texture3D_get_format(MonoObject* self)
{
    return ScriptingThis<Texture3D>(self).GetFormat();
}

// A level's texel count, or -1 (reported) for a level outside the chain.
int64_t VolumeLevelTexels(const Texture3D& texture, const char* operation, int mip)
{
    if (!CheckMipLevel(operation, mip, texture.GetMipCount()))
        return -1;
    return int64_t(LevelSide(texture.GetWidth(), mip, 1)) * LevelSide(texture.GetHeight(), mip, 1) *
           LevelSide(texture.GetDepth(), mip, 1);
}

template <typename T, bool (Texture3D::*Read)(T*, size_t, int) const>
MonoArray* VolumePixels(MonoObject* self, MonoClass* elementClass, const char* operation, int mip)
{
    const Texture3D& texture = ScriptingThis<Texture3D>(self);
    const int64_t count = VolumeLevelTexels(texture, operation, mip);
    if (count < 0)
        return NewScriptingArray(elementClass, 0);
    MonoArray* colors = NewElementArray(elementClass, count);
    if (!colors)
        return nullptr;
    (texture.*Read)(reinterpret_cast<T*>(ScriptingArrayElements(colors)), size_t(count), mip);
    return colors;
}

MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mip)
{
    return VolumePixels<ColorRGBAf, &Texture3D::GetPixels>(self, GetCommonScriptingClasses().color, "GetPixels", mip);
}
MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t mip)
{
    return VolumePixels<PackedColor32, &Texture3D::GetPixels32>(self, GetCommonScriptingClasses().color32,
                                                                "GetPixels32", mip);
}

template <typename T, bool (Texture3D::*Write)(size_t, const T*, int)>
void SetVolumePixels(MonoObject* self, MonoArray* colors, const char* operation, int mip)
{
    Texture3D& texture = ScriptingThis<Texture3D>(self);
    if (VolumeLevelTexels(texture, operation, mip) < 0)
        return;
    const ArrayElements<const T> elements = ReadArray<const T>(colors);
    (texture.*Write)(elements.count, elements.data, mip);
}

void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mip)
{
    SetVolumePixels<ColorRGBAf, &Texture3D::SetPixels>(self, colors, "SetPixels", mip);
}
void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    SetVolumePixels<PackedColor32, &Texture3D::SetPixels32>(self, colors, "SetPixels32", mip);
}
void Texture3D_Apply(MonoObject* self, int32_t updateMipmaps)
{
    ScriptingThis<Texture3D>(self).Apply(ScriptingBoolArg(updateMipmaps));
}

// --- SparseTexture ---

void SparseTexture_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                   int32_t linear)
{
    SparseTexture* texture = ProduceTexture<SparseTexture>();
    if (!texture->Create(width, height, format, mipCount, ScriptingBoolArg(linear))) {
        texture->AwakeAfterLoad(kAwakeCreatedByCode);
        FailCreation(texture, "Failed to create sparse texture because of invalid parameters.");
    }
    FinishCreation(self, *texture);
}

int32_t SparseTexture_get_tileWidth(MonoObject* self)
{
    return ScriptingThis<SparseTexture>(self).GetTileWidth();
}
int32_t SparseTexture_get_tileHeight(MonoObject* self)
{
    return ScriptingThis<SparseTexture>(self).GetTileHeight();
}
int32_t SparseTexture_get_isCreated(MonoObject* self)
{
    return ScriptingBool(ScriptingThis<SparseTexture>(self).IsCreated());
}
void SparseTexture_UpdateTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* colors)
{
    SparseTexture& texture = ScriptingThis<SparseTexture>(self);
    const ArrayElements<const PackedColor32> elements = ReadArray<const PackedColor32>(colors);
    texture.UpdateTile(tileX, tileY, mip, elements.data, elements.count);
}
void SparseTexture_UpdateTileRaw(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* data)
{
    SparseTexture& texture = ScriptingThis<SparseTexture>(self);
    const ArrayElements<const uint8_t> bytes = ReadArray<const uint8_t>(data);
    texture.UpdateTileRaw(tileX, tileY, mip, bytes.data, bytes.count);
}
void SparseTexture_UnloadTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip)
{
    ScriptingThis<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

const char* const kTextureCallNames[] = {
    "OrbelEngine.Texture::get_masterTextureLimit",
    "OrbelEngine.Texture::set_masterTextureLimit",
    "OrbelEngine.Texture::get_anisotropicFiltering",
    "OrbelEngine.Texture::set_anisotropicFiltering",
    "OrbelEngine.Texture::SetGlobalAnisotropicFilteringLimits",
    "OrbelEngine.Texture::Internal_GetWidth",
    "OrbelEngine.Texture::Internal_GetHeight",
    "OrbelEngine.Texture::get_filterMode",
    "OrbelEngine.Texture::set_filterMode",
    "OrbelEngine.Texture::get_anisoLevel",
    "OrbelEngine.Texture::set_anisoLevel",
    "OrbelEngine.Texture::get_wrapMode",
    "OrbelEngine.Texture::set_wrapMode",
    "OrbelEngine.Texture::get_mipMapBias",
    "OrbelEngine.Texture::set_mipMapBias",
    "OrbelEngine.Texture::INTERNAL_get_texelSize",
    "OrbelEngine.Texture::GetNativeTexturePtr",
    "OrbelEngine.Texture::GetNativeTextureID",
    "OrbelEngine.Texture2D::get_mipmapCount",
    "OrbelEngine.Texture2D::Internal_Create",
    "OrbelEngine.Texture2D::UpdateExternalTexture",
    "OrbelEngine.Texture2D::get_format",
    "OrbelEngine.Texture2D::get_whiteTexture",
    "OrbelEngine.Texture2D::get_blackTexture",
    "OrbelEngine.Texture2D::INTERNAL_CALL_SetPixel",
    "OrbelEngine.Texture2D::INTERNAL_CALL_GetPixel",
    "OrbelEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear",
    "OrbelEngine.Texture2D::SetPixels",
    "OrbelEngine.Texture2D::SetAllPixels32",
    "OrbelEngine.Texture2D::SetBlockOfPixels32",
    "OrbelEngine.Texture2D::LoadImage",
    "OrbelEngine.Texture2D::LoadRawTextureData_ImplArray",
    "OrbelEngine.Texture2D::LoadRawTextureData_ImplPointer",
    "OrbelEngine.Texture2D::GetRawTextureData",
    "OrbelEngine.Texture2D::GetPixels",
    "OrbelEngine.Texture2D::GetPixels32",
    "OrbelEngine.Texture2D::Apply",
    "OrbelEngine.Texture2D::Resize",
    "OrbelEngine.Texture2D::Internal_ResizeWH",
    "OrbelEngine.Texture2D::INTERNAL_CALL_Compress",
    "OrbelEngine.Texture2D::PackTextures",
    "OrbelEngine.Texture2D::INTERNAL_CALL_ReadPixels",
    "OrbelEngine.Texture2D::EncodeToPNG",
    "OrbelEngine.Texture2D::EncodeToJPG",
    "OrbelEngine.Cubemap::Internal_Create",
    "OrbelEngine.Cubemap::INTERNAL_CALL_SetPixel",
    "OrbelEngine.Cubemap::INTERNAL_CALL_GetPixel",
    "OrbelEngine.Cubemap::GetPixels",
    "OrbelEngine.Cubemap::SetPixels",
    "OrbelEngine.Cubemap::get_mipmapCount",
    "OrbelEngine.Cubemap::get_format",
    "OrbelEngine.Cubemap::Apply",
    "OrbelEngine.Cubemap::SmoothEdges",
    "OrbelEngine.Texture3D::Internal_Create",
    "OrbelEngine.Texture3D::get_depth",
    "OrbelEngine.Texture3D::get_format",
    "OrbelEngine.Texture3D::GetPixels",
    "OrbelEngine.Texture3D::GetPixels32",
    "OrbelEngine.Texture3D::SetPixels",
    "OrbelEngine.Texture3D::SetPixels32",
    "OrbelEngine.Texture3D::Apply",
    "OrbelEngine.SparseTexture::Internal_Create",
    "OrbelEngine.SparseTexture::get_tileWidth",
    "OrbelEngine.SparseTexture::get_tileHeight",
    "OrbelEngine.SparseTexture::get_isCreated",
    "OrbelEngine.SparseTexture::UpdateTile",
    "OrbelEngine.SparseTexture::UpdateTileRaw",
    "OrbelEngine.SparseTexture::UnloadTile",
    nullptr,
};

const void* const kTextureCallFunctions[] = {
    InternalCallEntry(&Texture_get_masterTextureLimit),
    InternalCallEntry(&Texture_set_masterTextureLimit),
    InternalCallEntry(&Texture_get_anisotropicFiltering),
    InternalCallEntry(&Texture_set_anisotropicFiltering),
    InternalCallEntry(&Texture_SetGlobalAnisotropicFilteringLimits),
    InternalCallEntry(&Texture_Internal_GetWidth),
    InternalCallEntry(&Texture_Internal_GetHeight),
    InternalCallEntry(&Texture_get_filterMode),
    InternalCallEntry(&Texture_set_filterMode),
    InternalCallEntry(&Texture_get_anisoLevel),
    InternalCallEntry(&Texture_set_anisoLevel),
    InternalCallEntry(&Texture_get_wrapMode),
    InternalCallEntry(&Texture_set_wrapMode),
    InternalCallEntry(&Texture_get_mipMapBias),
    InternalCallEntry(&Texture_set_mipMapBias),
    InternalCallEntry(&Texture_INTERNAL_get_texelSize),
    InternalCallEntry(&Texture_GetNativeTexturePtr),
    InternalCallEntry(&Texture_GetNativeTexturePtr),
    InternalCallEntry(&Texture2D_get_mipmapCount),
    InternalCallEntry(&Texture2D_Internal_Create),
    InternalCallEntry(&Texture2D_UpdateExternalTexture),
    InternalCallEntry(&Texture2D_get_format),
    InternalCallEntry(&Texture2D_get_whiteTexture),
    InternalCallEntry(&Texture2D_get_blackTexture),
    InternalCallEntry(&Texture2D_INTERNAL_CALL_SetPixel),
    InternalCallEntry(&Texture2D_INTERNAL_CALL_GetPixel),
    InternalCallEntry(&Texture2D_INTERNAL_CALL_GetPixelBilinear),
    InternalCallEntry(&Texture2D_SetPixels),
    InternalCallEntry(&Texture2D_SetAllPixels32),
    InternalCallEntry(&Texture2D_SetBlockOfPixels32),
    InternalCallEntry(&Texture2D_LoadImage),
    InternalCallEntry(&Texture2D_LoadRawTextureData_ImplArray),
    InternalCallEntry(&Texture2D_LoadRawTextureData_ImplPointer),
    InternalCallEntry(&Texture2D_GetRawTextureData),
    InternalCallEntry(&Texture2D_GetPixels),
    InternalCallEntry(&Texture2D_GetPixels32),
    InternalCallEntry(&Texture2D_Apply),
    InternalCallEntry(&Texture2D_Resize),
    InternalCallEntry(&Texture2D_Internal_ResizeWH),
    InternalCallEntry(&Texture2D_INTERNAL_CALL_Compress),
    InternalCallEntry(&Texture2D_PackTextures),
    InternalCallEntry(&Texture2D_INTERNAL_CALL_ReadPixels),
    InternalCallEntry(&Texture2D_EncodeToPNG),
    InternalCallEntry(&Texture2D_EncodeToJPG),
    InternalCallEntry(&Cubemap_Internal_Create),
    InternalCallEntry(&Cubemap_INTERNAL_CALL_SetPixel),
    InternalCallEntry(&Cubemap_INTERNAL_CALL_GetPixel),
    InternalCallEntry(&Cubemap_GetPixels),
    InternalCallEntry(&Cubemap_SetPixels),
    InternalCallEntry(&Texture2D_get_mipmapCount),
    InternalCallEntry(&Texture2D_get_format),
    InternalCallEntry(&Cubemap_Apply),
    InternalCallEntry(&Cubemap_SmoothEdges),
    InternalCallEntry(&Texture3D_Internal_Create),
    InternalCallEntry(&Texture3D_get_depth),
    InternalCallEntry(&Texture3D_get_format),
    InternalCallEntry(&Texture3D_GetPixels),
    InternalCallEntry(&Texture3D_GetPixels32),
    InternalCallEntry(&Texture3D_SetPixels),
    InternalCallEntry(&Texture3D_SetPixels32),
    InternalCallEntry(&Texture3D_Apply),
    InternalCallEntry(&SparseTexture_Internal_Create),
    InternalCallEntry(&SparseTexture_get_tileWidth),
    InternalCallEntry(&SparseTexture_get_tileHeight),
    InternalCallEntry(&SparseTexture_get_isCreated),
    InternalCallEntry(&SparseTexture_UpdateTile),
    InternalCallEntry(&SparseTexture_UpdateTileRaw),
    InternalCallEntry(&SparseTexture_UnloadTile),
};
static_assert(sizeof(kTextureCallNames) / sizeof(kTextureCallNames[0]) ==
              sizeof(kTextureCallFunctions) / sizeof(kTextureCallFunctions[0]) + 1);
static_assert(sizeof(kTextureCallFunctions) / sizeof(kTextureCallFunctions[0]) == 68);
} // namespace

Texture2D& ProduceScriptTexture2D()
{
    return *ProduceTexture<Texture2D>();
}

int ScriptImageCompression(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5 ? kImageCompressionHighQuality : kImageCompressionNone;
}

void RefuseUnauthorisedDownloadReads(Texture2D& texture)
{
    texture.SetIsReadable(false);
    ScreenReadPermission::Revoke();
}

void RegisterTextureBindings()
{
    RegisterInternalCallFamily(kTextureCallNames, kTextureCallFunctions);
    RegisterRenderTextureBindings();
    RegisterDownloadTextureBindings();
}
