// 200 chains of five hinged links (limits and motors; the first link hangs from the world) and 100 bodies held by
// fixed joints, 300 fixed steps of 0.02 s through the physics hook (the manager's step), against Bullet driven
// directly, set up as the kit sets it up: the same boxes, btHingeConstraint and btFixedConstraint with the same
// frames, limits, motors and feedback read after each step. Each side checks the constraints it holds and that every
// chain still hangs together and every fixed body stays where it was; the sums of the final heights are its counter.
#include "KitLikeBulletWorld.h"
#include "PhysicsHookBench.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kChains = 200;
constexpr int kLinks = 5;
constexpr int kFixed = 100;
constexpr int kConstraints = kChains * kLinks + kFixed;
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;
// Links of 0.2 x 1 x 0.2 hanging from y = 20, each from the bottom of the one above.
constexpr float kTop = 20.0f;
const btVector3 kLinkHalf(0.1f, 0.5f, 0.1f);
const btVector3 kFixedHalf(0.25f, 0.25f, 0.25f);
constexpr float kFixedHeight = 10.0f;
// Limits of -45 to 45 degrees; a motor of 30 degrees per second with a force of 5.
constexpr float kLimit = 45.0f;
constexpr float kMotorSpeed = 30.0f;
constexpr float kMotorForce = 5.0f;

btVector3 ChainTop(int chain)
{
    return btVector3((chain % 20) * 2.0f - 20.0f, kTop, (chain / 20) * 2.0f - 10.0f);
}

btVector3 LinkCentre(int chain, int link)
{
    return ChainTop(chain) - btVector3(0, 0.5f + link, 0);
}

btVector3 FixedCentre(int index)
{
    return btVector3((index % 10) * 2.0f + 30.0f, kFixedHeight, (index / 10) * 2.0f);
}

// The final state each side leaves: the links and fixed bodies by centre, chain by chain.
struct Outcome
{
    std::vector<btVector3> links;
    std::vector<btVector3> fixed;
    int constraints = 0;
};

// Every link within reach of its chain's top (the joints held), every fixed body where it was, every constraint in
// its world; the sum of the heights is the counter.
double CheckOutcome(benchmark::State& state, const Outcome& outcome)
{
    CheckEqual(state, outcome.constraints, kConstraints, "the constraints in the world");
    double heights = 0.0;
    bool held = outcome.links.size() == size_t(kChains * kLinks);
    for (size_t i = 0; i < outcome.links.size(); ++i) {
        const int chain = static_cast<int>(i) / kLinks, link = static_cast<int>(i) % kLinks;
        held = held && outcome.links[i].distance(ChainTop(chain)) < link + 0.5f + 0.05f;
        heights += outcome.links[i].y();
    }
    CheckWork(state, held, "every chain hangs together from its top");
    bool still = outcome.fixed.size() == size_t(kFixed);
    for (size_t i = 0; i < outcome.fixed.size(); ++i) {
        still = still && outcome.fixed[i].distance(FixedCentre(static_cast<int>(i))) < 0.01f;
        heights += outcome.fixed[i].y();
    }
    CheckWork(state, still, "every fixed body stays where it was");
    return heights;
}

void BM_JointsThroughTheEngine(benchmark::State& state)
{
    PhysicsHookBenchScope engine(state, kStep);
    if (!engine.Ready())
        return;
    Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        std::vector<Joint*> joints;
        for (int chain = 0; chain < kChains; ++chain) {
            Rigidbody* above = nullptr;
            for (int link = 0; link < kLinks; ++link) {
                GameObject* box = MakeBenchBox("Link", kLinkHalf, LinkCentre(chain, link));
                auto& hinge = *static_cast<HingeJoint*>(AddComponentByName(*box, "HingeJoint"));
                hinge.SetAnchor(Vector3f(0, 0.5f, 0));
                JointLimits limits;
                limits.min = -kLimit;
                limits.max = kLimit;
                hinge.SetLimits(limits);
                hinge.SetUseLimits(true);
                JointMotor motor;
                motor.targetVelocity = kMotorSpeed;
                motor.force = kMotorForce;
                hinge.SetMotor(motor);
                hinge.SetUseMotor(true);
                if (above)
                    hinge.SetConnectedBody(above->GetInstanceID());
                above = static_cast<Rigidbody*>(box->FindComponentExactClass(Rigidbody::kClassID));
                objects.push_back(box);
                joints.push_back(&hinge);
            }
        }
        for (int index = 0; index < kFixed; ++index) {
            GameObject* box = MakeBenchBox("Held", kFixedHalf, FixedCentre(index));
            joints.push_back(static_cast<Joint*>(AddComponentByName(*box, "FixedJoint")));
            objects.push_back(box);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            engine.Step();
        state.PauseTiming();
        outcome = Outcome();
        for (size_t i = 0; i < objects.size(); ++i) {
            const btVector3 centre = ToBullet(objects[i]->QueryTransform()->GetPosition());
            (i < size_t(kChains * kLinks) ? outcome.links : outcome.fixed).push_back(centre);
        }
        outcome.constraints = CountJointsInSceneAndDestroy(joints, objects);
        state.ResumeTiming();
    }
    state.counters["heights"] = CheckOutcome(state, outcome);
}

// The kit's frames as Bullet's: a hinge turns about its frames' z, the kit's about x.
const btTransform kHingeTurn(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
// The hinge's frame rotation: x along the axis (1, 0, 0), y along the normal (0, 0, 1), a quarter turn about x.
const btQuaternion kHingeFrame(btVector3(1, 0, 0), SIMD_HALF_PI);

void BM_JointsBulletDirect(benchmark::State& state)
{
    KitLikeBulletWorld world;
    Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<btRigidBody*> links, held;
        for (int chain = 0; chain < kChains; ++chain) {
            btRigidBody* above = nullptr;
            for (int link = 0; link < kLinks; ++link) {
                btRigidBody& body = world.AddBox(kLinkHalf, 1.0f, LinkCentre(chain, link));
                const btTransform frame0(kHingeFrame, btVector3(0, 0.5f, 0));
                const btTransform frame1(kHingeFrame, above ? btVector3(0, -0.5f, 0)
                                                            : LinkCentre(chain, link) + btVector3(0, 0.5f, 0));
                auto hinge =
                    std::make_unique<btHingeConstraint>(body, above ? *above : btTypedConstraint::getFixedBody(),
                                                        frame0 * kHingeTurn, frame1 * kHingeTurn, true);
                hinge->setLimit(BenchRadians(-kLimit), BenchRadians(kLimit), 0.9f, 0.3f, 0.0f);
                hinge->enableAngularMotor(true, -BenchRadians(kMotorSpeed), kMotorForce * kStep);
                btTypedConstraint& added = world.AddConstraint(std::move(hinge), above != nullptr);
                added.setJointFeedback(new btJointFeedback());
                above = &body;
                links.push_back(&body);
            }
        }
        for (int index = 0; index < kFixed; ++index) {
            btRigidBody& body = world.AddBox(kFixedHalf, 1.0f, FixedCentre(index));
            auto fixed =
                std::make_unique<btFixedConstraint>(body, btTypedConstraint::getFixedBody(), btTransform::getIdentity(),
                                                    btTransform(btQuaternion::getIdentity(), FixedCentre(index)));
            world.AddConstraint(std::move(fixed), false).setJointFeedback(new btJointFeedback());
            held.push_back(&body);
        }
        double strongest = 0.0;
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            world.Step(kStep);
            // The kit reads every constraint's force and torque after the step, against its break limits.
            for (const auto& constraint : world.Constraints()) {
                const btJointFeedback& feedback = *constraint->getJointFeedback();
                strongest = std::max(
                    strongest, double(feedback.m_appliedForceBodyA.length() + feedback.m_appliedTorqueBodyA.length()));
            }
        }
        KeepInMemory(strongest);
        state.PauseTiming();
        outcome = Outcome();
        for (btRigidBody* body : links)
            outcome.links.push_back(body->getWorldTransform().getOrigin());
        for (btRigidBody* body : held)
            outcome.fixed.push_back(body->getWorldTransform().getOrigin());
        outcome.constraints = world.CountConstraints();
        for (const auto& constraint : world.Constraints())
            delete constraint->getJointFeedback();
        world.RemoveAll();
        state.ResumeTiming();
    }
    state.counters["heights"] = CheckOutcome(state, outcome);
}

BENCHMARK(BM_JointsThroughTheEngine)
    ->Name("Physics/JointsThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_JointsBulletDirect)->Name("Physics/JointsBulletDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio joints through the engine / Bullet direct = %.2f (target at most 1.3)\n",
            reporter.Ratio("Physics/JointsThroughTheEngine/iterations:2", "Physics/JointsBulletDirect/iterations:2"));
    });
}
