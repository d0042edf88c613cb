// 300 fixed steps of a world with 500 unit boxes in an area effector's updraft and 500 floating in a buoyancy
// effector's pond, through the 2D fixed-step hook (world step, effectors, contact dispatch), against the library
// world driven directly with the same bodies and a plain loop applying the same forces from the world's touching
// contacts: grouped by body for the updraft, per fixture with the same submerged-part code for the pond. Both
// sides check the sum of the boxes' final heights against each other's and that the updraft lifted its boxes.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Box2DBackend.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kBodiesPerZone = 500;
constexpr int kColumns = 25;
constexpr int kSteps = 300;
constexpr float kDt = TimeManager::kDefaultFixedDeltaTime;
constexpr float kLift = 10.0f;
constexpr float kPondDensity = 2.0f;
constexpr float kPondDrag = 5.0f;
const Vector2f kGravity(0.0f, -9.81f);
// The updraft's zone centre and size; the pond's, with its surface at y = 0.
const Vector2f kUpdraftCenter(-100.0f, 0.0f), kUpdraftSize(60.0f, 80.0f);
const Vector2f kPondCenter(100.0f, -40.0f), kPondSize(60.0f, 80.0f);

Vector2f UpdraftStart(int i)
{
    return Vector2f(-124.0f + 2.0f * float(i % kColumns), -20.0f + 2.0f * float(i / kColumns));
}

// Staggered around the surface, so that each box settles from its own depth.
Vector2f PondStart(int i)
{
    return Vector2f(76.0f + 2.0f * float(i % kColumns), -0.4f + 0.04f * float(i % 21) - 2.0f * float(i / kColumns));
}

// The bodies of both zones, made through the adapter with the user data given.
void MakeBoxes(b2World& world, std::vector<b2Body*>& updraft, std::vector<b2Body*>& pond, bool indexed)
{
    for (int zone = 0; zone < 2; ++zone) {
        for (int i = 0; i < kBodiesPerZone; ++i) {
            Physics2DBodyDesc desc;
            desc.type = Physics2DBodyType::Dynamic;
            desc.allowSleep = false;
            desc.position = zone == 0 ? UpdraftStart(i) : PondStart(i);
            desc.userData = indexed ? reinterpret_cast<void*>(intptr_t(zone * kBodiesPerZone + i + 1)) : nullptr;
            b2Body* body = Box2DBackend::CreateBody(world, desc);
            Box2DBackend::CreateBoxFixture(*body, Vector2f(1, 1), Vector2f(), Physics2DShapeDesc());
            (zone == 0 ? updraft : pond).push_back(body);
        }
    }
}

struct Heights
{
    double sum = 0.0;
    double updraftRise = 0.0;
};

Heights HeightsOf(const std::vector<b2Body*>& updraft, const std::vector<b2Body*>& pond)
{
    Heights heights;
    for (size_t i = 0; i < updraft.size(); ++i) {
        const float y = Box2DBackend::GetPosition(*updraft[i]).y;
        heights.sum += y;
        heights.updraftRise += y - UpdraftStart(int(i)).y;
    }
    for (const b2Body* body : pond)
        heights.sum += Box2DBackend::GetPosition(*body).y;
    heights.updraftRise /= double(updraft.size());
    return heights;
}

// ---- through the effectors ----

template <typename Kind> Kind& MakeZone(const char* kind, const Vector2f& center, const Vector2f& size)
{
    GameObject* zone = CreateGameObjectWithComponents("Zone", "Transform", "BoxCollider2D", kind, nullptr);
    zone->QueryTransform()->SetPosition(Vector3f(center.x, center.y, 0));
    auto& box = *static_cast<BoxCollider2D*>(zone->FindComponentExactClass(BoxCollider2D::kClassID));
    box.SetSize(size);
    box.SetIsTrigger(true);
    box.SetUsedByEffector(true);
    return *static_cast<Kind*>(zone->FindComponentExactClass(Kind::kClassID));
}

Heights RunThroughEffectors(benchmark::State* state)
{
    Heights heights;
    InitializePhysics2DModule();
    {
        ObjectModelBenchScope scope(&RegisterPhysics2DClassCallbacks);
        AreaEffector2D& area = MakeZone<AreaEffector2D>("AreaEffector2D", kUpdraftCenter, kUpdraftSize);
        area.SetUseGlobalAngle(true);
        area.SetForceAngle(90);
        area.SetForceMagnitude(kLift);
        BuoyancyEffector2D& pond = MakeZone<BuoyancyEffector2D>("BuoyancyEffector2D", kPondCenter, kPondSize);
        pond.SetSurfaceLevel(-kPondCenter.y);
        pond.SetDensity(kPondDensity);
        pond.SetLinearDrag(kPondDrag);
        pond.SetAngularDrag(kPondDrag);
        std::vector<b2Body*> updraft, floating;
        MakeBoxes(*GetPhysics2DWorld(), updraft, floating, false);
        Physics2DModuleInterface& module = *GetPhysics2DModuleInterface();
        if (state)
            state->ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            module.FixedStep();
        if (state)
            state->PauseTiming();
        heights = HeightsOf(updraft, floating);
    }
    CleanupPhysics2DModule();
    return heights;
}

// ---- the library driven directly ----

struct DirectWorld
{
    b2World* world = nullptr;
    b2Fixture* updraft = nullptr;
    b2Fixture* pond = nullptr;
    std::vector<b2Body*> updraftBodies, pondBodies;
    std::vector<int> pushedAt;
};

b2Fixture* MakeSensor(b2World& world, const Vector2f& center, const Vector2f& size)
{
    Physics2DBodyDesc desc;
    b2Body* body = Box2DBackend::CreateBody(world, desc);
    Physics2DShapeDesc shape;
    shape.sensor = true;
    return Box2DBackend::CreateBoxFixture(*body, size, center, shape);
}

void ApplyBuoyancy(b2Body& body, const b2Fixture& fixture)
{
    const Physics2DMassData* mass = Box2DBackend::GetFixtureMassData(fixture);
    if (Box2DBackend::IsSensor(fixture) || !mass || mass->area == 0.0f)
        return;
    const SubmergedPart2D part = ComputeSubmergedPart(fixture, 0.0f);
    if (part.area < 1.1920929e-7f)
        return;
    const Vector2f buoyancy = kGravity * (-kPondDensity * part.area) * Box2DBackend::GetGravityScale(body);
    const Vector2f center = Box2DBackend::GetWorldCenter(body);
    const float spin = Box2DBackend::GetAngularVelocity(body);
    const Vector2f r = part.centroid - center;
    const Vector2f relative = Box2DBackend::GetLinearVelocity(body) + Vector2f(-spin * r.y, spin * r.x);
    const float k = std::min(kPondDrag * part.area, Box2DBackend::GetMass(body) / kDt);
    const Vector2f force = buoyancy - relative * k;
    const float linearTolerance = GetPhysics2DRuntimeSettings().linearSleepTolerance;
    if (Dot(force, force) > linearTolerance * linearTolerance)
        Box2DBackend::ApplyForceAtPoint(body, force, part.centroid);
    const float angularK = std::min(kPondDrag * part.area, Box2DBackend::GetCenterInertia(body) / kDt);
    const float torque = -spin * angularK;
    const float angularTolerance = GetPhysics2DRuntimeSettings().angularSleepTolerance;
    if (torque * torque > angularTolerance * angularTolerance)
        Box2DBackend::ApplyTorque(body, torque);
}

void DirectStep(DirectWorld& direct, int step)
{
    Box2DBackend::Step(*direct.world, kDt, 8, 3);
    const float angle = 90.0f * kDegreesToRadians2D;
    const Vector2f lift(std::cos(angle) * kLift, std::sin(angle) * kLift);
    for (b2Contact* contact = Box2DBackend::FirstContact(*direct.world); contact;
         contact = Box2DBackend::NextContact(*contact)) {
        if (!Box2DBackend::IsTouching(*contact))
            continue;
        b2Fixture* a = Box2DBackend::GetFixtureA(*contact);
        b2Fixture* b = Box2DBackend::GetFixtureB(*contact);
        const bool zoneIsA = a == direct.updraft || a == direct.pond;
        b2Fixture* zone = zoneIsA ? a : b;
        b2Fixture* other = zoneIsA ? b : a;
        b2Body& body = *Box2DBackend::GetFixtureBody(*other);
        if (Box2DBackend::GetBodyType(body) != Physics2DBodyType::Dynamic)
            continue;
        if (zone == direct.updraft) {
            // Once per body and step, whatever its touching fixtures.
            int& pushed = direct.pushedAt[size_t(reinterpret_cast<intptr_t>(Box2DBackend::GetUserData(body)))];
            if (pushed == step)
                continue;
            pushed = step;
            Box2DBackend::ApplyForceAtPoint(body, lift, Box2DBackend::GetWorldCenter(body));
        } else if (zone == direct.pond) {
            ApplyBuoyancy(body, *other);
        }
    }
}

Heights RunDirect(benchmark::State* state)
{
    DirectWorld direct;
    direct.world = Box2DBackend::CreateWorld(kGravity);
    Box2DBackend::SetContactHandler(nullptr);
    direct.updraft = MakeSensor(*direct.world, kUpdraftCenter, kUpdraftSize);
    direct.pond = MakeSensor(*direct.world, kPondCenter, kPondSize);
    MakeBoxes(*direct.world, direct.updraftBodies, direct.pondBodies, true);
    direct.pushedAt.assign(2 * kBodiesPerZone + 1, -1);
    if (state)
        state->ResumeTiming();
    for (int step = 0; step < kSteps; ++step)
        DirectStep(direct, step);
    if (state)
        state->PauseTiming();
    const Heights heights = HeightsOf(direct.updraftBodies, direct.pondBodies);
    Box2DBackend::DestroyWorld(direct.world);
    return heights;
}

void CheckHeights(benchmark::State& state, const Heights& heights)
{
    static const Heights expected = RunDirect(nullptr);
    CheckWork(state, std::fabs(heights.sum - expected.sum) <= 1e-3 * std::fabs(expected.sum) + 0.05,
              "the boxes ended at the heights the plain loop gives");
    // Gravity alone would take them 176 units down; the updraft's 10 against 9.81 lifts them about 3.4.
    CheckWork(state, heights.updraftRise > 2.0, "the updraft lifted its boxes");
}

void BM_Effectors(benchmark::State& state)
{
    Heights heights;
    for (auto _ : state) {
        state.PauseTiming();
        heights = RunThroughEffectors(&state);
        state.ResumeTiming();
    }
    CheckHeights(state, heights);
    state.SetItemsProcessed(state.iterations() * kSteps * 2 * kBodiesPerZone);
}

void BM_Direct(benchmark::State& state)
{
    Heights heights;
    for (auto _ : state) {
        state.PauseTiming();
        heights = RunDirect(&state);
        state.ResumeTiming();
    }
    CheckHeights(state, heights);
    state.SetItemsProcessed(state.iterations() * kSteps * 2 * kBodiesPerZone);
}

BENCHMARK(BM_Effectors)->Name("Effector2D/ThroughEffectors")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct)->Name("Effector2D/Direct")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio through effectors / direct, 300 steps of 1,000 boxes = %.3f (target at most 1.3)\n",
                    reporter.Ratio("Effector2D/ThroughEffectors", "Effector2D/Direct"));
    });
}
