// Internal calls of the SystemInfo members the scripting layer answers itself (fixed device facts, the threading
// mode, the machine identifier, audio support), of Profiler (memory totals only: this build has no sampling
// profiler) and of ScriptableObject. The graphics device's members come with the graphics bindings; the
// machine's OS, processor and memory members with the player's.
#include "Platform/Win32/GLContextHooks.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/SystemInfo/SystemInformation.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int32_t kDeviceTypeDesktop = 3;

// ---- SystemInfo ----

int32_t SystemInfo_get_graphicsMultiThreaded()
{
    return ScriptingBool(GetGfxThreadingMode() == kGfxThreadingClientWithWorker);
}
MonoString* SystemInfo_get_deviceUniqueIdentifier()
{
    const EngineString identifier = GetDeviceUniqueIdentifier();
    return ScriptingStringFromUTF8WithLength(identifier.c_str(), identifier.size());
}
// Accelerometer, gyroscope, location service and vibration: none on this player.
int32_t SystemInfo_ReturnFalse()
{
    return 0;
}
int32_t SystemInfo_get_supportsAudio()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return ScriptingBool(audio && audio->GetOutputDriverCount() != 0);
}
int32_t SystemInfo_get_deviceType()
{
    return kDeviceTypeDesktop;
}

// ---- Profiler ----

// The API's counters are 32 bits wide: larger totals are held at the top instead of wrapping.
uint32_t Saturated32(size_t bytes)
{
    return static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
}
int32_t Profiler_ReturnTrue()
{
    return 1;
}
intptr_t Profiler_ReturnZero()
{
    return 0;
}
void Profiler_DoNothing()
{
}
void Profiler_NotSupported()
{
    ORBEL_ERROR("Profiler is not supported in this build");
}
uint32_t Profiler_GetTotalAllocatedMemory()
{
    return Saturated32(GetMemorySystem()->GetTotalAllocatedMemory());
}
uint32_t Profiler_GetTotalReservedMemory()
{
    return Saturated32(GetMemorySystem()->GetTotalReservedMemory());
}
uint32_t Profiler_GetTotalUnusedReservedMemory()
{
    MemorySystem* memory = GetMemorySystem();
    const size_t reserved = memory->GetTotalReservedMemory();
    const size_t allocated = memory->GetTotalAllocatedMemory();
    return Saturated32(reserved > allocated ? reserved - allocated : 0);
}

// ---- ScriptableObject ----

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    CheckScriptableObjectConstruction(self);
}
void ScriptableObject_INTERNAL_CALL_SetDirty(MonoObject* self)
{
    ScriptingThisObject(self);
}
MonoObject* ScriptableObject_CreateInstance(MonoString* className)
{
    return CreateScriptableObjectByName(ScriptingStringArg(className).ToUTF8().c_str());
}
MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type)
{
    return type ? CreateScriptableObjectFromType(type, true) : nullptr;
}

const char* const kSystemInfoProfilerNames[] = {
    "OrbelEngine.SystemInfo::get_graphicsMultiThreaded",
    "OrbelEngine.SystemInfo::get_deviceUniqueIdentifier",
    "OrbelEngine.SystemInfo::get_supportsAccelerometer",
    "OrbelEngine.SystemInfo::get_supportsGyroscope",
    "OrbelEngine.SystemInfo::get_supportsLocationService",
    "OrbelEngine.SystemInfo::get_supportsVibration",
    "OrbelEngine.SystemInfo::get_supportsAudio",
    "OrbelEngine.SystemInfo::get_deviceType",
    "OrbelEngine.Profiler::get_supported",
    "OrbelEngine.Profiler::get_logFile",
    "OrbelEngine.Profiler::set_logFile",
    "OrbelEngine.Profiler::get_enableBinaryLog",
    "OrbelEngine.Profiler::set_enableBinaryLog",
    "OrbelEngine.Profiler::get_enabled",
    "OrbelEngine.Profiler::set_enabled",
    "OrbelEngine.Profiler::AddFramesFromFile",
    "OrbelEngine.Profiler::BeginSample",
    "OrbelEngine.Profiler::BeginSampleOnly",
    "OrbelEngine.Profiler::EndSample",
    "OrbelEngine.Profiler::get_maxNumberOfSamplesPerFrame",
    "OrbelEngine.Profiler::set_maxNumberOfSamplesPerFrame",
    "OrbelEngine.Profiler::get_usedHeapSize",
    "OrbelEngine.Profiler::GetRuntimeMemorySize",
    "OrbelEngine.Profiler::GetMonoHeapSize",
    "OrbelEngine.Profiler::GetMonoUsedSize",
    "OrbelEngine.Profiler::GetTotalAllocatedMemory",
    "OrbelEngine.Profiler::GetTotalReservedMemory",
    "OrbelEngine.Profiler::GetTotalUnusedReservedMemory",
    "OrbelEngine.ScriptableObject::Internal_CreateScriptableObject",
    "OrbelEngine.ScriptableObject::INTERNAL_CALL_SetDirty",
    "OrbelEngine.ScriptableObject::CreateInstance",
    "OrbelEngine.ScriptableObject::CreateInstanceFromType",
    nullptr,
};
const void* const kSystemInfoProfilerFunctions[] = {
    InternalCallEntry(&SystemInfo_get_graphicsMultiThreaded),
    InternalCallEntry(&SystemInfo_get_deviceUniqueIdentifier),
    InternalCallEntry(&SystemInfo_ReturnFalse),
    InternalCallEntry(&SystemInfo_ReturnFalse),
    InternalCallEntry(&SystemInfo_ReturnFalse),
    InternalCallEntry(&SystemInfo_ReturnFalse),
    InternalCallEntry(&SystemInfo_get_supportsAudio),
    InternalCallEntry(&SystemInfo_get_deviceType),
    InternalCallEntry(&Profiler_ReturnTrue),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_NotSupported),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_NotSupported),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_NotSupported),
    InternalCallEntry(&Profiler_DoNothing),
    InternalCallEntry(&Profiler_DoNothing),
    InternalCallEntry(&Profiler_DoNothing),
    InternalCallEntry(&Profiler_DoNothing),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_DoNothing),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_ReturnZero),
    InternalCallEntry(&Profiler_GetTotalAllocatedMemory),
    InternalCallEntry(&Profiler_GetTotalReservedMemory),
    InternalCallEntry(&Profiler_GetTotalUnusedReservedMemory),
    InternalCallEntry(&ScriptableObject_Internal_CreateScriptableObject),
    InternalCallEntry(&ScriptableObject_INTERNAL_CALL_SetDirty),
    InternalCallEntry(&ScriptableObject_CreateInstance),
    InternalCallEntry(&ScriptableObject_CreateInstanceFromType),
};
static_assert(sizeof(kSystemInfoProfilerNames) / sizeof(kSystemInfoProfilerNames[0]) ==
                  sizeof(kSystemInfoProfilerFunctions) / sizeof(kSystemInfoProfilerFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterSystemInfoProfilerScriptableObjectBindings()
{
    RegisterInternalCallFamily(kSystemInfoProfilerNames, kSystemInfoProfilerFunctions);
}
