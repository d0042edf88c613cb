#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Whole trees: the weighted leaves and blended duration EvaluateBlendTree reports, the records it works in, and
// the refusals of ValidateBlendTreeConstant.
namespace blendtreetests {
namespace {

using namespace blendtreefixtures;

constexpr float kTolerance = 1e-5f;
constexpr uint32_t kX = 0x1001, kY = 0x1002, kA = 0x2001, kB = 0x2002;

class Evaluation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clips 0-2 last 2, 4 and 0.5 seconds; clip 3 is missing.
        const float times[][2] = {{1.0f, 3.0f}, {0.0f, 4.0f}, {10.0f, 10.5f}};
        for (const auto& range : times) {
            ClipMuscleConstant* constant = NewBlobElements<ClipMuscleConstant>(m_Allocator, 1);
            ASSERT_NE(constant, nullptr);
            constant->m_StartTime = range[0];
            constant->m_StopTime = range[1];
            m_Clips.push_back({nullptr, constant});
        }
        m_Clips.push_back({nullptr, nullptr});
    }

    void TearDown() override
    {
        DestroyRecords();
        for (const ControllerClip& clip : m_Clips)
            m_Allocator.Deallocate(const_cast<ClipMuscleConstant*>(clip.m_MuscleConstant));
        FreeParameters(m_Parameters, m_Allocator);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);
    }

    void DestroyRecords()
    {
        DestroyBlendTreeOutput(m_Output, m_Allocator);
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        DestroyBlendTreeConstant(m_Tree, m_Allocator);
        m_Output = nullptr;
        m_Workspace = nullptr;
        m_Tree = nullptr;
    }

    void SetParameters(const std::vector<std::pair<uint32_t, float>>& parameters)
    {
        FreeParameters(m_Parameters, m_Allocator);
        m_Parameters = MakeParameters(parameters, m_Allocator);
    }

    ControllerClipList ClipList() const { return {m_Clips.data(), uint32_t(m_Clips.size())}; }

    // Builds and validates the tree, makes records for it (slots: one per leaf unless given) and evaluates.
    void Evaluate(const std::vector<NodeDescription>& nodes, int32_t slots = -1)
    {
        DestroyRecords();
        uint32_t leaves = 0;
        for (const NodeDescription& node : nodes)
            leaves += node.clipID != kBlendTreeNoID ? 1 : 0;
        m_Tree = BuildBlendTree(nodes, m_Allocator);
        ASSERT_NE(m_Tree, nullptr);
        const char* field = "";
        ASSERT_TRUE(ValidateBlendTreeConstant(*m_Tree, uint32_t(m_Clips.size()), &field)) << field;
        m_Workspace = CreateBlendTreeWorkspace(m_Tree->m_NodeCount, m_Allocator);
        m_Output = CreateBlendTreeOutput(slots < 0 ? leaves : uint32_t(slots), m_Allocator);
        ASSERT_TRUE(m_Workspace && m_Output);
        Reevaluate();
    }

    void Reevaluate() { EvaluateBlendTree(*m_Tree, m_Parameters.view, *m_Output, *m_Workspace, ClipList()); }

    // The slots before the first empty one.
    std::vector<BlendingClip> Used() const
    {
        std::vector<BlendingClip> used;
        for (uint32_t i = 0; i < m_Output->m_MaxBlendedClip && m_Output->m_BlendingClipArray[i].m_ClipID != -1; ++i)
            used.push_back(m_Output->m_BlendingClipArray[i]);
        return used;
    }

    struct Expected
    {
        float weight;
        int32_t clip;
        int32_t leaf;
    };
    void ExpectUsed(const std::vector<Expected>& expected, float duration, const std::string& label = "")
    {
        const std::vector<BlendingClip> used = Used();
        ASSERT_EQ(used.size(), expected.size()) << label;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(used[i].m_Weight, expected[i].weight, kTolerance) << label << ", slot " << i;
            EXPECT_EQ(used[i].m_ClipID, expected[i].clip) << label << ", slot " << i;
            EXPECT_EQ(used[i].m_LeafIndex, expected[i].leaf) << label << ", slot " << i;
        }
        EXPECT_NEAR(m_Output->m_Duration, duration, kTolerance) << label;
    }

    CountingBlobAllocator m_Allocator;
    std::vector<ControllerClip> m_Clips;
    Parameters m_Parameters;
    BlendTreeConstant* m_Tree = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
    BlendTreeOutput* m_Output = nullptr;
};

NodeDescription DirectNode(std::vector<uint32_t> children, std::vector<uint32_t> ids, bool normalized)
{
    NodeDescription node;
    node.type = BlendDirect;
    node.children = std::move(children);
    node.directIDs = std::move(ids);
    node.normalized = normalized;
    return node;
}

TEST_F(Evaluation, OneDimensionalRootFillsSlotsWithTheLeafRecords)
{
    SetParameters({{kY, 9.0f}, {kX, 0.25f}});
    NodeDescription first = Leaf(0, 1.0f);
    first.mirror = true;
    first.cycleOffset = 0.25f;
    Evaluate({Node1D(kX, {1, 2}, {0.0f, 1.0f}), first, Leaf(1, 2.0f)});

    // 0.75 of 2 s and 0.25 of 4 s · 2.
    ExpectUsed({{0.75f, 0, 0}, {0.25f, 1, 1}}, 0.75f * 2.0f + 0.25f * 8.0f);
    const std::vector<BlendingClip> used = Used();
    EXPECT_TRUE(used[0].m_Mirror);
    EXPECT_FLOAT_EQ(used[0].m_CycleOffset, 0.25f);
    EXPECT_FLOAT_EQ(used[0].m_ReciprocalDuration, 1.0f);
    EXPECT_FALSE(used[1].m_Mirror);
    EXPECT_FLOAT_EQ(used[1].m_ReciprocalDuration, 0.5f);

    // Out of range: the first leaf alone. Its leaf number still counts from the tree's first leaf.
    m_Parameters.values->m_FloatValues[1] = -3.0f;
    Reevaluate();
    ExpectUsed({{1.0f, 0, 0}}, 2.0f, "x -3");
    m_Parameters.values->m_FloatValues[1] = 5.0f;
    Reevaluate();
    ExpectUsed({{1.0f, 1, 1}}, 8.0f, "x 5");
}

TEST_F(Evaluation, InnerNodesPassTheirWeightOnToTheirChildren)
{
    SetParameters({{kA, 0.5f}, {kB, 0.5f}, {kX, 0.5f}});
    // Direct root over a 1D node (leaves 2, 3) and a leaf (4).
    Evaluate({DirectNode({1, 4}, {kA, kB}, false), Node1D(kX, {2, 3}, {0.0f, 1.0f}), Leaf(0), Leaf(1), Leaf(2)});
    ExpectUsed({{0.25f, 0, 0}, {0.25f, 1, 1}, {0.5f, 2, 2}}, 0.25f * 2.0f + 0.25f * 4.0f + 0.5f * 0.5f);
}

TEST_F(Evaluation, DirectWeightsFollowTheirParameters)
{
    struct Case
    {
        float a, b;
        bool normalized;
        std::vector<Expected> expected;
        float duration;
    };
    const Case cases[] = {
        {0.8f, 0.6f, true, {{0.8f / 1.4f, 0, 0}, {0.6f / 1.4f, 1, 1}}, (0.8f * 2.0f + 0.6f * 4.0f) / 1.4f},
        {0.8f, 0.6f, false, {{0.8f, 0, 0}, {0.6f, 1, 1}}, 0.8f * 2.0f + 0.6f * 4.0f},
        // The total of 1 counts the negative value: no normalisation.
        {2.0f, -1.0f, true, {{2.0f, 0, 0}}, 4.0f},
        // A weight sum below 1 scales the duration up to a whole.
        {0.3f, 0.2f, false, {{0.3f, 0, 0}, {0.2f, 1, 1}}, (0.3f * 2.0f + 0.2f * 4.0f) / 0.5f},
    };
    for (const Case& c : cases) {
        SetParameters({{kA, c.a}, {kB, c.b}});
        Evaluate({DirectNode({1, 2}, {kA, kB}, c.normalized), Leaf(0), Leaf(1)});
        ExpectUsed(c.expected, c.duration, std::to_string(c.a) + ", " + std::to_string(c.b));
    }
}

TEST_F(Evaluation, DirectChildWithoutOrWithAnUnknownParameterGetsNothing)
{
    SetParameters({{kA, 0.5f}});
    Evaluate({DirectNode({1, 2, 3}, {kBlendTreeNoID, kA, kB}, true), Leaf(0), Leaf(1), Leaf(2)});
    ExpectUsed({{0.5f, 1, 1}}, 4.0f);
}

TEST_F(Evaluation, LeavesThatAllEndWithoutWeightGiveDurationOneAndNoSlot)
{
    // 1D and 2D roots whose parameter (or one of two) is missing, and a direct root whose parameters are.
    NodeDescription simple = Node2D(Blend2DSimpleDirectional, kX, kY, {1, 2}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    const std::vector<std::vector<NodeDescription>> trees = {
        {Node1D(kY, {1, 2}, {0.0f, 1.0f}), Leaf(0), Leaf(1)},
        {simple, Leaf(0), Leaf(1)},
        {DirectNode({1, 2}, {kA, kB}, true), Leaf(0), Leaf(1)},
    };
    SetParameters({{kX, 0.5f}});
    for (size_t t = 0; t < trees.size(); ++t) {
        Evaluate(trees[t]);
        ExpectUsed({}, 1.0f, "tree " + std::to_string(t));
        EXPECT_EQ(m_Output->m_BlendingClipArray[0].m_ClipID, -1);
        EXPECT_EQ(m_Output->m_BlendingClipArray[1].m_ClipID, -1);
    }
    Evaluate({});
    EXPECT_FLOAT_EQ(m_Output->m_Duration, 1.0f);
}

TEST_F(Evaluation, LeafLengthComesFromTheClipListAndDurationZeroMeansUnscaled)
{
    SetParameters({{kA, 0.5f}, {kB, 0.5f}});
    // Clip 3 has no muscle constant; clip 2 with duration 0: both add nothing to the duration.
    Evaluate({DirectNode({1, 2}, {kA, kB}, false), Leaf(3, 2.0f), Leaf(2, 0.0f)});
    ExpectUsed({{0.5f, 3, 0}, {0.5f, 2, 1}}, 0.0f);
    EXPECT_FLOAT_EQ(Used()[1].m_ReciprocalDuration, 1.0f);
    EXPECT_FLOAT_EQ(ClipLengthOf(ClipList(), 0), 2.0f);
    EXPECT_FLOAT_EQ(ClipLengthOf(ClipList(), 4), 0.0f);
    EXPECT_FLOAT_EQ(ClipLengthOf({}, 0), 0.0f);
}

TEST_F(Evaluation, SingleClipTreePlaysItsClipWhole)
{
    m_Tree = CreateSingleClipBlendTree(1, m_Allocator);
    ASSERT_NE(m_Tree, nullptr);
    EXPECT_TRUE(ValidateBlendTreeConstant(*m_Tree, 2));
    EXPECT_FALSE(ValidateBlendTreeConstant(*m_Tree, 1));
    const BlendTreeNodeConstant& node = *m_Tree->m_NodeArray[0];
    EXPECT_EQ(node.m_BlendType, uint32_t(Blend1D));
    EXPECT_EQ(node.m_BlendEventID, kBlendTreeNoID);
    EXPECT_EQ(node.m_ChildCount, 0u);
    m_Workspace = CreateBlendTreeWorkspace(1, m_Allocator);
    m_Output = CreateBlendTreeOutput(1, m_Allocator);
    SetParameters({});
    Reevaluate();
    ExpectUsed({{1.0f, 1, 0}}, 4.0f);
    EXPECT_FLOAT_EQ(Used()[0].m_ReciprocalDuration, 1.0f);
}

// A workspace or an output made for a smaller tree must not be written past. The records here have room beyond
// their counts, so an overrun would show.
TEST_F(Evaluation, RecordsTooSmallForTheTreeAreNotOverrun)
{
    SetParameters({{kA, 0.5f}, {kB, 0.5f}});
    Evaluate({DirectNode({1, 2}, {kA, kB}, false), Leaf(0), Leaf(1)});
    m_Output->m_MaxBlendedClip = 1;
    m_Output->m_BlendingClipArray[1].m_ClipID = 77;
    Reevaluate();
    ExpectUsed({{0.5f, 0, 0}}, 0.5f * 2.0f + 0.5f * 4.0f, "one slot");
    EXPECT_EQ(m_Output->m_BlendingClipArray[1].m_ClipID, 77);

    m_Output->m_MaxBlendedClip = 2;
    m_Workspace->m_NodeCount = 2;
    Reevaluate();
    ExpectUsed({}, 1.0f, "workspace for two nodes");
    EXPECT_EQ(m_Output->m_BlendingClipArray[1].m_ClipID, -1);
}

// A node no parent names keeps no weight from an earlier evaluation of another tree in the same workspace.
TEST_F(Evaluation, NodeThatNoParentReachesHasNoWeight)
{
    SetParameters({{kA, 1.0f}, {kB, 1.0f}});
    Evaluate({DirectNode({1, 2}, {kA, kB}, false), Leaf(0), Leaf(1)});
    ExpectUsed({{1.0f, 0, 0}, {1.0f, 1, 1}}, 6.0f);

    BlendTreeConstant* orphan = BuildBlendTree({DirectNode({1}, {kA}, false), Leaf(0), Leaf(2)}, m_Allocator);
    ASSERT_NE(orphan, nullptr);
    ASSERT_TRUE(ValidateBlendTreeConstant(*orphan, uint32_t(m_Clips.size())));
    EvaluateBlendTree(*orphan, m_Parameters.view, *m_Output, *m_Workspace, ClipList());
    ExpectUsed({{1.0f, 0, 0}}, 2.0f);
    DestroyBlendTreeConstant(orphan, m_Allocator);
}

// A parameter is read as a float at its index whatever its type; an index past the float values is not read (here
// the array goes on past its count, so a read would find 0.75).
TEST_F(Evaluation, ParameterIndexPastTheFloatValuesCountsAsMissing)
{
    SetParameters({{kX, 0.25f}, {kY, 0.75f}});
    Evaluate({Node1D(kX, {1, 2}, {0.0f, 1.0f}), Leaf(0), Leaf(1)});
    ExpectUsed({{0.75f, 0, 0}, {0.25f, 1, 1}}, 0.75f * 2.0f + 0.25f * 4.0f);

    m_Parameters.constant->m_ValueArray[0].m_Type = kIntValue;
    m_Parameters.constant->m_ValueArray[0].m_Index = 1;
    Reevaluate();
    ExpectUsed({{0.25f, 0, 0}, {0.75f, 1, 1}}, 0.25f * 2.0f + 0.75f * 4.0f, "an int parameter at float index 1");
    m_Parameters.values->m_FloatCount = 1;
    Reevaluate();
    ExpectUsed({}, 1.0f, "index 1 of one float");
}

TEST_F(Evaluation, ARepeatedEvaluationEmptiesTheSlotsItNoLongerUses)
{
    SetParameters({{kA, 0.5f}, {kB, 0.5f}});
    Evaluate({DirectNode({1, 2}, {kA, kB}, false), Leaf(0), Leaf(1)});
    ASSERT_EQ(Used().size(), 2u);
    m_Parameters.values->m_FloatValues[0] = 0.0f;
    Reevaluate();
    ExpectUsed({{0.5f, 1, 1}}, 4.0f);
}

TEST(BlendTreeRecords, CreateAndDestroyPairUpAndRefusalsKeepNothing)
{
    CountingBlobAllocator allocator;
    BlendTreeOutput* output = CreateBlendTreeOutput(3, allocator);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_MaxBlendedClip, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const BlendingClip& slot = output->m_BlendingClipArray[i];
        EXPECT_EQ(slot.m_Weight, 0.0f);
        EXPECT_EQ(slot.m_ClipID, 0);
        EXPECT_EQ(slot.m_ReciprocalDuration, 1.0f);
        EXPECT_FALSE(slot.m_Mirror);
        EXPECT_EQ(slot.m_CycleOffset, 0.0f);
    }
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(4, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_NodeCount, 4u);
    BlendTreeValues* values = CreateBlendTreeValues(allocator);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_Values, nullptr);
    EXPECT_EQ(values->m_Constant, nullptr);
    DestroyBlendTreeOutput(output, allocator);
    DestroyBlendTreeWorkspace(workspace, allocator);
    DestroyBlendTreeValues(values, allocator);
    DestroyBlendTreeConstant(CreateSingleClipBlendTree(0, allocator), allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
    DestroyBlendTreeOutput(nullptr, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
    DestroyBlendTreeValues(nullptr, allocator);
    DestroyBlendTreeConstant(nullptr, allocator);

    // Every prefix of refusals: null and nothing left over.
    for (size_t allowance = 0; allowance < 4; ++allowance) {
        CountingBlobAllocator tight(allowance);
        BlendTreeWorkspace* w = CreateBlendTreeWorkspace(4, tight);
        EXPECT_EQ(w == nullptr, allowance < 4) << allowance;
        DestroyBlendTreeWorkspace(w, tight);
        EXPECT_EQ(tight.LiveBlocks(), 0u) << allowance;
    }
    for (size_t allowance = 0; allowance < 3; ++allowance) {
        CountingBlobAllocator tight(allowance);
        EXPECT_EQ(CreateSingleClipBlendTree(0, tight), nullptr);
        EXPECT_EQ(tight.LiveBlocks(), 0u) << allowance;
    }
    for (size_t allowance = 0; allowance < 2; ++allowance) {
        CountingBlobAllocator tight(allowance);
        EXPECT_EQ(CreateBlendTreeOutput(2, tight), nullptr);
        EXPECT_EQ(tight.LiveBlocks(), 0u) << allowance;
    }
}

TEST(BlendTreeValidation, RefusesTreesThatCannotBeWalkedAndNamesTheField)
{
    const uint32_t clipCount = 2;
    NodeDescription simple = Node2D(Blend2DSimpleDirectional, kX, kY, {1, 2}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    NodeDescription directional = Node2D(Blend2DFreeformDirectional, kX, kY, {1, 2}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    PrecomputeDirectional(directional);
    NodeDescription cartesian = Node2D(Blend2DFreeformCartesian, kX, kY, {1, 2}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    PrecomputeCartesian(cartesian);
    const NodeDescription direct = DirectNode({1, 2}, {kA, kB}, true);
    const NodeDescription oneD = Node1D(kX, {1, 2}, {0.0f, 1.0f});

    struct Case
    {
        const char* label;
        NodeDescription root;
        const char* field; // null: accepted
    };
    auto with = [](NodeDescription node, auto change) {
        change(node);
        return node;
    };
    const Case cases[] = {
        {"1D", oneD, nullptr},
        {"simple directional without pair data", simple, nullptr},
        {"freeform directional", directional, nullptr},
        {"freeform cartesian", cartesian, nullptr},
        {"direct", direct, nullptr},
        {"kind 5", with(oneD, [](NodeDescription& n) { n.type = 5; }), "m_BlendType"},
        {"child is its own node",
         with(oneD,
              [](NodeDescription& n) {
                  n.children = {0, 2};
              }),
         "m_ChildIndices"},
        {"child past the tree",
         with(oneD,
              [](NodeDescription& n) {
                  n.children = {1, 3};
              }),
         "m_ChildIndices"},
        {"more children than nodes after",
         with(oneD,
              [](NodeDescription& n) {
                  n.children = {1, 2, 2};
                  n.thresholds = {0.0f, 1.0f, 2.0f};
              }),
         "m_ChildIndices"},
        {"clip at the clip count", with(oneD, [](NodeDescription& n) { n.clipID = 2; }), "m_ClipID"},
        {"1D thresholds short", with(oneD, [](NodeDescription& n) { n.thresholds = {0.0f}; }), "m_ChildThresholdArray"},
        {"1D data missing", with(oneD, [](NodeDescription& n) { n.withoutData = true; }), "m_Blend1dData"},
        {"2D data missing", with(cartesian, [](NodeDescription& n) { n.withoutData = true; }), "m_Blend2dData"},
        {"positions short", with(simple, [](NodeDescription& n) { n.positions.pop_back(); }), "m_ChildPositionArray"},
        {"simple directional with a short pair array",
         with(simple, [](NodeDescription& n) { n.pairVectors.resize(3); }), "m_ChildPairVectorArray"},
        {"directional magnitudes missing", with(directional, [](NodeDescription& n) { n.magnitudes.clear(); }),
         "m_ChildMagnitudeArray"},
        {"pair vectors n, not n × n", with(cartesian, [](NodeDescription& n) { n.pairVectors.resize(2); }),
         "m_ChildPairVectorArray"},
        {"pair magnitudes missing", with(directional, [](NodeDescription& n) { n.pairAvgMagInv.clear(); }),
         "m_ChildPairAvgMagInvArray"},
        {"neighbour lists short", with(cartesian, [](NodeDescription& n) { n.neighbours.pop_back(); }),
         "m_ChildNeighborListArray"},
        {"neighbour past the children",
         with(directional,
              [](NodeDescription& n) {
                  n.neighbours[1] = {0, 2};
              }),
         "m_NeighborArray"},
        {"direct IDs short", with(direct, [](NodeDescription& n) { n.directIDs.pop_back(); }),
         "m_ChildBlendEventIDArray"},
        {"direct data missing", with(direct, [](NodeDescription& n) { n.withoutData = true; }), "m_BlendDirectData"},
    };
    for (const Case& c : cases) {
        CountingBlobAllocator allocator;
        BlendTreeConstant* tree = BuildBlendTree({c.root, Leaf(0), Leaf(1)}, allocator);
        ASSERT_NE(tree, nullptr);
        const char* field = "untouched";
        EXPECT_EQ(ValidateBlendTreeConstant(*tree, clipCount, &field), c.field == nullptr) << c.label;
        EXPECT_STREQ(field, c.field ? c.field : "untouched") << c.label;
        DestroyBlendTreeConstant(tree, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u) << c.label;
    }
}

TEST(BlendTreeValidation, RefusesMissingArraysAndNodes)
{
    CountingBlobAllocator allocator;
    BlendTreeConstant* tree = BuildBlendTree({Node1D(kX, {1}, {0.0f}), Leaf(0)}, allocator);
    ASSERT_NE(tree, nullptr);
    const char* field = nullptr;
    ASSERT_TRUE(ValidateBlendTreeConstant(*tree, 1, &field));
    EXPECT_FALSE(ValidateBlendTreeConstant(*tree, 0, &field));
    EXPECT_STREQ(field, "m_ClipID");

    BlendTreeNodeConstant* leaf = tree->m_NodeArray[1].Get();
    tree->m_NodeArray[1].Reset();
    EXPECT_FALSE(ValidateBlendTreeConstant(*tree, 1, &field));
    EXPECT_STREQ(field, "m_NodeArray");
    tree->m_NodeArray[1].Set(leaf);

    BlendTreeNodeConstant& root = *tree->m_NodeArray[0];
    uint32_t* children = root.m_ChildIndices.Get();
    root.m_ChildIndices.Reset();
    EXPECT_FALSE(ValidateBlendTreeConstant(*tree, 1, &field));
    EXPECT_STREQ(field, "m_ChildIndices");
    root.m_ChildIndices.Set(children);

    OffsetPtr<BlendTreeNodeConstant>* nodes = tree->m_NodeArray.Get();
    tree->m_NodeArray.Reset();
    EXPECT_FALSE(ValidateBlendTreeConstant(*tree, 1, &field));
    EXPECT_STREQ(field, "m_NodeArray");
    tree->m_NodeArray.Set(nodes);

    // Without a field to name, the answer alone.
    EXPECT_FALSE(ValidateBlendTreeConstant(*tree, 0));
    DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

} // namespace
} // namespace blendtreetests
