// The ribbon builder against the steps it is defined by, worked out here in single precision, and the per-camera
// preparation through the recording device: reuse while the camera is unchanged, a rebuild when it moves.
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Renderers/Lines/StripGeometry.h"
#include "Runtime/Renderers/Tests/Lines/LineTrailFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
std::vector<StripVertex> Build(StripBuildParams params, const std::vector<Vector3f>& points,
                               MinMaxBounds* bounds = nullptr)
{
    std::vector<StripVertex> vertices(2 * points.size());
    params.output = vertices.data();
    params.bounds = bounds;
    BuildStripGeometry(params, points.data(), points.size());
    return vertices;
}

float PairHalfWidth(const std::vector<StripVertex>& vertices, size_t i)
{
    return Magnitude(vertices[2 * i + 1].position - vertices[2 * i].position) * 0.5f;
}

// The gradient lookup on packed words, byte pairs as the definition writes them.
uint32_t GradientByDefinition(const uint32_t keys[5], float t)
{
    const int q = int(t * 262143.0f);
    const int k = q >> 16;
    const uint32_t f = uint32_t(q >> 8) & 255u;
    const uint32_t c0 = keys[k], c1 = keys[k + 1];
    const uint32_t odd =
        ((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * f + (c0 & 0xFF00FF00u)) & 0xFF00FF00u;
    const uint32_t even = (((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8) + (c0 & 0x00FF00FFu)) & 0x00FF00FFu;
    return odd | even;
}
} // namespace

TEST(StripGeometry, HalfWidthsGoFromTheStartToTheEndWidthByPointIndex)
{
    struct Case
    {
        float start, end;
        size_t points;
        std::vector<float> halfWidths;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 3, {0.0f, 0.5f, 1.0f}},
        {1.0f, 1.0f, 2, {0.5f, 0.5f}},
        {4.0f, 0.0f, 5, {2.0f, 1.5f, 1.0f, 0.5f, 0.0f}},
    };
    for (const Case& test : cases) {
        StripBuildParams params;
        params.startWidth = test.start;
        params.endWidth = test.end;
        // A row across the view at depth 5: the sides are straight up and down.
        std::vector<Vector3f> points;
        for (size_t i = 0; i < test.points; ++i)
            points.push_back(Vector3f(float(i), 0.0f, -5.0f));
        const std::vector<StripVertex> vertices = Build(params, points);
        for (size_t i = 0; i < test.points; ++i) {
            EXPECT_FLOAT_EQ(PairHalfWidth(vertices, i), test.halfWidths[i]) << test.start << " to " << test.end;
            EXPECT_FLOAT_EQ(vertices[2 * i].uv.x, float(i) / float(test.points - 1));
            EXPECT_EQ(vertices[2 * i].uv.y, 1.0f);
            EXPECT_EQ(vertices[2 * i + 1].uv.y, 0.0f);
        }
    }
}

TEST(StripGeometry, TwoPointsOnTheViewAxisCollapseEveryPair)
{
    StripBuildParams params;
    params.startWidth = params.endWidth = 3.0f;
    const std::vector<StripVertex> vertices = Build(params, {Vector3f(0, 0, -1), Vector3f(0, 0, -6)});
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(vertices[2 * i].position.x, vertices[2 * i + 1].position.x);
        EXPECT_EQ(vertices[2 * i].position.y, vertices[2 * i + 1].position.y);
        EXPECT_EQ(vertices[2 * i].position.z, vertices[2 * i + 1].position.z);
    }
    EXPECT_EQ(vertices[2].position.z, -6.0f);
}

TEST(StripGeometry, PositionsFollowTheStepsThroughTheCameraMatrices)
{
    Matrix4x4f cameraToWorld;
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.3f, 0.05f, 0.9f));
    cameraToWorld.SetTR(Vector3f(1.5f, -2.0f, 4.0f), rotation);
    Matrix4x4f worldToCamera;
    ASSERT_TRUE(InvertAffineMatrix(cameraToWorld, worldToCamera));
    StripBuildParams params;
    params.worldToCamera = worldToCamera;
    params.cameraToWorld = cameraToWorld;
    params.startWidth = 0.4f;
    params.endWidth = 1.3f;
    const std::vector<Vector3f> points = {Vector3f(0, 0, -3), Vector3f(1, 2, -4), Vector3f(-1, 0.5f, -2),
                                          Vector3f(2, -1, -7)};
    MinMaxBounds bounds;
    const std::vector<StripVertex> vertices = Build(params, points, &bounds);

    const size_t n = points.size();
    Vector3f d(0, 0, 0);
    for (size_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        const Vector3f v = worldToCamera.MultiplyPoint3(points[i]);
        if (i + 1 < n)
            d = v - worldToCamera.MultiplyPoint3(points[i + 1]);
        const float h = (params.endWidth * t + params.startWidth * (1.0f - t)) * 0.5f;
        const Vector3f c = Cross(v, d);
        const float length = std::sqrt(c.x * c.x + c.y * c.y);
        const float sx = length > 0.0f ? c.x / length : 0.0f, sy = length > 0.0f ? c.y / length : 0.0f;
        const Vector3f left = cameraToWorld.MultiplyPoint3(Vector3f(v.x - sx * h, v.y - sy * h, v.z));
        const Vector3f right = cameraToWorld.MultiplyPoint3(Vector3f(v.x + sx * h, v.y + sy * h, v.z));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(vertices[2 * i].position[axis], left[axis]) << "point " << i;
            EXPECT_FLOAT_EQ(vertices[2 * i + 1].position[axis], right[axis]) << "point " << i;
        }
    }
    // The box holds the centre points, not the widened vertices.
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -1, -7));
    EXPECT_EQ(bounds.m_Max, Vector3f(2, 2, -2));
}

TEST(StripGeometry, ColoursComeFromTheEndsOrFromTheFixedPointGradient)
{
    StripBuildParams params;
    params.startColor = PackedColor32(255, 0, 40, 255).ToWord();
    params.endColor = PackedColor32(0, 0, 240, 0).ToWord();
    const std::vector<Vector3f> points = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 0, -5)};
    std::vector<StripVertex> vertices = Build(params, points);
    // Halfway: each channel is the mean, rounded (127.5 rounds up).
    EXPECT_EQ(vertices[2].color, PackedColor32(128, 0, 140, 128).ToWord());
    EXPECT_EQ(vertices[3].color, vertices[2].color);
    EXPECT_EQ(vertices[4].color, params.endColor);

    params.useGradient = true;
    const uint32_t keys[5] = {PackedColor32(255, 255, 255, 255).ToWord(), PackedColor32(200, 100, 50, 250).ToWord(),
                              PackedColor32(10, 20, 30, 40).ToWord(), PackedColor32(250, 5, 128, 200).ToWord(),
                              PackedColor32(3, 255, 0, 0).ToWord()};
    std::copy(keys, keys + 5, params.gradient);
    vertices = Build(params, points);
    EXPECT_EQ(vertices[0].color, keys[0]);
    EXPECT_EQ(vertices[2].color, GradientByDefinition(keys, 0.5f));
    // t = 1 stops 255/256 of the way from key 3 to key 4.
    EXPECT_EQ(vertices[4].color, GradientByDefinition(keys, 1.0f));
    EXPECT_NE(vertices[4].color, keys[4]);

    params.swapRedBlue = true;
    vertices = Build(params, points);
    EXPECT_EQ(vertices[4].color, SwapRedBlue(GradientByDefinition(keys, 1.0f)));
}

using StripPreparationTest = LineTrailTest;

TEST_F(StripPreparationTest, AnUnchangedSecondCameraReusesTheRibbonAndAMovedOneRebuildsIt)
{
    LineRenderer* line = AddRendererObject<LineRenderer>("LineRenderer");
    line->SetVertexCount(3);
    line->SetPositions(std::vector<Vector3f>{Vector3f(0, 0, -4), Vector3f(1, 0, -4), Vector3f(1, 1, -5)}.data(), 3);
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    ASSERT_TRUE(first && second);

    Prepare({line}, *first, kRendererLine);
    const DynamicGeometryChunkHandle built = line->GetStripCache().chunk;
    ASSERT_TRUE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(built));
    EXPECT_EQ(line->GetStripCache().vertexCount, 6u);
    const std::vector<StripVertex> vertices = BuiltVertices(*line);
    ASSERT_EQ(vertices.size(), 6u);

    Prepare({line}, *second, kRendererLine);
    EXPECT_EQ(line->GetStripCache().chunk.chunkID, built.chunkID);

    second->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 0.5f, 0));
    Prepare({line}, *second, kRendererLine);
    EXPECT_NE(line->GetStripCache().chunk.chunkID, built.chunkID);
    EXPECT_TRUE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(line->GetStripCache().chunk));

    // A new frame: the chunk of the last one is gone, so even the unchanged camera rebuilds.
    NextFrame();
    EXPECT_FALSE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(line->GetStripCache().chunk));
    Prepare({line}, *second, kRendererLine);
    EXPECT_TRUE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(line->GetStripCache().chunk));
}

TEST_F(StripPreparationTest, OnePointMakesNoJobAndTwoRenderersShareOneChunk)
{
    LineRenderer* single = AddRendererObject<LineRenderer>("LineRenderer");
    single->SetVertexCount(1);
    LineRenderer* pair = AddRendererObject<LineRenderer>("LineRenderer");
    LineRenderer* other = AddRendererObject<LineRenderer>("LineRenderer");
    Camera* camera = MakeCamera();
    Prepare({single, pair, other}, *camera, kRendererLine);
    EXPECT_FALSE(m_Device.GetDynamicGeometryBuffer()->IsHandleValid(single->GetStripCache().chunk));
    EXPECT_EQ(single->GetStripCache().vertexCount, 0u);
    // The reset lines' two positions: 4 vertices each, one after the other in one chunk.
    EXPECT_EQ(pair->GetStripCache().chunk.chunkID, other->GetStripCache().chunk.chunkID);
    EXPECT_EQ(pair->GetStripCache().vertexOffset, 0u);
    EXPECT_EQ(other->GetStripCache().vertexOffset, 4 * sizeof(StripVertex));

    // One draw for both, a range each.
    m_Device.draws.clear();
    BatchInstance instances[3];
    instances[0].source = single;
    instances[1].source = pair;
    instances[2].source = other;
    RenderBatchData batch;
    batch.instances = instances;
    batch.count = 3;
    ShaderPassContext context;
    pair->RenderBatch(batch, context);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].ranges.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].topology, uint32_t(kPrimitiveTriangleStrip));
    EXPECT_EQ(m_Device.draws[0].ranges[1].firstVertex, 4u);
    EXPECT_EQ(m_Device.draws[0].ranges[1].vertexCount, 4u);
}
