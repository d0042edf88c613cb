// 100 four-wheel carts (a 100 kg body with a 1 x 0.4 x 2 box, wheels of radius 0.3 at (+-0.6, -0.2, +-0.8), 0.3 of
// travel, spring 10000, damper 500) on a ground box, 300 fixed steps of 0.02 s through the physics hook (wheel
// colliders, the kit's suspension rays and vehicle update with the engine's tire model, the step, the write-back),
// against Bullet's raycast vehicle driven directly in a world set up as the kit sets it up, with the same chassis,
// wheel positions, radius, rest length, spring and damper and its own friction. Neither side lets a cart sleep, so
// both do every step's work. Both check the sum of the chassis heights and the count of wheels on the ground.
#include "BenchTimings.h"
#include "KitLikeBulletWorld.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kCartsPerSide = 10;
constexpr int kCarts = kCartsPerSide * kCartsPerSide;
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;
constexpr float kMass = 100.0f;
constexpr float kRadius = 0.3f;
constexpr float kTravel = 0.3f;
// A spring and damper Bullet's single explicit step of 0.02 s carries on a 100 kg cart: with the wheel collider's
// defaults (35000, 4500) its cart bounces off the ground and its rays, which reach only the rest length, lose it.
constexpr float kSpring = 10000.0f;
constexpr float kDamper = 500.0f;
const btVector3 kWheelPositions[4] = {btVector3(-0.6f, -0.2f, 0.8f), btVector3(0.6f, -0.2f, 0.8f),
                                      btVector3(-0.6f, -0.2f, -0.8f), btVector3(0.6f, -0.2f, -0.8f)};

btVector3 CartPosition(int i)
{
    return btVector3((i % kCartsPerSide) * 4.0f - 18.0f, 0.8f, (i / kCartsPerSide) * 5.0f - 22.5f);
}

// Every wheel on the ground and every cart resting on its springs: the body 0.2 above the wheels' mounts, which
// sit between a radius and a radius plus the travel above the ground.
void CheckResting(benchmark::State& state, double heights, int grounded)
{
    if (!CheckEqual(state, grounded, 4 * kCarts, "wheels on the ground"))
        return;
    CheckWork(state, heights > kCarts * (kRadius + 0.2f) && heights < kCarts * (kRadius + kTravel + 0.2f),
              "the carts rest on their suspensions (sum of heights " + std::to_string(heights) + ")");
}

void RegisterBenchClasses()
{
    RegisterPhysicsClassCallbacks();
    RegisterClassCallbacks(TimeManager::kClassID, &TimeManager::RegisterClass, nullptr, nullptr, nullptr);
}

GameObject& MakeCart(int i)
{
    GameObject* cart = CreateGameObjectWithComponents("Cart", "Transform", "Rigidbody", "BoxCollider", nullptr);
    const btVector3 p = CartPosition(i);
    cart->QueryTransform()->SetPosition(Vector3f(p.x(), p.y(), p.z()));
    static_cast<BoxCollider*>(cart->FindComponentExactClass(BoxCollider::kClassID))->SetSize(Vector3f(1, 0.4f, 2));
    auto* body = static_cast<Rigidbody*>(cart->FindComponentExactClass(Rigidbody::kClassID));
    body->SetMass(kMass);
    body->SetSleepThreshold(0.0f);
    for (const btVector3& local : kWheelPositions) {
        GameObject* child = CreateGameObjectWithComponents("Wheel", "Transform", nullptr);
        child->QueryTransform()->SetParent(cart->QueryTransform());
        child->QueryTransform()->SetLocalPosition(Vector3f(local.x(), local.y(), local.z()));
        AddComponentByName(*child, "WheelCollider");
        auto* wheel = static_cast<WheelCollider*>(child->FindComponentExactClass(WheelCollider::kClassID));
        wheel->SetRadius(kRadius);
        wheel->SetSuspensionDistance(kTravel);
        wheel->SetSuspensionSpring(JointSpring{kSpring, kDamper, 0.5f});
    }
    return *cart;
}

void BM_CartsThroughTheEngine(benchmark::State& state)
{
    ObjectModelBenchScope scope(&RegisterBenchClasses);
    auto* time =
        static_cast<TimeManager*>(ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    time->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, time);
    auto* manager = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(0);
    void (*const physicsStep)() = GetPlayerLoopCallbacks().PhysicsFixedUpdate;
    double heights = 0.0;
    int grounded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<GameObject*> carts;
        GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
        ground->QueryTransform()->SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(ground->FindComponentExactClass(BoxCollider::kClassID))
            ->SetSize(Vector3f(100, 1, 100));
        for (int i = 0; i < kCarts; ++i)
            carts.push_back(&MakeCart(i));
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            physicsStep();
        state.PauseTiming();
        heights = 0.0;
        grounded = 0;
        for (GameObject* cart : carts) {
            heights += cart->QueryTransform()->GetPosition().y;
            for (size_t child = 0; child < cart->QueryTransform()->GetChildrenCount(); ++child) {
                GameObject& wheel = cart->QueryTransform()->GetChild(child).GetGameObject();
                grounded +=
                    static_cast<WheelCollider*>(wheel.FindComponentExactClass(WheelCollider::kClassID))->IsGrounded();
            }
        }
        for (GameObject* cart : carts)
            DestroyGameObjectHierarchy(*cart);
        DestroyGameObjectHierarchy(*ground);
        state.ResumeTiming();
    }
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, nullptr);
    CheckResting(state, heights, grounded);
    state.counters["grounded"] = grounded;
}

// Bullet's vehicle: its stiffness and damping are per unit of the chassis's mass; its ray reaches from the mount
// down the rest length and the radius, its spring working the travel either side of the rest length.
btRaycastVehicle::btVehicleTuning Tuning()
{
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = kSpring / kMass;
    tuning.m_suspensionCompression = kDamper / kMass;
    tuning.m_suspensionDamping = kDamper / kMass;
    tuning.m_maxSuspensionTravelCm = kTravel * 0.5f * 100.0f;
    return tuning;
}

// Bullet's default vehicle ray cast, except that a vehicle's rays pass its own chassis (the mounts sit on the
// chassis's bottom face), as the kit's pre-filter keeps the engine's rays off their own body.
class RaycasterPastItsChassis : public btVehicleRaycaster
{
public:
    RaycasterPastItsChassis(btDynamicsWorld& world, const btCollisionObject& chassis)
        : m_World(world), m_Chassis(chassis)
    {
    }
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override
    {
        struct Closest : btCollisionWorld::ClosestRayResultCallback
        {
            const btCollisionObject* chassis;
            Closest(const btVector3& a, const btVector3& b, const btCollisionObject* own)
                : ClosestRayResultCallback(a, b), chassis(own)
            {
            }
            bool needsCollision(btBroadphaseProxy* proxy) const override
            {
                return proxy->m_clientObject != chassis && ClosestRayResultCallback::needsCollision(proxy);
            }
        };
        Closest ray(from, to, &m_Chassis);
        m_World.rayTest(from, to, ray);
        const btRigidBody* body = ray.hasHit() ? btRigidBody::upcast(ray.m_collisionObject) : nullptr;
        if (!body || !body->hasContactResponse())
            return nullptr;
        result.m_hitPointInWorld = ray.m_hitPointWorld;
        result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
        result.m_distFraction = ray.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

private:
    btDynamicsWorld& m_World;
    const btCollisionObject& m_Chassis;
};

void BM_BulletRaycastVehicles(benchmark::State& state)
{
    KitLikeBulletWorld world;
    btRaycastVehicle::btVehicleTuning tuning = Tuning();
    double heights = 0.0;
    int grounded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.AddBox(btVector3(50, 0.5f, 50), 0.0f, btVector3(0, -0.5f, 0));
        std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
        std::vector<std::unique_ptr<RaycasterPastItsChassis>> raycasters;
        for (int i = 0; i < kCarts; ++i) {
            btRigidBody& chassis = world.AddBox(btVector3(0.5f, 0.2f, 1.0f), kMass, CartPosition(i));
            chassis.setActivationState(DISABLE_DEACTIVATION);
            raycasters.push_back(std::make_unique<RaycasterPastItsChassis>(world.World(), chassis));
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, &chassis, raycasters.back().get()));
            btRaycastVehicle& vehicle = *vehicles.back();
            vehicle.setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < 4; ++w)
                vehicle.addWheel(kWheelPositions[w], btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel * 0.5f, kRadius,
                                 tuning, w < 2);
            world.World().addVehicle(&vehicle);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            world.Step(kStep);
        state.PauseTiming();
        heights = 0.0;
        grounded = 0;
        for (const auto& vehicle : vehicles) {
            heights += vehicle->getRigidBody()->getWorldTransform().getOrigin().y();
            for (int w = 0; w < vehicle->getNumWheels(); ++w)
                grounded += vehicle->getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
            world.World().removeVehicle(vehicle.get());
        }
        vehicles.clear();
        world.RemoveAll();
        state.ResumeTiming();
    }
    CheckResting(state, heights, grounded);
    state.counters["grounded"] = grounded;
}

BENCHMARK(BM_CartsThroughTheEngine)->Name("Wheels/CartsThroughTheEngine")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BulletRaycastVehicles)->Name("Wheels/BulletRaycastVehicles")->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio carts through the engine / Bullet's raycast vehicles = %.2f (target at most 1.5)\n",
            reporter.Ratio("Wheels/CartsThroughTheEngine/iterations:2", "Wheels/BulletRaycastVehicles/iterations:2"));
    });
}
