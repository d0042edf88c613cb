// Reads the scene's occlusion settings, an occlusion portal and an occlusion area from arbitrary bytes in both byte
// orders; the settings' data (when accepted) then binds the renderer node scene, named portals open and close, and
// a camera culls the node lists, two local lights and a sun's shadow casters through the bridge from a few places,
// with one query job and with split ones. The first byte chooses whether the settings' data or the portal comes
// first. Nothing may read past the data, the node lists or the portal bits, nor keep a freed block bound.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Culling/OcclusionBridge.h"
#include "Runtime/Culling/OcclusionComponents.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Culling/SceneSettings.h"
#include "Runtime/Culling/ShadowCasterCulling.h"
#include "Runtime/Culling/Tests/Support/TestRenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"

#include <cmath>
#include <vector>

namespace {
OcclusionBridge g_Bridge;
TestRenderNodeSource g_Sources[6];

void RegisterOcclusionClasses()
{
    RegisterClassCallbacks(SceneSettings::kClassID, &SceneSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(OcclusionPortal::kClassID, &OcclusionPortal::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(OcclusionArea::kClassID, &OcclusionArea::RegisterClass, nullptr, nullptr, nullptr);
}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModelOnce(RegisterOcclusionClasses);
    SetOcclusionModuleInterface(&g_Bridge);
    InstallSceneOcclusionBinding(true);
    CreateProcessRendererNodeScene();
    CreateJobSystem(4);
    // Dynamic renderers the data's objects cannot name: they stay behind the static nodes.
    RendererNodeScene& scene = *GetRendererNodeScene();
    for (int i = 0; i < 6; ++i) {
        g_Sources[i].layer = i;
        scene.AddNode(&g_Sources[i], i, AABB(Vector3f(float(i) * 3.0f - 8.0f, 1.0f, float(i)), Vector3f(1, 1, 1)));
    }
}

Matrix4x4f CameraMatrix(const Vector3f& eye, float turn)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.3f, 0.3f, 200.0f);
    Matrix4x4f view;
    view.SetTRInverse(eye, Quaternionf(0.0f, std::sin(turn * 0.5f), 0.0f, std::cos(turn * 0.5f)));
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(&projection, &view, &worldToClip);
    return worldToClip;
}

// Two local lights (one at the eye, one ahead of it) and a sun through the camera's occlusion result: what stays
// must name what exists.
void CullLightsAndSunCasters(const CameraCullingInput& input, const CameraCullingOutput& output, const Vector3f& eye,
                             float turn)
{
    const Vector3f ahead(std::sin(turn), 0.0f, std::cos(turn));
    const Vector4f spheres[2] = {Vector4f(eye.x, eye.y, eye.z, 2.0f),
                                 Vector4f(eye.x + 8 * ahead.x, eye.y, eye.z + 8 * ahead.z, 5.0f)};
    const uint8_t flags[2] = {1, 1};
    int32_t lights[2] = {0, 1};
    const OcclusionLightSphereJob job{&input, spheres, 2, flags, output.occlusionVisibility, lights};
    const int kept = output.occlusionEnabled ? g_Bridge.CullLightSpheres(job, JobRangeSlice{0, 2, 1}) : 2;
    if (kept < 0 || kept > 2)
        __builtin_trap();
    for (int i = 0; i < kept; ++i)
        if (lights[i] < 0 || lights[i] > 1)
            __builtin_trap();

    ActiveLight sun;
    sun.type = 1; // directional
    sun.cullingMask = 0xFFFFFFFFu;
    std::vector<int32_t> casters[kNodeListCount];
    if (!CullDirectionalShadowCastersByOcclusion(input, output, sun, Normalize(Vector3f(ahead.x, -1.0f, ahead.z)),
                                                 casters))
        return;
    for (int list = 0; list < kNodeListCount; ++list)
        for (const int32_t index : casters[list])
            if (index < 0 || index >= input.nodeLists[list].count)
                __builtin_trap();
}

void CullFrom(const RendererNodeScene& scene, const Vector3f& eye, float turn)
{
    CameraCullingInput input;
    CameraCullingOutput output;
    std::vector<int32_t> visible[2];
    input.nodeLists[kNodeListStatic] = {scene.GetBounds(), scene.GetNodes(), scene.GetStaticNodeCount()};
    input.nodeLists[kNodeListDynamic] = {scene.GetDynamicBounds(), scene.GetDynamicNodes(),
                                         scene.GetDynamicNodeCount()};
    for (int list = 0; list < 2; ++list) {
        visible[list].resize(size_t(input.nodeLists[list].count) + 1);
        output.visible[list] = IndexList(visible[list].data(), 0, input.nodeLists[list].count);
    }
    input.worldToClip = CameraMatrix(eye, turn);
    input.cameraPosition = eye;
    Plane planes[6];
    ExtractProjectionPlanes(input.worldToClip, planes);
    SetCullingPlanes(input, planes, 6);
    SetCameraOcclusion(input, output, scene.GetOcclusionData(), scene.GetPortalStates());
    JobTicket queries;
    ScheduleOcclusionQueries(queries, input, output);
    CullNodeListsAndWait(input, output, queries);
    WaitForJobTicket(queries);
    CullLightsAndSunCasters(input, output, eye, turn);
    for (int list = 0; list < 2; ++list) {
        const IndexList& found = output.visible[list];
        if (found.count < 0 || found.count > input.nodeLists[list].count)
            __builtin_trap();
        for (int32_t i = 0; i < found.count; ++i)
            if (found.indices[i] < 0 || found.indices[i] >= input.nodeLists[list].count)
                __builtin_trap();
    }
    ReleaseCameraOcclusion(output);
}

void BindAndCull(SceneSettings& settings, OcclusionPortal* portal)
{
    RendererNodeScene& scene = *GetRendererNodeScene();
    ManagerContext::Get().SetManager(ManagerContext::kSceneSettings, &settings);
    settings.AwakeAfterLoad(kAwakeCreatedByCode);
    scene.RebuildOcclusionBindingIfNeeded();
    if (scene.GetOcclusionData() != settings.GetOcclusionData())
        __builtin_trap();
    for (int index : {-1, 0, 1, 31, 32, 1 << 20})
        scene.SetPortalOpen(index, index % 2 == 0);
    if (portal) {
        portal->SetPortalIndex(portal->GetPortalIndex() < 0 ? 0 : portal->GetPortalIndex());
        portal->SetOpen(!portal->GetOpen());
    }
    for (const auto& [eye, turn] : {std::pair{Vector3f(0, 2, -10), 0.0f},
                                    {Vector3f(3, 1, 4), 2.0f},
                                    {Vector3f(-50, 5, 0), 1.0f},
                                    {Vector3f(0, 40, 0), -0.5f}})
        CullFrom(scene, eye, turn);
    ManagerContext::Get().SetManager(ManagerContext::kSceneSettings, nullptr);
    scene.InvalidateOcclusionBinding();
    scene.RebuildOcclusionBindingIfNeeded();
}

void ExercisePortal(OcclusionPortal& portal)
{
    DetachStoredComponent(portal);
    portal.SetPortalIndex(-1);
    if (!portal.GetEffectiveOpen())
        __builtin_trap(); // without a game object the portal is inactive, so open
    portal.AwakeAfterLoad(kAwakeCreatedByCode);
    portal.SetOpen(portal.GetOpen());
    portal.Deactivate(kDeactivateNormal);
}

void ExerciseArea(OcclusionArea& area)
{
    DetachStoredComponent(area);
    area.SetCenter(area.GetSize());
    area.Reset();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    FuzzInput input(data, size);
    const bool portalFirst = input.TakeFlag();
    const uint8_t* rest = input.Rest();
    const size_t restSize = input.RestSize();
    OcclusionPortal* sharedPortal = nullptr;
    if (portalFirst)
        ReadObjectInBothByteOrders<OcclusionPortal>(OcclusionPortal::kClassID, rest, restSize, ExercisePortal);
    else
        sharedPortal = static_cast<OcclusionPortal*>(
            ProduceObject(OcclusionPortal::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ReadObjectInBothByteOrders<SceneSettings>(
        SceneSettings::kClassID, rest, restSize,
        [sharedPortal](SceneSettings& settings) { BindAndCull(settings, sharedPortal); });
    if (sharedPortal) {
        ExercisePortal(*sharedPortal);
        DeleteObject(sharedPortal);
        ReadObjectInBothByteOrders<OcclusionPortal>(OcclusionPortal::kClassID, rest, restSize, ExercisePortal);
    }
    ReadObjectInBothByteOrders<OcclusionArea>(OcclusionArea::kClassID, rest, restSize, ExerciseArea);
    if (GetRendererNodeScene()->GetOcclusionData() != nullptr)
        __builtin_trap();
    return 0;
}
