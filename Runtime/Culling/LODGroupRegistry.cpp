#include "Runtime/Culling/LODGroupRegistry.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr float kMinimumLODBias = 1e-6f;
constexpr float kMinimumFadeTransitionWidth = 0.00001f;
// A camera state is selected again only after this much real time.
constexpr double kReevaluationInterval = 0.001;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

constinit RuntimeStatic<LODGroupRegistry> g_LODGroupRegistry(kMemRenderer, 16, "Renderer", "LODGroupRegistry");
StartupRegistrar g_LODGroupRegistryEntry(RuntimeStatic<LODGroupRegistry>::Create,
                                         RuntimeStatic<LODGroupRegistry>::Destroy, 0, &g_LODGroupRegistry);

uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float FloatFromBits(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

bool IsAnimatedSentinel(uint32_t bits)
{
    return bits == kAnimatedFirstSentinelBits || bits == kAnimatedLaterSentinelBits;
}

bool IsSentinel(float setting)
{
    const uint32_t bits = FloatBits(setting);
    return bits == kInterpolateSentinelBits || IsAnimatedSentinel(bits);
}

// |a - b| <= tolerance, the difference rounded to single precision first.
bool CompareApproximately(float a, float b, float tolerance)
{
    const float difference = a - b;
    return std::fabs(difference) <= tolerance;
}

// The first level of a group of fade mode 2 that cross-fades rather than interpolates.
int FirstFadingLevel(const LODGroupDescription& group, int levelCount)
{
    if (group.fadeMode != kLODFadeInterpolate)
        return 0;
    if (levelCount == 0)
        return levelCount;
    return group.lastLevelIsOneBillboard ? std::max(levelCount - 2, 0) : levelCount - 1;
}

// The distance over which level i cross-fades into the next: the switch distance less the distance at which the
// level's share of the step to the previous height is reached. None (0) when the divisor is 0 or the span would not
// be positive, so that only sentinels are negative.
float FadeSpan(const LODGroupDescription& group, int level, float worldSize, float switchDistance)
{
    const float width = group.fadeTransitionWidths[level];
    if (!(width > kMinimumFadeTransitionWidth))
        return 0.0f;
    const float height = group.screenRelativeHeights[level];
    const float previousHeight = level > 0 ? group.screenRelativeHeights[level - 1] : 1.0f;
    const float divisor = (previousHeight - height) * width + height;
    if (divisor == 0.0f)
        return 0.0f;
    const float span = switchDistance - worldSize / divisor;
    return span > 0.0f ? span : 0.0f;
}

// Step 2 of the selection: the camera is past the group or its levels are all below the maximum level. An animated
// last level fades out into the bit past the levels (nothing drawn); otherwise nothing is drawn at once.
void SelectBeyondLevels(const LODGroupData& record, float step, uint8_t& mask, float& fade)
{
    const int count = record.levelCount;
    if (count <= 0 || count >= kMaximumLODLevels || !IsAnimatedSentinel(FloatBits(record.fadeSettings[count - 1]))) {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const uint32_t beyond = 1u << count;
    const uint32_t last = beyond >> 1;
    const uint32_t previous = mask;
    if (step > 0.0f && previous == last) {
        mask = static_cast<uint8_t>(beyond | last);
        fade = 1.0f;
    } else if (step > 0.0f && previous == (beyond | last)) {
        fade -= step;
        if (fade <= 0.0f) {
            mask = static_cast<uint8_t>(beyond);
            fade = 0.0f;
        }
    } else {
        mask = static_cast<uint8_t>(beyond);
        fade = 0.0f;
    }
}

// An animated level's step: a fade that runs over time from the level the camera saw before.
void SelectAnimatedStep(uint32_t bit, uint32_t settingBits, float step, uint8_t& mask, float& fade)
{
    const uint32_t previous = mask;
    if (step > 0.0f) {
        const uint32_t finer = bit >> 1;
        const uint32_t coarser = bit << 1;
        if (settingBits == kAnimatedLaterSentinelBits) {
            if (previous == finer) {
                mask = static_cast<uint8_t>(bit | finer);
                fade = 1.0f;
                return;
            }
            if (previous == (bit | finer)) {
                fade -= step;
                if (fade <= 0.0f) {
                    mask = static_cast<uint8_t>(bit);
                    fade = 0.0f;
                }
                return;
            }
        }
        if (previous == coarser) {
            mask = static_cast<uint8_t>(bit | coarser);
            fade = 0.0f;
            return;
        }
        if (previous == (bit | coarser)) {
            fade += step;
            if (fade >= 1.0f) {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
            return;
        }
    }
    mask = static_cast<uint8_t>(bit);
    fade = 0.0f;
}

// The first level from the maximum level whose switch distance lies beyond the distance, as a bit set of one
// (0 for none); levels past the count never qualify.
uint32_t FirstLevelBeyond(const LODGroupData& record, float distance, uint32_t fromLevelBits)
{
    const uint32_t levels = ((1u << record.levelCount) - 1u) & fromLevelBits;
#if defined(__SSE2__)
    const __m128 reference = _mm_set1_ps(distance);
    const uint32_t low =
        static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(record.switchDistances), reference)));
    const uint32_t high =
        static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(record.switchDistances + 4), reference)));
    const uint32_t beyond = (low | high << 4) & levels;
#else
    uint32_t beyond = 0;
    for (int level = 0; level < kMaximumLODLevels; ++level)
        beyond |= record.switchDistances[level] > distance ? 1u << level : 0u;
    beyond &= levels;
#endif
    return beyond & (0u - beyond);
}

// The selection of a record whose settings hold no sentinel and which is not forced: the first level beyond the
// distance, cross-faded into the next while the distance lies within its fade span.
void SelectByDistance(const LODGroupData& record, float distance, uint32_t fromLevelBits, uint8_t& mask, float& fade)
{
    const uint32_t bit = FirstLevelBeyond(record, distance, fromLevelBits);
    if (bit == 0) {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const int level = std::countr_zero(bit);
    const float span = record.fadeSettings[level];
    // The level's distance lies beyond the camera's, so a span above the remainder is a positive one.
    const float remainder = record.switchDistances[level] - distance;
    const bool fading = span > remainder;
    mask = static_cast<uint8_t>(fading ? bit | bit << 1 : bit);
    fade = fading ? remainder / span : 0.0f;
}

uint32_t LevelsFrom(int maximumLevel)
{
    return ~((1u << std::min(maximumLevel, kMaximumLODLevels)) - 1u);
}

} // namespace

// ---- Selection ----

float LODViewFactor(const LODCameraParameters& camera, float lodBias)
{
    const float factor = camera.orthographic ? 2.0f * camera.orthographicSize
                                             : 2.0f * std::tan(camera.fieldOfView * 3.14159265358979f / 360.0f);
    // A bias the quality settings store as 0 (not above 0) would divide by 0; one that is not a number counts so.
    return factor / (lodBias > kMinimumLODBias ? lodBias : kMinimumLODBias);
}

void SelectLOD(const LODGroupData& record, float distance, int maximumLevel, float animationStep, uint8_t& mask,
               float& fade)
{
    if (record.forcedMask != 0) {
        mask = static_cast<uint8_t>(record.forcedMask & 0xFFu);
        fade = 0.0f;
        return;
    }
    const int count = std::min<int>(record.levelCount, kMaximumLODLevels);
    if (distance >= record.maximumDistance || maximumLevel >= count) {
        SelectBeyondLevels(record, animationStep, mask, fade);
        return;
    }
    int level = std::max(maximumLevel, 0);
    uint32_t bit = 1u << level;
    while (level < count && !(record.switchDistances[level] > distance)) {
        ++level;
        bit <<= 1;
    }
    if (level == count) {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const float setting = record.fadeSettings[level];
    const uint32_t settingBits = FloatBits(setting);
    const float switchDistance = record.switchDistances[level];
    if (setting > 0.0f && setting > switchDistance - distance) {
        mask = static_cast<uint8_t>(bit | bit << 1);
        fade = (switchDistance - distance) / setting;
    } else if (settingBits == kInterpolateSentinelBits) {
        const float lower = level > 0 ? record.switchDistances[level - 1] : record.worldSize;
        const float range = switchDistance - lower;
        mask = static_cast<uint8_t>(bit);
        fade = range != 0.0f ? (distance - lower) / range : 0.0f;
        // Distances past the float range meet as infinities.
        if (std::isnan(fade))
            fade = 0.0f;
    } else if (IsAnimatedSentinel(settingBits)) {
        SelectAnimatedStep(bit, settingBits, animationStep, mask, fade);
    } else {
        mask = static_cast<uint8_t>(bit);
        fade = 0.0f;
    }
}

float GetLODFade(int recordIndex, uint32_t rendererLODMask, const uint8_t* masks, const float* fades)
{
    if (rendererLODMask == 0 || !masks || !fades || recordIndex < 0)
        return 0.0f;
    const uint32_t groupMask = masks[recordIndex];
    const float fade = fades[recordIndex];
    const int visibleLevels = std::popcount(groupMask);
    if (visibleLevels == 1)
        return std::min(-fade, 0.0f);
    if (visibleLevels != 2 || (rendererLODMask & groupMask) == groupMask)
        return 0.0f;
    const uint32_t finer = groupMask & (0u - groupMask);
    const float value = (rendererLODMask & finer) != 0 ? fade : 1.0f - fade;
    // Kept away from 0, 0.5 and 1, which the shaders read as no fade.
    return value <= 0.5f ? std::clamp(value, 0.0001f, 0.4999f) : std::clamp(value, 0.5001f, 0.9999f);
}

// ---- Records ----

LODGroupRegistry::LODGroupRegistry()
    : m_Records(kMemRenderer), m_PointX(kMemRenderer), m_PointY(kMemRenderer), m_PointZ(kMemRenderer),
      m_MaximumDistances(kMemRenderer), m_ByDistanceOnly(kMemRenderer), m_Distances(kMemRenderer),
      m_Listed(kMemRenderer), m_CameraStates(kMemRenderer)
{
    AppendEmptyRecord();
}

void LODGroupRegistry::AppendEmptyRecord()
{
    m_Records.push_back(LODGroupData());
    m_PointX.push_back(0.0f);
    m_PointY.push_back(0.0f);
    m_PointZ.push_back(0.0f);
    m_MaximumDistances.push_back(0.0f);
    m_ByDistanceOnly.push_back(kAllBits);
}

LODGroupRegistry::~LODGroupRegistry()
{
    for (LODCameraState* state : m_CameraStates)
        DeleteWithLabel(state, kMemRenderer);
}

int LODGroupRegistry::AddGroup(LODGroupOwner& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (GetRecordCount() >= kMaximumLODGroupRecords) {
        ORBEL_ERROR(FormatString("No more than %d LOD groups can be registered", kMaximumLODGroupRecords - 1).c_str());
        return -1;
    }
    const int index = GetRecordCount();
    AppendEmptyRecord();
    for (LODCameraState* state : m_CameraStates) {
        state->masks.push_back(0);
        state->fades.push_back(0.0f);
    }
    UpdateGroup(index, group, worldReferencePoint, worldSize);
    SetForcedMask(index, 0);
    return index;
}

void LODGroupRegistry::RemoveGroup(int index)
{
    if (!IsGroupIndex(index))
        return;
    const size_t last = m_Records.size() - 1;
    const size_t slot = static_cast<size_t>(index);
    if (slot != last) {
        m_Records[slot] = m_Records[last];
        StoreHotFields(slot);
        for (LODCameraState* state : m_CameraStates) {
            state->masks[slot] = state->masks[last];
            state->fades[slot] = state->fades[last];
        }
    }
    m_Records.pop_back();
    m_PointX.pop_back();
    m_PointY.pop_back();
    m_PointZ.pop_back();
    m_MaximumDistances.pop_back();
    m_ByDistanceOnly.pop_back();
    for (LODCameraState* state : m_CameraStates) {
        state->masks.pop_back();
        state->fades.pop_back();
    }
    if (slot != last && m_Records[slot].owner)
        m_Records[slot].owner->OnLODGroupRecordMoved(index);
}

void LODGroupRegistry::UpdateGroup(int index, LODGroupOwner& group, const Vector3f& worldReferencePoint,
                                   float worldSize)
{
    if (!IsGroupIndex(index))
        return;
    LODGroupDescription description;
    group.DescribeLODGroup(description);
    const int count = std::clamp(description.levelCount, 0, kMaximumLODLevels);

    LODGroupData& record = m_Records[static_cast<size_t>(index)];
    const uint32_t forcedMask = record.forcedMask;
    record = LODGroupData();
    record.forcedMask = forcedMask;
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.owner = &group;
    record.levelCount = count;

    const int firstFading = FirstFadingLevel(description, count);
    bool animated = description.animateCrossFading;
    if (animated && count == kMaximumLODLevels) {
        ReportMessage(FormatString("Animated Cross-fading is disabled for LODGroups with %d LODs.", count).c_str(), 0,
                      "", __LINE__, kReportWarning, description.instanceID);
        animated = false;
    }
    const bool sizeIsZero = CompareApproximately(worldSize, 0.0f, 1e-6f);
    for (int level = 0; level < count; ++level) {
        const float height = description.screenRelativeHeights[level];
        // A height of 0 gives no switch distance: the level is never chosen by distance.
        const float distance = height != 0.0f ? worldSize / height : 0.0f;
        record.switchDistances[level] = distance;
        record.maximumDistance = std::max(record.maximumDistance, distance);
        float setting = 0.0f;
        if (!sizeIsZero) {
            if (description.fadeMode != kLODFadeNone && level >= firstFading) {
                if (animated)
                    setting =
                        FloatFromBits(level == firstFading ? kAnimatedFirstSentinelBits : kAnimatedLaterSentinelBits);
                // The eighth level has no coarser bit in the mask byte to cross-fade into.
                else if (level + 1 < kMaximumLODLevels)
                    setting = FadeSpan(description, level, worldSize, distance);
            } else if (description.fadeMode == kLODFadeInterpolate && level < firstFading) {
                setting = FloatFromBits(kInterpolateSentinelBits);
            }
        }
        record.fadeSettings[level] = setting;
        record.distancesOnly = record.distancesOnly && !IsSentinel(setting);
    }
    StoreHotFields(static_cast<size_t>(index));
}

void LODGroupRegistry::StoreHotFields(size_t index)
{
    const LODGroupData& record = m_Records[index];
    m_PointX[index] = record.worldReferencePoint.x;
    m_PointY[index] = record.worldReferencePoint.y;
    m_PointZ[index] = record.worldReferencePoint.z;
    m_MaximumDistances[index] = record.maximumDistance;
    m_ByDistanceOnly[index] = record.distancesOnly && record.forcedMask == 0 ? kAllBits : 0u;
}

void LODGroupRegistry::SetWorldReferencePoint(int index, const Vector3f& worldReferencePoint)
{
    if (!IsGroupIndex(index))
        return;
    m_Records[static_cast<size_t>(index)].worldReferencePoint = worldReferencePoint;
    StoreHotFields(static_cast<size_t>(index));
}

void LODGroupRegistry::SetForcedMask(int index, uint32_t mask)
{
    if (!IsGroupIndex(index))
        return;
    m_Records[static_cast<size_t>(index)].forcedMask = mask;
    StoreHotFields(static_cast<size_t>(index));
}

void LODGroupRegistry::SetMaximumLODLevel(int level)
{
    m_MaximumLODLevel = std::clamp(level, 0, kMaximumLODLevels);
}

// ---- Cameras ----

const LODCameraState* LODGroupRegistry::FindCameraState(int cameraKey) const
{
    for (const LODCameraState* state : m_CameraStates)
        if (state->cameraKey == cameraKey)
            return state;
    return nullptr;
}

LODCameraState& LODGroupRegistry::FindOrCreateCameraState(int cameraKey)
{
    for (LODCameraState* state : m_CameraStates)
        if (state->cameraKey == cameraKey)
            return *state;
    LODCameraState* state = NewWithLabel<LODCameraState>(kMemRenderer, kMemRenderer);
    state->cameraKey = cameraKey;
    state->lastEvaluation = -std::numeric_limits<double>::infinity();
    state->masks.resize_initialized(m_Records.size(), 0);
    state->fades.resize_initialized(m_Records.size(), 0.0f);
    m_CameraStates.push_back(state);
    return *state;
}

LODVisibility LODGroupRegistry::EvaluateForCamera(const LODCameraParameters& camera, int cameraKey, float deltaTime,
                                                  double realTime)
{
    LODCameraState& state = FindOrCreateCameraState(cameraKey);
    if (realTime - state.lastEvaluation > kReevaluationInterval) {
        SelectForCamera(state, camera, deltaTime);
        state.lastEvaluation = realTime;
    }
    LODVisibility visibility;
    visibility.masks = state.masks.data();
    visibility.fades = state.fades.data();
    visibility.count = static_cast<int32_t>(state.masks.size());
    return visibility;
}

// Each record's distance from the camera times the view factor, computed as the square root of the squared distance
// times the squared factor (the plain form's operations, four records at a time).
void LODGroupRegistry::ComputeRelativeDistances(const LODCameraParameters& camera, float viewFactor)
{
    const size_t count = m_Records.size();
    m_Distances.resize_uninitialized(count);
    float* distances = m_Distances.data();
    if (camera.orthographic) {
        std::fill(distances, distances + count, viewFactor);
        return;
    }
    const float* x = m_PointX.data();
    const float* y = m_PointY.data();
    const float* z = m_PointZ.data();
    size_t index = 0;
#if defined(__SSE2__)
    const __m128 cameraX = _mm_set1_ps(camera.position.x);
    const __m128 cameraY = _mm_set1_ps(camera.position.y);
    const __m128 cameraZ = _mm_set1_ps(camera.position.z);
    const __m128 factor = _mm_set1_ps(viewFactor);
    for (; index + 4 <= count; index += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + index), cameraX);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + index), cameraY);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(z + index), cameraZ);
        const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        _mm_storeu_ps(distances + index, _mm_sqrt_ps(_mm_mul_ps(_mm_mul_ps(squared, factor), factor)));
    }
#endif
    for (; index < count; ++index) {
        const Vector3f offset = Vector3f(x[index], y[index], z[index]) - camera.position;
        distances[index] = std::sqrt(Dot(offset, offset) * viewFactor * viewFactor);
    }
}

size_t LODGroupRegistry::ClearPastRecordsAndListTheRest(uint8_t* masks, float* fades)
{
    const size_t count = m_Records.size();
    // Room for the four entries a block writes before it counts the ones it keeps.
    m_Listed.resize_uninitialized(count + 4);
    int32_t* listed = m_Listed.data();
    const float* distances = m_Distances.data();
    const float* maximumDistances = m_MaximumDistances.data();
    const uint32_t* byDistanceOnly = m_ByDistanceOnly.data();
    size_t listedCount = 0;
    size_t index = 0;
#if defined(__SSE2__)
    // Without branches: past records are cleared lane by lane, and every record is written to the list, which counts
    // only the kept ones.
    for (; index + 4 <= count; index += 4) {
        const __m128 selectedByDistance =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(byDistanceOnly + index)));
        const __m128 past = _mm_and_ps(
            _mm_cmpge_ps(_mm_loadu_ps(distances + index), _mm_loadu_ps(maximumDistances + index)), selectedByDistance);
        _mm_storeu_ps(fades + index, _mm_andnot_ps(past, _mm_loadu_ps(fades + index)));
        const uint32_t pastLanes = static_cast<uint32_t>(_mm_movemask_ps(past));
        uint32_t maskBytes = 0;
        std::memcpy(&maskBytes, masks + index, sizeof(maskBytes));
        for (uint32_t lane = 0; lane < 4; ++lane)
            maskBytes &= ((pastLanes >> lane) & 1u) != 0 ? ~(0xFFu << (8 * lane)) : kAllBits;
        std::memcpy(masks + index, &maskBytes, sizeof(maskBytes));
        for (uint32_t lane = 0; lane < 4; ++lane) {
            listed[listedCount] = static_cast<int32_t>(index + lane);
            listedCount += ((pastLanes >> lane) & 1u) ^ 1u;
        }
    }
#endif
    for (; index < count; ++index)
        listed[listedCount++] = static_cast<int32_t>(index);
    return listedCount;
}

void LODGroupRegistry::SelectForCamera(LODCameraState& state, const LODCameraParameters& camera, float deltaTime)
{
    const float viewFactor = LODViewFactor(camera, m_LODBias);
    const float step = m_CrossFadeAnimationDuration > 0.0f ? deltaTime / m_CrossFadeAnimationDuration : 0.0f;
    const int maximumLevel = m_MaximumLODLevel;
    const uint32_t fromLevelBits = LevelsFrom(maximumLevel);
    uint8_t* masks = state.masks.data();
    float* fades = state.fades.data();
    ComputeRelativeDistances(camera, viewFactor);
    // Record 0 is past its largest distance (0) for every camera: it draws nothing.
    const size_t listedCount = ClearPastRecordsAndListTheRest(masks, fades);
    const float* distances = m_Distances.data();
    for (size_t entry = 0; entry < listedCount; ++entry) {
        const size_t index = static_cast<size_t>(m_Listed[entry]);
        const float distance = distances[index];
        const LODGroupData& record = m_Records[index];
        if (!m_ByDistanceOnly[index]) {
            SelectLOD(record, distance, maximumLevel, step, masks[index], fades[index]);
        } else if (distance >= record.maximumDistance) {
            masks[index] = 0;
            fades[index] = 0.0f;
        } else {
            SelectByDistance(record, distance, fromLevelBits, masks[index], fades[index]);
        }
    }
}

void LODGroupRegistry::ExpireCameraStates(double realTime)
{
    for (size_t index = m_CameraStates.size(); index-- > 0;) {
        LODCameraState* state = m_CameraStates[index];
        if (realTime - state->lastEvaluation <= m_CrossFadeAnimationDuration)
            continue;
        DeleteWithLabel(state, kMemRenderer);
        m_CameraStates[index] = m_CameraStates.back();
        m_CameraStates.pop_back();
    }
}

void LODGroupRegistry::RemoveCamera(int cameraKey)
{
    for (size_t index = 0; index < m_CameraStates.size(); ++index) {
        if (m_CameraStates[index]->cameraKey != cameraKey)
            continue;
        DeleteWithLabel(m_CameraStates[index], kMemRenderer);
        m_CameraStates[index] = m_CameraStates.back();
        m_CameraStates.pop_back();
        return;
    }
}

bool LODGroupRegistry::Validate() const
{
    bool valid = true;
    const auto fail = [&valid](const char* what) {
        ORBEL_ERROR(FormatString("LODGroupRegistry: %s", what).c_str());
        valid = false;
    };
    if (m_Records.empty())
        fail("record 0 is missing");
    else if (m_Records[0].owner || m_Records[0].levelCount != 0 || m_Records[0].forcedMask != 0)
        fail("record 0 belongs to a group");
    const size_t count = m_Records.size();
    if (m_PointX.size() != count || m_PointY.size() != count || m_PointZ.size() != count ||
        m_MaximumDistances.size() != count || m_ByDistanceOnly.size() != count) {
        fail("the per-record arrays differ from the record count");
        return false;
    }
    for (size_t index = 0; index < count; ++index) {
        const LODGroupData& record = m_Records[index];
        if (index > 0 && !record.owner)
            fail("a record has no group");
        if (record.levelCount < 0 || record.levelCount > kMaximumLODLevels)
            fail("a record's level count is outside 0..8");
        const Vector3f point(m_PointX[index], m_PointY[index], m_PointZ[index]);
        const bool byDistanceOnly = record.distancesOnly && record.forcedMask == 0;
        if (std::memcmp(&point, &record.worldReferencePoint, sizeof(point)) != 0 ||
            std::bit_cast<uint32_t>(m_MaximumDistances[index]) != std::bit_cast<uint32_t>(record.maximumDistance) ||
            (m_ByDistanceOnly[index] != 0) != byDistanceOnly)
            fail("a record's per-record fields differ from the record");
    }
    for (const LODCameraState* state : m_CameraStates) {
        if (state->masks.size() != m_Records.size() || state->fades.size() != m_Records.size())
            fail("a camera state's arrays differ from the record count");
        else if (state->masks[0] != 0 || state->fades[0] != 0.0f)
            fail("a camera state draws record 0");
    }
    return valid;
}

// ---- Process-wide access ----

LODGroupRegistry* GetLODGroupRegistry()
{
    return g_LODGroupRegistry.Get();
}

void CreateProcessLODGroupRegistry()
{
    RuntimeStatic<LODGroupRegistry>::Create(&g_LODGroupRegistry);
}

void DestroyProcessLODGroupRegistry()
{
    RuntimeStatic<LODGroupRegistry>::Destroy(&g_LODGroupRegistry);
}

void CollectLODProviders(Camera& camera, LODProviders& out, bool registryOnly)
{
    out = LODProviders();
    out.count = kLODVisibilityArrayCount;
    out.registries[kRendererLODArray] = GetLODGroupRegistry();
    if (registryOnly)
        return;
    if (TerrainModuleInterface* terrains = GetTerrainModuleInterface())
        terrains->RegisterTreeLODRegistries(camera, out.registries, out.count);
    // Entry 0 stays the renderers' registry whatever the terrain module wrote.
    out.registries[kRendererLODArray] = GetLODGroupRegistry();
}
