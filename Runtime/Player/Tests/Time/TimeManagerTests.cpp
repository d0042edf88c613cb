#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/CloseSignals.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace time_manager_tests {

namespace {
double g_Now = 0.0;
std::vector<double> g_Sleeps;
// Runs after each test sleep (with the number of sleeps so far), while set.
std::function<void(size_t)> g_AfterSleep;

double TestClock()
{
    return g_Now;
}

// Sleeping moves the test clock on, as a real sleep would.
void TestSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
    g_Now += seconds;
    if (g_AfterSleep)
        g_AfterSleep(g_Sleeps.size());
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int RunFixedSteps(TimeManager& time)
{
    int steps = 0;
    while (time.StepFixed())
        ++steps;
    return steps;
}
} // namespace

class TimeManagerTest : public PlayerObjectTest
{
protected:
    void SetUp() override
    {
        g_Now = 100.0;
        g_Sleeps.clear();
        TimeManager::SetClock(&TestClock);
        TimeManager::SetSleeper(&TestSleep);
        PlayerObjectTest::SetUp();
        m_Time = Produce<TimeManager>();
    }
    void TearDown() override
    {
        SetTimeManagerView(nullptr);
        PlayerObjectTest::TearDown();
        TimeManager::SetClock(nullptr);
        TimeManager::SetSleeper(nullptr);
        g_AfterSleep = nullptr;
        RemoveCloseSignalHandlers();
    }

    // A manager read from stored bytes (fixed step, largest step, time scale), repaired only when asked.
    TimeManager* ReadStored(float fixedStep, float largestStep, float timeScale, bool repair)
    {
        ByteBuilder bytes;
        bytes.Put(fixedStep).Put(largestStep).Put(timeScale);
        TimeManager* stored = Produce<TimeManager>();
        EXPECT_TRUE(ReadObjectFromBuffer(*stored, bytes.Array()));
        if (repair)
            stored->CheckConsistency();
        stored->AwakeAfterLoad(2);
        return stored;
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, FirstFrameStaysAtZeroAndTheSecondAdvancesByTheResetStep)
{
    for (float scale : {1.0f, 0.5f, 3.0f}) {
        SCOPED_TRACE(scale);
        m_Time->SetTimeScale(scale);
        m_Time->ResetTime(true);
        g_Now += 5.0;
        m_Time->Update();
        EXPECT_EQ(m_Time->GetTime(), 0.0);
        EXPECT_EQ(m_Time->GetFrameCount(), 1);
        g_Now += 5.0;
        m_Time->Update();
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f * scale);
        // The first smoothed delta is the delta itself.
        EXPECT_FLOAT_EQ(m_Time->GetSmoothDeltaTime(), m_Time->GetDeltaTime());
        EXPECT_DOUBLE_EQ(m_Time->GetUnscaledDeltaTime(), 5.0);
    }
}

TEST_F(TimeManagerTest, ALongFrameIsClampedAndRunsAboutSeventeenFixedSteps)
{
    m_Time->Update();
    g_Now += 0.02;
    m_Time->Update();
    EXPECT_EQ(RunFixedSteps(*m_Time), 2); // the first step does not advance the fixed clock
    const double before = m_Time->GetTime();

    g_Now += 1.0;
    m_Time->Update();
    EXPECT_FLOAT_EQ(static_cast<float>(m_Time->GetTime() - before), 1.0f / 3.0f);
    const int steps = RunFixedSteps(*m_Time);
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
    EXPECT_FALSE(m_Time->IsInFixedStep());
    EXPECT_EQ(m_Time->GetCurTime(), m_Time->GetFrameTime());

    // Later frames follow the clock from the moved zero point instead of catching up.
    g_Now += 0.05;
    m_Time->Update();
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.05f, 1e-6f);
}

TEST_F(TimeManagerTest, CaptureFramerateAdvancesByItsStepWhateverTheClockDoes)
{
    m_Time->SetTimeScale(1.5f);
    m_Time->SetCaptureFramerate(25);
    for (double jump : {0.0, 7.0, 0.001}) {
        g_Now += jump;
        m_Time->Update();
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.04f * 1.5f);
    }
    EXPECT_NEAR(m_Time->GetTime(), 3 * 0.06, 1e-6);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTimeAndFixedSteps)
{
    m_Time->SetTimeScale(0.0f);
    m_Time->Update();
    g_Now += 0.5;
    m_Time->Update();
    EXPECT_EQ(RunFixedSteps(*m_Time), 1);
    g_Now += 0.5;
    m_Time->Update();
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ(RunFixedSteps(*m_Time), 0);
}

TEST_F(TimeManagerTest, SettersKeepTheirRanges)
{
    m_Time->SetTimeScale(100.0f);
    EXPECT_EQ(m_Time->GetTimeScale(), 100.0f);
    for (float rejected : {100.5f, -0.1f}) {
        ReportCapture capture;
        m_Time->SetTimeScale(rejected);
        EXPECT_TRUE(capture.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
        EXPECT_EQ(m_Time->GetTimeScale(), 100.0f);
    }

    m_Time->SetFixedDeltaTime(0.0f);
    EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), 0.0001f);
    m_Time->SetFixedDeltaTime(20.0f);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 10.0f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 10.0f);

    m_Time->SetFixedDeltaTime(0.02f);
    m_Time->SetMaximumDeltaTime(0.001f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.02f);
}

TEST_F(TimeManagerTest, FrameRateWait)
{
    // No target never sleeps.
    for (float target : {0.0f, -1.0f}) {
        g_Now += 0.001;
        m_Time->WaitForFrame(target);
    }
    EXPECT_TRUE(g_Sleeps.empty());

    // With a target the bulk of the rest is slept, and the cadence keeps the frame boundary.
    m_Time->WaitForFrame(50.0f);
    const double start = g_Now;
    g_Now += 0.005;
    m_Time->WaitForFrame(50.0f);
    ASSERT_EQ(g_Sleeps.size(), 1u);
    EXPECT_NEAR(g_Sleeps[0], 0.02 - 0.0001 - 0.005, 1e-9);
    EXPECT_NEAR(g_Now - start, 0.0199, 1e-9);

    // A frame that took longer than the target does not wait.
    g_Now += 0.05;
    m_Time->WaitForFrame(50.0f);
    EXPECT_EQ(g_Sleeps.size(), 1u);
}

TEST_F(TimeManagerTest, StoredValuesThatWouldStopTheFrameLoopAreRepaired)
{
    struct Row
    {
        float fixedStep, largestStep, timeScale;
        float repairedFixedStep, repairedLargestStep, repairedTimeScale;
    };
    const Row rows[] = {
        {0.0f, 0.1f, 1.0f, 0.0001f, 0.1f, 1.0f},     // zero step
        {-0.02f, 0.1f, 1.0f, 0.0001f, 0.1f, 1.0f},   // negative step
        {kNaN, 0.1f, 1.0f, 0.02f, 0.1f, 1.0f},       // step not a number
        {0.05f, kNaN, 1.0f, 0.05f, 0.05f, 1.0f},     // largest step not a number
        {0.02f, 0.25f, 1e30f, 0.02f, 0.25f, 100.0f}, // huge scale
        {0.02f, 0.25f, -3.0f, 0.02f, 0.25f, 0.0f},   // negative scale
        {0.02f, 0.25f, kNaN, 0.02f, 0.25f, 1.0f},    // scale not a number
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fixedStep << " " << row.largestStep << " " << row.timeScale);
        TimeManager* stored = ReadStored(row.fixedStep, row.largestStep, row.timeScale, true);
        EXPECT_FLOAT_EQ(stored->GetFixedDeltaTime(), row.repairedFixedStep);
        EXPECT_FLOAT_EQ(stored->GetMaximumDeltaTime(), row.repairedLargestStep);
        EXPECT_EQ(stored->GetTimeScale(), row.repairedTimeScale);
        EXPECT_FLOAT_EQ(stored->GetFixedState().invDeltaTime, 1.0f / row.repairedFixedStep);
    }

    // Scripts: a fixed step that is not a number changes nothing.
    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetFixedDeltaTime(kNaN);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.05f);
    m_Time->SetMaximumDeltaTime(kNaN);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.05f);
}

TEST_F(TimeManagerTest, BadValuesThatSlipPastTheRepairStillEndTheFixedSteps)
{
    // Steps of a frame that advances by the reset step of 0.02 s x time scale. A zero, negative or NaN fixed step
    // used to make every step due for ever; a time that is not a number did the same.
    struct Row
    {
        float fixedStep, timeScale;
        int fewestSteps, mostSteps;
    };
    const Row rows[] = {
        {0.0f, 1.0f, 199, 202},  // steps of the smallest fixed step
        {-0.5f, 1.0f, 199, 202}, //
        {kNaN, 1.0f, 2, 2},      // steps of the default fixed step
        {0.02f, kNaN, 1, 1},     // only the first step, which does not advance the fixed clock
    };
    constexpr int kLimit = 1000000;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fixedStep << " " << row.timeScale);
        TimeManager* time = ReadStored(row.fixedStep, 0.25f, row.timeScale, false);
        time->Update();
        g_Now += 0.02;
        time->Update();
        int steps = 0;
        while (steps < kLimit && time->StepFixed())
            ++steps;
        EXPECT_GE(steps, row.fewestSteps);
        EXPECT_LE(steps, row.mostSteps);
        EXPECT_FALSE(time->IsInFixedStep());
    }
}

TEST_F(TimeManagerTest, AQuitRequestEndsTheFrameWait)
{
    InputManager* input = Produce<InputManager>();
    ManagerContext::Get().SetManager(ManagerContext::kInputManager, input);
    InstallCloseSignalHandlers();
    // A script's quit request, and a close signal (raise runs the handler before it returns).
    const std::pair<const char*, std::function<void()>> requests[] = {
        {"script", [input] { input->SetShouldQuit(true); }},
        {"signal", [] { std::raise(SIGTERM); }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        m_Time->WaitForFrame(60.0f);
        g_Sleeps.clear();
        g_AfterSleep = [request = request](size_t sleeps) {
            if (sleeps == 2)
                request();
        };
        // A frame rate of a frame a day, as a huge vertical-sync count gives.
        g_Now += 0.001;
        const double start = g_Now;
        m_Time->WaitForFrame(1.0f / 86400.0f);
        ASSERT_EQ(g_Sleeps.size(), 2u);
        for (double seconds : g_Sleeps)
            EXPECT_LE(seconds, 0.05);
        EXPECT_LE(g_Now - start, 0.1);
        g_AfterSleep = nullptr;
        input->SetShouldQuit(false);
        RemoveCloseSignalHandlers();
        InstallCloseSignalHandlers();
    }

    // Without a request the slices add up to the whole wait.
    m_Time->WaitForFrame(60.0f);
    g_Sleeps.clear();
    g_Now += 0.001;
    const double start = g_Now - 0.001;
    m_Time->WaitForFrame(2.0f);
    EXPECT_GT(g_Sleeps.size(), 1u);
    EXPECT_NEAR(std::accumulate(g_Sleeps.begin(), g_Sleeps.end(), 0.0), 0.5 - 0.0001 - 0.001, 1e-9);
    EXPECT_NEAR(g_Now - start, 0.5 - 0.0001, 1e-9);
}

TEST_F(TimeManagerTest, ClusterStateIsExactlyItsSizeAndRestoresEveryField)
{
    m_Time->SetTimeScale(2.0f);
    m_Time->Update();
    g_Now += 0.25;
    m_Time->Update();
    RunFixedSteps(*m_Time);
    dynamic_array<uint8_t> state;
    m_Time->WriteClusterState(state);
    ASSERT_EQ(state.size(), TimeManager::kClusterStateSize);

    TimeManager* client = Produce<TimeManager>();
    dynamic_array<uint8_t> before;
    client->WriteClusterState(before);
    for (size_t size : {size_t(0), TimeManager::kClusterStateSize - 1, TimeManager::kClusterStateSize + 1}) {
        ReportCapture capture;
        std::vector<uint8_t> bytes(state.begin(), state.end());
        bytes.resize(size);
        EXPECT_FALSE(client->ReadClusterState(bytes.data(), bytes.size()));
    }
    dynamic_array<uint8_t> unchanged;
    client->WriteClusterState(unchanged);
    EXPECT_EQ(std::vector<uint8_t>(unchanged.begin(), unchanged.end()),
              std::vector<uint8_t>(before.begin(), before.end()));

    ASSERT_TRUE(client->ReadClusterState(state.data(), state.size()));
    dynamic_array<uint8_t> copied;
    client->WriteClusterState(copied);
    EXPECT_EQ(std::vector<uint8_t>(copied.begin(), copied.end()), std::vector<uint8_t>(state.begin(), state.end()));
    EXPECT_EQ(client->GetTime(), m_Time->GetTime());
    EXPECT_EQ(client->GetTimeScale(), 2.0f);

    // The frame count (after three one-byte flags) may arrive at its largest value; the next frame wraps.
    const int32_t largest = INT32_MAX;
    std::memcpy(state.data() + 3, &largest, sizeof(largest));
    ASSERT_TRUE(client->ReadClusterState(state.data(), state.size()));
    client->Update();
    EXPECT_EQ(client->GetFrameCount(), INT32_MIN);
}

TEST_F(TimeManagerTest, StoredFormInEveryModeAndItsConsistency)
{
    m_Time->SetFixedDeltaTime(0.05f);
    m_Time->SetMaximumDeltaTime(0.5f);
    m_Time->SetTimeScale(0.25f);
    const std::vector<uint8_t> expected = BytesOf(*m_Time);
    ASSERT_EQ(expected.size(), 12u);
    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        TimeManager* read = Produce<TimeManager>();
        ASSERT_TRUE(CopyThrough(mode, *m_Time, *read));
        EXPECT_EQ(BytesOf(*read), expected);
        read->AwakeAfterLoad(2);
        EXPECT_FLOAT_EQ(read->GetFixedState().invDeltaTime, 20.0f);
    }
    TypeTree tree;
    GenerateTypeTree(*m_Time, tree);
    EXPECT_EQ(ChildNames(tree, ""),
              (std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"}));
    EXPECT_EQ(MetaFlagsOf(tree, "m_TimeScale") & 0x800u, 0x800u);

    // Stored values out of range: the fixed step is clamped and the largest step never falls below it.
    ByteBuilder bytes;
    bytes.Put(50.0f).Put(0.1f).Put(1.0f);
    TimeManager* stored = Produce<TimeManager>();
    ASSERT_TRUE(ReadObjectFromBuffer(*stored, bytes.Array()));
    stored->CheckConsistency();
    EXPECT_EQ(stored->GetFixedDeltaTime(), 10.0f);
    EXPECT_EQ(stored->GetMaximumDeltaTime(), 10.0f);
}

TEST_F(TimeManagerTest, TheObjectModelReadsTimeThroughTheManager)
{
    SetTimeManagerView(m_Time);
    m_Time->Update();
    g_Now += 0.1;
    m_Time->Update();
    EXPECT_EQ(GetTimeManager().GetFrameCount(), 2);
    EXPECT_EQ(GetTimeManager().GetFrameTime(), m_Time->GetTime());
    EXPECT_FLOAT_EQ(InverseOrOne(0.5f), 2.0f);
    EXPECT_EQ(InverseOrOne(1e-6f), 1.0f);
}

TEST_F(TimeManagerTest, AnInstalledManagerTakesItselfOutWhenItGoes)
{
    TimeManager* other = Produce<TimeManager>();
    SetTimeManagerView(other);
    DeleteObject(m_Time);
    m_Time = nullptr;
    EXPECT_EQ(&GetTimeManager(), other);
    other->Update();
    DeleteObject(other);
    // Back to the object model's zero answers instead of a freed manager.
    EXPECT_NE(&GetTimeManager(), other);
    EXPECT_EQ(GetTimeManager().GetFrameCount(), 0);
}

} // namespace time_manager_tests
