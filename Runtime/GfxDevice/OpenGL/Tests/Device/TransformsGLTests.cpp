#include "Runtime/GfxDevice/OpenGL/Tests/Support/LegacyDeviceFixture.h"

namespace {
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

void ExpectMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i;
}
} // namespace

TEST_F(LegacyDeviceTest, MatricesKeepTheModelViewStackInStep)
{
    Matrix4x4f view = Translation(0, 0, -5), world = Translation(1, 2, 3), projection = Translation(0, 0, 0);
    projection[0] = 2.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWorldMatrix(world.GetPtr());
    m_Device->SetViewMatrix(view.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    ExpectMatrix(m_Device->GetWorldMatrix(), identity);
    ExpectMatrix(m_Device->GetWorldViewMatrix(), view);
    // Programs that read the view as a built-in (a reflection's eye) get it, and the view-projection with it.
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(&projection, &view, &viewProjection);
    ExpectMatrix(m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatView), view);
    ExpectMatrix(m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj), viewProjection);

    m_Device->SetWorldMatrix(world.GetPtr());
    Matrix4x4f worldView;
    MultiplyMatrices4x4(&view, &world, &worldView);
    ExpectMatrix(m_Device->GetWorldViewMatrix(), worldView);
    ExpectMatrix(m_Device->GetWorldMatrix(), world);
    ExpectMatrix(m_Device->GetProjectionMatrix(), projection);
    ExpectMatrix(m_Device->GetDeviceProjectionMatrix(), projection);

    Matrix4x4f glProjection;
    glGetFloatv(GL_PROJECTION_MATRIX, glProjection.GetPtr());
    ExpectMatrix(glProjection, projection);
    EXPECT_EQ(GLInteger(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(LegacyDeviceTest, ViewportIsAlwaysSentAndScissorOnlyWhenItsFlagChanges)
{
    RectInt rect;
    rect.x = 1;
    rect.y = 2;
    rect.width = 10;
    rect.height = 20;
    m_Device->SetViewport(rect);
    m_Device->SetViewport(rect);
    EXPECT_EQ(Journal().Count("glViewport", {1, 2, 10, 20}), 2u);
    RectInt stored;
    m_Device->GetViewport(&stored);
    EXPECT_EQ(stored.width, 10);

    Journal().Clear();
    m_Device->SetScissorRect(rect);
    m_Device->SetScissorRect(rect);
    EXPECT_EQ(Journal().Count("glEnable", {GL_SCISSOR_TEST}), 1u);
    EXPECT_EQ(Journal().Count("glScissor", {1, 2, 10, 20}), 2u);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[3], 20);

    // Once the cache is invalid both the disable and the enable go out again.
    for (int round = 0; round < 2; ++round) {
        m_Device->InvalidateState();
        Journal().Clear();
        m_Device->DisableScissor();
        m_Device->DisableScissor();
        EXPECT_EQ(Journal().Count("glDisable", {GL_SCISSOR_TEST}), 1u);
        EXPECT_FALSE(m_Device->IsScissorEnabled());
        m_Device->InvalidateState();
        Journal().Clear();
        m_Device->SetScissorRect(rect);
        EXPECT_EQ(Journal().Count("glEnable", {GL_SCISSOR_TEST}), 1u);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    }
}
