#include "Runtime/Player/Program/EngineGlue.h"

#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/BackgroundJobQueue.h"
#include "Runtime/AssetBundles/Scripting/CachingScriptBindings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/CameraConstants.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/PrePassRenderLoop.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Camera/Scripting/CameraScriptBindings.h"
#include "Runtime/Camera/Scripting/CommandBufferScriptBindings.h"
#include "Runtime/Camera/Scripting/CullingGroupScriptBindings.h"
#include "Runtime/Camera/Scripting/GraphicsSettingsScriptBindings.h"
#include "Runtime/Camera/Scripting/SettingsScriptBindings.h"
#include "Runtime/Camera/Scripting/SystemInfoScriptBindings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GI/Enlighten/DynamicGIBindings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Scripting/LightmapScriptBindings.h"
#include "Runtime/GfxDevice/AntiAliasing.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGLCreator.h"
#include "Runtime/GfxDevice/PluginGraphicsInterfaces.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/Scripting/LightScriptBindings.h"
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
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Web/WebRequestHandlers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Scripting/ParticleSystemScriptBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/MessageLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/DisplayRendering.h"
#include "Runtime/Player/Program/ScreenshotCapture.h"
#include "Runtime/Player/Program/SplashDrawing.h"
#include "Runtime/Player/ScreenAntiAliasing.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ScriptBindings/PlayerScriptBindings.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/SettingsColorSpace.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerScriptSource.h"
#include "Runtime/Plugins/PluginManager.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"
#include "Runtime/Renderers/GUI/GUIElement.h"
#include "Runtime/Renderers/GUI/GUITexture.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/Lines/LineTrailRenderers.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/Scripting/GraphicsScriptBindings.h"
#include "Runtime/Renderers/Scripting/LODGroupScriptBindings.h"
#include "Runtime/Renderers/Scripting/RendererScriptBindings.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/Sprites/SpriteRenderer.h"
#include "Runtime/ShaderVariants/Scripting/ShaderVariantScriptBindings.h"
#include "Runtime/ShaderVariants/ShaderVariantCollection.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/CompiledSubProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/Scripting/ComputeScriptBindings.h"
#include "Runtime/Shaders/Scripting/ShaderScriptBindings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyResolve.h"
#include "Runtime/SystemInfo/DeviceIdentifier.h"
#include "Runtime/Terrain/Scripting/TerrainDataScriptBindings.h"
#include "Runtime/Terrain/Scripting/TerrainScriptBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Text/TextModule.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Scripting/TextureScriptBindings.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/UIModule.h"

#include <string>

namespace {
// The immediate-mode GUI module enters the program by its registrar alone: this reference keeps its object linked.
[[gnu::used]] const void* const g_LinkedIMGUIModule = reinterpret_cast<const void*>(&InitializeIMGUIModule);
const dynamic_array<int32_t>* BuildGraphicsApiList()
{
    const BuildSettings* build = GetBuildSettings();
    return build ? &build->m_GraphicsAPIs : nullptr;
}

// The core device's back buffer is as large as the screen's window; before the screen has its window there is no
// size. While a fullscreen image below the window's size is drawn into the downscale target, that target is the
// back buffer, at the image's size.
bool QueryScreenSize(int& width, int& height)
{
    const ScreenManagerWin* screen = GetScreenManager();
    if (screen == nullptr || screen->GetState().GetWindow() == nullptr)
        return false;
    const WindowsScreenState& state = screen->GetState();
    width = state.downscaleActive ? state.currentWidth : state.backBufferWidth;
    height = state.downscaleActive ? state.currentHeight : state.backBufferHeight;
    return true;
}

// The downscale target's surfaces are no textures (0x800); in the linear colour space its colour is sRGB (0x4). It
// becomes the active target as the back buffer (16).
constexpr uint32_t kDownscaleSurfaceFlag = 0x800;
constexpr uint32_t kDownscaleLinearFlag = 0x4;
constexpr uint32_t kSetActiveBackBufferFlag = 16;

// Before the buffer swap: a downscaled fullscreen image goes into the window's letterbox.
void PresentScaledScreenImage()
{
    if (ScreenManagerWin* screen = GetScreenManager(); screen && screen->IsFullscreen())
        screen->PresentScaledImage();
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
    // A script's picture shows display 0 as rendered so far.
    RenderActiveDisplays(&CaptureScreenshotIfRequested);
    if (logStats) {
        device->EndFrameStats();
        // A device client counts on the real device: its figures come over first. A threaded one answers with its
        // worker's snapshot of the request before, so it is asked again once the worker has replayed this one.
        device->SynchronizeStats();
        if (device->RendersOnOtherThread()) {
            device->FinishRendering();
            device->SynchronizeStats();
        }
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
    // Real-time reflection probes capture through the hidden probe camera.
    InstallReflectionProbeCaptures();
    InstallDeferredShadingLoop();
    InstallPrePassRenderLoop();
}

void RemoveDeviceSeams()
{
    RemoveReflectionProbeCaptures();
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

// The devices' view of the display table: an additional display's output covers its rendering size at its window's
// place.
bool QueryScreenDisplay(int index, GfxDisplayOutputInfo& info)
{
    const MonitorRecord* display = GetMonitorRecord(index);
    if (display == nullptr)
        return false;
    info.attached = display->present;
    info.refused = false;
    info.left = display->windowX;
    info.top = display->windowY;
    info.width = display->currentWidth;
    info.height = display->currentHeight;
    return true;
}

// Stands for the screen in the blit material: no pixels, only the size and texel size.
class ScreenBlitTexture final : public Texture
{
public:
    ScreenBlitTexture(int label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetDimension() const override { return 2; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return false; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};

constexpr int kScreenBlitHideFlags = 61;
const FastPropertyName kMainTexName("_MainTex");

int ActiveSubShader(Material& material)
{
    return material.GetShader().parsed ? material.GetShader().parsed->GetActiveSubShaderIndex() : 0;
}

// The Direct3D 11 device draws each display's copy with the blit material's first pass.
void ApplyPresentMaterial(void* material)
{
    if (ShaderPassContext* context = GetShaderPassContext()) {
        Material& blit = *static_cast<Material*>(material);
        blit.SetPass(0, *context, ActiveSubShader(blit), true);
    }
}

class ShellGraphicsDevice : public PlayerGraphicsDevice
{
public:
    bool Create(bool batchMode) override
    {
        RegisterNullGfxDevice();
        RegisterGfxDeviceD3D11Creator();
        SetGfxDisplayOutputQuery(&QueryScreenDisplay);
        GfxDeviceD3D11::SetPresentMaterialApplier(&ApplyPresentMaterial);
        SetGraphicsApiListQuery(&BuildGraphicsApiList);
        InstallDeviceSeams();
        if (batchMode)
            return InitializeBatchModeGfxDevice() != nullptr;
        // Outside batch mode the device follows the build's API list (or the renderer asked for).
        RegisterGfxDeviceGLCreator();
        RegisterGfxDeviceGLESCreators(&SetDevicePlatformNames);
        RegisterGfxDeviceClient();
        SetGLScreenSizeQuery(&QueryScreenSize);
        SetGfxDeviceGLScreenSizeQuery(&QueryScreenSize);
        SetGLBeforePresentHook(&PresentScaledScreenImage);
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
        SetGLBeforePresentHook(nullptr);
        SetGLScreenSizeQuery(nullptr);
        SetGfxDeviceGLScreenSizeQuery(nullptr);
        SetGfxDisplayOutputQuery(nullptr);
        GfxDeviceD3D11::SetPresentMaterialApplier(nullptr);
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
        if (GfxDeviceD3D11* d3d11 = GetGfxDeviceD3D11()) {
            d3d11->ResizeSwapChainBuffers(width, height);
            return true;
        }
        GfxDevice& device = *GetGfxDevice();
        const RenderSurface* backBuffer = device.GetBackBufferColorSurface();
        if (backBuffer != nullptr && backBuffer->width == width && backBuffer->height == height)
            return true;
        return RebindScreenContext() && device.HandleInvalidState();
    }
    bool RebindScreenContext() override
    {
        if (!m_ScreenContext.IsValid())
            return true;
        GetGfxDevice()->FinishRendering();
        return MakeGraphicsContextCurrent(m_ScreenContext, false, kGLContextKeepBufferBindings);
    }

    void RestoreExclusiveFullscreen() override
    {
        if (GfxDeviceD3D11* device = GetGfxDeviceD3D11())
            device->EnsureFullscreenState();
    }
    bool PresentsThroughScreenBlit() const override { return GetGpuCaps().presentsThroughScreenBlit; }
    Object* CreateScreenBlitTexture() override
    {
        Object* texture = ProduceInstance<ScreenBlitTexture>(kMemBaseObject, ObjectCreationMode::Default);
        if (!texture)
            return nullptr;
        if (!Object::IssueInstanceID(texture)) {
            DestroyUnregisteredObject(texture);
            return nullptr;
        }
        texture->SetHideFlags(kScreenBlitHideFlags);
        return texture;
    }
    void SetScreenBlitTextureSize(Object& texture, int width, int height) override
    {
        auto& screen = static_cast<ScreenBlitTexture&>(texture);
        screen.SetTexelSize(1.0f / float(width), 1.0f / float(height));
        screen.SetSize(width, height);
    }
    Object* CreateScreenBlitMaterial(Object& texture) override
    {
        Shader* shader = Shader::FindBuiltin("Internal-BlitCopy.shader");
        if (!shader)
            return nullptr;
        Material* material = Material::CreateMaterial(shader->GetInstanceID(), kScreenBlitHideFlags);
        material->SetTexture(kMainTexName, texture.GetInstanceID());
        return material;
    }
    const ShaderChannelMap* ApplyScreenBlitPass(Object& object) override
    {
        ShaderPassContext* context = GetShaderPassContext();
        if (!context)
            return nullptr;
        auto& material = static_cast<Material&>(object);
        m_ScreenBlitMaterialID = material.GetInstanceID();
        return material.SetPass(0, *context, ActiveSubShader(material), true);
    }
    void SetFlipProjectionY(bool flip) override { GetGfxDevice()->SetFlipProjectionY(flip); }
    // The Direct3D 11 device draws its copies with the material whose pass was applied for this present (a pass
    // without a program for the device has no channel map, the copy is drawn all the same).
    void PresentFrameToDisplays(const ShaderChannelMap*) override
    {
        GfxDeviceD3D11* d3d11 = GetGfxDeviceD3D11();
        // Looked up by instance ID and held only for this present: the device never keeps a destroyed material.
        Object* material = m_ScreenBlitMaterialID != 0 ? FindObjectInInstanceIDMap(m_ScreenBlitMaterialID) : nullptr;
        m_ScreenBlitMaterialID = 0;
        if (d3d11)
            d3d11->SetPresentMaterial(material);
        GetGfxDevice()->PresentFrameToDisplays(0);
        if (d3d11)
            d3d11->SetPresentMaterial(nullptr);
    }
    bool ActivateDisplay(int index, WindowHandle& window) override
    {
        if (!GetGfxDevice()->ActivateDisplay(index))
            return false;
        if (GfxDeviceD3D11* device = GetGfxDeviceD3D11())
            window = static_cast<WindowHandle>(device->GetDisplayWindow(index));
        else if (GfxDeviceGLES* gles = GetGfxDeviceGLES())
            window = gles->GetDisplayWindow(index);
        return true;
    }
    // Through the device the engine talks to: a client hands the real device over to this thread and back.
    void AcquireThreadOwnership() override { GetGfxDevice()->AcquireThreadOwnership(); }
    void ReleaseThreadOwnership() override { GetGfxDevice()->ReleaseThreadOwnership(); }
    // The Direct3D 11 stand-in's swap chain for the screen window; the samples it settles on are the fourth value.
    bool SetBackBufferSize(int backBufferWidth, int backBufferHeight, int width, int height, int refreshRate,
                           bool exclusive, bool stereo, int vSyncCount, int samples, int* surfaceValues) override
    {
        GfxDeviceD3D11* device = GetGfxDeviceD3D11();
        if (device == nullptr)
            return false;
        int antiAliasing = samples;
        int outputs[4] = {4, 4, 4, 0};
        if (!device->SetBackBufferSize(GetScreenManagerWindow(), backBufferWidth, backBufferHeight, width, height,
                                       refreshRate, exclusive, stereo, vSyncCount, &antiAliasing, outputs))
            return false;
        for (int i = 0; i < 3; ++i)
            surfaceValues[i] = outputs[i];
        surfaceValues[3] = antiAliasing;
        return true;
    }
    // The screen's context takes the window's size; the samples are the window's pixel format's, chosen when
    // the context was made.
    bool SetupScreenContext(int) override
    {
        const ScreenManagerWin* screen = GetScreenManager();
        if (screen == nullptr)
            return false;
        return ResizeScreen(screen->GetState().backBufferWidth, screen->GetState().backBufferHeight);
    }
    void ClearScreen() override
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetGfxDevice()->Clear(kClearColor | kClearDepth | kClearStencil, black, 1.0f, 0);
    }
    void OnScreenResolutionChanged(int, int, const int*) override
    {
        GetGfxDevice()->InvalidateState();
        GetCameraRenderList().UpdateImplicitAspects();
    }
    // The offscreen pair replaces the window's back-buffer surfaces, which are kept by value (the device's
    // records are overwritten by the replacement) and put back on release.
    bool CreateDownscaleSurfaces(int width, int height, int samples) override
    {
        GfxDeviceGLES* device = GetGfxDeviceGLES();
        if (device == nullptr || device->GetBackBufferColorSurface() == nullptr)
            return false;
        ReleaseDownscaleSurfaces(true);
        m_SavedColor = *AsGLSurface(device->GetBackBufferColorSurface());
        m_SavedDepth = *AsGLSurface(device->GetBackBufferDepthSurface());
        const uint32_t linear = GetActiveColorSpace() == kLinearColorSpace ? kDownscaleLinearFlag : 0;
        m_DownscaleColor = device->CreateRenderColorSurface(0, width, height, samples, 1, kTexDim2D, kRTFormatARGB32,
                                                            kDownscaleSurfaceFlag | linear);
        m_DownscaleDepth =
            device->CreateRenderDepthSurface(0, width, height, samples, kTexDim2D, 2, kDownscaleSurfaceFlag);
        // A multisampled image cannot be blitted scaled without the extension: it is resolved at its own size
        // into a single-sample surface first.
        const bool resolves = samples > 1 && !GetGpuCapsGLES().hasScaledResolve;
        if (resolves)
            m_DownscaleResolve = device->CreateRenderColorSurface(0, width, height, 1, 1, kTexDim2D, kRTFormatARGB32,
                                                                  kDownscaleSurfaceFlag | linear);
        if (m_DownscaleColor == nullptr || m_DownscaleDepth == nullptr || (resolves && m_DownscaleResolve == nullptr)) {
            ReleaseDownscaleSurfaces(false);
            return false;
        }
        device->SetBackBufferSurfaces(m_DownscaleColor, m_DownscaleDepth);
        RenderTexture::SetActive(nullptr, 0, -1, kSetActiveBackBufferFlag);
        return true;
    }
    void UnbindDownscaleSurfaces() override { ReleaseDownscaleSurfaces(false); }
    void ReleaseDownscaleSurfaces(bool keepCurrentTarget) override
    {
        GfxDeviceGLES* device = GetGfxDeviceGLES();
        if (device == nullptr ||
            (m_DownscaleColor == nullptr && m_DownscaleDepth == nullptr && m_DownscaleResolve == nullptr))
            return;
        device->SetBackBufferSurfaces(&m_SavedColor, &m_SavedDepth);
        if (!keepCurrentTarget)
            RenderTexture::SetActive(nullptr);
        device->DestroyRenderSurface(m_DownscaleColor);
        device->DestroyRenderSurface(m_DownscaleDepth);
        if (m_DownscaleResolve != nullptr)
            device->DestroyRenderSurface(m_DownscaleResolve);
        m_DownscaleColor = nullptr;
        m_DownscaleDepth = nullptr;
        m_DownscaleResolve = nullptr;
        // The window may have changed size meanwhile: its surfaces take the screen's size again.
        device->HandleInvalidState();
    }
    // The image, scaled with the framebuffer blit into the letterbox of the window's own framebuffer (whose rows
    // count from the bottom).
    void BlitDownscaleSurfaces(int sourceWidth, int sourceHeight, int x, int y, int width, int height) override
    {
        GfxDeviceGLES* device = GetGfxDeviceGLES();
        ContextStateGLES* state = device ? device->GetCurrentContextState() : nullptr;
        if (state == nullptr || m_DownscaleColor == nullptr)
            return;
        const GLuint source = state->GetFramebufferForColorSurface(*AsGLSurface(m_DownscaleColor));
        const GLuint resolve =
            m_DownscaleResolve ? state->GetFramebufferForColorSurface(*AsGLSurface(m_DownscaleResolve)) : 0;
        const int windowHeight = m_SavedColor.height;
        device->GetApi().BlitFramebuffer(source, 1, 0, resolve, RectInt{0, 0, sourceWidth, sourceHeight},
                                         RectInt{x, windowHeight - y - height, width, height}, 0);
        device->InvalidateState();
    }

private:
    // The core/ES device's master context draws into its hidden master window; the screen's frames go to a
    // context on the screen window, as large as the back buffer.
    bool CreateScreenWindowContext()
    {
        const WindowHandle window = GetScreenManagerWindow();
        const int renderer = GetGfxDevice()->GetRenderer();
        const bool legacyGL = renderer == kGfxRendererOpenGL;
        if (window == nullptr || !(IsGLCoreOrESDeviceType(renderer) || legacyGL))
            return true;
        // The legacy device's back buffer has no size until the screen gives it one; without the window's own
        // context it would draw into its hidden master window.
        if (legacyGL)
            GetGfxDevice()->HandleInvalidState();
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
    int m_ScreenBlitMaterialID = 0;
    RenderSurfaceGLES m_SavedColor{};
    RenderSurfaceGLES m_SavedDepth{};
    RenderSurface* m_DownscaleColor = nullptr;
    RenderSurface* m_DownscaleDepth = nullptr;
    // The single-sample resolve of a multisampled image; null when the image can be blitted scaled directly.
    RenderSurface* m_DownscaleResolve = nullptr;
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

EngineString AssetBundleScenePath(const EngineString& sceneName)
{
    return GetAssetBundleManager().GetLevelPath(sceneName);
}

void InstallPluginDeviceSeams()
{
    PluginDeviceHooks hooks;
    hooks.sendGraphicsDeviceEvent = &SendGraphicsDeviceEvent;
    hooks.hasDevice = &HasGfxDevice;
    hooks.getNativeDevice = [] { return GetRealGfxDevice()->GetNativeGfxDevice(); };
    hooks.getRendererKind = [] { return static_cast<int>(GetRealGfxDevice()->GetRenderer()); };
    hooks.isRealDeviceThread = &IsRealGfxDeviceThread;
    hooks.acquireThreadOwnership = [] { GetGfxDevice()->AcquireThreadOwnership(); };
    hooks.releaseThreadOwnership = [] { GetGfxDevice()->ReleaseThreadOwnership(); };
    hooks.invalidateState = [] { GetRealGfxDevice()->InvalidateState(); };
    hooks.beforePluginRender = [] { GetRealGfxDevice()->BeforePluginRender(); };
    hooks.afterPluginRender = [] { GetRealGfxDevice()->AfterPluginRender(); };
    SetPluginDeviceHooks(hooks);
    SetPluginDeviceEventSink(&SendDeviceEventToLoadedPlugins);
    GfxDeviceExternals externals = GetGfxDeviceExternals();
    externals.issuePluginRenderEvent = &IssuePluginRenderEvent;
    SetGfxDeviceExternals(externals);
}

// The engine's own classes of the areas above the object model, then (the last before any class registers) the
// built modules' classes through the module registry.
void RegisterEngineAreaClassCallbacks()
{
    RegisterMeshClassCallbacks();
    RegisterMonoClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterShaderVariantCollectionClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterSkyboxClassCallbacks();
    RegisterLightClassCallbacks();
    RegisterReflectionProbeClassCallbacks();
    RegisterLightProbesClassCallbacks();
    RegisterProjectorClassCallbacks();
    RegisterLODGroupClassCallbacks();
    RegisterRenderSettingsClassCallbacks();
    RegisterLightmapSettingsClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterSkinnedMeshRendererClassCallbacks();
    RegisterSpriteRendererClassCallbacks();
    RegisterBillboardClassCallbacks();
    RegisterFlareClassCallbacks();
    RegisterGUIElementClassCallbacks();
    RegisterNetworkClassCallbacks();
    RegisterAssetBundleClassCallbacks();
    // Outside batch mode the audio kit plays on the system's playback devices.
    if (!IsBatchMode())
        ListAudioKitSystemDevices();
    RegisterModuleClassCallbacks();
}

// Command buffers and shader variant collections reach scripts with the modules' families.
void AddRenderingCommandBindings()
{
    AddInternalCallRegistration(&RegisterCommandBufferBindings);
    AddInternalCallRegistration(&RegisterShaderVariantBindings);
    AddInternalCallRegistration(&RegisterShaderBindings);
    AddInternalCallRegistration(&RegisterCameraScriptBindings);
    AddInternalCallRegistration(&RegisterGraphicsSettingsBindings);
}

// The web request system lies below textures: its texture handler decodes through this.
Object* CreateDownloadedTexture(const uint8_t* bytes, size_t size, bool nonReadable)
{
    return CreateTextureFromImageBytes(bytes, size, nonReadable);
}

Texture* ResolveTexture(int instanceID)
{
    Object* object = ResolveNullable(instanceID);
    return object && IsDerivedFrom(*object, Texture::kClassID) ? static_cast<Texture*>(object) : nullptr;
}

int32_t CursorTextureID(int instanceID)
{
    const Texture* texture = ResolveTexture(instanceID);
    return texture ? texture->GetDeviceTextureId() : 0;
}

bool CursorTextureStoredSize(int instanceID, int& width, int& height)
{
    const Texture* texture = ResolveTexture(instanceID);
    if (!texture)
        return false;
    width = texture->GetStoredWidth();
    height = texture->GetStoredHeight();
    return true;
}

void ReadCursorPixels(int instanceID, int width, int height, uint8_t* rgba)
{
    Object* object = ResolveNullable(instanceID);
    if (!object || !IsDerivedFrom(*object, Texture2D::kClassID))
        return;
    TextureImageView view;
    if (!static_cast<Texture2D*>(object)->GetWritableImage(0, 0, view))
        return;
    const ImageBuffer source(view.width, view.height, static_cast<int>(view.rowBytes), view.format, view.data);
    ImageBuffer target(width, height, width * 4, kTexFormatRGBA32, rgba);
    ImageBuffer::BlitImage(target, source, ImageBuffer::kBlitScaled);
}

void DrawCursorTexture(int instanceID, float x, float y, float width, float height)
{
    GfxDevice* device = GetGfxDevice();
    Texture* texture = ResolveTexture(instanceID);
    if (!device || !texture)
        return;
    DeviceMatrixScope matrices(*device);
    LoadScreenPixelMatrix(*device);
    DrawGUITexture(Rectf(x, y, width, height), texture, PackedColor32(128, 128, 128, 128), nullptr);
}

bool ShellHasGraphicsDevice()
{
    return GetExistingPlayerGraphicsDevice() != nullptr;
}

// The back buffer's sample count within the memory, from the quality level's request.
int FitAntiAliasingToMemory(int width, int height, int sampleBytes, int pixelBytes, int extraSampleBytes)
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return GetMaxAntiAliasingForMemory(width, height, sampleBytes, pixelBytes, extraSampleBytes,
                                       level ? level->antiAliasing : 0);
}

void WriteQualityLODSettings(float lodBias, int maximumLODLevel)
{
    if (LODGroupRegistry* registry = GetLODGroupRegistry()) {
        registry->SetLODBias(lodBias);
        registry->SetMaximumLODLevel(maximumLODLevel);
    }
}

// The cursor and the quality level reach textures and drawing through these.
void InstallCursorAndQualitySeams()
{
    SetCursorTextureHooks({&CursorTextureID, &CursorTextureStoredSize, &ReadCursorPixels, &DrawCursorTexture});
    SetDefaultCursorHooks({&ShellHasGraphicsDevice, &SetDefaultCursor});
    SetQualityTextureHooks({&Texture::SetAnisotropicFilteringMode, &Texture::SetMasterTextureLimit});
    SetQualityLODSettingsHook(&WriteQualityLODSettings);
    SetD3D11AntiAliasingFitter(&FitAntiAliasingToMemory);
    SetScreenAntiAliasingFitter(&FitAntiAliasingToMemory);
}
} // namespace

void InstallPlayerEngineServices()
{
    SetManagedRuntimeLoader({&LoadMonoForPlayer, &UnloadMono});
    InstallMachineDeviceIdentifier();
    SetPlayerGraphicsDevice(&g_ShellGraphicsDevice);
    PlayerEngineHooks hooks;
    hooks.registerClassCallbacks = &RegisterEngineAreaClassCallbacks;
    hooks.cleanupManagedRuntime = &CleanupMonoRuntime;
    hooks.releaseUnusedTemporaryTextures = &ReleaseUnusedTemporaryTextures;
    hooks.applyPendingRendererChanges = &ApplyPendingRendererChanges;
    hooks.updateRendererScene = &UpdateRendererScene;
    hooks.prepareSkinnedMeshesForFrame = &PrepareSkinnedMeshesForFrame;
    hooks.endRendererSceneFrame = &EndRendererSceneFrame;
    hooks.renderCameras = &RenderCameras;
    hooks.runBackgroundMainThreadCallbacks = &RunBackgroundMainThreadCallbacks;
    hooks.stopBackgroundWorkers = &StopBackgroundJobQueue;
    hooks.waitForScreenshotStore = &EndScreenshots;
    hooks.drawSplashScreen = &DrawSplashScreen;
    SetPlayerEngineHooks(hooks);
    SceneManager::SetAssetBundleScenePathSource(&AssetBundleScenePath);
    SetBuiltinTimeSource({&TimeSinceLevelLoad, &DeltaTime, &SmoothDeltaTime});
    SetScriptTimeSource(&g_TimeManagerScriptSource);
    SetLoadingThreadScripting(&g_LoadingThreadScripting);
    SetApplicationQuitRequest(&SetInputManagerShouldQuit);
    AddInternalCallRegistration(&RegisterQualitySettingsColorSpaceBindings);
    AddInternalCallRegistration(&RegisterInputBindings);
    SetCoreInternalCallFamilyRegistration("Textures", &RegisterTextureBindings);
    SetCoreInternalCallFamilyRegistration("GUI elements", &RegisterGUIElementBindings);
    SetCoreInternalCallFamilyRegistration("LODGroup", &RegisterLODGroupBindings);
    SetCoreInternalCallFamilyRegistration("CullingGroup", &RegisterCullingGroupBindings);
    AddInternalCallRegistration(&RegisterMeshScriptBindings);
    AddInternalCallRegistration(&RegisterMeshFilterScriptBindings);
    AddInternalCallRegistration(&RegisterReflectionProbeQueryBindings);
    AddInternalCallRegistration(&RegisterRendererScriptBindings);
    AddInternalCallRegistration(&RegisterLensFlareScriptBindings);
    AddInternalCallRegistration(&RegisterProjectorScriptBindings);
    AddInternalCallRegistration(&RegisterLightmapScriptBindings);
    AddInternalCallRegistration(&RegisterDynamicGIBindings);
    AddInternalCallRegistration(&RegisterSkinnedMeshRendererScriptBindings);
    AddInternalCallRegistration(&RegisterLineTrailRendererScriptBindings);
    AddInternalCallRegistration(&RegisterSpriteScriptBindings);
    AddInternalCallRegistration(&RegisterPlayerApplicationBindings);
    AddInternalCallRegistration(&RegisterScreenBindings);
    AddInternalCallRegistration(&RegisterDisplayBindings);
    AddInternalCallRegistration(&RegisterLightScriptBindings);
    AddInternalCallRegistration(&RegisterLightProbeScriptBindings);
    AddInternalCallRegistration(&RegisterCachingScriptBindings);
    AddInternalCallRegistration(&RegisterCursorQualitySystemBindings);
    AddInternalCallRegistration(&RegisterSettingsScriptBindings);
    AddInternalCallRegistration(&RegisterDebugBindings);
    AddInternalCallRegistration(&RegisterComputeBindings);
    AddInternalCallRegistration(&RegisterGraphicsScriptBindings);
    AddRenderingCommandBindings();
    AddInternalCallRegistration(&RegisterSystemInfoGraphicsBindings);
    EngineEventCallbacks::Get().graphicsInitialized.Unregister(&CreateGraphicsTextures);
    EngineEventCallbacks::Get().graphicsInitialized.Register(&CreateGraphicsTextures);
    InstallPluginDeviceSeams();
    InstallCursorAndQualitySeams();
    DownloadHandlerTexture::SetTextureFactory(&CreateDownloadedTexture);
}
