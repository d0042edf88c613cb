#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Player/Input/TouchTracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {
constexpr float kDpi = 96.0f;

// Reports in milliseconds, as the platform layer hands them.
class TouchTrackerTest : public testing::Test
{
protected:
    void Report(int source, float x, float y, int phase, int64_t milliseconds)
    {
        m_Tracker.AddTouchEvent(source, x, y, phase, milliseconds, 1000);
    }
    std::vector<Touch> Touches() const
    {
        std::vector<Touch> touches(static_cast<size_t>(m_Tracker.GetTouchCount()));
        for (size_t index = 0; index < touches.size(); ++index)
            EXPECT_TRUE(m_Tracker.GetTouch(static_cast<int>(index), touches[index]));
        return touches;
    }
    // The platform layer's frame: quick taps resolved before it, the touches advanced after it.
    std::vector<Touch> Frame()
    {
        m_Tracker.ResolveQuickTaps();
        std::vector<Touch> touches = Touches();
        m_Tracker.NextTouchFrame();
        return touches;
    }
    // Checks the finger-id bits against the slots: one bit per slot in use.
    void ExpectConsistentFingerIds() const
    {
        uint32_t seen = 0;
        for (int index = 0; index < TouchTracker::kMaxTouches; ++index) {
            const TouchSlot& slot = m_Tracker.GetSlot(index);
            if (!slot.InUse())
                continue;
            ASSERT_GE(slot.fingerId, 0);
            ASSERT_LT(slot.fingerId, 32);
            EXPECT_EQ(seen & (1u << slot.fingerId), 0u) << "finger id " << slot.fingerId << " used twice";
            seen |= 1u << slot.fingerId;
        }
    }

    TouchTracker m_Tracker{kDpi, false};
};
} // namespace

TEST_F(TouchTrackerTest, DownAndUpInOneFrameShowBeganThenEndedThenNothing)
{
    Report(7, 10, 20, kTouchBegan, 1000);
    Report(7, 10, 20, kTouchEnded, 1010);
    const std::vector<Touch> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].phase, kTouchBegan);
    EXPECT_EQ(first[0].fingerId, 0);
    EXPECT_EQ(first[0].tapCount, 1);
    EXPECT_EQ(first[0].position.x, 10.0f);
    EXPECT_EQ(first[0].pressure, 1.0f);
    const std::vector<Touch> second = Frame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].phase, kTouchEnded);
    EXPECT_TRUE(Frame().empty());
    ExpectConsistentFingerIds();
}

TEST_F(TouchTrackerTest, QuickTapsAtOneSpotCountUpAndASlowOneStartsAgain)
{
    const auto tap = [this](int64_t down) {
        Report(3, 50, 50, kTouchBegan, down);
        Frame();
        Report(3, 50, 50, kTouchEnded, down + 50);
        const std::vector<Touch> ended = Frame();
        EXPECT_EQ(ended.size(), 1u);
        return ended.empty() ? Touch() : ended[0];
    };
    const Touch first = tap(1000);
    // 0.2 s after the first finger lifted.
    const Touch second = tap(1000 + 50 + 200);
    EXPECT_EQ(first.tapCount, 1);
    EXPECT_EQ(second.tapCount, 2);
    EXPECT_EQ(second.fingerId, first.fingerId);
    // 0.5 s after the second finger lifted.
    const Touch third = tap(1250 + 50 + 500);
    EXPECT_EQ(third.tapCount, 1);
    ExpectConsistentFingerIds();
}

TEST_F(TouchTrackerTest, AFarOrLateTapIsNoQuickTap)
{
    // The radius: 0.4 cm at 96 dpi is about 15 pixels.
    EXPECT_NEAR(m_Tracker.GetTapRadius(), 96.0f * 0.4f * 0.3937009871f, 1e-4f);
    Report(1, 0, 0, kTouchBegan, 100);
    Frame();
    Report(1, 0, 0, kTouchEnded, 150);
    Frame();
    Report(1, 40, 0, kTouchBegan, 200);
    EXPECT_EQ(Frame()[0].tapCount, 1);
}

TEST_F(TouchTrackerTest, ANewFingerTakesTheLowestFreeIdWhileTheOtherKeepsItsOwn)
{
    Report(100, 10, 10, kTouchBegan, 0);
    Report(200, 90, 90, kTouchBegan, 0);
    std::vector<Touch> touches = Frame();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].fingerId, 0);
    EXPECT_EQ(touches[1].fingerId, 1);
    Report(100, 10, 10, kTouchEnded, 100);
    Frame();
    Frame();
    // Past the tap time the ended slot expires when the next report comes.
    Report(300, 200, 200, kTouchBegan, 1000);
    touches = Frame();
    ASSERT_EQ(touches.size(), 2u);
    for (const Touch& touch : touches)
        EXPECT_EQ(touch.fingerId, touch.position.x == 200.0f ? 0 : 1) << touch.position.x;
    ExpectConsistentFingerIds();
}

TEST_F(TouchTrackerTest, ACanceledReportEndsEveryOtherTouchAtTheNextFrame)
{
    Report(1, 10, 10, kTouchBegan, 0);
    Report(2, 20, 20, kTouchBegan, 0);
    Report(3, 30, 30, kTouchBegan, 0);
    Frame();
    Report(2, 20, 20, kTouchCanceled, 20);
    std::vector<Touch> touches = Frame();
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].phase, kTouchStationary);
    EXPECT_EQ(touches[1].phase, kTouchCanceled);
    EXPECT_EQ(touches[2].phase, kTouchStationary);
    touches = Frame();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, kTouchCanceled);
    EXPECT_EQ(touches[1].phase, kTouchCanceled);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(TouchTrackerTest, WithMultiTouchOffASecondFingerIsIgnoredWhileTheFirstIsCurrent)
{
    m_Tracker.SetMultiTouchEnabled(false);
    EXPECT_FALSE(m_Tracker.IsMultiTouchEnabled());
    Report(1, 10, 10, kTouchBegan, 0);
    Report(2, 20, 20, kTouchBegan, 0);
    EXPECT_EQ(Frame().size(), 1u);
    Report(2, 20, 20, kTouchBegan, 30);
    Report(1, 12, 10, kTouchMoved, 30);
    const std::vector<Touch> touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].position.x, 12.0f);

    // A locked tracker keeps multi-touch off.
    TouchTracker locked(kDpi, true);
    locked.SetMultiTouchEnabled(true);
    EXPECT_FALSE(locked.IsMultiTouchEnabled());
}

TEST_F(TouchTrackerTest, ASmallMoveStaysStationaryButMoves)
{
    Report(1, 100, 100, kTouchBegan, 1000);
    Frame();
    Report(1, 100.3f, 100, kTouchMoved, 1016);
    std::vector<Touch> touches = Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, kTouchStationary);
    EXPECT_FLOAT_EQ(touches[0].position.x, 100.3f);
    EXPECT_NEAR(touches[0].deltaPosition.x, 0.3f, 1e-5f);
    EXPECT_NEAR(touches[0].deltaTime, 0.016f, 1e-6f);
    Frame();
    Report(1, 101, 100, kTouchMoved, 1032);
    touches = Touches();
    EXPECT_EQ(touches[0].phase, kTouchMoved);
    EXPECT_EQ(touches[0].rawPosition.x, 100.0f);
}

TEST_F(TouchTrackerTest, ExpiringAnEmptySlotReportsAndChangesNothing)
{
    Report(1, 10, 10, kTouchBegan, 0);
    ReportCapture log;
    m_Tracker.ExpireTouch(m_Tracker.GetSlot(5));
    EXPECT_TRUE(log.Contains("Trying to expire empty touch slot!")) << log.Finish();
    EXPECT_EQ(m_Tracker.GetTouchCount(), 1);
    EXPECT_EQ(m_Tracker.GetSlot(0).fingerId, 0);
    ExpectConsistentFingerIds();
}

TEST_F(TouchTrackerTest, ASecondQuickTapWithinOneFrameTakesOverTheFirst)
{
    Report(4, 60, 60, kTouchBegan, 0);
    Report(4, 60, 60, kTouchEnded, 30);
    Report(4, 61, 60, kTouchBegan, 80);
    const std::vector<Touch> touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].tapCount, 2);
    EXPECT_EQ(touches[0].fingerId, 0);
    EXPECT_EQ(touches[0].phase, kTouchBegan);
    ExpectConsistentFingerIds();
}

TEST_F(TouchTrackerTest, ReportsThatFindNoSlotOrNoClockAreDropped)
{
    // A 33rd finger, a move of an unknown finger: nothing changes.
    for (int source = 0; source < 33; ++source)
        Report(source, 1, 1, kTouchBegan, 0);
    EXPECT_EQ(m_Tracker.GetTouchCount(), 32);
    Report(99, 1, 1, kTouchMoved, 0);
    EXPECT_EQ(m_Tracker.GetTouchCount(), 32);
    ExpectConsistentFingerIds();
    // On an empty tracker: an empty slot's source id -1 is no touch to move, and a report without a clock (no ticks
    // per second, or fewer) starts no touch, where one with a clock does.
    TouchTracker fresh(kDpi, false);
    fresh.AddTouchEvent(-1, 5, 5, kTouchMoved, 0, 1000);
    EXPECT_FALSE(fresh.GetSlot(0).InUse());
    EXPECT_EQ(fresh.GetSlot(0).position.x, 0.0f);
    fresh.AddTouchEvent(40, 1, 1, kTouchBegan, 5, 0);
    fresh.AddTouchEvent(41, 1, 1, kTouchBegan, 5, -5);
    EXPECT_EQ(fresh.GetTouchCount(), 0);
    fresh.AddTouchEvent(42, 1, 1, kTouchBegan, 5, 1000);
    EXPECT_EQ(fresh.GetTouchCount(), 1);
}

TEST(TouchTrackerClockTest, TimeStampsBecomeMicroseconds)
{
    const struct
    {
        int64_t stamp;
        int32_t perSecond;
        float deltaTime;
    } cases[] = {{1000, 1000, 1.0f}, {500000, 1000000, 0.5f}, {2500000, 10000000, 0.25f}};
    for (const auto& c : cases) {
        TouchTracker tracker(kDpi, false);
        tracker.AddTouchEvent(1, 1, 1, kTouchBegan, c.perSecond, c.perSecond);
        tracker.AddTouchEvent(1, 1, 1, kTouchMoved, c.perSecond + c.stamp, c.perSecond);
        Touch touch;
        ASSERT_TRUE(tracker.GetTouch(0, touch));
        EXPECT_NEAR(touch.deltaTime, c.deltaTime, 1e-5f) << c.perSecond;
    }
    // One tracker whose reports change their clock converts each with its own rate.
    TouchTracker tracker(kDpi, false);
    int32_t source = 1;
    for (const auto& c : cases) {
        tracker.AddTouchEvent(source, 1, 1, kTouchBegan, c.perSecond, c.perSecond);
        tracker.AddTouchEvent(source, 1, 1, kTouchMoved, c.perSecond + c.stamp, c.perSecond);
        Touch touch;
        ASSERT_TRUE(tracker.GetTouch(source - 1, touch));
        EXPECT_NEAR(touch.deltaTime, c.deltaTime, 1e-5f) << "shared tracker, " << c.perSecond;
        ++source;
    }
}

TEST(TouchRecordTest, TheScriptRecordIsTheManagedLayout)
{
    // fingerId, three positions, delta time, taps, phase, type, pressures, four more floats.
    EXPECT_EQ(offsetof(Touch, phase), 36u);
    EXPECT_EQ(offsetof(Touch, type), 40u);
    EXPECT_EQ(offsetof(Touch, pressure), 44u);
    const TouchSlot empty;
    EXPECT_EQ(empty.fingerId, -1);
    EXPECT_EQ(empty.sourceId, -1);
    EXPECT_EQ(empty.phase, kTouchCanceled);
    EXPECT_EQ(empty.maximumPossiblePressure, 1.0f);
}
