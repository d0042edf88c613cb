#include "Runtime/Lights/LightCulling.h"

#include "Runtime/Culling/OcclusionModuleInterface.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Lights/Light.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMinimumLightsPerBatch = 16;
constexpr float kMinimumLightIntensity = 0.001f;
// Shadow casters weigh this much more in the choice of the main light.
constexpr float kShadowCasterImportanceFactor = 16.0f;
// Rects this thin or lower light nothing on screen.
constexpr float kMinimumRectSize = 1e-5f;
// Point-light boxes reach past the sphere at their corners; this widens the depth range to cover them.
constexpr float kPointLightDepthReach = 1.27f;

float LightImportance(const LightState& state)
{
    const ColorRGBAf& color = state.m_Color;
    return (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * state.m_Intensity;
}

bool CastsShadows(const LightState& state)
{
    return state.m_Shadows.m_Type != 0;
}

int32_t LightBakeKind(const LightState& state)
{
    if (state.m_Type == kLightArea)
        return kLightBakeBaked;
    if (!state.m_ActuallyLightmapped)
        return kLightBakeRealtime;
    return state.m_Lightmapping == kLightmappingRealtimeOnly ? kLightBakeMixed : kLightBakeBaked;
}

// The gathering filters shared with the brightest-light query; the type itself is checked by the callers.
bool PassesLightFilters(const LightState& state, bool requireMaskBits, uint32_t cameraMask)
{
    if (state.m_Type == kLightArea)
        return false;
    if (state.m_ActuallyLightmapped && state.m_Lightmapping != kLightmappingRealtimeOnly)
        return false;
    if (requireMaskBits && (state.m_CullingMask & cameraMask) == 0)
        return false;
    if (!(state.m_Intensity >= kMinimumLightIntensity))
        return false;
    return IsLightValidToRender(state);
}

Vector4f LocalLightBoundingSphere(const LightState& state)
{
    const Vector3f centre = state.GetWorldPosition();
    const float radius = state.m_Type == kLightSpot ? state.m_Range * state.spotSecant : state.m_Range;
    return Vector4f(centre.x, centre.y, centre.z, radius);
}

// The fields every record shares; the caller adds the per-kind ones.
ActiveLight MakeActiveLight(const LightState& state)
{
    ActiveLight record;
    const_cast<LightState&>(state).AddRef();
    record.state = const_cast<LightState*>(&state);
    record.shadowData = nullptr;
    record.bakeKind = LightBakeKind(state);
    record.cullingMask = state.m_CullingMask;
    record.hasCookie = state.hasCookie;
    record.renderMode = state.m_RenderMode;
    record.type = state.m_Type;
    record.importance = LightImportance(state);
    record.spotAngle = state.m_SpotAngle;
    record.worldToLight = state.worldToLocal;
    record.castsShadows = CastsShadows(state);
    return record;
}

float DepthAlong(const CameraCullingParameters& parameters, const Vector3f& point)
{
    return Dot(point - parameters.position, parameters.forward);
}

// The plane the light shapes are clipped by before projection: just past the near distance, nudged a little
// further by the light's size so that shapes touching it do not flicker.
Plane LightClippingPlane(const CameraCullingParameters& parameters, float range)
{
    const Vector3f& forward = parameters.forward;
    Plane plane(forward, -Dot(forward, parameters.position + forward * parameters.nearClip));
    plane.distance -= 0.0001f * (range + std::fabs(plane.distance));
    return plane;
}

// The corners of a spot light's pyramid (apex first) or a point light's box; 0 for other types.
int GetLightShapeCorners(const LightState& state, Vector3f outCorners[8])
{
    if (state.m_Type == kLightSpot) {
        GetPyramidPoints(state.m_Range, state.spotCotangent, state.localToWorld, outCorners);
        return 5;
    }
    if (state.m_Type == kLightPoint) {
        const Vector3f centre = state.GetWorldPosition();
        const Vector3f reach(state.m_Range, state.m_Range, state.m_Range);
        MinMaxBounds(centre - reach, centre + reach).GetVertices(outCorners);
        return 8;
    }
    return 0;
}

// The faces of the shape as polygons over its corners: four triangles and the far quad of the pyramid, the six
// quads of the box.
size_t GetLightShapeFaces(int cornerCount, const Vector3f* corners, Vector3f* outVertices, uint8_t* outCounts)
{
    static const int kPyramidFaces[5][4] = {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1}, {1, 2, 3, 4}};
    static const int kBoxFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                        {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const int(*faces)[4] = cornerCount == 5 ? kPyramidFaces : kBoxFaces;
    const size_t faceCount = cornerCount == 5 ? 5 : 6;
    for (size_t face = 0; face < faceCount; ++face) {
        uint8_t count = 0;
        for (int i = 0; i < 4 && faces[face][i] >= 0; ++i)
            outVertices[count++] = corners[faces[face][i]];
        outVertices += count;
        outCounts[face] = count;
    }
    return faceCount;
}

// Writes the rect of a spot or point light's shape on screen; false when it projects to nothing (or the shape
// outgrows the clipping buffers).
bool CalculateLightScreenRect(const LightState& state, const CameraCullingParameters& parameters, Rectf& outRect)
{
    Vector3f corners[8];
    const int cornerCount = GetLightShapeCorners(state, corners);
    if (cornerCount == 0)
        return false;
    const Plane plane = LightClippingPlane(parameters, state.m_Range);
    bool wholeShapeKept = true;
    for (int i = 0; i < cornerCount; ++i)
        wholeShapeKept = wholeShapeKept && plane.GetDistanceToPoint(corners[i]) >= 0.0f;
    Vector3f vertices[24];
    uint8_t counts[6];
    size_t polygonCount;
    if (wholeShapeKept) {
        // No face is cut: the corners, as one polygon that the plane keeps whole, give the same bounds with a
        // third of the projections.
        std::copy(corners, corners + cornerCount, vertices);
        counts[0] = static_cast<uint8_t>(cornerCount);
        polygonCount = 1;
    } else {
        polygonCount = GetLightShapeFaces(cornerCount, corners, vertices, counts);
    }
    MinMaxBounds bounds;
    if (!CalculateClippedScreenRect(vertices, counts, polygonCount, plane, parameters.worldToClip, bounds))
        return false;
    outRect = Rectf((bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f,
                    (bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f);
    return !(bounds.m_Max.x <= bounds.m_Min.x && bounds.m_Max.y <= bounds.m_Min.y);
}

// The visibility job's data; each batch writes only its own slice [start, start + count) of the lists.
struct LocalLightCullingJob
{
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    CameraCullingParameters parameters;
    const Vector4f* spheres;
    int32_t sphereCount;
    Light* const* lights;
    LocalLightCullingLists* lists;
    const CameraCullingInput* sceneParameters;
    const CameraCullingOutput* occlusion;
    JobRangeSlice batches[kMaxJobBatches];
    int32_t visibleCounts[kMaxJobBatches];
    int32_t fadingCounts[kMaxJobBatches];
    int32_t batchCount;
};

// The batch's visible lights that the camera's occlusion result does not prove hidden, in their order. The flag is
// read here: a camera found outside the data by its queries culls by the planes alone.
void NarrowBatchByOcclusion(LocalLightCullingJob& job, unsigned int batchIndex)
{
    const CameraCullingOutput* output = job.occlusion;
    OcclusionModuleInterface* bridge = GetOcclusionModuleInterface();
    if (!bridge || !output || !output->occlusionEnabled || !output->occlusionVisibility ||
        job.visibleCounts[batchIndex] == 0)
        return;
    const OcclusionLightSphereJob record{job.sceneParameters,
                                         job.spheres,
                                         job.sphereCount,
                                         job.lists->occlusionFlags.data(),
                                         output->occlusionVisibility,
                                         job.lists->visible.data()};
    const JobRangeSlice& batch = job.batches[batchIndex];
    const JobRangeSlice visible = {batch.start, job.visibleCounts[batchIndex], batch.total};
    job.visibleCounts[batchIndex] = std::clamp(bridge->CullLightSpheres(record, visible), 0, visible.count);
}

void CullLocalLightBatch(void* userData, unsigned int batchIndex)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    const JobRangeSlice& batch = job.batches[batchIndex];
    LocalLightCullingLists& lists = *job.lists;
    int32_t visible = batch.start;
    int32_t fading = batch.start;
    for (int32_t k = batch.start; k < batch.start + batch.count; ++k) {
        LightScreenRecord& record = lists.screenRecords[static_cast<size_t>(k)];
        record.valid = 0;
        const Vector4f& sphere = job.spheres[k];
        const float d = DistanceOutsidePlanes(Vector3f(sphere.x, sphere.y, sphere.z), job.planes, job.planeCount);
        const float r = sphere.w;
        if (r > d) {
            lists.visible[static_cast<size_t>(visible++)] = k;
            record.valid = CalculateLightScreenRect(job.lights[k]->GetState(), job.parameters, record.rect) ? 1 : 0;
        } else if (2.0f * r > d) {
            lists.fading[static_cast<size_t>(fading)] = k;
            lists.fadeValues[static_cast<size_t>(fading++)] = 1.0f - (d - r) / r;
        }
    }
    job.visibleCounts[batchIndex] = visible - batch.start;
    job.fadingCounts[batchIndex] = fading - batch.start;
    NarrowBatchByOcclusion(job, batchIndex);
}

void CombineLocalLightBatches(void* userData)
{
    LocalLightCullingJob* job = static_cast<LocalLightCullingJob*>(userData);
    LocalLightCullingLists& lists = *job->lists;
    size_t visible = 0;
    size_t fading = 0;
    for (int32_t b = 0; b < job->batchCount; ++b) {
        const size_t start = static_cast<size_t>(job->batches[b].start);
        for (int32_t i = 0; i < job->visibleCounts[b]; ++i)
            lists.visible[visible++] = lists.visible[start + static_cast<size_t>(i)];
        for (int32_t i = 0; i < job->fadingCounts[b]; ++i) {
            lists.fading[fading] = lists.fading[start + static_cast<size_t>(i)];
            lists.fadeValues[fading++] = lists.fadeValues[start + static_cast<size_t>(i)];
        }
    }
    lists.visible.resize_uninitialized(visible);
    lists.fading.resize_uninitialized(fading);
    lists.fadeValues.resize_uninitialized(fading);
    DeleteWithLabel(job, kMemTempJobAlloc);
}

// Depth range, world bounds and shadow range of one local record (rect and on-screen flag as given).
void FinishLocalRecord(const CameraCullingParameters& parameters, const LightState& state, const Vector4f& sphere,
                       ActiveLight& record)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    const float centreDepth = DepthAlong(parameters, centre);
    const float nearLimit = 1.001f * parameters.cameraNear;
    const float farLimit = 0.999f * parameters.cameraFar;
    float nearestDepth;
    if (state.m_Type == kLightSpot) {
        Vector3f corners[8];
        GetLightShapeCorners(state, corners);
        MinMaxBounds box;
        float minDepth = DepthAlong(parameters, corners[0]);
        float maxDepth = minDepth;
        for (int i = 0; i < 5; ++i) {
            const Vector3f& corner = corners[i];
            const float depth = DepthAlong(parameters, corner);
            minDepth = std::min(minDepth, depth);
            maxDepth = std::max(maxDepth, depth);
            box.Encapsulate(corner);
        }
        record.crossesNearPlane = minDepth <= nearLimit;
        record.crossesFarPlane = farLimit <= maxDepth;
        nearestDepth = std::max(minDepth, centreDepth - r);
        if (nearestDepth > parameters.cameraFar) {
            record.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            record.onScreen = false;
        }
        record.worldBounds = box.ToAABB();
    } else {
        nearestDepth = centreDepth - r;
        record.crossesNearPlane = centreDepth - kPointLightDepthReach * r <= nearLimit;
        record.crossesFarPlane = farLimit <= centreDepth + kPointLightDepthReach * r;
        record.worldBounds = AABB(centre, Vector3f(r, r, r));
    }

    bool inside = nearestDepth < parameters.shadowDistance && parameters.shadowDistance > parameters.cameraNear;
    if (inside && parameters.useShadowSphere) {
        const Sphere& shadow = parameters.shadowSphere;
        const float reach = shadow.radius + r;
        if (reach * reach < SqrMagnitude(centre - shadow.center))
            inside = false;
    }
    record.insideShadowRange = inside;
    if (record.bakeKind == kLightBakeMixed && !inside) {
        record.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        record.onScreen = false;
    }
}

void AppendLocalRecord(const CameraCullingParameters& parameters, const Light& light, int32_t index,
                       const Vector4f& sphere, bool onScreen, const Rectf& rect, float fade, ActiveLights& active)
{
    const LightState& state = light.GetState();
    ActiveLight record = MakeActiveLight(state);
    record.onScreen = onScreen;
    record.offScreen = !onScreen;
    record.screenRect = rect;
    record.lightIndex = index;
    record.worldPosition = state.GetWorldPosition();
    record.range = state.m_Range;
    record.fade = fade;
    FinishLocalRecord(parameters, state, sphere, record);
    active.lights.push_back(record);
}

bool RectHasArea(const Rectf& rect)
{
    return rect.width > kMinimumRectSize && rect.height > kMinimumRectSize;
}
} // namespace

void GatherCullableLights(dynamic_array<Light*>& directional, dynamic_array<Light*>& local,
                          dynamic_array<Vector4f>& boundingSpheres, dynamic_array<int32_t>& shadowFlags,
                          const CameraCullingParameters& parameters)
{
    LightRegistry* registry = GetLightRegistry();
    if (!registry)
        return;
    const size_t count = registry->GetCount();
    directional.reserve(count);
    local.reserve(count);
    boundingSpheres.reserve(count);
    shadowFlags.reserve(count);
    registry->ForEach([&](Light& light) {
        const LightState& state = light.GetState();
        if (!PassesLightFilters(state, true, parameters.cullingMask))
            return;
        switch (state.m_Type) {
        case kLightSpot:
        case kLightPoint:
            boundingSpheres.push_back(LocalLightBoundingSphere(state));
            local.push_back(&light);
            shadowFlags.push_back(CastsShadows(state) ? 1 : 0);
            break;
        case kLightDirectional:
            directional.push_back(&light);
            break;
        default:
            ReportMessage("Unsupported light type", 0, "", __LINE__, kReportError, light.GetInstanceID());
            break;
        }
    });
}

int FindMainLightIndex(Light* const* lights, int count)
{
    int found = -1;
    float best = -1.0f;
    for (int i = 0; i < count; ++i) {
        const LightState& state = lights[i]->GetState();
        if (state.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        const float importance = LightImportance(state) * (CastsShadows(state) ? kShadowCasterImportanceFactor : 1.0f);
        if (importance > best) {
            best = importance;
            found = i;
        }
    }
    return found;
}

void AddDirectionalLights(Light* const* lights, int count, ActiveLights& active)
{
    const size_t first = active.lights.size();
    const int main = FindMainLightIndex(lights, count);
    active.hasMainLight = main >= 0;
    active.hasDirectionalShadows = false;
    const auto append = [&](const LightState& state) {
        ActiveLight record = MakeActiveLight(state);
        active.lights.push_back(record);
        active.hasDirectionalShadows = active.hasDirectionalShadows || record.castsShadows;
    };
    if (main >= 0)
        append(lights[main]->GetState());
    for (int i = 0; i < count; ++i)
        if (i != main)
            append(lights[i]->GetState());
    active.directionalCount = static_cast<int32_t>(active.lights.size() - first);
}

void ScheduleLocalLightCulling(JobTicket& ticket, const JobTicket& dependency,
                               const CameraCullingInput& sceneParameters,
                               const dynamic_array<Vector4f>& boundingSpheres, const dynamic_array<Light*>& local,
                               LocalLightCullingLists& lists, const CameraCullingParameters& parameters,
                               const CameraCullingOutput* occlusion)
{
    ticket = JobTicket();
    const int32_t count = static_cast<int32_t>(std::min(local.size(), boundingSpheres.size()));
    lists.visible.clear();
    lists.fading.clear();
    lists.fadeValues.clear();
    lists.screenRecords.clear();
    lists.occlusionFlags.clear();
    if (count == 0)
        return;
    LocalLightCullingJob* job = NewWithLabel<LocalLightCullingJob>(kMemTempJobAlloc);
    if (!job)
        return;
    job->planeCount = std::clamp(sceneParameters.planeCount, 0, kMaxCullingPlanes);
    std::copy(sceneParameters.planes, sceneParameters.planes + job->planeCount, job->planes);
    job->parameters = parameters;
    job->spheres = boundingSpheres.data();
    job->sphereCount = count;
    job->lights = local.data();
    job->lists = &lists;
    job->sceneParameters = &sceneParameters;
    job->occlusion = occlusion;
    lists.occlusionFlags.resize_uninitialized(static_cast<size_t>(count));
    std::fill(lists.occlusionFlags.begin(), lists.occlusionFlags.end(), uint8_t(1));
    lists.visible.resize_uninitialized(static_cast<size_t>(count));
    lists.fading.resize_uninitialized(static_cast<size_t>(count));
    lists.fadeValues.resize_uninitialized(static_cast<size_t>(count));
    lists.screenRecords.resize_initialized(static_cast<size_t>(count));
    job->batchCount = SplitJobRange(job->batches, count, kMinimumLightsPerBatch);
    SubmitJobRangeAfter(ticket, CullLocalLightBatch, job, static_cast<unsigned int>(job->batchCount), dependency,
                        CombineLocalLightBatches);
}

void AddLocalActiveLights(const CameraCullingParameters& parameters, const dynamic_array<Light*>& local,
                          const dynamic_array<Vector4f>& boundingSpheres, LocalLightCullingLists& lists,
                          ActiveLights& active)
{
    const int types[2] = {kLightSpot, kLightPoint};
    int32_t* onScreenCounts[2] = {&active.onScreenSpotCount, &active.onScreenPointCount};
    int32_t* offScreenCounts[2] = {&active.offScreenSpotCount, &active.offScreenPointCount};
    const Rectf noRect(0.0f, 0.0f, 0.0f, 0.0f);
    // Lights whose shape projected to nothing still light objects, as off-screen lights at full strength.
    const size_t visibleCount = lists.visible.size();
    for (size_t i = 0; i < visibleCount; ++i) {
        const int32_t k = lists.visible[i];
        if (!lists.screenRecords[static_cast<size_t>(k)].valid) {
            lists.fading.push_back(k);
            lists.fadeValues.push_back(1.0f);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int type = types[pass];
        const size_t before = active.lights.size();
        for (size_t i = 0; i < visibleCount; ++i) {
            const size_t k = static_cast<size_t>(lists.visible[i]);
            const LightScreenRecord& screen = lists.screenRecords[k];
            if (local[k]->GetState().m_Type != type || !screen.valid || !RectHasArea(screen.rect))
                continue;
            AppendLocalRecord(parameters, *local[k], static_cast<int32_t>(k), boundingSpheres[k], true, screen.rect,
                              1.0f, active);
        }
        *onScreenCounts[pass] = static_cast<int32_t>(active.lights.size() - before);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const int type = types[pass];
        const size_t before = active.lights.size();
        for (size_t i = 0; i < lists.fading.size(); ++i) {
            const size_t k = static_cast<size_t>(lists.fading[i]);
            if (local[k]->GetState().m_Type != type)
                continue;
            AppendLocalRecord(parameters, *local[k], static_cast<int32_t>(k), boundingSpheres[k], false, noRect,
                              lists.fadeValues[i], active);
        }
        *offScreenCounts[pass] = static_cast<int32_t>(active.lights.size() - before);
    }
}

void CullLightsForCamera(const CameraCullingInput& sceneParameters, const CameraCullingParameters& parameters,
                         const JobTicket& dependency, ActiveLights& active, dynamic_array<Vector4f>& boundingSpheres,
                         const CameraCullingOutput* occlusion)
{
    ReleaseActiveLights(active);
    active = ActiveLights();
    boundingSpheres.clear();
    LightRegistry* registry = GetLightRegistry();
    if (!registry || registry->IsEmpty())
        return;

    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<int32_t> shadowFlags(kMemTempAlloc);
    GatherCullableLights(directional, local, boundingSpheres, shadowFlags, parameters);
    active.lights.reserve(directional.size() + local.size());
    AddDirectionalLights(directional.data(), static_cast<int>(directional.size()), active);

    LocalLightCullingLists lists;
    JobTicket ticket;
    ScheduleLocalLightCulling(ticket, dependency, sceneParameters, boundingSpheres, local, lists, parameters,
                              occlusion);
    WaitForJobTicket(ticket);
    AddLocalActiveLights(parameters, local, boundingSpheres, lists, active);
}

Light* FindBrightestDirectionalLight(bool applyCullingFilters)
{
    LightRegistry* registry = GetLightRegistry();
    if (!registry)
        return nullptr;
    dynamic_array<Light*> lights(kMemTempAlloc);
    registry->ForEach([&](Light& light) {
        const LightState& state = light.GetState();
        if (state.m_Type != kLightDirectional)
            return;
        if (applyCullingFilters && (state.m_CullingMask == 0 || !PassesLightFilters(state, false, 0)))
            return;
        lights.push_back(&light);
    });
    const int index = FindMainLightIndex(lights.data(), static_cast<int>(lights.size()));
    return index >= 0 ? lights[static_cast<size_t>(index)] : nullptr;
}

void ReleaseActiveLights(ActiveLights& active)
{
    for (ActiveLight& record : active.lights) {
        if (record.state)
            record.state->Release();
        record.state = nullptr;
    }
    active.lights.clear();
}
