#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
// The threading mode lives with the window layer, which reads it too.
#include "Platform/Win32/GLContextHooks.h"

#include <cstdint>

class GfxDevice;

// Choosing, creating and keeping the one graphics device of the process. Everything here runs on the main
// thread during start-up and shutdown; the worker thread of a threaded client only records itself as the
// owner of the real device and releases it.

// Threading option read from the command line.
enum GfxThreadingOption
{
    kGfxThreadingOptionDirect = 0,
    kGfxThreadingOptionMultiThreaded = 1,
    kGfxThreadingOptionSingleThreaded = 2,
    kGfxThreadingOptionNotGiven = 3,
};

enum GfxDeviceLevelGL
{
    kGfxLevelNone = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelLegacy = 5,
    kGfxLevelCore32 = 6,
    kGfxLevelCore33 = 7,
    kGfxLevelCore40 = 8,
    kGfxLevelCore41 = 9,
    kGfxLevelCore42 = 10,
    kGfxLevelCore43 = 11,
    kGfxLevelCore44 = 12,
    kGfxLevelCore45 = 13,
};

// Bits handed down to CreateClientGfxDevice.
enum GfxDeviceCreationFlags
{
    kGfxCreateThreaded = 1,
    kGfxCreateReferenceRasterizer = 2,
    kGfxCreateDirect = 4,
};

constexpr int kGfxRendererKindCount = 21;

// Kinds whose back-end can run on a worker thread; every other kind is always created directly.
bool IsThreadableGfxRenderer(int kind);
// OpenGL core or ES (8, 11, 17).
bool IsGLCoreOrESDeviceType(int kind);
// The kind's name; "" for the unused kinds, "Unknown device type" outside 0..20 (negative kinds included).
const char* GetGfxDeviceTypeName(int kind);

// Reads the renderer and threading options into the globals below.
void ReadGfxDeviceCommandLine();
// Back to the values before any command line was read (forced renderer none, option not given, level 0).
void ResetGfxDeviceCommandLineValues();
int GetGfxThreadingOption();
// -1 (or any value above 20 read as unsigned) means no renderer is forced. The player shell forces 4, the
// null device, in batch mode.
int GetForcedGfxRenderer();
void SetForcedGfxRenderer(int kind);
int GetForcedGfxDeviceLevelGL();
bool IsGfxReferenceRasterizerForced();

// Chooses, creates and installs the device; null after every candidate failed (the reason is then in the
// fatal-error details).
GfxDevice* InitializeGfxDevice(int flags);
// What one device choice has tried: the first kind that failed (-1 while none has).
struct GfxDeviceFallback
{
    int firstFailedKind = -1;
};
// The player settings' list in order; each kind that fails is logged with its reason and noted in fallback.
GfxDevice* CreateGfxDeviceFromPlayerSettings(int flags, GfxDeviceFallback& fallback);
GfxDevice* CreateRealGfxDevice(GfxRendererKind kind, bool referenceRasterizer);
GfxDevice* CreateClientGfxDevice(GfxRendererKind kind, int flags);

GfxDevice* GetGfxDevice();
void SetGfxDevice(GfxDevice* device);
bool HasGfxDevice();
// The real device when one is set, else the current device.
GfxDevice* GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThread();
// True when no real device is set or the calling thread owns it.
bool IsRealGfxDeviceThread();

// Destroys the current device and what lives with it; nothing when there is none.
void DestroyGfxDevice();
// Destroys the real device behind a client; nothing when there is none.
void ReleaseRealGfxDevice();

// Back-end creators by renderer kind, filled by the back-ends at start-up (the kind is handed on so one creator
// can serve a family). A kind without a creator gives no device. Devices are made with
// NewWithLabel(kMemGfxDevice): DestroyGfxDevice frees them with that label.
using GfxDeviceCreator = GfxDevice* (*)(GfxRendererKind kind, bool referenceRasterizer);
void RegisterGfxDeviceCreator(int kind, GfxDeviceCreator creator);
GfxDeviceCreator GetGfxDeviceCreator(int kind);

// The threaded client installs itself here; it takes the creation flags, sets the threading mode and creates
// the back-end through CreateRealGfxDevice. Without one, a client request creates the back-end directly and
// the threading mode stays 0.
using GfxClientDeviceCreator = GfxDevice* (*)(GfxRendererKind kind, int flags);
void SetGfxClientDeviceCreator(GfxClientDeviceCreator creator);

// The build's ordered list of renderer kinds to try; null when there are no build settings. The settings
// manager installs the query.
using GraphicsApiListQuery = const dynamic_array<int32_t>* (*)();
void SetGraphicsApiListQuery(GraphicsApiListQuery query);
