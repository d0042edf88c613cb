#include "Runtime/Animation/Assets/AnimationClip.h"

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/CurveEditing.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int kAnimatorClassID = 95;
constexpr float kMinimumSampleRate = 0.00001f;

AnimationClip::LegacyClipChanged g_LegacyClipChanged = nullptr;

const std::pair<float, float> kEmptyRange = {std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity()};

template <typename Set> void WidenByCurves(const Set& set, std::pair<float, float>& range)
{
    for (const auto& record : set) {
        const auto [start, stop] = record.curve.GetTimeRange();
        range.first = std::min(range.first, start);
        range.second = std::max(range.second, stop);
    }
}
} // namespace

void AnimationClip::SetLegacyClipChanged(LegacyClipChanged callback)
{
    g_LegacyClipChanged = callback;
}

AnimationClip::LegacyClipChanged AnimationClip::GetLegacyClipChanged()
{
    return g_LegacyClipChanged;
}

AnimationClip::AnimationClip(int label, ObjectCreationMode mode) : Motion(label, mode), m_CachedRange(kEmptyRange)
{
}

AnimationClip::~AnimationClip()
{
    ReleaseMuscleClip();
}

void AnimationClip::PrepareForDeletion()
{
    CallLegacyClipChanged(nullptr);
    m_LegacyUsers.UnlinkAll();
    NotifyUsers(kOnDidDeleteMotion);
    Motion::PrepareForDeletion();
}

void AnimationClip::AwakeAfterLoad(int mode)
{
    Motion::AwakeAfterLoad(mode);
    NotifyChanged();
}

void AnimationClip::SetName(const char* name)
{
    const size_t oldLength = std::strlen(GetName());
    EngineString oldName(GetName(), oldLength);
    Motion::SetName(name);
    if (oldLength != std::strlen(GetName()) || oldName != GetName())
        NotifyUsers(kOnDidModifyMotion);
}

float AnimationClip::GetAverageDuration()
{
    const animation::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    const animation::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    const animation::ClipMuscleConstant* muscle = GetMuscleClip();
    if (!muscle)
        return Vector3f();
    return Vector3f(muscle->m_AverageSpeed.x(), muscle->m_AverageSpeed.y(), muscle->m_AverageSpeed.z());
}

float AnimationClip::GetApparentSpeed()
{
    const float halfAngular = GetAverageAngularSpeed() * 0.5f;
    return Magnitude(GetAverageSpeed()) * (halfAngular * halfAngular + 1.0f);
}

bool AnimationClip::IsHumanMotion()
{
    // Past the seven motion and seven root curves the table names muscle and goal curves.
    for (const FloatCurve& record : m_FloatCurves)
        if (record.classID == kAnimatorClassID &&
            human::FindMuscleCurveIndex(ComputeStringCRC32(record.attribute.c_str())) >= human::kGoalCurveFirst)
            return true;
    if (!GetMuscleClip())
        return false;
    for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        if (binding.classID == kAnimatorClassID)
            return true;
    return false;
}

bool AnimationClip::IsLooping()
{
    const animation::ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle ? muscle->m_LoopTime : false;
}

dynamic_array<int> AnimationClip::GetClipInstanceIDs() const
{
    dynamic_array<int> clips;
    clips.push_back(GetInstanceID());
    return clips;
}

const animation::ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

AnimationClipStats AnimationClip::GetCurveStatistics() const
{
    return ComputeClipCurveStats(m_MuscleClip, m_MuscleClipSize, m_ClipBindingConstant.genericBindings);
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (HasCachedRange())
        return m_CachedRange;
    std::pair<float, float> range = kEmptyRange;
    WidenByCurves(m_RotationCurves, range);
    WidenByCurves(m_EulerCurves, range);
    WidenByCurves(m_PositionCurves, range);
    WidenByCurves(m_ScaleCurves, range);
    WidenByCurves(m_FloatCurves, range);
    // The value of the last reference key holds for one frame.
    for (const PPtrCurve& record : m_PPtrCurves) {
        if (record.curve.empty())
            continue;
        range.first = std::min(range.first, record.curve.front().time);
        range.second = std::max(range.second, record.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty()) {
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    if (range == kEmptyRange)
        range = {0.0f, 1.0f};
    m_CachedRange = range;
    return range;
}

float AnimationClip::GetLength()
{
    const animation::ClipMuscleConstant* muscle = GetMuscleClip();
    if (!m_Legacy && muscle)
        return muscle->m_StopTime - muscle->m_StartTime;
    const auto [start, stop] = GetRange();
    return stop - start;
}

void AnimationClip::SetSampleRate(float rate)
{
    // NaN is refused with the non-positive rates: it would make every reference curve's range NaN.
    if (!(rate >= kMinimumSampleRate)) {
        ReportMessage("Framerate of 0 or less is not allowed", 0, __FILE__, __LINE__, kReportLog, GetInstanceID());
        return;
    }
    m_SampleRate = rate;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ReleaseMuscleClip();
    NotifyChanged();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        AlignQuaternionKeySigns(record.curve);
    CallLegacyClipChanged(this);
}

void AnimationClip::ClipWasModified()
{
    ReleaseMuscleClip();
    NotifyChanged();
    GetRange();
}

void AnimationClip::RenameRootMotionCurves(FloatCurves& curves)
{
    static const char* const kRenames[][2] = {
        {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
        {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
    };
    for (FloatCurve& record : curves) {
        if (record.classID != kAnimatorClassID)
            continue;
        for (const auto& rename : kRenames) {
            if (record.attribute == rename[0]) {
                record.attribute = rename[1];
                break;
            }
        }
    }
}

void AnimationClip::ReleaseMuscleClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_BlobAllocator.Release();
    m_ClipBindingConstant.Release();
}

void AnimationClip::InvalidateRange()
{
    m_CachedRange = kEmptyRange;
}

void AnimationClip::CallLegacyClipChanged(AnimationClip* clip)
{
    if (g_LegacyClipChanged)
        g_LegacyClipChanged(clip, m_LegacyUsers);
}

void AnimationClip::NotifyChanged()
{
    NotifyUsers(kOnDidModifyMotion);
    InvalidateRange();
    CallLegacyClipChanged(this);
}

void AnimationClip::RegisterClass()
{
    RegisterDerivedClass<AnimationClip, Motion>("AnimationClip", false);
}

void AnimationClip::InitializeClass()
{
    RegisterRenamedField("AnimationClip", "m_Compressed", "m_UseCompression");
    RegisterRenamedField("AnimationClip", "m_AnimationClipSettings", "m_MuscleClipInfo");
}
