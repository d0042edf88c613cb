#include "Runtime/Occlusion/OcclusionShadowCuller.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestBuffers.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

namespace {
uint16_t MapAt(const ShadowCasterCuller& culler, int x, int y)
{
    return culler.receivers[y * 128 + x];
}

int WrittenTexels(const ShadowCasterCuller& culler)
{
    int written = 0;
    for (uint16_t value : culler.receivers)
        written += value != 0;
    return written;
}

TEST(OcclusionShadowCuller, ReceiverDepthIsRaisedByOneSoACasterAtItsDepthIsNeeded)
{
    CullerPtr culler = NewCuller();
    culler->hasReceivers = 1;
    const float z = 0.37f;
    const float minimum[3] = {-0.5f, -0.5f, 0.1f}, maximum[3] = {-0.5f + 1.0f / 64, 0.5f, z};
    ASSERT_TRUE(WriteReceiverRect(culler.get(), minimum, maximum));
    const uint16_t expected = uint16_t(std::trunc(double(z) * 65534) + 1);
    // Columns 32 and 33 (a maximum on a pixel edge includes the pixel after it), rows 32-96.
    EXPECT_EQ(MapAt(*culler, 32, 32), expected);
    EXPECT_EQ(MapAt(*culler, 33, 96), expected);
    EXPECT_EQ(MapAt(*culler, 34, 50), 0);
    EXPECT_EQ(MapAt(*culler, 31, 50), 0);
    EXPECT_EQ(MapAt(*culler, 33, 97), 0);
    EXPECT_EQ(WrittenTexels(*culler), 2 * 65);
    // A shallower receiver never lowers a texel.
    const float shallow[3] = {maximum[0], maximum[1], 0.2f};
    ASSERT_TRUE(WriteReceiverRect(culler.get(), minimum, shallow));
    EXPECT_EQ(MapAt(*culler, 32, 32), expected);
    // The identity light: a caster at the receiver's depth is needed, one a depth step behind it is not.
    const float casterMin[3] = {-0.49f, -0.2f, z}, casterMax[3] = {-0.48f, 0.2f, z + 0.1f};
    EXPECT_TRUE(CasterNeeded(culler.get(), casterMin, casterMax));
    const float behindMin[3] = {-0.49f, -0.2f, z + 2.0f / 65534}, behindMax[3] = {-0.48f, 0.2f, 1};
    EXPECT_FALSE(CasterNeeded(culler.get(), behindMin, behindMax));
    // Beside the receiver's columns nothing is behind a caster.
    const float besideMin[3] = {0.2f, -0.2f, 0}, besideMax[3] = {0.3f, 0.2f, 0.1f};
    EXPECT_FALSE(CasterNeeded(culler.get(), besideMin, besideMax));
}

TEST(OcclusionShadowCuller, ReceiverRectanglesAreClampedToTheMap)
{
    CullerPtr culler = NewCuller();
    const float behindMin[3] = {-0.5f, -0.5f, -2}, behindMax[3] = {0.5f, 0.5f, -0.001f};
    EXPECT_FALSE(WriteReceiverRect(culler.get(), behindMin, behindMax));
    EXPECT_EQ(WrittenTexels(*culler), 0);
    // Straddling x = -1 starts at column 0; far outside or not finite stays inside the map.
    const float leftMin[3] = {-1.5f, -1, 0}, leftMax[3] = {-0.99f, -0.99f, 0.5f};
    ASSERT_TRUE(WriteReceiverRect(culler.get(), leftMin, leftMax));
    EXPECT_NE(MapAt(*culler, 0, 0), 0);
    EXPECT_EQ(MapAt(*culler, 2, 0), 0);
    const float hugeMin[3] = {-3e38f, -INFINITY, 0}, hugeMax[3] = {3e38f, INFINITY, 3e38f};
    ASSERT_TRUE(WriteReceiverRect(culler.get(), hugeMin, hugeMax));
    EXPECT_EQ(MapAt(*culler, 127, 127), 65535);
    EXPECT_EQ(WrittenTexels(*culler), 128 * 128);
    const float nanMin[3] = {NAN, NAN, NAN}, nanMax[3] = {NAN, NAN, NAN};
    WriteReceiverRect(culler.get(), nanMin, nanMax);
    culler->hasReceivers = 1;
    EXPECT_FALSE(CasterNeeded(culler.get(), nanMin, nanMax));
}

TEST(OcclusionShadowCuller, DepthPageCellsBecomeReceiversUpToTheirDepth)
{
    CullerPtr culler = NewCuller();
    const OcclusionCamera camera = PerspectiveCamera();
    std::unique_ptr<VisibleDepthBuffer> buffer = FilledBuffer(camera, 1.0f);
    float inverse[16];
    Inverse4(inverse, buffer->camera.matrix);
    // A light looking down -y onto the camera's ground: x stays x / 10, z becomes y in 0..1 over 20 units.
    const float light[16] = {0.1f, 0, 0, 0, 0, 0, 0.1f, -0.5f, 0, -0.05f, 0, 0.5f, 0, 0, 0, 1};
    AddReceiversFromDepthPage(culler.get(), buffer.get(), inverse, light, 1);
    EXPECT_EQ(WrittenTexels(*culler), 0);
    EXPECT_EQ(culler->lightRows[6], 0.1f);
    EXPECT_EQ(culler->lightColumns[4 * 2 + 1], 0.1f);
    EXPECT_EQ(culler->lightColumns[4 * 3 + 1], -0.5f);
    // One pixel of the centre cell sees to depth 0.5 (z = 2); its 1.0 neighbours are ignored.
    buffer->page[DepthPageIndex(33, 33)] = 10.0f / 9 * 0.5f;
    AddReceiversFromDepthPage(culler.get(), buffer.get(), inverse, light, 1);
    const int written = WrittenTexels(*culler);
    EXPECT_EQ(MapAt(*culler, 64, 38), MapAt(*culler, 65, 44));
    EXPECT_GT(written, 8);
    // The cell's space from the near plane (z = 1, light y -0.4) to its depth (z = 2, light y -0.3) covers rows
    // 38-44; its x from 0 to 0.25 (light x 0.025) columns 64-65.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (MapAt(*culler, x, y) != 0) {
                EXPECT_TRUE(y >= 38 && y <= 44 && x >= 64 && x <= 65) << x << " " << y;
            }
    // A maximum depth of 0 skips every cell.
    InitShadowCasterCuller(culler.get());
    AddReceiversFromDepthPage(culler.get(), buffer.get(), inverse, light, 0);
    EXPECT_EQ(WrittenTexels(*culler), 0);
}

// The cube [-1, 1]^3 as a frustum: near z = -1, far z = 1, then x and y sides.
const float kCube[6][4] = {{0, 0, 1, 1}, {0, 0, -1, 1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}};

bool Inside(const float (*planes)[4], int32_t count, const float p[3])
{
    for (int32_t at = 0; at < count; ++at)
        if (planes[at][0] * p[0] + planes[at][1] * p[1] + planes[at][2] * p[2] + planes[at][3] < -1e-5f)
            return false;
    return true;
}

TEST(OcclusionShadowCuller, CasterVolumeKeepsPlanesFacingAwayAndAddsSilhouetteEdges)
{
    float out[kShadowCasterPlanes][4];
    // Along z the four sides are parallel to the light: dropped, and counted as not facing it.
    const float along[3] = {0, 0, 1};
    ASSERT_EQ(CasterVolumePlanes(along, kCube, out), 5);
    EXPECT_EQ(out[0][2], -1.0f);
    const float upstream[3] = {0, 0, -50}, past[3] = {0, 0, 1.5f}, aside[3] = {1.5f, 0, -50};
    EXPECT_TRUE(Inside(out, 5, upstream));
    EXPECT_FALSE(Inside(out, 5, past));
    EXPECT_FALSE(Inside(out, 5, aside));
    // Tilted towards +x: the -x side faces away too, and six edges make the silhouette.
    const float tilted[3] = {0.1f, 0, 1};
    ASSERT_EQ(CasterVolumePlanes(tilted, kCube, out), 8);
    const float upTilted[3] = {-5, 0, -50}, offTilted[3] = {5, 0, -50};
    EXPECT_TRUE(Inside(out, 8, upTilted));
    EXPECT_FALSE(Inside(out, 8, offTilted));
    for (int at = 2; at < 8; ++at)
        EXPECT_NEAR(out[at][0] * out[at][0] + out[at][1] * out[at][1] + out[at][2] * out[at][2] +
                        out[at][3] * out[at][3],
                    1.0f, 1e-5f);
    float corners[8][3];
    ASSERT_TRUE(VolumeCorners(corners, kCube));
    // Corner 1 (near, plane 2 at x = -1, plane 5 at y = 1) sits at 0 after the swap, corner 0 at 1.
    EXPECT_EQ(corners[0][0], -1.0f);
    EXPECT_EQ(corners[0][1], 1.0f);
    EXPECT_EQ(corners[0][2], -1.0f);
    EXPECT_EQ(corners[1][1], -1.0f);
    EXPECT_EQ(corners[5][1], -1.0f);
    EXPECT_EQ(corners[7][2], 1.0f);
}

TEST(OcclusionShadowCuller, WithoutReceiversACasterIsJudgedByTheVolumeAlone)
{
    CullerPtr culler = NewCuller();
    const float minimum[3] = {5, 5, 5}, maximum[3] = {6, 6, 6};
    EXPECT_TRUE(CasterNeeded(culler.get(), minimum, maximum));
    const float half[1][4] = {{-1, 0, 0, 0}}; // x <= 0
    PreparedViewFromPlanes(&culler->casterVolume, &half[0][0], 1);
    EXPECT_FALSE(CasterNeeded(culler.get(), minimum, maximum));
    const float left[3] = {-6, 5, 5}, leftMax[3] = {0.5f, 6, 6};
    EXPECT_TRUE(CasterNeeded(culler.get(), left, leftMax));
    // With an empty receiver map in use the same caster has nothing to shadow.
    culler->hasReceivers = 1;
    EXPECT_FALSE(CasterNeeded(culler.get(), left, leftMax));
}

TEST(OcclusionShadowCuller, LightMatricesAreOrthonormalAndMapTheBoxToClipSpace)
{
    const OcclusionCamera camera = PerspectiveCamera();
    const float tilted[3] = {0, -0.8f, 0.6f}, alongForward[3] = {0, 0, 1};
    for (const float* light : {tilted, alongForward}) {
        float view[16];
        LightViewMatrix(view, camera.matrix, light);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(OcclusionDot3(view + 4 * a, view + 4 * b), a == b ? 1.0f : 0.0f, 1e-5f);
        EXPECT_EQ(view[8], light[0]);
        EXPECT_EQ(view[10], light[2]);
        EXPECT_EQ(view[15], 1.0f);
    }
    float view[16];
    LightViewMatrix(view, camera.matrix, tilted);
    // The camera looks along +z: the light's x axis keeps the part of +z across the light.
    EXPECT_NEAR(view[0] * 0 + view[1] * 0.6f + view[2] * 0.8f, 1.0f, 1e-5f);
    const float minimum[3] = {-2, 3, 1}, maximum[3] = {6, 4, 11};
    float projection[16];
    LightOrthoProjection(projection, minimum, maximum);
    EXPECT_NEAR(OcclusionClipRow(projection, 0, minimum), -1, 1e-6f);
    EXPECT_NEAR(OcclusionClipRow(projection, 1, maximum), 1, 1e-6f);
    EXPECT_NEAR(OcclusionClipRow(projection, 2, minimum), 0, 1e-6f);
    EXPECT_NEAR(OcclusionClipRow(projection, 2, maximum), 1, 1e-6f);
}
} // namespace
