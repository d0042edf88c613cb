#include "Runtime/Animation/Components/AnimationState.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimationEventFiring.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {
AnimationState::EventDelivery g_EventDelivery = nullptr;

#if !defined(ORBEL_ADDRESS_SANITIZER)
// Blocks for states, carved from chunks in address order and reused newest freed first; chunks are kept.
class StatePool
{
public:
    void* Allocate()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Free)
            AddChunk();
        void* block = m_Free;
        m_Free = *static_cast<void**>(block);
        return block;
    }
    void Free(void* block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        *static_cast<void**>(block) = m_Free;
        m_Free = block;
    }

private:
    static constexpr size_t kBlocksPerChunk = 64;
    static constexpr size_t kBlock = sizeof(AnimationState);
    void AddChunk()
    {
        auto* chunk =
            static_cast<char*>(::operator new (kBlock* kBlocksPerChunk, std::align_val_t{alignof(AnimationState)}));
        m_Chunks.push_back(chunk);
        for (size_t i = kBlocksPerChunk; i-- > 0;) {
            *reinterpret_cast<void**>(chunk + i * kBlock) = m_Free;
            m_Free = chunk + i * kBlock;
        }
    }
    std::mutex m_Mutex;
    void* m_Free = nullptr;
    std::vector<char*> m_Chunks;
};

StatePool& States()
{
    // Never destroyed: a state may be freed during exit, after static destructors ran.
    static StatePool* pool = new StatePool();
    return *pool;
}
#endif

int SignOf(float value)
{
    return value < 0.0f ? -1 : value > 0.0f ? 1 : 0;
}

float PingPongInRange(float t, float start, float length)
{
    if (!(length > 0.0f))
        return start;
    const float x = t - start;
    const float twice = 2.0f * length;
    return start + length - std::fabs((x - std::floor(x / twice) * twice) - length);
}

// A loop step's wrapped time: the moved time while it stays inside the range, else the loop of the new time.
double LoopedTime(double moved, double newTime, double start, double stop)
{
    return moved >= start && moved < stop ? moved : RepeatTime(newTime, start, stop);
}

double CycleIndex(double t, double start, double length)
{
    return length > 0.0 ? std::floor((t - start) / length) : 0.0;
}
} // namespace

float WrapTime(float t, std::pair<float, float> range, int32_t wrapMode)
{
    const float start = range.first, stop = range.second;
    if (t >= start && t < stop)
        return t;
    const float length = stop - start;
    switch (wrapMode) {
    case kWrapOnce:
    case kWrapClampForever:
        return t >= stop ? stop : start;
    case kWrapLoop: {
        // A range of no length has nowhere to loop to: its start.
        if (!(length > 0.0f))
            return start;
        const float x = t - start;
        return start + (x - std::floor(x / length) * length);
    }
    case kWrapPingPong:
        return PingPongInRange(t, start, length);
    default:
        return t;
    }
}

double RepeatTime(double t, double start, double stop)
{
    const double length = stop - start;
    if (!(length > 0.0))
        return start;
    const double x = t - start;
    return start + (x - std::floor(x / length) * length);
}

// The address sanitizer keeps its own blocks, so it still sees a state used after it was freed.
#if defined(ORBEL_ADDRESS_SANITIZER)
void* AnimationState::operator new(size_t size)
{
    return ::operator new (size, std::align_val_t{alignof(AnimationState)});
}

void AnimationState::operator delete(void* block)
{
    ::operator delete (block, std::align_val_t{alignof(AnimationState)});
}
#else
void* AnimationState::operator new(size_t)
{
    return States().Allocate();
}

void AnimationState::operator delete(void* block)
{
    if (block)
        States().Free(block);
}
#endif

void AnimationState::SetEventDelivery(EventDelivery delivery)
{
    g_EventDelivery = delivery;
}

AnimationState::~AnimationState()
{
    Release();
}

void AnimationState::CopyClipFacts(AnimationClip& clip)
{
    m_Range = clip.GetRange();
    if (clip.GetEvents().empty())
        m_Flags &= ~kHasEvents;
    else
        m_Flags |= kHasEvents;
}

void AnimationState::Init(const EngineString& name, AnimationClip* clip, double now, int32_t wrapMode, bool isClone)
{
    m_Clip = clip;
    m_Flags = isClone ? kIsClone : 0u;
    if (clip) {
        CopyClipFacts(*clip);
        clip->GetLegacyUsers().PushBack(m_ClipLink);
    }
    m_Name = name;
    m_BlendMode = 0;
    m_Layer = 0;
    m_Time = 0.0;
    m_LastUpdateTime = now;
    m_Weight = 0.0f;
    m_FadeLength = 0.0f;
    m_EventCursor = -1;
    m_Speed = m_EffectiveSpeed = 1.0f;
    m_Flags |= kRefindCursor;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_Range, wrapMode);
    UpdateWrapEnd();
    m_DirtyMask = kDirtyBindings | kDirtyOrder;
}

void AnimationState::Release()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    FreeCurveTable();
    m_ClipLink.Unlink();
    if (m_ScriptHandle != 0) {
        if (MonoObject* wrapper = Mono().mono_gchandle_get_target(m_ScriptHandle))
            SetWrappedNativePointer(wrapper, nullptr);
        Mono().mono_gchandle_free(m_ScriptHandle);
        m_ScriptHandle = 0;
    }
}

void AnimationState::UpdateWrapEnd()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_WrapEnd = forward ? m_Range.second : m_Range.first;
    else
        m_WrapEnd = forward ? kInfinity : -kInfinity;
}

void AnimationState::SetEnabled(bool enable)
{
    if (enable && !GetEnabled())
        m_LastUpdateTime = GetTimeManager().GetCurTime();
    if (enable)
        m_Flags |= kEnabled;
    else
        m_Flags &= ~kEnabled;
}

void AnimationState::Stop()
{
    if (GetEnabled() && IsQueuedClone())
        m_Flags |= kToDelete;
    m_Flags &= ~(kEnabled | kFading | kStopWhenFaded);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range, m_WrapMode);
    MarkCursorForRefind();
}

void AnimationState::SetTime(double t)
{
    m_Time = t;
    m_WrappedTime = WrapTime(static_cast<float>(t), m_Range, m_WrapMode);
    MarkCursorForRefind();
}

void AnimationState::SetSpeed(float speed)
{
    if (CursorState() != kCursorMask) {
        if (SignOf(m_Speed) != SignOf(speed))
            MarkCursorForRefind();
    } else if (speed != 0.0f) {
        int direction = speed > 0.0f ? 1 : -1;
        const double length = static_cast<double>(m_Range.second) - m_Range.first;
        if (m_WrapMode == kWrapPingPong && std::fmod(std::fabs(CycleIndex(m_Time, m_Range.first, length)), 2.0) == 1.0)
            direction = -direction;
        SetCursorState(0);
        m_EventCursor += direction;
    }
    m_Speed = m_EffectiveSpeed = speed;
    UpdateWrapEnd();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(static_cast<float>(m_Time), m_Range, mode);
    UpdateWrapEnd();
}

void AnimationState::FadeTo(float target, float length, bool stopWhenDone)
{
    // Lengths of a millisecond or less finish at once instead of dividing by them.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    const bool keepFaster =
        IsFading() && std::fabs(m_TargetWeight - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepFaster)
        m_FadeSpeed = speed;
    if (std::fabs(m_FadeSpeed) < 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_TargetWeight = target;
    if (stopWhenDone)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= ~kStopWhenFaded;
    m_Flags &= ~kAutoFadeStarted;
    m_Flags |= kFading;
}

void AnimationState::SetWeightNow(float weight, bool stopWhenDone)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kAutoFadeStarted);
    if (stopWhenDone)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= ~kStopWhenFaded;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_DirtyMask |= kDirtyBindings;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0) {
        const std::string message = std::string("RemoveMixingTransform couldn't find transform '") +
                                    transform.GetName() +
                                    "' in a list of mixing transforms. You can only remove transforms that have been "
                                    "added through AddMixingTransform";
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
    }
    m_DirtyMask |= kDirtyBindings;
}

bool AnimationState::ShouldMixTransform(Transform* transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const int32_t id = transform ? transform->GetInstanceID() : 0;
    for (const auto& [mixID, recursive] : m_MixingTransforms) {
        if (!recursive) {
            if (mixID == id)
                return true;
            continue;
        }
        const Transform* root = dynamic_cast<const Transform*>(FindObjectInInstanceIDMap(mixID));
        for (const Transform* each = transform; root && each; each = each->GetParent())
            if (each == root)
                return true;
    }
    return false;
}

void AnimationState::AllocateCurveTable(size_t count)
{
    FreeCurveTable();
    m_CurveTable = new void*[count]();
    m_Flags |= kOwnsCurveTable;
}

void AnimationState::ShareCurveTable(const AnimationState& source)
{
    FreeCurveTable();
    m_CurveTable = source.m_CurveTable;
    m_Flags &= ~kOwnsCurveTable;
}

void AnimationState::FreeCurveTable()
{
    if (m_Flags & kOwnsCurveTable)
        delete[] m_CurveTable;
    m_CurveTable = nullptr;
    m_Flags &= ~kOwnsCurveTable;
}

int32_t AnimationState::EventCount() const
{
    // A callback may delete the clip or edit its events: always the list as it is now.
    return m_Clip ? static_cast<int32_t>(m_Clip->GetEvents().size()) : 0;
}

float AnimationState::EventTime(int32_t index) const
{
    return m_Clip->GetEvents()[static_cast<size_t>(index)].time;
}

void AnimationState::DeliverEvent(int32_t index, Component* sender)
{
    // A copy: the callback may change the clip's list under it.
    AnimationEvent event = m_Clip->GetEvents()[static_cast<size_t>(index)];
    if (g_EventDelivery)
        g_EventDelivery(event, sender, *this);
    else if (sender)
        FireEventOnGameObject(event, *sender, this, nullptr, nullptr);
}

void AnimationState::CursorToFirstEvent(bool skipAtStart)
{
    m_EventCursor = 0;
    if (skipAtStart && EventCount() > 0 && EventTime(0) == m_Range.first)
        m_EventCursor = 1;
    SetCursorState(0);
}

void AnimationState::CursorToLastEvent(bool skipAtStop)
{
    const int32_t count = EventCount();
    m_EventCursor = count - 1;
    if (skipAtStop && count > 0 && EventTime(count - 1) == m_Range.second)
        m_EventCursor = count - 2;
    SetCursorState(0);
}

bool AnimationState::FireEventsUpTo(float to, bool forward, Component* sender, double cycleStart, double cycleBase,
                                    bool mirrored)
{
    int32_t count = EventCount();
    if (CursorState() == kRefindCursor) {
        m_EventCursor = forward ? count : -1;
        if (forward) {
            for (int32_t i = 0; i < count; ++i)
                if (EventTime(i) >= m_WrappedTime) {
                    m_EventCursor = i;
                    break;
                }
        } else {
            for (int32_t i = count - 1; i >= 0; --i)
                if (EventTime(i) <= m_WrappedTime) {
                    m_EventCursor = i;
                    break;
                }
        }
        SetCursorState(m_EventCursor >= 0 && m_EventCursor < count ? 0u : static_cast<uint32_t>(kNoEventLeft));
    }
    const float rememberedSpeed = m_EffectiveSpeed;
    const float rememberedWrapped = m_WrappedTime;
    while (m_EventCursor >= 0 && m_EventCursor < count) {
        const float t = EventTime(m_EventCursor);
        if (forward ? t > to : t < to)
            return true;
        DeliverEvent(m_EventCursor, sender);
        if (CursorState() == kRefindCursor) {
            if (SignOf(m_EffectiveSpeed) != SignOf(rememberedSpeed) && m_WrappedTime == rememberedWrapped) {
                const double offset = static_cast<double>(t) - cycleStart;
                m_Time = cycleBase + (mirrored ? -offset : offset);
                m_WrappedTime = t;
                if (m_EffectiveSpeed == 0.0f) {
                    SetCursorState(kCursorMask);
                } else {
                    SetCursorState(0);
                    m_EventCursor += forward ? -1 : 1;
                }
            }
            return false;
        }
        m_EventCursor += forward ? 1 : -1;
        count = EventCount();
    }
    return true;
}

bool AnimationState::StepEvents(double oldWrapped, double newTime, double delta, float& candidate, Component* sender)
{
    const bool events = (m_Flags & kHasEvents) != 0;
    const double start = m_Range.first, stop = m_Range.second, length = stop - start;
    const bool forward = delta > 0.0;
    const double moved = oldWrapped + delta;
    switch (m_WrapMode) {
    case kWrapDefault:
        candidate = static_cast<float>(moved);
        if (events)
            FireEventsUpTo(candidate, forward, sender, start, start, false);
        return true;
    case kWrapOnce:
    case kWrapClampForever:
        candidate = static_cast<float>(newTime < start ? start : newTime > stop ? stop : newTime);
        if (events)
            FireEventsUpTo(static_cast<float>(newTime), forward, sender, start, start, false);
        return true;
    case kWrapLoop: {
        if (moved >= start && moved < stop) {
            candidate = static_cast<float>(moved);
            if (events)
                FireEventsUpTo(candidate, forward, sender, start, newTime - (candidate - start), false);
            return true;
        }
        candidate = static_cast<float>(RepeatTime(newTime, start, stop));
        const double cycleBase = newTime - (candidate - start);
        if (!events)
            return true;
        // One wrap per step: the events of whole loops a long step skips do not fire.
        if (moved >= stop) {
            if (FireEventsUpTo(static_cast<float>(stop), true, sender, start, cycleBase - length, false)) {
                CursorToFirstEvent(false);
                FireEventsUpTo(candidate, true, sender, start, cycleBase, false);
            }
        } else if (FireEventsUpTo(static_cast<float>(start), false, sender, start, cycleBase + length, false)) {
            CursorToLastEvent(false);
            FireEventsUpTo(candidate, false, sender, start, cycleBase, false);
        }
        return true;
    }
    case kWrapPingPong: {
        candidate = PingPongInRange(static_cast<float>(newTime), static_cast<float>(start), static_cast<float>(length));
        const double before = CycleIndex(newTime - delta, start, length);
        const double after = CycleIndex(newTime, start, length);
        const bool oddCycle = std::fmod(std::fabs(after), 2.0) == 1.0;
        const bool playing = (m_EffectiveSpeed >= 0.0f) != oddCycle;
        if (!events)
            return true;
        const double inCycle = candidate - start;
        if (before == after) {
            FireEventsUpTo(candidate, playing, sender, start, playing ? newTime - inCycle : newTime + inCycle, false);
        } else if (playing) {
            // A bounce at the start: down to it, then up again.
            const double base = m_EffectiveSpeed >= 0.0f ? newTime - inCycle : inCycle + newTime;
            if (FireEventsUpTo(static_cast<float>(start), false, sender, start, base, m_EffectiveSpeed >= 0.0f)) {
                CursorToFirstEvent(true);
                FireEventsUpTo(candidate, true, sender, stop, base, m_EffectiveSpeed < 0.0f);
            }
        } else {
            // A bounce at the stop: up to it, then down again; an event right at the stop fires once.
            const double fromStop = stop - candidate;
            const double base = m_EffectiveSpeed >= 0.0f ? newTime - fromStop : fromStop + newTime;
            if (FireEventsUpTo(static_cast<float>(stop), true, sender, stop, base, m_EffectiveSpeed < 0.0f)) {
                CursorToLastEvent(true);
                FireEventsUpTo(candidate, false, sender, start, base, m_EffectiveSpeed >= 0.0f);
            }
        }
        return true;
    }
    default:
        ReportMessage("Unknown wrapMode", 0, "", __LINE__, kReportError);
        return false;
    }
}

bool AnimationState::Update(double now, Component* sender)
{
    const float dt = static_cast<float>(now - m_LastUpdateTime);
    m_LastUpdateTime = now;
    const float delta = m_EffectiveSpeed * dt;
    if (delta != 0.0f) {
        const float old = m_WrappedTime;
        m_Time += delta;
        if (m_WrapMode == kWrapLoop && !(m_Flags & kHasEvents)) {
            // The common loop without events: no cursor, no callbacks.
            m_WrappedTime =
                static_cast<float>(LoopedTime(static_cast<double>(old) + delta, m_Time, m_Range.first, m_Range.second));
            return UpdateFading(dt);
        }
        float candidate = old;
        if (StepEvents(old, m_Time, delta, candidate, sender) && m_WrappedTime == old)
            m_WrappedTime = candidate;
    }
    // Fading runs on the real elapsed time, not on the speed-scaled one.
    return UpdateFading(dt);
}

bool AnimationState::UpdateFading(float dt)
{
    bool stopped = false;
    const auto finishFade = [this]() {
        m_Weight = m_TargetWeight;
        m_Flags &= ~(kFading | kAutoFadeStarted);
    };
    const auto passedTarget = [this]() {
        return m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
    };
    if (!(m_Flags & kAutoFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)) {
        const float length = m_FadeLength;
        const float c = m_Speed >= 0.0f ? static_cast<float>(m_Time - (m_WrapEnd - length))
                                        : static_cast<float>((m_WrapEnd + length) - m_Time);
        if (c > 0.0f) {
            FadeTo(0.0f, length, true);
            m_Flags |= kAutoFadeStarted;
            m_Weight += m_FadeSpeed * c;
            if (length == 0.0f || passedTarget()) {
                finishFade();
                m_StopTime = m_WrappedTime;
                Stop();
                stopped = true;
            }
        }
    }
    if (m_Flags & kFading) {
        stopped = false;
        m_Weight += m_FadeSpeed * dt;
        if (passedTarget()) {
            const bool stopWhenDone = (m_Flags & kStopWhenFaded) != 0;
            finishFade();
            if (stopWhenDone) {
                m_StopTime = m_WrappedTime;
                Stop();
                stopped = true;
            }
        }
    }
    return stopped;
}

void AnimationState::PrepareFinalSample()
{
    std::swap(m_WrappedTime, m_StopTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
    m_Flags |= kEnabled;
}

void AnimationState::RestoreAfterFinalSample()
{
    std::swap(m_WrappedTime, m_StopTime);
    m_Flags &= ~kEnabled;
    m_Weight = m_SavedWeight;
}

void AnimationState::OnLegacyClipChanged(AnimationClip* clip, LegacyClipUserList& users)
{
    users.ForEach([clip](void* owner) {
        AnimationState& state = *static_cast<AnimationState*>(owner);
        state.m_DirtyMask |= kDirtyBindings;
        if (clip) {
            state.CopyClipFacts(*clip);
        } else {
            // Deleted: the range stays the last one copied.
            state.m_Flags &= ~kHasEvents;
            state.m_Clip = nullptr;
        }
    });
    if (!clip)
        users.UnlinkAll();
}
