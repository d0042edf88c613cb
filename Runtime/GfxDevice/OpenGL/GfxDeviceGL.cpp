#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/OpenGL/GLCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLDebugNames.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr const char16_t* kGLWindowClassName = u"WindowGLClassName";
constexpr int kLegacyGLLevel = 5;

template <typename Pointer> void FillEntryPoint(Pointer& pointer, const char* name)
{
    if (!pointer)
        pointer = reinterpret_cast<Pointer>(GetGLProcAddress(name));
}

// GLEW answers "no GLX display" under the offscreen video driver after it has loaded what it could; what it
// left empty comes from the window stand-in, which asks SDL.
bool InitializeGLEW()
{
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        PrintToLog("GL: failed to initialise GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    FillEntryPoint(__glewUseProgramObjectARB, "glUseProgramObjectARB");
    FillEntryPoint(__glewActiveTextureARB, "glActiveTextureARB");
    FillEntryPoint(__glewBindBufferARB, "glBindBufferARB");
    FillEntryPoint(__glewDeleteFramebuffersEXT, "glDeleteFramebuffersEXT");
    FillEntryPoint(__glewDebugMessageControlARB, "glDebugMessageControlARB");
    FillEntryPoint(__glewDebugMessageCallbackARB, "glDebugMessageCallbackARB");
    return glUseProgramObjectARB && glActiveTextureARB && glBindBufferARB;
}

void InstallDebugOutput()
{
    if (!IsGLExtensionSupported("GL_ARB_debug_output") || !glDebugMessageControlARB || !glDebugMessageCallbackARB)
        return;
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallbackARB(&GLDebug, nullptr);
}

} // namespace

void GLDebug(unsigned source, unsigned type, unsigned id, unsigned severity, int length, const char* message,
             const void*)
{
    // The driver gives the length; never read past it.
    if (!message)
        message = "";
    int size = length >= 0 ? length : int(std::strlen(message));
    PrintToLog("GLDebug: %s: %s(%s) %d: %.*s\n", GLDebugSourceName(source), GLDebugTypeName(type),
               GLDebugSeverityName(severity), int(id), size, message);
}

void GLStateCache::Invalidate()
{
    blendEnabled = kGLUnset;
    blendSource = blendDestination = blendSourceAlpha = blendDestinationAlpha = kGLUnset;
    blendEquation = blendEquationAlpha = kGLUnset;
    depthFunction = depthWrite = kGLUnset;
    colorWriteMask = kGLUnset;
    cullMode = kGLUnset;
    polygonOffsetFactor = polygonOffsetUnits = kGLUnsetPolygonOffset;
    scissorEnabled = kGLUnset;
    program = kGLUnset;
    arrayBuffer = elementBuffer = kGLUnset;
    activeTextureUnit = kGLUnset;
    std::fill(std::begin(textures), std::end(textures), kGLUnset);
    std::fill(std::begin(arrayEnabled), std::end(arrayEnabled), kGLUnset);
    std::memset(arrays, 0, sizeof(arrays));
}

GfxDeviceGL::GfxDeviceGL() : m_GL(GetGLLegacyEntryPoints()), m_Caps(GetGpuCaps())
{
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_State.Invalidate();
    m_State.renderFramebuffer = 0;
    m_State.resolveFramebuffer = 0;
    m_UserBackfaceMode = false;
    InvalidateState();
    m_Renderer = kGfxRendererOpenGL;
    m_DrawsImmediateMode = true; // the device layer's batch, drawn through this device's buffers
    m_DepthBiasOverride = 0.0f;
    m_SlopeDepthBiasOverride = 0.0f;
    m_BackBufferDepthFormat = 2; // 24-bit depth with stencil
    m_MaxBufferedFrames = -1;
    SetBackBufferSurfaces(GfxDevice::GetBackBufferColorSurface(), GfxDevice::GetBackBufferDepthSurface());
    // The null device's back-buffer records are ours too: one sample, two-dimensional, back-buffer flag set.
    SetGpuProgramFactory(kGpuProgramFamilyLegacyGL, &CreateGLSLProgramGL);
    SendGraphicsDeviceEvent(kGfxRendererOpenGL, kGfxDeviceEventInitialize);
}

GfxDeviceGL::~GfxDeviceGL()
{
    SendGraphicsDeviceEvent(kGfxRendererOpenGL, kGfxDeviceEventShutdown);
    SetGpuProgramFactory(kGpuProgramFamilyLegacyGL, nullptr);
    for (uint32_t* framebuffer : {&m_State.renderFramebuffer, &m_State.resolveFramebuffer}) {
        if (*framebuffer != 0 && glDeleteFramebuffersEXT)
            glDeleteFramebuffersEXT(1, framebuffer);
        *framebuffer = 0;
    }
    ReleaseCommonResources();
    DestroyBufferStorage();
    for (const auto& [id, record] : m_Textures) {
        GLuint name = record.name;
        if (name != 0 && !record.native)
            m_GL.DeleteTextures(1, &name);
    }
    m_Textures.clear();
    DestroyMasterGraphicsContext();
}

void GfxDeviceGL::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.context = GetThreadCurrentGraphicsContext();
    m_State.Invalidate();
    m_GL.UseProgramObjectARB(0);
    m_GL.LoadIdentity();
    std::fill(std::begin(m_State.matrix), std::end(m_State.matrix), 0.0f);
    for (int diagonal = 0; diagonal < 16; diagonal += 5)
        m_State.matrix[diagonal] = 1.0f;
    m_GL.ActiveTextureARB(GL_TEXTURE0);
    m_GL.BindBufferARB(GL_ARRAY_BUFFER, 0);
    m_GL.BindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (GetGpuCapsGL().hasSeamlessCubeMap)
        m_GL.Enable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    m_GL.Enable(GL_NORMALIZE);
    m_GL.FrontFace(m_InvertedWinding != m_UserBackfaceMode ? GL_CCW : GL_CW);
}

namespace {
GfxDeviceGLScreenSizeQuery g_ScreenSizeQuery = nullptr;
} // namespace

void SetGfxDeviceGLScreenSizeQuery(GfxDeviceGLScreenSizeQuery query)
{
    g_ScreenSizeQuery = query;
}

bool GfxDeviceGL::HandleInvalidState()
{
    InvalidateState();
    int width = 0, height = 0;
    if (g_ScreenSizeQuery == nullptr || !g_ScreenSizeQuery(width, height) || width <= 0 || height <= 0)
        return true;
    // A camera on the back buffer takes its pixel size from these records.
    m_BackBufferColorRecord = *GetBackBufferColorSurface();
    m_BackBufferDepthRecord = *GetBackBufferDepthSurface();
    for (RenderSurface* record : {&m_BackBufferColorRecord, &m_BackBufferDepthRecord}) {
        record->width = width;
        record->height = height;
    }
    SetBackBufferSurfaces(&m_BackBufferColorRecord, &m_BackBufferDepthRecord);
    return true;
}

void GfxDeviceGL::PresentFrame()
{
    MakeGraphicsContextCurrent(GetCurrentGraphicsContext(), false, 0);
    PresentGraphicsContext(GetCurrentGraphicsContext());
}

void GfxDeviceGL::FinishRendering()
{
    m_GL.Finish();
}

void GfxDeviceGL::MakeContextCurrent(void* context)
{
    ActivateGraphicsContext(GraphicsContextHandle{static_cast<GraphicsContextData*>(context)}, kGLContextKeepAll);
}

void GfxDeviceGL::SetStereoTarget(int eye)
{
    m_GL.DrawBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
}

void GfxDeviceGL::SetShadersMainThread(const ShaderPassPrograms&, const GpuProgramParameters*,
                                       const ShaderPropertySheet*)
{
    ReportSetShadersMainThreadOnThreadableDevice();
}

void GfxDeviceGL::AttachToThread(bool)
{
    MakeGraphicsContextCurrent(GetCurrentGraphicsContext(), true, 0);
}

GfxDevice* CreateGfxDeviceGL()
{
    SetGLWindowClassName(kGLWindowClassName);
    if (CreateMasterGraphicsContext(kLegacyGLLevel) == 0)
        return nullptr;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (!master.IsValid())
        return nullptr;
    SetCurrentGraphicsContext(master);
    MakeGraphicsContextCurrent(master, true, 0);
    if (!InitializeGLEW() || !FillGLLegacyEntryPoints(GetGLLegacyEntryPoints())) {
        DestroyMasterGraphicsContext();
        return nullptr;
    }
    FillGLCaps(GetGpuCaps());
    InstallDebugOutput();
    GfxDeviceGL* device = NewWithLabel<GfxDeviceGL>(kMemGfxDevice);
    if (!device)
        DestroyMasterGraphicsContext();
    return device;
}

void RegisterGfxDeviceGLCreator()
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGL, [](GfxRendererKind, bool) { return CreateGfxDeviceGL(); });
}
