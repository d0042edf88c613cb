#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

// The transforms a device keeps for its built-in matrices: world, view, projection as given, the device
// projection, and the derived view-projection and world-view products, with one dirty bit per source. Shared
// by the back-ends and the threaded client, which answer their matrix getters from it.
class BuiltinTransformState
{
public:
    BuiltinTransformState() { Invalidate(); }

    // Every matrix back to identity, every dirty bit set.
    void Invalidate();

    // Copies the matrix and marks the world as changed.
    void SetWorldMatrix(const float matrix[16]);
    // Stores the view, marks world and view as changed, recomputes view-projection (device projection x view)
    // into the built-in view matrices and resets the world to identity.
    void SetViewMatrix(const float matrix[16], BuiltinShaderParamValues& params);
    // Stores the projection as given and the device form the caller converted it to; marks it as changed.
    void SetProjectionMatrix(const Matrix4x4f& projection, const Matrix4x4f& deviceProjection);
    void MarkProjectionChanged() { m_ProjectionDirty = true; }

    // Recomputes world-view = view x world when world or view changed and clears both bits.
    void UpdateWorldView();

    const Matrix4x4f& GetWorldMatrix() const { return m_World; }
    const Matrix4x4f& GetViewMatrix() const { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_DeviceProjection; }
    const Matrix4x4f& GetViewProjectionMatrix() const { return m_ViewProjection; }
    // Up to date only after UpdateWorldView.
    const Matrix4x4f& GetWorldViewMatrix() const { return m_WorldView; }

    bool IsWorldDirty() const { return m_WorldDirty; }
    bool IsViewDirty() const { return m_ViewDirty; }
    bool IsProjectionDirty() const { return m_ProjectionDirty; }
    void ClearProjectionDirty() { m_ProjectionDirty = false; }

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    Matrix4x4f m_ViewProjection;
    Matrix4x4f m_WorldView;
    bool m_WorldDirty = true;
    bool m_ViewDirty = true;
    bool m_ProjectionDirty = true;
};
