#include "Runtime/Culling/PerObjectLights.h"

#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <algorithm>
#include <cmath>

float LightAttenuation(float sqrDistance, float sqrRange)
{
    if (!(sqrRange > 0.0f))
        return 0.0f;
    return 1.0f / (1.0f + 25.0f * sqrDistance / sqrRange);
}

bool IsNodeOutsideSpotLight(const ActiveLight& light, const AABB& localBounds, const Matrix4x4f& localToWorld)
{
    const float nearPlane = std::max(light.range * 0.00001f, 0.0001f);
    Matrix4x4f projection;
    projection.SetPerspective(light.spotAngle, 1.0f, nearPlane, light.range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionFlip, lightClip, objectClip;
    MultiplyMatrices4x4(&projection, &flip, &projectionFlip);
    MultiplyMatrices4x4(&projectionFlip, &light.worldToLight, &lightClip);
    MultiplyMatrices4x4(&lightClip, &localToWorld, &objectClip);
    Plane planes[6];
    ExtractProjectionPlanes(objectClip, planes);
    return !IntersectAABBPlanes(localBounds, planes, 6);
}

namespace {
float RenderModeBias(int renderMode)
{
    if (renderMode == kLightRenderModeImportant)
        return 1000.0f;
    if (renderMode == kLightRenderModeNotImportant)
        return -1000.0f;
    return 0.0f;
}

float LocalLightImportance(const ActiveLight& light, const AABB& worldBounds)
{
    const Vector3f delta = worldBounds.m_Center - light.worldPosition;
    return light.importance * LightAttenuation(Dot(delta, delta), light.range * light.range);
}

bool SpotLightReaches(const ActiveLight& light, const VisibleObject& object)
{
    return IntersectAABBAABB(light.worldBounds, object.worldAABB) &&
           !IsNodeOutsideSpotLight(light, object.localAABB, object.worldMatrix);
}

bool PointLightReaches(const ActiveLight& light, const VisibleObject& object)
{
    const Sphere sphere(light.worldPosition, light.range);
    return IntersectAABBSphere(object.worldAABB, sphere) &&
           IntersectSphereTransformedAABB(object.localAABB, object.worldMatrix, object.transformType, sphere);
}

// Lists hold a handful of lights; an insertion sort keeps equal importances in light order and, unlike
// std::sort, stays well behaved should a bad light value produce a NaN.
void SortByImportance(LightImportancePair* pairs, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        const LightImportancePair pair = pairs[i];
        size_t j = i;
        while (j > 0 && pairs[j - 1].importance < pair.importance) {
            pairs[j] = pairs[j - 1];
            --j;
        }
        pairs[j] = pair;
    }
}
} // namespace

void CullLightsForObject(VisibleObject& object, const ActiveLights& lights, uint32_t layerBit, bool skipMixed,
                         std::vector<LightImportancePair>& outPairs)
{
    const int32_t groupSizes[5] = {lights.directionalCount, lights.onScreenSpotCount, lights.onScreenPointCount,
                                   lights.offScreenSpotCount, lights.offScreenPointCount};
    const size_t first = outPairs.size();
    const int32_t available = static_cast<int32_t>(lights.lights.size());
    bool additional = false;
    int32_t index = 0;
    for (int group = 0; group < 5; ++group) {
        const int32_t end = std::min(index + std::max(groupSizes[group], 0), available);
        for (; index < end; ++index) {
            const ActiveLight& light = lights.lights[static_cast<size_t>(index)];
            if ((light.cullingMask & layerBit) == 0 || (skipMixed && light.bakeKind == kLightBakeMixed))
                continue;
            const bool spot = group == 1 || group == 3;
            float importance;
            if (group == 0)
                importance = light.importance * (light.castsShadows ? 16.0f : 1.0f);
            else if (spot ? SpotLightReaches(light, object) : PointLightReaches(light, object))
                importance = LocalLightImportance(light, object.worldAABB);
            else
                continue;
            outPairs.push_back(LightImportancePair{index, importance + RenderModeBias(light.renderMode)});
            additional = additional || group >= 3;
        }
    }
    SortByImportance(outPairs.data() + first, outPairs.size() - first);
    object.hasAdditionalLights = additional ? 1 : 0;
}

bool MaterialNeedsForwardLights(const Material* material, int renderingPath)
{
    if (renderingPath != 2 && renderingPath != 3)
        return true;
    if (!material)
        material = Material::GetDefaultMaterial();
    if (!material || material->GetActualRenderQueue() > 2500)
        return true;
    const ParsedShader* parsed = material->GetShader().parsed;
    const int active = parsed ? parsed->GetActiveSubShaderIndex() : -1;
    if (active < 0 || active >= parsed->GetSubShaderCount())
        return true;
    // The shader area numbers the deferred passes' paths 3 (light pre-pass) and 4 (deferred shading).
    const int deferredPath = renderingPath == 2 ? 3 : 4;
    return (parsed->GetSubShader(active).renderPathMask & (1 << deferredPath)) == 0;
}

bool ObjectNeedsForwardLights(const VisibleObject& object, int renderingPath)
{
    if (renderingPath != 2 && renderingPath != 3)
        return true;
    if (!object.source)
        return false;
    const int count = object.source->GetMaterialCount();
    for (int i = 0; i < count; ++i) {
        Object* found = FindObjectInInstanceIDMap(object.source->GetMaterialInstanceID(i));
        const Material* material =
            found && found->GetClassID() == Material::kClassID ? static_cast<const Material*>(found) : nullptr;
        if (MaterialNeedsForwardLights(material, renderingPath))
            return true;
    }
    return false;
}

namespace {
struct LightCullingJob
{
    int32_t renderingPath;
    VisibleObject* objects;
    const ActiveLights* lights;
    PerObjectLightLists* out;
    bool hasLightProbes;
    bool hasProbeVolumes;
    std::vector<uint8_t> needsLights;
    JobRangeSlice batches[kMaxJobBatches];
    std::vector<LightImportancePair> batchPairs[kMaxJobBatches];
    int32_t batchCount;
};

bool SkipsMixedLights(const LightCullingJob& job, const RenderNodeSource* source)
{
    if (!source)
        return false;
    const bool lightmapped =
        source->m_LightmapIndex != kNoLightmapIndex && source->m_LightmapIndex != kNoLightmapIndexForProbes;
    return lightmapped ||
           (job.renderingPath != 0 && IsProbeLitNotLightmapped(*source, job.hasLightProbes, job.hasProbeVolumes));
}

void PerObjectLightCullingJob(void* userData, unsigned int batchIndex)
{
    LightCullingJob& job = *static_cast<LightCullingJob*>(userData);
    const JobRangeSlice& batch = job.batches[batchIndex];
    std::vector<LightImportancePair>& pairs = job.batchPairs[batchIndex];
    pairs.reserve(static_cast<size_t>(batch.count) * 5);
    for (int32_t k = batch.start; k < batch.start + batch.count; ++k) {
        VisibleObject& object = job.objects[k];
        job.out->offsets[static_cast<size_t>(k)] = static_cast<int32_t>(pairs.size());
        if (!job.needsLights[static_cast<size_t>(k)]) {
            object.hasAdditionalLights = 0;
            continue;
        }
        const int layer = object.source ? object.source->GetLayer() : 0;
        const uint32_t layerBit = layer >= 0 && layer < 32 ? 1u << layer : 0u;
        CullLightsForObject(object, *job.lights, layerBit, SkipsMixedLights(job, object.source), pairs);
    }
}

void MergePerObjectLightLists(void* userData)
{
    LightCullingJob* job = static_cast<LightCullingJob*>(userData);
    std::vector<LightImportancePair>& pairs = job->out->pairs;
    pairs.clear();
    for (int32_t b = 0; b < job->batchCount; ++b) {
        const int32_t shift = static_cast<int32_t>(pairs.size());
        const JobRangeSlice& batch = job->batches[b];
        for (int32_t k = batch.start; k < batch.start + batch.count; ++k)
            job->out->offsets[static_cast<size_t>(k)] += shift;
        pairs.insert(pairs.end(), job->batchPairs[b].begin(), job->batchPairs[b].end());
    }
    job->out->offsets.back() = static_cast<int32_t>(pairs.size());
    DeleteWithLabel(job, kMemTempJobAlloc);
}
} // namespace

bool SchedulePerObjectLightCulling(JobTicket& ticket, int renderingPath, VisibleObject* objects, int32_t objectCount,
                                   const ActiveLights& lights, PerObjectLightLists& out, bool hasLightProbes,
                                   bool hasProbeVolumes)
{
    out.pairs.clear();
    const int32_t lightCount = static_cast<int32_t>(lights.lights.size());
    out.offsets.assign(static_cast<size_t>(std::max(objectCount, 0)) + 1, 0);
    if (objectCount <= 0 || !objects || lightCount == 0)
        return false;

    LightCullingJob* job = NewWithLabel<LightCullingJob>(kMemTempJobAlloc);
    if (!job)
        return false;
    job->renderingPath = renderingPath;
    job->objects = objects;
    job->lights = &lights;
    job->out = &out;
    job->hasLightProbes = hasLightProbes;
    job->hasProbeVolumes = hasProbeVolumes;
    job->needsLights.resize(static_cast<size_t>(objectCount));
    for (int32_t k = 0; k < objectCount; ++k)
        job->needsLights[static_cast<size_t>(k)] = ObjectNeedsForwardLights(objects[k], renderingPath) ? 1 : 0;

    // About kLightPairsPerJob object-light pairs a job, at least one object a batch.
    const int64_t pairs = static_cast<int64_t>(objectCount) * lightCount;
    const int64_t wanted = std::max<int64_t>(1, (pairs + kLightPairsPerJob - 1) / kLightPairsPerJob);
    const int32_t perBatch = static_cast<int32_t>(std::max<int64_t>(1, objectCount / wanted));
    job->batchCount = SplitJobRange(job->batches, objectCount, perBatch);
    SubmitJobRange(ticket, PerObjectLightCullingJob, job, static_cast<unsigned int>(job->batchCount),
                   MergePerObjectLightLists);
    return true;
}
