#pragma once

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class Material;
class ShaderPropertySheet;

// A render node source that draws one thing for one frame or one camera without a scene object: one material,
// one layer, and a transform fixed at initialisation. The intermediate list that takes it owns and deletes it.
// Concrete kinds draw in Render.
class IntermediateRenderer : public RenderNodeSource
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    // A layer outside 0..31 becomes 0. Leaves the renderer visible with clean transform data.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, PPtr<Material> material, int layer,
                    bool castShadows, bool receiveShadows);

    void Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext& context) override = 0;
    void BecameVisible() override { m_IsVisibleInScene = 1; }
    void BecameInvisible() override { m_IsVisibleInScene = 0; }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int GetMaterialInstanceID(int index) const override;
    // The one material, whatever the index.
    PPtr<Material> GetMaterial(int /*index*/) const { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID) override;

    // The block may be shared with other renderers: it takes a reference. Null clears it.
    void SetPropertyBlock(ShaderPropertySheet* block);
    ShaderPropertySheet* GetPropertyBlock() const { return m_PropertyBlock; }
    // The block made private before a change; null when there is none.
    ShaderPropertySheet* GetWritablePropertyBlock();

private:
    PPtr<Material> m_Material;
    int32_t m_Layer = 0;
};
