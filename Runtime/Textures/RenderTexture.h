#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

class FastPropertyName;
class RenderTexture;
struct ShaderPassContext;

// Depth-buffer codes of render textures.
enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24Stencil = 2,
    kDepthFormatCount = 3,
};

// Hint given to both surfaces of a render texture made by a script.
constexpr int kRenderSurfaceHintScriptCreated = 1;
constexpr int kRenderSurfaceHintValue = 1;

// What render textures need of the camera render list, which lives above this area: the current camera's pixel
// size (false without a current camera) and the news that a surface goes away. Without it there is no camera.
struct CameraRenderListAccess
{
    bool (*getCurrentCameraPixelSize)(int& width, int& height) = nullptr;
    void (*onRenderSurfaceDestroyed)(RenderSurface* surface, RenderTexture* texture) = nullptr;
};
void SetCameraRenderListAccess(const CameraRenderListAccess& access);
const CameraRenderListAccess& GetCameraRenderListAccess();

// A texture rendered into (class 84): a description (size, formats, samples, dimension, mip flags) that is
// fixed while its device surfaces exist, the surfaces themselves, and a second texture ID for its depth.
class RenderTexture : public Texture
{
public:
    static constexpr int kClassID = 84;

    RenderTexture(int label, ObjectCreationMode mode);
    ~RenderTexture() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    // Version of the stored layout.
    static constexpr int kLayoutVersion = 1;
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
    static void RegisterClass();
    int64_t GetRuntimeMemorySize() const override;
    // Reading: takes the stored description when every value is one a render texture can have, else reports and
    // keeps the current one.
    bool AcceptStoredDescription(int width, int height, int antiAliasing, int depthFormat, int colorFormat, bool mipMap,
                                 bool generateMips, bool sRGB);

    int GetDimension() const override { return m_Dimension; }
    int GetShadowSamplingMode() const override { return m_ShadowSamplingMode; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return m_MipCount > 1; }

    // Validates the description, makes the device surfaces and counts their memory; true at once when they
    // exist.
    bool Create();
    // Destroys the surfaces; the active one first hands the target back to the back buffer.
    void Release();
    bool IsCreated() const { return m_ColorSurface || m_DepthSurface; }
    void DestroySurfaces();
    void DiscardContents(bool color, bool depth);

    // Description setters: each refuses a change once the surfaces exist.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSRGBReadWrite(bool sRGB);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetMipMap(bool mipmap);
    void SetGenerateMips(bool generate);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetAntiAliasing(int samples);
    void SetEnableRandomWrite(bool randomWrite);
    void SetVRMode(bool vrMode);
    void SetScriptCreated(bool scriptCreated) { m_ScriptCreated = scriptCreated; }

    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetEnableRandomWrite() const { return m_RandomWrite; }
    bool GetScriptCreated() const { return m_ScriptCreated; }
    int GetMipCount() const { return m_MipCount; }
    int64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }
    TextureID GetDepthTextureId() const { return m_DepthTexID; }
    RenderSurface* GetColorSurface() const { return m_ColorSurface; }
    RenderSurface* GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurface* GetDepthSurface() const { return m_DepthSurface; }

    // Helpers of Create: the mip decision the device allows, and the texel size and mip count.
    bool ResolveMipMapFlag(bool requested) const;
    void UpdateTexelSizeAndMipCount(bool mipmaps);
    // A zero side passes: it has no bits to disagree with.
    bool IsPowerOfTwo() const { return (m_Width & (m_Width - 1)) == 0 && (m_Height & (m_Height - 1)) == 0; }
    // Marks the image as stored upright (positive texel height) or upside down; devices that never flip render
    // textures keep the sign.
    void SetVerticalTexelSign(bool upright);
    // The surfaces' contents are about to be reused on purpose: clears their marks on the device.
    void MarkRestoreExpected();
    // Only shadow-map textures take a sampling mode; a change reapplies the sampling settings.
    void SetShadowSamplingMode(int mode);
    // Whether the texture (the back buffer for null) has a stencil buffer on this device.
    static bool SupportsStencil(const RenderTexture* texture);
    // Binds the texture to a global shader property with scale (1, 1) and offset (0, 0). Defined with the shader
    // properties (Runtime/Shaders), which lie above this area.
    void SetGlobalShaderProperty(FastPropertyName name, ShaderPassContext& context);
    // Forces point filtering and no anisotropy where the device or the format cannot take them; the changes
    // stay in the stored settings.
    void ApplySamplingSettings() override;

    // The current render target: a render texture (its surfaces made when needed) or the back buffer for null.
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int cubeFace = -1, uint32_t flags = 0);
    // Up to eight colour surfaces (one without multiple-target support) and one depth surface.
    static bool SetActiveSurfaces(int count, RenderSurface* const* colors, RenderSurface* depth, int mipLevel,
                                  int cubeFace, uint32_t flags);
    // The render texture that owns the active colour surface; null for the back buffer.
    static RenderTexture* GetActive();
    // Copies a rectangle of the active target into the texture (made when needed), clamped to its size.
    static void GrabActiveTarget(RenderTexture& texture, int x, int y, int width, int height);
    // Every render texture drops its surfaces (they are made again on next use).
    static void ReleaseAll();
    // The process-wide map from texture ID (colour and depth) to render texture, made and destroyed with the
    // device.
    static void InitializeIdMap();
    static void DestroyIdMap();
    static RenderTexture* FindByTextureID(TextureID id);

private:
    // Logs the refusal and answers true when the surfaces exist.
    bool RefuseChangeWhenCreated(const char* what) const;
    bool CheckDescription() const;
    int GetDeviceColorFormat() const;
    uint32_t GetSurfaceFlags(bool mipmaps) const;

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_ColorFormat = kRTFormatARGB32;
    int32_t m_DepthFormat = kDepthFormat24Stencil;
    int32_t m_Dimension = kTexDim2D;
    int32_t m_MipCount = 1;
    int32_t m_ShadowSamplingMode = 2;
    int64_t m_RegisteredMemorySize = 0;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_RandomWrite = false;
    bool m_VRMode = false;
    bool m_ScriptCreated = false;
    bool m_SampleDepthThroughTexture = false;
    TextureID m_DepthTexID = 0;
    RenderSurface* m_ColorSurface = nullptr;
    RenderSurface* m_ResolveSurface = nullptr;
    RenderSurface* m_DepthSurface = nullptr;
};

// Bytes of a render texture's surfaces: colour (0 for depth formats the device keeps natively) by size, volume
// depth or six faces, a third more with device-made mips; plus the depth buffer once.
int64_t GetRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                   int dimension, bool mipmaps);
// Halves the sample count until the device supports it for both the colour and the depth format.
void ClampAntiAliasingToDevice(int deviceColorFormat, int& samples, bool sRGB, int depthFormat);

// The render-texture entries of the device layer (release all, the ID map, the back buffer made active).
void InstallRenderTextureDeviceExternals();
void RemoveRenderTextureDeviceExternals();

// A render-target buffer as scripts pass it: a surface (the back buffer's ones say so themselves), or none.
struct RenderBufferHandle
{
    RenderSurface* surface = nullptr;
};
// Validates render-target buffers before anything changes; empty when they are fine, else the argument error
// text. A count above 8 is cut to 8.
const char* CheckRenderBufferArray(int colorCount, const RenderBufferHandle* colors, const RenderBufferHandle& depth);
// Makes them the current render target; the second form first puts the load and store actions on the surfaces.
bool SetRenderTargetBuffers(int colorCount, const RenderBufferHandle* colors, const RenderBufferHandle& depth,
                            int mipLevel, int cubeFace);
bool SetRenderTargetBuffersWithActions(int colorCount, const RenderBufferHandle* colors, const uint8_t* loadActions,
                                       const uint8_t* storeActions, const RenderBufferHandle& depth,
                                       uint8_t depthLoadAction, uint8_t depthStoreAction, int mipLevel, int cubeFace);
