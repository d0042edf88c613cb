#include "Runtime/Renderers/Billboards/BillboardRenderer.h"

#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Renderers/Billboards/BillboardBatch.h"

#include <cmath>

namespace billboard_renderer_detail {
void OnDidDeleteBillboard(Component* component, int, MessageData&)
{
    static_cast<BillboardRenderer*>(component)->OnBillboardDeleted();
}

void OnDidModifyBillboardBounds(Component* component, int, MessageData&)
{
    static_cast<BillboardRenderer*>(component)->OnBillboardBoundsChanged();
}
} // namespace billboard_renderer_detail

using namespace billboard_renderer_detail;

BillboardRenderer::BillboardRenderer(int label, ObjectCreationMode mode) : Renderer(kRendererBillboard, label, mode)
{
    m_CastShadows = 0;
    m_ReceiveShadows = 0;
    m_UseLightProbes = 0;
    m_ReflectionProbeUsage = 0;
}

BillboardRenderer::~BillboardRenderer()
{
    m_AssetUserNode.Unlink();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(BillboardRenderer)

void BillboardRenderer::RegisterClass()
{
    RegisterDerivedClass<BillboardRenderer, Renderer>("BillboardRenderer", false);
}

void BillboardRenderer::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnDidDeleteBillboard, &OnDidDeleteBillboard, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyBillboardBounds, &OnDidModifyBillboardBounds, 0);
}

void BillboardRenderer::PrepareForDeletion()
{
    m_AssetUserNode.Unlink();
    Renderer::PrepareForDeletion();
}

void BillboardRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedBillboard();
    SetBoundsDirty();
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard == m_Billboard)
        return;
    m_Billboard = billboard;
    UpdateCachedBillboard();
}

void BillboardRenderer::UpdateCachedBillboard()
{
    Object* object = ResolveNullable(m_Billboard.GetInstanceID());
    BillboardAsset* asset =
        object && object->GetClassID() == BillboardAsset::kClassID ? static_cast<BillboardAsset*>(object) : nullptr;
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    m_CachedMaterial = asset ? asset->GetMaterial() : PPtr<Material>();
    SetTransformDirty();
    SetBoundsDirty();
    m_AssetUserNode.Unlink();
    if (asset)
        asset->AddUser(m_AssetUserNode);
}

void BillboardRenderer::OnBillboardDeleted()
{
    // The reference stays: the asset draws again once it resolves.
    m_CachedAsset = nullptr;
    m_CachedMaterial = PPtr<Material>();
    m_AssetUserNode.Unlink();
    SetBoundsDirty();
}

void BillboardRenderer::OnBillboardBoundsChanged()
{
    SetTransformDirty();
    SetBoundsDirty();
}

void BillboardRenderer::UpdateLocalAABB()
{
    m_LocalAABB = m_CachedAsset ? m_CachedAsset->GetBounds() : AABB(Vector3f(), Vector3f());
}

void BillboardRenderer::UpdateTransformInfo()
{
    const bool transformDirty = m_TransformDirty != 0;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    Transform* transform = GetRenderTransform();
    if (!transform)
        return;
    const Vector3f position = transform->GetPosition();
    const Vector3f scale = transform->GetLossyScale();
    m_WidthScale = scale.x;
    m_HeightScale = scale.y;
    float angle = QuaternionToEuler(transform->GetRotation()).y;
    angle -= std::floor(angle / kTwoPi) * kTwoPi;
    m_Rotation = angle;
    // Billboards turn in their shader: the matrix places and sizes them only.
    m_WorldMatrix.SetTranslate(position);
    m_WorldMatrix.Scale(Vector3f(m_WidthScale, m_HeightScale, m_WidthScale));
    m_WorldAABB = TransformAABB(m_LocalAABB, m_WorldMatrix);
}

void BillboardRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    if (!m_CachedAsset)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device && m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*m_PropertyBlock);
    Billboard::DrawSingle(channels, m_CachedAsset->GetData(), 1.0f, 1.0f, m_Rotation, m_WindClock);
}

void BillboardRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext& context)
{
    Billboard::RenderBatch(batch, context, [](const RenderNodeSource* source, Billboard::InstanceRecord& record) {
        if (source->m_RendererType != kRendererBillboard)
            return false;
        const auto* renderer = static_cast<const BillboardRenderer*>(source);
        if (!renderer->m_CachedAsset)
            return false;
        record.data = &renderer->m_CachedAsset->GetData();
        record.widthScale = renderer->m_WidthScale;
        record.heightScale = renderer->m_HeightScale;
        record.rotation = renderer->m_Rotation;
        record.fourth = renderer->m_WindClock;
        return true;
    });
}

void RegisterBillboardClassCallbacks()
{
    RegisterClassCallbacks(BillboardAsset::kClassID, &BillboardAsset::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(BillboardRenderer::kClassID, &BillboardRenderer::RegisterClass,
                           &BillboardRenderer::InitializeClass, nullptr, nullptr);
}
