#include "Runtime/GfxDeviceD3D11/D3D11Caps.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/TexturesD3D11.h"

#include <algorithm>

namespace {
struct RenderTextureFormatRow
{
    DXGI_FORMAT resource;
    DXGI_FORMAT typed;
    DXGI_FORMAT sRGB;
};

// By render-texture format code 0 to 21.
constexpr RenderTextureFormatRow kRenderTextureFormats[kRenderTextureFormatCount] = {
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM},
    {},
    {},
    {},
    {},
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM},
    {},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT},
    {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT},
    {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
    {},
};

// The lowest feature-level class that renders into each render-texture format; -1 never, -2 left untouched.
constexpr int kRenderTextureMinimumClass[kRenderTextureFormatCount] = {0, 3, 2, 3, -1, -1, -1, -2, 3, -2, 4,
                                                                       3, 3, 3, 3, 3,  3,  3,  3,  3, 0,  -1};

struct VendorName
{
    unsigned id;
    const char* name;
};

constexpr VendorName kVendors[] = {
    {0x0000, "REFERENCE"},
    {0x3D3D, "3dLabs"},
    {0x102B, "Matrox"},
    {0x5333, "S3"},
    {0x1039, "SIS"},
    {0x18CA, "XGI"},
    {0x8086, "Intel"},
    {0x1002, "ATI"},
    {0x10DE, "NVIDIA"},
    {0x1023, "Trident"},
    {0x104A, "Imagination Technologies"},
    {0x1106, "VIA/S3"},
    {0x121A, "3dfx"},
    {0x1AB8, "Parallels"},
    {0x1414, "Microsoft"},
    {0x15AD, "VMWare"},
    {0x4D4F4351, "Qualcomm"},
    {0x4144564E, "NVIDIA"},
};

float VideoMemoryMB(const DXGI_ADAPTER_DESC& desc)
{
    size_t megabytes = desc.DedicatedVideoMemory >> 20;
    if (megabytes != 0 && megabytes < 512)
        megabytes += (desc.SharedSystemMemory >> 20) / 2;
    if (megabytes == 0)
        megabytes =
            (desc.DedicatedSystemMemory >> 20) >= 1 ? desc.DedicatedSystemMemory >> 20 : desc.SharedSystemMemory >> 20;
    return float(std::max<size_t>(megabytes, 128));
}

uint32_t SampleMaskBit(ID3D11Device* device, DXGI_FORMAT format, UINT samples)
{
    if (format == DXGI_FORMAT_UNKNOWN)
        return 0;
    UINT levels = 0;
    const HRESULT hr = device->CheckMultisampleQualityLevels(format, samples, &levels);
    return SUCCEEDED(hr) && levels > 0 ? (1u << samples) : 0;
}

bool HasTimerQueries(ID3D11Device* device)
{
    D3D11_QUERY_DESC timestamp = {D3D11_QUERY_TIMESTAMP, 0};
    D3D11_QUERY_DESC disjoint = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    ID3D11Query* first = nullptr;
    ID3D11Query* second = nullptr;
    const bool ok =
        SUCCEEDED(device->CreateQuery(&timestamp, &first)) && SUCCEEDED(device->CreateQuery(&disjoint, &second));
    SafeRelease(first);
    SafeRelease(second);
    return ok;
}
} // namespace

int GetFeatureLevelClass(D3D_FEATURE_LEVEL level)
{
    switch (level) {
    case D3D_FEATURE_LEVEL_9_2:
        return 1;
    case D3D_FEATURE_LEVEL_9_3:
        return 2;
    case D3D_FEATURE_LEVEL_10_0:
        return 3;
    case D3D_FEATURE_LEVEL_10_1:
        return 4;
    case D3D_FEATURE_LEVEL_11_0:
        return 5;
    default:
        return 0;
    }
}

DXGI_FORMAT GetRenderTextureDXGIFormat(int renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return DXGI_FORMAT_UNKNOWN;
    const RenderTextureFormatRow& row = kRenderTextureFormats[renderTextureFormat];
    return sRGB ? row.sRGB : row.typed;
}

DXGI_FORMAT GetRenderTextureResourceFormat(int renderTextureFormat)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return DXGI_FORMAT_UNKNOWN;
    return kRenderTextureFormats[renderTextureFormat].resource;
}

DXGI_FORMAT GetBackBufferDepthFormat(int depthKind)
{
    const GpuCaps& caps = GetGpuCaps();
    const bool readable = caps.d3d11FeatureLevelClass >= 3 || caps.d3d11ReadableDepthBelow10;
    switch (depthKind) {
    case 1:
        return readable ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM;
    case 2:
        return readable ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

void FillD3D11Caps(GpuCaps& caps)
{
    ID3D11Device* device = GetD3D11Device();
    if (!device)
        return;

    // 1-2. Identity.
    DXGI_ADAPTER_DESC desc = {};
    IDXGIDevice* dxgiDevice = nullptr;
    void* queried = nullptr;
    if (SUCCEEDED(device->QueryInterface(IID_IDXGIDevice, &queried))) {
        dxgiDevice = static_cast<IDXGIDevice*>(queried);
        IDXGIAdapter* adapter = nullptr;
        if (SUCCEEDED(dxgiDevice->GetAdapter(&adapter))) {
            adapter->GetDesc(&desc);
            adapter->Release();
        }
        dxgiDevice->Release();
    }
    size_t length = 0;
    while (length < std::size(desc.Description) && desc.Description[length])
        ++length;
    std::u16string description(desc.Description, length);
    EngineString renderer;
    if (!ConvertUTF16toUTF8(description, renderer))
        renderer.clear();
    caps.rendererString = renderer;
    caps.vendorString.clear();
    for (const VendorName& vendor : kVendors) {
        if (vendor.id == desc.VendorId) {
            caps.vendorString = vendor.name;
            break;
        }
    }
    if (caps.vendorString.empty())
        caps.vendorString = FormatString("Unknown (ID=%x)", desc.VendorId);
    caps.vendorID = int(desc.VendorId);
    caps.rendererID = int(desc.DeviceId);
    caps.driverVersionString.clear();
    caps.driverLibraryString.clear();

    // 3. Feature level.
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    const int d = GetFeatureLevelClass(level);
    caps.d3d11FeatureLevelClass = d;
    caps.fixedVersionString = FormatString("Direct3D 11.0 [level %i.%i]", int(level >> 12), int((level >> 8) & 15));

    // 4-5. Memory and the log lines.
    caps.videoMemoryMB = VideoMemoryMB(desc);
    PrintToLog("Direct3D:\n");
    PrintToLog("    Version:  %s\n", caps.fixedVersionString.c_str());
    PrintToLog("    Renderer: %s (ID=0x%x)\n", caps.rendererString.c_str(), unsigned(caps.rendererID));
    PrintToLog("    Vendor:   %s\n", caps.vendorString.c_str());
    PrintToLog("    VRAM:     %i MB\n", int(caps.videoMemoryMB));

    // 6. Limits and flags.
    static constexpr int kShaderLevel[] = {20, 20, 20, 40, 41, 50};
    static constexpr int kMaxAniso[] = {2, 16, 16, 16, 16, 16};
    static constexpr int kMaxTexture[] = {2048, 2048, 4096, 8192, 8192, 16384};
    static constexpr int kMaxCube[] = {512, 512, 4096, 8192, 8192, 16384};
    static constexpr int kMaxMRTs[] = {1, 1, 4, 8, 8, 8};
    caps.defaultStreamChannelMask = 142;
    caps.maxVSyncInterval = 4;
    caps.maxAnisoLevel = kMaxAniso[d];
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.maxTexUnits = d >= 3 ? 32 : 16;
    caps.maxTexImageUnits = caps.maxTexUnits;
    caps.maxTexCoords = 8;
    caps.maxTextureSize = kMaxTexture[d];
    caps.maxRenderTextureSize = kMaxTexture[d];
    caps.maxCubeMapSize = kMaxCube[d];
    caps.hasMultiSampleMemoryBudget = true;
    caps.hasBlendSrcDstColor = true;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasS3TCCompression = true;
    caps.hasAutoMipMapGeneration = true;
    caps.has3DTexture = true;
    caps.hasRenderToTexture = true;
    caps.presentsThroughScreenBlit = true;
    caps.hasRenderToCubemap = true;
    caps.hasTwoSidedStencil = true;
    caps.useDynamicGeometryForImmediateMode = true;
    caps.hasClearLimitedToViewport = false;
    caps.hasSeparateAlphaBlend = d >= 1;
    caps.has16BitFloatVertex = d >= 2;
    caps.hasVertexFormat3 = d >= 3;
    caps.hasComputeShader = d >= 5;
    caps.hasRenderTo3D = d >= 5;
    caps.hasInstancing = d >= 3;
    caps.hasBlendLogicOps = false;
    if (ID3D11Device1* device1 = GetD3D11Device1()) {
        D3D11_FEATURE_DATA_D3D11_OPTIONS options = {};
        if (SUCCEEDED(device1->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options))))
            caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;
    }
    caps.npot = d >= 3 ? 2 : 1;
    caps.npotRT = caps.npot;
    caps.hasSRGBReadWrite = d >= 3;

    // 7. Format support.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        caps.supportsTextureFormat[format] = 1;
    for (int format : {6, 7, 15, 16, 17, 18, 19, 20})
        caps.supportsTextureFormat[format] = IsUploadFormatSupported(device, format) ? 1 : 0;
    for (int format = 0; format < kRenderTextureFormatCount; ++format) {
        const int minimum = kRenderTextureMinimumClass[format];
        if (minimum == -2)
            continue;
        caps.supportsRenderTextureFormat[format] = minimum >= 0 && d >= minimum ? 1 : 0;
    }
    caps.hasNativeDepthTexture = caps.supportsRenderTextureFormat[kRTFormatDepth] != 0;
    caps.hasStencilInDepthTexture = caps.hasNativeDepthTexture;
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[kRTFormatShadowMap] != 0;
    caps.hasD16DepthTexture = caps.hasNativeShadowMap;

    // 8. Multisampling.
    std::fill(std::begin(caps.supportedMSAASamples), std::end(caps.supportedMSAASamples), 0u);
    std::fill(std::begin(caps.supportedMSAASamplesSRGB), std::end(caps.supportedMSAASamplesSRGB), 0u);
    caps.supportedMSAASamplesGeneral = ~0u;
    caps.hasMultiSampledRenderTextures = true;
    caps.supportedMSAASamplesDepth16 = 0;
    caps.supportedMSAASamplesDepth24 = 0;
    for (UINT samples : {2u, 4u, 8u}) {
        for (int format = 0; format < kRenderTextureFormatCount; ++format) {
            caps.supportedMSAASamples[format] |=
                SampleMaskBit(device, GetRenderTextureDXGIFormat(format, false), samples);
            caps.supportedMSAASamplesSRGB[format] |=
                SampleMaskBit(device, GetRenderTextureDXGIFormat(format, true), samples);
        }
        caps.supportedMSAASamplesDepth16 |= SampleMaskBit(device, GetBackBufferDepthFormat(1), samples);
        caps.supportedMSAASamplesDepth24 |= SampleMaskBit(device, GetBackBufferDepthFormat(2), samples);
    }

    // 9. Timer queries.
    caps.hasTimerQuery = false;
    if (!(d < 3 && caps.rendererString.find("Capture Adapter") != EngineString::npos))
        caps.hasTimerQuery = HasTimerQueries(device);

    // 10-11. The rest.
    caps.maxMRTs = kMaxMRTs[d];
    caps.hasIndependentMRTBitDepths = d >= 3;
    caps.shaderCaps = kShaderLevel[d];
    caps.d3d11StripPartialPrecision = d < 3 && caps.rendererString.find("Adreno 3") != EngineString::npos;
    caps.hasStereo = false;
    if (IDXGIFactory2* factory2 = GetDXGIFactory2())
        caps.hasStereo = factory2->IsWindowedStereoEnabled() != 0;
    caps.d3d11NoDepthBias = false;
    caps.d3d11ReadableDepthBelow10 = false;
    // The first workaround is only for Windows before 6.3, which this player never runs on.
    caps.hasLowFeatureLevelWorkaroundB = d < 3;
    caps.hasSparseTextures = 0;
    if (GetD3D11Device2()) {
        D3D11_FEATURE_DATA_D3D11_OPTIONS1 options = {};
        if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options, sizeof(options))))
            caps.hasSparseTextures = options.TiledResourcesTier == 0 ? 0 : (options.TiledResourcesTier == 1 ? 1 : 2);
    }
}
