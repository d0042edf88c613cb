#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>

namespace {
constexpr const char* kNullRenderer = "Null Device";
constexpr const char* kNullDriver = "1.0";
constexpr const char* kNullVersion = "NULL 1.0 [1.0]";
constexpr const char* kNullDriverLibrary = "(null)";

// One object per state kind, whatever the description: nothing reads them back.
const DeviceBlendState g_NullBlendState = {};
const DeviceDepthState g_NullDepthState = {};
const DeviceStencilState g_NullStencilState = {};
const DeviceRasterState g_NullRasterState = {};

RenderSurface MakeBackBufferRecord(bool color)
{
    RenderSurface surface = {};
    surface.samples = 1;
    surface.dimension = 2;
    surface.backBuffer = 1;
    surface.colorSurface = color ? 1 : 0;
    return surface;
}

const RenderSurface g_NullBackBufferColor = MakeBackBufferRecord(true);
const RenderSurface g_NullBackBufferDepth = MakeBackBufferRecord(false);

class NullGfxBuffer : public GfxBuffer
{
public:
    using GfxBuffer::GfxBuffer;
};

class NullGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

void FillNullGpuCaps(GpuCaps& caps)
{
    caps.rendererString = kNullRenderer;
    caps.vendorString = kEngineMakerName;
    caps.driverVersionString = kNullDriver;
    caps.fixedVersionString = kNullVersion;
    caps.driverLibraryString = kNullDriverLibrary;
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;

    PrintToLog("NullGfxDevice:\n");
    PrintToLog("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintToLog("    Renderer: %s\n", caps.rendererString.c_str());
    PrintToLog("    Vendor:   %s\n", caps.vendorString.c_str());

    caps.shaderCaps = 20;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = 0;
    caps.maxTexUnits = 4;
    caps.maxTexCoords = 4;
    caps.maxTexImageUnits = 4;
    caps.maxAnisoLevel = 0;
    std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), 0);
    caps.hasAnisoFilter = false;
    caps.hasMipLevelBias = false;
    caps.hasMultiSampleMemoryBudget = false;
    caps.hasBlendSrcDstColor = false;
    caps.hasSeparateAlphaBlend = false;
    caps.hasS3TCCompression = false;
    caps.hasAutoMipMapGeneration = false;
    caps.has3DTexture = false;
    caps.hasRenderToTexture = false;
    caps.hasRenderToCubemap = false;
    caps.hasRenderTargetStencil = false;
    caps.hasNativeDepthTexture = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = false;
    caps.hasTwoSidedStencil = false;
    caps.hasIndependentMRTBitDepths = false; // no multiple targets at all
    caps.needsBGRAVertexColors = false;
    caps.npot = 0;
    caps.npotRT = 0;
}

GfxDevice* CreateNullForKind(GfxRendererKind, bool)
{
    return CreateNullGfxDevice();
}
} // namespace

NullGfxDevice::NullGfxDevice()
{
    InvalidateState();
    ResetFrameStats();
    for (Matrix4x4f* matrix : {&m_World, &m_View, &m_Projection, &m_WorldView})
        matrix->SetIdentity();
    m_DepthBiasOverride = 0.0f;
    m_SlopeDepthBiasOverride = 0.0f;
    m_Renderer = kGfxRendererNull;
    m_MaxBufferedFrames = -1;
    SetBackBufferSurfaces(&g_NullBackBufferColor, &g_NullBackBufferDepth);
}

NullGfxDevice::~NullGfxDevice()
{
    ReleaseCommonResources();
}

void NullGfxDevice::Clear(uint32_t, const float[4], float, int)
{
}

void NullGfxDevice::SetFlipProjectionY(bool)
{
}

const DeviceBlendState* NullGfxDevice::CreateBlendState(const BlendStateDesc&)
{
    return &g_NullBlendState;
}

const DeviceDepthState* NullGfxDevice::CreateDepthState(const DepthStateDesc&)
{
    return &g_NullDepthState;
}

const DeviceStencilState* NullGfxDevice::CreateStencilState(const StencilStateDesc&)
{
    return &g_NullStencilState;
}

const DeviceRasterState* NullGfxDevice::CreateRasterState(const RasterStateDesc&)
{
    return &g_NullRasterState;
}

void NullGfxDevice::GetViewport(RectInt* rect) const
{
    *rect = RectInt{0, 0, 1, 1};
}

void NullGfxDevice::GetScissorRect(RectInt* rect) const
{
    *rect = RectInt{0, 0, 1, 1};
}

GpuProgram* NullGfxDevice::CreateGpuProgram(int, const void*, size_t, GpuProgramInfo&)
{
    return NewWithLabel<NullGpuProgram>(kMemGfxDevice);
}

void NullGfxDevice::DeleteShaderSubProgram(ShaderSubProgram*)
{
    // Sub-programs belong to the shader module, which deletes them; the device holds nothing for them.
}

void NullGfxDevice::DeleteGpuProgram(GpuProgram* program)
{
    if (program)
        DeleteWithLabel(program, kMemGfxDevice);
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    return NewWithLabel<NullGfxBuffer>(kMemGfxDevice, kGfxBufferIndex);
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    return NewWithLabel<NullGfxBuffer>(kMemGfxDevice, kGfxBufferVertex);
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer)
        DeleteWithLabel(buffer, kMemGfxDevice);
}

void NullGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int index = 0; index < kMaxColorRenderTargets; ++index)
        m_ActiveColor[index] = index < count ? setup.color[index] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
}

RenderSurface* NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    RenderSurface* surface = index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
    return surface ? surface : m_BackBufferColor;
}

RenderSurface* NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth ? m_ActiveDepth : m_BackBufferDepth;
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    return NewWithLabel<DeviceDynamicGeometryBuffer>(kMemGfxDevice, *this, kDynamicBufferOnePerChunk, 0u, 0u);
}

NullGfxDevice* CreateNullGfxDevice()
{
    FillNullGpuCaps(GetGpuCaps());
    return NewWithLabel<NullGfxDevice>(kMemGfxDevice);
}

void RegisterNullGfxDevice()
{
    RegisterGfxDeviceCreator(kGfxRendererNull, CreateNullForKind);
}

GfxDevice* InitializeBatchModeGfxDevice()
{
    RegisterNullGfxDevice();
    SetForcedGfxRenderer(kGfxRendererNull);
    return InitializeGfxDevice(0);
}
