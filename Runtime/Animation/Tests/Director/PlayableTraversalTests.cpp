#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {
// Counts its frame calls; may say it cannot be prepared off the main thread.
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(bool mainThreadOnly = false) : m_MainThreadOnly(mainThreadOnly) {}
    bool CanPrepareOffMainThread() const override { return !m_MainThreadOnly; }
    void PrepareFrame(const FrameData&, Playable* parent) override
    {
        ++prepared;
        lastParent = parent;
    }
    void ProcessFrame(int32_t, const FrameData&, DirectorPlayer*, void*) override { ++processed; }

    int prepared = 0;
    int processed = 0;
    Playable* lastParent = nullptr;

private:
    bool m_MainThreadOnly;
};

struct WeightRecord
{
    PlayableTraversal* traversal;
    std::map<const Playable*, float> weights;
    std::vector<const Playable*> order;
};

void RecordWeight(void* context, Playable* node, Playable*, void*, void*, void*)
{
    WeightRecord& record = *static_cast<WeightRecord*>(context);
    record.weights[node] = record.traversal->visitWeight;
    record.order.push_back(node);
}

// The topology hash worked out by hand: every walked node's version times the factor, rotated left by one.
uint64_t ExpectedHash(const std::vector<const Playable*>& walked)
{
    uint64_t hash = 0;
    for (const Playable* node : walked) {
        const uint64_t product = uint64_t{node->GetVersion()} * 0x106689D45497FDB5ull;
        hash ^= (product << 1) | (product >> 63);
    }
    return hash;
}

struct TraversalNodes
{
    CountingPlayable* Make(bool mainThreadOnly = false)
    {
        owned.push_back(std::make_unique<CountingPlayable>(mainThreadOnly));
        return owned.back().get();
    }
    CountingPlayable* Under(Playable* parent, float weight = 1.0f)
    {
        CountingPlayable* node = Make();
        EXPECT_TRUE(ConnectPlayables(node, parent, -1, -1));
        SetInputWeight(parent, parent->GetInputCount() - 1, weight);
        return node;
    }
    std::vector<std::unique_ptr<CountingPlayable>> owned;
};
} // namespace

TEST(PlayableTraversal, WeightsMultiplyAlongThePathAndNodesAreVisitedInPreOrder)
{
    TraversalNodes nodes;
    CountingPlayable* root = nodes.Make();
    CountingPlayable* half = nodes.Under(root, 0.5f);
    CountingPlayable* quarter = nodes.Under(half, 0.5f);
    CountingPlayable* sibling = nodes.Under(root, 1.0f);
    PlayableTraversal traversal;
    traversal.visitor = &RecordWeight;
    WeightRecord record{&traversal, {}, {}};
    TraversePlayables(traversal, &record, root, nullptr, nullptr, nullptr);
    EXPECT_EQ(record.order, (std::vector<const Playable*>{root, half, quarter, sibling}));
    EXPECT_FLOAT_EQ(record.weights[root], 1.0f);
    EXPECT_FLOAT_EQ(record.weights[half], 0.5f);
    EXPECT_FLOAT_EQ(record.weights[quarter], 0.25f);
    EXPECT_FLOAT_EQ(record.weights[sibling], 1.0f);

    // A product too small for a float is no longer positive: walked for the hash, not visited.
    SetInputWeight(root, 0, 1e-30f);
    SetInputWeight(half, 0, 1e-30f);
    record = WeightRecord{&traversal, {}, {}};
    TraversePlayables(traversal, &record, root, nullptr, nullptr, nullptr);
    EXPECT_EQ(record.order, (std::vector<const Playable*>{root, half, sibling}));
    EXPECT_EQ(traversal.topologyHash, ExpectedHash({root, half, quarter, sibling}));
}

TEST(PlayableTraversal, InputsOfWeightZeroAreHashedOnlyWhenPlayingAndOnlyByThePreparePass)
{
    TraversalNodes nodes;
    CountingPlayable* root = nodes.Make();
    CountingPlayable* playing = nodes.Under(root, 0.0f);
    CountingPlayable* below = nodes.Under(playing, 1.0f);
    CountingPlayable* paused = nodes.Under(root, 0.0f);
    paused->SetPlayState(kPlayablePaused);
    // -0.0 passes the weight check, but a weight whose bits carry the sign is not positive.
    CountingPlayable* negative = nodes.Under(root, -0.0f);
    negative->SetPlayState(kPlayablePaused);

    FrameData frame;
    const uint64_t hash = ComputePreparePass(frame, root);
    EXPECT_EQ(hash, ExpectedHash({root, playing, below}));
    EXPECT_EQ(root->prepared, 1);
    EXPECT_EQ(root->lastParent, nullptr);
    for (CountingPlayable* node : {playing, below, paused, negative})
        EXPECT_EQ(node->prepared, 0);

    // The process pass does not walk playing inputs of weight 0.
    PlayableTraversal traversal;
    traversal.visitor = &RecordWeight;
    WeightRecord record{&traversal, {}, {}};
    TraversePlayables(traversal, &record, root, nullptr, nullptr, nullptr);
    EXPECT_EQ(traversal.topologyHash, ExpectedHash({root}));
    ComputeProcessPass(frame, root, 0, nullptr);
    EXPECT_EQ(root->processed, 1);
    EXPECT_EQ(playing->processed, 0);

    // Weight back above 0: the subtree is prepared with its parent named.
    SetInputWeight(root, 0, 0.5f);
    EXPECT_EQ(ComputePreparePass(frame, root), hash);
    EXPECT_EQ(below->prepared, 1);
    EXPECT_EQ(below->lastParent, playing);
}

TEST(PlayableTraversal, TopologyHashFollowsTheWalkedNodesAndTheirVersionsNotTheirOrder)
{
    TraversalNodes nodes;
    struct Case
    {
        const char* name;
        Playable* root;
        std::vector<const Playable*> walked;
    };
    CountingPlayable* alone = nodes.Make();
    CountingPlayable* pair = nodes.Make();
    CountingPlayable* pairChild = nodes.Under(pair);
    CountingPlayable* deep = nodes.Make();
    CountingPlayable* deep1 = nodes.Under(deep, 0.5f);
    CountingPlayable* deep2 = nodes.Under(deep1, 0.5f);
    CountingPlayable* deep3 = nodes.Under(deep2, 2.0f);
    CountingPlayable* cut = nodes.Make();
    nodes.Under(cut, -0.0f)->SetPlayState(kPlayablePaused);
    CountingPlayable* cutKept = nodes.Under(cut);
    // The same nodes in the other order: equal hashes.
    CountingPlayable* forward = nodes.Make();
    CountingPlayable* a = nodes.Make();
    CountingPlayable* b = nodes.Make();
    ASSERT_TRUE(ConnectPlayables(a, forward, -1, -1));
    ASSERT_TRUE(ConnectPlayables(b, forward, -1, -1));
    CountingPlayable* backward = nodes.Make();
    CountingPlayable* c = nodes.Make();
    CountingPlayable* d = nodes.Make();
    ASSERT_TRUE(ConnectPlayables(d, backward, -1, -1));
    ASSERT_TRUE(ConnectPlayables(c, backward, -1, -1));
    const Case cases[] = {
        {"alone", alone, {alone}},
        {"pair", pair, {pair, pairChild}},
        {"deep", deep, {deep, deep1, deep2, deep3}},
        {"cut", cut, {cut, cutKept}},
        {"forward", forward, {forward, a, b}},
    };
    FrameData frame;
    for (const Case& testCase : cases) {
        EXPECT_EQ(ComputePreparePass(frame, testCase.root), ExpectedHash(testCase.walked)) << testCase.name;
    }
    EXPECT_EQ(ComputePreparePass(frame, backward), ComputePreparePass(frame, forward));
    // A connection call reaching a walked node changes the hash, refused or not.
    const uint64_t before = ComputePreparePass(frame, pair);
    EXPECT_FALSE(pairChild->SetInputConnection(nullptr, 7));
    EXPECT_NE(ComputePreparePass(frame, pair), before);
    EXPECT_EQ(ComputePreparePass(frame, nullptr), 0u);
}

TEST(PlayableTraversal, OneMainThreadNodeAnywhereInTheWalkClearsAllNative)
{
    TraversalNodes nodes;
    CountingPlayable* root = nodes.Make();
    CountingPlayable* quiet = nodes.Under(root, 0.0f);
    FrameData frame;
    uint8_t allNative = 0;
    ComputePreparePass(frame, root, &allNative);
    EXPECT_EQ(allNative, 1);
    CountingPlayable* scripted = nodes.Make(true);
    ASSERT_TRUE(ConnectPlayables(scripted, quiet, -1, -1));
    ComputePreparePass(frame, root, &allNative);
    EXPECT_EQ(allNative, 0);
    // Each walk starts over at its root.
    ComputePreparePass(frame, nodes.Make(), &allNative);
    EXPECT_EQ(allNative, 1);
}

TEST(PlayableTraversal, ANodeReleasedUnderItsParentIsNeverReachedAgain)
{
    TraversalNodes nodes;
    CountingPlayable* root = nodes.Make();
    auto released = std::make_unique<CountingPlayable>();
    ASSERT_TRUE(ConnectPlayables(released.get(), root, -1, -1));
    CountingPlayable* orphan = nodes.Under(released.get());
    released.reset();
    EXPECT_EQ(root->GetInput(0), nullptr);
    FrameData frame;
    EXPECT_EQ(ComputePreparePass(frame, root), ExpectedHash({root}));
    ComputeProcessPass(frame, root, 0, nullptr);
    EXPECT_EQ(root->prepared, 1);
    EXPECT_EQ(root->processed, 1);
    EXPECT_EQ(orphan->GetOutput(0), nullptr);
    EXPECT_EQ(ComputePreparePass(frame, orphan), ExpectedHash({orphan}));
}
