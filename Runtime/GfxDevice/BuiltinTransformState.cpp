#include "Runtime/GfxDevice/BuiltinTransformState.h"

#include <cstring>
#include <initializer_list>

void BuiltinTransformState::Invalidate()
{
    for (Matrix4x4f* matrix : {&m_World, &m_View, &m_Projection, &m_DeviceProjection, &m_ViewProjection, &m_WorldView})
        matrix->SetIdentity();
    m_WorldDirty = true;
    m_ViewDirty = true;
    m_ProjectionDirty = true;
}

void BuiltinTransformState::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_World.m_Data, matrix, sizeof(m_World.m_Data));
    m_WorldDirty = true;
}

void BuiltinTransformState::SetViewMatrix(const float matrix[16], BuiltinShaderParamValues& params)
{
    std::memcpy(m_View.m_Data, matrix, sizeof(m_View.m_Data));
    m_WorldDirty = true;
    m_ViewDirty = true;
    MatrixProduct4x4(m_DeviceProjection.m_Data, m_View.m_Data, m_ViewProjection.m_Data);
    params.SetMatrixParam(kShaderMatView, m_View);
    params.SetMatrixParam(kShaderMatViewProj, m_ViewProjection);
    m_World.SetIdentity();
}

void BuiltinTransformState::SetProjectionMatrix(const Matrix4x4f& projection, const Matrix4x4f& deviceProjection)
{
    m_Projection = projection;
    m_DeviceProjection = deviceProjection;
    m_ProjectionDirty = true;
}

void BuiltinTransformState::UpdateWorldView()
{
    if (!m_WorldDirty && !m_ViewDirty)
        return;
    MatrixProduct4x4(m_View.m_Data, m_World.m_Data, m_WorldView.m_Data);
    m_WorldDirty = false;
    m_ViewDirty = false;
}
