#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Foundation/Containers/IntHashMap.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace {
CameraRenderListAccess g_CameraRenderList;

// Which render texture owns a surface: what GetActive consults. Surfaces enter with Create and leave with
// DestroySurfaces, both on the main thread.
using SurfaceOwnerMap =
    google::dense_hash_map<intptr_t, RenderTexture*, std::hash<intptr_t>, std::equal_to<intptr_t>,
                           IntHashMapAllocator<std::pair<const intptr_t, RenderTexture*>, kMemTexture>>;
SurfaceOwnerMap* g_SurfaceOwners = nullptr;

using RenderTextureIdMap = IntHashMap<RenderTexture*, kMemTexture>;
RenderTextureIdMap* g_RenderTexturesByID = nullptr;

void AddSurfaceOwner(RenderSurface* surface, RenderTexture* texture)
{
    if (!surface)
        return;
    if (!g_SurfaceOwners) {
        g_SurfaceOwners = NewWithLabel<SurfaceOwnerMap>(kMemTexture);
        g_SurfaceOwners->set_empty_key(0);
        g_SurfaceOwners->set_deleted_key(-1);
    }
    (*g_SurfaceOwners)[reinterpret_cast<intptr_t>(surface)] = texture;
}

void RemoveSurfaceOwner(RenderSurface* surface)
{
    if (!surface || !g_SurfaceOwners)
        return;
    g_SurfaceOwners->erase(reinterpret_cast<intptr_t>(surface));
    if (g_SurfaceOwners->empty()) {
        DeleteWithLabel(g_SurfaceOwners, kMemTexture);
        g_SurfaceOwners = nullptr;
    }
}

void MapTextureID(TextureID id, RenderTexture* texture)
{
    if (g_RenderTexturesByID)
        (*g_RenderTexturesByID)[id] = texture;
}

void UnmapTextureID(TextureID id)
{
    if (g_RenderTexturesByID)
        g_RenderTexturesByID->erase(id);
}

template <typename Visit> void ForEachRenderTexture(Visit visit)
{
    ObjectPtrArray textures;
    FindObjectsOfClass(RenderTexture::kClassID, textures, false);
    for (Object* object : textures)
        visit(static_cast<RenderTexture&>(*object));
}

// Bytes per pixel of the render-texture colour formats, by code.
constexpr int kColorBytesPerPixel[kRenderTextureFormatCount] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                                16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
constexpr int kDepthBytesPerPixel[kDepthFormatCount] = {0, 2, 4};

// Half-float (ARGB, RG, R) and float (ARGB, RG, R) render-texture formats, by code.
bool IsHalfFloatRenderTextureFormat(int format)
{
    return format == kRTFormatARGBHalf || format == 13 || format == 15;
}

bool IsFloatRenderTextureFormat(int format)
{
    return format == 11 || format == 12 || format == 14;
}

bool IsValidSampleCount(int samples)
{
    return samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

void FailCreate(const RenderTexture& texture, const char* reason)
{
    ReportMessage(FormatString("RenderTexture.Create failed: %s", reason).c_str(), 0, "", __LINE__, kReportError,
                  texture.GetInstanceID());
}

void ReleaseAllFromDevice()
{
    RenderTexture::SetActive(nullptr);
    RenderTexture::ReleaseAll();
}

void MakeBackBufferActive()
{
    RenderTexture::SetActive(nullptr);
}
} // namespace

void SetCameraRenderListAccess(const CameraRenderListAccess& access)
{
    g_CameraRenderList = access;
}

const CameraRenderListAccess& GetCameraRenderListAccess()
{
    return g_CameraRenderList;
}

int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                   int dimension, bool mipmaps)
{
    const GpuCaps& caps = GetGpuCaps();
    int bytesPerPixel =
        colorFormat >= 0 && colorFormat < kRenderTextureFormatCount ? kColorBytesPerPixel[colorFormat] : 0;
    if ((colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
        (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        bytesPerPixel = 0;
    int64_t size = int64_t(bytesPerPixel) * width * height;
    if (dimension == kTexDim3D)
        size *= volumeDepth;
    else if (dimension == kTexDimCube)
        size *= 6;
    if (mipmaps && caps.hasAutoMipMapGeneration)
        size += size / 3;
    const int depthBytes = depthFormat >= 0 && depthFormat < kDepthFormatCount ? kDepthBytesPerPixel[depthFormat] : 0;
    return size + int64_t(depthBytes) * width * height;
}

void ClampAntiAliasingToDevice(int deviceColorFormat, int& samples, bool sRGB, int depthFormat)
{
    const GpuCaps& caps = GetGpuCaps();
    if (!caps.hasMultiSampledRenderTextures) {
        samples = 1;
        return;
    }
    uint32_t colorMask = 0;
    if (deviceColorFormat >= 0 && deviceColorFormat < kRenderTextureFormatCount)
        colorMask =
            sRGB ? caps.supportedMSAASamplesSRGB[deviceColorFormat] : caps.supportedMSAASamples[deviceColorFormat];
    uint32_t depthMask = caps.supportedMSAASamplesGeneral;
    if (depthFormat == kDepthFormat16)
        depthMask = caps.supportedMSAASamplesDepth16;
    else if (depthFormat == kDepthFormat24Stencil)
        depthMask = caps.supportedMSAASamplesDepth24;
    while (samples > 1) {
        const uint32_t bit = 1u << samples;
        if ((colorMask & bit) && (depthMask & bit))
            return;
        samples /= 2;
    }
}

RenderTexture::RenderTexture(int label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_DepthTexID = HasGfxDevice() ? GetGfxDevice()->CreateTextureID() : AllocateTextureID();
    MapTextureID(m_TexID, this);
    MapTextureID(m_DepthTexID, this);
}

RenderTexture::~RenderTexture()
{
    if (GetActive() == this)
        SetActive(nullptr);
    DestroySurfaces();
    UnmapTextureID(m_TexID);
    UnmapTextureID(m_DepthTexID);
    if (HasGfxDevice())
        GetGfxDevice()->FreeTextureID(m_DepthTexID);
}

void RenderTexture::RegisterClass()
{
    RegisterDerivedClass<RenderTexture, Texture>("RenderTexture", false);
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return GetRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension,
                                      m_MipMap) *
           m_AntiAliasing;
}

void RenderTexture::SetVerticalTexelSign(bool upright)
{
    if (GetGpuCaps().renderTexturesNeedNoFlip)
        return;
    const float height = std::fabs(GetTexelSizeY());
    SetTexelSize(GetTexelSizeX(), upright ? height : -height);
}

void RenderTexture::MarkRestoreExpected()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    for (RenderSurface* surface : {m_ColorSurface, m_DepthSurface, m_ResolveSurface})
        if (surface)
            device.ClearSurfaceMark(surface);
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (mode == m_ShadowSamplingMode || m_ColorFormat != kRTFormatShadowMap)
        return;
    m_ShadowSamplingMode = mode;
    ApplySamplingSettings();
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (!GetGpuCaps().hasStencil)
        return false;
    if (texture)
        return texture->m_DepthFormat >= kDepthFormat24Stencil;
    return HasGfxDevice() && GetGfxDevice()->GetBackBufferDepthFormat() >= kDepthFormat24Stencil;
}

void RenderTexture::ApplySamplingSettings()
{
    const GpuCaps& caps = GetGpuCaps();
    const GfxRendererKind renderer = HasGfxDevice() ? GetGfxDevice()->GetRenderer() : kGfxRendererNull;
    const bool isDepth = m_ColorFormat == kRTFormatDepth || m_ColorFormat == kRTFormatShadowMap;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
        renderer == kGfxRendererOpenGLCore) {
        const bool halfOrDepth = IsHalfFloatRenderTextureFormat(m_ColorFormat) || isDepth;
        if ((halfOrDepth && !caps.hasHalfFloatLinearFilter) ||
            (IsFloatRenderTextureFormat(m_ColorFormat) && !caps.hasFloatLinearFilter) ||
            (m_ColorFormat == kRTFormatDepth && !caps.hasDepthTextureLinearFilter))
            m_TextureSettings.m_FilterMode = kTexFilterNearest;
    }
    if (isDepth || m_SampleDepthThroughTexture || m_VRMode)
        m_TextureSettings.m_Aniso = 0;
    const int colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipLevels(), colorSpace, m_ShadowSamplingMode, !IsPowerOfTwo());
    if (m_SampleDepthThroughTexture)
        m_TextureSettings.Apply(m_DepthTexID, m_Dimension, HasMipLevels(), colorSpace, m_ShadowSamplingMode,
                                !IsPowerOfTwo());
}

bool RenderTexture::ResolveMipMapFlag(bool requested) const
{
    const GpuCaps& caps = GetGpuCaps();
    if (m_Dimension == kTexDim3D && caps.noMipsForVolumeRenderTextures)
        return false;
    if (m_Dimension == kTexDimCube && caps.noMipsForCubeRenderTextures)
        return false;
    return requested && caps.hasAutoMipMapGeneration;
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipmaps)
{
    m_MipCount = 1;
    if (m_Width == 0 || m_Height == 0)
        return;
    SetTexelSize(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
    if (mipmaps)
        m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
}

int RenderTexture::GetDeviceColorFormat() const
{
    if (m_ColorFormat == kRTFormatDefault)
        return GetGfxDevice()->GetDefaultRTFormat();
    if (m_ColorFormat == kRTFormatDefaultHDR)
        return GetGfxDevice()->GetDefaultHDRRTFormat();
    return m_ColorFormat;
}

bool RenderTexture::CheckDescription() const
{
    const GpuCaps& caps = GetGpuCaps();
    if (!caps.hasRenderToTexture) {
        FailCreate(*this, "render textures are not supported.");
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0) {
        FailCreate(*this, "width & height must be larger than 0");
        return false;
    }
    if (m_Width > caps.maxRenderTextureSize || m_Height > caps.maxRenderTextureSize) {
        FailCreate(*this, "requested size is too large.");
        return false;
    }
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCount ||
        !caps.SupportsRenderTextureFormat(GetDeviceColorFormat())) {
        FailCreate(*this, "format unsupported.");
        return false;
    }
    if (m_Dimension == kTexDimCube) {
        if (!caps.hasRenderToCubemap) {
            FailCreate(*this, "cubemap not supported.");
            return false;
        }
        if (m_Width != m_Height || !IsPowerOfTwo()) {
            FailCreate(*this, "cube maps must be power of two and width must match height.");
            return false;
        }
    }
    if (m_Dimension == kTexDim3D) {
        if (!caps.hasRenderTo3D) {
            FailCreate(*this, "volume texture not supported.");
            return false;
        }
        if (m_VolumeDepth <= 0) {
            FailCreate(*this, "volume depth must be larger than 0.");
            return false;
        }
    }
    return true;
}

uint32_t RenderTexture::GetSurfaceFlags(bool mipmaps) const
{
    uint32_t flags = 0;
    if (mipmaps)
        flags |= kSurfaceCreateMipmap | (m_GenerateMips ? kSurfaceCreateAutoGenMips : 0);
    if (m_SRGB)
        flags |= kSurfaceCreateSRGB;
    if (m_ColorFormat == kRTFormatShadowMap)
        flags |= kSurfaceCreateShadowmap;
    if (m_RandomWrite)
        flags |= kSurfaceCreateRandomWrite;
    if (m_VRMode)
        flags |= kSurfaceCreateVRDevice;
    return flags;
}

bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    if (!HasGfxDevice() || !CheckDescription())
        return false;
    DestroySurfaces();
    GfxDevice& device = *GetGfxDevice();

    bool mipmaps = ResolveMipMapFlag(m_MipMap);
    if (!IsPowerOfTwo() || (m_AntiAliasing > 1 && m_Dimension == kTexDim2D))
        mipmaps = false;
    const int colorFormat = GetDeviceColorFormat();
    int samples = std::clamp(static_cast<int>(m_AntiAliasing), 1, 8);
    ClampAntiAliasingToDevice(colorFormat, samples, m_SRGB, m_DepthFormat);
    UpdateTexelSizeAndMipCount(mipmaps);

    const uint32_t flags = GetSurfaceFlags(mipmaps);
    const int depth = m_Dimension == kTexDim3D ? m_VolumeDepth : 1;
    // A depth or shadow-map texture is its depth surface: shaders sample it through the texture's own ID, and the
    // colour surface holds nothing.
    const bool depthTexture = IsDepthRenderTextureFormat(colorFormat);
    m_ColorSurface = device.CreateRenderColorSurface(depthTexture ? 0 : m_TexID, m_Width, m_Height, samples, depth,
                                                     m_Dimension, colorFormat, flags);
    m_DepthSurface = device.CreateRenderDepthSurface(depthTexture ? m_TexID : m_DepthTexID, m_Width, m_Height, samples,
                                                     m_Dimension, m_DepthFormat, flags & ~kSurfaceCreateMipmap);
    if (m_ScriptCreated) {
        for (RenderSurface* surface : {m_ColorSurface, m_DepthSurface})
            if (surface)
                device.SetRenderSurfaceHints(surface, kRenderSurfaceHintScriptCreated, kRenderSurfaceHintValue);
    }
    AddSurfaceOwner(m_ColorSurface, this);
    AddSurfaceOwner(m_DepthSurface, this);
    if (!IsCreated())
        return false;
    for (RenderSurface* surface : {m_ColorSurface, m_DepthSurface})
        if (surface)
            device.SetRenderSurfaceName(surface, GetName());
    m_RegisteredMemorySize = GetRuntimeMemorySize();
    device.AddRenderTextureBytes(m_RegisteredMemorySize);
    ApplySamplingSettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    RemoveSurfaceOwner(m_ColorSurface);
    RemoveSurfaceOwner(m_DepthSurface);
    GfxDevice* device = HasGfxDevice() ? GetGfxDevice() : nullptr;
    if (device)
        device->AddRenderTextureBytes(-m_RegisteredMemorySize);
    m_RegisteredMemorySize = 0;
    for (RenderSurface** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface}) {
        if (!*surface)
            continue;
        if (g_CameraRenderList.onRenderSurfaceDestroyed)
            g_CameraRenderList.onRenderSurfaceDestroyed(*surface, this);
        if (device)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    if (GetActive() == this) {
        ReportMessage("Releasing render texture that is set to be RenderTexture.active!", 0, "", __LINE__, kReportError,
                      GetInstanceID());
        SetActive(nullptr);
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    ForEachRenderTexture([](RenderTexture& texture) { texture.Release(); });
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    if (color && m_ColorSurface)
        device.DiscardContents(m_ColorSurface);
    if (depth && m_DepthSurface)
        device.DiscardContents(m_DepthSurface);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, uint32_t flags)
{
    if (!HasGfxDevice())
        return false;
    GfxDevice& device = *GetGfxDevice();
    RenderSurface* color = device.GetBackBufferColorSurface();
    RenderSurface* depth = device.GetBackBufferDepthSurface();
    if (texture) {
        if (!texture->Create())
            return false;
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
    }
    return SetActiveSurfaces(1, &color, depth, mipLevel, cubeFace, flags);
}

bool RenderTexture::SetActiveSurfaces(int count, RenderSurface* const* colors, RenderSurface* depth, int mipLevel,
                                      int cubeFace, uint32_t flags)
{
    if (!HasGfxDevice() || count <= 0 || !colors)
        return false;
    count = std::min(count, GetGpuCaps().maxMRTs > 1 ? kMaxColorRenderTargets : 1);
    GraphicsHelper::SetRenderTargets(*GetGfxDevice(), count, colors, depth, mipLevel, cubeFace, flags);
    return true;
}

RenderTexture* RenderTexture::GetActive()
{
    if (!HasGfxDevice() || !g_SurfaceOwners)
        return nullptr;
    const RenderSurface* surface = GetGfxDevice()->GetActiveRenderColorSurface(0);
    if (!surface)
        return nullptr;
    auto found = g_SurfaceOwners->find(reinterpret_cast<intptr_t>(surface));
    return found == g_SurfaceOwners->end() ? nullptr : found->second;
}

void RenderTexture::GrabActiveTarget(RenderTexture& texture, int x, int y, int width, int height)
{
    if (!texture.Create())
        return;
    width = std::clamp(width, 0, texture.m_Width);
    height = std::clamp(height, 0, texture.m_Height);
    if (width == 0 || height == 0)
        return;
    GetGfxDevice()->GrabIntoRenderTexture(texture.m_ColorSurface, texture.m_DepthSurface, x, y, width, height);
}

void RenderTexture::InitializeIdMap()
{
    if (g_RenderTexturesByID)
        return;
    g_RenderTexturesByID = NewWithLabel<RenderTextureIdMap>(kMemTexture);
    g_RenderTexturesByID->set_empty_key(-1);
    g_RenderTexturesByID->set_deleted_key(-2);
    ForEachRenderTexture([](RenderTexture& texture) {
        MapTextureID(texture.m_TexID, &texture);
        MapTextureID(texture.m_DepthTexID, &texture);
    });
}

void RenderTexture::DestroyIdMap()
{
    DeleteWithLabel(g_RenderTexturesByID, kMemTexture);
    g_RenderTexturesByID = nullptr;
}

RenderTexture* RenderTexture::FindByTextureID(TextureID id)
{
    if (!g_RenderTexturesByID)
        return nullptr;
    auto found = g_RenderTexturesByID->find(id);
    return found == g_RenderTexturesByID->end() ? nullptr : found->second;
}

bool RenderTexture::RefuseChangeWhenCreated(const char* what) const
{
    if (!IsCreated())
        return false;
    ReportMessage(FormatString("Setting %s of already created render texture is not supported!", what).c_str(), 0, "",
                  __LINE__, kReportError, GetInstanceID());
    return true;
}

// Each setter stores a changed value unless the surfaces exist.
#define RENDER_TEXTURE_SETTER(Name, Type, field, what)                                                                 \
    void RenderTexture::Name(Type value)                                                                               \
    {                                                                                                                  \
        if (field != value && !RefuseChangeWhenCreated(what))                                                          \
            field = value;                                                                                             \
    }
RENDER_TEXTURE_SETTER(SetWidth, int, m_Width, "width")
RENDER_TEXTURE_SETTER(SetHeight, int, m_Height, "height")
RENDER_TEXTURE_SETTER(SetSRGBReadWrite, bool, m_SRGB, "sRGB mode")
RENDER_TEXTURE_SETTER(SetDimension, int, m_Dimension, "dimension")
RENDER_TEXTURE_SETTER(SetVolumeDepth, int, m_VolumeDepth, "volume depth")
RENDER_TEXTURE_SETTER(SetEnableRandomWrite, bool, m_RandomWrite, "random write mode")
RENDER_TEXTURE_SETTER(SetVRMode, bool, m_VRMode, "VR mode")
#undef RENDER_TEXTURE_SETTER

void RenderTexture::SetColorFormat(int format)
{
    if (format < 0 || format >= kRenderTextureFormatCount) {
        ORBEL_ERROR("Invalid RenderTextureFormat!");
        return;
    }
    if (m_ColorFormat != format && !RefuseChangeWhenCreated("color format"))
        m_ColorFormat = format;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format >= kDepthFormatCount) {
        ORBEL_ERROR("Invalid DepthBufferFormat!");
        return;
    }
    if (m_DepthFormat != format && !RefuseChangeWhenCreated("depth format"))
        m_DepthFormat = format;
}

void RenderTexture::SetMipMap(bool mipmap)
{
    const bool resolved = ResolveMipMapFlag(mipmap);
    if (m_MipMap != resolved && !RefuseChangeWhenCreated("mipmap mode"))
        m_MipMap = resolved;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (m_GenerateMips == generate || RefuseChangeWhenCreated("mipmap generation"))
        return;
    if (!generate && m_MipMap && m_DepthFormat != kDepthFormatNone) {
        ORBEL_WARNING("Mipmapped RenderTextures with manual mip generation can't have depth buffer");
        return;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (!IsValidSampleCount(samples)) {
        ORBEL_ERROR("Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (m_AntiAliasing != samples && !RefuseChangeWhenCreated("anti-aliasing"))
        m_AntiAliasing = samples;
}

void InstallRenderTextureDeviceExternals()
{
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.releaseAllRenderTextures = &ReleaseAllFromDevice;
    externals.initializeRenderTextureIdMap = &RenderTexture::InitializeIdMap;
    externals.destroyRenderTextureIdMap = &RenderTexture::DestroyIdMap;
    externals.setBackBufferActive = &MakeBackBufferActive;
    SetGfxDeviceExternals(externals);
}

void RemoveRenderTextureDeviceExternals()
{
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.releaseAllRenderTextures = nullptr;
    externals.initializeRenderTextureIdMap = nullptr;
    externals.destroyRenderTextureIdMap = nullptr;
    externals.setBackBufferActive = nullptr;
    SetGfxDeviceExternals(externals);
}

const char* CheckRenderBufferArray(int colorCount, const RenderBufferHandle* colors, const RenderBufferHandle& depth)
{
    if (colorCount <= 0 || !colors)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    colorCount = std::min(colorCount, kMaxColorRenderTargets);
    if (!depth.surface)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    bool anyScreen = false;
    bool anyTexture = false;
    for (int index = 0; index < colorCount; ++index) {
        if (!colors[index].surface)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        (colors[index].surface->backBuffer ? anyScreen : anyTexture) = true;
    }
    if (anyScreen && anyTexture)
        return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and "
               "from-Screen RenderBuffers.";
    const bool depthScreen = depth.surface->backBuffer != 0;
    if (anyScreen && !depthScreen)
        return "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
               "RenderTexture";
    if (anyTexture && depthScreen)
        return "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
               "RenderTexture";
    return nullptr;
}

bool SetRenderTargetBuffersWithActions(int colorCount, const RenderBufferHandle* colors, const uint8_t* loadActions,
                                       const uint8_t* storeActions, const RenderBufferHandle& depth,
                                       uint8_t depthLoadAction, uint8_t depthStoreAction, int mipLevel, int cubeFace)
{
    if (CheckRenderBufferArray(colorCount, colors, depth))
        return false;
    colorCount = std::min(colorCount, kMaxColorRenderTargets);
    RenderSurface* surfaces[kMaxColorRenderTargets] = {};
    for (int index = 0; index < colorCount; ++index) {
        surfaces[index] = colors[index].surface;
        if (loadActions)
            surfaces[index]->loadAction = loadActions[index];
        if (storeActions)
            surfaces[index]->storeAction = storeActions[index];
    }
    if (loadActions || storeActions) {
        depth.surface->loadAction = depthLoadAction;
        depth.surface->storeAction = depthStoreAction;
    }
    return RenderTexture::SetActiveSurfaces(colorCount, surfaces, depth.surface, mipLevel, cubeFace, 0);
}

bool SetRenderTargetBuffers(int colorCount, const RenderBufferHandle* colors, const RenderBufferHandle& depth,
                            int mipLevel, int cubeFace)
{
    return SetRenderTargetBuffersWithActions(colorCount, colors, nullptr, nullptr, depth, 0, 0, mipLevel, cubeFace);
}

bool RenderTexture::AcceptStoredDescription(int width, int height, int antiAliasing, int depthFormat, int colorFormat,
                                            bool mipMap, bool generateMips, bool sRGB)
{
    const bool sizeValid =
        width > 0 && height > 0 && width <= Texture2D::kMaxTextureSize && height <= Texture2D::kMaxTextureSize;
    const bool samplesValid = antiAliasing == 1 || antiAliasing == 2 || antiAliasing == 4 || antiAliasing == 8;
    const bool formatsValid = colorFormat >= 0 && colorFormat < kRenderTextureFormatCount && depthFormat >= 0 &&
                              depthFormat < kDepthFormatCount;
    if (!sizeValid || !samplesValid || !formatsValid) {
        ReportTextureError(FormatString("Render texture '%s' refused: invalid size, anti-aliasing or format (%dx%d, "
                                        "anti-aliasing %d, color format %d, depth format %d)",
                                        GetName(), width, height, antiAliasing, colorFormat, depthFormat));
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_AntiAliasing = antiAliasing;
    m_DepthFormat = depthFormat;
    m_ColorFormat = colorFormat;
    m_MipMap = mipMap;
    m_GenerateMips = generateMips;
    m_SRGB = sRGB;
    return true;
}

// The stored form (after the name): m_Width, m_Height, m_AntiAliasing, m_DepthFormat, m_ColorFormat, m_MipMap,
// m_GenerateMips, m_SRGB (bools, then alignment), m_TextureSettings, m_LightmapFormat, m_ColorSpace. The
// description is outside input: read into locals and taken only as a whole.
template <typename TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return;
    else {
        transfer.SetVersion(kLayoutVersion);
        int32_t width = m_Width;
        int32_t height = m_Height;
        int32_t antiAliasing = m_AntiAliasing;
        int32_t depthFormat = m_DepthFormat;
        int32_t colorFormat = m_ColorFormat;
        bool mipMap = m_MipMap;
        bool generateMips = m_GenerateMips;
        bool sRGB = m_SRGB;
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(antiAliasing, "m_AntiAliasing");
        transfer.Transfer(depthFormat, "m_DepthFormat");
        transfer.Transfer(colorFormat, "m_ColorFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Align();
        TransferTextureSampling(transfer, m_TextureSettings, m_LightmapFormat, m_ColorSpace);
        if constexpr (TransferFunction::kIsReading) {
            // A form cut short would mix read values with the current ones.
            if constexpr (requires { transfer.GetCache().IsOutOfBounds(); }) {
                if (transfer.GetCache().IsOutOfBounds()) {
                    ReportTextureError(
                        FormatString("Render texture '%s' refused: the stored form is cut short", GetName()));
                    return;
                }
            }
            AcceptStoredDescription(width, height, antiAliasing, depthFormat, colorFormat, mipMap, generateMips, sRGB);
        }
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(RenderTexture)
