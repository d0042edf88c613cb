#include "Runtime/Culling/CullingGroupRegistry.h"

#include "Runtime/Culling/OcclusionModuleInterface.h"
#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constinit RuntimeStatic<CullingGroupRegistry> g_CullingGroupRegistry(kMemCulling, 16, "Culling",
                                                                     "CullingGroupRegistry");
StartupRegistrar g_CullingGroupRegistryEntry(RuntimeStatic<CullingGroupRegistry>::Create,
                                             RuntimeStatic<CullingGroupRegistry>::Destroy, 0, &g_CullingGroupRegistry);

static_assert(sizeof(Sphere) == 16, "the script's spheres are four floats");

enum SphereOperations : uint8_t
{
    kSphereVisibility = 1,
    kSphereDistances = 2,
};

// One group's part of a camera's pass, as its jobs read it.
struct alignas(64) SphereJobRecord
{
    const Sphere* spheres;
    uint8_t* states;
    const CullingBandThreshold* thresholds;
    Vector3f origin;
    int32_t sphereCount;
    int32_t thresholdCount;
    // Where the group's spheres start in the run of all groups' spheres that the jobs cut.
    int64_t firstSphere;
    uint8_t operations;
    uint8_t cutBeyondLastDistance;
};
static_assert(sizeof(SphereJobRecord) == 64, "one cache line per group");

struct SphereJobData
{
    SphereJobRecord* records = nullptr;
    int32_t recordCount = 0;
    int64_t totalSpheres = 0;
    int64_t spheresPerJob = 0;
    // Each plane in all four lanes: the four-sphere test reads them without broadcasting.
    SimdPlaneGroup planeLanes[kMaxCullingPlanes];
    int32_t planeCount = 0;
    OcclusionModuleInterface* occlusion = nullptr;
    const VisibleDepthBuffer* occlusionBuffer = nullptr;
    // Read when the job runs: a camera found outside the data by its queries falls back to the planes.
    const uint8_t* occlusionEnabled = nullptr;
    std::atomic<int>* jobsRun = nullptr;
};

void BroadcastPlanes(const CameraCullingInput& input, SphereJobData& data)
{
    data.planeCount = std::clamp(input.planeCount, 0, kMaxCullingPlanes);
    for (int p = 0; p < data.planeCount; ++p) {
        const Plane& plane = input.planes[p];
        for (int lane = 0; lane < 4; ++lane) {
            data.planeLanes[p].normalX[lane] = plane.normal.x;
            data.planeLanes[p].normalY[lane] = plane.normal.y;
            data.planeLanes[p].normalZ[lane] = plane.normal.z;
            data.planeLanes[p].distance[lane] = plane.distance;
        }
    }
}

// The number of thresholds below |c - p|^2 - r^2.
uint32_t SphereBand(const SphereJobRecord& record, const Sphere& sphere)
{
    const float dx = sphere.center.x - record.origin.x;
    const float dy = sphere.center.y - record.origin.y;
    const float dz = sphere.center.z - record.origin.z;
    const float distance = dx * dx + dy * dy + dz * dz - sphere.radius * sphere.radius;
    uint32_t band = 0;
    for (int32_t t = 0; t < record.thresholdCount; ++t)
        band += record.thresholds[t].lanes[0] < distance ? 1u : 0u;
    return band;
}

bool SphereInsidePlanes(const SphereJobData& data, const Sphere& sphere)
{
    for (int32_t p = 0; p < data.planeCount; ++p) {
        const SimdPlaneGroup& plane = data.planeLanes[p];
        const float distance = plane.normalX[0] * sphere.center.x + plane.normalY[0] * sphere.center.y +
                               plane.normalZ[0] * sphere.center.z + plane.distance[0];
        if (distance < -sphere.radius)
            return false;
    }
    return true;
}

// The new state byte of one sphere. Without the distance operation the band stays; the cut applies only with it.
uint8_t SphereState(const SphereJobData& data, const SphereJobRecord& record, const Sphere& sphere, uint8_t previous,
                    bool planeTest)
{
    const bool distances = (record.operations & kSphereDistances) != 0;
    const uint32_t band = distances ? SphereBand(record, sphere) : (previous & kCullingGroupBandMask);
    bool visible = planeTest && SphereInsidePlanes(data, sphere);
    if (record.cutBeyondLastDistance && band >= static_cast<uint32_t>(record.thresholdCount))
        visible = false;
    return static_cast<uint8_t>(band | (visible ? kCullingGroupVisibleBit : 0u));
}

#if defined(__SSE2__)
// Four spheres at a time, each lane computing the plain expressions above in the same order (the same bits).
int32_t WriteFourSphereStates(const SphereJobData& data, const SphereJobRecord& record, int32_t first, int32_t count,
                              bool planeTest)
{
    const bool distances = (record.operations & kSphereDistances) != 0;
    const __m128 ox = _mm_set1_ps(record.origin.x), oy = _mm_set1_ps(record.origin.y),
                 oz = _mm_set1_ps(record.origin.z);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128i visibleBit = _mm_set1_epi32(kCullingGroupVisibleBit);
    const __m128i bandMask = _mm_set1_epi32(kCullingGroupBandMask);
    const __m128i thresholdCount = _mm_set1_epi32(record.thresholdCount);
    const __m128i zero = _mm_setzero_si128();
    const int32_t end = first + (count & ~3);
    for (int32_t i = first; i < end; i += 4) {
        const Sphere* sphere = record.spheres + i;
        __m128 x = _mm_loadu_ps(&sphere[0].center.x), y = _mm_loadu_ps(&sphere[1].center.x),
               z = _mm_loadu_ps(&sphere[2].center.x), r = _mm_loadu_ps(&sphere[3].center.x);
        _MM_TRANSPOSE4_PS(x, y, z, r);
        __m128i band;
        if (distances) {
            const __m128 dx = _mm_sub_ps(x, ox), dy = _mm_sub_ps(y, oy), dz = _mm_sub_ps(z, oz);
            const __m128 distance = _mm_sub_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(r, r));
            band = zero;
            for (int32_t t = 0; t < record.thresholdCount; ++t)
                band = _mm_sub_epi32(band,
                                     _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(record.thresholds[t].lanes), distance)));
        } else {
            int32_t previous;
            std::memcpy(&previous, record.states + i, sizeof(previous));
            band = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(previous), zero), zero);
            band = _mm_and_si128(band, bandMask);
        }
        __m128i visible = zero;
        if (planeTest) {
            const __m128 negativeRadius = _mm_xor_ps(r, signBit);
            __m128 outside = _mm_setzero_ps();
            for (int32_t p = 0; p < data.planeCount; ++p) {
                const SimdPlaneGroup& plane = data.planeLanes[p];
                const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(plane.normalX), x),
                                                                         _mm_mul_ps(_mm_load_ps(plane.normalY), y)),
                                                              _mm_mul_ps(_mm_load_ps(plane.normalZ), z)),
                                                   _mm_load_ps(plane.distance));
                outside = _mm_or_ps(outside, _mm_cmplt_ps(distance, negativeRadius));
            }
            visible = _mm_andnot_si128(_mm_castps_si128(outside), visibleBit);
            if (record.cutBeyondLastDistance)
                visible = _mm_and_si128(visible, _mm_cmplt_epi32(band, thresholdCount));
        }
        const __m128i states = _mm_or_si128(band, visible);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(states, states), zero);
        const int32_t packed = _mm_cvtsi128_si32(bytes);
        std::memcpy(record.states + i, &packed, sizeof(packed));
    }
    return end;
}
#else
int32_t WriteFourSphereStates(const SphereJobData&, const SphereJobRecord&, int32_t first, int32_t, bool)
{
    return first;
}
#endif

void WriteSegmentStates(const SphereJobData& data, const SphereJobRecord& record, int32_t first, int32_t count)
{
    const bool visibility = (record.operations & kSphereVisibility) != 0;
    // With occlusion on, the occlusion buffer decides visibility instead of the planes.
    const bool occlusion = visibility && data.occlusion && *data.occlusionEnabled;
    const bool planeTest = visibility && !occlusion;
    const int32_t end = first + count;
    for (int32_t i = WriteFourSphereStates(data, record, first, count, planeTest); i < end; ++i)
        record.states[i] = SphereState(data, record, record.spheres[i], record.states[i], planeTest);
    if (!occlusion)
        return;
    data.occlusion->CullSpheres(record.spheres, data.occlusionBuffer, first, end, record.states,
                                kCullingGroupVisibleBit, true);
    if (!record.cutBeyondLastDistance)
        return;
    for (int32_t i = first; i < end; ++i)
        if ((record.states[i] & kCullingGroupBandMask) >= record.thresholdCount)
            record.states[i] &= kCullingGroupBandMask;
}

// A job's spheres are a run of the whole; the run crosses from one group into the next as segments.
void CullSpheresJob(void* userData, unsigned int jobIndex)
{
    const SphereJobData& data = *static_cast<const SphereJobData*>(userData);
    int64_t begin = int64_t(jobIndex) * data.spheresPerJob;
    const int64_t end = std::min(begin + data.spheresPerJob, data.totalSpheres);
    const SphereJobRecord* records = data.records;
    const SphereJobRecord* record =
        std::upper_bound(records, records + data.recordCount, begin,
                         [](int64_t sphere, const SphereJobRecord& group) { return sphere < group.firstSphere; });
    for (--record; begin < end && record < records + data.recordCount; ++record) {
        const int64_t segmentEnd = std::min(end, record->firstSphere + record->sphereCount);
        if (segmentEnd <= begin)
            continue;
        WriteSegmentStates(data, *record, static_cast<int32_t>(begin - record->firstSphere),
                           static_cast<int32_t>(segmentEnd - begin));
        begin = segmentEnd;
    }
    data.jobsRun->fetch_add(1, std::memory_order_relaxed);
}

void FreeSphereJobData(void* userData)
{
    SphereJobData* data = static_cast<SphereJobData*>(userData);
    ORBEL_FREE(kMemTempJobAlloc, data->records);
    DeleteWithLabel(data, kMemTempJobAlloc);
}

Vector3f DistanceOrigin(const CullingGroup& group)
{
    if (const int instanceID = group.GetReferenceTransform()) {
        Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object && IsDerivedFrom(*object, Transform::kClassID))
            return static_cast<const Transform*>(object)->GetPosition();
    }
    return group.GetReferencePoint();
}

bool IsSendTarget(const CullingGroup& group, int cameraInstanceID)
{
    return cameraInstanceID != 0 && group.GetTargetCamera() == cameraInstanceID;
}

// The first position from start on where the two state arrays differ; count when none does.
int32_t NextChangedState(const uint8_t* current, const uint8_t* sent, int32_t start, int32_t count)
{
    int32_t i = start;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sent + i)));
        const int mask = _mm_movemask_epi8(same);
        if (mask != 0xFFFF)
            return i + __builtin_ctz(static_cast<unsigned>(~mask));
    }
#endif
    for (; i < count; ++i)
        if (current[i] != sent[i])
            return i;
    return count;
}

void RunQueuedFinalizerFailure(void* group)
{
    ORBEL_ERROR("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    if (CullingGroupRegistry* registry = GetCullingGroupRegistry())
        registry->DestroyGroupIfLive(static_cast<CullingGroup*>(group));
}
} // namespace

void SendManagedCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    MonoObject* target = group.GetManagedObject();
    if (!target || !HasCommonScriptingClasses())
        return;
    ManagedCall call(GetCommonScriptingClasses().cullingGroupSendEvents);
    if (!call.HasMethod())
        return;
    call.AddObject(target);
    call.AddIntPtr(reinterpret_cast<intptr_t>(events));
    call.AddInt(count);
    call.Invoke(nullptr);
}

CullingGroupRegistry::CullingGroupRegistry()
    : m_Enabled(kMemDynamicArray), m_Live(kMemDynamicArray), m_DeferredFrees(kMemDynamicArray)
{
}

CullingGroupRegistry::~CullingGroupRegistry()
{
    for (CullingGroup* group : m_Live)
        DeleteWithLabel(group, kMemCulling);
    for (CullingGroup* group : m_DeferredFrees)
        DeleteWithLabel(group, kMemCulling);
}

CullingGroup* CullingGroupRegistry::CreateGroup()
{
    CullingGroup* group = NewWithLabel<CullingGroup>(kMemCulling);
    if (!group)
        return nullptr;
    group->m_LiveIndex = static_cast<int>(m_Live.size());
    m_Live.push_back(group);
    if (m_Live.size() != static_cast<size_t>(group->m_LiveIndex) + 1) {
        DeleteWithLabel(group, kMemCulling);
        return nullptr;
    }
    AddEnabled(*group);
    return group;
}

void CullingGroupRegistry::DestroyGroup(CullingGroup* group)
{
    if (!group || group->m_Destroyed)
        return;
    if (IsEnabled(*group))
        RemoveEnabled(*group);
    const size_t slot = static_cast<size_t>(group->m_LiveIndex);
    if (slot < m_Live.size() && m_Live[slot] == group) {
        m_Live[slot] = m_Live.back();
        m_Live[slot]->m_LiveIndex = static_cast<int>(slot);
        m_Live.pop_back();
    }
    group->m_LiveIndex = -1;
    if (m_SendingDepth > 0) {
        // The event loop still holds the pointer; it reads the flag and skips the group.
        group->m_Destroyed = true;
        group->SetManagedObject(nullptr);
        group->SetBoundingSpheres(nullptr, 0, nullptr);
        m_DeferredFrees.push_back(group);
        return;
    }
    FreeGroup(group);
}

bool CullingGroupRegistry::IsLive(const CullingGroup* group) const
{
    return group && std::find(m_Live.begin(), m_Live.end(), group) != m_Live.end();
}

bool CullingGroupRegistry::DestroyGroupIfLive(CullingGroup* group)
{
    if (!IsLive(group))
        return false;
    DestroyGroup(group);
    return true;
}

void CullingGroupRegistry::FreeGroup(CullingGroup* group)
{
    DeleteWithLabel(group, kMemCulling);
}

void CullingGroupRegistry::SetEnabled(CullingGroup& group, bool enabled)
{
    if (group.m_Destroyed || enabled == IsEnabled(group))
        return;
    if (enabled)
        AddEnabled(group);
    else
        RemoveEnabled(group);
}

void CullingGroupRegistry::AddEnabled(CullingGroup& group)
{
    const size_t index = m_Enabled.size();
    m_Enabled.push_back(&group);
    group.m_RegistryIndex = m_Enabled.size() == index + 1 ? static_cast<int>(index) : -1;
}

void CullingGroupRegistry::RemoveEnabled(CullingGroup& group)
{
    const size_t slot = static_cast<size_t>(group.m_RegistryIndex);
    m_Enabled[slot] = m_Enabled.back();
    m_Enabled[slot]->m_RegistryIndex = static_cast<int>(slot);
    m_Enabled.pop_back();
    group.m_RegistryIndex = -1;
}

void CullingGroupRegistry::SetEventSender(CullingGroupEventSender sender)
{
    m_Sender = sender ? sender : &SendManagedCullingGroupEvents;
}

bool CullingGroupRegistry::CullForCamera(const CameraCullingInput& input, int cameraInstanceID,
                                         const CameraCullingOutput& output, const JobTicket& dependency)
{
    m_JobsRun.store(0, std::memory_order_relaxed);
    m_LastSendCount = 0;
    if (m_Enabled.empty())
        return false;
    RunSphereJobs(input, cameraInstanceID, output, dependency);
    if (m_JobsRun.load(std::memory_order_relaxed) == 0)
        return false;
    return SendEventsForCamera(cameraInstanceID);
}

void CullingGroupRegistry::RunSphereJobs(const CameraCullingInput& input, int cameraInstanceID,
                                         const CameraCullingOutput& output, const JobTicket& dependency)
{
    const size_t groupCount = m_Enabled.size();
    SphereJobData* data = NewWithLabel<SphereJobData>(kMemTempJobAlloc);
    if (!data)
        return;
    data->records = static_cast<SphereJobRecord*>(
        ORBEL_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SphereJobRecord) * groupCount, alignof(SphereJobRecord)));
    if (!data->records) {
        FreeSphereJobData(data);
        return;
    }
    int64_t total = 0;
    for (size_t g = 0; g < groupCount; ++g) {
        CullingGroup& group = *m_Enabled[g];
        SphereJobRecord& record = data->records[g];
        record.spheres = group.GetSpheres();
        record.states = group.GetCurrentStates();
        record.thresholds = group.GetThresholds();
        record.thresholdCount = group.GetThresholdCount();
        record.sphereCount = group.GetSphereCount();
        record.firstSphere = total;
        record.operations = static_cast<uint8_t>((IsSendTarget(group, cameraInstanceID) ? kSphereVisibility : 0) |
                                                 (record.thresholdCount > 0 ? kSphereDistances : 0));
        record.origin = DistanceOrigin(group);
        // Without distances there is no last one to cut beyond.
        record.cutBeyondLastDistance = record.thresholdCount > 0 && !group.IsLastDistanceInfinite() ? 1 : 0;
        total += record.sphereCount;
    }
    if (total == 0) {
        FreeSphereJobData(data);
        return;
    }
    data->recordCount = static_cast<int32_t>(groupCount);
    data->totalSpheres = total;
    BroadcastPlanes(input, *data);
    if (output.occlusionEnabled)
        if (OcclusionModuleInterface* occlusion = GetOcclusionModuleInterface()) {
            data->occlusion = occlusion;
            data->occlusionBuffer = occlusion->GetVisibleDepthBuffer(output.occlusionVisibility);
            data->occlusionEnabled = &output.occlusionEnabled;
        }
    data->jobsRun = &m_JobsRun;
    const int jobs =
        GetJobBatchCount(static_cast<int>(std::min<int64_t>(total, INT_MAX)), kMinimumSpheresPerCullingGroupJob);
    data->spheresPerJob = (total + jobs - 1) / jobs;
    const int64_t jobCount = (total + data->spheresPerJob - 1) / data->spheresPerJob;
    JobTicket ticket;
    SubmitJobRangeAfter(ticket, &CullSpheresJob, data, static_cast<unsigned int>(jobCount), dependency,
                        &FreeSphereJobData);
    WaitForJobTicket(ticket);
}

bool CullingGroupRegistry::SendEventsForCamera(int cameraInstanceID)
{
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    for (CullingGroup* group : m_Enabled)
        if (IsSendTarget(*group, cameraInstanceID))
            targets.push_back(group);
    if (targets.empty())
        return false;
    // Scripts run inside the sends: a group they destroy stays in memory, flagged, until the loop is done.
    ++m_SendingDepth;
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    int delivered = 0;
    for (CullingGroup* group : targets) {
        for (const bool visibleOnly : {true, false}) {
            if (group->m_Destroyed)
                break;
            delivered += SendChangedStates(*group, visibleOnly, events);
        }
    }
    if (--m_SendingDepth == 0) {
        for (CullingGroup* group : m_DeferredFrees)
            FreeGroup(group);
        m_DeferredFrees.clear();
    }
    return delivered > 0;
}

int CullingGroupRegistry::SendChangedStates(CullingGroup& group, bool visibleOnly,
                                            dynamic_array<CullingGroupEvent>& events)
{
    events.clear();
    uint8_t* current = group.GetCurrentStates();
    uint8_t* sent = group.GetSentStates();
    const int32_t count = group.GetSphereCount();
    for (int32_t i = NextChangedState(current, sent, 0, count); i < count;
         i = NextChangedState(current, sent, i + 1, count)) {
        if (visibleOnly && (current[i] & kCullingGroupVisibleBit) == 0)
            continue;
        CullingGroupEvent event = {};
        event.index = i;
        event.previousState = sent[i];
        event.currentState = current[i];
        events.push_back(event);
        sent[i] = current[i];
    }
    ++m_LastSendCount;
    m_Sender(group, events.data(), static_cast<int>(events.size()));
    return static_cast<int>(events.size());
}

bool CullingGroupRegistry::Validate() const
{
    const auto broken = [](const char* what) {
        ORBEL_ERROR(FormatString("CullingGroupRegistry: %s", what).c_str());
        return false;
    };
    for (size_t i = 0; i < m_Enabled.size(); ++i) {
        const CullingGroup* group = m_Enabled[i];
        if (group->m_RegistryIndex != static_cast<int>(i))
            return broken("an enabled group's index differs from its place");
        if (group->m_Destroyed || group->m_LiveIndex < 0)
            return broken("a destroyed group is enabled");
    }
    for (size_t i = 0; i < m_Live.size(); ++i) {
        const CullingGroup* group = m_Live[i];
        if (group->m_LiveIndex != static_cast<int>(i))
            return broken("a group's place in the list of all differs from its index");
        if (group->m_RegistryIndex >= static_cast<int>(m_Enabled.size()) ||
            (group->m_RegistryIndex >= 0 && m_Enabled[static_cast<size_t>(group->m_RegistryIndex)] != group))
            return broken("a group's enabled index names another group");
        if (!group->Validate())
            return false;
    }
    return true;
}

CullingGroupRegistry* GetCullingGroupRegistry()
{
    return g_CullingGroupRegistry.Get();
}

void CreateProcessCullingGroupRegistry()
{
    RuntimeStatic<CullingGroupRegistry>::Create(&g_CullingGroupRegistry);
}

void DestroyProcessCullingGroupRegistry()
{
    RuntimeStatic<CullingGroupRegistry>::Destroy(&g_CullingGroupRegistry);
}

void FinalizeCullingGroupFromAnyThread(CullingGroup* group)
{
    // When the call cannot be queued the group stays with the registry, which frees it at shutdown.
    if (group)
        MainThreadCallQueue::Post(&RunQueuedFinalizerFailure, group);
}
