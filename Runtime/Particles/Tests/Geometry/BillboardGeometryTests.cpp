#include "Runtime/Particles/BillboardGeometry.h"

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleRendererSettings.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace billboard_geometry_tests {

// Particles, values and parameters for direct calls of the quad writer: identity camera and spaces, world
// alignment, no size limit below 10.
class BillboardTest : public ::testing::Test
{
protected:
    BillboardTest()
    {
        settings.renderAlignment = ParticleRendererSettings::kAlignWorld;
        params.maxSizeOffset = 10.0f;
    }

    void Add(const Vector3f& position, float size, float rotation = 0.0f)
    {
        const uint32_t i = arrays.GetParticleCount();
        (void)arrays.Resize(i + 1);
        arrays.position[i] = position;
        arrays.velocity[i] = Vector3f();
        arrays.animatedVelocity[i] = Vector3f();
        arrays.rotation[i] = rotation;
        if (arrays.Has3DRotation()) {
            arrays.rotationX[i] = 0.0f;
            arrays.rotationY[i] = 0.0f;
        }
        arrays.size[i] = size;
        arrays.color[i] = PackedColor32(10, 20, 30, uint8_t(40 + i));
        colors.push_back(arrays.color[i]);
        sizes.push_back(size);
        frames.push_back(0.0f);
    }

    std::vector<ParticleQuadVertex> Generate(bool withFrames = false)
    {
        params.hasFrames = withFrames ? 1 : 0;
        ParticleRenderValues values{colors.data(), sizes.data(), withFrames ? frames.data() : nullptr};
        std::vector<ParticleQuadVertex> out(size_t(arrays.GetParticleCount()) * 4 + 1);
        std::memset(static_cast<void*>(out.data()), 0xCD, out.size() * sizeof(ParticleQuadVertex));
        GenerateBillboardGeometry(settings, arrays, params, 0, values, out.data());
        // Nothing past the particles' vertices.
        const unsigned char* tail = reinterpret_cast<const unsigned char*>(&out.back());
        for (size_t b = 0; b < sizeof(ParticleQuadVertex); ++b)
            EXPECT_EQ(tail[b], 0xCD);
        out.pop_back();
        return out;
    }

    static void ExpectCorners(const std::vector<ParticleQuadVertex>& v, size_t first, const Vector3f (&corners)[4],
                              float tolerance = 1e-6f)
    {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(v[first + k].position.x, corners[k].x, tolerance);
            EXPECT_NEAR(v[first + k].position.y, corners[k].y, tolerance);
            EXPECT_NEAR(v[first + k].position.z, corners[k].z, tolerance);
        }
    }

    ParticleArrays arrays;
    ParticleRendererSettings settings;
    ParticleRenderParams params;
    std::vector<PackedColor32> colors;
    std::vector<float> sizes;
    std::vector<float> frames;
};

TEST_F(BillboardTest, ABillboardOfSizeTwoAtTheOriginSpansOneUnitEachWay)
{
    Add(Vector3f(0, 0, 0), 2.0f);
    const std::vector<ParticleQuadVertex> v = Generate();
    ExpectCorners(v, 0, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}});
    const float u[] = {0, 1, 1, 0};
    const float vv[] = {1, 1, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].color, PackedColor32(10, 20, 30, 40));
        EXPECT_EQ(v[k].u, u[k]);
        EXPECT_EQ(v[k].v, vv[k]);
        EXPECT_EQ(v[k].nextU, u[k]);
        EXPECT_EQ(v[k].nextV, vv[k]);
        EXPECT_EQ(v[k].blend, 0.0f);
        EXPECT_EQ(v[k].unused, 0.0f);
    }
}

// The basis' y row takes renderScale.z and its z row renderScale.y.
TEST_F(BillboardTest, RenderScaleScalesTheBasisRowsInXZYOrder)
{
    params.renderScale = Vector3f(1, 3, 2);
    Add(Vector3f(0, 0, 0), 2.0f);
    ExpectCorners(Generate(), 0, {{-1, 2, 0}, {1, 2, 0}, {1, -2, 0}, {-1, -2, 0}});
}

TEST_F(BillboardTest, ATinyPivotIsIgnoredAndALargerOneShiftsTheQuad)
{
    Add(Vector3f(1, 2, -3), 2.0f, 0.7f);
    const std::vector<ParticleQuadVertex> plain = Generate();
    settings.pivot = Vector3f(0.001f, 0.001f, 0.001f);
    const std::vector<ParticleQuadVertex> tiny = Generate();
    EXPECT_EQ(std::memcmp(plain.data(), tiny.data(), plain.size() * sizeof(ParticleQuadVertex)), 0);

    settings.pivot = Vector3f(0.5f, 0.0f, 0.0f);
    const std::vector<ParticleQuadVertex> shifted = Generate();
    // Half a size (1 unit) along the particle's turned x axis, rotation -0.7 about z.
    const Vector3f shift(std::cos(0.7f), -std::sin(0.7f), 0.0f);
    for (int k = 0; k < 4; ++k) {
        const Vector3f d = shifted[k].position - plain[k].position;
        EXPECT_NEAR(d.x, shift.x, 1e-5f);
        EXPECT_NEAR(d.y, shift.y, 1e-5f);
        EXPECT_NEAR(d.z, shift.z, 1e-5f);
    }
}

// Size limits at camera-space depth z: a negative minimum collapses the quad, a negative maximum no longer limits.
TEST_F(BillboardTest, DepthSizeLimitsDecideTheHalfExtent)
{
    struct Case
    {
        const char* name;
        float minFactor, minOffset, maxFactor, maxOffset;
        float z, size, halfExtent;
    };
    const Case cases[] = {
        {"negative minimum collapses", -0.1f, 0.0f, 0.0f, 10.0f, 2.0f, 1.0f, 0.0f},
        {"minimum raises a small particle", -0.1f, 0.0f, 0.0f, 10.0f, -2.0f, 0.1f, 0.1f},
        {"maximum limits", 0.0f, 0.0f, -0.1f, 0.0f, -2.0f, 1.0f, 0.1f},
        {"negative maximum does not limit", 0.0f, 0.0f, -0.1f, 0.0f, 2.0f, 1.0f, 0.5f},
        {"zero maximum collapses", 0.0f, 0.0f, 0.0f, 0.0f, -2.0f, 1.0f, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        (void)arrays.Resize(0);
        colors.clear();
        sizes.clear();
        frames.clear();
        params.minSizeFactor = test.minFactor;
        params.minSizeOffset = test.minOffset;
        params.maxSizeFactor = test.maxFactor;
        params.maxSizeOffset = test.maxOffset;
        Add(Vector3f(0, 0, test.z), test.size);
        const float h = test.halfExtent;
        ExpectCorners(Generate(), 0, {{-h, h, test.z}, {h, h, test.z}, {h, -h, test.z}, {-h, -h, test.z}});
    }
}

TEST_F(BillboardTest, TextureSheetFramesPickTheTileAndTheNextOne)
{
    params.tilesX = 2;
    params.tilesY = 2;
    params.frameCount = 4.0f;
    params.tileWidth = 0.5f;
    params.tileHeight = 0.5f;
    Add(Vector3f(0, 0, 0), 1.0f);
    Add(Vector3f(0, 0, 0), 1.0f);
    frames = {0.5f, 0.9f};
    const std::vector<ParticleQuadVertex> v = Generate(true);
    struct Corner
    {
        float u, v, nextU, nextV;
    };
    // Frame 0.5: tile 2 (column 0, row 1), next tile 3. Frame 0.9: tile 3, next tile 4 below the sheet.
    const Corner expected[8] = {{0, 0.5f, 0.5f, 0.5f},    {0.5f, 0.5f, 1, 0.5f},     {0.5f, 0, 1, 0},
                                {0, 0, 0.5f, 0},          {0.5f, 0.5f, 0, 0},        {1, 0.5f, 0.5f, 0},
                                {1, 0, 0.5f, -0.5f},      {0.5f, 0, 0, -0.5f}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[k].u, expected[k].u);
        EXPECT_FLOAT_EQ(v[k].v, expected[k].v);
        EXPECT_FLOAT_EQ(v[k].nextU, expected[k].nextU);
        EXPECT_FLOAT_EQ(v[k].nextV, expected[k].nextV);
        EXPECT_NEAR(v[k].blend, k < 4 ? 0.0f : 0.6f, 1e-5f);
    }
}

TEST_F(BillboardTest, AStretchedParticleAtRestCollapsesAndAMovingOneTrailsBehind)
{
    settings.renderMode = ParticleRendererSettings::kStretched;
    settings.lengthScale = 2.0f;
    Add(Vector3f(0, 0, -5), 1.0f);
    Add(Vector3f(0, 0, -5), 1.0f);
    arrays.velocity[1] = Vector3f(1, 0, 0);
    const std::vector<ParticleQuadVertex> v = Generate();
    ExpectCorners(v, 0, {{0, 0, -5}, {0, 0, -5}, {0, 0, -5}, {0, 0, -5}});
    // Head at the particle, tail two sizes back along the motion, half a size wide.
    ExpectCorners(v, 4, {{0, -0.5f, -5}, {-2, -0.5f, -5}, {-2, 0.5f, -5}, {0, 0.5f, -5}});
}

TEST_F(BillboardTest, AFlatBillboardsFirstCornerLiesOnTheDiagonalOfItsAxes)
{
    settings.renderMode = ParticleRendererSettings::kHorizontalBillboard;
    params.flatRight = Vector3f(-1, 0, 0);
    params.flatUp = Vector3f(0, 0, 1);
    Add(Vector3f(1, 2, 3), 2.0f);
    const float d = 0.70710677f;
    ExpectCorners(Generate(), 0, {{1 - d, 2, 3 + d}, {1 + d, 2, 3 + d}, {1 + d, 2, 3 - d}, {1 - d, 2, 3 - d}});
}

TEST_F(BillboardTest, MeshAndUnknownModesWriteNothing)
{
    Add(Vector3f(0, 0, 0), 1.0f);
    for (uint16_t mode : {uint16_t(4), uint16_t(5), uint16_t(9)}) {
        settings.renderMode = mode;
        const std::vector<ParticleQuadVertex> v = Generate();
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(v.data());
        for (size_t b = 0; b < v.size() * sizeof(ParticleQuadVertex); ++b)
            ASSERT_EQ(bytes[b], 0xCD) << "mode " << mode;
    }
}

// Every billboard specialisation gives the same quads for the same rotation: 3D with only a z angle equals 2D,
// shared equals per particle, and the camera-facing basis is the camera's.
TEST_F(BillboardTest, AllBillboardSpecialisationsAgreeOnEqualRotations)
{
    settings.renderAlignment = 0;
    Matrix3x3f turn;
    turn.SetAxisAngle(Normalize(Vector3f(1, 2, 3)), 0.9f);
    params.cameraToWorld = Matrix4x4f(turn);
    params.cornerNormalScale = 0.7f;
    params.baseNormal = Vector3f(0.1f, 0.2f, 0.3f);
    Add(Vector3f(1, 0, 0), 1.0f, 0.4f);
    Add(Vector3f(0, 2, 0), 2.0f, 0.4f);
    // A collapsed quad has no corner directions.
    Add(Vector3f(0, 0, 3), 1.0f, 0.4f);
    params.minSizeFactor = -0.1f;
    std::vector<std::vector<ParticleQuadVertex>> results;
    for (bool threeD : {false, true}) {
        if (threeD)
            (void)arrays.Enable3DRotation();
        for (bool shared : {false, true}) {
            params.sharedRotation = shared;
            results.push_back(Generate());
        }
    }
    // Camera-facing: corner 1 minus corner 0 is the size along the camera's turned x axis.
    const Vector3f edge = results[0][1].position - results[0][0].position;
    const Vector3f expected = turn.MultiplyVector3(Vector3f(std::cos(0.4f), -std::sin(0.4f), 0.0f));
    EXPECT_NEAR(edge.x, expected.x, 1e-5f);
    EXPECT_NEAR(edge.y, expected.y, 1e-5f);
    EXPECT_NEAR(edge.z, expected.z, 1e-5f);
    for (size_t r = 1; r < results.size(); ++r)
        for (size_t k = 0; k < results[0].size(); ++k) {
            EXPECT_NEAR(results[r][k].position.x, results[0][k].position.x, 1e-5f) << r << " " << k;
            EXPECT_NEAR(results[r][k].position.y, results[0][k].position.y, 1e-5f) << r << " " << k;
            EXPECT_NEAR(results[r][k].position.z, results[0][k].position.z, 1e-5f) << r << " " << k;
            EXPECT_NEAR(results[r][k].normal.x, results[0][k].normal.x, 1e-5f) << r << " " << k;
            EXPECT_NEAR(results[r][k].normal.y, results[0][k].normal.y, 1e-5f) << r << " " << k;
            EXPECT_NEAR(results[r][k].normal.z, results[0][k].normal.z, 1e-5f) << r << " " << k;
        }
    // Corner 0's normal leans along its own corner direction; the collapsed quad keeps the shared normal.
    const Vector3f lean = results[0][0].normal - params.baseNormal;
    const Vector3f corner = Normalize(results[0][0].position - results[0][2].position) * 0.7f;
    EXPECT_NEAR(lean.x, corner.x, 1e-5f);
    EXPECT_NEAR(lean.y, corner.y, 1e-5f);
    EXPECT_NEAR(lean.z, corner.z, 1e-5f);
    EXPECT_EQ(results[3][8].normal, params.baseNormal);
}

// Facing normals (normal direction 0): only the corner directions, scaled by 0.70710677 in billboard mode.
TEST_F(BillboardTest, PreparedNormalsFollowTheNormalDirection)
{
    Add(Vector3f(0, 0, -5), 2.0f);
    ParticleRenderValues values{colors.data(), sizes.data(), nullptr};
    ParticleRenderModules noModules;
    settings.normalDirection = 0.0f;
    ParticleSystemRenderer::PrepareGeometry(noModules, values, arrays, params, settings);
    EXPECT_TRUE(params.sharedRotation);
    std::vector<ParticleQuadVertex> v = Generate();
    EXPECT_NEAR(v[0].normal.x, -0.5f, 1e-6f);
    EXPECT_NEAR(v[0].normal.y, 0.5f, 1e-6f);
    EXPECT_NEAR(v[2].normal.x, 0.5f, 1e-6f);
    EXPECT_NEAR(v[3].normal.y, -0.5f, 1e-6f);

    // Facing the camera (1): the shared normal is the camera's z axis, the corner terms vanish.
    settings.normalDirection = 1.0f;
    ParticleSystemRenderer::PrepareGeometry(noModules, values, arrays, params, settings);
    v = Generate();
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(v[k].normal.z, 1.0f, 1e-6f);
    }
}

// Render-time values: the particles' own colours and sizes, red and blue exchanged for devices that want BGRA,
// frames zeroed.
TEST(ParticleRenderValues, ColoursFollowTheDeviceByteOrderAndFramesStartAtZero)
{
    ParticleArrays arrays;
    (void)arrays.Resize(3);
    for (uint32_t i = 0; i < 3; ++i) {
        arrays.color[i] = PackedColor32(1, 2, uint8_t(3 + i), 4);
        arrays.size[i] = 0.5f * float(i);
    }
    ParticleRenderModules noModules;
    for (bool bgra : {false, true}) {
        SCOPED_TRACE(bgra);
        GetGpuCaps().needsBGRAVertexColors = bgra;
        std::vector<PackedColor32> colors(3);
        std::vector<float> sizes(3, -1.0f), frames(3, 7.0f);
        ParticleSystem::EvaluateRenderValues(noModules, arrays, colors.data(), sizes.data(), frames.data(), 1, 3);
        EXPECT_EQ(colors[0], PackedColor32());
        EXPECT_EQ(sizes[0], -1.0f);
        EXPECT_EQ(frames[0], 7.0f);
        for (uint32_t i = 1; i < 3; ++i) {
            EXPECT_EQ(colors[i], bgra ? PackedColor32(uint8_t(3 + i), 2, 1, 4) : arrays.color[i]);
            EXPECT_EQ(sizes[i], 0.5f * float(i));
            EXPECT_EQ(frames[i], 0.0f);
        }
    }
    GetGpuCaps().needsBGRAVertexColors = false;
}
} // namespace billboard_geometry_tests
