#include "Runtime/Foundation/Tests/Support/MathChecks.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
Matrix4x4f Perspective()
{
    Matrix4x4f matrix;
    matrix.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    return matrix;
}

// Clip-space z / w of a point on the view axis at the given distance.
float ClipDepth(const Matrix4x4f& projection, float distance)
{
    float z = projection.Get(2, 2) * -distance + projection.Get(2, 3);
    float w = projection.Get(3, 2) * -distance + projection.Get(3, 3);
    return z / w;
}
} // namespace

TEST(DeviceTransforms, LODFadeIsQuantisedToSixteenthsBelowOne)
{
    struct Case
    {
        float fade;
        float quantized;
    };
    const Case cases[] = {
        {0.0f, 0.0f},     {0.0624f, 0.0f}, {0.0625f, 0.0625f}, {0.5f, 0.5f},
        {0.99f, 0.9375f}, {1.0f, 0.9375f}, {3.0f, 0.9375f},    {-0.5f, -0.5f},
    };
    RecordingGfxDevice device;
    for (const Case& c : cases) {
        device.SetLODFade(c.fade);
        const Vector4f& stored = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        EXPECT_EQ(stored.x, c.fade);
        EXPECT_EQ(stored.y, c.quantized) << "fade " << c.fade;
        EXPECT_EQ(stored.z, 0.0f);
        EXPECT_EQ(stored.w, 0.0f);
    }
}

TEST(DeviceTransforms, FlippingProjectionTwiceRestoresItExactly)
{
    RecordingGfxDevice device;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Matrix4x4f projection = Perspective();
    projection[13] = 0.1f;
    values.SetMatrixParam(kShaderMatProj, projection);
    values.GetWritableVectorParam(kShaderVecProjectionParams).x = 1.0f;

    device.SetFlipProjectionY(false);
    EXPECT_TRUE(BitIdentical(values.GetMatrixParam(kShaderMatProj), projection)) << "same value: nothing changes";

    device.SetFlipProjectionY(true);
    EXPECT_TRUE(device.GetFlipProjectionY());
    EXPECT_EQ(values.GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[5], -projection[5]);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[13], -projection[13]);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[0], projection[0]);
    device.SetFlipProjectionY(true);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[5], -projection[5]) << "a repeated flip is no flip back";

    device.SetFlipProjectionY(false);
    EXPECT_EQ(values.GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
    EXPECT_TRUE(BitIdentical(values.GetMatrixParam(kShaderMatProj), projection));
}

TEST(DeviceTransforms, ProjectionAdjustmentMapsDepthToZeroToOneUnlessKept)
{
    RecordingGfxDevice device;
    Matrix4x4f original = Perspective();
    original[6] = std::numeric_limits<float>::quiet_NaN(); // a payload only a bitwise copy keeps

    Matrix4x4f kept = original;
    device.AdjustProjectionMatrixForDevice(kept, true, true);
    EXPECT_TRUE(BitIdentical(kept, original));

    Matrix4x4f projection = Perspective();
    Matrix4x4f adjusted = projection;
    device.AdjustProjectionMatrixForDevice(adjusted, false, false);
    EXPECT_NEAR(ClipDepth(projection, 0.3f), -1.0f, 1e-5f);
    EXPECT_NEAR(ClipDepth(adjusted, 0.3f), 0.0f, 1e-5f);
    EXPECT_NEAR(ClipDepth(adjusted, 1000.0f), 1.0f, 1e-5f);
    EXPECT_EQ(adjusted[5], projection[5]);

    Matrix4x4f flipped = projection;
    device.AdjustProjectionMatrixForDevice(flipped, false, true);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(flipped.Get(1, column), -projection.Get(1, column));
        EXPECT_EQ(flipped.Get(2, column), adjusted.Get(2, column));
    }
}

TEST(DeviceTransforms, WorldMatrixFlagsSetTheWinding)
{
    RecordingGfxDevice device;
    Matrix4x4f world;
    world.SetIdentity();
    world[12] = 5.0f;
    device.SetWorldMatrixWithFlags(world.m_Data, kOddNegativeScaleTransform | 1);
    device.SetWorldMatrixWithFlags(world.m_Data, 1);
    const std::vector<std::string> expected = {"SetWorldMatrix", "SetInvertedWinding 1", "SetWorldMatrix",
                                               "SetInvertedWinding 0"};
    EXPECT_EQ(device.GetCalls(), expected);
    EXPECT_EQ(device.GetWorldMatrix()[12], 5.0f);
}

TEST(DeviceTransforms, NewParameterBlockHasItsDefaultsAndCopiesWhole)
{
    RecordingGfxDevice device;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int index = 0; index < kShaderVecCount; ++index) {
        bool lightPosition = index >= kShaderVecLightPosition0 && index < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(values.GetVectorParam(index), Vector4f(lightPosition ? 1.0f : 0.0f, 0, 0, 0)) << index;
    }
    for (int index = 0; index < kShaderMatCount; ++index)
        EXPECT_TRUE(BitIdentical(values.GetMatrixParam(index), Matrix4x4f())) << index;
    for (int index = 0; index < kShaderTexCount; ++index) {
        const BuiltinTextureParam& texture = values.GetTextureParam(index);
        EXPECT_EQ(texture.textureID, 0);
        EXPECT_EQ(texture.defaultTextureIndex, 0);
        EXPECT_EQ(texture.dimension, kTexDimAny);
        EXPECT_EQ(texture.propertyCode, -1);
    }

    RecordingGfxDevice other;
    other.SetLODFade(0.5f);
    other.GetBuiltinParamValues().GetWritableTextureParam(3).textureID = 42;
    device.CopyContextDataFrom(other);
    EXPECT_EQ(values.GetVectorParam(kShaderVecLODFade).y, 0.5f);
    EXPECT_EQ(values.GetTextureParam(3).textureID, 42);
}

TEST(DeviceTransforms, RectanglesFlipAgainstTheTargetHeight)
{
    struct Case
    {
        RectInt rect;
        int height;
        RectInt expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, 200, {0, 150, 100, 50}}, {{3, 10, 20, 30}, 100, {3, 60, 20, 30}},
        {{0, 180, 10, 50}, 200, {0, 0, 10, 20}},  // sticks out at the top: clipped
        {{0, 250, 10, 50}, 200, {0, 0, 10, 0}},   // wholly outside
        {{0, 10, 10, -30}, 100, {0, 90, 10, 30}}, // a negative height orders the edges first
    };
    for (const Case& c : cases) {
        RectInt flipped = FlipRectForBackBuffer(c.rect, c.height);
        EXPECT_EQ(flipped.x, c.expected.x);
        EXPECT_EQ(flipped.y, c.expected.y) << c.rect.y << "/" << c.rect.height;
        EXPECT_EQ(flipped.width, c.expected.width);
        EXPECT_EQ(flipped.height, c.expected.height) << c.rect.y << "/" << c.rect.height;
    }
}

TEST(DeviceTransforms, PrimitiveCountsPerTopology)
{
    struct Case
    {
        int topology;
        int count;
        int primitives;
    };
    const Case cases[] = {
        {kPrimitiveTriangles, 7, 2},
        {kPrimitiveTriangleStrip, 7, 5},
        {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveQuads, 9, 4},
        {kPrimitiveLines, 5, 2},
        {kPrimitiveLineStrip, 5, 4},
        {kPrimitivePoints, 5, 5},
        {6, 9, 0},
        {-1, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrimitiveCount(c.count, c.topology), c.primitives) << c.topology << "/" << c.count;
}
