#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDeviceD3D11/D3D11Caps.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"

#include <chrono>
#include <thread>

namespace {
GfxDeviceD3D11::PresentMaterialApplier g_PresentMaterialApplier = nullptr;

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
D3D11FrameWaitSleep g_FrameWaitSleep = &SleepMilliseconds;

// A frame query that never answers is given up after this many polls of a millisecond.
constexpr int kMaxFrameQueryPolls = 1000;
} // namespace

void GfxDeviceD3D11::SetPresentMaterialApplier(PresentMaterialApplier applier)
{
    g_PresentMaterialApplier = applier;
}

void SetD3D11FrameWaitSleep(D3D11FrameWaitSleep sleep)
{
    g_FrameWaitSleep = sleep ? sleep : &SleepMilliseconds;
}

// Frame pacing.

void GfxDeviceD3D11::InsertFrameQuery()
{
    if (m_MaxBufferedFrames < 0)
        return;
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (!device || !context)
        return;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(&desc, &query)) && query) {
        context->End(query);
        m_FrameQueries.push_back(query);
    }
    while (m_FrameQueries.size() > size_t(m_MaxBufferedFrames))
        WaitOldestFrameQuery();
}

void GfxDeviceD3D11::WaitOldestFrameQuery()
{
    if (m_FrameQueries.empty())
        return;
    ID3D11Query* query = m_FrameQueries.front();
    m_FrameQueries.pop_front();
    if (ID3D11DeviceContext* context = GetD3D11Context()) {
        for (int poll = 0; poll < kMaxFrameQueryPolls && context->GetData(query, nullptr, 0, 0) == S_FALSE; ++poll)
            g_FrameWaitSleep(1);
    }
    query->Release();
}

// Presentation.

void GfxDeviceD3D11::PresentFrameToDisplays(int)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    for (int view = 0; view < m_ViewCount && context; ++view) {
        RenderSurfaceD3D11* source = &m_MainColor[view];
        RenderSurfaceD3D11* destination = m_IntermediateTargets ? &m_WindowColor[view] : &m_MainColor[view];
        if (source == destination || !source->texture || !m_PresentMaterial)
            continue;
        if (source->samples > 1) {
            RenderSurfaceD3D11* resolveTarget = m_ScaledOutput ? &m_Resolve : &m_WindowColor[view];
            if (!resolveTarget->texture)
                continue;
            const bool direct = resolveTarget == destination;
            context->ResolveSubresource(resolveTarget->texture, direct ? UINT(view) : 0, source->texture, 0,
                                        GetRenderTextureDXGIFormat(kRTFormatARGB32, false));
            if (direct)
                continue;
            source = resolveTarget;
        }
        DeviceMatrixScope matrices(*this);
        RenderSurface* target = destination;
        SetRenderTargetsD3D11(1, &target, nullptr, 0, -1, false);
        const GfxTextureBinding binding = {0, 0, source->textureID};
        SetTextures(kD3D11StageFragment, 1, &binding);
        RectInt window;
        window.width = destination->width;
        window.height = destination->height;
        SetViewport(window);
        LoadOrthoMatrix(-1.0f, 100.0f, 0, *this);
        if (g_PresentMaterialApplier)
            g_PresentMaterialApplier(m_PresentMaterial);
        DrawFullScreenQuad(*this, nullptr, false, 1.0f, 1.0f);
        SetStereoTarget(0);
    }
    PresentFrame();
}

void GfxDeviceD3D11::PresentFrame()
{
    for (DisplayD3D11& display : m_Displays)
        if (display.swapChain)
            display.swapChain->Present(0, 0);
    SetStereoTarget(0);
    // A VR device that paces frames itself would present with interval 0 and no frame query; the VR module
    // is not part of the player yet, so every frame is paced here.
    if (IDXGISwapChain* swapChain = GetDXGISwapChain()) {
        swapChain->Present(UINT(m_SyncInterval), 0);
        m_ActiveGPUIndex = (m_ActiveGPUIndex + 1) % std::max(m_ActiveGPUCount, 1);
    }
    InsertFrameQuery();
}

void GfxDeviceD3D11::SetStereoTarget(int eye)
{
    if (eye < 0 || eye >= m_ViewCount || !m_MainColor[eye].texture)
        return;
    // The first eye's surfaces are bound through the engine's back-buffer records, as the engine binds them.
    RenderSurface* color = eye == 0 ? GetBackBufferColorSurface() : &m_MainColor[eye];
    RenderSurface* depth = eye == 0 ? GetBackBufferDepthSurface() : &m_MainDepth[eye];
    GraphicsHelper::SetRenderTargets(*this, 1, &color, depth, 0, -1, 0);
}

// Additional displays.

bool GfxDeviceD3D11::ActivateDisplay(int index)
{
    // Display indices come from scripts.
    GfxDisplayOutputInfo info;
    if (index < 0 || index >= kMaxDisplays || !QueryGfxDisplayOutput(index, info) || !info.attached || info.refused)
        return false;
    if (m_Displays.size() <= size_t(index))
        m_Displays.resize(size_t(index) + 1);
    DisplayD3D11& display = m_Displays[size_t(index)];
    if (display.window)
        return false;
    ID3D11Device* device = GetD3D11Device();
    IDXGIFactory1* factory = GetDXGIFactory();
    if (!device || !factory || info.width <= 0 || info.height <= 0)
        return false;

    // The output of that index, counting the outputs of every adapter in order.
    bool found = false;
    int remaining = index;
    IDXGIAdapter* adapter = nullptr;
    for (UINT a = 0; !found && SUCCEEDED(factory->EnumAdapters(a, &adapter)); ++a) {
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; !found && SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o) {
            found = remaining-- == 0;
            SafeRelease(output);
        }
        SafeRelease(adapter);
    }
    if (!found)
        return false;
    void* dxgiDevice = nullptr;
    if (FAILED(device->QueryInterface(IID_IDXGIDevice, &dxgiDevice)))
        return false;
    static_cast<IDXGIDevice*>(dxgiDevice)->Release();

    WindowHandle window =
        CreateWindowExW(0, u"OrbelWndClass", u"Orbel Secondary Display", WS_POPUP | WS_VISIBLE, info.left, info.top,
                        info.width, info.height, nullptr, nullptr);
    if (!window)
        return false;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const int samples = std::max(1, m_MainColor[0].samples);
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc = {UINT(info.width),
                       UINT(info.height),
                       {0, 0},
                       linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM,
                       0,
                       0};
    desc.SampleDesc = {UINT(samples), 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = 1;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    IDXGISwapChain* swapChain = nullptr;
    void* buffer = nullptr;
    if (FAILED(factory->CreateSwapChain(device, &desc, &swapChain)) ||
        FAILED(swapChain->GetBuffer(0, IID_ID3D11Texture2D, &buffer))) {
        SafeRelease(swapChain);
        DestroyWindow(window);
        return false;
    }
    auto* texture = static_cast<ID3D11Texture2D*>(buffer);
    factory->MakeWindowAssociation(window, 0);

    // The colour surface wraps the swap chain's buffer; it keeps the reference GetBuffer gave.
    auto* color = static_cast<RenderSurfaceD3D11*>(AllocRenderSurface(true));
    color->width = int(texture->Desc().Width);
    color->height = int(texture->Desc().Height);
    color->depth = 1;
    color->samples = samples;
    color->dimension = 2;
    color->colorSurface = 1;
    color->flags = linear ? kSurfaceCreateSRGB : 0;
    color->backBuffer = 1;
    color->texture = texture;
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc = {
        desc.BufferDesc.Format, samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D, 0, 0, 1};
    auto undo = [&]() {
        ReleaseSurfaceObjects(*color);
        FreeRenderSurface(color);
        SafeRelease(swapChain);
        DestroyWindow(window);
        return false;
    };
    if (FAILED(device->CreateRenderTargetView(texture, &viewDesc, &color->rtv)))
        return undo();
    SetD3D11DebugName(color->rtv, FormatString("Display%d-RTV", index).c_str());
    RenderSurface* depth = CreateRenderDepthSurface(0, color->width, color->height, samples, 2, 2, 0);
    if (!depth)
        return undo();
    depth->backBuffer = 1;
    display = {index, info.width, info.height, window, swapChain, color, depth};
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

bool GfxDeviceD3D11::SetDisplayTarget(int index)
{
    if (index < 0 || size_t(index) >= m_Displays.size() || !m_Displays[size_t(index)].window)
        return false;
    DisplayD3D11& display = m_Displays[size_t(index)];
    RenderSurface* color = display.color;
    GraphicsHelper::SetRenderTargets(*this, 1, &color, display.depth, 0, -1, 0);
    RectInt rect;
    rect.width = display.width;
    rect.height = display.height;
    SetViewport(rect);
    SetFlipProjectionY(false);
    return true;
}

void GfxDeviceD3D11::ReleaseDisplays()
{
    for (DisplayD3D11& display : m_Displays) {
        if (!display.swapChain)
            continue;
        // The back-buffer flag keeps surfaces from being destroyed by the engine; the device owns these.
        if (display.depth)
            display.depth->backBuffer = 0;
        DestroyRenderSurface(display.depth);
        ReleaseSurfaceObjects(*display.color);
        FreeRenderSurface(display.color);
        display.color = nullptr;
        display.swapChain->SetFullscreenState(0, nullptr);
        SafeRelease(display.swapChain);
    }
    for (DisplayD3D11& display : m_Displays) {
        if (display.window)
            DestroyWindow(static_cast<WindowHandle>(display.window));
        display.window = nullptr;
    }
    m_Displays.clear();
}

void GfxDeviceD3D11::ReleaseFrameQueries()
{
    for (ID3D11Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
}
