#pragma once

#include "Runtime/Renderers/Billboards/BillboardAsset.h"
#include "Runtime/Renderers/Renderer.h"

// Places one billboard asset in the scene (class ID 227, renderer type 9). It draws the asset's material, never its
// own list, and caches the asset while it is on the asset's user list.
class BillboardRenderer : public Renderer
{
public:
    static constexpr int kClassID = 227;

    BillboardRenderer(int label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    int GetClassIDVirtual() const override { return kClassID; }
    void UpdateLocalAABB() override;

    // Render node source operations.
    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override;
    bool SupportsBatchedRender() const override { return m_CachedAsset != nullptr; }
    void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context) override;
    int GetMaterialCount() const override { return m_CachedMaterial.GetInstanceID() != 0 ? 1 : 0; }
    int GetMaterialInstanceID(int) const override { return m_CachedMaterial.GetInstanceID(); }
    void UpdateTransformInfo() override;

    void SetBillboard(PPtr<BillboardAsset> billboard);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetCachedBillboard() const { return m_CachedAsset; }
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // Radians about y, 0..2 pi.
    float GetRotation() const { return m_Rotation; }
    // The tree wind's clock the draw passes on; written by the tree beside the renderer.
    float GetWindClock() const { return m_WindClock; }
    void SetWindClock(float clock) { m_WindClock = clock; }

    // Message handlers.
    void OnBillboardDeleted();
    void OnBillboardBoundsChanged();

    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UpdateCachedBillboard();

    PPtr<BillboardAsset> m_Billboard;
    OwnedListNode<Object> m_AssetUserNode{nullptr, nullptr, this};
    BillboardAsset* m_CachedAsset = nullptr;
    PPtr<Material> m_CachedMaterial;
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    float m_Rotation = 0.0f;
    float m_WindClock = 0.0f;
};

// Records the billboard asset and renderer classes in the class callback table.
void RegisterBillboardClassCallbacks();

template <typename TransferFunction> void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}
