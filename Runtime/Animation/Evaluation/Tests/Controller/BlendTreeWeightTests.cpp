#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

// The child weights of one node of each kind, computed through ComputeChildWeights.
namespace blendtreeweighttests {
namespace {

using namespace blendtreefixtures;

constexpr float kTolerance = 1e-5f;

class ChildWeights : public ::testing::Test
{
protected:
    ~ChildWeights() override
    {
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        DestroyBlendTreeConstant(m_Tree, m_Allocator);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);
    }

    // The node alone as a tree of one node (its children are not nodes here: only its data is read).
    const BlendTreeNodeConstant& Build(const NodeDescription& node)
    {
        DestroyBlendTreeConstant(m_Tree, m_Allocator);
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        m_Tree = BuildBlendTree({node}, m_Allocator);
        m_Workspace = CreateBlendTreeWorkspace(uint32_t(node.children.size()) + 1, m_Allocator);
        EXPECT_TRUE(m_Tree && m_Workspace);
        return *m_Tree->m_NodeArray[0];
    }

    std::vector<float> Weights(const NodeDescription& description, float x, float y)
    {
        const BlendTreeNodeConstant& node = Build(description);
        std::vector<float> weights(description.children.size(), -7.0f);
        ComputeChildWeights(node, *m_Workspace, weights.data(), x, y);
        return weights;
    }

    CountingBlobAllocator m_Allocator;
    BlendTreeConstant* m_Tree = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
};

std::vector<uint32_t> Children(size_t count)
{
    std::vector<uint32_t> children(count);
    std::iota(children.begin(), children.end(), 1u);
    return children;
}

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& label)
{
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << label << ", child " << i;
}

float Sum(const std::vector<float>& weights)
{
    return std::accumulate(weights.begin(), weights.end(), 0.0f);
}

TEST_F(ChildWeights, Blend1DRisesBetweenNeighbouringThresholdsAndClampsAtTheEnds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{0.0f, 1.0f}, 0.25f, {0.75f, 0.25f}},
        {{0.0f, 1.0f}, -3.0f, {1.0f, 0.0f}},
        {{0.0f, 1.0f}, 5.0f, {0.0f, 1.0f}},
        {{0.0f, 1.0f}, 1.0f, {0.0f, 1.0f}},
        {{-1.0f, 0.5f, 2.0f}, 1.25f, {0.0f, 0.5f, 0.5f}},
        {{-1.0f, 0.5f, 2.0f}, 0.5f, {0.0f, 1.0f, 0.0f}},
        // Repeated thresholds are not normalised: both children at the shared threshold get a full weight.
        {{0.0f, 0.0f, 1.0f}, 0.0f, {1.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f, 1.0f}, 0.5f, {0.0f, 0.5f, 0.5f}},
        {{0.0f, 1.0f, 1.0f}, 1.0f, {0.0f, 1.0f, 1.0f}},
        {{3.0f}, -10.0f, {1.0f}},
    };
    for (const Case& c : cases) {
        NodeDescription node = Node1D(1, Children(c.thresholds.size()), c.thresholds);
        ExpectWeights(Weights(node, c.x, 0.0f), c.expected, "x " + std::to_string(c.x));
    }
}

const std::vector<Vector2f> kCross = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
const std::vector<Vector2f> kCrossWithoutCentre = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};

// Children of a 2D node at these positions, the input and the weights it gives them.
struct PlaneCase
{
    std::vector<Vector2f> positions;
    Vector2f input;
    std::vector<float> expected;
    const char* label;
};

TEST_F(ChildWeights, SimpleDirectionalSplitsBetweenTheTwoDirectionsAroundTheInput)
{
    const PlaneCase cases[] = {
        {kCross, {0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}, "between two directions"},
        {kCross, {0.25f, 0.0f}, {0.75f, 0.25f, 0.0f, 0.0f, 0.0f}, "between the centre and (1, 0)"},
        {kCross, {0.0f, -0.5f}, {0.5f, 0.0f, 0.0f, 0.0f, 0.5f}, "between the centre and (0, -1)"},
        {kCross, {2.0f, 2.0f}, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}, "beyond two directions: normalised"},
        {kCross, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, "at the centre"},
        {kCrossWithoutCentre, {0.0f, 0.0f}, {0.25f, 0.25f, 0.25f, 0.25f}, "origin without a centre child"},
        {kCrossWithoutCentre,
         {0.25f, 0.25f},
         {0.375f, 0.375f, 0.125f, 0.125f},
         "inside without a centre: the rest is shared"},
        {{{3.0f, 4.0f}}, {-1.0f, 7.0f}, {1.0f}, "one child"},
        {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, "two centres"},
    };
    for (const PlaneCase& c : cases) {
        NodeDescription node = Node2D(Blend2DSimpleDirectional, 1, 2, Children(c.positions.size()), c.positions);
        ExpectWeights(Weights(node, c.input.x, c.input.y), c.expected, c.label);
    }
}

TEST_F(ChildWeights, FreeformDirectionalGivesAChildAtItsOwnPositionTheWholeWeight)
{
    const float half = std::sqrt(0.5f);
    const PlaneCase cases[] = {
        {kCrossWithoutCentre, {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, "at (1, 0)"},
        {kCrossWithoutCentre, {0.0f, -1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, "at (0, -1)"},
        {kCrossWithoutCentre, {half, half}, {0.5f, 0.5f, 0.0f, 0.0f}, "halfway round"},
        {kCross, {-1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, "at (-1, 0) beside a centre"},
        {kCross, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, "at the centre"},
        {{{1.0f, 0.0f}, {2.0f, 0.0f}}, {1.5f, 0.0f}, {0.5f, 0.5f}, "between two speeds"},
        // Two children stored at one place have no band between them (nothing to divide by): they share it.
        {{{1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {1.0f, 0.0f}, {0.5f, 0.5f, 0.0f}, "two children at one place"},
    };
    for (const PlaneCase& c : cases) {
        NodeDescription node = Node2D(Blend2DFreeformDirectional, 1, 2, Children(c.positions.size()), c.positions);
        PrecomputeDirectional(node);
        const std::vector<float> weights = Weights(node, c.input.x, c.input.y);
        ExpectWeights(weights, c.expected, c.label);
        EXPECT_NEAR(Sum(weights), 1.0f, kTolerance) << c.label;
    }
}

TEST_F(ChildWeights, FreeformCartesianFallsOffAcrossTheBandsToEachNeighbour)
{
    const std::vector<Vector2f> triangle = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    struct Case
    {
        Vector2f input;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
        {{0.0f, 0.25f}, {0.75f, 0.0f, 0.25f}},
    };
    for (const Case& c : cases) {
        NodeDescription node = Node2D(Blend2DFreeformCartesian, 1, 2, Children(3), triangle);
        PrecomputeCartesian(node);
        const std::vector<float> weights = Weights(node, c.input.x, c.input.y);
        ExpectWeights(weights, c.expected, "input " + std::to_string(c.input.x) + ", " + std::to_string(c.input.y));
        EXPECT_NEAR(Sum(weights), 1.0f, kTolerance);
    }
}

// Bands steep enough to zero every child leave nothing to divide by: the children share the weight equally.
TEST_F(ChildWeights, FreeformCartesianWithEveryWeightZeroGivesEqualWeights)
{
    NodeDescription node = Node2D(Blend2DFreeformCartesian, 1, 2, Children(2), {{0.0f, 0.0f}, {1.0f, 0.0f}});
    PrecomputeCartesian(node);
    for (float& g : node.pairAvgMagInv)
        g *= 10.0f;
    ExpectWeights(Weights(node, 0.5f, 0.0f), {0.5f, 0.5f}, "zero sum");
}

TEST_F(ChildWeights, DirectAndUnknownKindsOnlyClearTheWeights)
{
    NodeDescription direct;
    direct.type = BlendDirect;
    direct.children = Children(2);
    direct.directIDs = {1, 2};
    ExpectWeights(Weights(direct, 1.0f, 1.0f), {0.0f, 0.0f}, "direct");

    NodeDescription unknown = Node1D(1, Children(2), {});
    unknown.type = 7;
    ExpectWeights(Weights(unknown, 1.0f, 1.0f), {0.0f, 0.0f}, "kind 7");
}

TEST(DampParameter, MovesTowardTheTargetByTheShareOfTheStep)
{
    ValueDamper damper{0.5f, 0.0f};
    EXPECT_FLOAT_EQ(DampParameter(damper, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(damper.m_Value, 0.5f);
    // A negative step counts by its size.
    EXPECT_FLOAT_EQ(DampParameter(damper, 1.0f, -0.5f), 0.75f);
    // No step, no move.
    EXPECT_FLOAT_EQ(DampParameter(damper, 1.0f, 0.0f), 0.75f);

    ValueDamper immediate{0.0f, 3.0f};
    EXPECT_FLOAT_EQ(DampParameter(immediate, -2.0f, 0.016f), -2.0f);
    ValueDamper negative{-1.0f, 3.0f};
    EXPECT_FLOAT_EQ(DampParameter(negative, 4.0f, 0.016f), 4.0f);
}

} // namespace
} // namespace blendtreeweighttests
