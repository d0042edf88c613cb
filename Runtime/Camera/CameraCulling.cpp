#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullingDriver.h"
#include "Runtime/Culling/CullingGroupRegistry.h"
#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/BuiltinShaderValues.h"
#include "Runtime/Shaders/GrabPassTexture.h"

#include <cmath>

namespace {
CameraRenderLoop g_CameraRenderLoop = nullptr;
RenderNodeOwnerLookup g_RenderNodeOwnerLookup = nullptr;

CullingNodeList MakeNodeList(const AABB* bounds, const CullingNode* nodes, int count)
{
    CullingNodeList list;
    list.bounds = bounds;
    list.nodes = nodes;
    list.count = count;
    return list;
}

// A layer's own distance, or 0 (the far distance) for none: stored values of 0 or less, or not finite, set none.
float UsableLayerDistance(float stored)
{
    return std::isfinite(stored) && stored > 0.0f ? stored : 0.0f;
}

void ClearCullingOutput(CullResults& results)
{
    ReleaseCameraOcclusion(results.output);
    for (int list = 0; list < kNodeListCount; ++list) {
        results.input.nodeLists[list] = CullingNodeList();
        results.output.visible[list] = IndexList();
    }
    results.visibleObjects.clear();
    ReleaseActiveLights(results.activeLights);
    results.activeLights = ActiveLights();
    results.lightBoundingSpheres.clear();
    results.perObjectLights.pairs.clear();
    results.perObjectLights.offsets.assign(1, 0);
    results.perObjectLightsTicket = JobTicket();
}

// The fade the node's renderer draws with: 0 outside a group, or for a group the camera has no mask for.
float NodeLODFade(const CameraCullingInput& input, const CullingNode& node)
{
    if (node.lodMask == 0 || node.lodArray >= kLODVisibilityArrayCount || !input.lodFades[node.lodArray] ||
        node.lodGroup >= input.lodVisibilityCount[node.lodArray])
        return 0.0f;
    return GetLODFade(node.lodGroup, node.lodMask, input.lodVisibility[node.lodArray], input.lodFades[node.lodArray]);
}

void AddVisibleObjects(const CameraCullingInput& input, const CullingNodeList& list, const IndexList& visible,
                       dynamic_array<VisibleObject>& out)
{
    for (int32_t position = 0; position < visible.count; ++position) {
        const int32_t index = visible.indices[position];
        const CullingNode& node = list.nodes[index];
        const RenderNodeSource& source = *node.source;
        VisibleObject object;
        object.worldMatrix = source.m_WorldMatrix;
        object.worldAABB = list.bounds[index];
        object.localAABB = source.m_LocalAABB;
        object.transformType = source.m_TransformType;
        object.source = node.source;
        object.lodFade = NodeLODFade(input, node);
        out.push_back(object);
    }
}

// The node scene's arrays as they stand, with an output list sized to each.
void TakeNodeLists(const RendererNodeScene& scene, const IntermediateRendererList& own,
                   const BorrowedRendererList& trees, CullResults& results)
{
    CameraCullingInput& input = results.input;
    input.nodeLists[kNodeListStatic] = MakeNodeList(scene.GetBounds(), scene.GetNodes(), scene.GetStaticNodeCount());
    input.nodeLists[kNodeListDynamic] =
        MakeNodeList(scene.GetDynamicBounds(), scene.GetDynamicNodes(), scene.GetDynamicNodeCount());
    const IntermediateRendererList& intermediate = scene.GetIntermediateRenderers();
    input.nodeLists[kNodeListIntermediate] =
        MakeNodeList(intermediate.bounds.data(), intermediate.nodes.data(), intermediate.GetCount());
    input.nodeLists[kNodeListCameraIntermediate] = MakeNodeList(own.bounds.data(), own.nodes.data(), own.GetCount());
    // Terrain patches come in the camera's own list, the terrains' trees in this one.
    input.nodeLists[kNodeListTerrain] = MakeNodeList(trees.bounds.data(), trees.nodes.data(), trees.GetCount());
    for (int list = 0; list < kNodeListCount; ++list) {
        const int count = input.nodeLists[list].count;
        results.visibleIndices[list].resize_uninitialized(static_cast<size_t>(count));
        results.output.visible[list] = IndexList(results.visibleIndices[list].data(), 0, count);
    }
}

// The camera's LOD masks as they stand, without a new selection: a LOD group added since the selection moved them.
void RetakeLODVisibility(Camera& camera, CameraCullingInput& input)
{
    LODProviders providers;
    CollectLODProviders(camera, providers, false);
    for (int array = 0; array < kLODVisibilityArrayCount; ++array) {
        LODGroupRegistry* registry = array < providers.count ? providers.registries[array] : nullptr;
        const LODCameraState* state = registry ? registry->FindCameraState(camera.GetInstanceID()) : nullptr;
        input.lodVisibility[array] = state ? state->masks.data() : nullptr;
        input.lodFades[array] = state ? state->fades.data() : nullptr;
        input.lodVisibilityCount[array] = state ? static_cast<int32_t>(state->masks.size()) : 0;
    }
}

void CollectWillRenderSources(const CullingNodeList& list, const IndexList& visible,
                              dynamic_array<RenderNodeSource*>& out)
{
    for (int32_t position = 0; position < visible.count; ++position) {
        const CullingNode& node = list.nodes[visible.indices[position]];
        if (node.needsWillRenderCallback && node.source)
            out.push_back(node.source);
    }
}
} // namespace

void SetCameraRenderLoop(CameraRenderLoop loop)
{
    g_CameraRenderLoop = loop;
}

void SetRenderNodeOwnerLookup(RenderNodeOwnerLookup lookup)
{
    g_RenderNodeOwnerLookup = lookup;
}

void Camera::SetLayerCullingInput(CameraCullingInput& input, const Vector3f& position, const Vector3f& forward) const
{
    bool anyDistance = false;
    for (int layer = 0; layer < kCullingLayerCount; ++layer) {
        input.layerCullDistances[layer] = UsableLayerDistance(m_LayerCullDistances.values[layer]);
        anyDistance = anyDistance || input.layerCullDistances[layer] > 0.0f;
    }
    input.cameraPosition = position;
    // Without a layer distance the frustum's far plane says it all.
    input.cullDistanceMode = !anyDistance           ? kCullDistanceNone
                             : m_LayerCullSpherical ? kCullDistanceSpherical
                                                    : kCullDistancePlanar;
    if (input.cullDistanceMode != kCullDistancePlanar)
        return;
    // The planar test keeps bounds in front of the plane (normal, distance term): facing the camera, at the
    // layer's distance along its forward axis; a layer without one gets the far plane.
    input.planarNormal = -forward;
    input.planarBaseDistance = 0.0f;
    const float base = Dot(forward, position);
    for (float& distance : input.layerCullDistances)
        distance = base + (distance > 0.0f ? distance : m_FarClip);
}

void Camera::SetLODCullingInput(CameraCullingInput& input, const Vector3f& position) const
{
    LODCameraParameters lodCamera;
    lodCamera.orthographic = m_Orthographic;
    lodCamera.position = position;
    lodCamera.fieldOfView = m_FieldOfView;
    lodCamera.orthographicSize = m_OrthographicSize;
    const TimeManager* time = GetTimeManagerObject();
    const float deltaTime = time ? time->GetDeltaTime() : 0.0f;
    const double now = GetTimeSinceStartup();

    Camera& self = const_cast<Camera&>(*this);
    LODProviders providers;
    CollectLODProviders(self, providers, false);
    for (int array = 0; array < kLODVisibilityArrayCount; ++array) {
        LODVisibility visibility;
        if (LODGroupRegistry* registry = array < providers.count ? providers.registries[array] : nullptr)
            visibility = registry->EvaluateForCamera(lodCamera, GetInstanceID(), deltaTime, now);
        input.lodVisibility[array] = visibility.masks;
        input.lodFades[array] = visibility.fades;
        input.lodVisibilityCount[array] = visibility.count;
    }
    // After this camera's own selection, which keeps its state current.
    for (int array = 0; array < providers.count && array < kLODVisibilityArrayCount; ++array)
        if (LODGroupRegistry* registry = providers.registries[array])
            registry->ExpireCameraStates(now);
}

void Camera::PrepareCullingInput(const RendererNodeScene& scene, CullResults& results) const
{
    CameraCullingInput& input = results.input;
    TakeNodeLists(scene, *m_IntermediateRenderers, *m_TreeRenderers, results);

    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(GetCullingMatrix(), planes);
    SetCullingPlanes(input, planes, kFrustumPlaneCount);
    input.layerMask = m_CullingMask;

    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f forward =
        NormalizeSafe(cameraToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f)), Vector3f(0.0f, 0.0f, -1.0f));
    SetLayerCullingInput(input, position, forward);

    SetLODCullingInput(input, position);
    input.customCull = nullptr;
    input.renderingPath = CalculateRenderingPath();
    input.worldToClip = GetWorldToClipMatrix();

    CameraCullingParameters& parameters = results.cameraParameters;
    parameters.camera = const_cast<Camera*>(this);
    parameters.position = position;
    parameters.forward = forward;
    parameters.worldToClip = input.worldToClip;
    parameters.cullingMask = m_CullingMask;
    parameters.cameraNear = m_NearClip;
    parameters.cameraFar = m_FarClip;
    parameters.nearClip = m_NearClip;
    parameters.shadowDistance = GetCurrentShadowDistance();
    results.renderingPath = input.renderingPath;

    SetCameraOcclusion(input, results.output, m_OcclusionCulling ? scene.GetOcclusionData() : nullptr,
                       scene.GetPortalStates());
}

void Camera::Cull(CullResults& results)
{
    ClearCullingOutput(results);
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!scene || !IsViewUsable())
        return;
    PrepareRenderersForCulling();
    scene->UpdateDirtyNodes();
    // Terrains hand their patches to this camera's own list, which is culled with the rest below.
    m_TreeRenderers->Clear();
    if (TerrainModuleInterface* terrains = GetTerrainModuleInterface()) {
        terrains->CullAllTerrains(*this, m_CullingMask);
        terrains->CollectTreeRenderers(*this, m_TreeRenderers->nodes, m_TreeRenderers->bounds);
    }
    PrepareCullingInput(*scene, results);
    JobTicket occlusionTicket;
    ScheduleOcclusionQueries(occlusionTicket, results.input, results.output);
    // The groups' event handlers are scripts: renderers they enabled, drawings and LOD groups they added are taken in
    // before the node lists are culled, and no list points into arrays they grew.
    CullingGroupRegistry* groups = GetCullingGroupRegistry();
    if (groups && groups->CullForCamera(results.input, GetInstanceID(), results.output, occlusionTicket)) {
        WaitForJobTicket(occlusionTicket);
        PrepareRenderersForCulling();
        scene->UpdateDirtyNodes();
        TakeNodeLists(*scene, *m_IntermediateRenderers, *m_TreeRenderers, results);
        RetakeLODVisibility(*this, results.input);
        // The static list was taken anew: its visible objects are queried again.
        SetCameraOcclusion(results.input, results.output, results.input.occlusionData, results.input.portalStates);
        ScheduleOcclusionQueries(occlusionTicket, results.input, results.output);
    }
    CullNodeListsAndWait(results.input, results.output, occlusionTicket);
    WaitForJobTicket(occlusionTicket);

    CullLights(results, results.input);
    for (int list = 0; list < kNodeListCount; ++list)
        AddVisibleObjects(results.input, results.input.nodeLists[list], results.output.visible[list],
                          results.visibleObjects);
    // The masks belong to the registries, which the will-render handlers below may change.
    for (int array = 0; array < kLODVisibilityArrayCount; ++array) {
        results.input.lodVisibility[array] = nullptr;
        results.input.lodFades[array] = nullptr;
        results.input.lodVisibilityCount[array] = 0;
    }
    if (SchedulePerObjectLightCulling(results.perObjectLightsTicket, results.renderingPath,
                                      results.visibleObjects.data(),
                                      static_cast<int32_t>(results.visibleObjects.size()), results.activeLights,
                                      results.perObjectLights, SceneHasLightProbes()))
        WaitForJobTicket(results.perObjectLightsTicket);

    // Dynamic indices count from the first dynamic node, as the node scene expects.
    EngineEventCallbacks::Get().cullingEvent.Invoke(static_cast<void*>(&results.output.visible[kNodeListStatic]),
                                                    static_cast<void*>(&results.output.visible[kNodeListDynamic]));

    if (!g_RenderNodeOwnerLookup)
        return;
    // Collected first: a handler may draw, which grows the intermediate arrays the lists point into.
    dynamic_array<RenderNodeSource*> willRender(kMemTempAlloc);
    for (int list = 0; list < kNodeListCount; ++list)
        CollectWillRenderSources(results.input.nodeLists[list], results.output.visible[list], willRender);
    // Removals asked by the handlers wait for the frame's flush, so no node moves under the results.
    scene->SetInCallbacks(true);
    for (RenderNodeSource* source : willRender) {
        if (GameObject* owner = g_RenderNodeOwnerLookup(*source)) {
            MessageData data;
            owner->SendMessage(kOnWillRenderObject, data);
        }
    }
    scene->SetInCallbacks(false);
}

void Camera::Render(CullResults& results, int renderFlags)
{
    const int outerFlags = m_RenderFlags;
    m_RenderFlags = renderFlags;
    UpdateBuiltinTimeAndColorSpaceValues(-1.0f);
    // Each renderer type's callbacks get that type's visible sources, in visible-object order.
    dynamic_array<RenderNodeSource*> sources(kMemTempAlloc);
    for (int type = 0; type < kRendererKindCount; ++type) {
        sources.clear();
        for (const VisibleObject& object : results.visibleObjects)
            if (object.source && object.source->m_RendererType == type)
                sources.push_back(object.source);
        if (!sources.empty())
            EngineEventCallbacks::Get().renderNodes[type].Invoke(
                static_cast<void*>(sources.data()), static_cast<int>(sources.size()), static_cast<void*>(this));
    }
    if (g_CameraRenderLoop)
        g_CameraRenderLoop(*this, results);
    else if (HasGfxDevice())
        RenderWithLoop(results);
    ReleaseGrabPassTextures();
    m_RenderFlags = outerFlags;
}
