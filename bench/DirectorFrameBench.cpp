// One director frame of 1,000 players, each bound to a tree of 8 native nodes (a root with three inputs, each
// with one input of its own, and one more under the first): the frame-time update (one range job advancing every
// state) and phase 2 (the drains, one range job preparing every tree with its hash check). The players register no
// process job, so both sides do the same work: beside it a plain recursive walk over the same trees, calling the
// same PrepareFrame, as one range job on the same workers.
#include "BenchTimings.h"
#include "ObjectModelBenchScope.h"
#include "PlayerJobSystemScope.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {
constexpr size_t kTrees = 1000;

// A native node with a little work of its own per frame.
class BenchPlayable : public Playable
{
public:
    void PrepareFrame(const FrameData& data, Playable*) override
    {
        m_Accumulated += data.currentTime.time;
        ++m_Prepared;
    }
    double m_Accumulated = 0.0;
    int64_t m_Prepared = 0; // each node is prepared by one job at a time
};

class BenchDirectorPlayer : public DirectorPlayer
{
public:
    static constexpr int kClassID = 319;
    BenchDirectorPlayer(int label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void GetProcessFrameJobs(dynamic_array<DirectorJobRequest>&) override {}
    static void RegisterClass()
    {
        RegisterDerivedClass<BenchDirectorPlayer, DirectorPlayer>("BenchDirectorPlayer", false);
    }
};

void RegisterBenchClasses()
{
    RegisterClassCallbacks(BenchDirectorPlayer::kClassID, &BenchDirectorPlayer::RegisterClass, nullptr, nullptr,
                           nullptr);
}

Playable* MakeTree(std::vector<Playable*>& nodes)
{
    Playable* tree[8];
    for (Playable*& node : tree) {
        node = NewWithLabel<BenchPlayable>(kMemDirector);
        nodes.push_back(node);
    }
    for (int i = 1; i <= 3; ++i)
        ConnectPlayables(tree[i], tree[0], -1, -1);
    for (int i = 4; i <= 6; ++i)
        ConnectPlayables(tree[i], tree[i - 3], -1, -1);
    ConnectPlayables(tree[7], tree[1], -1, -1);
    return tree[0];
}

// The trees, their players and the manager for one benchmark run.
class DirectorBenchScene
{
public:
    DirectorBenchScene() : m_Objects(&RegisterBenchClasses), m_Jobs(true)
    {
        CreateDirectorManager();
        for (size_t i = 0; i < kTrees; ++i) {
            roots.push_back(MakeTree(m_Nodes));
            auto* player = static_cast<BenchDirectorPlayer*>(
                ProduceObject(BenchDirectorPlayer::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
            player->Play(roots.back(), nullptr);
            frameData.push_back(player->GetPlaybackState()->GetFrameData());
        }
    }
    ~DirectorBenchScene()
    {
        ObjectModelBenchScope::DeleteAll();
        DirectorManager::Get()->UpdatePhase(2);
        for (Playable* node : m_Nodes)
            DeleteWithLabel(node, kMemDirector);
        DestroyDirectorManager();
    }

    // The nodes' PrepareFrame calls since the last take.
    int64_t TakePrepared()
    {
        int64_t prepared = 0;
        for (Playable* node : m_Nodes)
            prepared += std::exchange(static_cast<BenchPlayable*>(node)->m_Prepared, 0);
        return prepared;
    }

    // Every node of every tree prepared once per frame.
    void CheckPrepared(benchmark::State& state)
    {
        CheckEqual(state, TakePrepared(), int64_t(state.iterations()) * int64_t(m_Nodes.size()),
                   "the nodes' PrepareFrame calls");
    }

    std::vector<Playable*> roots;
    std::vector<FrameData> frameData;

private:
    ObjectModelBenchScope m_Objects;
    PlayerJobSystemScope m_Jobs;
    std::vector<Playable*> m_Nodes;
};

void BM_DirectorFrame(benchmark::State& state)
{
    DirectorBenchScene scene;
    DirectorManager* manager = DirectorManager::Get();
    scene.TakePrepared();
    for (auto _ : state) {
        manager->UpdateFrameTime();
        manager->UpdatePhase(2);
    }
    scene.CheckPrepared(state);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTrees));
}
BENCHMARK(BM_DirectorFrame)->Unit(benchmark::kMicrosecond);

void WalkAndPrepare(Playable* node, Playable* parent, const FrameData& data)
{
    node->PrepareFrame(data, parent);
    for (uint32_t i = 0; i < node->GetInputCount(); ++i)
        if (Playable* input = node->GetInput(i))
            WalkAndPrepare(input, node, data);
}

struct PlainWalk
{
    DirectorBenchScene* scene;
};

void PlainWalkJob(void* userData, unsigned int index)
{
    DirectorBenchScene& scene = *static_cast<PlainWalk*>(userData)->scene;
    WalkAndPrepare(scene.roots[index], nullptr, scene.frameData[index]);
}

void BM_PlainRecursiveWalk(benchmark::State& state)
{
    DirectorBenchScene scene;
    PlainWalk walk{&scene};
    scene.TakePrepared();
    for (auto _ : state) {
        JobTicket ticket;
        SubmitJobRange(ticket, &PlainWalkJob, &walk, static_cast<unsigned int>(kTrees), nullptr);
        WaitForJobTicket(ticket);
    }
    scene.CheckPrepared(state);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTrees));
}
BENCHMARK(BM_PlainRecursiveWalk)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio director frame / plain recursive walk = %.2f (target at most 1.5)\n",
                    reporter.Ratio("BM_DirectorFrame", "BM_PlainRecursiveWalk"));
    });
}
