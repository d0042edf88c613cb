// Reads a LOD group from arbitrary bytes in both byte orders (and through its layout stamped as version 1, whose
// levels are converted), registers it beside a well-formed group that claims a renderer it may list too, and
// evaluates the registry for a few cameras at the LOD bias and maximum level the first four bytes choose. No stored
// height, width, size or level count may divide by zero into a NaN, index past the records or the levels, or break
// the registry's invariants; records that select by distance alone must agree with the plain selection.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Tests/Support/LegacyLODGroupLayout.h"

#include <cmath>

namespace {
void RegisterLODGroupClasses()
{
    RegisterRendererClassCallbacks();
    RegisterMeshClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterMeshRendererClassCallbacks();
    RegisterLODGroupClassCallbacks();
}

// A renderer the well-formed group claims; a stored group naming it meets the claim.
Renderer& SharedRendererOnce()
{
    static Renderer* renderer =
        static_cast<Renderer*>(ProduceObject(MeshRenderer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    return *renderer;
}

LODGroup& WellFormedGroupOnce()
{
    static LODGroup* group = [] {
        auto* made =
            static_cast<LODGroup*>(ProduceObject(LODGroup::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        made->Reset();
        LODArray levels(3);
        const float heights[] = {0.6f, 0.3f, 0.1f};
        for (int level = 0; level < 3; ++level) {
            levels[static_cast<size_t>(level)].screenRelativeHeight = heights[level];
            levels[static_cast<size_t>(level)].fadeTransitionWidth = 0.5f;
        }
        levels[1].renderers.push_back(LODRenderer{PPtr<Renderer>(&SharedRendererOnce())});
        made->SetLODs(levels);
        made->SetFadeMode(kLODFadeCrossFade);
        made->Register();
        return made;
    }();
    return *group;
}

struct FuzzCameras
{
    float bias = 1.0f;
    int maximumLevel = 0;
};

LODCameraParameters CameraAt(int which)
{
    LODCameraParameters camera;
    camera.position = Vector3f(0.0f, 0.0f, static_cast<float>(which) * 7.5f - 3.0f);
    camera.orthographic = which == 3;
    camera.orthographicSize = 4.0f;
    camera.fieldOfView = which == 2 ? 170.0f : 60.0f;
    return camera;
}

// Every distance-only record agrees with the plain selection; no fade of a well-formed camera is a NaN.
void CheckSelection(const LODGroupRegistry& registry, const LODCameraParameters& camera, const LODVisibility& result)
{
    if (result.count != registry.GetRecordCount() || result.masks[0] != 0 || result.fades[0] != 0.0f)
        __builtin_trap();
    const float viewFactor = LODViewFactor(camera, registry.GetLODBias());
    for (int index = 1; index < result.count; ++index) {
        const LODGroupData& record = registry.GetRecord(index);
        for (uint32_t rendererMask = 0; rendererMask < 0x100u; rendererMask += 0x11u)
            GetLODFade(index, rendererMask, result.masks, result.fades);
        const Vector3f offset = record.worldReferencePoint - camera.position;
        const float distance =
            camera.orthographic ? viewFactor : std::sqrt(Dot(offset, offset) * viewFactor * viewFactor);
        if (std::isfinite(distance) && std::isnan(result.fades[index]))
            __builtin_trap();
        if (!record.distancesOnly || record.forcedMask != 0)
            continue;
        uint8_t mask = 0;
        float fade = 0.0f;
        SelectLOD(record, distance, registry.GetMaximumLODLevel(), 0.0f, mask, fade);
        if (mask != result.masks[index] || fade != result.fades[index])
            __builtin_trap();
    }
}

void EvaluateCameras(LODGroupRegistry& registry, const FuzzCameras& cameras, double& now)
{
    registry.SetLODBias(cameras.bias);
    registry.SetMaximumLODLevel(cameras.maximumLevel);
    for (int which = 0; which < 4; ++which) {
        now += 0.25;
        const LODCameraParameters camera = CameraAt(which);
        CheckSelection(registry, camera, registry.EvaluateForCamera(camera, 1000 + which, 0.1f, now));
    }
    registry.ExpireCameraStates(now + 10.0);
    if (!registry.Validate() || registry.GetCameraStateCount() != 0)
        __builtin_trap();
}

void ExerciseGroup(LODGroup& group, const FuzzCameras& cameras)
{
    DetachStoredComponent(group);
    group.CheckConsistency();
    group.AwakeAfterLoad(kAwakeCreatedByCode);
    LODGroupRegistry& registry = *GetLODGroupRegistry();
    const int recordsBefore = registry.GetRecordCount();
    group.Register();
    static double now = 0.0;
    EvaluateCameras(registry, cameras, now);
    group.ForceLOD(cameras.maximumLevel - 1);
    group.SetFadeMode(group.GetFadeMode() == kLODFadeInterpolate ? kLODFadeNone : kLODFadeInterpolate);
    group.SetAnimateCrossFading(!group.GetAnimateCrossFading());
    group.RecalculateBounds();
    EvaluateCameras(registry, cameras, now);
    group.Unregister();
    if (registry.GetRecordCount() != recordsBefore || group.GetClaimedRendererCount() != 0)
        __builtin_trap();
    if (SharedRendererOnce().GetLODGroup() != &WellFormedGroupOnce())
        __builtin_trap();
}

const float kBiases[] = {1.0f, 2.0f, 0.3f, 0.0f, -1.0f, 1e-30f, 1e30f, NAN};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_ObjectModelStarted)
        RunStartupCreateCallbacks();
    StartObjectModelOnce(RegisterLODGroupClasses);
    WellFormedGroupOnce();
    FuzzInput input(data, size);
    FuzzCameras cameras;
    cameras.bias = kBiases[input.TakeSize(std::size(kBiases) - 1)];
    cameras.maximumLevel = static_cast<int>(input.TakeSize(12)) - 2;
    const auto exercise = [&cameras](LODGroup& group) { ExerciseGroup(group, cameras); };
    ReadObjectInBothByteOrders<LODGroup>(LODGroup::kClassID, input.Rest(), input.RestSize(), exercise,
                                         [&exercise](LODGroup& group, const dynamic_array<uint8_t>& buffer) {
                                             ReadThroughEveryStoredVersion(group, buffer, LODGroup::kStoredVersion,
                                                                           exercise);
                                             static const TypeTree legacy = LODGroupVersion1Tree();
                                             ReadObjectWithTypeTree(group, legacy, buffer);
                                             exercise(group);
                                         });
    return 0;
}
