#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class Mesh;
class ShaderPropertySheet;
struct ShaderChannelMap;

// Saves the device's world, view and projection matrices and puts them back when it goes.
class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

enum LoadOrthoFlags
{
    kLoadOrthoNoHalfTexelOffset = 1,
};

// A 0..1 orthographic projection (shifted by half a texel on devices that need it, unless told not to) and an
// identity view.
void LoadOrthoMatrix(float zNear, float zFar, int flags, GfxDevice& device);

// An orthographic projection over left..right and bottom..top in pixels (near -1, far 100) and an identity view.
void LoadPixelMatrix(float left, float right, float bottom, float top, GfxDevice& device);

// Only on devices that sample at texel corners: moves the projection by half a pixel, x to the left and y by
// half a pixel whose sign is + when both flags agree and - when they differ (the GUI passes true and whether the
// active colour surface is the back buffer).
void ApplyHalfTexelOffset(bool a, Matrix4x4f& projection, bool b);

// The six planes of the device's current projection times view, as orbel_CameraWorldClipPlanes0..5.
void UpdateDeviceFrustumPlanes(GfxDevice& device);

// A stack of matrices behind the scripting API's push and pop: 16 entries, depth 1 with the identity at first.
class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    MatrixStack();
    // At depth 16 reports "Matrix stack full depth reached" and changes nothing.
    void Push(const Matrix4x4f& matrix);
    // At depth 1 reports "Matrix stack empty" and changes nothing.
    void Pop();
    const Matrix4x4f& Top() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }
    void Reset();

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int m_Depth = 1;
};

// The three process-wide stacks.
MatrixStack& GetWorldMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();

// The scripting API's matrix push and pop on the current device, and its state invalidation (push,
// GfxDevice::InvalidateState, pop, so the matrices are sent again).
void PushDeviceMatrices();
void PopDeviceMatrices();
void InvalidateDeviceState();

// One quad over the viewport in immediate mode at z = 0.1.
void DrawFullScreenQuad(GfxDevice& device, const ShaderChannelMap* channels, bool flip, float uExtent,
                        float vExtent);

// Procedural draws of the scripting API on the current device.
void DrawProceduralNow(int topology, int vertexCount, int instanceCount);
void DrawProceduralIndirectNow(int topology, ComputeBufferID buffer, uint32_t byteOffset);

// World matrix and transform kind on the current device (GfxDevice::SetWorldMatrixWithFlags).
void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int transformType);

// What the mesh module lends the draw helpers: a mesh's sub-mesh count and the draw of one sub-mesh with its
// buffers (gathered for the channels the pass reads).
struct MeshDrawFunctions
{
    int (*getSubMeshCount)(const Mesh& mesh) = nullptr;
    void (*drawSubMesh)(GfxDevice& device, const ShaderChannelMap& channels, const Mesh& mesh, int subMesh,
                        int instanceCount) = nullptr;
};
void SetMeshDrawFunctions(const MeshDrawFunctions& functions);

// The current camera (the first of the camera render list): its world-to-camera matrix, or false when there is
// none. Installed by the camera module.
using CurrentCameraViewQuery = bool (*)(Matrix4x4f& worldToCamera);
void SetCurrentCameraViewQuery(CurrentCameraViewQuery query);

// Draws a mesh now with a world transform: every sub-mesh for -1, else the given one (clamped to the mesh's
// range). View and world matrices are put back afterwards.
void DrawMeshNow(const ShaderChannelMap& channels, const Mesh& mesh, const Matrix4x4f& matrix, int transformType,
                 int subMeshIndex);

namespace GraphicsHelper {
// Applies pass (clearFlags & 7) of the built-in clear shader with the property sheet; false when that shader
// (eight passes) is not there. Installed by the shader module.
using ClearShaderPassApplier = bool (*)(int pass, const ShaderPropertySheet* properties);
void SetClearShaderPassApplier(ClearShaderPassApplier applier);

// The device's own clear, or a quad where that cannot be limited to the viewport.
void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil, const ShaderPropertySheet* properties);
void ClearWithQuad(uint32_t clearFlags, const float color[4], float depth, int stencil,
                   const ShaderPropertySheet* properties);
void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurface* const* colors, RenderSurface* depth,
                      int mipLevel, int cubeFace, uint32_t flags);
} // namespace GraphicsHelper
