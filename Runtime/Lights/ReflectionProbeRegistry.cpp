#include "Runtime/Lights/ReflectionProbeRegistry.h"

#include "Runtime/Culling/ProbeSampling.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace {
ReflectionProbeRegistry* g_Registry = nullptr;
ReflectionProbeCaptureFunctions g_Capture;

constexpr float kMinVolume = 0.00001f;

int ReflectionBounces()
{
    const RenderSettings* settings = RenderSettings::Instance();
    return settings ? settings->GetReflectionBounces() : 1;
}

uint32_t TextureIDOf(const Texture* texture)
{
    if (!texture)
        texture = GetBlackCubeTexture();
    return texture ? static_cast<uint32_t>(texture->GetDeviceTextureId()) : 0u;
}

bool Contains(const AABB& outer, const AABB& inner)
{
    const Vector3f omin = outer.GetMin(), omax = outer.GetMax(), imin = inner.GetMin(), imax = inner.GetMax();
    return imin.x >= omin.x && imin.y >= omin.y && imin.z >= omin.z && imax.x <= omax.x && imax.y <= omax.y &&
           imax.z <= omax.z;
}

AABB Enclose(const AABB& a, const AABB& b)
{
    const Vector3f amin = a.GetMin(), amax = a.GetMax(), bmin = b.GetMin(), bmax = b.GetMax();
    const Vector3f min(std::min(amin.x, bmin.x), std::min(amin.y, bmin.y), std::min(amin.z, bmin.z));
    const Vector3f max(std::max(amax.x, bmax.x), std::max(amax.y, bmax.y), std::max(amax.z, bmax.z));
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

struct ProbeCandidate
{
    int index = 0;
    float volume = 0.0f;
    int importance = 0;
    Vector3f center;
};

// Higher importance, then clearly larger overlap, then the box centre nearer to c.
struct ProbeCandidateLess
{
    Vector3f c;
    bool operator()(const ProbeCandidate& a, const ProbeCandidate& b) const
    {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.volume - b.volume;
        if (difference * difference > kMinVolume)
            return a.volume > b.volume;
        return SqrMagnitude(a.center - c) < SqrMagnitude(b.center - c);
    }
};

void SortCandidates(dynamic_array<ProbeCandidate>& candidates, const Vector3f& c)
{
    std::sort(candidates.begin(), candidates.end(), ProbeCandidateLess{c});
}

Hash128 ProbeKey(const ReflectionProbe& probe)
{
    Hash128 hash;
    const auto add = [&hash](const void* bytes, size_t size) {
        SpookyHash128(bytes, size, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    };
    const int32_t gpu = g_Capture.activeGPUIndex ? g_Capture.activeGPUIndex() : 0;
    const int32_t type = probe.m_Type, resolution = probe.m_Resolution, space = GetActiveColorSpace();
    const uint8_t hdr = probe.m_HDR ? 1 : 0;
    const uint8_t srgb = space == kLinearColorSpace && !probe.m_HDR ? 1 : 0;
    add(&gpu, sizeof gpu);
    add(&type, sizeof type);
    add(&resolution, sizeof resolution);
    add(&hdr, 1);
    add(&space, sizeof space);
    add(&srgb, 1);
    return hash;
}
} // namespace

void SetReflectionProbeCaptureFunctions(const ReflectionProbeCaptureFunctions& functions)
{
    g_Capture = functions;
}

const ReflectionProbeCaptureFunctions& GetReflectionProbeCaptureFunctions()
{
    return g_Capture;
}

ReflectionProbeRegistry* GetReflectionProbeRegistry()
{
    return g_Registry;
}

void CreateReflectionProbeRegistry()
{
    if (!g_Registry)
        g_Registry = new ReflectionProbeRegistry();
    SetReflectionProbeBlendFunction([](const AABB& bounds, int anchorID, int usage, ReflectionProbeBlendData& out) {
        g_Registry->ComputeBlendData(bounds, anchorID, usage, out);
    });
}

void DestroyReflectionProbeRegistry()
{
    SetReflectionProbeBlendFunction(nullptr);
    delete g_Registry;
    g_Registry = nullptr;
}

Vector4f GetTextureHDRDecodeValues(const Texture* texture, float intensity)
{
    if (!texture)
        return ComputeTextureHDRDecodeValues(0, false);
    Vector4f values =
        ComputeTextureHDRDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace() != 0);
    values.x *= intensity;
    return values;
}

float ComputeBoundsIntersectionVolume(const AABB& a, const AABB& b)
{
    const Vector3f amin = a.GetMin(), amax = a.GetMax(), bmin = b.GetMin(), bmax = b.GetMax();
    for (int axis = 0; axis < 3; ++axis)
        if (amin[axis] > bmax[axis] || bmin[axis] > amax[axis])
            return -1.0f;
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
        volume *= std::min(amax[axis], bmax[axis]) - std::max(amin[axis], bmin[axis]);
    // A NaN box gives a NaN volume, which the callers' "greater than 0" drops.
    return volume <= kMinVolume ? kMinVolume : volume;
}

float CalculateProbeBlendFactor(const AABB& bounds, const AABB& box0, float volume0, int importance0, const AABB& box1,
                                float volume1, int importance1, int usage)
{
    const Vector3f e = bounds.m_Extent;
    const float v = std::max((2.0f * e.x) * (2.0f * e.y) * (2.0f * e.z), kMinVolume);
    if (volume1 > 0.0f) {
        if (importance1 < importance0)
            return volume0 / v;
        if (Contains(box1, box0))
            return volume0 / v;
        if (Contains(box0, box1))
            return 1.0f - volume1 / v;
        return volume0 / (volume0 + volume1);
    }
    if (usage == 2)
        return std::clamp(volume0 / v, 0.0f, 1.0f);
    return 1.0f;
}

ReflectionProbe* FindAnchorProbe(Transform* anchor, AABB& bounds)
{
    if (!anchor)
        return nullptr;
    const GameObject* gameObject = anchor->GetGameObjectPtr();
    if (gameObject)
        if (auto* probe = static_cast<ReflectionProbe*>(gameObject->FindComponentExactClass(ReflectionProbe::kClassID)))
            if (probe->m_Type == kReflectionProbeCube && probe->m_RegistryIndex != -1)
                return probe;
    // No terrain module reports terrain bounds here: a terrain anchor moves the bounds like any other.
    bounds.m_Center = anchor->GetPosition();
    return nullptr;
}

ReflectionProbeRegistry::ReflectionProbeRegistry()
{
    RebuildProbeData();
}

ReflectionProbeRegistry::~ReflectionProbeRegistry()
{
    ReleaseTexturePool(false);
}

void ReflectionProbeRegistry::SetDefaultReflection(int textureID, float intensity)
{
    m_DefaultTextureID = textureID;
    m_DefaultIntensity = intensity;
    RebuildProbeData();
}

Texture* ReflectionProbeRegistry::GetDefaultReflectionTexture() const
{
    if (Texture* texture = PPtr<Texture>(m_DefaultTextureID).Resolve())
        return texture;
    return GetBlackCubeTexture();
}

Vector4f ReflectionProbeRegistry::GetDefaultReflectionHDRDecodeValues() const
{
    return GetTextureHDRDecodeValues(GetDefaultReflectionTexture(), m_DefaultIntensity);
}

void ReflectionProbeRegistry::AddProbe(ReflectionProbe& probe)
{
    if (!HasProbe(probe))
        m_Probes.push_back(&probe);
}

bool ReflectionProbeRegistry::HasProbe(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbeRegistry::RemoveProbe(ReflectionProbe& probe)
{
    probe.m_RegistryIndex = -1;
    auto found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (found != m_Probes.end()) {
        *found = m_Probes.back();
        m_Probes.pop_back();
    }
    const auto mine = [&probe](const ReflectionProbeJob& job) { return job.probe == &probe; };
    m_ImmediateJobs.erase(std::remove_if(m_ImmediateJobs.begin(), m_ImmediateJobs.end(), mine), m_ImmediateJobs.end());
    m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin(), m_TimeSlicedJobs.end(), mine),
                           m_TimeSlicedJobs.end());
    if (probe.m_InFlight)
        probe.m_InFlight->free = true;
    probe.m_InFlight = nullptr;
}

void ReflectionProbeRegistry::RebuildProbeData()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CubeMinMax.clear();
    m_CubeMinMax.reserve(m_Probes.size());
    m_CubeBounds.reserve(m_Probes.size());
    m_CubeData.reserve(m_Probes.size());
    ReflectionProbeShaderData fallback;
    fallback.boxExtent = kInfinityVector3f;
    const Texture* texture = PPtr<Texture>(m_DefaultTextureID).Resolve();
    fallback.textureID = TextureIDOf(texture);
    fallback.hdrDecodeValues = GetTextureHDRDecodeValues(texture, m_DefaultIntensity);
    m_DefaultBlendData.probes[0] = m_DefaultBlendData.probes[1] = fallback;
    m_DefaultBlendData.probe0Weight = 0.0f;
    int cards = 0;
    for (ReflectionProbe* probe : m_Probes) {
        if (probe->m_Type == kReflectionProbeCube) {
            m_CubeBounds.push_back(AABB());
            m_CubeData.push_back(CubeProbeData());
            m_CubeMinMax.push_back(MinMaxBounds());
            UpdateProbeData(*probe, static_cast<int>(m_CubeBounds.size() - 1));
        } else {
            probe->m_RegistryIndex = cards++;
        }
    }
}

void ReflectionProbeRegistry::UpdateProbeData(ReflectionProbe& probe, int index)
{
    probe.m_RegistryIndex = index;
    if (index < 0 || static_cast<size_t>(index) >= m_CubeBounds.size() || probe.m_Type != kReflectionProbeCube)
        return;
    m_CubeBounds[static_cast<size_t>(index)] = probe.GetWorldBounds();
    m_CubeMinMax[static_cast<size_t>(index)] = MinMaxBounds(m_CubeBounds[static_cast<size_t>(index)]);
    CubeProbeData& data = m_CubeData[static_cast<size_t>(index)];
    const Vector3f position = probe.GetPosition();
    data.positionAndBoxProjection = Vector4f(position.x, position.y, position.z, probe.m_BoxProjection ? 1.0f : 0.0f);
    data.importance = probe.m_Importance;
    SetProbeDataTexture(probe, probe.GetTexture());
}

void ReflectionProbeRegistry::SetProbeDataTexture(ReflectionProbe& probe, Texture* texture)
{
    const int index = probe.m_RegistryIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_CubeData.size() || probe.m_Type != kReflectionProbeCube)
        return;
    CubeProbeData& data = m_CubeData[static_cast<size_t>(index)];
    data.textureID = TextureIDOf(texture);
    data.hdrDecodeValues = GetTextureHDRDecodeValues(texture, probe.m_IntensityMultiplier);
}

ReflectionProbeShaderData ReflectionProbeRegistry::Entry(size_t index) const
{
    const CubeProbeData& data = m_CubeData[index];
    ReflectionProbeShaderData entry;
    entry.boxCenter = m_CubeBounds[index].m_Center;
    entry.boxExtent = m_CubeBounds[index].m_Extent;
    entry.textureID = data.textureID;
    entry.hdrDecodeValues = data.hdrDecodeValues;
    const Vector4f& p = data.positionAndBoxProjection;
    entry.probePosition = Vector3f(p.x, p.y, p.z);
    entry.boxProjection = p.w;
    return entry;
}

void ReflectionProbeRegistry::ComputeBlendData(const AABB& rendererBounds, int anchorID, int usage,
                                               ReflectionProbeBlendData& out) const
{
    AABB bounds = rendererBounds;
    ReflectionProbe* anchorProbe =
        anchorID != 0 ? FindAnchorProbe(PPtr<Transform>(anchorID).Resolve(), bounds) : nullptr;
    if (m_CubeBounds.empty()) {
        out = m_DefaultBlendData;
        return;
    }
    // Only the best two count: one pass keeps them in candidate order, with no list to fill and sort.
    ProbeCandidate best[2];
    int found = 0;
    if (anchorProbe && static_cast<size_t>(anchorProbe->m_RegistryIndex) < m_CubeBounds.size()) {
        const int index = anchorProbe->m_RegistryIndex;
        best[0] = {index, 1.0f, anchorProbe->m_Importance, m_CubeBounds[static_cast<size_t>(index)].m_Center};
        found = 1;
        usage = 3;
    } else {
        const ProbeCandidateLess less{bounds.m_Center};
        const Vector3f rmin = bounds.GetMin(), rmax = bounds.GetMax();
        for (size_t i = 0; i < m_CubeMinMax.size(); ++i) {
            // The overlap volume of ComputeBoundsIntersectionVolume, with the boxes' corners kept from the rebuild.
            const MinMaxBounds& box = m_CubeMinMax[i];
            const float dx = std::min(box.m_Max.x, rmax.x) - std::max(box.m_Min.x, rmin.x);
            const float dy = std::min(box.m_Max.y, rmax.y) - std::max(box.m_Min.y, rmin.y);
            const float dz = std::min(box.m_Max.z, rmax.z) - std::max(box.m_Min.z, rmin.z);
            if (!(dx >= 0.0f && dy >= 0.0f && dz >= 0.0f))
                continue;
            const float product = dx * dy * dz;
            const float volume = product <= kMinVolume ? kMinVolume : product;
            if (!(volume > 0.0f))
                continue;
            const ProbeCandidate candidate{static_cast<int>(i), volume, m_CubeData[i].importance,
                                           m_CubeBounds[i].m_Center};
            if (found == 0 || less(candidate, best[0])) {
                best[1] = best[0];
                best[0] = candidate;
            } else if (found == 1 || less(candidate, best[1])) {
                best[1] = candidate;
            }
            found = std::min(found + 1, 2);
        }
    }
    if (found == 0) {
        out = m_DefaultBlendData;
        return;
    }
    const ProbeCandidate& first = best[0];
    out.probes[0] = Entry(static_cast<size_t>(first.index));
    out.probes[1] = found > 1 ? Entry(static_cast<size_t>(best[1].index)) : m_DefaultBlendData.probes[1];
    if (usage == 3) {
        out.probe0Weight = 1.0f;
    } else {
        const bool two = found > 1;
        out.probe0Weight =
            CalculateProbeBlendFactor(bounds, m_CubeBounds[static_cast<size_t>(first.index)], first.volume,
                                      first.importance, two ? m_CubeBounds[static_cast<size_t>(best[1].index)] : AABB(),
                                      two ? best[1].volume : 0.0f, two ? best[1].importance : -1, usage);
    }
    for (ReflectionProbeShaderData& entry : out.probes)
        if (entry.boxProjection > 0.0f) {
            const AABB box = Enclose(AABB(entry.boxCenter, entry.boxExtent), bounds);
            entry.boxCenter = box.m_Center;
            entry.boxExtent = box.m_Extent;
        }
}

void ReflectionProbeRegistry::GetClosestProbes(const AABB& rendererBounds, Transform* anchor, int usage,
                                               dynamic_array<ProbeWeight>& out) const
{
    if (usage == 0)
        return;
    out.clear_dealloc();
    AABB bounds = rendererBounds;
    if (ReflectionProbe* anchorProbe = FindAnchorProbe(anchor, bounds)) {
        out.push_back({anchorProbe, 1.0f});
        return;
    }
    dynamic_array<ProbeCandidate> candidates(kMemTempAlloc);
    for (size_t i = 0; i < m_Probes.size(); ++i) {
        const AABB box = m_Probes[i]->GetWorldBounds();
        const float volume = ComputeBoundsIntersectionVolume(box, bounds);
        if (volume > 0.0f)
            candidates.push_back({static_cast<int>(i), volume, m_Probes[i]->m_Importance, box.m_Center});
    }
    SortCandidates(candidates, bounds.m_Center);
    if (candidates.empty())
        return;
    for (const ProbeCandidate& candidate : candidates)
        out.push_back({m_Probes[static_cast<size_t>(candidate.index)], 0.0f});
    if (usage == 3) {
        out[0].weight = 1.0f;
        return;
    }
    const ProbeCandidate& first = candidates[0];
    const bool two = candidates.size() > 1;
    const AABB box0 = out[0].probe->GetWorldBounds();
    const AABB box1 = two ? out[1].probe->GetWorldBounds() : AABB();
    out[0].weight =
        CalculateProbeBlendFactor(bounds, box0, first.volume, first.importance, box1, two ? candidates[1].volume : 0.0f,
                                  two ? candidates[1].importance : -1, usage);
    if (two)
        out[1].weight = 1.0f - out[0].weight;
}

// ---- Real-time rendering ----

void ReflectionProbeRegistry::AddJob(const ReflectionProbeJob& job)
{
    if (!job.probe || !HasProbe(*job.probe))
        return;
    if (job.step == 3) {
        for (const ReflectionProbeJob& queued : m_ImmediateJobs)
            if (queued.probe == job.probe)
                return;
        m_ImmediateJobs.push_back(job);
        job.probe->m_RenderInProgress = true;
        return;
    }
    m_TimeSlicedJobs.push_back(job);
}

void ReflectionProbeRegistry::Update()
{
    for (size_t i = 0; i < m_Probes.size(); ++i) {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.m_RefreshMode == kRefreshEveryFrame && probe.m_Mode == kReflectionProbeRealtime)
            probe.RenderProbe(probe.m_TimeSlicingMode, 0);
    }
    RebuildProbeData();
    ProcessJobs();
}

bool ReflectionProbeRegistry::ProcessJobs()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    const bool realtime = level && level->realtimeReflectionProbes;
    m_LastRealtimeFlag = realtime ? 1 : 0;
    // Without cube render targets the captures cannot run: the jobs wait as with real-time probes off.
    if (!realtime || !g_Capture.canCapture || !g_Capture.canCapture())
        return false;
    dynamic_array<ReflectionProbeJob> immediate(kMemTempAlloc);
    std::swap(immediate, m_ImmediateJobs);
    for (const ReflectionProbeJob& job : immediate)
        ExecuteJob(job);
    if (m_TimeSlicedJobs.empty())
        return false;
    const ReflectionProbeJob job = m_TimeSlicedJobs.front();
    m_TimeSlicedJobs.pop_front();
    ExecuteJob(job);
    return job.step == 2;
}

void ReflectionProbeRegistry::ExecuteJob(const ReflectionProbeJob& job)
{
    ReflectionProbe& probe = *job.probe;
    const int bounces = ReflectionBounces();
    switch (job.step) {
    case 0:
        RenderFaces(probe, job.faceMask);
        break;
    case 1:
        Convolve(probe, 1, 1, false);
        break;
    case 2:
        Convolve(probe, 2, -1, true);
        CompleteRender(probe);
        break;
    case 3:
        // With 0 bounces nothing renders; the flag is cleared so a later request can schedule again.
        if (bounces <= 0)
            probe.m_RenderInProgress = false;
        for (int bounce = 0; bounce < bounces; ++bounce) {
            RenderFaces(probe, 63);
            Convolve(probe, 1, 1, false);
            Convolve(probe, 2, -1, true);
            CompleteRender(probe);
        }
        break;
    default:
        break;
    }
}

ReflectionProbeRenderTextures& ReflectionProbeRegistry::AcquireRenderTextures(ReflectionProbe& probe)
{
    if (probe.m_InFlight)
        return *probe.m_InFlight;
    const Hash128 key = ProbeKey(probe);
    for (ReflectionProbeRenderTextures* entry : m_TexturePool)
        if (entry->free && entry->key == key) {
            entry->free = false;
            probe.m_InFlight = entry;
            return *entry;
        }
    auto* entry = new ReflectionProbeRenderTextures();
    entry->key = key;
    entry->free = false;
    if (g_Capture.createTexture) {
        entry->target = g_Capture.createTexture(probe);
        entry->scratch = g_Capture.createTexture(probe);
    }
    entry->ownsTextures = true;
    m_TexturePool.push_back(entry);
    probe.m_InFlight = entry;
    return *entry;
}

void ReflectionProbeRegistry::RenderFaces(ReflectionProbe& probe, int faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        for (ReflectionProbe* other : m_Probes)
            SetProbeDataTexture(*other, nullptr);
    ReflectionProbeRenderTextures& textures = AcquireRenderTextures(probe);
    if (textures.target && g_Capture.renderFaces &&
        (probe.m_Type == kReflectionProbeCube || probe.m_Type == kReflectionProbeCard))
        g_Capture.renderFaces(probe, *textures.target, faceMask);
    if (oneBounce)
        RebuildProbeData();
}

void ReflectionProbeRegistry::Convolve(ReflectionProbe& probe, int firstMip, int lastMip, bool finish)
{
    ReflectionProbeRenderTextures& textures = AcquireRenderTextures(probe);
    if (textures.target && textures.scratch && g_Capture.convolveMips)
        g_Capture.convolveMips(*textures.target, *textures.scratch, firstMip, lastMip, finish);
}

void ReflectionProbeRegistry::CompleteRender(ReflectionProbe& probe)
{
    ReflectionProbeRenderTextures& textures = AcquireRenderTextures(probe);
    if (Texture* destination = PPtr<Texture>(probe.m_TargetTexture).Resolve()) {
        if (textures.target && g_Capture.copyCube)
            g_Capture.copyCube(*textures.target, *destination);
        if (probe.m_RealtimeTexture && g_Capture.destroyTexture)
            g_Capture.destroyTexture(probe.m_RealtimeTexture);
        probe.m_RealtimeTexture = nullptr;
        probe.m_RealtimeTextureValid = false;
    } else {
        if (!probe.m_RealtimeTexture && g_Capture.createTexture)
            probe.m_RealtimeTexture = g_Capture.createTexture(probe);
        if (probe.m_RealtimeTexture && textures.target && g_Capture.copyCube)
            g_Capture.copyCube(*textures.target, *probe.m_RealtimeTexture);
        probe.m_RealtimeTextureValid = probe.m_RealtimeTexture != nullptr;
    }
    probe.m_RenderInProgress = false;
    probe.m_LastFinishedFrame = GetTimeManager().GetFrameCount();
    UpdateProbeData(probe, probe.m_RegistryIndex);
    probe.m_Dirty = false;
    textures.free = true;
    probe.m_InFlight = nullptr;
}

void ReflectionProbeRegistry::ReleaseTexturePool(bool destroyTextures)
{
    // Probes forget entries that are about to go, and their steps that would use them.
    for (ReflectionProbe* probe : m_Probes)
        if (probe->m_InFlight) {
            probe->m_InFlight = nullptr;
            probe->m_RenderInProgress = false;
            const auto mine = [probe](const ReflectionProbeJob& job) { return job.probe == probe; };
            m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin(), m_TimeSlicedJobs.end(), mine),
                                   m_TimeSlicedJobs.end());
        }
    for (ReflectionProbeRenderTextures* entry : m_TexturePool) {
        if (destroyTextures && entry->ownsTextures && g_Capture.destroyTexture) {
            if (entry->target)
                g_Capture.destroyTexture(entry->target);
            if (entry->scratch)
                g_Capture.destroyTexture(entry->scratch);
        }
        delete entry;
    }
    m_TexturePool.clear_dealloc();
}
