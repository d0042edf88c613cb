#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Scripting/ScriptingRenderBuffer.h"
#include "Runtime/Textures/Scripting/TextureScriptBindingSupport.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <cstring>

int DepthFormatFromBits(int bits)
{
    return bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24Stencil;
}

int DepthBitsFromFormat(int format)
{
    return format == kDepthFormat16 ? 16 : format == kDepthFormat24Stencil ? 24 : 0;
}

namespace {
RenderTexture& ThisRenderTexture(MonoObject* self)
{
    return ScriptingThis<RenderTexture>(self);
}

// An argument that may be null or destroyed: none then.
RenderTexture* RenderTextureArg(MonoObject* texture)
{
    Object* native = texture ? ScriptingObjectGetCachedPtr(texture) : nullptr;
    return native && IsDerivedFrom(*native, RenderTexture::kClassID) ? static_cast<RenderTexture*>(native) : nullptr;
}

void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    Object* object = ProduceInstance<RenderTexture>(kMemBaseObject, ObjectCreationMode::Default);
    if (!object)
        return;
    auto* texture = static_cast<RenderTexture*>(object);
    texture->SetScriptCreated(true);
    if (!Object::IssueInstanceID(texture)) {
        DestroyUnregisteredObject(texture);
        return;
    }
    texture->Reset();
    if (self)
        AttachScriptingWrapper(self, texture);
    texture->AwakeAfterLoad(kAwakeCreatedByCode);
}

MonoObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format,
                                       int32_t readWrite, int32_t antiAliasing)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (!pool)
        return nullptr;
    return ScriptingWrapperFor(pool->Get(width, height, DepthFormatFromBits(depthBits), format,
                                         kTempTextureScriptCreated, readWrite, antiAliasing));
}

void RenderTexture_ReleaseTemporary(MonoObject* texture)
{
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(RenderTextureArg(texture));
}

int32_t RenderTexture_Internal_GetWidth(MonoObject* self)
{
    return ThisRenderTexture(self).GetWidth();
}
int32_t RenderTexture_Internal_GetHeight(MonoObject* self)
{
    return ThisRenderTexture(self).GetHeight();
}
void RenderTexture_Internal_SetWidth(MonoObject* self, int32_t width)
{
    ThisRenderTexture(self).SetWidth(width);
}
void RenderTexture_Internal_SetHeight(MonoObject* self, int32_t height)
{
    ThisRenderTexture(self).SetHeight(height);
}
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, int32_t sRGB)
{
    ThisRenderTexture(self).SetSRGBReadWrite(ScriptingBoolArg(sRGB));
}
int32_t RenderTexture_get_depth(MonoObject* self)
{
    return DepthBitsFromFormat(ThisRenderTexture(self).GetDepthFormat());
}
void RenderTexture_set_depth(MonoObject* self, int32_t bits)
{
    ThisRenderTexture(self).SetDepthFormat(DepthFormatFromBits(bits));
}
int32_t RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).IsPowerOfTwo());
}
void RenderTexture_DoNothing(MonoObject*, int32_t)
{
}
int32_t RenderTexture_get_sRGB(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetSRGBReadWrite());
}
int32_t RenderTexture_get_format(MonoObject* self)
{
    return ThisRenderTexture(self).GetColorFormat();
}
void RenderTexture_set_format(MonoObject* self, int32_t format)
{
    ThisRenderTexture(self).SetColorFormat(format);
}
int32_t RenderTexture_get_useMipMap(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetMipMap());
}
void RenderTexture_set_useMipMap(MonoObject* self, int32_t mipmap)
{
    ThisRenderTexture(self).SetMipMap(ScriptingBoolArg(mipmap));
}
int32_t RenderTexture_get_generateMips(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetGenerateMips());
}
void RenderTexture_set_generateMips(MonoObject* self, int32_t generate)
{
    ThisRenderTexture(self).SetGenerateMips(ScriptingBoolArg(generate));
}
int32_t RenderTexture_get_isCubemap(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetDimension() == kTexDimCube);
}
void RenderTexture_set_isCubemap(MonoObject* self, int32_t cube)
{
    ThisRenderTexture(self).SetDimension(ScriptingBoolArg(cube) ? kTexDimCube : kTexDim2D);
}
int32_t RenderTexture_get_isVolume(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetDimension() == kTexDim3D);
}
void RenderTexture_set_isVolume(MonoObject* self, int32_t volume)
{
    ThisRenderTexture(self).SetDimension(ScriptingBoolArg(volume) ? kTexDim3D : kTexDim2D);
}
int32_t RenderTexture_get_volumeDepth(MonoObject* self)
{
    return ThisRenderTexture(self).GetVolumeDepth();
}
void RenderTexture_set_volumeDepth(MonoObject* self, int32_t depth)
{
    ThisRenderTexture(self).SetVolumeDepth(depth);
}
int32_t RenderTexture_get_antiAliasing(MonoObject* self)
{
    return ThisRenderTexture(self).GetAntiAliasing();
}
void RenderTexture_set_antiAliasing(MonoObject* self, int32_t samples)
{
    ThisRenderTexture(self).SetAntiAliasing(samples);
}
int32_t RenderTexture_get_enableRandomWrite(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).GetEnableRandomWrite());
}
void RenderTexture_set_enableRandomWrite(MonoObject* self, int32_t randomWrite)
{
    ThisRenderTexture(self).SetEnableRandomWrite(ScriptingBoolArg(randomWrite));
}
int32_t RenderTexture_INTERNAL_CALL_Create(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).Create());
}
void RenderTexture_INTERNAL_CALL_Release(MonoObject* self)
{
    ThisRenderTexture(self).Release();
}
int32_t RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self)
{
    return ScriptingBool(ThisRenderTexture(self).IsCreated());
}
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self)
{
    RenderTexture& texture = ThisRenderTexture(self);
    if (texture.IsCreated())
        texture.DiscardContents(true, true);
}
void RenderTexture_DiscardContents(MonoObject* self, int32_t color, int32_t depth)
{
    RenderTexture& texture = ThisRenderTexture(self);
    if (texture.IsCreated())
        texture.DiscardContents(ScriptingBoolArg(color), ScriptingBoolArg(depth));
}
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self)
{
    ThisRenderTexture(self).MarkRestoreExpected();
}

void WriteRenderBuffer(MonoObject* texture, ScriptingRenderBuffer* result, bool depth)
{
    ScriptingRenderBuffer buffer{0, nullptr};
    if (RenderTexture* native = RenderTextureArg(texture)) {
        native->Create();
        buffer.renderTextureInstanceID = native->GetInstanceID();
        buffer.surface = depth ? native->GetDepthSurface() : native->GetColorSurface();
    }
    std::memcpy(result, &buffer, sizeof(buffer));
}
void RenderTexture_GetColorBuffer(MonoObject* texture, ScriptingRenderBuffer* result)
{
    WriteRenderBuffer(texture, result, false);
}
void RenderTexture_GetDepthBuffer(MonoObject* texture, ScriptingRenderBuffer* result)
{
    WriteRenderBuffer(texture, result, true);
}

void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* name)
{
    RenderTexture& texture = ThisRenderTexture(self);
    const FastPropertyName property =
        name ? FastPropertyName(ScriptingStringArg(name).ToUTF8().c_str()) : FastPropertyName();
    if (ShaderPassContext* context = GetShaderPassContext())
        texture.SetGlobalShaderProperty(property, *context);
}

MonoObject* RenderTexture_get_active()
{
    return ScriptingWrapperFor(RenderTexture::GetActive());
}
void RenderTexture_set_active(MonoObject* texture)
{
    RenderTexture::SetActive(RenderTextureArg(texture), 0, -1, 0);
}
int32_t RenderTexture_get_enabled()
{
    return ScriptingBool(GetGpuCaps().hasRenderToTexture);
}
void RenderTexture_set_enabled(int32_t)
{
}

void RenderTexture_Internal_GetTexelOffset(MonoObject* texture, float* offset)
{
    if (!GetGpuCaps().usesHalfTexelOffset) {
        offset[0] = 0.0f;
        offset[1] = 0.0f;
        return;
    }
    const RenderTexture& native = ThisRenderTexture(texture);
    offset[0] = native.GetTexelSizeX() * 0.5f;
    offset[1] = native.GetTexelSizeY() * 0.5f;
}

int32_t RenderTexture_SupportsStencil(MonoObject* texture)
{
    return ScriptingBool(RenderTexture::SupportsStencil(RenderTextureArg(texture)));
}

const char* const kRenderTextureCallNames[] = {
    "OrbelEngine.RenderTexture::Internal_CreateRenderTexture",
    "OrbelEngine.RenderTexture::GetTemporary",
    "OrbelEngine.RenderTexture::ReleaseTemporary",
    "OrbelEngine.RenderTexture::Internal_GetWidth",
    "OrbelEngine.RenderTexture::Internal_SetWidth",
    "OrbelEngine.RenderTexture::Internal_GetHeight",
    "OrbelEngine.RenderTexture::Internal_SetHeight",
    "OrbelEngine.RenderTexture::Internal_SetSRGBReadWrite",
    "OrbelEngine.RenderTexture::get_depth",
    "OrbelEngine.RenderTexture::set_depth",
    "OrbelEngine.RenderTexture::get_isPowerOfTwo",
    "OrbelEngine.RenderTexture::set_isPowerOfTwo",
    "OrbelEngine.RenderTexture::get_sRGB",
    "OrbelEngine.RenderTexture::get_format",
    "OrbelEngine.RenderTexture::set_format",
    "OrbelEngine.RenderTexture::get_useMipMap",
    "OrbelEngine.RenderTexture::set_useMipMap",
    "OrbelEngine.RenderTexture::get_generateMips",
    "OrbelEngine.RenderTexture::set_generateMips",
    "OrbelEngine.RenderTexture::get_isCubemap",
    "OrbelEngine.RenderTexture::set_isCubemap",
    "OrbelEngine.RenderTexture::get_isVolume",
    "OrbelEngine.RenderTexture::set_isVolume",
    "OrbelEngine.RenderTexture::get_volumeDepth",
    "OrbelEngine.RenderTexture::set_volumeDepth",
    "OrbelEngine.RenderTexture::get_antiAliasing",
    "OrbelEngine.RenderTexture::set_antiAliasing",
    "OrbelEngine.RenderTexture::get_enableRandomWrite",
    "OrbelEngine.RenderTexture::set_enableRandomWrite",
    "OrbelEngine.RenderTexture::INTERNAL_CALL_Create",
    "OrbelEngine.RenderTexture::INTERNAL_CALL_Release",
    "OrbelEngine.RenderTexture::INTERNAL_CALL_IsCreated",
    "OrbelEngine.RenderTexture::INTERNAL_CALL_DiscardContents",
    "OrbelEngine.RenderTexture::DiscardContents",
    "OrbelEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected",
    "OrbelEngine.RenderTexture::GetColorBuffer",
    "OrbelEngine.RenderTexture::GetDepthBuffer",
    "OrbelEngine.RenderTexture::SetGlobalShaderProperty",
    "OrbelEngine.RenderTexture::get_active",
    "OrbelEngine.RenderTexture::set_active",
    "OrbelEngine.RenderTexture::get_enabled",
    "OrbelEngine.RenderTexture::set_enabled",
    "OrbelEngine.RenderTexture::Internal_GetTexelOffset",
    "OrbelEngine.RenderTexture::SupportsStencil",
    nullptr,
};

const void* const kRenderTextureCallFunctions[] = {
    InternalCallEntry(&RenderTexture_Internal_CreateRenderTexture),
    InternalCallEntry(&RenderTexture_GetTemporary),
    InternalCallEntry(&RenderTexture_ReleaseTemporary),
    InternalCallEntry(&RenderTexture_Internal_GetWidth),
    InternalCallEntry(&RenderTexture_Internal_SetWidth),
    InternalCallEntry(&RenderTexture_Internal_GetHeight),
    InternalCallEntry(&RenderTexture_Internal_SetHeight),
    InternalCallEntry(&RenderTexture_Internal_SetSRGBReadWrite),
    InternalCallEntry(&RenderTexture_get_depth),
    InternalCallEntry(&RenderTexture_set_depth),
    InternalCallEntry(&RenderTexture_get_isPowerOfTwo),
    InternalCallEntry(&RenderTexture_DoNothing),
    InternalCallEntry(&RenderTexture_get_sRGB),
    InternalCallEntry(&RenderTexture_get_format),
    InternalCallEntry(&RenderTexture_set_format),
    InternalCallEntry(&RenderTexture_get_useMipMap),
    InternalCallEntry(&RenderTexture_set_useMipMap),
    InternalCallEntry(&RenderTexture_get_generateMips),
    InternalCallEntry(&RenderTexture_set_generateMips),
    InternalCallEntry(&RenderTexture_get_isCubemap),
    InternalCallEntry(&RenderTexture_set_isCubemap),
    InternalCallEntry(&RenderTexture_get_isVolume),
    InternalCallEntry(&RenderTexture_set_isVolume),
    InternalCallEntry(&RenderTexture_get_volumeDepth),
    InternalCallEntry(&RenderTexture_set_volumeDepth),
    InternalCallEntry(&RenderTexture_get_antiAliasing),
    InternalCallEntry(&RenderTexture_set_antiAliasing),
    InternalCallEntry(&RenderTexture_get_enableRandomWrite),
    InternalCallEntry(&RenderTexture_set_enableRandomWrite),
    InternalCallEntry(&RenderTexture_INTERNAL_CALL_Create),
    InternalCallEntry(&RenderTexture_INTERNAL_CALL_Release),
    InternalCallEntry(&RenderTexture_INTERNAL_CALL_IsCreated),
    InternalCallEntry(&RenderTexture_INTERNAL_CALL_DiscardContents),
    InternalCallEntry(&RenderTexture_DiscardContents),
    InternalCallEntry(&RenderTexture_INTERNAL_CALL_MarkRestoreExpected),
    InternalCallEntry(&RenderTexture_GetColorBuffer),
    InternalCallEntry(&RenderTexture_GetDepthBuffer),
    InternalCallEntry(&RenderTexture_SetGlobalShaderProperty),
    InternalCallEntry(&RenderTexture_get_active),
    InternalCallEntry(&RenderTexture_set_active),
    InternalCallEntry(&RenderTexture_get_enabled),
    InternalCallEntry(&RenderTexture_set_enabled),
    InternalCallEntry(&RenderTexture_Internal_GetTexelOffset),
    InternalCallEntry(&RenderTexture_SupportsStencil),
};
static_assert(sizeof(kRenderTextureCallNames) / sizeof(kRenderTextureCallNames[0]) ==
              sizeof(kRenderTextureCallFunctions) / sizeof(kRenderTextureCallFunctions[0]) + 1);
static_assert(sizeof(kRenderTextureCallFunctions) / sizeof(kRenderTextureCallFunctions[0]) == 44);
} // namespace

void RegisterRenderTextureBindings()
{
    RegisterInternalCallFamily(kRenderTextureCallNames, kRenderTextureCallFunctions);
}
