#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

// The GL matrix mode is GL_MODELVIEW between calls, so the world and view calls load the model-view stack
// directly and programs of this level can read the built-in GL matrices.

void GfxDeviceGL::SetWorldMatrix(const float matrix[16])
{
    m_World = Matrix4x4f(matrix);
    m_GL.LoadMatrixf(m_View.GetPtr());
    m_GL.MultMatrixf(matrix);
}

void GfxDeviceGL::SetViewMatrix(const float matrix[16])
{
    m_GL.MatrixMode(GL_MODELVIEW);
    m_GL.LoadMatrixf(matrix);
    m_View = Matrix4x4f(matrix);
    MultiplyMatrices4x4(&m_Projection, &m_View, &m_ViewProjection);
    m_World.SetIdentity();
    // Programs read the view as a built-in too (a reflection's eye, shadow cascades), as on the core device.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, m_View);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, m_ViewProjection);
}

void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Sent as the device layer keeps it; the view-projection follows only with the next view matrix.
    m_Projection = matrix;
    m_GL.MatrixMode(GL_PROJECTION);
    m_GL.LoadMatrixf(matrix.GetPtr());
    m_GL.MatrixMode(GL_MODELVIEW);
}

const Matrix4x4f& GfxDeviceGL::GetWorldViewMatrix() const
{
    static Matrix4x4f worldView;
    m_GL.GetFloatv(GL_MODELVIEW_MATRIX, worldView.GetPtr());
    return worldView;
}

void GfxDeviceGL::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_GL.Viewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::SetScissorRect(const RectInt& rect)
{
    if (m_State.scissorEnabled != 1) {
        m_GL.Enable(GL_SCISSOR_TEST);
        m_State.scissorEnabled = 1;
    }
    m_ScissorRect = rect;
    m_GL.Scissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::DisableScissor()
{
    if (m_State.scissorEnabled != 0) {
        m_GL.Disable(GL_SCISSOR_TEST);
        m_State.scissorEnabled = 0;
    }
}
