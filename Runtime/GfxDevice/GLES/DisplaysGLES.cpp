#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/DisplayOutputs.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

// Additional displays. OpenGL never takes a display exclusively: a display's output is a borderless window over its
// monitor, and no display mode is changed.

bool GfxDeviceGLES::ActivateDisplay(int index)
{
    // Display indices come from scripts; display 0 is the screen's window, opened by the screen.
    GfxDisplayOutputInfo info;
    if (index <= 0 || index >= kMaxDisplays || !HasMasterGraphicsContext() || !QueryGfxDisplayOutput(index, info) ||
        !info.attached || info.refused || info.width <= 0 || info.height <= 0)
        return false;
    if (m_Displays.size() <= size_t(index))
        m_Displays.resize(size_t(index) + 1);
    DisplayGLES& display = m_Displays[size_t(index)];
    if (display.context.IsValid())
        return false;
    WindowHandle window =
        CreateWindowExW(0, GetGLWindowClassName().c_str(), u"Orbel Secondary Display", WS_POPUP | WS_VISIBLE, info.left,
                        info.top, info.width, info.height, nullptr, nullptr);
    if (window == nullptr)
        return false;
    const GraphicsContextData previous = GetThreadCurrentGraphicsContext();
    GraphicsContextHandle context = CreateGraphicsContext(window, info.width, info.height, 0, nullptr);
    // Creating made the new context current on this thread; the device goes on in the one it had.
    wglMakeCurrent(previous.deviceContext, previous.renderContext);
    if (!context.IsValid()) {
        DestroyWindow(window);
        return false;
    }
    display = DisplayGLES{window, context, info.width, info.height};
    return true;
}

const GfxDeviceGLES::DisplayGLES* GfxDeviceGLES::FindDisplayOfContext(GraphicsContextHandle context) const
{
    for (const DisplayGLES& display : m_Displays)
        if (display.context.IsValid() && display.context == context)
            return &display;
    return nullptr;
}

void GfxDeviceGLES::SwitchToContext(GraphicsContextHandle context)
{
    if (ContextStateGLES* state = GetCurrentContextState())
        state->EndPass();
    SetCurrentGraphicsContext(context);
    MakeContextCurrent(context.data);
}

bool GfxDeviceGLES::SetDisplayTarget(int index)
{
    const GraphicsContextHandle current = GetCurrentGraphicsContext();
    const bool onOtherDisplay = FindDisplayOfContext(current) != nullptr;
    if (index == 0) {
        // Nothing to do while display 0's context is current: the frame's own target stays bound.
        if (onOtherDisplay && m_MainDisplayContext.IsValid())
            SwitchToContext(m_MainDisplayContext);
        if (onOtherDisplay) {
            RenderSurface* color = GetBackBufferColorSurface();
            GraphicsHelper::SetRenderTargets(*this, 1, &color, GetBackBufferDepthSurface(), 0, -1, 0);
        }
        return true;
    }
    if (index < 0 || size_t(index) >= m_Displays.size() || !m_Displays[size_t(index)].context.IsValid())
        return false;
    const DisplayGLES& display = m_Displays[size_t(index)];
    if (!onOtherDisplay)
        m_MainDisplayContext = current;
    if (!(display.context == current)) {
        SwitchToContext(display.context);
        if (ContextStateGLES* state = GetCurrentContextState())
            state->SetFixedBackBufferSize(display.width, display.height);
    }
    RenderSurface* color = GetBackBufferColorSurface();
    GraphicsHelper::SetRenderTargets(*this, 1, &color, GetBackBufferDepthSurface(), 0, -1, 0);
    RectInt all;
    all.width = display.width;
    all.height = display.height;
    SetViewport(all);
    return true;
}

WindowHandle GfxDeviceGLES::GetDisplayWindow(int index) const
{
    return index > 0 && size_t(index) < m_Displays.size() ? m_Displays[size_t(index)].window : nullptr;
}

void GfxDeviceGLES::PresentDisplays()
{
    const GraphicsContextHandle current = GetCurrentGraphicsContext();
    bool switched = false;
    for (const DisplayGLES& display : m_Displays) {
        if (!display.context.IsValid() || display.context == current)
            continue;
        // A window's buffers swap with its own context current (EGL surfaces need it).
        if (ActivateGraphicsContext(display.context, kGLContextKeepAll))
            SwapBuffers(display.context.data->deviceContext);
        switched = true;
    }
    if (switched && current.IsValid())
        ActivateGraphicsContext(current, kGLContextKeepAll);
}

void GfxDeviceGLES::ReleaseDisplays()
{
    const GraphicsContextHandle master = GetMasterGraphicsContext();
    for (DisplayGLES& display : m_Displays) {
        if (!display.context.IsValid())
            continue;
        // The context's own objects (vertex arrays, framebuffers) go with it current.
        if (m_Contexts != nullptr && master.IsValid()) {
            MakeContextCurrent(display.context.data);
            m_Contexts->ForgetCurrent(m_Api);
            MakeContextCurrent(master.data);
        }
        if (GetCurrentGraphicsContext() == display.context)
            SetCurrentGraphicsContext(master);
        DestroyGraphicsContext(display.context);
        DestroyWindow(display.window);
        display = DisplayGLES();
    }
    m_Displays.clear();
    m_MainDisplayContext = GraphicsContextHandle();
}
