#include "Runtime/Player/Input/TouchTracker.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <bit>

namespace {
constexpr float kCentimetresPerInch = 0.3937009871f;
constexpr float kTapRadiusCentimetres = 0.4f;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

bool IsTouchEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

float TouchSquaredLength(const Vector2f& v)
{
    return v.x * v.x + v.y * v.y;
}

// The lowest finger id not in use; -1 when all are.
int32_t LowestFreeFingerId(uint32_t bits)
{
    return bits == ~0u ? -1 : std::countr_one(bits);
}

// Signed difference of two microsecond stamps.
int64_t TouchElapsed(uint64_t later, uint64_t earlier)
{
    return static_cast<int64_t>(later - earlier);
}
} // namespace

bool TouchSlot::IsNearTap(uint64_t t, const Vector2f& p, float tapRadiusSquared) const
{
    return TouchElapsed(t, lastTime) < TouchTracker::kTapTime && TouchSquaredLength(position - p) < tapRadiusSquared;
}

bool IsTouchEnded(const TouchSlot& slot)
{
    return slot.InUse() && IsTouchEndPhase(slot.phase);
}

TouchTracker::TouchTracker(float dpi, bool multiTouchLocked)
    : m_TapRadius(dpi * kTapRadiusCentimetres * kCentimetresPerInch),
      m_TapRadiusSquared(m_TapRadius * m_TapRadius), m_MultiTouchEnabled(!multiTouchLocked),
      m_MultiTouchLocked(multiTouchLocked)
{
    ResetTouches();
}

void TouchTracker::ResetTouches()
{
    m_Slots.fill(TouchSlot());
    m_FingerIdBits = 0;
    m_Frame = 1;
}

void TouchTracker::SetMultiTouchEnabled(bool enabled)
{
    if (!m_MultiTouchLocked)
        m_MultiTouchEnabled = enabled;
}

bool TouchTracker::HasSource(int32_t sourceId) const
{
    for (const TouchSlot& slot : m_Slots)
        if (slot.InUse() && slot.sourceId == sourceId)
            return true;
    return false;
}

void TouchTracker::AddTouchEvent(int32_t sourceId, float x, float y, int32_t phase, int64_t timeStamp,
                                 int32_t ticksPerSecond)
{
    if (!m_MultiTouchEnabled && GetTouchCount() > 0 && !HasSource(sourceId))
        return;
    if (ticksPerSecond <= 0)
        return;
    // Unsigned: a stamp far out wraps instead of overflowing.
    const uint64_t ticks = static_cast<uint64_t>(timeStamp);
    const uint64_t perSecond = static_cast<uint64_t>(ticksPerSecond);
    if (perSecond != m_TicksPerSecond) {
        m_TicksPerSecond = perSecond;
        m_TicksMultiply = perSecond <= kMicrosecondsPerSecond;
        m_TickFactor = m_TicksMultiply ? kMicrosecondsPerSecond / perSecond : perSecond / kMicrosecondsPerSecond;
    }
    const uint64_t time = m_TicksMultiply ? ticks * m_TickFactor : ticks / m_TickFactor;
    UpdateTouch(sourceId, Vector2f(x, y), phase, time, m_Frame);
}

void TouchTracker::ExpireOldTouches(uint32_t frame, uint64_t time)
{
    for (TouchSlot& slot : m_Slots)
        if (slot.InUse() && slot.lastFrame < frame && IsTouchEndPhase(slot.phase) &&
            TouchElapsed(time, slot.lastTime) > kTapTime)
            ExpireTouch(slot);
}

void TouchTracker::UpdateTouch(int32_t sourceId, const Vector2f& position, int32_t phase, uint64_t time, uint32_t frame)
{
    ExpireOldTouches(frame, time);
    TouchSlot* reused = nullptr;
    int32_t tapBase = 0;
    const bool began = phase == kTouchBegan;
    for (TouchSlot& slot : m_Slots) {
        // In use only: an empty slot's source id -1 is no platform point.
        if (!slot.InUse() || slot.sourceId != sourceId)
            continue;
        const bool ended = (IsTouchEndPhase(slot.phase) || IsTouchEndPhase(slot.pendingPhase));
        if (began) {
            if (!ended)
                continue;
            if (slot.lastFrame < frame)
                reused = &slot;
            if (slot.IsNearTap(time, position, m_TapRadiusSquared))
                tapBase = slot.tapCount;
        } else if (!ended) {
            // Only the last active slot of the source survives.
            if (reused)
                ExpireTouch(*reused);
            reused = &slot;
        }
    }
    if (!began) {
        if (reused)
            ContinueTouch(*reused, position, phase, time, frame);
        return;
    }
    if (!reused)
        reused = AllocateTouch();
    if (reused)
        StartTouch(*reused, sourceId, position, tapBase, time, frame);
}

void TouchTracker::ContinueTouch(TouchSlot& slot, const Vector2f& position, int32_t phase, uint64_t time,
                                 uint32_t frame)
{
    if (phase == kTouchMoved) {
        if (slot.phase == kTouchStationary &&
            TouchSquaredLength(slot.position - position) >= kMinimumMove * kMinimumMove)
            slot.phase = kTouchMoved;
    } else if (IsTouchEndPhase(phase)) {
        // A touch ending in its first frame still shows began in it.
        if (slot.beganFrame == frame)
            slot.pendingPhase = phase;
        else
            slot.phase = phase;
        if (phase == kTouchCanceled)
            for (TouchSlot& other : m_Slots)
                if (other.InUse() && !IsTouchEndPhase(other.phase) && !IsTouchEndPhase(other.pendingPhase))
                    other.pendingPhase = kTouchCanceled;
    }
    // A slot still at the origin has no position to move from.
    constexpr float kOriginSquared = 1e-5f * 1e-5f;
    if (TouchSquaredLength(slot.position) > kOriginSquared)
        slot.deltaPosition = position - slot.position;
    slot.position = position;
    if (slot.lastTime != 0)
        slot.deltaTime = static_cast<float>(static_cast<double>(TouchElapsed(time, slot.lastTime)) / 1000000.0);
    slot.lastTime = time;
    slot.lastFrame = frame;
}

void TouchTracker::StartTouch(TouchSlot& slot, int32_t sourceId, const Vector2f& position, int32_t tapBase,
                              uint64_t time, uint32_t frame)
{
    slot.tapCount = tapBase + 1;
    slot.sourceId = sourceId;
    slot.position = position;
    slot.rawPosition = position;
    slot.pressure = 1.0f;
    slot.maximumPossiblePressure = 1.0f;
    slot.phase = kTouchBegan;
    slot.beganFrame = frame;
    slot.lastFrame = frame;
    slot.lastTime = time;
    slot.altitudeAngle = slot.azimuthAngle = slot.radius = slot.radiusVariance = 0.0f;
    slot.fingerId = CompactFingerId(slot.fingerId);
}

TouchSlot* TouchTracker::AllocateTouch()
{
    const int32_t fingerId = LowestFreeFingerId(m_FingerIdBits);
    if (fingerId < 0)
        return nullptr;
    for (TouchSlot& slot : m_Slots) {
        if (slot.InUse())
            continue;
        m_FingerIdBits |= 1u << fingerId;
        slot.fingerId = fingerId;
        slot.deltaPosition = Vector2f();
        slot.deltaTime = 0.0f;
        slot.pendingPhase = 0;
        return &slot;
    }
    return nullptr;
}

int32_t TouchTracker::CompactFingerId(int32_t fingerId)
{
    const int32_t lowest = LowestFreeFingerId(m_FingerIdBits);
    if (lowest < 0 || lowest >= fingerId)
        return fingerId;
    m_FingerIdBits |= 1u << lowest;
    m_FingerIdBits &= ~(1u << fingerId);
    return lowest;
}

void TouchTracker::ExpireTouch(TouchSlot& slot)
{
    if (!slot.InUse()) {
        ORBEL_ERROR("Trying to expire empty touch slot!");
        return;
    }
    m_FingerIdBits &= ~(1u << slot.fingerId);
    slot = TouchSlot();
}

void TouchTracker::ResolveQuickTaps()
{
    for (TouchSlot& first : m_Slots) {
        if (!first.InUse() || first.beganFrame != m_Frame || first.lastFrame != m_Frame ||
            !IsTouchEndPhase(first.pendingPhase) || IsTouchEndPhase(first.phase))
            continue;
        TouchSlot* second = nullptr;
        for (TouchSlot& candidate : m_Slots) {
            if (&candidate != &first && candidate.InUse() && candidate.beganFrame == m_Frame &&
                candidate.lastFrame == m_Frame && candidate.sourceId == first.sourceId &&
                candidate.tapCount > first.tapCount &&
                first.IsNearTap(candidate.lastTime, candidate.position, m_TapRadiusSquared) &&
                !IsTouchEnded(candidate)) {
                second = &candidate;
                break;
            }
        }
        if (second) {
            first.pendingPhase = 0;
            ExpireTouch(first);
            second->fingerId = CompactFingerId(second->fingerId);
        } else {
            first.fingerId = CompactFingerId(first.fingerId);
        }
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (const TouchSlot& slot : m_Slots)
        if (slot.InUse() && slot.lastFrame == m_Frame)
            ++count;
    return count;
}

bool TouchTracker::GetTouch(int index, Touch& touch) const
{
    if (index < 0)
        return false;
    for (const TouchSlot& slot : m_Slots) {
        if (!slot.InUse() || slot.lastFrame != m_Frame)
            continue;
        if (index-- == 0) {
            touch = slot;
            return true;
        }
    }
    return false;
}

int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (const TouchSlot& slot : m_Slots)
        if (slot.InUse() && !IsTouchEndPhase(slot.phase))
            ++count;
    return count;
}

void TouchTracker::NextTouchFrame()
{
    ++m_Frame;
    for (TouchSlot& slot : m_Slots) {
        if (!slot.InUse() || IsTouchEndPhase(slot.phase))
            continue;
        if (IsTouchEndPhase(slot.pendingPhase)) {
            slot.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        } else {
            slot.phase = kTouchStationary;
        }
        slot.deltaPosition = Vector2f();
        slot.lastFrame = m_Frame;
    }
}
