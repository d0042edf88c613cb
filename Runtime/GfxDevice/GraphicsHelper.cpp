#include "Runtime/GfxDevice/GraphicsHelper.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>

namespace {
MatrixStack g_WorldStack;
MatrixStack g_ViewStack;
MatrixStack g_ProjectionStack;
GraphicsHelper::ClearShaderPassApplier g_ClearShaderPassApplier = nullptr;
MeshDrawFunctions g_MeshDrawFunctions;
CurrentCameraViewQuery g_CurrentCameraViewQuery = nullptr;

constexpr uint32_t kClearPassMask = 7; // colour 1, depth 2, stencil 4
} // namespace

DeviceMatrixScope::DeviceMatrixScope(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
      m_Projection(device.GetProjectionMatrix())
{
}

DeviceMatrixScope::~DeviceMatrixScope()
{
    m_Device.SetViewMatrix(m_View.GetPtr());
    m_Device.SetWorldMatrix(m_World.GetPtr());
    m_Device.SetProjectionMatrix(m_Projection);
}

void UpdateDeviceFrustumPlanes(GfxDevice& device)
{
    Matrix4x4f worldToClip;
    MultiplyMatrices4x4(&device.GetProjectionMatrix(), &device.GetViewMatrix(), &worldToClip);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    static const char* const kNames[6] = {"orbel_CameraWorldClipPlanes0", "orbel_CameraWorldClipPlanes1",
                                          "orbel_CameraWorldClipPlanes2", "orbel_CameraWorldClipPlanes3",
                                          "orbel_CameraWorldClipPlanes4", "orbel_CameraWorldClipPlanes5"};
    for (int i = 0; i < 6; ++i) {
        int index = -1;
        if (FindBuiltinVectorParam(kNames[i], index))
            device.GetBuiltinParamValues().SetVectorParam(
                index, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
    }
}

void LoadOrthoMatrix(float zNear, float zFar, int flags, GfxDevice& device)
{
    float dx = 0.0f, dy = 0.0f;
    const int width = device.GetCurrentTargetWidth();
    const int height = device.GetCurrentTargetHeight();
    if (GetGpuCaps().usesHalfTexelOffset && !(flags & kLoadOrthoNoHalfTexelOffset) && width > 0 && height > 0) {
        dx = 0.5f / static_cast<float>(width);
        dy = -0.5f / static_cast<float>(height);
    }
    Matrix4x4f projection;
    projection.SetOrtho(dx, 1.0f + dx, dy, 1.0f + dy, zNear, zFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
}

void LoadPixelMatrix(float left, float right, float bottom, float top, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity.GetPtr());
}

void ApplyHalfTexelOffset(bool a, Matrix4x4f& projection, bool b)
{
    if (!GetGpuCaps().usesHalfTexelOffset)
        return;
    const float c = a == b ? 0.5f : -0.5f;
    projection.Get(0, 3) -= 0.5f * projection.Get(0, 0);
    projection.Get(1, 3) -= projection.Get(1, 1) * c;
}

MatrixStack::MatrixStack()
{
    Reset();
}

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth) {
        ORBEL_ERROR("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth > 1)
        --m_Depth;
    else
        ORBEL_ERROR("Matrix stack empty");
}

MatrixStack& GetWorldMatrixStack()
{
    return g_WorldStack;
}

MatrixStack& GetViewMatrixStack()
{
    return g_ViewStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return g_ProjectionStack;
}

void PushDeviceMatrices()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    // The three stacks move together: a full one is reported once, not once per stack.
    if (g_ViewStack.GetDepth() >= MatrixStack::kMaxDepth) {
        ORBEL_ERROR("Matrix stack full depth reached");
        return;
    }
    g_ViewStack.Push(device->GetViewMatrix());
    g_WorldStack.Push(device->GetWorldMatrix());
    g_ProjectionStack.Push(device->GetProjectionMatrix());
}

void PopDeviceMatrices()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (g_WorldStack.GetDepth() > 1) {
        g_WorldStack.Pop();
        g_ViewStack.Pop();
        g_ProjectionStack.Pop();
    } else {
        ORBEL_ERROR("Matrix stack empty");
    }
    device->SetViewMatrix(g_ViewStack.Top().GetPtr());
    device->SetWorldMatrix(g_WorldStack.Top().GetPtr());
    device->SetProjectionMatrix(g_ProjectionStack.Top());
}

void InvalidateDeviceState()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    PushDeviceMatrices();
    device->InvalidateState();
    PopDeviceMatrices();
}

void DrawFullScreenQuad(GfxDevice& device, const ShaderChannelMap* channels, bool flip, float uExtent, float vExtent)
{
    const float s = flip ? vExtent : 0.0f;
    const float t = flip ? 0.0f : vExtent;
    constexpr float z = 0.1f;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(0.0f, s, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, z);
    device.ImmediateTexCoordAll(0.0f, t, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, z);
    device.ImmediateTexCoordAll(uExtent, t, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, z);
    device.ImmediateTexCoordAll(uExtent, s, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, z);
    device.ImmediateEnd();
}

void DrawProceduralNow(int topology, int vertexCount, int instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    if (instanceCount > 1 && !GetGpuCaps().hasInstancing) {
        ORBEL_ERROR("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    device->DrawNullGeometry(topology, vertexCount, instanceCount);
    const int64_t count = int64_t(vertexCount) * instanceCount;
    device->GetFrameStats().AddDraw(1, count, count, count);
}

void DrawProceduralIndirectNow(int topology, ComputeBufferID buffer, uint32_t byteOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const GpuCaps& caps = GetGpuCaps();
    if (!caps.hasComputeShader || !caps.hasInstancing) {
        ORBEL_ERROR("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (buffer == 0) {
        ORBEL_ERROR("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    device->DrawNullGeometryIndirect(topology, buffer, byteOffset);
    device->GetFrameStats().AddDraw(1, 1, 1, 1);
}

void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int transformType)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixWithFlags(matrix.GetPtr(), transformType);
}

void SetMeshDrawFunctions(const MeshDrawFunctions& functions)
{
    g_MeshDrawFunctions = functions;
}

void SetCurrentCameraViewQuery(CurrentCameraViewQuery query)
{
    g_CurrentCameraViewQuery = query;
}

void DrawMeshNow(const ShaderChannelMap& channels, const Mesh& mesh, const Matrix4x4f& matrix, int transformType,
                 int subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !g_MeshDrawFunctions.getSubMeshCount || !g_MeshDrawFunctions.drawSubMesh)
        return;
    const int subMeshCount = g_MeshDrawFunctions.getSubMeshCount(mesh);
    if (subMeshCount <= 0)
        return;
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f cameraView;
    if (g_CurrentCameraViewQuery && g_CurrentCameraViewQuery(cameraView))
        device->SetViewMatrix(cameraView.GetPtr());
    SetDeviceWorldMatrix(matrix, transformType);
    if (subMeshIndex == -1) {
        for (int subMesh = 0; subMesh < subMeshCount; ++subMesh)
            g_MeshDrawFunctions.drawSubMesh(*device, channels, mesh, subMesh, 1);
    } else {
        // The index comes from scripts: keep it to the sub-meshes the mesh has.
        g_MeshDrawFunctions.drawSubMesh(*device, channels, mesh, std::clamp(subMeshIndex, 0, subMeshCount - 1), 1);
    }
    device->SetViewMatrix(savedView.GetPtr());
    device->SetWorldMatrix(savedWorld.GetPtr());
}

namespace GraphicsHelper {
void SetClearShaderPassApplier(ClearShaderPassApplier applier)
{
    g_ClearShaderPassApplier = applier;
}

void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil, const ShaderPropertySheet* properties)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    RectInt viewport;
    device->GetViewport(&viewport);
    const bool wholeTarget = viewport.x == 0 && viewport.y == 0 &&
                             viewport.width == device->GetCurrentTargetWidth() &&
                             viewport.height == device->GetCurrentTargetHeight();
    const GpuCaps& caps = GetGpuCaps();
    if ((!caps.hasClearLimitedToViewport && !wholeTarget) || caps.alwaysClearWithQuad)
        ClearWithQuad(clearFlags, color, depth, stencil, properties);
    else
        device->Clear(clearFlags, color, depth, stencil);
}

void ClearWithQuad(uint32_t clearFlags, const float color[4], float, int, const ShaderPropertySheet* properties)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || !g_ClearShaderPassApplier)
        return;
    if (!g_ClearShaderPassApplier(static_cast<int>(clearFlags & kClearPassMask), properties))
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    {
        DeviceMatrixScope matrices(*device);
        // Depth lands at the far end of this projection; the pass sets its own stencil state.
        LoadOrthoMatrix(-1.0f, 100.0f, 0, *device);
        constexpr float z = -100.0f;
        device->ImmediateBegin(kPrimitiveQuads, nullptr);
        device->ImmediateColor(color[0], color[1], color[2], color[3]);
        device->ImmediateVertex(0.0f, 0.0f, z);
        device->ImmediateVertex(0.0f, 1.0f, z);
        device->ImmediateVertex(1.0f, 1.0f, z);
        device->ImmediateVertex(1.0f, 0.0f, z);
        device->ImmediateEnd();
    }
    device->SetWireframe(wireframe);
}

void SetRenderTargets(GfxDevice& device, int colorCount, RenderSurface* const* colors, RenderSurface* depth,
                      int mipLevel, int cubeFace, uint32_t flags)
{
    RenderTargetSetup setup = {};
    const int count = std::clamp(colorCount, 0, kMaxColorRenderTargets);
    for (int index = 0; index < count; ++index) {
        RenderSurface* surface = colors ? colors[index] : nullptr;
        setup.color[index] = surface;
        if (surface) {
            setup.colorLoadAction[index] = surface->loadAction;
            setup.colorStoreAction[index] = surface->storeAction;
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    setup.depth = depth;
    if (depth) {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = 0;
        depth->storeAction = 0;
    }
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
} // namespace GraphicsHelper
