#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/TimeManagerView.h"

#include <cstddef>
#include <cstdint>

// One clock of the time manager: the per-frame clock, the fixed-step clock, or what readers see.
struct TimeState
{
    double curTime = 0.0;
    double lastTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float invDeltaTime = 0.0f;
};

// 1 / x above 1e-5, else 1.
float InverseOrOne(float x);

// Game time (class ID 5, manager slot 7): the frame's time and delta, the fixed-step clock, the time scale, the
// largest frame step and the frame-rate wait. Main thread only; other threads read fields without locks.
// Installed as the object model's time view with SetTimeManagerView once it holds the game's time.
class TimeManager : public GlobalGameManager, public TimeManagerView
{
public:
    static constexpr int kClassID = 5;
    // Native little-endian values without padding; see WriteClusterState.
    static constexpr size_t kClusterStateSize = 173;
    static constexpr float kDefaultFixedDeltaTime = 0.02f;
    static constexpr float kDefaultMaximumDeltaTime = 0.33333334f;
    static constexpr float kMinimumFixedDeltaTime = 0.0001f;
    static constexpr float kMaximumFixedDeltaTime = 10.0f;
    static constexpr float kMaximumTimeScale = 100.0f;

    // The clock and the sleep are injectable for tests; null restores the real ones.
    using Clock = double (*)();
    using Sleeper = void (*)(double seconds);
    static void SetClock(Clock clock);
    static void SetSleeper(Sleeper sleeper);

    TimeManager(int label, ObjectCreationMode mode);
    ~TimeManager() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    // Clamps the stored fixed step to [0.0001, 10] (not a number: the default) and the time scale to [0, 100]
    // (not a number: 1); the largest step is raised to the fixed step.
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Whether a fixed step is due now; a frame always runs a finite number of them.
    bool StepFixed();
    void ResetTime(bool playing = true);
    void ResetNextDelta() { m_ResetNextDelta = true; }
    void DidLoadLevel();
    // Sleeps and spins until the frame is due; a quit request (IsPlayerQuitRequested) ends the wait early.
    void WaitForFrame(float targetFrameRate);

    // Out of [0, 100] is reported and ignored.
    void SetTimeScale(float scale);
    // Clamped to [0.0001, 10]; raises the maximum delta to it when below.
    void SetFixedDeltaTime(float fixedDeltaTime);
    // Never below the fixed delta.
    void SetMaximumDeltaTime(float maximumDeltaTime);
    void SetCaptureFramerate(int framerate) { m_CaptureFramerate = framerate; }
    void SetFrozen(bool frozen) { m_Frozen = frozen; }
    // The frame-rate limiter's rate: its target with vertical sync on, else 0.
    void SetVSyncFrameRate(int frameRate) { m_VSyncFrameRate = frameRate; }
    int GetVSyncFrameRate() const { return m_VSyncFrameRate; }

    double GetRealtimeSinceStartup() const;
    double GetTime() const { return m_ActiveState.curTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveState.curTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveState.deltaTime; }
    // 1 / the delta time (1 for a delta of 1e-5 or less), 0 while time is not running.
    float GetInverseDeltaTime() const { return m_ActiveState.invDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveState.smoothDeltaTime; }
    double GetFixedTimeValue() const { return m_FixedState.curTime; }
    float GetFixedDeltaTime() const { return m_FixedState.deltaTime; }
    double GetUnscaledTime() const { return m_RealtimeSinceStartup; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    int GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    const TimeState& GetDynamicState() const { return m_DynamicState; }
    const TimeState& GetFixedState() const { return m_FixedState; }

    // The object model's view.
    double GetFixedTime() const override { return m_FixedState.curTime; }
    double GetFrameTime() const override { return m_DynamicState.curTime; }
    double GetCurTime() const override { return m_ActiveState.curTime; }
    int GetFrameCount() const override { return m_FrameCount; }

    // The state other machines of a cluster copy: exactly kClusterStateSize bytes.
    void WriteClusterState(dynamic_array<uint8_t>& out) const;
    // Refuses (false, nothing changed) any size but kClusterStateSize: the bytes come from the network.
    bool ReadClusterState(const uint8_t* data, size_t size);

    static void RegisterClass();

private:
    TimeState m_FixedState;
    TimeState m_DynamicState;
    TimeState m_ActiveState;
    bool m_FirstFrame = true;
    bool m_ResetNextDelta = true;
    bool m_FirstFixedStep = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    int32_t m_ReservedCount = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_StartTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_RealtimeSinceStartup = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_Frozen = false;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    double m_LastSyncTime = 0.0;
    int32_t m_VSyncFrameRate = -1;

    template <typename Visitor> void VisitClusterState(Visitor& visit);
    template <typename Visitor> static void VisitTimeState(TimeState& state, Visitor& visit);
};

// The time manager of the manager context, or null.
TimeManager* GetTimeManagerObject();

template <typename TransferFunction> void TimeManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_FixedState.deltaTime, "Fixed Timestep", 0x800);
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep", 0x800);
    transfer.Transfer(m_TimeScale, "m_TimeScale", 0x800);
}
