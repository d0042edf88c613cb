#include "Runtime/Renderers/Projector.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <cmath>

namespace {
// A magnitude below 1e-8 becomes 1e-8 with the value's sign (+ for 0, also -0).
float AwayFromZero(float value)
{
    if (std::fabs(value) >= 1e-8f)
        return value;
    return value < 0.0f ? -1e-8f : 1e-8f;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

// Identity with the first row (0, 0, 1, 0): x receives the local z.
Matrix4x4f DepthToX()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}
} // namespace

Projector::Projector(int label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

// Leaving the managers (deactivation) already took the hook out of the list.
Projector::~Projector() = default;

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Projector)

void Projector::RegisterClass()
{
    RegisterDerivedClass<Projector, Behaviour>("Projector", false);
    RegisterRenamedField("Projector", "m_Orthographic", "m_IsOrthoGraphic");
    RegisterRenamedField("Projector", "m_OrthographicSize", "m_OrthoGraphicSize");
}

void RegisterProjectorClassCallbacks()
{
    RegisterClassCallbacks(Projector::kClassID, &Projector::RegisterClass, nullptr, nullptr, nullptr);
}

void Projector::Reset()
{
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic) {
        const float difference = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(difference) < 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f * (difference < 0.0f ? -1.0f : 1.0f);
    } else {
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        if (m_NearClipPlane + 0.01f > m_FarClipPlane)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

void Projector::AddToManager()
{
    CameraRenderList& list = GetCameraRenderList();
    list.RemoveRenderQueueHook(m_Hook);
    int queue = kDefaultQueue;
    if (const Material* material = m_Material.Resolve()) {
        queue = material->GetActualRenderQueue();
        if (queue == 2000)
            queue = kDefaultQueue;
    }
    list.AddRenderQueueHook(m_Hook, queue);
    m_HookQueue = queue;
}

void Projector::RemoveFromManager()
{
    GetCameraRenderList().RemoveRenderQueueHook(m_Hook);
    m_HookQueue = -1;
}

void Projector::ComputeProjectorData(ProjectorData& data) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.SetOrtho(-m_AspectRatio * m_OrthographicSize, m_AspectRatio * m_OrthographicSize,
                            -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr)
        worldToLocal = transform->GetWorldToLocalMatrixNoScale();
    const Matrix4x4f flipZ = Scale(1.0f, 1.0f, -1.0f);
    const Matrix4x4f zw = Product(flipZ, worldToLocal);
    data.worldToClip = Product(projection, zw);
    data.projectorMatrix = Product(Translation(0.5f, 0.5f, 0.0f),
                                   Product(projection, Product(flipZ, Product(Scale(0.5f, 0.5f, 1.0f), worldToLocal))));
    const float inverseFar = 1.0f / m_FarClipPlane;
    data.distanceMatrix = Product(DepthToX(), Product(Scale(inverseFar, inverseFar, inverseFar), worldToLocal));
    const float s = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    data.clipMatrix = Product(
        DepthToX(), Product(Scale(s, s, s),
                            Product(Translation(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane), worldToLocal)));
    data.material = m_Material.Resolve();
    data.subShaderIndex = 0;
    data.passCount = 0;
    if (data.material) {
        const ParsedShader* shader = data.material->GetShader().parsed;
        if (shader && shader->GetSubShaderCount() > 0)
            data.passCount = shader->GetSubShader(0).GetPassCount();
    }
}

void Projector::Render(const CullResults& results, ShaderPassContext& context)
{
    if (!m_Material.Resolve() || results.replacementShader)
        return;
    const Camera* camera = GetCameraRenderList().GetCurrentCamera();
    const GameObject* gameObject = GetGameObjectPtr();
    if (!camera || !gameObject || ((camera->GetCullingMask() >> (gameObject->GetLayer() & 31)) & 1u) == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    ProjectorData data;
    ComputeProjectorData(data);
    Plane planes[6];
    ExtractProjectionPlanes(data.worldToClip, planes);
    for (const VisibleObject& visible : results.visibleObjects) {
        RenderNodeSource* source = visible.source;
        if (!source || !IntersectAABBFrustum(visible.worldAABB, planes))
            continue;
        if ((m_IgnoreLayers >> (uint32_t(source->GetLayer()) & 31)) & 1u)
            continue;
        DrawReceiver(*source, data, context);
    }
    device->SetViewMatrix(savedView.GetPtr());
    device->SetWorldMatrix(savedWorld.GetPtr());
}

void Projector::DrawReceiver(RenderNodeSource& receiver, const ProjectorData& data, ShaderPassContext& context) const
{
    if (receiver.m_TransformDirty || receiver.m_BoundsDirty) {
        receiver.UpdateTransformInfo();
        receiver.m_TransformDirty = 0;
        receiver.m_BoundsDirty = 0;
    }
    GfxDevice* device = GetGfxDevice();
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatProjector, Product(data.projectorMatrix, receiver.m_WorldMatrix));
    values.SetMatrixParam(kShaderMatProjectorDistance, Product(data.distanceMatrix, receiver.m_WorldMatrix));
    values.SetMatrixParam(kShaderMatProjectorClip, Product(data.clipMatrix, receiver.m_WorldMatrix));
    SetDeviceWorldMatrix(receiver.m_WorldMatrix, receiver.m_TransformType);
    for (int pass = 0; pass < data.passCount; ++pass) {
        const ShaderChannelMap* channels = data.material->SetPass(pass, context, data.subShaderIndex, true);
        if (!channels)
            continue;
        for (int slot = 0; slot < receiver.GetMaterialCount(); ++slot) {
            const int id = receiver.GetMaterialInstanceID(slot);
            if (id != 0) {
                const Material* material = PPtr<Material>(id).Resolve();
                const ParsedShader* shader = material ? material->GetShader().parsed : nullptr;
                if (shader && shader->GetIgnoreProjector())
                    continue;
            }
            receiver.Render(receiver.GetSubsetIndex(slot), channels, context);
        }
    }
}
