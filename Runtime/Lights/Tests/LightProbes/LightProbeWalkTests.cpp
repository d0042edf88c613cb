#include "Runtime/Lights/Tests/Support/LightProbeFixture.h"

#include <cmath>

namespace {
using namespace light_probe_fixture;
using LightProbeWalk = LightProbesTest;

TEST_F(LightProbeWalk, PointAtAStartCornerWeighsOneThereWithoutAStep)
{
    const LightProbes* probes = MakeProbes();
    const ProbeCellResult result = Walk(*probes, Vector3f(0, 0, 1), kInner);
    EXPECT_EQ(result.cell, kInner);
    EXPECT_EQ(result.steps, 0);
    const float expected[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.weights[i], expected[i]) << i;
}

TEST_F(LightProbeWalk, HintOutOfRangeStartsAtTheFirstCell)
{
    // Cells 2-9 are outer cells leading back to the inner one: starting in one of them would take a step.
    const Tetrahedron outer = OuterCell();
    const LightProbes* probes =
        MakeProbes({InnerCell(), outer, outer, outer, outer, outer, outer, outer, outer, outer});
    ASSERT_EQ(probes->GetTetrahedronCount(), 10);
    for (int32_t hint : {57, -1, 10}) {
        SCOPED_TRACE(hint);
        const ProbeCellResult result = Walk(*probes, Vector3f(0.1f, 0.2f, 0.3f), hint);
        EXPECT_EQ(result.cell, kInner);
        EXPECT_EQ(result.steps, 0);
    }
    EXPECT_EQ(Walk(*probes, Vector3f(0.1f, 0.2f, 0.3f), 7).steps, 1);
}

TEST_F(LightProbeWalk, OutsideTheHullTheOuterCellPushesItsFace)
{
    const LightProbes* probes = MakeProbes();
    const ProbeCellResult outside = Walk(*probes, Vector3f(0.4f, 0.4f, 0.4f), kInner);
    EXPECT_EQ(outside.cell, kOuter);
    EXPECT_EQ(outside.steps, 1);
    EXPECT_EQ(outside.weights[3], 0.0f);
    EXPECT_GT(outside.t, 0.0f);
    EXPECT_NEAR(outside.t, 0.2f / 3.0f, 1e-6f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(outside.weights[i], 1.0f / 3.0f, 1e-5f) << i;

    // On the inner side of the hull face the outer cell sends the walk to its neighbour 3.
    const ProbeCellResult inside = Walk(*probes, Vector3f(0.2f, 0.2f, 0.2f), kOuter);
    EXPECT_EQ(inside.cell, kInner);
    EXPECT_EQ(inside.steps, 1);
    EXPECT_NEAR(inside.weights[3], 0.4f, 1e-6f);
}

TEST_F(LightProbeWalk, TiesBetweenTheSmallestWeightsCrossTheHigherFace)
{
    // Neighbour k of the inner cell is dead end k + 2, so the cell reached names the face crossed.
    Tetrahedron inner = InnerCell();
    for (int k = 0; k < 4; ++k)
        inner.neighbors[k] = k + 2;
    const Tetrahedron dead = DeadEndCell();
    const LightProbes* probes = MakeProbes({inner, OuterCell(), dead, dead, dead, dead});
    struct Case
    {
        const char* name;
        Vector3f position;
        int face;
    };
    const Case cases[] = {
        {"w0 = w1 = -0.25", Vector3f(-0.25f, -0.25f, 0.25f), 1},
        {"w2 = w3 = -0.125", Vector3f(0.625f, 0.625f, -0.125f), 3},
        {"w0 alone smallest", Vector3f(-0.3f, -0.2f, 0.3f), 0},
        {"w2 alone smallest", Vector3f(0.1f, 0.2f, -0.5f), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeCellResult result = Walk(*probes, c.position, kInner);
        EXPECT_EQ(result.cell, c.face + 2);
        EXPECT_EQ(result.steps, 1);
    }
}

TEST_F(LightProbeWalk, BadIndicesEndTheWalkWhereItIs)
{
    // A neighbour out of range: the walk stays in the cell it weighed, with its weights.
    Tetrahedron inner = InnerCell();
    inner.neighbors[3] = 77;
    const LightProbes* farNeighbor = MakeProbes({inner});
    const ProbeCellResult stayed = Walk(*farNeighbor, Vector3f(0.5f, 0.5f, 0.5f), 0);
    EXPECT_EQ(stayed.cell, 0);
    EXPECT_EQ(stayed.steps, 0);
    EXPECT_NEAR(stayed.weights[3], -0.5f, 1e-6f);

    // A corner naming probe 90 of 4: the walk ends in that cell and the blend is zero.
    inner.neighbors[3] = 1;
    LightProbes* deadEnd = MakeProbes({inner, DeadEndCell()});
    int32_t hint = 0;
    float weights[4], t = 0.0f;
    SphericalHarmonicsL2 out;
    deadEnd->GetInterpolatedProbe(Vector3f(0.5f, 0.5f, 0.5f), 1.0f, hint, weights, t, out);
    EXPECT_EQ(hint, 1);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(out[i], 0.0f);
}

TEST_F(LightProbeWalk, UsedUpWalkReturnsTheLastCellItWeighed)
{
    // Three copies of the inner cell in a ring across face 0: a point beyond it walks round for good.
    Tetrahedron cells[3] = {InnerCell(), InnerCell(), InnerCell()};
    for (int k = 0; k < 3; ++k)
        cells[k].neighbors[0] = (k + 1) % 3;
    const LightProbes* probes = MakeProbes({cells[0], cells[1], cells[2]});
    const ProbeCellResult result = Walk(*probes, Vector3f(-0.5f, 0.1f, 0.1f), 0);
    EXPECT_EQ(result.steps, 3);
    // The hint had moved on to cell 0, whose weights were never computed this time round.
    EXPECT_EQ(result.cell, 2);
    EXPECT_NEAR(result.weights[0], -0.5f, 1e-6f);
}

TEST_F(LightProbeWalk, BlendWeighsEachCornerProbe)
{
    LightProbes* probes = MakeProbes();
    SphericalHarmonicsL2 live[4];
    live[3][0] = 8.0f;
    probes->SetRealtimeCoefficients(live, 4);
    int32_t hint = 1;
    float weights[4], t = 0.0f;
    SphericalHarmonicsL2 out;
    probes->GetInterpolatedProbe(Vector3f(0.1f, 0.2f, 0.3f), 0.5f, hint, weights, t, out);
    EXPECT_EQ(hint, kInner);
    // Red L0: 1 (0.1) + 2 (0.2) + 3 (0.3) + (4 + 0.5 x 8) (0.4).
    EXPECT_NEAR(out[0], 0.1f + 0.4f + 0.9f + 3.2f, 1e-5f);
    EXPECT_NEAR(out[9], 10.0f * (0.1f + 0.4f + 0.9f + 1.6f), 1e-4f);
    EXPECT_NEAR(out[18], 100.0f * (0.1f + 0.4f + 0.9f + 1.6f), 1e-3f);
    EXPECT_EQ(out[1], 0.0f);

    // Outside the hull only the face's three probes blend.
    hint = kInner;
    probes->GetInterpolatedProbe(Vector3f(0.4f, 0.4f, 0.4f), 0.5f, hint, weights, t, out);
    EXPECT_EQ(hint, kOuter);
    EXPECT_NEAR(out[0], (1.0f + 2.0f + 3.0f) / 3.0f, 1e-5f);
}

TEST(ProbeSolvers, QuadraticRoots)
{
    struct Case
    {
        float a, b, c;
        int count;
        float root1, root2;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0}, {0, 2, -4, 1, 2, 0}, {1, -3, 2, 2, 2, 1}, {1, 0, 1, 0, 0, 0}, {1, -2, 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        float root1 = -99.0f, root2 = -99.0f;
        ASSERT_EQ(SolveQuadratic(c.a, c.b, c.c, root1, root2), c.count);
        if (c.count >= 1) {
            EXPECT_FLOAT_EQ(root1, c.root1);
        }
        if (c.count == 2) {
            EXPECT_FLOAT_EQ(root2, c.root2);
        }
    }
}

TEST(ProbeSolvers, CubicRootByItsBranches)
{
    struct Case
    {
        double a, b, c, root;
    };
    const Case cases[] = {
        {0, 0, -8, 2},                  // one real root, u > 0
        {0, -3, 4, -2.195823345445647}, // one real root, u < 0
        {0, 0, 8, -2},                  // u = 0: the closed form would divide 0 by 0
        {-6, 11, -6, 3},                // three real roots: the trigonometric branch gives the largest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        const double x = SolveCubic(c.a, c.b, c.c);
        EXPECT_NEAR(x, c.root, 1e-9);
        EXPECT_NEAR(((x + c.a) * x + c.b) * x + c.c, 0.0, 1e-9);
    }
}
} // namespace
