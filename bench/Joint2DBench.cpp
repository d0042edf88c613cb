// 200 five-link chains of hinged bodies (limits and motors) hanging from the world and 100 bodies on distance joints
// with finite break forces, 300 fixed steps through the player loop's 2D fixed-step hook (step, pose write-back,
// the break walk reading every breakable joint's reaction, contact dispatch), against the same bodies and joint
// definitions made in the library directly and stepped with the poses and the distance joints' reactions read back
// every step. Each side checks the height sum of its bodies, that the motors swung the chains and its joint count.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kChains = 200;
constexpr int kLinks = 5;
constexpr int kWeights = 100;
constexpr int kSteps = 300;
constexpr int kJoints = kChains * kLinks + kWeights;
constexpr float kLinkLength = 1.0f;
const Vector2f kLinkSize(0.3f, 0.9f);
constexpr float kTopY = 10.0f;
constexpr float kWeightTopY = 20.0f;
constexpr float kWeightDrop = 5.0f;
constexpr float kBreakForce = 1e6f;
constexpr float kLowerAngle = -30.0f, kUpperAngle = 30.0f;
constexpr float kMotorSpeed = 45.0f, kMotorForce = 50.0f;
constexpr float kToRadians = 0.017453292f;

// Link l of chain c hangs below its anchor (the top of the link) at the bottom of the link above.
Vector2f LinkPosition(int chain, int link)
{
    return Vector2f(chain * 1.5f - 150.0f, kTopY - kLinkLength * (float(link) + 0.5f));
}

Vector2f WeightPosition(int weight)
{
    return Vector2f(weight * 1.5f + 200.0f, kWeightTopY - kWeightDrop);
}

struct Outcome
{
    double heightSum = 0.0;
    double swing = 0.0;
    int joints = 0;
};

// The bodies stay between the chains' lowest reach and the weights' anchors, the motors turned the chains' bottom
// links away from their start, and every joint is still there.
void CheckOutcome(benchmark::State& state, const Outcome& outcome)
{
    const double lowest = double(kChains) * kLinks * (kTopY - kLinkLength * kLinks) +
                          double(kWeights) * (kWeightTopY - kWeightDrop - 0.5);
    const double highest = double(kChains) * kLinks * kTopY + double(kWeights) * kWeightTopY;
    CheckWork(state, outcome.heightSum > lowest && outcome.heightSum < highest, "the bodies hang within their reach");
    CheckWork(state, outcome.swing > 0.1 * kChains, "the motors swung the chains");
    CheckEqual(state, outcome.joints, kJoints, "joints");
}

void BM_JointsThroughTheEngine(benchmark::State& state)
{
    InitializePhysics2DModule();
    Outcome outcome;
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<GameObject*> roots;
            std::vector<GameObject*> bottoms;
            std::vector<GameObject*> bodies;
            for (int chain = 0; chain < kChains; ++chain) {
                Rigidbody2D* above = nullptr;
                for (int link = 0; link < kLinks; ++link) {
                    GameObject* object =
                        CreateGameObjectWithComponents("Link", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
                    const Vector2f p = LinkPosition(chain, link);
                    object->QueryTransform()->SetPosition(Vector3f(p.x, p.y, 0));
                    static_cast<BoxCollider2D*>(object->FindComponentExactClass(BoxCollider2D::kClassID))
                        ->SetSize(kLinkSize);
                    // Masses from the shapes, as the library's own bodies have them.
                    static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID))
                        ->SetUseAutoMass(true);
                    auto* hinge = static_cast<HingeJoint2D*>(AddComponentByName(*object, "HingeJoint2D"));
                    hinge->SetAnchor(Vector2f(0, 0.5f * kLinkLength));
                    hinge->SetConnectedBody(above);
                    hinge->SetLimits({kLowerAngle, kUpperAngle});
                    hinge->SetMotor({kMotorSpeed, kMotorForce});
                    above = static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID));
                    bodies.push_back(object);
                    if (link == 0)
                        roots.push_back(object);
                }
                bottoms.push_back(bodies.back());
            }
            for (int weight = 0; weight < kWeights; ++weight) {
                GameObject* object =
                    CreateGameObjectWithComponents("Weight", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
                const Vector2f p = WeightPosition(weight);
                object->QueryTransform()->SetPosition(Vector3f(p.x, p.y, 0));
                static_cast<Rigidbody2D*>(object->FindComponentExactClass(Rigidbody2D::kClassID))->SetUseAutoMass(true);
                auto* rod = static_cast<DistanceJoint2D*>(AddComponentByName(*object, "DistanceJoint2D"));
                rod->SetConnectedAnchor(Vector2f(p.x, kWeightTopY));
                rod->SetBreakForce(kBreakForce);
                bodies.push_back(object);
                roots.push_back(object);
            }
            std::vector<float> startX;
            for (GameObject* bottom : bottoms)
                startX.push_back(bottom->QueryTransform()->GetPosition().x);
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                GetPlayerLoopCallbacks().Physics2DFixedUpdate();
            state.PauseTiming();
            outcome = Outcome();
            for (GameObject* object : bodies)
                outcome.heightSum += object->QueryTransform()->GetPosition().y;
            for (size_t i = 0; i < bottoms.size(); ++i)
                outcome.swing += std::fabs(bottoms[i]->QueryTransform()->GetPosition().x - startX[i]);
            outcome.joints = Box2DBackend::GetJointCount(*GetPhysics2DWorld());
            for (GameObject* object : bodies)
                DestroyGameObjectHierarchy(*object);
            state.ResumeTiming();
        }
    }
    CleanupPhysics2DModule();
    CheckOutcome(state, outcome);
}

b2Body* MakeLibraryBody(b2World& world, const Vector2f& position, const Vector2f& size)
{
    Physics2DBodyDesc desc;
    desc.type = Physics2DBodyType::Dynamic;
    desc.position = position;
    b2Body* body = Box2DBackend::CreateBody(world, desc);
    Box2DBackend::CreateBoxFixture(*body, size, Vector2f(), Physics2DShapeDesc());
    return body;
}

void BM_LibraryDirect(benchmark::State& state)
{
    InitializePhysics2DModule();
    CreatePhysics2DWorld();
    b2World& world = *GetPhysics2DWorld();
    b2Body* ground = GetPhysics2DGroundBody();
    Outcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<b2Body*> bodies;
        std::vector<b2Body*> bottoms;
        std::vector<b2Joint*> rods;
        for (int chain = 0; chain < kChains; ++chain) {
            b2Body* above = ground;
            for (int link = 0; link < kLinks; ++link) {
                const Vector2f p = LinkPosition(chain, link);
                b2Body* body = MakeLibraryBody(world, p, kLinkSize);
                b2RevoluteJointDef def;
                def.bodyA = body;
                def.bodyB = above;
                def.localAnchorA = b2Vec2(0, 0.5f * kLinkLength);
                def.localAnchorB = above->GetLocalPoint(b2Vec2(p.x, p.y + 0.5f * kLinkLength));
                def.referenceAngle = above->GetAngle() - body->GetAngle();
                def.enableLimit = true;
                def.lowerAngle = kLowerAngle * kToRadians;
                def.upperAngle = kUpperAngle * kToRadians;
                def.enableMotor = true;
                def.motorSpeed = kMotorSpeed * kToRadians;
                def.maxMotorTorque = kMotorForce;
                world.CreateJoint(&def);
                bodies.push_back(body);
                above = body;
            }
            bottoms.push_back(above);
        }
        for (int weight = 0; weight < kWeights; ++weight) {
            const Vector2f p = WeightPosition(weight);
            b2Body* body = MakeLibraryBody(world, p, Vector2f(1, 1));
            b2DistanceJointDef def;
            def.bodyA = body;
            def.bodyB = ground;
            def.localAnchorB = b2Vec2(p.x, kWeightTopY);
            def.length = def.minLength = def.maxLength = kWeightDrop;
            rods.push_back(world.CreateJoint(&def));
            bodies.push_back(body);
        }
        std::vector<float> startX;
        for (b2Body* bottom : bottoms)
            startX.push_back(bottom->GetPosition().x);
        // The poses and the breakable joints' reactions read back every step, as the engine does.
        std::vector<Vector2f> poses(bodies.size());
        std::vector<float> angles(bodies.size());
        int broken = 0;
        const float inverseStep = 1.0f / TimeManager::kDefaultFixedDeltaTime;
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step) {
            Box2DBackend::Step(world, TimeManager::kDefaultFixedDeltaTime, 8, 3);
            for (size_t i = 0; i < bodies.size(); ++i) {
                if (!bodies[i]->IsAwake())
                    continue;
                const b2Vec2 position = bodies[i]->GetPosition();
                poses[i] = Vector2f(position.x, position.y);
                angles[i] = bodies[i]->GetAngle();
            }
            for (b2Joint* rod : rods) {
                const b2Vec2 force = rod->GetReactionForce(inverseStep);
                broken += std::sqrt(force.x * force.x + force.y * force.y) > kBreakForce ? 1 : 0;
            }
        }
        KeepInMemory(broken);
        benchmark::DoNotOptimize(poses.data());
        benchmark::DoNotOptimize(angles.data());
        state.PauseTiming();
        outcome = Outcome();
        for (b2Body* body : bodies)
            outcome.heightSum += body->GetPosition().y;
        for (size_t i = 0; i < bottoms.size(); ++i)
            outcome.swing += std::fabs(bottoms[i]->GetPosition().x - startX[i]);
        outcome.joints = world.GetJointCount() - broken;
        for (b2Body* body : bodies)
            Box2DBackend::DestroyBody(world, body);
        state.ResumeTiming();
    }
    DestroyPhysics2DWorld();
    CleanupPhysics2DModule();
    CheckOutcome(state, outcome);
}

BENCHMARK(BM_JointsThroughTheEngine)
    ->Name("Joint2D/JointsThroughTheEngine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_LibraryDirect)->Name("Joint2D/JointsLibraryDirect")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio joints through the engine / library direct = %.2f (target at most 1.3)\n",
            reporter.Ratio("Joint2D/JointsThroughTheEngine/iterations:2", "Joint2D/JointsLibraryDirect/iterations:2"));
    });
}
