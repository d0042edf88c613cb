#include "Runtime/Player/Program/EngineGlue.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Scripting/LightmapScriptBindings.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Loading/LoadingServices.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/Scripting/MeshScriptBindings.h"
#include "Runtime/Mono/CoreScriptBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/SettingsColorSpace.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"
#include "Runtime/Plugins/PluginManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertyResolve.h"
#include "Runtime/Terrain/Scripting/TerrainDataScriptBindings.h"
#include "Runtime/Terrain/Scripting/TerrainScriptBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/UIModule.h"

#include <string>

namespace {
const dynamic_array<int32_t>* BuildGraphicsApiList()
{
    const BuildSettings* build = GetBuildSettings();
    return build ? &build->m_GraphicsAPIs : nullptr;
}

// The core device's back buffer is as large as the screen; before the screen has its window there is no size.
bool QueryScreenSize(int& width, int& height)
{
    if (GetScreenManagerWindow() == nullptr)
        return false;
    width = ScreenManager::GetWidth();
    height = ScreenManager::GetHeight();
    return true;
}

// The built-in shaders (error, clear) come from the built-in resources, registered once the device exists.
Shader* FindBuiltinShader(const char* name)
{
    // The resource manager answers only objects of the class asked for.
    return static_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::kClassID, name));
}

void RunDeviceUploadSlice(int timeSliceMs, int bufferSizeMB)
{
    if (HasGfxDevice())
        GetGfxDevice()->ProcessAsyncUploads(timeSliceMs, bufferSizeMB);
}

// The textures every draw may fall back on, and the pool of temporary render textures, once graphics are up.
void CreateGraphicsTextures()
{
    CreateBuiltinTextures();
    CreateTemporaryRenderTexturePool();
}

void ReleaseUnusedTemporaryTextures()
{
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->UpdateFrame();
}

// The frame's step: renderers that queued themselves again during an earlier walk (skinned renderers whose bounds
// follow their bones) rejoin first; the walks before each camera's culling leave those for the next frame.
void ApplyPendingRendererChanges()
{
    Renderer::ProcessAllPendingRegistrations();
    PrepareRenderersForCulling();
}

void UpdateRendererScene()
{
    if (RendererNodeScene* scene = GetRendererNodeScene())
        scene->UpdateDirtyNodes();
}

// Runs after the frame's cameras, which is before the next frame culls anything.
void EndRendererSceneFrame()
{
    if (RendererNodeScene* scene = GetRendererNodeScene()) {
        scene->AdvanceVisibilityFrame();
        scene->ClearIntermediateRenderers();
    }
    GetCameraRenderList().ClearIntermediateRenderers();
}

// "-frameStats": the first rendered frame's draw statistics go to the log, one line.
bool g_FrameStatsLogged = false;

void LogFrameStatistics(const GfxDeviceStats& stats)
{
    const std::string line = "Frame statistics: " + std::to_string(stats.draws.calls) + " draw calls, " +
                             std::to_string(stats.dynamicBatching.batchedCalls) + " objects in " +
                             std::to_string(stats.dynamicBatching.batches) + " dynamic batches, " +
                             std::to_string(stats.staticBatching.batchedCalls) + " objects in " +
                             std::to_string(stats.staticBatching.batches) + " static batches";
    ORBEL_LOG(line.c_str());
}

// No display manager yet: the screen is display 0.
void RenderCameras(bool batchMode)
{
    CameraRenderList& cameras = GetCameraRenderList();
    if (batchMode) {
        cameras.RenderOffscreenCameras();
        return;
    }
    cameras.UpdateImplicitAspects();
    GfxDevice* device = GetGfxDevice();
    const bool logStats = device && !g_FrameStatsLogged && HasCommandLineArgument("frameStats");
    if (logStats)
        device->BeginFrameStats();
    cameras.RenderDisplay(0);
    // After the display's cameras: its overlay canvases, then its GUI, which writes no sRGB.
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    if (hooks.CanvasRenderDisplay)
        hooks.CanvasRenderDisplay(0);
    if (hooks.IMGUIRenderDisplay && device) {
        const bool sRGBWrite = device->GetSRGBWrite();
        device->SetSRGBWrite(false);
        hooks.IMGUIRenderDisplay(0);
        device->SetSRGBWrite(sRGBWrite);
    }
    if (logStats) {
        device->EndFrameStats();
        LogFrameStatistics(device->GetFrameStats());
        g_FrameStatsLogged = true;
    }
}

// What the areas below read of the modules above them while a device lives: the colour space (the player settings
// are loaded before the device is made, and the capabilities come with it), the mesh's draw, the built-in
// shaders and the cameras (render textures ask for the current camera's size, immediate drawing for its view).
void InstallDeviceSeams()
{
    SetColorSpaceSources({&GetSettingsColorSpace, &GpuCapsSupportLinearColorSpace});
    InstallMeshDrawFunctions();
    SetBuiltinShaderSource(&FindBuiltinShader);
    InstallTextureDeviceExternals();
    InstallRenderTextureDeviceExternals();
    SetDefaultTextureForDimensionQuery(&GetBuiltinDefaultTexture);
    GetAsyncUploadManager().SetDeviceUploadSlice(&RunDeviceUploadSlice);
    InstallCameraSeams();
}

void RemoveDeviceSeams()
{
    RemoveCameraSeams();
    GetAsyncUploadManager().SetDeviceUploadSlice(nullptr);
    SetDefaultTextureForDimensionQuery(nullptr);
    RemoveRenderTextureDeviceExternals();
    RemoveTextureDeviceExternals();
    SetBuiltinShaderSource(nullptr);
    SetMeshDrawFunctions(MeshDrawFunctions());
    SetBatchVertexFunctions(BatchVertexFunctions());
    SetColorSpaceSources(ColorSpaceSources());
}

class ShellGraphicsDevice : public PlayerGraphicsDevice
{
public:
    bool Create(bool batchMode) override
    {
        RegisterNullGfxDevice();
        RegisterGfxDeviceD3D11Creator();
        SetGraphicsApiListQuery(&BuildGraphicsApiList);
        InstallDeviceSeams();
        if (batchMode)
            return InitializeBatchModeGfxDevice() != nullptr;
        // Outside batch mode the device follows the build's API list (or the renderer asked for).
        RegisterGfxDeviceGLESCreators(&SetDevicePlatformNames);
        SetGLScreenSizeQuery(&QueryScreenSize);
        ReadGfxDeviceCommandLine();
        if (InitializeGfxDevice(0) == nullptr)
            return false;
        return CreateScreenWindowContext();
    }
    void Destroy() override
    {
        DestroyScreenWindowContext();
        DestroyTemporaryRenderTexturePool();
        DestroyBuiltinTextures();
        DestroyGfxDevice();
        SetGLScreenSizeQuery(nullptr);
        RemoveDeviceSeams();
        SetGraphicsApiListQuery(nullptr);
    }
    bool Exists() const override { return HasGfxDevice(); }
    int GetRendererKind() const override { return GetGfxDevice()->GetRenderer(); }
    bool IsValidState() override { return GetGfxDevice()->IsValidState(); }
    bool HandleInvalidState() override { return GetGfxDevice()->HandleInvalidState(); }
    bool RendersOnOtherThread() const override { return GetGfxDevice()->RendersOnOtherThread(); }
    int GetMaxVSyncCount() const override { return GetGpuCaps().maxVSyncInterval; }
    void FinishRendering() override { GetGfxDevice()->FinishRendering(); }
    void InvalidateState() override { GetGfxDevice()->InvalidateState(); }
    void ResetFrameStats() override { GetGfxDevice()->ResetFrameStats(); }
    void BeginFrame() override { GetGfxDevice()->BeginFrame(); }
    void EndFrame() override { GetGfxDevice()->EndFrame(); }
    void PresentFrame() override { GetGfxDevice()->PresentFrame(); }
    void FinishAllBufferFillJobs() override { GetGfxDevice()->FinishAllBufferFillJobs(); }
    void ResetDynamicGeometryForFrame() override
    {
        BeginDynamicGeometryFrame();
        GetGfxDevice()->ResetDynamicGeometryForFrame(static_cast<int>(GetDynamicGeometryFrame()));
    }
    EngineString CheckGpuRequirements() override
    {
        return GetGpuCaps().CheckMinimumSpec(GetGfxDevice()->GetRenderer());
    }
    // The screen window's drawable has followed its new client size: the window's context is set up again for it
    // and the device's back buffer takes the new size.
    bool ResizeScreen(int width, int height) override
    {
        GfxDevice& device = *GetGfxDevice();
        const RenderSurface* backBuffer = device.GetBackBufferColorSurface();
        if (backBuffer != nullptr && backBuffer->width == width && backBuffer->height == height)
            return true;
        if (m_ScreenContext.IsValid()) {
            device.FinishRendering();
            if (!MakeGraphicsContextCurrent(m_ScreenContext, false, kGLContextKeepBufferBindings))
                return false;
        }
        return device.HandleInvalidState();
    }

private:
    // The core/ES device's master context draws into its hidden master window; the screen's frames go to a
    // context on the screen window, as large as the back buffer.
    bool CreateScreenWindowContext()
    {
        const WindowHandle window = GetScreenManagerWindow();
        if (window == nullptr || !IsGLCoreOrESDeviceType(GetGfxDevice()->GetRenderer()))
            return true;
        const RenderSurface* backBuffer = GetGfxDevice()->GetBackBufferColorSurface();
        if (backBuffer == nullptr)
            return false;
        m_ScreenContext = CreateAndActivateGraphicsContext(window, backBuffer->width, backBuffer->height, 0, nullptr);
        return m_ScreenContext.IsValid();
    }
    void DestroyScreenWindowContext()
    {
        if (!m_ScreenContext.IsValid())
            return;
        ActivateMasterGraphicsContext();
        DestroyGraphicsContext(m_ScreenContext);
        m_ScreenContext = GraphicsContextHandle();
    }

    GraphicsContextHandle m_ScreenContext;
};

ShellGraphicsDevice g_ShellGraphicsDevice;

double TimeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetTimeSinceLevelLoad() : 0.0;
}
float DeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetDeltaTime() : 0.0f;
}
float SmoothDeltaTime()
{
    const TimeManager* time = GetTimeManagerObject();
    return time ? time->GetSmoothDeltaTime() : 0.0f;
}

TimeManagerScriptSource g_TimeManagerScriptSource;

// Script components read on the loading thread bind to their classes there, which needs the thread attached.
// A player without a runtime (none found) reads no scripts.
void AttachLoadingThread()
{
    if (IsMonoRuntimeRunning())
        AttachThreadToScripting();
}
void DetachLoadingThread()
{
    if (IsMonoRuntimeRunning() && IsThreadAttachedToScripting())
        DetachThreadFromScripting();
}
const LoadingThreadScripting g_LoadingThreadScripting{&AttachLoadingThread, &DetachLoadingThread};

// The runtime's native-library fallback looks in the data folder's runtime folder.
bool LoadMonoForPlayer(const EngineString* assemblyFolders, int folderCount, const EngineString& configFolder,
                       const EngineString& libraryPath, const char* logPath)
{
    SetMonoFallbackFolder(GetMonoRuntimeFolder().c_str());
    return LoadMono(assemblyFolders, folderCount, configFolder, libraryPath, logPath, false);
}

// Native plug-ins hear of the device through the device layer's events; the null renderer has no device to hand.
void SendDeviceEventToLoadedPlugins(int deviceEvent)
{
    const int kind = GetPluginGraphicsInterface().GetRenderer();
    void* device = kind != kGfxRendererNull && HasGfxDevice() ? GetRealGfxDevice()->GetNativeGfxDevice() : nullptr;
    SendDeviceEventToPlugins(device, kind, deviceEvent);
}

void InstallPluginDeviceSeams()
{
    PluginDeviceHooks hooks;
    hooks.sendGraphicsDeviceEvent = &SendGraphicsDeviceEvent;
    hooks.hasDevice = &HasGfxDevice;
    hooks.getNativeDevice = [] { return GetRealGfxDevice()->GetNativeGfxDevice(); };
    hooks.getRendererKind = [] { return static_cast<int>(GetRealGfxDevice()->GetRenderer()); };
    hooks.isRealDeviceThread = &IsRealGfxDeviceThread;
    hooks.acquireThreadOwnership = [] { GetRealGfxDevice()->AcquireThreadOwnership(); };
    hooks.releaseThreadOwnership = [] { GetRealGfxDevice()->ReleaseThreadOwnership(); };
    hooks.invalidateState = [] { GetRealGfxDevice()->InvalidateState(); };
    hooks.beforePluginRender = [] { GetRealGfxDevice()->BeforePluginRender(); };
    hooks.afterPluginRender = [] { GetRealGfxDevice()->AfterPluginRender(); };
    SetPluginDeviceHooks(hooks);
    SetPluginDeviceEventSink(&SendDeviceEventToLoadedPlugins);
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.issuePluginRenderEvent = &IssuePluginRenderEvent;
    SetGfxDeviceExternals(externals);
}

void RegisterModuleClassCallbacks()
{
    RegisterMeshClassCallbacks();
    RegisterMonoClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterSkyboxClassCallbacks();
    RegisterLightClassCallbacks();
    RegisterRenderSettingsClassCallbacks();
    RegisterLightmapSettingsClassCallbacks();
    RegisterTerrainClassCallbacks();
    RegisterTerrainModule();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterPhysicsClassCallbacks();
    RegisterNavigationClassCallbacks();
    RegisterAudioClassCallbacks();
    RegisterParticlesClassCallbacks();
    RegisterPhysics2DClassCallbacks();
    RegisterNetworkClassCallbacks();
    RegisterTextClasses();
    RegisterUIClasses();
    RegisterIMGUIClasses();
    RegisterAnimationClasses();
    // Outside batch mode the audio kit plays on the system's playback devices.
    if (!IsBatchMode())
        ListAudioKitSystemDevices();
}

// The web request system lies below textures: its texture handler decodes through this.
Object* CreateDownloadedTexture(const uint8_t* bytes, size_t size, bool nonReadable)
{
    return CreateTextureFromImageBytes(bytes, size, nonReadable);
}

} // namespace

void InstallPlayerEngineServices()
{
    SetManagedRuntimeLoader({&LoadMonoForPlayer, &UnloadMono});
    SetPlayerGraphicsDevice(&g_ShellGraphicsDevice);
    PlayerEngineHooks hooks;
    hooks.registerClassCallbacks = &RegisterModuleClassCallbacks;
    hooks.cleanupManagedRuntime = &CleanupMonoRuntime;
    hooks.releaseUnusedTemporaryTextures = &ReleaseUnusedTemporaryTextures;
    hooks.applyPendingRendererChanges = &ApplyPendingRendererChanges;
    hooks.updateRendererScene = &UpdateRendererScene;
    hooks.prepareSkinnedMeshesForFrame = &PrepareSkinnedMeshesForFrame;
    hooks.endRendererSceneFrame = &EndRendererSceneFrame;
    hooks.renderCameras = &RenderCameras;
    SetPlayerEngineHooks(hooks);
    SetBuiltinTimeSource({&TimeSinceLevelLoad, &DeltaTime, &SmoothDeltaTime});
    SetScriptTimeSource(&g_TimeManagerScriptSource);
    SetLoadingThreadScripting(&g_LoadingThreadScripting);
    SetApplicationQuitRequest(&SetInputManagerShouldQuit);
    AddInternalCallRegistration(&RegisterQualitySettingsColorSpaceBindings);
    RegisterJsonModule();
    AddInternalCallRegistration(&RegisterInputBindings);
    AddInternalCallRegistration(&RegisterParticleSystemScriptBindings);
    AddInternalCallRegistration(&RegisterMeshScriptBindings);
    AddInternalCallRegistration(&RegisterLightmapScriptBindings);
    AddInternalCallRegistration(&RegisterSkinnedMeshRendererScriptBindings);
    AddInternalCallRegistration(&RegisterTerrainDataScriptBindings);
    AddInternalCallRegistration(&RegisterTerrainScriptBindings);
    AddInternalCallRegistration(&RegisterPlayerApplicationBindings);
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&CreateGraphicsTextures);
    EngineEventCallbacks::Get().graphicsInitialized.Register(&CreateGraphicsTextures);
    InstallPluginDeviceSeams();
    DownloadHandlerTexture::SetTextureFactory(&CreateDownloadedTexture);
}
