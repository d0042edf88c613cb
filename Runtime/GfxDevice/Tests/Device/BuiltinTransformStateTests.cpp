#include "Runtime/GfxDevice/BuiltinTransformState.h"
#include "Runtime/Foundation/Tests/Support/MathChecks.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MatrixProduct4x4(a.m_Data, b.m_Data, out.m_Data);
    return out;
}
} // namespace

TEST(BuiltinTransformState, ViewUpdateResetsTheWorldAndFillsTheBuiltinMatrices)
{
    BuiltinTransformState state;
    BuiltinShaderParamValues params;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    Matrix4x4f device = projection;
    device[0] = 2.0f;
    state.SetProjectionMatrix(projection, device);
    state.SetWorldMatrix(Translation(1, 2, 3).m_Data);

    Matrix4x4f view = Translation(0, 0, -10);
    state.SetViewMatrix(view.m_Data, params);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(BitIdentical(state.GetWorldMatrix(), identity)) << "a new view resets the world";
    EXPECT_TRUE(BitIdentical(params.GetMatrixParam(kShaderMatView), view));
    EXPECT_TRUE(BitIdentical(params.GetMatrixParam(kShaderMatViewProj), Product(device, view)));
    EXPECT_TRUE(BitIdentical(state.GetProjectionMatrix(), projection));
    EXPECT_TRUE(state.IsWorldDirty() && state.IsViewDirty() && state.IsProjectionDirty());

    Matrix4x4f world = Translation(4, 5, 6);
    state.SetWorldMatrix(world.m_Data);
    state.UpdateWorldView();
    EXPECT_FALSE(state.IsWorldDirty() || state.IsViewDirty());
    EXPECT_TRUE(BitIdentical(state.GetWorldViewMatrix(), Product(view, world)));

    state.Invalidate();
    EXPECT_TRUE(BitIdentical(state.GetViewMatrix(), identity));
    EXPECT_TRUE(BitIdentical(state.GetDeviceProjectionMatrix(), identity));
    EXPECT_TRUE(state.IsWorldDirty() && state.IsViewDirty() && state.IsProjectionDirty());
}

TEST(BuiltinTransformState, RecordingDeviceKeepsProjectionAsGivenAndConvertsTheDeviceForm)
{
    RecordingGfxDevice device;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f expected = projection;
    device.AdjustProjectionMatrixForDevice(expected, false, false);
    EXPECT_TRUE(BitIdentical(device.GetProjectionMatrix(), projection));
    EXPECT_TRUE(BitIdentical(device.GetDeviceProjectionMatrix(), expected));
    EXPECT_TRUE(BitIdentical(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj), expected));
}
