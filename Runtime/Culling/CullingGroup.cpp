#include "Runtime/Culling/CullingGroup.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

CullingGroup::CullingGroup()
    : m_CurrentStates(kMemDynamicArray), m_SentStates(kMemDynamicArray), m_Thresholds(kMemDynamicArray)
{
}

CullingGroup::~CullingGroup()
{
    FreeGCHandle(m_ManagedHandle);
    FreeGCHandle(m_SpheresHandle);
}

void CullingGroup::SetManagedObject(MonoObject* object)
{
    FreeGCHandle(m_ManagedHandle);
    m_ManagedHandle = NewPinnedGCHandle(object);
}

MonoObject* CullingGroup::GetManagedObject() const
{
    return GetGCHandleTarget(m_ManagedHandle);
}

void CullingGroup::SetBoundingSpheres(Sphere* elements, int length, MonoArray* array)
{
    if (!elements || length < 0)
        length = 0;
    if (elements != m_Spheres) {
        FreeGCHandle(m_SpheresHandle);
        m_SpheresHandle = NewPinnedGCHandle(reinterpret_cast<MonoObject*>(array));
        m_Spheres = elements;
    }
    m_SphereArrayLength = length;
    SetBoundingSphereCount(length);
}

void CullingGroup::SetBoundingSphereCount(int count)
{
    // A negative count would size the state arrays from a wrapped value.
    if (count < 0 || count > m_SphereArrayLength) {
        ORBEL_WARNING("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    const size_t size = static_cast<size_t>(count);
    const size_t kept = m_CurrentStates.size();
    m_CurrentStates.resize_initialized(size, 0);
    m_SentStates.resize_initialized(size, 0);
    if (m_CurrentStates.size() != size || m_SentStates.size() != size) {
        // Out of memory: the jobs must never read past the states.
        m_CurrentStates.resize_uninitialized(std::min(kept, m_CurrentStates.size()));
        m_SentStates.resize_uninitialized(m_CurrentStates.size());
        m_SphereCount = std::min(m_SphereCount, static_cast<int32_t>(m_CurrentStates.size()));
        ORBEL_ERROR("CullingGroup could not make room for its sphere states");
        return;
    }
    m_SphereCount = count;
}

void CullingGroup::EraseSwapBack(int index)
{
    if (index < 0 || index >= m_SphereCount) {
        ORBEL_ERROR("CullingGroup index is out of bounds");
        return;
    }
    const size_t last = static_cast<size_t>(--m_SphereCount);
    const size_t slot = static_cast<size_t>(index);
    m_CurrentStates[slot] = m_CurrentStates[last];
    m_SentStates[slot] = m_SentStates[last];
    m_Spheres[slot] = m_Spheres[last];
    // A sphere the count takes in again later starts unseen, not with the moved sphere's states.
    m_CurrentStates.pop_back();
    m_SentStates.pop_back();
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    if (!distances || count < 0)
        count = 0;
    if (count > kMaxCullingGroupBoundingDistances) {
        ORBEL_ERROR(FormatString("CullingGroup only supports a maximum of %i bounding distances.",
                                 kMaxCullingGroupBoundingDistances)
                        .c_str());
        return;
    }
    for (int i = 0; i + 1 < count; ++i) {
        if (distances[i] > distances[i + 1]) {
            ORBEL_ERROR("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    }
    m_Thresholds.resize_uninitialized(static_cast<size_t>(count));
    if (m_Thresholds.size() != static_cast<size_t>(count)) {
        ORBEL_ERROR("CullingGroup could not make room for its bounding distances");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double distance = distances[i];
        const float squared = static_cast<float>(distance * distance);
        for (float& lane : m_Thresholds[static_cast<size_t>(i)].lanes)
            lane = squared;
    }
    m_LastDistanceInfinite = count > 0 && distances[count - 1] >= std::numeric_limits<float>::infinity();
}

int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int32_t* results, int resultLength,
                               int firstIndex) const
{
    if (firstIndex < 0)
        return 0;
    int64_t end = m_SphereCount;
    if (results)
        end = std::min<int64_t>(end, int64_t(firstIndex) + std::max(resultLength, 0));
    const bool anyVisibility = (options & kCullingQueryIgnoreVisibility) != 0;
    const bool anyBand = (options & kCullingQueryIgnoreDistance) != 0;
    int matches = 0;
    for (int64_t i = firstIndex; i < end; ++i) {
        const uint8_t state = m_CurrentStates[static_cast<size_t>(i)];
        if (!anyVisibility && ((state & kCullingGroupVisibleBit) != 0) != visible)
            continue;
        if (!anyBand && (state & kCullingGroupBandMask) != distanceIndex)
            continue;
        if (results)
            results[matches] = static_cast<int32_t>(i);
        ++matches;
    }
    return matches;
}

void CullingGroup::SetDistanceReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    m_ReferenceTransform = 0;
}

bool CullingGroup::Validate() const
{
    const auto broken = [](const char* what) {
        ORBEL_ERROR(FormatString("CullingGroup: %s", what).c_str());
        return false;
    };
    if (m_SphereCount < 0 || m_SphereCount > m_SphereArrayLength)
        return broken("sphere count outside the array");
    if (m_CurrentStates.size() != static_cast<size_t>(m_SphereCount) ||
        m_SentStates.size() != static_cast<size_t>(m_SphereCount))
        return broken("state arrays differ from the sphere count");
    if (m_SphereArrayLength > 0 && !m_Spheres)
        return broken("a sphere array length without spheres");
    if (m_Thresholds.size() > static_cast<size_t>(kMaxCullingGroupBoundingDistances))
        return broken("too many thresholds");
    return true;
}
