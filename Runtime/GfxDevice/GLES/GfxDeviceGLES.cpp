#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#ifndef GL_LINE_SMOOTH
#define GL_LINE_SMOOTH 0x0B20
#endif
#ifndef GL_BACK_LEFT
#define GL_BACK_LEFT 0x0402
#define GL_BACK_RIGHT 0x0403
#endif

namespace {
constexpr const char16_t* kGLESWindowClassName = u"WindowGLClassName";
// A surface's load state when its contents need not be kept.
constexpr uint8_t kContentsNeedNotBeKept = 2;

DevicePlatformNamesSink g_PlatformNamesSink = nullptr;

bool InLevelRange(int level, int first, int last)
{
    return level >= first && level <= last;
}

// The context module waits for the GPU through this when the core/ES device is the real one.
void FinishSubmittedWork()
{
    if (GLApi* api = GetCurrentGLApi())
        api->Submit(1);
}

// After each swap the buffer pool learns that a frame went by.
const GLCoreDeviceHooks kCoreDeviceHooks = {&AdvanceGLBufferPoolAfterPresent, &FinishSubmittedWork};
} // namespace

ContextRecordGLES& ContextRegistryGLES::Activate(GLApi& api, Key key)
{
    if (reinterpret_cast<uintptr_t>(key) == kMasterKey && m_Master != nullptr) {
        m_Current = m_Master;
        for (const auto& [recordKey, record] : m_Records)
            if (record.get() == m_Master)
                m_CurrentKey = recordKey;
    } else if (m_Current == nullptr || key != m_CurrentKey) {
        auto found = m_Records.find(key);
        if (found == m_Records.end()) {
            auto record = std::make_unique<ContextRecordGLES>();
            if (GetGpuCapsGLES().hasVertexArrayObject)
                record->defaults.vertexArray = api.GenVertexArray();
            record->state = CreateContextStateGLES(api, m_Device);
            record->state->SetDeviceHooks(m_Hooks);
            found = m_Records.emplace(key, std::move(record)).first;
            if (m_Master == nullptr)
                m_Master = found->second.get();
        }
        m_CurrentKey = key;
        m_Current = found->second.get();
    }
    api.InvalidateState(m_Current->defaults);
    return *m_Current;
}

void ContextRegistryGLES::ForgetCurrent(GLApi& api)
{
    if (m_Current == nullptr || m_Current == m_Master)
        return;
    if (GetGpuCapsGLES().hasVertexArrayObject && m_Current->defaults.vertexArray != 0)
        api.DeleteVertexArray(m_Current->defaults.vertexArray);
    m_Current->state->ReleaseGLObjects();
    m_Records.erase(m_CurrentKey);
    m_Current = nullptr;
    m_CurrentKey = nullptr;
}

void ContextRegistryGLES::SetDevice(GfxDevice* device, ContextStateDeviceHooks hooks)
{
    m_Device = device;
    m_Hooks = std::move(hooks);
}

void ContextRegistryGLES::Clear(GLApi& api)
{
    for (auto& [key, record] : m_Records) {
        if (GetGpuCapsGLES().hasVertexArrayObject && record->defaults.vertexArray != 0)
            api.DeleteVertexArray(record->defaults.vertexArray);
        record->state->ReleaseGLObjects();
    }
    m_Records.clear();
    m_Current = m_Master = nullptr;
    m_CurrentKey = nullptr;
}

int GetRequestedLevelGLES(int rendererKind, int forcedLevel)
{
    int level = 0;
    if (rendererKind == kGfxRendererOpenGLES20)
        level = kGfxLevelES2;
    else if (rendererKind == kGfxRendererOpenGLES3x)
        level = kGfxLevelES31AEP;
    else if (rendererKind == kGfxRendererOpenGLCore)
        level = kGfxLevelCore45;
    return forcedLevel != 0 ? forcedLevel : level;
}

int GetRendererKindForLevelGLES(int level, int rendererKind)
{
    if (level == kGfxLevelES2)
        return kGfxRendererOpenGLES20;
    if (InLevelRange(level, kGfxLevelES3, kGfxLevelES31AEP))
        return kGfxRendererOpenGLES3x;
    if (InLevelRange(level, kGfxLevelCore32, kGfxLevelCore45))
        return kGfxRendererOpenGLCore;
    return rendererKind;
}

std::vector<std::string> GetDevicePlatformNamesGLES(int level)
{
    if (InLevelRange(level, kGfxLevelCore32, kGfxLevelCore45))
        return {"glcore"};
    if (level == kGfxLevelES2)
        return {"gles"};
    if (InLevelRange(level, kGfxLevelES3, kGfxLevelES31AEP))
        return {"gles3"};
    return {};
}

GfxDeviceGLES::GfxDeviceGLES()
{
    m_Renderer = kGfxRendererOpenGLCore;
    // Immediate geometry (blits, quad clears, sky boxes) goes through the shared batch into the dynamic buffer.
    m_DrawsImmediateMode = true;
    m_Api.SetMatrixDirtyBits(&m_MatrixDirtyBits);
    // The back-buffer surfaces are the current context state's own (see MakeContextCurrent): drop the records
    // the null device made, or activating the first context would lose them.
    for (RenderSurface** slot : {&m_BackBufferColor, &m_BackBufferDepth}) {
        GfxDevice::FreeRenderSurface(*slot);
        *slot = nullptr;
    }
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    GLContext::MakeCurrent();
    ReleaseDisplays();
    if (m_Initialized)
        SendGraphicsDeviceEvent(m_Renderer, kGfxDeviceEventShutdown);
    ReleaseCommonResources();
    m_ConstantBuffers.Clear(); // their buffers go back to the pool before it goes
    ReleaseComputeObjects();
    if (HasMasterGraphicsContext())
        ReleaseTextures();
    if (HasMasterGraphicsContext())
        DestroyGLBufferPool();
    if (m_Contexts != nullptr && HasMasterGraphicsContext())
        m_Contexts->Clear(m_Api);
    m_Contexts.reset();
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    SetGLCoreDeviceHooks(nullptr);
    SetGpuProgramFactory(kGpuProgramFamilyGL, nullptr);
    if (HasMasterGraphicsContext())
        DestroyMasterGraphicsContext();
    m_Api.Release();
    if (GetDeviceStateGLES() == &m_State)
        SetDeviceStateGLES(nullptr);
    if (GetGfxDeviceGLES() == this)
        SetGfxDeviceGLES(nullptr);
}

bool GfxDeviceGLES::Init(int level)
{
    SetGLWindowClassName(kGLESWindowClassName);
    const int reached = CreateMasterGraphicsContext(level);
    if (reached == 0)
        return false;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (!master.IsValid())
        return false;
    SetCurrentGraphicsContext(master);
    MakeGraphicsContextCurrent(master, true, 0);
    SetDeviceStateGLES(&m_State);
    SetGfxDeviceGLES(this);

    m_Renderer = static_cast<GfxRendererKind>(GetRendererKindForLevelGLES(reached, m_Renderer));
    m_Contexts = std::make_unique<ContextRegistryGLES>();
    ContextStateDeviceHooks hooks;
    hooks.clear = [this](int flags, const float color[4], float depth, int stencil) {
        ClearBoundTarget(flags, color, depth, stencil);
    };
    hooks.findTexture = [this](TextureID texture) {
        const TextureGLES* record = FindGLTexture(texture);
        return record != nullptr ? record->texture : GLuint(0);
    };
    hooks.deleteTexture = [this](TextureID texture) { DeleteTexture(texture); };
    hooks.queueMipGeneration = [this](RenderSurfaceGLES& surface) { QueueMipGeneration(surface); };
    hooks.generateQueuedMips = [this] { GenerateQueuedMips(); };
    hooks.surfaceDestroyed = [this](RenderSurfaceGLES& surface) { ForgetQueuedMips(surface); };
    hooks.createColorStorage = [this](RenderSurfaceGLES& surface, int row) { CreateSurfaceStorage(surface, row, false); };
    hooks.textureBarrierNow = [this](int type, TextureID texture) { TextureBarrierNow(type, texture); };
    m_Contexts->SetDevice(this, std::move(hooks));
    if (!m_Api.Init(reached))
        return false;
    const int apiLevel = m_Api.GetLevel();
    m_State.api = &m_Api;
    // The context module calls back into the device after each swap only while this device is the real one.
    SetGLCoreDeviceHooks(&kCoreDeviceHooks);
    SetGpuProgramFactory(kGpuProgramFamilyGL, &CreateGlslGpuProgramGLES);

    MakeContextCurrent(master.data);
    m_Api.GetDebugContext().Insert("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    PrintToLog("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n",
               InLevelRange(apiLevel, kGfxLevelES2, kGfxLevelES31AEP) ? " ES " : " ", caps.majorVersion,
               caps.minorVersion);

    m_State.InitDefaults();
    InvalidateState();
    m_FirstFramePending = true;
    m_DepthBiasOverride = 0.0f;
    m_SlopeDepthBiasOverride = 0.0f;
    m_Initialized = true;
    SendGraphicsDeviceEvent(m_Renderer, kGfxDeviceEventInitialize);
    return true;
}

void GfxDeviceGLES::ResetStateForCurrentContext()
{
    if (m_Contexts != nullptr && m_Contexts->GetCurrent() != nullptr)
        m_Api.InvalidateState(m_Contexts->GetCurrent()->defaults);
    ResetAppliedRenderState();
}

void GfxDeviceGLES::InvalidateState()
{
    // The winding follows the back-face flip asked for before the reset; the flag keeps it so GL and the
    // device agree.
    const bool backfaceFlip = m_UserBackfaceMode;
    NullGfxDevice::InvalidateState();
    if (m_Contexts == nullptr)
        return;
    m_UserBackfaceMode = backfaceFlip;
    m_MatrixDirtyBits = kGLAllMatricesDirty;
    ResetStateForCurrentContext();
    if (m_Api.gl.glFrontFace != nullptr)
        m_Api.gl.glFrontFace(m_UserBackfaceMode == m_State.invertedWinding ? GL_CW : GL_CCW);
    if (ContextStateGLES* state = GetCurrentContextState())
        state->BeginFrame();
}

int GfxDeviceGLES::GetApiLevel() const
{
    return GetGpuCaps().glLevel;
}

ContextStateGLES* GfxDeviceGLES::GetCurrentContextState() const
{
    ContextRecordGLES* record = m_Contexts != nullptr ? m_Contexts->GetCurrent() : nullptr;
    return record != nullptr ? record->state.get() : nullptr;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // The framebuffer state binds the pending target first and drops what it has no surface for.
    if (ContextStateGLES* state = GetCurrentContextState())
        state->Clear(static_cast<int>(clearFlags), color, depth, stencil);
    else
        ClearBoundTarget(static_cast<int>(clearFlags), color, depth, stencil);
}

void GfxDeviceGLES::BeforePluginRender()
{
    if (ContextStateGLES* state = GetCurrentContextState())
        state->EndPass();
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    m_FirstFramePending = false;
    ContextStateGLES* state = GetCurrentContextState();
    if (state == nullptr)
        return;
    // The window's contents from the last frame need not be kept.
    for (RenderSurface* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
        if (surface != nullptr)
            surface->loadAction = kContentsNeedNotBeKept;
    state->SetRenderTargetFromSlot(ContextStateGLES::kSetupDefault, true);
}

void GfxDeviceGLES::EndFrame()
{
    if (ContextStateGLES* state = GetCurrentContextState())
        state->InvalidateDefaultDepth();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    PresentGraphicsContext(GetCurrentGraphicsContext());
    PresentDisplays();
}

bool GfxDeviceGLES::IsValidState()
{
    return HasMasterGraphicsContext();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    if (!HasMasterGraphicsContext())
        return false;
    InvalidateState();
    if (ContextStateGLES* state = GetCurrentContextState())
        state->UpdateBackBufferSize();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(1);
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    GLContext::MakeCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    m_Api.Submit(0);
    if (GetGfxThreadingMode() != kGfxThreadingDirect)
        ReleaseGLContextForThread();
}

void GfxDeviceGLES::MakeContextCurrent(void* context)
{
    auto* data = static_cast<GraphicsContextData*>(context);
    ContextRegistryGLES::Key key = nullptr;
    if (data != nullptr) {
        if (data->renderContext != wglGetCurrentContext())
            ActivateGraphicsContext(GraphicsContextHandle{data}, kGLContextKeepAll);
        key = data->renderContext;
    }
    if (m_Contexts == nullptr)
        return;
    ContextRecordGLES& record = m_Contexts->Activate(m_Api, key);
    ResetAppliedRenderState();
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    record.state->OnContextCurrent(&color, &depth);
    // The context's own surfaces are the window's: kept, not copied, so the framebuffer state sees what is set.
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    GenerateQueuedMips();
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    return GetGpuCapsGLES().useHalfFloatHDRDefault ? kRTFormatARGBHalf : GetDefaultRTFormat();
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    if (m_Api.gl.glDrawBuffers != nullptr)
        m_Api.gl.glDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::RenderTargetBarrier()
{
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.gl.glBlendBarrier != nullptr)
        m_Api.gl.glBlendBarrier();
}

void GfxDeviceGLES::SetShadersMainThread(const ShaderPassPrograms&, const GpuProgramParameters*,
                                         const ShaderPropertySheet*)
{
    ReportSetShadersMainThreadOnThreadableDevice();
}

void GfxDeviceGLES::AttachToThread(bool)
{
    ActivateWindowContext();
}

void GfxDeviceGLES::ActivateWindowContext()
{
    MakeGraphicsContextCurrent(GetCurrentGraphicsContext(), true, 0);
}

void GfxDeviceGLES::SetLineSmoothing(bool enabled)
{
    if (!GetGpuCapsGLES().isDesktopContext)
        return;
    if (enabled)
        m_Api.gl.glEnable(GL_LINE_SMOOTH);
    else
        m_Api.gl.glDisable(GL_LINE_SMOOTH);
}

GfxDevice* CreateGfxDeviceGLES(GfxRendererKind kind, bool)
{
    const int level = GetRequestedLevelGLES(kind, GetForcedGfxDeviceLevelGL());
    GfxDeviceGLES* device = NewWithLabel<GfxDeviceGLES>(kMemGfxDevice);
    if (device == nullptr)
        return nullptr;
    if (!device->Init(level)) {
        DeleteWithLabel(device, kMemGfxDevice);
        return nullptr;
    }
    if (g_PlatformNamesSink != nullptr)
        g_PlatformNamesSink(GetDevicePlatformNamesGLES(device->GetApiLevel()));
    return device;
}

void RegisterGfxDeviceGLESCreators(DevicePlatformNamesSink sink)
{
    g_PlatformNamesSink = sink;
    for (int kind : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        RegisterGfxDeviceCreator(kind, &CreateGfxDeviceGLES);
}
