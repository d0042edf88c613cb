#include "Runtime/Player/TimeManager.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/PlayerLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
void SleepSeconds(double seconds)
{
    Thread::Sleep(seconds);
}

TimeManager::Clock g_Clock = &GetTimeSinceStartup;
TimeManager::Sleeper g_Sleeper = &SleepSeconds;

double Now()
{
    return g_Clock();
}

// The frame-rate wait sleeps in slices of this length and ends between them when a quit is requested.
constexpr double kWaitSliceSeconds = 0.05;

// The fixed step's range; a value that is not a number becomes the fallback.
float ClampFixedDeltaTime(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, TimeManager::kMinimumFixedDeltaTime, TimeManager::kMaximumFixedDeltaTime);
}

// The value, raised to the floor when below it or not a number.
float AtLeast(float value, float floor)
{
    return value >= floor ? value : floor;
}

int32_t WrappingIncrement(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

void SetDelta(TimeState& state, double newTime)
{
    state.lastTime = state.curTime;
    state.curTime = newTime;
    state.deltaTime = static_cast<float>(newTime - state.lastTime);
    state.invDeltaTime = InverseOrOne(state.deltaTime);
}

// Copies each field to or from native bytes in the fixed order, checking nothing: the caller checked the size.
class ClusterWriter
{
public:
    explicit ClusterWriter(dynamic_array<uint8_t>& out) : m_Out(out) {}
    template <typename T> void operator()(T& value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }

private:
    dynamic_array<uint8_t>& m_Out;
};

class ClusterReader
{
public:
    explicit ClusterReader(const uint8_t* data) : m_Data(data) {}
    template <typename T> void operator()(T& value)
    {
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
    }

private:
    const uint8_t* m_Data;
    size_t m_Position = 0;
};

// A stored bool byte other than 0 or 1 would be an invalid bool value once copied in.
template <> void ClusterReader::operator()(bool& value)
{
    value = m_Data[m_Position++] != 0;
}
} // namespace

float InverseOrOne(float x)
{
    return x > 1e-5f ? 1.0f / x : 1.0f;
}

void TimeManager::SetClock(Clock clock)
{
    g_Clock = clock ? clock : &GetTimeSinceStartup;
}

void TimeManager::SetSleeper(Sleeper sleeper)
{
    g_Sleeper = sleeper ? sleeper : &SleepSeconds;
}

TimeManager::TimeManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedState.deltaTime = kDefaultFixedDeltaTime;
    ResetTime(true);
}

// The object model never reads a time manager that is gone.
TimeManager::~TimeManager()
{
    if (&GetTimeManager() == this)
        SetTimeManagerView(nullptr);
}

void TimeManager::AwakeAfterLoad(int /*mode*/)
{
    m_FixedState.smoothDeltaTime = m_FixedState.deltaTime;
    m_FixedState.invDeltaTime = 1.0f / m_FixedState.deltaTime;
}

void TimeManager::CheckConsistency()
{
    m_FixedState.deltaTime = ClampFixedDeltaTime(m_FixedState.deltaTime, kDefaultFixedDeltaTime);
    m_MaximumDeltaTime = AtLeast(m_MaximumDeltaTime, m_FixedState.deltaTime);
    // Scripts cannot set a scale outside [0, 100]; a stored one outside it would run the fixed steps for ever.
    if (std::isnan(m_TimeScale))
        m_TimeScale = 1.0f;
    m_TimeScale = std::clamp(m_TimeScale, 0.0f, kMaximumTimeScale);
}

void TimeManager::Reset()
{
    m_FixedState.deltaTime = kDefaultFixedDeltaTime;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_TimeScale = 1.0f;
}

void TimeManager::Update()
{
    // Counters wrap instead of overflowing: a copied cluster state may start them anywhere.
    m_FrameCount = WrappingIncrement(m_FrameCount);
    m_RenderedFrameCount = WrappingIncrement(m_RenderedFrameCount);
    if (m_Frozen)
        return;

    const double now = Now();
    m_UnscaledDeltaTime = (now - m_StartTime) - m_RealtimeSinceStartup;
    m_RealtimeSinceStartup = now - m_StartTime;

    const double curTime = m_DynamicState.curTime;
    double newTime = 0.0;
    if (m_CaptureFramerate > 0) {
        newTime = curTime + (1.0 / static_cast<float>(m_CaptureFramerate)) * m_TimeScale;
    } else if (m_FirstFrame) {
        m_FirstFrame = false;
        return;
    } else if (m_ResetNextDelta) {
        newTime = curTime + m_TimeScale * kDefaultFixedDeltaTime;
    } else {
        const double elapsed = (now - m_ZeroTime) - curTime;
        if (elapsed > m_MaximumDeltaTime)
            newTime = curTime + m_MaximumDeltaTime * m_TimeScale;
        else if (elapsed < 1e-5)
            newTime = curTime + m_TimeScale * 1e-5;
        else if (std::fabs(m_TimeScale - 1.0f) <= 1e-6f)
            newTime = now - m_ZeroTime;
        else
            newTime = curTime + static_cast<float>(elapsed) * m_TimeScale;
    }

    SetDelta(m_DynamicState, newTime);
    TimeState& state = m_DynamicState;
    state.smoothingWeight = state.smoothingWeight * 0.8f + 0.2f;
    const float weight = 0.2f / state.smoothingWeight;
    state.smoothDeltaTime = (1.0f - weight) * state.smoothDeltaTime + weight * state.deltaTime;

    m_ActiveState = m_DynamicState;
    m_ZeroTime = now - m_DynamicState.curTime;
    if (m_ResetNextDelta) {
        m_ResetNextDelta = false;
        m_DynamicState.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixed()
{
    // A step that slipped past the repair still moves the clock by a step of the fixed range, and a step that
    // cannot move it (times too large for the step, or not numbers) is never due: the fixed loop always ends.
    const double fixedDelta = ClampFixedDeltaTime(m_FixedState.deltaTime, kDefaultFixedDeltaTime);
    const double next = m_FixedState.curTime + fixedDelta;
    const bool due = next <= m_DynamicState.curTime && next > m_FixedState.curTime;
    if (!due && !m_FirstFixedStep) {
        m_ActiveState = m_DynamicState;
        m_InFixedStep = false;
        return false;
    }
    m_FixedState.lastTime = m_FixedState.curTime;
    if (!m_FirstFixedStep)
        m_FixedState.curTime = next;
    m_ActiveState = m_FixedState;
    m_FirstFixedStep = false;
    m_InFixedStep = true;
    return true;
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicState.curTime = m_DynamicState.lastTime = 0.0;
    m_DynamicState.deltaTime = playing ? kDefaultFixedDeltaTime : 0.0f;
    m_DynamicState.invDeltaTime = playing ? 50.0f : 0.0f;
    m_DynamicState.smoothDeltaTime = m_DynamicState.smoothingWeight = 0.0f;
    m_FixedState.curTime = m_FixedState.lastTime = 0.0;
    m_FixedState.invDeltaTime = 1.0f / m_FixedState.deltaTime;
    m_ActiveState = m_DynamicState;
    m_FirstFrame = m_ResetNextDelta = m_FirstFixedStep = true;
    m_FrameCount = m_RenderedFrameCount = 0;
    m_ZeroTime = m_StartTime = Now();
    m_LevelLoadOffset = 0.0;
    m_CaptureFramerate = 0;
    m_RealtimeSinceStartup = m_UnscaledDeltaTime = 0.0;
}

void TimeManager::DidLoadLevel()
{
    m_LevelLoadOffset = -m_DynamicState.curTime;
    m_FirstFrame = m_ResetNextDelta = true;
}

void TimeManager::WaitForFrame(float targetFrameRate)
{
    const double now = Now();
    if (targetFrameRate <= 0.0f) {
        m_LastSyncTime = now;
        return;
    }
    const double frameTime = 1.0 / targetFrameRate - 0.0001;
    if (std::fabs(static_cast<float>(now) - static_cast<float>(m_LastSyncTime)) <= 1e-6f && IsInteractiveSession()) {
        m_LastSyncTime = now;
        return;
    }
    const double elapsed = now - m_LastSyncTime;
    if (frameTime <= elapsed) {
        m_LastSyncTime = now;
        return;
    }
    // However long the wait (a huge vertical-sync count makes it days), a quit request ends it within a slice.
    for (double rest = frameTime - elapsed; rest > 0.0; rest -= kWaitSliceSeconds) {
        if (IsPlayerQuitRequested()) {
            m_LastSyncTime = Now();
            return;
        }
        g_Sleeper(std::min(rest, kWaitSliceSeconds));
    }

    // Spin out the rest; a clock that stops moving, or a quit request, ends the wait.
    double lastCheck = Now();
    for (int reads = 1;; ++reads) {
        const double clock = Now();
        if (clock - m_LastSyncTime >= frameTime)
            break;
        if (reads % 1000 == 0) {
            if (clock == lastCheck || IsPlayerQuitRequested()) {
                m_LastSyncTime = clock;
                return;
            }
            lastCheck = clock;
        }
    }
    m_LastSyncTime += frameTime;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= kMaximumTimeScale) {
        m_TimeScale = scale;
        return;
    }
    ORBEL_ERROR("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float fixedDeltaTime)
{
    // Not a number changes nothing.
    const float clamped = ClampFixedDeltaTime(fixedDeltaTime, m_FixedState.deltaTime);
    m_FixedState.deltaTime = m_FixedState.smoothDeltaTime = clamped;
    m_FixedState.invDeltaTime = 1.0f / clamped;
    m_MaximumDeltaTime = AtLeast(m_MaximumDeltaTime, clamped);
}

void TimeManager::SetMaximumDeltaTime(float maximumDeltaTime)
{
    m_MaximumDeltaTime = AtLeast(maximumDeltaTime, m_FixedState.deltaTime);
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return Now() - m_StartTime;
}

template <typename Visitor> void TimeManager::VisitTimeState(TimeState& state, Visitor& visit)
{
    visit(state.curTime);
    visit(state.lastTime);
    visit(state.deltaTime);
    visit(state.smoothDeltaTime);
    visit(state.smoothingWeight);
    visit(state.invDeltaTime);
}

template <typename Visitor> void TimeManager::VisitClusterState(Visitor& visit)
{
    visit(m_FirstFrame);
    visit(m_ResetNextDelta);
    visit(m_FirstFixedStep);
    visit(m_FrameCount);
    visit(m_RenderedFrameCount);
    visit(m_ReservedCount);
    visit(m_CaptureFramerate);
    visit(m_ZeroTime);
    visit(m_StartTime);
    visit(m_LevelLoadOffset);
    visit(m_RealtimeSinceStartup);
    visit(m_UnscaledDeltaTime);
    visit(m_Frozen);
    visit(m_InFixedStep);
    visit(m_TimeScale);
    visit(m_MaximumDeltaTime);
    visit(m_LastSyncTime);
    VisitTimeState(m_DynamicState, visit);
    VisitTimeState(m_FixedState, visit);
    VisitTimeState(m_ActiveState, visit);
}

void TimeManager::WriteClusterState(dynamic_array<uint8_t>& out) const
{
    out.clear();
    out.reserve(kClusterStateSize);
    ClusterWriter writer(out);
    // The visit only reads through the writer.
    const_cast<TimeManager*>(this)->VisitClusterState(writer);
}

bool TimeManager::ReadClusterState(const uint8_t* data, size_t size)
{
    if (!data || size != kClusterStateSize) {
        ORBEL_ERROR("Time manager cluster state has the wrong size; it was ignored.");
        return false;
    }
    ClusterReader reader(data);
    VisitClusterState(reader);
    return true;
}

void TimeManager::RegisterClass()
{
    RegisterDerivedClass<TimeManager, GlobalGameManager>("TimeManager", false);
}

TimeManager* GetTimeManagerObject()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kTimeManager);
    return manager && IsDerivedFrom(*manager, TimeManager::kClassID) ? static_cast<TimeManager*>(manager) : nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(TimeManager)
