#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <atomic>

namespace {
// Written on the main thread at start-up and shutdown, read from every thread.
std::atomic<GfxDevice*> g_GfxDevice{nullptr};
std::atomic<GfxDevice*> g_RealGfxDevice{nullptr};
std::atomic<ThreadID> g_RealGfxDeviceThread{0};

int g_ThreadingOption = kGfxThreadingOptionNotGiven;
int g_ForcedRenderer = -1;
int g_ForcedLevelGL = kGfxLevelNone;
bool g_ReferenceRasterizer = false;

GfxDeviceCreator g_Creators[kGfxRendererKindCount] = {};
GfxClientDeviceCreator g_ClientCreator = nullptr;
GraphicsApiListQuery g_GraphicsApiListQuery = nullptr;

const char* const kDeviceTypeNames[kGfxRendererKindCount] = {
    "OpenGL",
    "Direct3D 9",
    "Direct3D 11",
    "PS3",
    "Null",
    "",
    "Xbox 360",
    "",
    "OpenGL ES 2",
    "",
    "",
    "OpenGL ES 3",
    "PS Vita",
    "PS4",
    "Xbox One",
    "PSM",
    "Metal",
    "OpenGL Core",
    "Direct3D 12",
    "Nintendo 3DS",
    "Wii U",
};

const char kAllDevicesFailedText[] =
    "Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c installed, have drivers for your\r\n"
    "graphics card and have not disabled 3D acceleration\r\nin display settings.";

struct RendererOption
{
    const char* name;
    int kind;
    int level;
};

// In the order they are tested: a later one that is present overrides an earlier one.
const RendererOption kDirect3D9Option = {"force-d3d9", kGfxRendererD3D9, -1};
// Only the first of these that is present counts.
const RendererOption kGLCoreOptions[] = {
    {"force-glcore32", kGfxRendererOpenGLCore, kGfxLevelCore32},
    {"force-glcore33", kGfxRendererOpenGLCore, kGfxLevelCore33},
    {"force-glcore40", kGfxRendererOpenGLCore, kGfxLevelCore40},
    {"force-glcore41", kGfxRendererOpenGLCore, kGfxLevelCore41},
    {"force-glcore42", kGfxRendererOpenGLCore, kGfxLevelCore42},
    {"force-glcore43", kGfxRendererOpenGLCore, kGfxLevelCore43},
    {"force-glcore44", kGfxRendererOpenGLCore, kGfxLevelCore44},
    {"force-glcore45", kGfxRendererOpenGLCore, kGfxLevelCore45},
    {"force-glcore", kGfxRendererOpenGLCore, kGfxLevelCore45},
};
const RendererOption kLaterOptions[] = {
    {"force-gles20", kGfxRendererOpenGLES20, kGfxLevelES2},
    {"force-gles30", kGfxRendererOpenGLES3x, kGfxLevelES3},
    {"force-gles31", kGfxRendererOpenGLES3x, kGfxLevelES31},
    {"force-gles31aep", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
    {"force-gles", kGfxRendererOpenGLES3x, kGfxLevelES31AEP},
    {"force-opengl", kGfxRendererOpenGL, kGfxLevelLegacy},
    {"force-d3d11", kGfxRendererD3D11, -1},
    {"force-d3d12", kGfxRendererD3D12, -1},
};

bool ApplyRendererOption(const RendererOption& option)
{
    if (!HasCommandLineArgument(option.name))
        return false;
    g_ForcedRenderer = option.kind;
    if (option.level >= 0)
        g_ForcedLevelGL = option.level;
    return true;
}

bool IsKindInRange(int kind)
{
    return static_cast<unsigned int>(kind) < static_cast<unsigned int>(kGfxRendererKindCount);
}

// The kinds CreateRealGfxDevice builds; every other kind gives no device whatever is registered.
bool IsCreatableKind(int kind)
{
    switch (kind) {
    case kGfxRendererOpenGL:
    case kGfxRendererD3D9:
    case kGfxRendererD3D11:
    case kGfxRendererNull:
    case kGfxRendererD3D12:
        return true;
    default:
        return IsGLCoreOrESDeviceType(kind);
    }
}

int ThreadingFlags()
{
    const bool multi = GetProcessorCount() > 1 && IsInteractiveSession();
    int flags = 0;
    switch (g_ThreadingOption) {
    case kGfxThreadingOptionMultiThreaded:
        flags = kGfxCreateThreaded;
        break;
    case kGfxThreadingOptionSingleThreaded:
        break;
    case kGfxThreadingOptionDirect:
        flags = kGfxCreateDirect | (multi ? kGfxCreateThreaded : 0);
        break;
    default:
        flags = multi ? kGfxCreateThreaded : 0;
        break;
    }
    if (g_ReferenceRasterizer)
        flags |= kGfxCreateReferenceRasterizer;
    return flags;
}

int DirectFlagFor(int kind)
{
    return IsThreadableGfxRenderer(kind) ? 0 : kGfxCreateDirect;
}

// The first explanation added to the error details since they held `known` characters.
EngineString FirstDetailSince(size_t known)
{
    const EngineString details = GetErrorDetails();
    if (details.size() <= known)
        return "no reason given";
    size_t begin = known;
    while (begin < details.size() && (details[begin] == '\r' || details[begin] == '\n'))
        ++begin;
    const size_t end = details.find("\r\n", begin);
    return details.substr(begin, end == EngineString::npos ? EngineString::npos : end - begin);
}

// One candidate of the device choice. Back-ends explain a failure in the error details; the first explanation
// goes into the line that says the candidate failed, so a fallback never happens unsaid.
GfxDevice* TryGfxDevice(GfxRendererKind kind, int flags, GfxDeviceFallback& fallback)
{
    const size_t known = GetErrorDetails().size();
    GfxDevice* device = CreateClientGfxDevice(kind, flags);
    if (device)
        return device;
    const bool available = IsCreatableKind(kind) && g_Creators[kind];
    PrintToLog("GfxDevice: %s could not be created: %s\n", GetGfxDeviceTypeName(kind),
               available ? FirstDetailSince(known).c_str() : "not available on this system");
    if (fallback.firstFailedKind < 0)
        fallback.firstFailedKind = kind;
    return nullptr;
}

// Capabilities, ID maps and the active render target of a newly installed device.
void PrepareInstalledDevice()
{
    GetActiveColorSpace();
    GetGpuCaps().DeriveValues();
    TextureIdMap::Initialize();
    const GfxDeviceExternals& externals = GetGfxDeviceExternals();
    if (externals.initializeRenderTextureIdMap)
        externals.initializeRenderTextureIdMap();
    if (externals.setBackBufferActive)
        externals.setBackBufferActive();
}
} // namespace

bool IsThreadableGfxRenderer(int kind)
{
    switch (kind) {
    case 1:
    case 2:
    case 6:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
        return true;
    default:
        return false;
    }
}

bool IsGLCoreOrESDeviceType(int kind)
{
    return kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore;
}

const char* GetGfxDeviceTypeName(int kind)
{
    return IsKindInRange(kind) ? kDeviceTypeNames[kind] : "Unknown device type";
}

void ReadGfxDeviceCommandLine()
{
    if (HasCommandLineArgument("force-gfx-direct"))
        g_ThreadingOption = kGfxThreadingOptionDirect;
    else if (HasCommandLineArgument("force-gfx-st"))
        g_ThreadingOption = kGfxThreadingOptionSingleThreaded;
    else if (HasCommandLineArgument("force-gfx-mt"))
        g_ThreadingOption = kGfxThreadingOptionMultiThreaded;

    ApplyRendererOption(kDirect3D9Option);
    for (const RendererOption& option : kGLCoreOptions) {
        if (ApplyRendererOption(option))
            break;
    }
    for (const RendererOption& option : kLaterOptions)
        ApplyRendererOption(option);

    if (HasCommandLineArgument("force-d3d9-ref"))
        g_ReferenceRasterizer = true;
}

void ResetGfxDeviceCommandLineValues()
{
    g_ThreadingOption = kGfxThreadingOptionNotGiven;
    g_ForcedRenderer = -1;
    g_ForcedLevelGL = kGfxLevelNone;
    g_ReferenceRasterizer = false;
}

int GetGfxThreadingOption()
{
    return g_ThreadingOption;
}

int GetForcedGfxRenderer()
{
    return g_ForcedRenderer;
}

void SetForcedGfxRenderer(int kind)
{
    g_ForcedRenderer = kind;
}

int GetForcedGfxDeviceLevelGL()
{
    return g_ForcedLevelGL;
}

bool IsGfxReferenceRasterizerForced()
{
    return g_ReferenceRasterizer;
}

GfxDevice* InitializeGfxDevice(int flags)
{
    EngineEventCallbacks::Get().beforeGfxDeviceCreated.Invoke();

    flags |= ThreadingFlags();
    GfxDeviceFallback fallback;
    GfxDevice* device = nullptr;
    if (IsKindInRange(g_ForcedRenderer)) {
        const auto kind = static_cast<GfxRendererKind>(g_ForcedRenderer);
        PrintToLog("Forcing GfxDevice: %s\n", GetGfxDeviceTypeName(kind));
        // Kept for the later candidates too: after a failed non-threadable renderer everything is direct.
        flags |= DirectFlagFor(kind);
        device = TryGfxDevice(kind, flags, fallback);
    }
    if (!device)
        device = CreateGfxDeviceFromPlayerSettings(flags, fallback);
    if (!device)
        device = TryGfxDevice(kGfxRendererD3D11, flags, fallback);
    if (!device)
        device = TryGfxDevice(kGfxRendererD3D9, flags, fallback);
    if (!device) {
        AddErrorDetails("%s", kAllDevicesFailedText);
        return nullptr;
    }
    if (fallback.firstFailedKind >= 0)
        PrintToLog("GfxDevice: %s could not be created; using %s instead\n",
                   GetGfxDeviceTypeName(fallback.firstFailedKind), GetGfxDeviceTypeName(device->GetRenderer()));

    SetGfxDevice(device);
    PrepareInstalledDevice();
    return device;
}

GfxDevice* CreateGfxDeviceFromPlayerSettings(int flags, GfxDeviceFallback& fallback)
{
    const dynamic_array<int32_t>* kinds = g_GraphicsApiListQuery ? g_GraphicsApiListQuery() : nullptr;
    if (!kinds)
        return nullptr;
    for (int32_t kind : *kinds) {
        if (GfxDevice* device = TryGfxDevice(static_cast<GfxRendererKind>(kind), flags | DirectFlagFor(kind), fallback))
            return device;
    }
    return nullptr;
}

GfxDevice* CreateRealGfxDevice(GfxRendererKind kind, bool referenceRasterizer)
{
    if (!IsCreatableKind(kind) || !g_Creators[kind])
        return nullptr;
    return g_Creators[kind](kind, referenceRasterizer);
}

GfxDevice* CreateClientGfxDevice(GfxRendererKind kind, int flags)
{
    const bool referenceRasterizer = (flags & kGfxCreateReferenceRasterizer) != 0;
    if (!(flags & kGfxCreateDirect) && g_ClientCreator)
        return g_ClientCreator(kind, flags);
    return CreateRealGfxDevice(kind, referenceRasterizer);
}

GfxDevice* GetGfxDevice()
{
    return g_GfxDevice.load(std::memory_order_acquire);
}

void SetGfxDevice(GfxDevice* device)
{
    g_GfxDevice.store(device, std::memory_order_release);
}

bool HasGfxDevice()
{
    return GetGfxDevice() != nullptr;
}

GfxDevice* GetRealGfxDevice()
{
    GfxDevice* real = g_RealGfxDevice.load(std::memory_order_acquire);
    return real ? real : GetGfxDevice();
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealGfxDeviceThread.store(GetCurrentThreadID(), std::memory_order_relaxed);
    g_RealGfxDevice.store(device, std::memory_order_release);
}

void SetRealGfxDeviceThread()
{
    g_RealGfxDeviceThread.store(GetCurrentThreadID(), std::memory_order_release);
}

bool IsRealGfxDeviceThread()
{
    if (!g_RealGfxDevice.load(std::memory_order_acquire))
        return true;
    return g_RealGfxDeviceThread.load(std::memory_order_acquire) == GetCurrentThreadID();
}

void DestroyGfxDevice()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    DeleteWithLabel(device, kMemGfxDevice);
    SetGfxDevice(nullptr);
    ClearGpuCapsStrings();
    TextureIdMap::Uninitialize();
    const GfxDeviceExternals& externals = GetGfxDeviceExternals();
    if (externals.destroyRenderTextureIdMap)
        externals.destroyRenderTextureIdMap();
}

void ReleaseRealGfxDevice()
{
    GfxDevice* real = g_RealGfxDevice.exchange(nullptr, std::memory_order_acq_rel);
    if (!real)
        return;
    DeleteWithLabel(real, kMemGfxDevice);
    g_RealGfxDeviceThread.store(0, std::memory_order_release);
}

void RegisterGfxDeviceCreator(int kind, GfxDeviceCreator creator)
{
    if (IsKindInRange(kind))
        g_Creators[kind] = creator;
}

GfxDeviceCreator GetGfxDeviceCreator(int kind)
{
    return IsKindInRange(kind) ? g_Creators[kind] : nullptr;
}

void SetGfxClientDeviceCreator(GfxClientDeviceCreator creator)
{
    g_ClientCreator = creator;
}

void SetGraphicsApiListQuery(GraphicsApiListQuery query)
{
    g_GraphicsApiListQuery = query;
}
