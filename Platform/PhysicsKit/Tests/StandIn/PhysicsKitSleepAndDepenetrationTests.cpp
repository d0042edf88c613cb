#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/Support/KitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The stand-in reports sleep changes at the fetch and limits how fast a body is pushed out of a penetration.
namespace physics_kit_sleep_tests {
class SleepCounter : public PxSimulationEventCallback
{
public:
    void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
    void onContact(const PxContactPairHeader&, const PxContactPair*, PxU32) override {}
    void onTrigger(PxTriggerPair*, PxU32) override {}
    void onWake(PxRigidActor** actors, PxU32 count) override { woke.insert(woke.end(), actors, actors + count); }
    void onSleep(PxRigidActor** actors, PxU32 count) override { slept.insert(slept.end(), actors, actors + count); }
    std::vector<PxRigidActor*> woke, slept;
};

class PhysicsKitSleepTest : public kit_test_support::KitSceneTest
{
protected:
    // The largest upward speed, from the position change of each step.
    float FastestRise(PxRigidDynamic& box, int steps)
    {
        float fastest = 0;
        for (int i = 0; i < steps; ++i) {
            const float before = box.getGlobalPose().p.y;
            EXPECT_TRUE(StepScene(1.0f / 50));
            fastest = std::max(fastest, (box.getGlobalPose().p.y - before) * 50);
        }
        return fastest;
    }
};

TEST_F(PhysicsKitSleepTest, ABodyAtRestSleepsOnceAndWakesWhenPushed)
{
    SleepCounter events;
    m_Scene->setSimulationEventCallback(&events);
    Floor();
    PxRigidDynamic* box = Box(0.5f, 0);
    // Settled on the floor, the body falls asleep after Bullet's deactivation time: one report, not one a step.
    Step(1.0f / 50, 200);
    ASSERT_TRUE(box->isSleeping());
    EXPECT_EQ(events.slept, std::vector<PxRigidActor*>{box});
    EXPECT_TRUE(events.woke.empty());

    box->wakeUp();
    box->setLinearVelocity(PxVec3(2, 0, 0));
    Step(1.0f / 50, 1);
    EXPECT_EQ(events.woke, std::vector<PxRigidActor*>{box});
    EXPECT_EQ(events.slept.size(), 1u);
    m_Scene->setSimulationEventCallback(nullptr);
}

// A unit box started 0.2 deep in the floor.
TEST_F(PhysicsKitSleepTest, ABodysDepenetrationSpeedStaysWithinItsLimit)
{
    Floor();
    PxRigidDynamic* limited = Box(0.8f, 0);
    limited->setMaxDepenetrationVelocity(1.0f);
    const float withLimit = FastestRise(*limited, 30);
    EXPECT_LE(withLimit, 1.0f + 1e-3f);
    EXPECT_GT(withLimit, 0.2f);
    // It still comes out: resting on the floor at last.
    Step(1.0f / 50, 30);
    EXPECT_NEAR(limited->getGlobalPose().p.y, 1.0f, 0.05f);
    limited->release();

    PxRigidDynamic* free = Box(0.8f, 0);
    EXPECT_GT(FastestRise(*free, 30), 1.5f);
}
} // namespace physics_kit_sleep_tests
