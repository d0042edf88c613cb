// 500 circle bodies held by target joints whose targets move every step and lifted by constant forces, 300 fixed
// steps through the fixed-update list and the player loop's 2D fixed-step hook (step, pose write-back, break walk,
// contact dispatch), against the same bodies made in the library directly with mouse joints of the same stiffness
// and damping, the targets set and the same forces applied every step and the poses read back. Each side checks
// the sum of its final positions against the targets it followed.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBodies = 500;
constexpr int kSteps = 300;
constexpr float kRadius = 0.25f;
constexpr float kLift = 3.0f;
constexpr float kFrequency = 5.0f;
constexpr float kDampingRatio = 1.0f;
constexpr float kMaxForce = 10000.0f;
constexpr float kSwing = 0.5f;

Vector2f StartOf(int body)
{
    return Vector2f(float(body % 50) * 2.0f - 50.0f, float(body / 50) * 2.0f + 5.0f);
}

// The target of a body at a step: its start swung sideways.
Vector2f TargetOf(int body, int step)
{
    const Vector2f start = StartOf(body);
    return Vector2f(start.x + kSwing * std::sin(0.05f * float(step) + float(body)), start.y);
}

struct Outcome
{
    double xSum = 0.0;
    double ySum = 0.0;
};

// The bodies followed their last targets within a few centimetres each (the lift raises them by 3 N less their
// weight over the spring's stiffness, about 6 mm).
void CheckOutcome(benchmark::State& state, const Outcome& outcome)
{
    double xTargets = 0.0, yTargets = 0.0;
    for (int body = 0; body < kBodies; ++body) {
        xTargets += TargetOf(body, kSteps - 1).x;
        yTargets += TargetOf(body, kSteps - 1).y;
    }
    CheckWork(state, std::fabs(outcome.xSum - xTargets) < 0.05 * kBodies, "the bodies follow their targets across");
    CheckWork(state, outcome.ySum > yTargets && outcome.ySum < yTargets + 0.02 * kBodies,
              "the lift holds the bodies just above their targets");
}

void BM_TargetJointsThroughTheEngine(benchmark::State& state)
{
    InitializePhysics2DModule();
    Outcome outcome;
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<GameObject*> bodies;
            std::vector<TargetJoint2D*> joints;
            for (int body = 0; body < kBodies; ++body) {
                GameObject* object =
                    CreateGameObjectWithComponents("Kite", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
                const Vector2f p = StartOf(body);
                object->QueryTransform()->SetPosition(Vector3f(p.x, p.y, 0));
                static_cast<CircleCollider2D*>(object->FindComponentExactClass(CircleCollider2D::kClassID))
                    ->SetRadius(kRadius);
                static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID))->SetUseAutoMass(true);
                auto* joint = static_cast<TargetJoint2D*>(AddComponentByName(*object, "TargetJoint2D"));
                joint->SetFrequency(kFrequency);
                joint->SetDampingRatio(kDampingRatio);
                joint->SetMaxForce(kMaxForce);
                auto* push = static_cast<ConstantForce2D*>(AddComponentByName(*object, "ConstantForce2D"));
                push->SetForce(Vector2f(0, kLift));
                bodies.push_back(object);
                joints.push_back(joint);
            }
            BehaviourUpdateList& fixedUpdate = *GetFixedUpdateBehaviourManager();
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step) {
                for (int body = 0; body < kBodies; ++body)
                    joints[body]->SetTarget(TargetOf(body, step));
                fixedUpdate.Update();
                GetPlayerLoopCallbacks().Physics2DFixedUpdate();
            }
            state.PauseTiming();
            outcome = Outcome();
            for (GameObject* object : bodies) {
                const Vector3f p = object->QueryTransform()->GetPosition();
                outcome.xSum += p.x;
                outcome.ySum += p.y;
            }
            for (GameObject* object : bodies)
                DestroyGameObjectHierarchy(*object);
            state.ResumeTiming();
        }
    }
    CleanupPhysics2DModule();
    CheckOutcome(state, outcome);
}

void BM_MouseJointsLibraryDirect(benchmark::State& state)
{
    InitializePhysics2DModule();
    CreatePhysics2DWorld();
    b2World& world = *GetPhysics2DWorld();
    b2Body* ground = GetPhysics2DGroundBody();
    Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<b2Body*> bodies;
        std::vector<b2MouseJoint*> joints;
        for (int body = 0; body < kBodies; ++body) {
            const Vector2f p = StartOf(body);
            b2BodyDef bodyDef;
            bodyDef.type = b2_dynamicBody;
            bodyDef.position = b2Vec2(p.x, p.y);
            b2Body* handle = world.CreateBody(&bodyDef);
            b2CircleShape circle;
            circle.m_radius = kRadius;
            handle->CreateFixture(&circle, 1.0f);
            b2MouseJointDef def;
            def.bodyA = ground;
            def.bodyB = handle;
            def.target = handle->GetPosition();
            def.maxForce = kMaxForce;
            b2LinearStiffness(def.stiffness, def.damping, kFrequency, kDampingRatio, ground, handle);
            joints.push_back(static_cast<b2MouseJoint*>(world.CreateJoint(&def)));
            bodies.push_back(handle);
        }
        std::vector<Vector2f> poses(bodies.size());
        std::vector<float> angles(bodies.size());
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            for (int body = 0; body < kBodies; ++body) {
                const Vector2f target = TargetOf(body, step);
                joints[body]->SetTarget(b2Vec2(target.x, target.y));
                bodies[body]->ApplyForceToCenter(b2Vec2(0, kLift), true);
            }
            Box2DBackend::Step(world, TimeManager::kDefaultFixedDeltaTime, 8, 3);
            for (size_t i = 0; i < bodies.size(); ++i) {
                if (!bodies[i]->IsAwake())
                    continue;
                const b2Vec2 position = bodies[i]->GetPosition();
                poses[i] = Vector2f(position.x, position.y);
                angles[i] = bodies[i]->GetAngle();
            }
        }
        benchmark::DoNotOptimize(poses.data());
        benchmark::DoNotOptimize(angles.data());
        state.PauseTiming();
        outcome = Outcome();
        for (b2Body* body : bodies) {
            outcome.xSum += body->GetPosition().x;
            outcome.ySum += body->GetPosition().y;
        }
        for (b2Body* body : bodies)
            Box2DBackend::DestroyBody(world, body);
        state.ResumeTiming();
    }
    DestroyPhysics2DWorld();
    CleanupPhysics2DModule();
    CheckOutcome(state, outcome);
}

BENCHMARK(BM_TargetJointsThroughTheEngine)
    ->Name("TargetJoint2D/ThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_MouseJointsLibraryDirect)
    ->Name("TargetJoint2D/MouseJointsLibraryDirect")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio target joints through the engine / library direct = %.2f (target at most 1.3)\n",
                    reporter.Ratio("TargetJoint2D/ThroughTheEngine/iterations:2",
                                   "TargetJoint2D/MouseJointsLibraryDirect/iterations:2"));
    });
}
