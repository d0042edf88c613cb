#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipSet/AnimationClipSet.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"

#include <bit>

namespace {

// A first update starts its event range just below 0, or just above 1, so that events lying exactly on the
// clip's start or end fire.
constexpr float kFirstUpdateBelowZero = std::bit_cast<float>(0xB58637BDu);
constexpr float kFirstUpdateAboveOne = std::bit_cast<float>(0x3F800008u);

struct ClipTimeSettings
{
    const animation::ClipMuscleConstant* muscle;
    float cycleOffset;
    float direction;
};

float ClipTimeAt(const ClipTimeSettings& settings, float normalizedTime, bool reverse, float* cycles = nullptr)
{
    float normalizedOut = 0.0f;
    float cycleCount = 0.0f;
    const animation::ClipMuscleConstant& muscle = *settings.muscle;
    const float time = animation::ComputeClipTime(normalizedTime, muscle.m_StartTime, muscle.m_StopTime,
                                                  muscle.m_CycleOffset + settings.cycleOffset, muscle.m_LoopTime,
                                                  settings.direction, normalizedOut, cycleCount, reverse);
    if (cycles)
        *cycles = cycleCount;
    return time;
}

} // namespace

AnimationClipPlayable::AnimationClipPlayable(BlobAllocator& allocator, AnimationClip* clip)
    : AnimationPlayable(allocator), m_Clip(clip)
{
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    DropClipMemory();
}

void AnimationClipPlayable::PrepareFrame(const FrameData& data, Playable*)
{
    if (m_PlayState == kPlayablePaused || data.updateId == m_LastPreparedUpdateId)
        return;
    const float delta = static_cast<float>(data.currentTime.time - data.previousTime.time);
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(double(m_Time) + double(delta) * double(m_Speed));
    m_LastPreparedUpdateId = data.updateId;
    SetEventFlags(kClipEventDefault);
    if (m_StartState == kClipFirstUpdate)
        m_StartState = kClipRunning;
    if (m_StartState == kClipNotStarted && delta != 0.0f) {
        SetEventFlags(kClipEventFirstUpdate);
        m_StartState = kClipFirstUpdate;
    }
}

void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

double AnimationClipPlayable::GetTime() const
{
    return m_Time;
}

void AnimationClipPlayable::ReleaseResources()
{
    if (IsBound())
        DropClipMemory();
    AnimationPlayable::ReleaseResources();
}

void AnimationClipPlayable::DropClipMemory()
{
    // The muscle clip and binding entry go with the memory: a later binding that finds no record must leave the
    // node unbound rather than holding a muscle clip without a cache.
    animation::DestroyClipMemory(m_ClipMemory, GetAllocator());
    m_ClipMemory = nullptr;
    m_MuscleClip = nullptr;
    m_BindingEntry = nullptr;
}

void AnimationClipPlayable::SetEvaluationContext(const AnimatorEvaluationContext& context)
{
    if (!IsBound() && context.clipEntries && context.clipCount > 0 && m_Clip) {
        const animation::ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
        const animation::Clip* clip = muscle ? muscle->m_Clip.Get() : nullptr;
        for (int32_t index = 0; clip && index < context.clipCount; ++index) {
            const animation::AnimationClipSetEntry& entry = context.clipEntries[index];
            if (entry.m_Clip.clip != m_Clip)
                continue;
            const uint64_t total = animation::ClipCurveCountOf(*clip);
            const uint64_t count = context.allowConstantClipSamplingOptimization
                                       ? uint64_t(entry.m_CurveCount < 0 ? 0 : entry.m_CurveCount)
                                       : total;
            // A record that asks for more curves than the clip has would sample past its stores.
            m_ClipMemory = count <= total ? animation::CreateClipMemory(*clip, uint32_t(count), GetAllocator())
                                          : nullptr;
            if (m_ClipMemory) {
                m_MuscleClip = muscle;
                m_BindingEntry = &entry;
            }
            break;
        }
    }
    AnimationPlayable::SetEvaluationContext(context);
}

bool AnimationClipPlayable::GetClipEvaluationState(animation::ClipNodeEvaluationState& state) const
{
    state.m_MuscleClip = m_MuscleClip;
    state.m_BindingEntry = m_BindingEntry;
    state.m_ClipMemory = m_ClipMemory;
    state.m_ClipLength = m_Clip ? m_Clip->GetLength() : 0.0f;
    state.m_Time = m_Time;
    state.m_PreviousTime = m_PreviousTime;
    state.m_DirectionFactor = m_DirectionFactor;
    state.m_CycleOffset = m_CycleOffset;
    state.m_Mirror = m_Mirror != 0;
    state.m_KeepUnanimatedValues = m_KeepUnanimatedValues != 0;
    return true;
}

void AnimationClipPlayable::EvaluateAnimation(const AnimatorEvaluationContext& context,
                                              const AnimationEvaluationInput& input,
                                              animation::EvaluationOutput& output)
{
    animation::ClipNodeEvaluationState state;
    GetClipEvaluationState(state);
    animation::EvaluateClipNode(state, context, input, output);
}

void AnimationClipPlayable::CollectClipList(AnimationClipList& clips)
{
    if (m_Clip)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClipList(clips);
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, AnimationEventList& events)
{
    CollectOwnEvents(weight, events);
    AnimationPlayable::CollectAnimationEvents(weight, events);
}

void AnimationClipPlayable::CollectOwnEvents(float weight, AnimationEventList& events)
{
    if (m_StartState == kClipNotStarted || !m_Clip || m_Clip->GetEvents().empty())
        return;
    const bool rangeFlags = (m_EventFlags & (kClipEventFirstUpdate | kClipEventTransitionRange)) != 0;
    if (!(weight > 0.0f) && !rangeFlags)
        return;
    // The clip times come from the muscle clip: a node that has none (not bound yet) falls back to the clip's own.
    const animation::ClipMuscleConstant* muscle = m_MuscleClip ? m_MuscleClip : m_Clip->GetMuscleClip();
    if (!muscle)
        return;

    events.push_back(AnimationEventFiring{});
    AnimationEventFiring& firing = events.back();
    firing.clip = m_Clip;
    firing.stateInfo = m_StateInfo;
    firing.clipInfo.clipInstanceID = m_Clip->GetInstanceID();
    firing.clipInfo.weight = weight;
    firing.speed = m_StateInfo.speedMultiplier * m_DirectionFactor;

    const float length = m_Clip->GetLength();
    const double divisor = length != 0.0f ? double(length) : 1.0;
    const ClipTimeSettings settings{muscle, m_CycleOffset, m_DirectionFactor};
    const bool reverse = m_Time < 0.0f;
    float from = ClipTimeAt(settings, static_cast<float>(double(m_PreviousTime) / divisor), reverse);
    float to = ClipTimeAt(settings, static_cast<float>(double(m_Time) / divisor), reverse);

    bool adjusted = false;
    if (m_EventFlags & kClipEventFirstUpdate) {
        if (to == 0.0f || from == 0.0f) {
            from = kFirstUpdateBelowZero;
            adjusted = true;
        }
        else if (to == 1.0f || from == 1.0f) {
            from = kFirstUpdateAboveOne;
            adjusted = true;
        }
    }
    if (!adjusted && (m_EventFlags & kClipEventTransitionRange) && muscle->m_LoopTime && m_TransitionRecord) {
        const float start = m_TransitionRecord->m_TransitionStartTime;
        const float duration = m_TransitionRecord->m_TransitionDuration;
        float cycles = 0.0f;
        const float position = ClipTimeAt(settings, start, start < 0.0f, &cycles);
        const double wrapped = (cycles != 0.0f && position == 0.0f) ? 1.0 : 0.0;
        const double seconds = m_TransitionRecord->m_FixedTransition ? double(duration) : double(duration) * length;
        const float end = static_cast<float>(wrapped * length + position + seconds);
        if (end <= muscle->m_StopTime) {
            to = end;
            if (from > end)
                from = end;
        }
    }
    firing.fromTime = from;
    firing.toTime = to;
}

void AnimationClipPlayable::ReleaseAnimator()
{
    if (IsBound())
        DropClipMemory();
    m_Bound = 0;
    AdvancePlayableBindingStamp();
}

AnimationClip* AnimationClipPlayable::GetAnimationClip() const
{
    return m_Clip;
}

void AnimationClipPlayable::SetEventFlags(int32_t flags)
{
    m_EventFlags = flags;
}
