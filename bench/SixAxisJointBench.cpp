// 500 ragdoll-like chains of three links on character joints (the first hangs from the world; the chains start
// level and fall into their swing limits) and 500 boxes hung from the world by configurable joints (sliding along
// the vertical within a linear limit, a linear drive and a slerp drive toward a turned target), 300 fixed steps of
// 0.02 s through the physics hook, against Bullet driven directly as the kit drives it: the same boxes,
// btGeneric6DofSpring2Constraint with the same frames, limits, springs and feedback read after each step. Each side
// checks the constraints it holds, that every chain hangs together within its first swing limit and that every
// driven box stays on its line, off its stops and turned toward its target; the sums of the final heights are its
// counter.
#include "KitLikeBulletWorld.h"
#include "PhysicsHookBench.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kChains = 500;
constexpr int kLinks = 3;
constexpr int kDriven = 500;
constexpr int kConstraints = kChains * kLinks + kDriven;
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;
// Links of 1 x 0.2 x 0.2 lying along x from their chain's top, each from the end of the one before.
constexpr float kTop = 20.0f;
const btVector3 kLinkHalf(0.5f, 0.1f, 0.1f);
// The character joints' default ranges: twist -20 to 70 degrees, both swings 40.
constexpr float kLowTwist = -20.0f, kHighTwist = 70.0f, kSwing = 40.0f;
// Driven boxes of 0.4 hung at y = 10: x (along the world's y) limited to 0.5, drawn 0.25 along it by a spring of
// 100 and turned 30 degrees about it by a slerp drive of 5.
const btVector3 kDrivenHalf(0.2f, 0.2f, 0.2f);
constexpr float kDrivenHeight = 10.0f;
constexpr float kLinearLimit = 0.5f;
constexpr float kTargetOffset = 0.25f;
constexpr float kLinearSpring = 100.0f, kLinearDamper = 5.0f;
constexpr float kTurn = 30.0f;
constexpr float kSlerpSpring = 5.0f, kSlerpDamper = 0.5f;

btVector3 ChainTop(int chain)
{
    return btVector3((chain % 20) * 4.0f - 40.0f, kTop, (chain / 20) * 2.0f - 25.0f);
}

btVector3 LinkCentre(int chain, int link)
{
    return ChainTop(chain) + btVector3(0.5f + link, 0, 0);
}

btVector3 DrivenCentre(int index)
{
    return btVector3((index % 25) * 1.5f + 50.0f, kDrivenHeight, (index / 25) * 1.5f);
}

// The final state each side leaves: centres and rotations, chain by chain, then the driven boxes.
struct Outcome
{
    std::vector<btVector3> links;
    std::vector<btTransform> driven;
    int constraints = 0;
};

// Every link within reach of its chain's top and every first link no lower than its swing limit allows (with room
// for the solver's give), every driven box on its vertical line, off both stops and turned about the vertical by its
// target, every constraint in its world; the sum of the heights is the counter.
double CheckOutcome(benchmark::State& state, const Outcome& outcome)
{
    CheckEqual(state, outcome.constraints, kConstraints, "the constraints in the world");
    double heights = 0.0;
    bool held = outcome.links.size() == size_t(kChains * kLinks);
    bool limited = held;
    const float lowest = kTop - 0.5f * std::sin(BenchRadians(kSwing + 5.0f));
    for (size_t i = 0; i < outcome.links.size(); ++i) {
        const int chain = static_cast<int>(i) / kLinks, link = static_cast<int>(i) % kLinks;
        held = held && outcome.links[i].distance(ChainTop(chain)) < link + 0.5f + 0.05f;
        limited = limited && (link != 0 || outcome.links[i].y() > lowest);
        heights += outcome.links[i].y();
    }
    CheckWork(state, held, "every chain hangs together from its top");
    CheckWork(state, limited, "every chain's first link stays within its swing limit");
    bool driven = outcome.driven.size() == size_t(kDriven);
    for (size_t i = 0; i < outcome.driven.size(); ++i) {
        const btVector3 offset = outcome.driven[i].getOrigin() - DrivenCentre(static_cast<int>(i));
        const float drop = std::fabs(offset.y());
        const btVector3 side = outcome.driven[i].getBasis().getColumn(0);
        const float turn = std::atan2(std::fabs(side.z()), side.x()) * 180.0f / 3.1415927f;
        driven = driven && std::fabs(offset.x()) < 0.01f && std::fabs(offset.z()) < 0.01f && drop > 0.05f &&
                 drop < kLinearLimit - 0.05f && std::fabs(turn - kTurn) < 3.0f;
        heights += outcome.driven[i].getOrigin().y();
    }
    CheckWork(state, driven, "every driven box rests on its line off its stops, turned to its target");
    return heights;
}

void BM_SixAxisJointsThroughTheEngine(benchmark::State& state)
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
            Rigidbody* before = nullptr;
            for (int link = 0; link < kLinks; ++link) {
                GameObject* box = MakeBenchBox("Limb", kLinkHalf, LinkCentre(chain, link));
                // The defaults: twist about x, swings about y and z, the ranges above.
                auto& character = *static_cast<CharacterJoint*>(AddComponentByName(*box, "CharacterJoint"));
                character.SetAnchor(Vector3f(-0.5f, 0, 0));
                if (before)
                    character.SetConnectedBody(before->GetInstanceID());
                before = static_cast<Rigidbody*>(box->FindComponentExactClass(Rigidbody::kClassID));
                objects.push_back(box);
                joints.push_back(&character);
            }
        }
        for (int index = 0; index < kDriven; ++index) {
            GameObject* box = MakeBenchBox("Driven", kDrivenHalf, DrivenCentre(index));
            auto& configurable = *static_cast<ConfigurableJoint*>(AddComponentByName(*box, "ConfigurableJoint"));
            configurable.SetAxis(Vector3f(0, 1, 0));
            configurable.SetSecondaryAxis(Vector3f(1, 0, 0));
            configurable.SetXMotion(1);
            configurable.SetYMotion(0);
            configurable.SetZMotion(0);
            configurable.SetLinearLimit(SoftJointLimit{kLinearLimit, 0, 0});
            configurable.SetXDrive(JointDrive{kLinearSpring, kLinearDamper, JointValues::kNoLimit});
            configurable.SetRotationDriveMode(1);
            configurable.SetSlerpDrive(JointDrive{kSlerpSpring, kSlerpDamper, JointValues::kNoLimit});
            configurable.SetTargetPosition(Vector3f(kTargetOffset, 0, 0));
            const float half = BenchRadians(kTurn) / 2;
            configurable.SetTargetRotation(Quaternionf(std::sin(half), 0, 0, std::cos(half)));
            objects.push_back(box);
            joints.push_back(&configurable);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            engine.Step();
        state.PauseTiming();
        outcome = Outcome();
        for (size_t i = 0; i < objects.size(); ++i) {
            const Transform& transform = *objects[i]->QueryTransform();
            if (i < size_t(kChains * kLinks)) {
                outcome.links.push_back(ToBullet(transform.GetPosition()));
            } else {
                const Quaternionf q = transform.GetRotation();
                outcome.driven.emplace_back(btQuaternion(q.x, q.y, q.z, q.w), ToBullet(transform.GetPosition()));
            }
        }
        outcome.constraints = CountJointsInSceneAndDestroy(joints, objects);
        state.ResumeTiming();
    }
    state.counters["heights"] = CheckOutcome(state, outcome);
}

// A limited axis as the kit sets it: Bullet turns its angular axes the other way round, so the range [lower, upper]
// is its [-upper, -lower], with the limit's bounce.
void SetLimited(btGeneric6DofSpring2Constraint& d6, int axis, float lower, float upper)
{
    if (axis >= 3)
        d6.setLimit(axis, -upper, -lower);
    else
        d6.setLimit(axis, lower, upper);
    d6.setBounce(axis, 0.0f);
}

// A drive as the kit sets it: a spring toward the target (angular targets turned round), no motor at rest.
void SetDrive(btGeneric6DofSpring2Constraint& d6, int axis, float stiffness, float damping, float target)
{
    d6.enableSpring(axis, true);
    d6.setStiffness(axis, stiffness);
    d6.setDamping(axis, damping);
    d6.setEquilibriumPoint(axis, target);
    d6.enableMotor(axis, false);
}

void BM_SixAxisJointsBulletDirect(benchmark::State& state)
{
    KitLikeBulletWorld world;
    // The configurable joints' frame: x along the world's y, y along the world's x, z = x cross y.
    const btMatrix3x3 drivenBasis(0, 1, 0, 1, 0, 0, 0, 0, -1);
    Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<btRigidBody*> links, driven;
        for (int chain = 0; chain < kChains; ++chain) {
            btRigidBody* before = nullptr;
            for (int link = 0; link < kLinks; ++link) {
                btRigidBody& body = world.AddBox(kLinkHalf, 1.0f, LinkCentre(chain, link));
                const btTransform frame0(btQuaternion::getIdentity(), btVector3(-0.5f, 0, 0));
                const btTransform frame1(btQuaternion::getIdentity(),
                                         before ? btVector3(0.5f, 0, 0)
                                                : LinkCentre(chain, link) - btVector3(0.5f, 0, 0));
                auto d6 = std::make_unique<btGeneric6DofSpring2Constraint>(
                    body, before ? *before : btTypedConstraint::getFixedBody(), frame0, frame1, RO_XYZ);
                for (int axis = 0; axis < 3; ++axis) {
                    d6->setLimit(axis, 0, 0);
                    d6->enableSpring(axis, false);
                }
                SetLimited(*d6, 3, BenchRadians(kLowTwist), BenchRadians(kHighTwist));
                SetLimited(*d6, 4, -BenchRadians(kSwing), BenchRadians(kSwing));
                SetLimited(*d6, 5, -BenchRadians(kSwing), BenchRadians(kSwing));
                for (int axis = 3; axis < 6; ++axis)
                    d6->enableSpring(axis, false);
                btTypedConstraint& added = world.AddConstraint(std::move(d6), before != nullptr);
                added.setJointFeedback(new btJointFeedback());
                before = &body;
                links.push_back(&body);
            }
        }
        for (int index = 0; index < kDriven; ++index) {
            btRigidBody& body = world.AddBox(kDrivenHalf, 1.0f, DrivenCentre(index));
            auto d6 = std::make_unique<btGeneric6DofSpring2Constraint>(
                body, btTypedConstraint::getFixedBody(), btTransform(drivenBasis),
                btTransform(drivenBasis, DrivenCentre(index)), RO_XYZ);
            SetLimited(*d6, 0, -kLinearLimit, kLinearLimit);
            for (int axis = 1; axis < 3; ++axis) {
                d6->setLimit(axis, 0, 0);
                d6->enableSpring(axis, false);
            }
            for (int axis = 3; axis < 6; ++axis)
                d6->setLimit(axis, 1, -1);
            SetDrive(*d6, 0, kLinearSpring, kLinearDamper, kTargetOffset);
            // The slerp drive on all three angles toward the target's x, y, z angles, turned round.
            SetDrive(*d6, 3, kSlerpSpring, kSlerpDamper, -BenchRadians(kTurn));
            SetDrive(*d6, 4, kSlerpSpring, kSlerpDamper, 0.0f);
            SetDrive(*d6, 5, kSlerpSpring, kSlerpDamper, 0.0f);
            world.AddConstraint(std::move(d6), false).setJointFeedback(new btJointFeedback());
            driven.push_back(&body);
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
        for (btRigidBody* body : driven)
            outcome.driven.push_back(body->getWorldTransform());
        outcome.constraints = world.CountConstraints();
        for (const auto& constraint : world.Constraints())
            delete constraint->getJointFeedback();
        world.RemoveAll();
        state.ResumeTiming();
    }
    state.counters["heights"] = CheckOutcome(state, outcome);
}

BENCHMARK(BM_SixAxisJointsThroughTheEngine)
    ->Name("Physics/SixAxisJointsThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_SixAxisJointsBulletDirect)
    ->Name("Physics/SixAxisJointsBulletDirect")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio six-axis joints through the engine / Bullet direct = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Physics/SixAxisJointsThroughTheEngine/iterations:2",
                                   "Physics/SixAxisJointsBulletDirect/iterations:2"));
    });
}
