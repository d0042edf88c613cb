#include "Runtime/Camera/Scripting/CullingGroupScriptBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <climits>

namespace {
CullingGroup* GroupOf(MonoObject* self)
{
    return self ? GetWrappedNative<CullingGroup>(self) : nullptr;
}

// The handle rule: a disposed group (or one never made) raises NullReferenceException "GetRef".
CullingGroup& GroupRef(MonoObject* self)
{
    return ScriptingHandleRef(GroupOf(self));
}

CullingGroupRegistry& RegistryOf()
{
    // A group exists only while the registry that made it does.
    return *GetCullingGroupRegistry();
}

// A managed array's elements and length; a length past int32 (which the runtime never makes) is cut.
template <typename T> T* ArrayElements(MonoArray* array, int& length)
{
    const size_t count = ScriptingArrayLength(array);
    length = static_cast<int>(std::min<size_t>(count, INT_MAX));
    return count ? reinterpret_cast<T*>(Mono().mono_array_addr_with_size(array, sizeof(T), 0)) : nullptr;
}

void RaiseIfNegativeSphereIndex(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
}

// The state of a sphere named by a script: the negative test comes before the handle test, the count test after it.
uint8_t SphereStateOf(MonoObject* self, int32_t index)
{
    RaiseIfNegativeSphereIndex(index);
    const CullingGroup& group = GroupRef(self);
    if (index >= group.GetSphereCount())
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
    return group.GetCurrentState(index);
}

void CullingGroup_Init(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    CullingGroupRegistry* registry = GetCullingGroupRegistry();
    CullingGroup* group = registry && !GroupOf(self) ? registry->CreateGroup() : nullptr;
    if (!group)
        return;
    group->SetManagedObject(self);
    SetWrappedNativePointer(self, group);
}

// The handle is cleared first, so a second call finds nothing.
void CullingGroup_Dispose(MonoObject* self)
{
    CullingGroup* group = GroupOf(self);
    if (!group)
        return;
    SetWrappedNativePointer(self, nullptr);
    if (CullingGroupRegistry* registry = GetCullingGroupRegistry())
        registry->DestroyGroup(group);
}

// On the runtime's finaliser thread: the error and the destroy wait for the main thread.
void CullingGroup_FinalizerFailure(MonoObject* self)
{
    CullingGroup* group = GroupOf(self);
    if (!group)
        return;
    SetWrappedNativePointer(self, nullptr);
    FinalizeCullingGroupFromAnyThread(group);
}

int32_t CullingGroup_get_enabled(MonoObject* self)
{
    return ScriptingBool(RegistryOf().IsEnabled(GroupRef(self)));
}

void CullingGroup_set_enabled(MonoObject* self, int32_t enabled)
{
    CullingGroup& group = GroupRef(self);
    RegistryOf().SetEnabled(group, ScriptingBoolArg(enabled));
}

MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    const int instanceID = GroupRef(self).GetTargetCamera();
    Object* camera = instanceID ? FindObjectInInstanceIDMap(instanceID) : nullptr;
    return camera && IsDerivedFrom(*camera, Camera::kClassID) ? ScriptingWrapperFor(camera) : nullptr;
}

void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    GroupRef(self).SetTargetCamera(ScriptingObjectGetInstanceID(camera));
}

void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* array)
{
    CullingGroup& group = GroupRef(self);
    int length = 0;
    Sphere* spheres = ArrayElements<Sphere>(array, length);
    group.SetBoundingSpheres(spheres, length, array);
}

void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count)
{
    GroupRef(self).SetBoundingSphereCount(count);
}

void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index)
{
    GroupRef(self).EraseSwapBack(index);
}

int32_t CullingGroup_QueryIndices(MonoObject* self, int32_t visible, int32_t distanceIndex, int32_t options,
                                  MonoArray* result, int32_t firstIndex)
{
    if (firstIndex < 0)
        RaiseIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = GroupRef(self);
    int length = 0;
    int32_t* indices = ArrayElements<int32_t>(result, length);
    // An empty result array still bounds the scan (to nothing).
    if (result && !indices)
        return 0;
    return group.QueryIndices(ScriptingBoolArg(visible), distanceIndex, options, indices, length, firstIndex);
}

int32_t CullingGroup_IsVisible(MonoObject* self, int32_t index)
{
    return ScriptingBool((SphereStateOf(self, index) & kCullingGroupVisibleBit) != 0);
}

int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index)
{
    return SphereStateOf(self, index) & kCullingGroupBandMask;
}

void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup& group = GroupRef(self);
    int length = 0;
    const float* elements = ArrayElements<float>(distances, length);
    group.SetBoundingDistances(elements, length);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point)
{
    CullingGroup& group = GroupRef(self);
    RaiseNullExceptionIfNull(point);
    group.SetDistanceReferencePoint(*point);
}

void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    GroupRef(self).SetDistanceReferenceTransform(ScriptingObjectGetInstanceID(transform));
}

const char* const kCullingGroupScriptNames[] = {
    "OrbelEngine.CullingGroup::Init",
    "OrbelEngine.CullingGroup::Dispose",
    "OrbelEngine.CullingGroup::FinalizerFailure",
    "OrbelEngine.CullingGroup::get_enabled",
    "OrbelEngine.CullingGroup::set_enabled",
    "OrbelEngine.CullingGroup::get_targetCamera",
    "OrbelEngine.CullingGroup::set_targetCamera",
    "OrbelEngine.CullingGroup::SetBoundingSpheres",
    "OrbelEngine.CullingGroup::SetBoundingSphereCount",
    "OrbelEngine.CullingGroup::EraseSwapBack",
    "OrbelEngine.CullingGroup::QueryIndices",
    "OrbelEngine.CullingGroup::IsVisible",
    "OrbelEngine.CullingGroup::GetDistance",
    "OrbelEngine.CullingGroup::SetBoundingDistances",
    "OrbelEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint",
    "OrbelEngine.CullingGroup::SetDistanceReferencePoint",
    nullptr,
};

const void* const kCullingGroupScriptFunctions[] = {
    InternalCallEntry(&CullingGroup_Init),
    InternalCallEntry(&CullingGroup_Dispose),
    InternalCallEntry(&CullingGroup_FinalizerFailure),
    InternalCallEntry(&CullingGroup_get_enabled),
    InternalCallEntry(&CullingGroup_set_enabled),
    InternalCallEntry(&CullingGroup_get_targetCamera),
    InternalCallEntry(&CullingGroup_set_targetCamera),
    InternalCallEntry(&CullingGroup_SetBoundingSpheres),
    InternalCallEntry(&CullingGroup_SetBoundingSphereCount),
    InternalCallEntry(&CullingGroup_EraseSwapBack),
    InternalCallEntry(&CullingGroup_QueryIndices),
    InternalCallEntry(&CullingGroup_IsVisible),
    InternalCallEntry(&CullingGroup_GetDistance),
    InternalCallEntry(&CullingGroup_SetBoundingDistances),
    InternalCallEntry(&CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint),
    InternalCallEntry(&CullingGroup_SetDistanceReferencePoint),
};
static_assert(sizeof(kCullingGroupScriptNames) / sizeof(kCullingGroupScriptNames[0]) ==
                  sizeof(kCullingGroupScriptFunctions) / sizeof(kCullingGroupScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCullingGroupBindings()
{
    RegisterInternalCallFamily(kCullingGroupScriptNames, kCullingGroupScriptFunctions);
}
