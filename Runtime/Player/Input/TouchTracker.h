#pragma once

#include "Runtime/Foundation/Math/Vector2f.h"

#include <array>
#include <cstdint>

// Touch phases as scripts see them.
enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// One touch exactly as a script receives it (the managed Touch record).
struct Touch
{
    int32_t fingerId = -1;
    Vector2f position;
    Vector2f rawPosition;
    Vector2f deltaPosition;
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchCanceled;
    int32_t type = 0;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
    float radius = 0.0f;
    float radiusVariance = 0.0f;
};
static_assert(sizeof(Touch) == 68, "the managed Touch record is 68 bytes");

// A touch with what the tracker keeps to follow it: the platform's point id, frame stamps and an end phase held
// back for one frame.
struct TouchSlot : Touch
{
    uint64_t lastTime = 0; // microseconds, 0 when unset
    int32_t sourceId = -1;
    uint32_t lastFrame = 0;
    uint32_t beganFrame = 0;
    int32_t pendingPhase = 0;

    bool InUse() const { return fingerId != -1; }
    // A later report at time t (microseconds) and position p continues a quick tap of this slot.
    bool IsNearTap(uint64_t t, const Vector2f& p, float tapRadiusSquared) const;
};

// True for a slot in use whose phase is ended or canceled.
bool IsTouchEnded(const TouchSlot& slot);

// Turns the platform's touch reports into the per-frame touch list of scripts: stable finger ids 0 to 31, one
// phase per frame, deltas and tap counts. Main thread only.
class TouchTracker
{
public:
    static constexpr int kMaxTouches = 32;
    static constexpr int64_t kTapTime = 400000; // microseconds
    static constexpr float kMinimumMove = 0.5f; // pixels

    TouchTracker(float dpi, bool multiTouchLocked);

    void ResetTouches();
    // One report: x, y in pixels with the origin at the bottom left; phase began, moved, ended or canceled; the time
    // stamp in ticks. Reports with no ticks per second are dropped.
    void AddTouchEvent(int32_t sourceId, float x, float y, int32_t phase, int64_t timeStamp, int32_t ticksPerSecond);
    // The touches of the current frame, in slot order.
    int GetTouchCount() const;
    bool GetTouch(int index, Touch& touch) const;
    // Slots in use whose touch is neither ended nor canceled.
    int GetActiveTouchCount() const;
    // The end of a player frame: the frame advances, pending end phases apply, the others turn stationary.
    void NextTouchFrame();
    // Once per frame before the touches drive the mouse: a quick second tap within one frame takes over the first.
    void ResolveQuickTaps();

    void SetMultiTouchEnabled(bool enabled);
    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled && !m_MultiTouchLocked; }
    uint32_t GetFrame() const { return m_Frame; }
    float GetTapRadius() const { return m_TapRadius; }

    void ExpireTouch(TouchSlot& slot);
    const TouchSlot& GetSlot(int index) const { return m_Slots[static_cast<size_t>(index)]; }
    TouchSlot& GetSlot(int index) { return m_Slots[static_cast<size_t>(index)]; }

private:
    void UpdateTouch(int32_t sourceId, const Vector2f& position, int32_t phase, uint64_t time, uint32_t frame);
    void ExpireOldTouches(uint32_t frame, uint64_t time);
    TouchSlot* AllocateTouch();
    int32_t CompactFingerId(int32_t fingerId);
    bool HasSource(int32_t sourceId) const;
    void ContinueTouch(TouchSlot& slot, const Vector2f& position, int32_t phase, uint64_t time, uint32_t frame);
    void StartTouch(TouchSlot& slot, int32_t sourceId, const Vector2f& position, int32_t tapBase, uint64_t time,
                    uint32_t frame);

    std::array<TouchSlot, kMaxTouches> m_Slots;
    uint32_t m_FingerIdBits = 0;
    uint32_t m_Frame = 1;
    // 0.4 cm at the screen's density; kept per tracker.
    float m_TapRadius = 0.0f;
    float m_TapRadiusSquared = 0.0f;
    bool m_MultiTouchEnabled = true;
    bool m_MultiTouchLocked = false;
    // The last report's clock rate and its conversion to microseconds: the rate rarely changes, and a division per
    // report costs more than the rest of a moved touch.
    uint64_t m_TicksPerSecond = 1000000;
    uint64_t m_TickFactor = 1;
    bool m_TicksMultiply = true;
};
