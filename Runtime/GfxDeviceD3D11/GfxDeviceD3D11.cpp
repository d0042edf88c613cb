#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDeviceD3D11/D3D11Caps.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
AntiAliasingFitter g_AntiAliasingFitter = nullptr;
GfxDeviceD3D11* g_GfxDeviceD3D11 = nullptr;
// Render-target setup flag: bind even when the targets are the active ones.
constexpr uint32_t kRenderTargetForceSet = 16;

void* PluginGetD3D11Device()
{
    return GetD3D11Device();
}

void* PluginTextureFromRenderSurface(RenderSurface* surface)
{
    return surface ? static_cast<RenderSurfaceD3D11*>(surface)->texture : nullptr;
}

// The views of a back-buffer surface: an array slice per eye, else multisampled or plain.
template <typename Desc, typename Dimension>
void DescribeBackBufferView(Desc& desc, int viewCount, int view, int samples, Dimension array, Dimension multisampled,
                            Dimension plain)
{
    desc.ViewDimension = viewCount == 2 ? array : (samples >= 2 ? multisampled : plain);
    desc.FirstArraySlice = viewCount == 2 ? UINT(view) : 0;
    desc.ArraySize = 1;
}
// The 2D or cube texture of a surface at its size, mip count and sample count, named and stored in the surface.
ID3D11Texture2D* CreateSurfaceTexture(ID3D11Device* device, RenderSurfaceD3D11& surface, DXGI_FORMAT format,
                                      UINT bindFlags, int mips = 1, bool cube = false)
{
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(surface.width);
    desc.Height = UINT(surface.height);
    desc.MipLevels = UINT(mips);
    desc.ArraySize = cube ? 6 : 1;
    desc.Format = format;
    // The largest sample count the format has at or below the request.
    const int requested = std::max(1, surface.samples);
    int samples = requested;
    UINT qualityLevels = 0;
    while (samples > 1 &&
           (FAILED(device->CheckMultisampleQualityLevels(format, UINT(samples), &qualityLevels)) || qualityLevels == 0))
        samples /= 2;
    if (samples != requested)
        ReportMessage(FormatString("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware "
                                   "limitations.",
                                   surface.width, surface.height, requested, samples)
                          .c_str(),
                      0, __FILE__, __LINE__, kReportWarning);
    surface.samples = samples;
    desc.SampleDesc = {UINT(samples), 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    desc.MiscFlags = (cube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0) | (mips > 1 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0);
    ID3D11Texture2D* texture = nullptr;
    if (const HRESULT hr = device->CreateTexture2D(&desc, nullptr, &texture); FAILED(hr)) {
        ReportMessage(FormatString("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x",
                                   surface.width, surface.height, int(format), samples, unsigned(hr))
                          .c_str(),
                      0, __FILE__, __LINE__, kReportWarning);
        return nullptr;
    }
    surface.texture = texture;
    SetD3D11DebugName(texture, FormatString("RenderTexture-2D-%dx%d", surface.width, surface.height).c_str());
    return texture;
}

// The volume texture of a surface (never multisampled).
ID3D11Texture3D* CreateSurfaceVolume(ID3D11Device* device, RenderSurfaceD3D11& surface, DXGI_FORMAT format,
                                     UINT bindFlags, int mips)
{
    const D3D11_TEXTURE3D_DESC desc = {UINT(surface.width),
                                       UINT(surface.height),
                                       UINT(std::max(1, surface.depth)),
                                       UINT(mips),
                                       format,
                                       D3D11_USAGE_DEFAULT,
                                       bindFlags,
                                       0,
                                       mips > 1 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0};
    surface.samples = 1;
    ID3D11Texture3D* texture = nullptr;
    if (const HRESULT hr = device->CreateTexture3D(&desc, nullptr, &texture); FAILED(hr)) {
        ReportMessage(FormatString("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x",
                                   surface.width, surface.height, int(format), 1, unsigned(hr))
                          .c_str(),
                      0, __FILE__, __LINE__, kReportWarning);
        return nullptr;
    }
    surface.texture = texture;
    SetD3D11DebugName(
        texture, FormatString("RenderTexture-3D-%dx%dx%d", surface.width, surface.height, int(desc.Depth)).c_str());
    return texture;
}

int FullMipCount(int width, int height, int depth)
{
    int largest = std::max({width, height, depth, 1});
    int count = 1;
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}
} // namespace

void SetD3D11AntiAliasingFitter(AntiAliasingFitter fitter)
{
    g_AntiAliasingFitter = fitter;
}

GfxDevice* CreateGfxDeviceD3D11()
{
    if (!InitializeD3D11())
        return nullptr;
    FillD3D11Caps(GetGpuCaps());
    // The interface it drives lives in memory on this system: whoever watches the window should know why it
    // stays empty.
    PrintToLog("Direct3D 11 renders into an in-memory stand-in here: nothing is drawn on screen.\n");
    RegisterGpuProgramFactoryD3D11();
    return NewWithLabel<GfxDeviceD3D11>(kMemGfxDevice);
}

void RegisterGfxDeviceD3D11Creator()
{
    RegisterGfxDeviceCreator(kGfxRendererD3D11, [](GfxRendererKind, bool) { return CreateGfxDeviceD3D11(); });
}

GfxDeviceD3D11::GfxDeviceD3D11()
{
    m_Renderer = kGfxRendererD3D11;
    m_MaxBufferedFrames = 2;
    m_BackBufferDepthFormat = 2;
    g_GfxDeviceD3D11 = this;
    m_Textures = NewWithLabel<TexturesD3D11>(kMemGfxDevice);
    InvalidateState();
    ResetFrameStats();
    if (HasCommandLineArgument("force-multigpu"))
        m_ActiveGPUCount = std::clamp(std::atoi(GetCommandLineArgumentValue("force-multigpu").c_str()), 1, 4);

    // The engine-side back-buffer records (copied at the back-end's record size).
    RenderSurfaceD3D11 color = {};
    color.samples = 1;
    color.dimension = 2;
    color.colorSurface = 1;
    color.backBuffer = 1;
    RenderSurfaceD3D11 depth = color;
    depth.colorSurface = 0;
    SetBackBufferSurfaces(&color, &depth);
    for (RenderSurfaceD3D11* surfaces : {m_MainColor, m_WindowColor, m_MainDepth}) {
        for (int view = 0; view < kMaxViews; ++view) {
            surfaces[view].samples = 1;
            surfaces[view].dimension = 2;
        }
    }
    m_Resolve.samples = 1;
    m_Resolve.dimension = 2;

    PluginGraphicsD3D11Interface& plugin = GetPluginGraphicsD3D11Interface();
    plugin.GetD3D11Device = &PluginGetD3D11Device;
    plugin.TextureFromRenderSurface = &PluginTextureFromRenderSurface;
    SendGraphicsDeviceEvent(kGfxRendererD3D11, kGfxDeviceEventInitialize);
}

GfxDeviceD3D11* GetGfxDeviceD3D11()
{
    return g_GfxDeviceD3D11;
}

GfxDeviceD3D11::~GfxDeviceD3D11()
{
    if (g_GfxDeviceD3D11 == this)
        g_GfxDeviceD3D11 = nullptr;
    SendGraphicsDeviceEvent(kGfxRendererD3D11, kGfxDeviceEventShutdown);
    PluginGraphicsD3D11Interface& plugin = GetPluginGraphicsD3D11Interface();
    plugin.GetD3D11Device = nullptr;
    plugin.TextureFromRenderSurface = nullptr;
    ReleaseDisplays();
    ReleaseDynamicGeometryBuffer();
    ReleaseCommonResources();
    ReleaseFrameQueries();
    ReleaseStateObjects();
    m_VertexDeclarations.Clear();
    m_InputSignatures.Clear();
    m_ConstantBuffers.Clear();
    DeleteWithLabel(m_Textures, kMemGfxDevice);
    m_Textures = nullptr;
    for (int view = 0; view < kMaxViews; ++view) {
        ReleaseSurfaceObjects(m_MainDepth[view]);
        ReleaseSurfaceObjects(m_WindowColor[view]);
        ReleaseSurfaceObjects(m_MainColor[view]);
    }
    ReleaseSurfaceObjects(m_Resolve);
    CleanupD3D11();
}

// Back buffer and swap chain.

void GfxDeviceD3D11::ReleaseSurfaceObjects(RenderSurfaceD3D11& surface)
{
    for (int i = 0; i < surface.extraViewCount; ++i)
        SafeRelease(surface.extraViews[i].view);
    FreeWithLabel(surface.extraViews, kMemGfxDevice);
    surface.extraViews = nullptr;
    surface.extraViewCount = 0;
    surface.extraViewCapacity = 0;
    SafeRelease(surface.mipSrv);
    SafeRelease(surface.uav);
    SafeRelease(surface.dsv);
    SafeRelease(surface.rtvSecondary);
    SafeRelease(surface.rtv);
    SafeRelease(surface.srv);
    SafeRelease(surface.texture);
}

void GfxDeviceD3D11::ReleaseBackBuffers()
{
    for (int view = 0; view < kMaxViews; ++view) {
        ReleaseSurfaceObjects(m_MainDepth[view]);
        ReleaseSurfaceObjects(m_WindowColor[view]);
        ReleaseSurfaceObjects(m_MainColor[view]);
        if (m_MainColor[view].textureID != 0)
            m_Textures->RemoveRenderTextureRecord(m_MainColor[view].textureID);
    }
    ReleaseSurfaceObjects(m_Resolve);
    if (m_Resolve.textureID != 0)
        m_Textures->RemoveRenderTextureRecord(m_Resolve.textureID);
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetRenderTargets(0, nullptr, nullptr);
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
}

void GfxDeviceD3D11::UpdateBackBufferSurfaceSize(int width, int height)
{
    for (RenderSurface* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()}) {
        if (surface) {
            surface->width = width;
            surface->height = height;
        }
    }
}

bool GfxDeviceD3D11::SetBackBufferSize(HWND window, int windowWidth, int windowHeight, int renderWidth,
                                       int renderHeight, int refreshRate, bool fullscreen, bool stereo,
                                       int syncInterval, int* antiAliasing, int* outputs)
{
    ID3D11Device* device = GetD3D11Device();
    IDXGIFactory1* factory = GetDXGIFactory();
    if (!device || !factory || windowWidth <= 0 || windowHeight <= 0 || renderWidth <= 0 || renderHeight <= 0)
        return false;
    const GpuCaps& caps = GetGpuCaps();

    // 1-3.
    ReleaseBackBuffers();
    if (outputs) {
        outputs[0] = 4;
        outputs[1] = 4;
        outputs[2] = 4;
        outputs[3] = 0;
    }
    UpdateBackBufferSurfaceSize(renderWidth, renderHeight);
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace;

    // 4-5. The sample count the back-buffer format allows.
    int samples = antiAliasing ? *antiAliasing : 1;
    if (samples == -1)
        samples = g_AntiAliasingFitter ? g_AntiAliasingFitter(renderWidth, renderHeight, 4, 4, 4) : 1;
    const uint32_t mask =
        sRGB ? caps.supportedMSAASamplesSRGB[kRTFormatARGB32] : caps.supportedMSAASamples[kRTFormatARGB32];
    samples = std::min(samples, 31);
    while (samples > 1 && !(mask & (1u << samples)))
        --samples;
    samples = std::max(samples, 1);
    if (antiAliasing)
        *antiAliasing = samples;

    // 6. Layout.
    m_Fullscreen = fullscreen;
    int swapSamples = samples;
    if (windowWidth == renderWidth && windowHeight == renderHeight) {
        m_ScaledOutput = false;
        m_IntermediateTargets = stereo && samples > 1;
        if (m_IntermediateTargets)
            swapSamples = 1;
    } else {
        m_ScaledOutput = true;
        m_IntermediateTargets = true;
        swapSamples = 1;
    }

    // 7. A different sample count needs a new swap chain.
    IDXGISwapChain*& swapChain = D3D11SwapChainSlot();
    if (swapChain && m_SwapChainSamples != swapSamples) {
        swapChain->SetFullscreenState(0, nullptr);
        SafeRelease(D3D11SwapChain1Slot());
        SafeRelease(swapChain);
    }

    // 8.
    m_Window = window;
    m_SwapChainSamples = swapSamples;
    m_BackBufferFormat = sRGB ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    m_SyncInterval = syncInterval;
    m_ViewCount = stereo ? 2 : 1;
    for (int view = 0; view < m_ViewCount; ++view) {
        RenderSurfaceD3D11& main = m_MainColor[view];
        main.flags = sRGB ? (main.flags | kSurfaceCreateSRGB) : (main.flags & ~uint32_t(kSurfaceCreateSRGB));
        if (m_IntermediateTargets) {
            m_WindowColor[view].width = windowWidth;
            m_WindowColor[view].height = windowHeight;
            m_WindowColor[view].samples = 1;
            m_WindowColor[view].backBuffer = 0;
        }
        main.width = renderWidth;
        main.height = renderHeight;
        main.samples = samples;
        main.backBuffer = 1;
    }

    IDXGIOutput* output = GetDXGIOutput();
    if (swapChain) {
        // 9. Resize what exists.
        DXGI_MODE_DESC mode = {UINT(windowWidth), UINT(windowHeight), {UINT(refreshRate), 1}, m_BackBufferFormat, 0, 0};
        swapChain->ResizeTarget(&mode);
        swapChain->SetFullscreenState(fullscreen ? 1 : 0, fullscreen ? output : nullptr);
        if (fullscreen) {
            mode.RefreshRate = {0, 0};
            swapChain->ResizeTarget(&mode);
        }
        swapChain->ResizeBuffers(UINT(m_ViewCount), UINT(windowWidth), UINT(windowHeight), m_BackBufferFormat,
                                 DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    } else {
        // 10. Make one.
        const UINT usage =
            DXGI_USAGE_RENDER_TARGET_OUTPUT | (caps.d3d11FeatureLevelClass >= 3 ? DXGI_USAGE_SHADER_INPUT : 0);
        if (IDXGIFactory2* factory2 = GetDXGIFactory2()) {
            DXGI_SWAP_CHAIN_DESC1 desc = {};
            desc.Width = UINT(windowWidth);
            desc.Height = UINT(windowHeight);
            desc.Format = m_BackBufferFormat;
            desc.Stereo = stereo ? 1 : 0;
            desc.SampleDesc = {UINT(swapSamples), 0};
            desc.BufferUsage = usage;
            desc.BufferCount = stereo ? 2 : 1;
            desc.Scaling = DXGI_SCALING_STRETCH;
            desc.SwapEffect = stereo ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_DISCARD;
            desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
            desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
            DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreenDesc = {{UINT(refreshRate), 1}, 0, 0, 1};
            IDXGISwapChain1* swapChain1 = nullptr;
            if (SUCCEEDED(
                    factory2->CreateSwapChainForHwnd(device, window, &desc, &fullscreenDesc, nullptr, &swapChain1))) {
                void* base = nullptr;
                if (SUCCEEDED(swapChain1->QueryInterface(IID_IDXGISwapChain, &base)))
                    swapChain = static_cast<IDXGISwapChain*>(base);
                D3D11SwapChain1Slot() = swapChain1;
            }
        }
        if (!swapChain) {
            if (stereo)
                return false;
            DXGI_SWAP_CHAIN_DESC desc = {};
            desc.BufferDesc = {UINT(windowWidth), UINT(windowHeight), {UINT(refreshRate), 1}, m_BackBufferFormat, 0, 0};
            desc.SampleDesc = {UINT(swapSamples), 0};
            desc.BufferUsage = usage;
            desc.BufferCount = 1;
            desc.OutputWindow = window;
            desc.Windowed = 1;
            desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
            if (FAILED(factory->CreateSwapChain(device, &desc, &swapChain)))
                return false;
        }
        factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        if (fullscreen)
            swapChain->SetFullscreenState(1, output);
    }

    // 11-12.
    if (!m_MainColor[0].texture && !CreateBackBufferViews())
        return false;
    if (m_IntermediateTargets) {
        const float transparentBlack[4] = {0, 0, 0, 0};
        for (int view = 0; view < m_ViewCount; ++view) {
            for (ID3D11RenderTargetView* rtv : {m_WindowColor[view].rtv, m_WindowColor[view].rtvSecondary})
                if (rtv)
                    GetD3D11Context()->ClearRenderTargetView(rtv, transparentBlack);
        }
    }
    return true;
}

bool GfxDeviceD3D11::CreateBackBufferViews()
{
    ID3D11Device* device = GetD3D11Device();
    IDXGISwapChain* swapChain = GetDXGISwapChain();
    if (!device || !swapChain)
        return false;

    // 1. The swap chain's buffer and its two render-target views.
    for (int view = 0; view < m_ViewCount; ++view) {
        RenderSurfaceD3D11& surface = m_IntermediateTargets ? m_WindowColor[view] : m_MainColor[view];
        void* buffer = nullptr;
        if (FAILED(swapChain->GetBuffer(0, IID_ID3D11Texture2D, &buffer)))
            return false;
        surface.texture = static_cast<ID3D11Texture2D*>(buffer);
        SetD3D11DebugName(surface.texture,
                          FormatString("SwapChain-BackBuffer-Texture-%dx%d", surface.width, surface.height).c_str());
        const bool sRGB = (m_MainColor[view].flags & kSurfaceCreateSRGB) != 0;
        for (bool secondary : {false, true}) {
            D3D11_RENDER_TARGET_VIEW_DESC desc = {};
            desc.Format = sRGB && !secondary ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
            DescribeBackBufferView(desc, m_ViewCount, view, surface.samples, D3D11_RTV_DIMENSION_TEXTURE2DARRAY,
                                   D3D11_RTV_DIMENSION_TEXTURE2DMS, D3D11_RTV_DIMENSION_TEXTURE2D);
            ID3D11RenderTargetView*& rtv = secondary ? surface.rtvSecondary : surface.rtv;
            device->CreateRenderTargetView(surface.texture, &desc, &rtv);
            SetD3D11DebugName(
                rtv, FormatString(secondary ? "SwapChain-BackBuffer-RTVSec-%dx%d" : "SwapChain-BackBuffer-RTV-%dx%d",
                                  surface.width, surface.height)
                         .c_str());
        }
    }

    // 2. The engine's own targets when they differ from the window's.
    if (m_IntermediateTargets) {
        auto makeTarget = [this](RenderSurfaceD3D11& surface) {
            if (surface.textureID == 0)
                surface.textureID = CreateTextureID();
            surface.colorSurface = 1;
            CreateColorSurfaceObjects(surface, kRTFormatARGB32);
            m_Textures->AddRenderTextureRecord(surface.textureID, surface.texture, surface.srv, nullptr, 0);
            SetTextureParams(surface.textureID, 2, 1, 1, 0, 0.0f, false, 1, 2);
            surface.backBuffer = 1;
        };
        for (int view = 0; view < m_ViewCount; ++view)
            makeTarget(m_MainColor[view]);
        if (m_ScaledOutput && m_MainColor[0].samples >= 2) {
            m_Resolve.width = m_MainColor[0].width;
            m_Resolve.height = m_MainColor[0].height;
            m_Resolve.flags = m_MainColor[0].flags;
            m_Resolve.samples = 1;
            makeTarget(m_Resolve);
        }
    }

    // 3. Shader access to what was rendered.
    if (GetGpuCaps().d3d11FeatureLevelClass >= 3) {
        for (int view = 0; view < m_ViewCount; ++view) {
            RenderSurfaceD3D11& main = m_MainColor[view];
            if (main.srv || !main.texture)
                continue;
            D3D11_SHADER_RESOURCE_VIEW_DESC desc = {m_BackBufferFormat, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 1};
            DescribeBackBufferView(desc, m_ViewCount == 2 && !m_IntermediateTargets ? 2 : 1, view, main.samples,
                                   D3D11_SRV_DIMENSION_TEXTURE2DARRAY, D3D11_SRV_DIMENSION_TEXTURE2DMS,
                                   D3D11_SRV_DIMENSION_TEXTURE2D);
            device->CreateShaderResourceView(main.texture, &desc, &main.srv);
            SetD3D11DebugName(main.srv,
                              FormatString("SwapChain-BackBuffer-SRV-%dx%d", main.width, main.height).c_str());
        }
    }

    // 4-5. Depth, then bind.
    for (int view = 0; view < m_ViewCount; ++view) {
        RenderSurfaceD3D11& depth = m_MainDepth[view];
        depth.width = m_MainColor[view].width;
        depth.height = m_MainColor[view].height;
        depth.samples = m_MainColor[view].samples;
        depth.dimension = 2;
        depth.backBuffer = 1;
        CreateDepthSurfaceObjects(depth, m_BackBufferDepthFormat, false);
    }
    RenderTargetSetup setup = {};
    setup.color[0] = &m_MainColor[0];
    setup.depth = &m_MainDepth[0];
    setup.colorCount = 1;
    setup.cubeFace = -1;
    SetRenderTargets(setup);
    return true;
}

void GfxDeviceD3D11::ResizeSwapChainBuffers(int width, int height)
{
    IDXGISwapChain* swapChain = GetDXGISwapChain();
    if (!swapChain || width <= 0 || height <= 0)
        return;
    ReleaseBackBuffers();
    bool stereo = false;
    DXGI_SWAP_CHAIN_DESC1 desc;
    if (IDXGISwapChain1* swapChain1 = GetDXGISwapChain1(); swapChain1 && SUCCEEDED(swapChain1->GetDesc1(&desc)))
        stereo = desc.Stereo != 0;
    swapChain->ResizeBuffers(stereo ? 2 : 1, UINT(width), UINT(height), m_BackBufferFormat,
                             DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    RenderSurfaceD3D11& surface = m_IntermediateTargets ? m_WindowColor[0] : m_MainColor[0];
    surface.width = width;
    surface.height = height;
    surface.samples = m_SwapChainSamples;
    surface.backBuffer = 1;
    CreateBackBufferViews();
    UpdateBackBufferSurfaceSize(width, height);
}

void GfxDeviceD3D11::EnsureFullscreenState()
{
    IDXGISwapChain* swapChain = GetDXGISwapChain();
    if (!swapChain || !m_Fullscreen)
        return;
    BOOL fullscreen = 0;
    if (SUCCEEDED(swapChain->GetFullscreenState(&fullscreen, nullptr)) && !fullscreen)
        swapChain->SetFullscreenState(1, GetDXGIOutput());
}

// Surfaces.

ID3D11RenderTargetView* FindSurfaceView(const RenderSurfaceD3D11& surface, int key)
{
    if (key == 0)
        return surface.rtv;
    if (key == 8)
        return surface.rtvSecondary ? surface.rtvSecondary : surface.rtv;
    for (int i = 0; i < surface.extraViewCount; ++i)
        if (surface.extraViews[i].key == key)
            return surface.extraViews[i].view;
    return nullptr;
}

int SurfaceViewKey(bool sRGB, int mip, int face)
{
    return (sRGB ? 0 : 8) + std::clamp(mip, 0, 1 << 20) * 16 + std::clamp(face, 0, 5);
}

bool GfxDeviceD3D11::AddSurfaceView(RenderSurfaceD3D11& surface, int key, ID3D11RenderTargetView* view)
{
    if (!view)
        return false;
    if (key == 0 || key == 8) {
        (key == 0 ? surface.rtv : surface.rtvSecondary) = view;
        return true;
    }
    if (surface.extraViewCount == surface.extraViewCapacity) {
        const int capacity = std::max(1, surface.extraViewCapacity * 2);
        auto* grown = static_cast<RenderSurfaceD3D11::KeyedView*>(
            ORBEL_REALLOC(kMemGfxDevice, surface.extraViews, sizeof(RenderSurfaceD3D11::KeyedView) * size_t(capacity)));
        if (!grown) {
            view->Release();
            return false;
        }
        surface.extraViews = grown;
        surface.extraViewCapacity = capacity;
    }
    surface.extraViews[surface.extraViewCount++] = {key, view};
    return true;
}

bool GfxDeviceD3D11::CreateSurfaceViews(RenderSurfaceD3D11& surface, ID3D11Resource* texture, int colorFormat, int mips)
{
    ID3D11Device* device = GetD3D11Device();
    const bool sRGB = (surface.flags & kSurfaceCreateSRGB) && GetGpuCaps().d3d11FeatureLevelClass >= 3;
    const bool multisampled = surface.samples >= 2;
    const int viewMips = (surface.flags & kSurfaceCreateAutoGenMips) ? 1 : mips;
    const int faces = surface.dimension == 4 ? 6 : 1;
    for (int mip = 0; mip < (surface.dimension == 3 ? 1 : viewMips); ++mip) {
        for (int face = 0; face < faces; ++face) {
            for (bool linear : {false, true}) {
                D3D11_RENDER_TARGET_VIEW_DESC desc = {GetRenderTextureDXGIFormat(colorFormat, sRGB && !linear),
                                                      D3D11_RTV_DIMENSION_TEXTURE2D, UINT(mip), 0, 1};
                if (surface.dimension == 3) {
                    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
                    desc.ArraySize = UINT(-1); // every slice
                } else if (surface.dimension == 4) {
                    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                    desc.FirstArraySlice = UINT(face);
                } else if (multisampled) {
                    desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
                }
                ID3D11RenderTargetView* view = nullptr;
                device->CreateRenderTargetView(texture, &desc, &view);
                if (!AddSurfaceView(surface, mip * 16 + (linear ? 8 : 0) + face, view))
                    return false;
            }
        }
    }
    const D3D11_SRV_DIMENSION dimension =
        surface.dimension == 3
            ? D3D11_SRV_DIMENSION_TEXTURE3D
            : (surface.dimension == 4
                   ? D3D11_SRV_DIMENSION_TEXTURECUBE
                   : (multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D));
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {
        GetRenderTextureDXGIFormat(colorFormat, sRGB), dimension, 0, UINT(mips), 0, 1};
    device->CreateShaderResourceView(texture, &viewDesc, &surface.srv);
    SetD3D11DebugName(
        surface.srv,
        FormatString("RenderTexture-SRV-%d-color-%dx%d", surface.textureID, surface.width, surface.height).c_str());
    if (!surface.srv)
        return false;
    if (mips > 1) {
        viewDesc.Format = GetRenderTextureDXGIFormat(colorFormat, false);
        device->CreateShaderResourceView(texture, &viewDesc, &surface.mipSrv);
        SetD3D11DebugName(surface.mipSrv, FormatString("RenderTexture-SRV-%d-color-%dx%d-mips", surface.textureID,
                                                       surface.width, surface.height)
                                              .c_str());
        if (!surface.mipSrv)
            return false;
    }
    return true;
}

bool GfxDeviceD3D11::CreateColorSurfaceObjects(RenderSurfaceD3D11& surface, int colorFormat)
{
    ID3D11Device* device = GetD3D11Device();
    // Below 10.0 views cannot retype a resource: it is made in the view's format.
    const DXGI_FORMAT resourceFormat = GetGpuCaps().d3d11FeatureLevelClass >= 3
                                           ? GetRenderTextureResourceFormat(colorFormat)
                                           : GetRenderTextureDXGIFormat(colorFormat, false);
    if (!device || resourceFormat == DXGI_FORMAT_UNKNOWN || surface.width <= 0 || surface.height <= 0)
        return false;
    const bool randomWrite =
        (surface.flags & kSurfaceCreateRandomWrite) && device->GetFeatureLevel() >= D3D_FEATURE_LEVEL_11_0;
    const bool volume = surface.dimension == 3;
    const int mips = (surface.flags & kSurfaceCreateMipmap)
                         ? FullMipCount(surface.width, surface.height, volume ? surface.depth : 1)
                         : 1;
    const UINT bindFlags =
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE | (randomWrite ? D3D11_BIND_UNORDERED_ACCESS : 0);
    ID3D11Resource* texture =
        volume ? static_cast<ID3D11Resource*>(CreateSurfaceVolume(device, surface, resourceFormat, bindFlags, mips))
               : CreateSurfaceTexture(device, surface, resourceFormat, bindFlags, surface.samples >= 2 ? 1 : mips,
                                      surface.dimension == 4);
    if (!texture)
        return false;
    bool whole = CreateSurfaceViews(surface, texture, colorFormat, surface.samples >= 2 ? 1 : mips);
    if (whole && randomWrite) {
        device->CreateUnorderedAccessView(texture, GetRenderTextureDXGIFormat(colorFormat, false), &surface.uav);
        SetD3D11DebugName(
            surface.uav,
            FormatString("RenderTexture-UAV-%d-color-%dx%d", surface.textureID, surface.width, surface.height).c_str());
        whole = surface.uav != nullptr;
    }
    // A surface is made whole or not at all.
    if (!whole) {
        ReleaseSurfaceObjects(surface);
        return false;
    }
    return true;
}

bool GfxDeviceD3D11::CreateDepthSurfaceObjects(RenderSurfaceD3D11& surface, int depthFormat, bool sampleOnly)
{
    ID3D11Device* device = GetD3D11Device();
    const int levelClass = GetGpuCaps().d3d11FeatureLevelClass;
    const bool shadowMap = (surface.flags & kSurfaceCreateShadowmap) != 0;
    // Depth format 0, and cubes below 10.0, have no depth buffer: nothing to make.
    if (depthFormat == 0 || (surface.dimension == 4 && levelClass < 3))
        return true;
    // Shadow maps always take the 16-bit formats and are read as textures.
    if (shadowMap)
        depthFormat = 1;
    const DXGI_FORMAT resourceFormat = shadowMap ? DXGI_FORMAT_R16_TYPELESS : ::GetBackBufferDepthFormat(depthFormat);
    if (!device || resourceFormat == DXGI_FORMAT_UNKNOWN || surface.width <= 0 || surface.height <= 0)
        return false;
    const bool readable = resourceFormat == DXGI_FORMAT_R16_TYPELESS || resourceFormat == DXGI_FORMAT_R24G8_TYPELESS;
    const bool sampled = readable && surface.textureID != 0;
    // Below 11.0 a depth texture that is only sampled cannot also be a depth-stencil target.
    const bool depthStencil = !(sampleOnly && levelClass < 5);
    const UINT bindFlags = (depthStencil ? D3D11_BIND_DEPTH_STENCIL : 0) | (sampled ? D3D11_BIND_SHADER_RESOURCE : 0);
    if (bindFlags == 0)
        return true;
    ID3D11Texture2D* texture = CreateSurfaceTexture(device, surface, resourceFormat, bindFlags);
    if (!texture)
        return false;
    if (sampled) {
        const D3D11_SHADER_RESOURCE_VIEW_DESC readDesc = {
            depthFormat == 1 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
            surface.samples >= 2 ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D,
            0,
            1,
            0,
            1};
        device->CreateShaderResourceView(texture, &readDesc, &surface.srv);
        SetD3D11DebugName(
            surface.srv,
            FormatString("RenderTexture-SRV-%d-depth-%dx%d", surface.textureID, surface.width, surface.height).c_str());
    }
    if (!depthStencil)
        return true;
    const int samples = surface.samples;
    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc = {depthFormat == 1 ? DXGI_FORMAT_D16_UNORM : DXGI_FORMAT_D24_UNORM_S8_UINT,
                                              samples >= 2 ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                                           : D3D11_DSV_DIMENSION_TEXTURE2D,
                                              0,
                                              0,
                                              0,
                                              1};
    device->CreateDepthStencilView(texture, &viewDesc, &surface.dsv);
    return surface.dsv != nullptr;
}

RenderSurfaceD3D11* GfxDeviceD3D11::ResolveSurface(RenderSurface* surface, bool color)
{
    if (!surface)
        return nullptr;
    // The engine's back-buffer records stand for the first view's surfaces.
    if (surface == GetBackBufferColorSurface() && color)
        return &m_MainColor[0];
    if (surface == GetBackBufferDepthSurface() && !color)
        return &m_MainDepth[0];
    return static_cast<RenderSurfaceD3D11*>(surface);
}

void GfxDeviceD3D11::SetRenderTargets(const RenderTargetSetup& setup)
{
    RenderSurface* colors[kMaxColorRenderTargets] = {};
    const int count = std::clamp(int(setup.colorCount), 0, kMaxColorRenderTargets);
    std::copy(setup.color, setup.color + count, colors);
    ApplySRGBWrite();
    // Binding targets makes the next blend state be sent again.
    if (SetRenderTargetsD3D11(count, colors, setup.depth, setup.mipLevel, setup.cubeFace,
                              (setup.flags & kRenderTargetForceSet) != 0))
        m_CurrentBlend = nullptr;
}

void GfxDeviceD3D11::ApplySRGBWrite()
{
    if (m_SRGBWrite == m_AppliedSRGBWrite)
        return;
    m_AppliedSRGBWrite = m_SRGBWrite;
    RebindActiveRenderTargets();
}

void GfxDeviceD3D11::RebindActiveRenderTargets()
{
    SetRenderTargetsD3D11(m_ActiveColorCount, m_ActiveColor, m_ActiveDepth, m_ActiveMip, m_ActiveFace, true);
}

bool GfxDeviceD3D11::SetRenderTargetsD3D11(int count, RenderSurface* const* colors, RenderSurface* depth, int mip,
                                           int face, bool force)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!context)
        return false;
    count = std::clamp(count, 0, kMaxColorRenderTargets);
    const bool sRGB = m_AppliedSRGBWrite;
    if (!force && count == m_ActiveColorCount && sRGB == m_ActiveSRGBWrite && depth == m_ActiveDepth &&
        face == m_ActiveFace && mip == m_ActiveMip && std::equal(colors, colors + count, m_ActiveColor))
        return false;

    // Copied first: a rebind passes the active array itself.
    RenderSurface* requested[kMaxColorRenderTargets] = {};
    std::copy(colors, colors + count, requested);
    ID3D11RenderTargetView* views[kMaxColorRenderTargets] = {};
    RenderSurfaceD3D11* depthSurface = ResolveSurface(depth, false);
    const int key = SurfaceViewKey(sRGB, mip, face);
    if (count > 0 && requested[0]) {
        if (depthSurface && depthSurface->textureID)
            UnbindTexture(depthSurface->textureID);
        for (int i = 0; i < count; ++i) {
            RenderSurfaceD3D11* surface = ResolveSurface(requested[i], true);
            if (!surface)
                continue;
            if (surface->textureID)
                UnbindTexture(surface->textureID);
            views[i] = FindSurfaceView(*surface, key);
        }
        ID3D11DepthStencilView* dsv = depthSurface ? depthSurface->dsv : nullptr;
        // Random-write views take the output slots after the colour views.
        if (m_RandomWriteHighest >= count) {
            ID3D11UnorderedAccessView* uavs[kRandomWriteSlots] = {};
            const UINT initialCounts[kRandomWriteSlots] = {};
            for (int slot = count; slot <= m_RandomWriteHighest; ++slot) {
                const auto* record =
                    m_RandomWriteTextures[slot]
                        ? static_cast<const TextureD3D11*>(TextureIdMap::Find(m_RandomWriteTextures[slot]))
                        : nullptr;
                // Compute-buffer views belong to the compute code, which does not exist yet.
                uavs[slot - count] = record ? record->uav : nullptr;
            }
            context->OMSetRenderTargetsAndUnorderedAccessViews(
                UINT(count), views, dsv, UINT(count), UINT(m_RandomWriteHighest - count + 1), uavs, initialCounts);
        } else {
            context->OMSetRenderTargets(UINT(count), views, dsv);
        }
    }
    // Targets left behind that generate their mips do so now, unless they stay bound.
    for (int i = 0; i < m_ActiveColorCount; ++i) {
        RenderSurfaceD3D11* left = ResolveSurface(m_ActiveColor[i], true);
        const uint32_t autoMips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
        if (left && left->mipSrv && (left->flags & autoMips) == autoMips &&
            std::find(requested, requested + count, m_ActiveColor[i]) == requested + count)
            context->GenerateMips(left->mipSrv);
    }
    std::fill(std::begin(m_ActiveColor), std::end(m_ActiveColor), nullptr);
    std::copy(requested, requested + count, m_ActiveColor);
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMip = mip;
    m_ActiveFace = face;
    m_ActiveSRGBWrite = sRGB;
    return true;
}

void GfxDeviceD3D11::SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer)
{
    // Indices come from scripts: the tables hold eight slots.
    if (index < 0 || index >= kRandomWriteSlots)
        return;
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
}

void GfxDeviceD3D11::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(index, texture, ComputeBufferID());
}

void GfxDeviceD3D11::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetRandomWriteTarget(index, TextureID(), buffer);
}

void GfxDeviceD3D11::ClearRandomWriteTargets()
{
    const bool had = m_RandomWriteHighest != -1;
    m_RandomWriteHighest = -1;
    std::fill(std::begin(m_RandomWriteTextures), std::end(m_RandomWriteTextures), TextureID());
    std::fill(std::begin(m_RandomWriteBuffers), std::end(m_RandomWriteBuffers), ComputeBufferID());
    if (had)
        RebindActiveRenderTargets();
}

RenderSurface* GfxDeviceD3D11::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

size_t GfxDeviceD3D11::GetRenderSurfaceSize(bool) const
{
    return sizeof(RenderSurfaceD3D11);
}

bool GfxDeviceD3D11::CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat)
{
    const GpuCaps& caps = GetGpuCaps();
    if (!surface || !caps.hasRenderToTexture || !caps.SupportsRenderTextureFormat(colorFormat))
        return false;
    auto& d3dSurface = *static_cast<RenderSurfaceD3D11*>(surface);
    if (!CreateColorSurfaceObjects(d3dSurface, colorFormat))
        return false;
    m_Textures->AddRenderTextureRecord(surface->textureID, d3dSurface.texture, d3dSurface.srv, d3dSurface.uav,
                                       (surface->flags & kSurfaceCreateShadowmap) ? kSamplerShadowCompare : 0);
    return true;
}

bool GfxDeviceD3D11::CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat)
{
    if (!surface || !GetGpuCaps().hasRenderToTexture)
        return false;
    auto& d3dSurface = *static_cast<RenderSurfaceD3D11*>(surface);
    if (!CreateDepthSurfaceObjects(d3dSurface, depthFormat, (surface->flags & kSurfaceCreateSampleOnly) != 0))
        return false;
    // A depth texture is sampled through its ID like any other; shadow maps compare.
    if (d3dSurface.texture)
        m_Textures->AddRenderTextureRecord(surface->textureID, d3dSurface.texture, d3dSurface.srv, nullptr,
                                           (surface->flags & kSurfaceCreateShadowmap) ? kSamplerShadowCompare : 0);
    return true;
}

void GfxDeviceD3D11::DestroyRenderSurfacePlatform(RenderSurface* surface)
{
    if (!surface)
        return;
    auto& d3dSurface = *static_cast<RenderSurfaceD3D11*>(surface);
    if (surface->textureID != 0) {
        UnbindTexture(surface->textureID);
        m_Textures->RemoveRenderTextureRecord(surface->textureID);
    }
    // Destroying a bound target falls back to the back buffer before its objects go.
    int activeUses = int(m_ActiveDepth == surface);
    for (int i = 0; i < m_ActiveColorCount; ++i)
        activeUses += int(m_ActiveColor[i] == surface);
    for (int i = 0; i < activeUses; ++i) {
        ReportMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0,
                      __FILE__, __LINE__, kReportError);
        RenderSurface* backBuffer = GetBackBufferColorSurface();
        SetRenderTargetsD3D11(1, &backBuffer, GetBackBufferDepthSurface(), 0, -1, false);
    }
    ReleaseSurfaceObjects(d3dSurface);
}

void GfxDeviceD3D11::SetRenderSurfaceHints(RenderSurface*, int, int)
{
}

// Texture binding.

int GfxDeviceD3D11::GetConstantBufferIndex(const char* name, int size)
{
    // Without the table a name would be queued by the address of this local value.
    if (!name || !HasPropertyNameTable())
        return -1;
    FastPropertyName property;
    property.Init(name);
    return property.IsValid() ? m_ConstantBuffers.FindOrCreate(property.GetIndex(), size) : -1;
}

void GfxDeviceD3D11::SetTextures(int shaderStage, int count, const GfxTextureBinding* textures)
{
    if (shaderStage < 0 || shaderStage >= kD3D11ShaderTypeCount || !textures)
        return;
    const RenderSurfaceD3D11* target0 = ResolveSurface(m_ActiveColor[0], true);
    const ID3D11Resource* renderTarget0 = target0 ? target0->texture : nullptr;
    for (int i = 0; i < count; ++i) {
        const GfxTextureBinding& binding = textures[i];
        const int slot = binding.bindIndex;
        const int sampler = binding.samplerIndex;
        if (slot < 0 || slot >= kD3D11TextureSlotCount || sampler >= kD3D11TextureSlotCount)
            continue;
        if (m_BoundTextures[shaderStage][slot] == binding.textureID && sampler >= 0 &&
            m_SamplerOwners[shaderStage][sampler] == binding.textureID)
            continue;
        if (m_Textures->SetTexture(shaderStage, slot, sampler, binding.textureID, renderTarget0)) {
            m_BoundTextures[shaderStage][slot] = binding.textureID;
            if (sampler >= 0)
                m_SamplerOwners[shaderStage][sampler] = binding.textureID;
        }
    }
}

void GfxDeviceD3D11::UnbindTexture(TextureID texture)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11ShaderResourceView* none = nullptr;
    for (int stage = 1; stage < kD3D11ShaderTypeCount; ++stage) {
        for (int slot = 0; slot < kD3D11TextureSlotCount; ++slot) {
            if (m_BoundTextures[stage][slot] == texture) {
                SetStageShaderResources(context, stage, UINT(slot), 1, &none);
                m_BoundTextures[stage][slot] = -1;
            }
            if (m_SamplerOwners[stage][slot] == texture)
                m_SamplerOwners[stage][slot] = -1;
        }
    }
}

void GfxDeviceD3D11::UnbindAllStageTextures()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11ShaderResourceView* none[kD3D11TextureSlotCount] = {};
    for (int stage = 1; stage < kD3D11ShaderTypeCount; ++stage)
        SetStageShaderResources(context, stage, 0, kD3D11TextureSlotCount, none);
    std::fill(&m_BoundTextures[0][0], &m_BoundTextures[0][0] + kD3D11ShaderTypeCount * kD3D11TextureSlotCount, -1);
}

void GfxDeviceD3D11::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float mipBias,
                                      bool hasMipMaps, int, int depthSampling)
{
    UnbindTexture(texture);
    m_Textures->SetTextureParams(texture, filter, wrap, anisoLevel, mipBias, hasMipMaps, depthSampling);
}

void GfxDeviceD3D11::SetTextureFromNativeView(TextureID texture, ID3D11ShaderResourceView* view)
{
    m_Textures->SetTextureFromNativeView(texture, view);
}

// Texture upload.

void GfxDeviceD3D11::RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord)
{
    TextureD3D11* record = m_Textures->MakeNativeTextureRecord(static_cast<ID3D11ShaderResourceView*>(nativeTexture));
    if (record)
        GfxDevice::RegisterNativeTexture(texture, record, backEndWord);
}

void GfxDeviceD3D11::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                     int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace,
                                     int usageMode)
{
    UnbindTexture(texture);
    m_Textures->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                usageMode, colorSpace);
}

void GfxDeviceD3D11::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, int format, int)
{
    m_Textures->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D11::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                       int size, int format, int mipCount, uint32_t, int colorSpace)
{
    UnbindTexture(texture);
    m_Textures->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, colorSpace);
}

void GfxDeviceD3D11::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    UnbindTexture(texture);
    m_Textures->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount);
}

void GfxDeviceD3D11::DeleteTexture(TextureID texture)
{
    UnbindTexture(texture);
    m_Textures->DeleteTexture(texture);
}

void* GfxDeviceD3D11::GetNativeGfxDevice()
{
    return GetD3D11Device();
}

void* GfxDeviceD3D11::GetNativeTexturePointer(TextureID texture)
{
    const auto* record = static_cast<const TextureD3D11*>(TextureIdMap::Find(texture));
    return record ? record->resource : nullptr;
}

void GfxDeviceD3D11::SetTextureName(TextureID texture, const char* name)
{
    const auto* record = static_cast<const TextureD3D11*>(TextureIdMap::Find(texture));
    if (record && name)
        SetD3D11DebugName(record->resource, name);
}

void GfxDeviceD3D11::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    RenderSurfaceD3D11* d3dSurface = ResolveSurface(surface, surface && surface->colorSurface);
    if (d3dSurface && name)
        SetD3D11DebugName(d3dSurface->texture, name);
}

void GfxDeviceD3D11::SetPerDrawProperties(const ShaderPropertySheet& properties)
{
    for (int stage = 0; stage < kD3D11ShaderTypeCount; ++stage) {
        GpuProgram* program = m_StagePrograms[stage];
        GpuProgramParamLayout* layout = m_StageLayouts[stage];
        if (!program || !layout)
            continue;
        m_PerDrawScratch.clear();
        layout->WritePerDrawParameterBuffer(properties, m_PerDrawScratch);
        program->ApplyGpuProgram(*layout, m_PerDrawScratch.data(), m_PerDrawScratch.size());
    }
}
void GfxDeviceD3D11::SetShadersMainThread(const ShaderPassPrograms&, const GpuProgramParameters*,
                                          const ShaderPropertySheet*)
{
    ReportSetShadersMainThreadOnThreadableDevice();
}
void GfxDeviceD3D11::SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters)
{
    static_assert(kShaderStageCount == kD3D11ShaderTypeCount);
    const uint8_t* buffers[kShaderStageCount];
    size_t sizes[kShaderStageCount];
    parameters.GetStageBuffers(buffers, sizes);
    SetShadersThreadable(programs.programs, programs.layouts, buffers, sizes);
}
void GfxDeviceD3D11::SetShadersThreadable(GpuProgram* const* programs, GpuProgramParamLayout* const* layouts,
                                          const uint8_t* const* buffers, const size_t* bufferSizes)
{
    // Stage 0 names no shader on this back-end.
    for (int stage = 1; stage < kD3D11ShaderTypeCount; ++stage)
        SetStageProgram(stage, programs[stage], layouts[stage], buffers[stage], bufferSizes[stage]);
}
void GfxDeviceD3D11::SetStageProgram(int stage, GpuProgram* program, GpuProgramParamLayout* layout,
                                     const uint8_t* buffer, size_t bufferSize)
{
    if (stage <= 0 || stage >= kD3D11ShaderTypeCount)
        return;
    m_StagePrograms[stage] = program;
    m_StageLayouts[stage] = layout;
    if (program && layout)
        program->ApplyGpuProgram(*layout, buffer, bufferSize);
}

bool GfxDeviceD3D11::IsShaderActive(int shaderStage) const
{
    return shaderStage >= 0 && shaderStage < kD3D11ShaderTypeCount && m_StagePrograms[shaderStage];
}

void GfxDeviceD3D11::DeleteGpuProgram(GpuProgram* program)
{
    if (!program)
        return;
    GfxDevice::DeleteGpuProgram(program);
    for (int stage = 0; stage < kD3D11ShaderTypeCount; ++stage) {
        if (m_StagePrograms[stage] == program) {
            m_StagePrograms[stage] = nullptr;
            m_StageLayouts[stage] = nullptr;
        }
    }
}
void GfxDeviceD3D11::DeleteShaderSubProgram(ShaderSubProgram*)
{
}
void GfxDeviceD3D11::ResolveColorSurface(RenderSurface*, RenderSurface*)
{
}
void GfxDeviceD3D11::DiscardContents(RenderSurface*)
{
}
void GfxDeviceD3D11::FinishRendering()
{
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->Flush();
}
bool GfxDeviceD3D11::CaptureScreenshot(int, int, int, int, uint8_t*)
{
    return false;
}
bool GfxDeviceD3D11::ReadbackImage(ImageBuffer&, int, int, int, int, int, int)
{
    return false;
}
void GfxDeviceD3D11::GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int, int, int, int)
{
}
