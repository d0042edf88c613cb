// The Animator's parameter, layer, state, behaviour and avatar queries. They ask the controller playables of the
// played tree and the bound avatar; without them each answers its neutral value and changes nothing.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cmath>

namespace {
// Every controller playable of a tree, gathered afresh (behaviour lookups do not touch the Animator's list).
void CollectTreePlayables(Playable* root, ControllerPlayableList& playables)
{
    if (AnimationPlayable* node = AsAnimationPlayable(root))
        node->CollectControllerPlayables(playables);
}

// The counter-by-counter sum over the clips; clips that no longer resolve count nothing.
AnimationClipStats SumClipCurveStats(const AnimationClipList& clips)
{
    AnimationClipStats total;
    for (AnimationClip* clip : clips)
        if (clip)
            total.Add(clip->GetCurveStatistics());
    return total;
}

// The bitwise or of every playable's result; nothing to act on without one.
template <typename Set> int32_t SetOnEveryPlayable(const ControllerPlayableList& playables, Set set)
{
    if (playables.empty())
        return kParameterNothingToActOn;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : playables)
        result |= set(*playable);
    return result;
}

float StatsPercent(int32_t count, int32_t total)
{
    return total > 0 ? static_cast<float>(count) / static_cast<float>(total) * 100.0f : 0.0f;
}
} // namespace

void Animator::SetSpeed(float speed)
{
    m_Speed = (m_RecorderMode == kRecorderOff && speed < 0.0f) ? 0.0f : speed;
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return;
    m_ControllerPlayable->SetInPlayback(m_RecorderMode == kRecorderRecording && m_Speed < 0.0f);
    m_ControllerPlayable->SetSpeed(m_Speed);
}

// Parameters.

int32_t Animator::SetFloat(uint32_t id, float value)
{
    if (!m_RootPlayable)
        return kParameterNothingToActOn;
    return SetOnEveryPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable) { return playable.SetFloat(id, value); });
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    if (!m_RootPlayable)
        return kParameterNothingToActOn;
    return SetOnEveryPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable) { return playable.SetBool(id, value); });
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    if (!m_RootPlayable)
        return kParameterNothingToActOn;
    return SetOnEveryPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable) { return playable.SetInteger(id, value); });
}

int32_t Animator::SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime)
{
    if (!m_RootPlayable)
        return kParameterNothingToActOn;
    if (dampTime > 0.0f) {
        // The last playable that answers gives the value to damp from.
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : GetControllerPlayables()) {
            float read = 0.0f;
            if (playable->GetFloat(id, read) == kParameterDone)
                current = read;
        }
        const float step = std::fabs(deltaTime);
        value = current + (value - current) * step / (step + dampTime);
    }
    return SetFloat(id, value);
}

int32_t Animator::GetFloat(uint32_t id, float& value)
{
    value = 0.0f;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetFloat(id, value) : kParameterNothingToActOn;
}

int32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetBool(id, value) : kParameterNothingToActOn;
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetInteger(id, value) : kParameterNothingToActOn;
}

int32_t Animator::SetTrigger(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->SetTrigger(id) : kParameterNothingToActOn;
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->ResetTrigger(id) : kParameterNothingToActOn;
}

int32_t Animator::IsParameterControlledByCurve(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->IsParameterControlledByCurve(id) : kParameterNothingToActOn;
}

EngineString Animator::DescribeParameterResult(int32_t result, const char* name)
{
    switch (result) {
    case kParameterTypeMismatch:
        return FormatString("Parameter type '%s' does not match.", name);
    case kParameterDoesNotExist:
        return FormatString("Parameter '%s' does not exist.", name);
    case kParameterControlledByCurve:
        return FormatString("Parameter '%s' is controlled by a curve.", name);
    default:
        return EngineString();
    }
}

void Animator::ReportParameterResult(int32_t result, const char* name) const
{
    if (!m_LogWarnings)
        return;
    const EngineString text = DescribeParameterResult(result, name);
    if (!text.empty())
        ReportMessage(text.c_str(), 0, "", __LINE__, kReportWarning, GetInstanceID());
}

void Animator::GetParameters(AnimatorControllerParameterList& parameters)
{
    parameters.clear();
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable())
        playable->GetParameters(parameters);
}

EngineString Animator::ResolveHash(uint32_t id) const
{
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return EngineString();
    return m_ControllerPlayable->ResolveHash(id);
}

int32_t Animator::StringToHash(const char* utf8)
{
    return utf8 ? static_cast<int32_t>(ComputeStringCRC32(utf8)) : 0;
}

// Layers and states.

int32_t Animator::GetLayerCount()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetLayerCount() : 0;
}

EngineString Animator::GetLayerName(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetLayerName(layer) : EngineString();
}

int32_t Animator::GetLayerIndex(const char* name)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && name ? playable->GetLayerIndex(name) : -1;
}

float Animator::GetLayerWeight(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    if (!m_RootPlayable)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->SetLayerWeight(layer, weight);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && playable->GetAnimatorStateInfo(layer, which, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && playable->GetAnimatorTransitionInfo(layer, info);
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, AnimatorClipInfoList& clips)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && playable->GetAnimatorClipInfo(layer, current, clips);
}

bool Animator::IsInTransition(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && playable->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, uint32_t stateHash)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable && playable->HasState(layer, stateHash);
}

void Animator::GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime,
                                       float transitionDuration, float transitionTime)
{
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->GotoStateNormalizedTime(layer, stateHash, normalizedTime, transitionDuration, transitionTime);
}

void Animator::GotoStateFixedTime(int32_t layer, uint32_t stateHash, float fixedTime, float transitionDuration,
                                  float transitionTime)
{
    if (!GetRuntimeAnimatorController() || !m_ControllerPlayable)
        return;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        playable->GotoStateFixedTime(layer, stateHash, fixedTime, transitionDuration, transitionTime);
}

// State machine behaviours.

MonoBehaviour* Animator::GetBehaviour(MonoClass* klass)
{
    ControllerPlayableList playables(kMemTempAlloc);
    CollectTreePlayables(m_RootPlayable, playables);
    for (AnimatorControllerPlayable* playable : playables)
        if (MonoBehaviour* behaviour = playable->GetBehaviour(klass))
            return behaviour;
    return nullptr;
}

dynamic_array<int32_t> Animator::GetBehaviours(MonoClass* klass)
{
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    ControllerPlayableList playables(kMemTempAlloc);
    CollectTreePlayables(m_RootPlayable, playables);
    for (AnimatorControllerPlayable* playable : playables) {
        const dynamic_array<int32_t> found = playable->GetBehaviours(klass);
        behaviours.insert(behaviours.end(), found.data(), found.data() + found.size());
    }
    return behaviours;
}

// Avatar queries.

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = GetAvatar();
    return avatar && avatar->IsValid();
}

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar && avatar->IsHuman();
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = GetAvatar();
    return avatar && avatar->HasRootMotion();
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = GetAvatar();
    return avatar ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar ? avatar->GetFeetBottomHeight(true) : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar ? avatar->GetFeetBottomHeight(false) : 0.0f;
}

bool Animator::IsBoneTransform(Transform* transform) const
{
    const animation::SkeletonBinding* skeleton = m_AvatarSet.skeleton;
    if (!transform || !IsInitialized() || !skeleton)
        return false;
    if (m_HasTransformHierarchy) {
        for (int32_t node = 0; skeleton->m_NodeTransforms && node < skeleton->m_NodeCount; ++node)
            if (skeleton->m_NodeTransforms[node] == transform)
                return true;
        return false;
    }
    for (int32_t i = 0; skeleton->m_Exposed && i < skeleton->m_ExposedCount; ++i)
        if (skeleton->m_Exposed[i].transform == transform)
            return skeleton->m_Exposed[i].nodeIndex != -1;
    return false;
}

Transform* Animator::GetBoneTransform(int32_t humanBoneId) const
{
    const animation::SkeletonBinding* skeleton = m_AvatarSet.skeleton;
    const Avatar* avatar = GetAvatar();
    if (!IsInitialized() || !skeleton || !avatar || !avatar->IsHuman())
        return nullptr;
    const int32_t node = avatar->GetHumanBoneSkeletonIndex(humanBoneId);
    if (node < 0)
        return nullptr;
    if (m_HasTransformHierarchy)
        return node < skeleton->m_NodeCount && skeleton->m_NodeTransforms ? skeleton->m_NodeTransforms[node] : nullptr;
    for (int32_t i = 0; skeleton->m_Exposed && i < skeleton->m_ExposedCount; ++i)
        if (skeleton->m_Exposed[i].nodeIndex == node)
            return skeleton->m_Exposed[i].transform;
    return nullptr;
}

// Statistics.

EngineString Animator::GetStats()
{
    if (!EnsureInitialized())
        return "Not initialized";
    if (m_BoundClips.empty())
        CollectClips();
    const AnimationClipStats stats = SumClipCurveStats(m_BoundClips);
    EngineString text = FormatString("Clip Count: %d\n", static_cast<int>(m_BoundClips.size()));
    text += FormatString("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n",
                         stats.positionCurves, stats.quaternionCurves, stats.eulerCurves, stats.scaleCurves,
                         stats.muscleCurves, stats.genericCurves, stats.pptrCurves);
    text += FormatString("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
                         stats.totalCurves, stats.constantCurves,
                         static_cast<double>(StatsPercent(stats.constantCurves, stats.totalCurves)), stats.denseCurves,
                         static_cast<double>(StatsPercent(stats.denseCurves, stats.totalCurves)), stats.streamedCurves,
                         static_cast<double>(StatsPercent(stats.streamedCurves, stats.totalCurves)));
    return text;
}
