// 1,000 agent components walking an open mesh of 10 x 10 tiles: 100 frames of NavMeshManager::UpdateAgents (the
// crowd step, the write-back jobs and the notifications) against the same crowd step plus a plain loop that writes
// the same positions and yaw rotations to the transforms and sends the same notifications. Every run starts from the
// same places and destinations. The job system has no workers, so both sides run on one thread. Prints the ratio
// (manager / plain, target at most 1.2) with the load average.
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Navigation/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace {
constexpr int kAgents = 1000;
constexpr int kFrames = 100;
constexpr int kTiles = 10;
constexpr int kFrameRate = 10;
constexpr float kTwoPi = 6.28318530717958647692f;

struct World
{
    NavMeshManager* manager = nullptr;
    TimeManager* time = nullptr;
    std::vector<NavMeshAgent*> agents;
    std::vector<Vector3f> starts, ends;
    std::vector<float> yaws;
};

World& GetWorld()
{
    static World* world = [] {
        auto* made = new World;
        NavMeshBakeInput input;
        input.params = TestNavParams();
        const float side = input.params.tileSize * float(kTiles);
        for (int z = 0; z < kTiles * 5; ++z)
            for (int x = 0; x < kTiles * 5; ++x)
                input.polygons.push_back(
                    SquarePolygon(float(x) * 2.0f, float(z) * 2.0f, float(x + 1) * 2.0f, float(z + 1) * 2.0f));
        std::vector<dynamic_array<uint8_t>> blobs;
        std::string error;
        if (!BakeNavMeshTiles(input, blobs, error)) {
            std::fprintf(stderr, "bake failed: %s\n", error.c_str());
            std::exit(1);
        }
        auto* data = static_cast<NavMeshData*>(
            ProduceObject(NavMeshData::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        data->SetNavMeshParams(input.params);
        for (dynamic_array<uint8_t>& blob : blobs) {
            NavMeshTileData tile;
            tile.m_MeshData = blob;
            data->GetNavMeshTiles().push_back(tile);
        }
        made->manager = GetNavMeshManager();
        if (!made->manager || made->manager->LoadData(*data) != 1) {
            std::fprintf(stderr, "the floor did not load\n");
            std::exit(1);
        }
        // Every path is found in the first frame, so that the agents walk from then on.
        made->manager->SetPathfindingIterationsPerFrame(1 << 22);
        made->time = static_cast<TimeManager*>(
            ProduceObject(TimeManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ManagerContext::Get().SetManager(ManagerContext::kTimeManager, made->time);
        made->time->SetCaptureFramerate(kFrameRate);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(1.0f, side - 1.0f);
        for (int index = 0; index < kAgents; ++index) {
            made->starts.emplace_back(coordinate(random), 0.0f, coordinate(random));
            made->ends.emplace_back(coordinate(random), 0.0f, coordinate(random));
            GameObject* gameObject = CreateGameObjectWithComponents("Agent", "Transform", "NavMeshAgent", nullptr);
            auto* agent = static_cast<NavMeshAgent*>(gameObject->FindComponentDerivedFrom(NavMeshAgent::kClassID));
            agent->SetBaseOffset(0.5f);
            made->agents.push_back(agent);
        }
        made->yaws.assign(kAgents, 0.0f);
        return made;
    }();
    return *world;
}

// Every agent back at its start with its destination asked for, its transform unturned.
void Restart(World& world)
{
    for (size_t index = 0; index < world.agents.size(); ++index) {
        NavMeshAgent& agent = *world.agents[index];
        agent.GetGameObject().QueryTransform()->SetRotation(Quaternionf::Identity());
        agent.Warp(world.starts[index]);
        agent.SetDestination(world.ends[index]);
        world.yaws[index] = std::numeric_limits<float>::infinity();
    }
    // The searches run in the first frames of both sides alike.
}

std::vector<Transform*> TransformsOf(const World& world);
void CheckWalkedAndWrittenBack(benchmark::State& state, const World& world);

void BM_Manager(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        state.PauseTiming();
        Restart(world);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            world.time->Update();
            world.manager->UpdateAgents();
        }
    }
    CheckWalkedAndWrittenBack(state, world);
}

// The agent's turn towards its velocity, as the write-back does it.
float Turn(float yaw, const Vector3f& v, float angularSpeed, float dt)
{
    const float s2 = v.x * v.x + v.z * v.z;
    if (!(s2 > 0.001f))
        return yaw;
    float d = std::atan2(v.x, v.z) - yaw;
    d -= kTwoPi * std::floor(d / kTwoPi);
    if (d > kTwoPi * 0.5f)
        d -= kTwoPi;
    const float maxStep = std::min(angularSpeed / 360.0f * kTwoPi, (std::sqrt(s2) + 1.0f) * std::fabs(d)) * dt;
    return yaw + std::copysign(std::min(std::fabs(d), maxStep), d);
}

// One frame of the plain side: the crowd step, the same writes in one loop, the same notifications.
void PlainFrame(World& world, const std::vector<Transform*>& transforms)
{
    CrowdManager& crowd = *world.manager->GetCrowd();
    MessageHandler& handler = *GetMessageHandler();
    const int message = kOnTransformChanged.messageID;
    world.time->Update();
    const float dt = world.time->GetDeltaTime();
    crowd.Update(dt);
    for (size_t index = 0; index < world.agents.size(); ++index) {
        const NavMeshAgent& agent = *world.agents[index];
        const CrowdAgent& crowdAgent = crowd.GetAgent(agent.GetCrowdHandle());
        Transform& transform = *transforms[index];
        transform.SetPositionWithoutNotification(
            transform.GetPositionForLocalPoint(crowdAgent.npos, Vector3f(0.0f, -agent.GetBaseOffset(), 0.0f)));
        float& yaw = world.yaws[index];
        if (std::isinf(yaw))
            yaw = QuaternionToEuler(transform.GetRotation(), kOrderZXY).y;
        yaw = Turn(yaw, crowdAgent.vel, agent.GetAngularSpeed(), dt);
        transform.SetRotationWithoutNotification(Quaternionf(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)));
    }
    handler.SetHandlerBit(message, NavMeshAgent::kClassID, false);
    for (Transform* transform : transforms)
        transform->SendTransformChanged(kPositionChanged | kRotationChanged);
    handler.SetHandlerBit(message, NavMeshAgent::kClassID, true);
}

std::vector<Transform*> TransformsOf(const World& world)
{
    std::vector<Transform*> transforms;
    for (NavMeshAgent* agent : world.agents)
        transforms.push_back(agent->GetGameObject().QueryTransform());
    return transforms;
}

void BM_Plain(benchmark::State& state)
{
    World& world = GetWorld();
    const std::vector<Transform*> transforms = TransformsOf(world);
    for (auto _ : state) {
        state.PauseTiming();
        Restart(world);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            PlainFrame(world, transforms);
    }
    CheckWalkedAndWrittenBack(state, world);
}

// Every transform stands its base offset above its crowd agent, turned about the up axis only.
bool WrittenBack(const World& world, const std::vector<Transform*>& transforms)
{
    const CrowdManager& crowd = *world.manager->GetCrowd();
    for (size_t index = 0; index < world.agents.size(); ++index) {
        const Vector3f expected = crowd.GetAgent(world.agents[index]->GetCrowdHandle()).npos + Vector3f(0, 0.5f, 0);
        const Quaternionf rotation = transforms[index]->GetRotation();
        if (Magnitude(transforms[index]->GetPosition() - expected) > 1e-3f || rotation.x != 0.0f || rotation.z != 0.0f)
            return false;
    }
    return true;
}

// How far the agents' transforms stand from their starts, in all.
float Walked(const World& world, const std::vector<Transform*>& transforms)
{
    float moved = 0.0f;
    for (size_t index = 0; index < world.agents.size(); ++index)
        moved += Magnitude(transforms[index]->GetPosition() - world.starts[index]);
    return moved;
}

// After a side's last run: the agents walked (a unit each at least) and every transform holds what the crowd holds.
void CheckWalkedAndWrittenBack(benchmark::State& state, const World& world)
{
    const std::vector<Transform*> transforms = TransformsOf(world);
    CheckWork(state, state.iterations() == 0 || Walked(world, transforms) > float(kAgents), "the agents walked") &&
        CheckWork(state, WrittenBack(world, transforms), "every transform holds what the crowd holds");
}

// Both sides write back what the crowd holds, and the agents walk.
bool SidesAgree()
{
    World& world = GetWorld();
    const std::vector<Transform*> transforms = TransformsOf(world);
    Restart(world);
    for (int frame = 0; frame < 20; ++frame) {
        world.time->Update();
        world.manager->UpdateAgents();
    }
    if (!WrittenBack(world, transforms)) {
        std::fprintf(stderr, "the manager's write-back differs from the crowd\n");
        return false;
    }
    const float moved = Walked(world, transforms);
    Restart(world);
    for (int frame = 0; frame < 20; ++frame)
        PlainFrame(world, transforms);
    if (!WrittenBack(world, transforms)) {
        std::fprintf(stderr, "the plain write-back differs from the crowd\n");
        return false;
    }
    if (!(moved > float(kAgents))) {
        std::fprintf(stderr, "the agents walked %.1f in all\n", moved);
        return false;
    }
    return true;
}

BENCHMARK(BM_Manager)->Name("NavAgentUpdate/Manager")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain)->Name("NavAgentUpdate/Plain")->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    ObjectModelBenchScope objects([] {
        RegisterPlayerClassCallbacks();
        RegisterNavigationClassCallbacks();
    });
    if (!SidesAgree()) {
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nmanager / plain: %.2f (target at most 1.2)\n",
                    reporter.Ratio("NavAgentUpdate/Manager/iterations:3", "NavAgentUpdate/Plain/iterations:3"));
    });
}
