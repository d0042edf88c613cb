#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Settings/StoredReferences.h"

#include <cstdint>
#include <vector>

// Which screen aspect ratios the game offers. In memory Others comes first; the stored form puts the four named
// ratios first and Others last.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

using PreloadedAssetArray = std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemBaseObject>>;

// The stored fields with their construction values, in stored order; kept apart so that the reset can restore
// them in one assignment.
struct PlayerSettingsFields
{
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    EngineString companyName;
    EngineString productName;
    TextureReference defaultCursor;
    Vector2f cursorHotspot;
    bool m_ShowOrbelSplashScreen = true;
    TextureReference m_VirtualRealitySplashScreen;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_RenderingPath = 1;
    int32_t m_MobileRenderingPath = 1;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_Stereoscopic3D = false;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t iosAppInBackgroundBehavior = 0;
    int32_t displayResolutionDialog = 1;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool prepareIOSForRecording = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = true;
    int32_t macFullscreenMode = 2;
    int32_t d3d9FullscreenMode = 1;
    int32_t d3d11FullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool xboxEnableEnableRenderThreadRunsJobs = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    bool uiUse16BitDepthBuffer = false;
    bool ignoreAlphaClear = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneMonoLoggingLevel = 0;
    TextureReference ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int32_t wiiUControllerCount = 0;
    AspectRatios m_SupportedAspectRatios;
    EngineString bundleIdentifier = "com.Company.ProductName";
    EngineString bundleVersion = "1.0";
    PreloadedAssetArray preloadedAssets;
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool virtualRealitySupported = false;
    EngineString cloudProjectId;
    EngineString projectName;
    EngineString organizationId;
    bool cloudEnabled = false;

    // Not stored: the web player's texts, empty in this player.
    EngineString absoluteURL;
    EngineString srcValue;
};

// The game's player-wide configuration as the build stored it (class ID 129, manager slot 0). Plain data: other
// modules read the fields they need; only the reset, the consistency check, the default cursor and the aspect
// filter act.
class PlayerSettings : public GlobalGameManager, public PlayerSettingsFields
{
public:
    static constexpr int kClassID = 129;
    static constexpr int kStoredVersion = 8;

    PlayerSettings(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Whether a resolution may be offered: a named ratio within 0.05 decides by its own flag, a resolution
    // matching none by Others.
    bool IsAspectRatioSupported(int width, int height) const;
    // The stored colour space where the device writes sRGB, else gamma (0).
    int GetActiveColorSpace(bool deviceSupportsSRGBWrites) const
    {
        return deviceSupportsSRGBWrites ? m_ActiveColorSpace : 0;
    }
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // Hands the default cursor to the platform layer.
    void ApplyDefaultCursor();

    static void RegisterClass();
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
};

// The manager of slot 0, or null before the global managers are loaded.
PlayerSettings* GetPlayerSettings();

// What the default cursor needs from graphics and the platform layer, installed when they exist. Without hooks
// there is no graphics device and nothing happens.
struct DefaultCursorHooks
{
    bool (*hasGfxDevice)() = nullptr;
    // The texture's instance ID (0: the system arrow) and the hotspot.
    void (*setDefaultCursor)(int textureInstanceID, float hotspotX, float hotspotY) = nullptr;
};
void SetDefaultCursorHooks(const DefaultCursorHooks& hooks);

template <typename TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    transfer.Transfer(m_ShowOrbelSplashScreen, "m_ShowOrbelSplashScreen");
    transfer.Align();
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_MobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(xboxEnableEnableRenderThreadRunsJobs, "xboxEnableEnableRenderThreadRunsJobs");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Align();
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Align();
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Align();
    transfer.Transfer(projectName, "projectName");
    transfer.Align();
    transfer.Transfer(organizationId, "organizationId");
    transfer.Align();
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}
