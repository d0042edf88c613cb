#include "Runtime/Animation/Assets/AnimationClipBindings.h"

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

namespace {
constexpr uint16_t kTransformBindingClassID = 4;
constexpr uint16_t kAnimatorBindingClassID = 95;
constexpr uint8_t kMuscleBindingType = 8;

enum TransformAttribute : uint32_t
{
    kLocalPosition = 1,
    kLocalRotation = 2,
    kLocalScale = 3,
    kLocalEuler = 4,
};

// The value types that open a transform group in a value table.
struct TransformGroupTypes
{
    uint32_t position = ComputeStringCRC32("PositionX");
    uint32_t quaternion = ComputeStringCRC32("QuaternionX");
    uint32_t scale = ComputeStringCRC32("ScaleX");
};

const TransformGroupTypes& GetTransformGroupTypes()
{
    static const TransformGroupTypes types;
    return types;
}

// The binding of the group that starts at entry, and how many entries the group spans.
GenericBinding BindingOfGroup(const animation::ValueConstant& entry, uint32_t& span)
{
    const TransformGroupTypes& types = GetTransformGroupTypes();
    GenericBinding binding;
    binding.path = entry.m_ID;
    binding.classID = kTransformBindingClassID;
    if (entry.m_TypeID == types.position) {
        binding.attribute = kLocalPosition;
        span = 3;
    } else if (entry.m_TypeID == types.quaternion) {
        binding.attribute = kLocalRotation;
        span = 4;
    } else if (entry.m_TypeID == types.scale) {
        binding.attribute = kLocalScale;
        span = 3;
    } else {
        binding.path = 0;
        binding.attribute = entry.m_ID;
        binding.classID = kAnimatorBindingClassID;
        span = 1;
    }
    return binding;
}
} // namespace

void AnimationClipBindingConstant::Release()
{
    genericBindings.clear_dealloc();
    pptrCurveMapping.clear_dealloc();
}

bool AppendBindingsFromMuscleClip(const animation::ClipMuscleConstant* muscleClip,
                                  dynamic_array<GenericBinding>& bindings)
{
    if (!muscleClip || muscleClip->m_Clip.IsNull() || muscleClip->m_Clip->m_Binding.IsNull() || !bindings.empty())
        return true;
    const animation::ValueArrayConstant& table = *muscleClip->m_Clip->m_Binding;
    if (table.m_Count == 0)
        return true;
    if (table.m_ValueArray.IsNull()) {
        ORBEL_ERROR("Animation clip value table has no entries for its count; no bindings rebuilt");
        return false;
    }
    // Checked whole before appending, so a damaged table leaves the list as it was.
    uint32_t groups = 0;
    for (uint32_t index = 0; index < table.m_Count; ++groups) {
        uint32_t span = 0;
        BindingOfGroup(table.m_ValueArray[index], span);
        if (span > table.m_Count - index) {
            ORBEL_ERROR("Animation clip value table ends inside a transform group; no bindings rebuilt");
            return false;
        }
        index += span;
    }
    bindings.reserve(bindings.size() + groups);
    for (uint32_t index = 0; index < table.m_Count;) {
        uint32_t span = 0;
        bindings.push_back(BindingOfGroup(table.m_ValueArray[index], span));
        index += span;
    }
    return true;
}

void AnimationClipStats::Add(const AnimationClipStats& other)
{
    size += other.size;
    positionCurves += other.positionCurves;
    quaternionCurves += other.quaternionCurves;
    eulerCurves += other.eulerCurves;
    scaleCurves += other.scaleCurves;
    muscleCurves += other.muscleCurves;
    genericCurves += other.genericCurves;
    pptrCurves += other.pptrCurves;
    totalCurves += other.totalCurves;
    constantCurves += other.constantCurves;
    denseCurves += other.denseCurves;
    streamedCurves += other.streamedCurves;
}

AnimationClipStats ComputeClipCurveStats(const animation::ClipMuscleConstant* muscleClip, uint32_t size,
                                         const dynamic_array<GenericBinding>& bindings)
{
    AnimationClipStats stats;
    stats.size = static_cast<int32_t>(size);
    if (!muscleClip || size == 0)
        return stats;
    for (const GenericBinding& binding : bindings) {
        if (binding.classID != kTransformBindingClassID) {
            ++stats.totalCurves;
            if (binding.isPPtrCurve)
                ++stats.pptrCurves;
            else if (binding.classID == kAnimatorBindingClassID && binding.customType == kMuscleBindingType)
                ++stats.muscleCurves;
            else
                ++stats.genericCurves;
            continue;
        }
        switch (binding.attribute) {
        case kLocalPosition:
            ++stats.positionCurves;
            stats.totalCurves += 3;
            break;
        case kLocalRotation:
            ++stats.quaternionCurves;
            stats.totalCurves += 4;
            break;
        case kLocalScale:
            ++stats.scaleCurves;
            stats.totalCurves += 3;
            break;
        case kLocalEuler:
            ++stats.eulerCurves;
            stats.totalCurves += 3;
            break;
        default:
            break;
        }
    }
    if (!muscleClip->m_Clip.IsNull()) {
        const animation::Clip& clip = *muscleClip->m_Clip;
        stats.constantCurves = static_cast<int32_t>(clip.m_ConstantClip.dataSize);
        stats.denseCurves = static_cast<int32_t>(clip.m_DenseClip.m_CurveCount);
        stats.streamedCurves = static_cast<int32_t>(clip.m_StreamedClip.curveCount);
    }
    return stats;
}
