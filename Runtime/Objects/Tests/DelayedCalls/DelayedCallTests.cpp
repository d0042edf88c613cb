#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_Log;

// User data of the test calls is their name.
const char* NameOf(void* userData)
{
    return static_cast<const char*>(userData);
}

void RecordRun(Object*, void* userData)
{
    g_Log.push_back(std::string("run ") + NameOf(userData));
}

void RecordCleanup(void* userData)
{
    g_Log.push_back(std::string("clean ") + NameOf(userData));
}

bool MatchNothing(void*, void*)
{
    return false;
}

bool MatchName(void* callUserData, void* matchData)
{
    return std::string(NameOf(callUserData)) == NameOf(matchData);
}

} // namespace

class DelayedCalls : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        SetTimeManagerView(&m_Clock);
        m_Manager = Produce<DelayedCallManager>();
        ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, m_Manager);
        m_Target = Produce<TestOtherGlobalManager>();
        g_Log.clear();
    }

    void TearDown() override
    {
        ObjectModelTest::TearDown();
        SetTimeManagerView(nullptr);
    }

    void Schedule(const char* name, float delay, int mode, float repeatRate = 0.0f, Object* object = nullptr,
                  DelayedCallback callback = &RecordRun)
    {
        Object* owner = object ? object : m_Target;
        m_Manager->CallDelayed(callback, owner->GetInstanceID(), delay, const_cast<char*>(name), repeatRate,
                               &RecordCleanup, mode);
    }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(g_Log);
        return log;
    }

    TestClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Target = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(DelayedCalls, BaseTimeFollowsTheModeBits)
{
    struct Case
    {
        int mode;
        double base;
    };
    // fixed 3, frame 5, current 4.
    const Case cases[] = {{kDelayedCallFixedStep, 3.0},
                          {kDelayedCallAfterUpdate, 5.0},
                          {kDelayedCallInvoke, 3.0},
                          {kDelayedCallAfterRendering, 4.0},
                          {kDelayedCallBeforeFixedSteps, 4.0}};
    for (const Case& c : cases) {
        m_Clock.fixedTime = 3.0;
        m_Clock.frameTime = 5.0;
        m_Clock.curTime = 4.0;
        Schedule("call", 0.5f, c.mode);
        const int everyPoint =
            kDelayedCallFixedStep | kDelayedCallAfterUpdate | kDelayedCallBeforeFixedSteps | kDelayedCallAfterRendering;
        m_Clock.curTime = c.base + 0.5 - 0.001;
        m_Manager->Update(everyPoint);
        EXPECT_EQ(TakeLog(), Log{}) << "mode " << c.mode;
        m_Clock.curTime = c.base + 0.5;
        m_Manager->Update(everyPoint);
        EXPECT_EQ(TakeLog(), (Log{"run call", "clean call"})) << "mode " << c.mode;
    }
}

TEST_F(DelayedCalls, EqualDueTimesRunInScheduleOrderAfterEarlierCalls)
{
    Schedule("a", 1.0f, kDelayedCallAfterUpdate);
    Schedule("b", 1.0f, kDelayedCallAfterUpdate);
    Schedule("c", 1.0f, kDelayedCallAfterUpdate);
    Schedule("early", 0.5f, kDelayedCallAfterUpdate);
    Schedule("late", 2.0f, kDelayedCallAfterUpdate);
    m_Clock.SetAll(1.0);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), (Log{"run early", "clean early", "run a", "clean a", "run b", "clean b", "run c", "clean c"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

namespace {
DelayedCallManager* g_Scheduler = nullptr;

void ScheduleInnerCall(Object* object, void*)
{
    g_Log.push_back("run outer");
    g_Scheduler->CallDelayed(&RecordRun, object->GetInstanceID(), 0.0f, const_cast<char*>("inner"), 0.0f, nullptr,
                             kDelayedCallAfterUpdate);
}
} // namespace

TEST_F(DelayedCalls, CallScheduledDuringAnUpdateWaitsForTheNextPoint)
{
    g_Scheduler = m_Manager;
    m_Manager->CallDelayed(&ScheduleInnerCall, m_Target->GetInstanceID(), 0.0f, nullptr, 0.0f, nullptr,
                           kDelayedCallAfterUpdate);
    // The walk goes on past the new call: it lands after this one, which is due as well.
    Schedule("tail", 0.0f, kDelayedCallAfterUpdate);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), (Log{"run outer", "run tail", "clean tail"}));
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{"run inner"});
}

TEST_F(DelayedCalls, StartCallRunsAtTheFirstUpdateOfItsPointsAheadOfDueCalls)
{
    struct Case
    {
        int mask;
        Log expected;
    };
    const Case cases[] = {
        {kDelayedCallBeforeFixedSteps, {"run start", "clean start"}},
        {kDelayedCallFixedStep, {"run start", "clean start", "run fixed", "clean fixed"}},
        {kDelayedCallAfterUpdate, {"run start", "clean start", "run frame", "clean frame"}},
        {kDelayedCallAfterRendering, {}},
    };
    for (const Case& c : cases) {
        m_Clock.SetAll(10.0);
        Schedule("fixed", 0.0f, kDelayedCallFixedStep);
        Schedule("frame", 0.0f, kDelayedCallAfterUpdate);
        Schedule("start", -10.0f, kDelayedCallStart);
        m_Manager->Update(c.mask);
        EXPECT_EQ(TakeLog(), c.expected) << "mask " << c.mask;
        m_Manager->ClearAll();
        TakeLog();
    }
}

TEST_F(DelayedCalls, LaggingRepeatingCallCatchesUpOneRatePerUpdate)
{
    Schedule("repeat", 0.0f, kDelayedCallAfterUpdate, 1.0f);
    m_Clock.SetAll(5.0);
    // Due at 0, 1, 2, 3, 4 and 5: one run per update, then nothing until the clock moves.
    for (int update = 0; update < 6; ++update) {
        m_Manager->Update(kDelayedCallAfterUpdate);
        EXPECT_EQ(TakeLog(), Log{"run repeat"}) << "update " << update;
    }
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

TEST_F(DelayedCalls, AfterRenderingCallRunsOnlyAfterRendering)
{
    Schedule("end of frame", -1.0f, kDelayedCallAfterRendering);
    for (int mask : {kDelayedCallBeforeFixedSteps, kDelayedCallFixedStep, kDelayedCallAfterUpdate}) {
        m_Manager->Update(mask);
        EXPECT_EQ(TakeLog(), Log{}) << "mask " << mask;
    }
    m_Manager->Update(kDelayedCallAfterRendering);
    EXPECT_EQ(TakeLog(), (Log{"run end of frame", "clean end of frame"}));
}

TEST_F(DelayedCalls, NextFrameRepeatingCallOfADestroyedObjectIsDroppedWithOneCleanup)
{
    Object* owner = Produce<TestOtherGlobalManager>();
    Schedule("poll", 0.0f, kDelayedCallCoroutine, 1.0f, owner);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{}) << "not in the frame it was scheduled in";

    m_Clock.frameCount = 1;
    m_Manager->Update(kDelayedCallAfterUpdate);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{"run poll"}) << "once per frame";

    DeleteObject(owner);
    m_Clock.frameCount = 2;
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{}) << "dropped only at its due time";
    m_Clock.SetAll(1.0);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{"clean poll"});
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    m_Clock.SetAll(2.0);
    m_Clock.frameCount = 3;
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(DelayedCalls, CancellingRemovesOnlyMatchingCallsAndRunsTheirCleanups)
{
    Object* other = Produce<TestOtherGlobalManager>();
    Schedule("a", 1.0f, kDelayedCallInvoke);
    Schedule("b", 1.0f, kDelayedCallInvoke);
    Schedule("a", 1.0f, kDelayedCallInvoke, 0.0f, other);
    Schedule("cleanup only", 1.0f, kDelayedCallInvoke, 0.0f, nullptr, [](Object*, void*) {});

    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &RecordRun, &MatchNothing, nullptr);
    EXPECT_EQ(m_Manager->GetCallCount(), 4u);
    EXPECT_EQ(TakeLog(), Log{});

    char a[] = "a";
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordRun, &MatchName, a));
    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &RecordRun, &MatchName, a);
    EXPECT_EQ(TakeLog(), Log{"clean a"});
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), &RecordRun, &MatchName, a));

    m_Manager->CancelCallDelayed(m_Target->GetInstanceID(), &RecordRun, nullptr, nullptr);
    EXPECT_EQ(TakeLog(), Log{"clean b"});
    EXPECT_EQ(m_Manager->GetCallCount(), 2u) << "other objects' calls and other callbacks stay";
}

TEST_F(DelayedCalls, CancellingEitherOfTwoCallbacks)
{
    DelayedCallback other = [](Object*, void*) {};
    DelayedCallback third = [](Object*, void*) {};
    Schedule("first", 1.0f, kDelayedCallInvoke);
    Schedule("second", 1.0f, kDelayedCallInvoke, 0.0f, nullptr, other);
    Schedule("third", 1.0f, kDelayedCallInvoke, 0.0f, nullptr, third);
    m_Manager->CancelCallDelayed2(m_Target->GetInstanceID(), &RecordRun, other);
    EXPECT_EQ(TakeLog(), (Log{"clean first", "clean second"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 1u);
}

namespace {
void CancelTheOtherCalls(Object* object, void* userData)
{
    g_Log.push_back(std::string("run ") + NameOf(userData));
    g_Scheduler->CancelCallDelayed(object->GetInstanceID(), &RecordRun, nullptr, nullptr);
}
} // namespace

TEST_F(DelayedCalls, CallbackMayCancelTheCallVisitedNext)
{
    g_Scheduler = m_Manager;
    Schedule("canceller", 0.0f, kDelayedCallAfterUpdate, 0.0f, nullptr, &CancelTheOtherCalls);
    Schedule("next", 0.0f, kDelayedCallAfterUpdate);
    Schedule("after", 0.0f, kDelayedCallAfterUpdate);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_EQ(TakeLog(), (Log{"run canceller", "clean next", "clean after", "clean canceller"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCalls, ClearAllRunsRunOnClearCallbacksOfLiveObjectsAndEveryCleanup)
{
    Object* gone = Produce<TestOtherGlobalManager>();
    Schedule("destroy live", 5.0f, kDelayedCallDestroy);
    Schedule("plain", 5.0f, kDelayedCallAfterUpdate);
    Schedule("destroy gone", 5.0f, kDelayedCallDestroy, 0.0f, gone);
    DeleteObject(gone);
    m_Manager->ClearAll();
    EXPECT_EQ(TakeLog(), (Log{"run destroy live", "clean destroy live", "clean plain", "clean destroy gone"}));
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
}

TEST_F(DelayedCalls, DeletingTheManagerEndsItsCallsAndEmptiesItsSlot)
{
    Schedule("pending", 5.0f, kDelayedCallAfterUpdate);
    DeleteObject(m_Manager);
    EXPECT_EQ(TakeLog(), Log{"clean pending"});
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
}

TEST_F(DelayedCalls, DelayedDestructionDestroysTheObjectWhenDue)
{
    const int targetID = m_Target->GetInstanceID();
    DestroyObjectDelayed(m_Target, 1.0f);
    DestroyObjectDelayed(nullptr, 1.0f);
    m_Manager->Update(kDelayedCallAfterUpdate);
    EXPECT_NE(FindObjectInInstanceIDMap(targetID), nullptr);
    m_Clock.SetAll(1.0);
    m_Manager->Update(kDelayedCallFixedStep);
    EXPECT_EQ(FindObjectInInstanceIDMap(targetID), nullptr);
    m_Target = nullptr;
    EXPECT_EQ(m_Manager->GetCallCount(), 0u) << "the null object's call is dropped";
}

TEST_F(DelayedCalls, WithoutAManagerNothingIsScheduledAndTheCleanupRuns)
{
    ManagerContext::Get().SetManager(ManagerContext::kDelayedCallManager, nullptr);
    ReportCapture capture;
    CallDelayed(&RecordRun, m_Target, 0.0f, const_cast<char*>("orphan"), 0.0f, &RecordCleanup);
    EXPECT_TRUE(capture.Contains("no DelayedCallManager"));
    EXPECT_EQ(TakeLog(), Log{"clean orphan"});
}
